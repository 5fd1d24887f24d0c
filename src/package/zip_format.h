// ZIP records of the package archive: local file headers, central directory headers and the
// end records, in the layout of the PKWARE application note. Entries are deflated (method 8)
// or stored (method 0) and carry their CRC-32 and sizes in the local header, so no data descriptors follow them
// (general-purpose bit 3 clear). ZIP64 fields appear only where a value does not fit.
#pragma once

#include <cstdint>
#include <string>

namespace pptx::package::zip {

inline constexpr std::uint64_t kMax16 = 0xFFFF;
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFF;
inline constexpr std::size_t kLocalHeaderFixedSize = 30;
// Extra field of a local header that carries ZIP64 sizes: id, length, two 64-bit sizes.
inline constexpr std::size_t kLocalZip64ExtraSize = 20;
inline constexpr std::size_t kMaxNameLength = 0xFFFF;

// One archive entry as it is stored.
struct EntryRecord {
    std::string name;          // UTF-8, without leading '/'
    std::uint64_t offset = 0;  // of the local header
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    bool localZip64 = false;  // the local header carries the sizes in a ZIP64 extra field
    bool stored = false;      // method 0 (the data as it is), else method 8 (deflate)

    std::uint64_t LocalHeaderSize() const {
        return kLocalHeaderFixedSize + name.size() + (localZip64 ? kLocalZip64ExtraSize : 0);
    }
    // Local header and data: the bytes the entry occupies in the archive.
    std::uint64_t BlockSize() const { return LocalHeaderSize() + compressedSize; }
};

// True when the sizes need the ZIP64 form in the local header.
inline bool SizesNeedZip64(std::uint64_t compressedSize, std::uint64_t uncompressedSize) {
    return compressedSize >= kMax32 || uncompressedSize >= kMax32;
}

// Date and time fields of every header (MS-DOS format).
struct DosStamp {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
};

// Offsets of the CRC-32 field within a local header; the two sizes follow it.
inline constexpr std::size_t kLocalCrcOffset = 14;

void AppendLocalHeader(std::string& out, const EntryRecord& entry, DosStamp stamp);
void AppendCentralHeader(std::string& out, const EntryRecord& entry, DosStamp stamp);
// The ZIP64 end record and locator when needed, then the end of central directory record.
void AppendEndRecords(std::string& out, std::uint64_t entryCount, std::uint64_t directoryOffset,
                      std::uint64_t directorySize);

// Little-endian field writers.
void AppendU16(std::string& out, std::uint64_t value);
void AppendU32(std::string& out, std::uint64_t value);
void AppendU64(std::string& out, std::uint64_t value);

}  // namespace pptx::package::zip
