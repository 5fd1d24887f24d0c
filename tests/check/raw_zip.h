// Writes a ZIP archive of stored (uncompressed) entries by hand, so that a test can choose
// an archive layout libzip would not write (directory order unlike file order).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pptx::test::selftest {

struct RawEntry {
    std::string name;
    std::string data;
};

inline void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Entries lie in the file in the order given; the central directory lists them in
// directoryOrder (indexes into entries).
inline std::string RawStoredZip(const std::vector<RawEntry>& entries, const std::vector<std::size_t>& directoryOrder) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> crcs;
    for (const RawEntry& e : entries) {
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        crcs.push_back(crc);
        Put32(out, 0x04034b50);
        Put16(out, 20);    // version needed
        Put16(out, 0);     // flags
        Put16(out, 0);     // stored
        Put16(out, 0);     // time
        Put16(out, 0x21);  // date 1980-01-01
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        Put16(out, 0);  // extra length
        out += e.name;
        out += e.data;
    }
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    for (std::size_t i : directoryOrder) {
        const RawEntry& e = entries[i];
        Put32(out, 0x02014b50);
        Put16(out, 20);  // made by
        Put16(out, 20);  // needed
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, crcs[i]);
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        Put32(out, static_cast<std::uint32_t>(e.data.size()));
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        Put16(out, 0);  // extra
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, offsets[i]);
        out += e.name;
    }
    const auto directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(directoryOrder.size()));
    Put16(out, static_cast<std::uint32_t>(directoryOrder.size()));
    Put32(out, directorySize);
    Put32(out, directoryStart);
    Put16(out, 0);
    return out;
}

}  // namespace pptx::test::selftest
