// ZIP record layouts.
#include "package/zip_format.h"

namespace pptx::package::zip {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagUtf8Name = 1u << 11;

// Bit 11 says the name is UTF-8; an ASCII name needs no flag.
std::uint16_t NameFlags(const std::string& name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return kFlagUtf8Name;
    }
    return 0;
}

std::uint16_t Method(const EntryRecord& entry) {
    return entry.stored ? kMethodStored : kMethodDeflate;
}

// The version needed to extract an entry without ZIP64 fields.
std::uint16_t PlainVersion(const EntryRecord& entry) {
    return entry.stored ? kVersionStored : kVersionDeflate;
}

std::uint64_t Clamp32(std::uint64_t value) {
    return value >= kMax32 ? kMax32 : value;
}

}  // namespace

void AppendU16(std::string& out, std::uint64_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void AppendU32(std::string& out, std::uint64_t value) {
    AppendU16(out, value & 0xFFFF);
    AppendU16(out, (value >> 16) & 0xFFFF);
}

void AppendU64(std::string& out, std::uint64_t value) {
    AppendU32(out, value & 0xFFFFFFFF);
    AppendU32(out, value >> 32);
}

void AppendLocalHeader(std::string& out, const EntryRecord& entry, DosStamp stamp) {
    AppendU32(out, kLocalHeaderSignature);
    AppendU16(out, entry.localZip64 ? kVersionZip64 : PlainVersion(entry));
    AppendU16(out, NameFlags(entry.name));
    AppendU16(out, Method(entry));
    AppendU16(out, stamp.time);
    AppendU16(out, stamp.date);
    AppendU32(out, entry.crc);
    AppendU32(out, entry.localZip64 ? kMax32 : entry.compressedSize);
    AppendU32(out, entry.localZip64 ? kMax32 : entry.uncompressedSize);
    AppendU16(out, entry.name.size());
    AppendU16(out, entry.localZip64 ? kLocalZip64ExtraSize : 0);
    out += entry.name;
    if (entry.localZip64) {
        AppendU16(out, kZip64ExtraId);
        AppendU16(out, 16);
        AppendU64(out, entry.uncompressedSize);
        AppendU64(out, entry.compressedSize);
    }
}

void AppendCentralHeader(std::string& out, const EntryRecord& entry, DosStamp stamp) {
    // The ZIP64 extra field holds, in this order, each of the three values that does not fit.
    std::string extra;
    if (entry.uncompressedSize >= kMax32) AppendU64(extra, entry.uncompressedSize);
    if (entry.compressedSize >= kMax32) AppendU64(extra, entry.compressedSize);
    if (entry.offset >= kMax32) AppendU64(extra, entry.offset);
    const std::uint16_t madeBy = extra.empty() ? kVersionDeflate : kVersionZip64;
    const std::uint16_t needed = extra.empty() ? PlainVersion(entry) : kVersionZip64;

    AppendU32(out, kCentralHeaderSignature);
    AppendU16(out, madeBy);  // made by: MS-DOS attributes, this version
    AppendU16(out, needed);  // needed to extract
    AppendU16(out, NameFlags(entry.name));
    AppendU16(out, Method(entry));
    AppendU16(out, stamp.time);
    AppendU16(out, stamp.date);
    AppendU32(out, entry.crc);
    AppendU32(out, Clamp32(entry.compressedSize));
    AppendU32(out, Clamp32(entry.uncompressedSize));
    AppendU16(out, entry.name.size());
    AppendU16(out, extra.empty() ? 0 : extra.size() + 4);
    AppendU16(out, 0);  // comment length
    AppendU16(out, 0);  // disk number start
    AppendU16(out, 0);  // internal attributes
    AppendU32(out, 0);  // external attributes
    AppendU32(out, Clamp32(entry.offset));
    out += entry.name;
    if (!extra.empty()) {
        AppendU16(out, kZip64ExtraId);
        AppendU16(out, extra.size());
        out += extra;
    }
}

void AppendEndRecords(std::string& out, std::uint64_t entryCount, std::uint64_t directoryOffset,
                      std::uint64_t directorySize) {
    const bool zip64 = entryCount >= kMax16 || directoryOffset >= kMax32 || directorySize >= kMax32;
    if (zip64) {
        const std::uint64_t recordOffset = directoryOffset + directorySize;
        AppendU32(out, kZip64EndSignature);
        AppendU64(out, 44);  // size of the rest of the record
        AppendU16(out, kVersionZip64);
        AppendU16(out, kVersionZip64);
        AppendU32(out, 0);  // this disk
        AppendU32(out, 0);  // disk of the central directory
        AppendU64(out, entryCount);
        AppendU64(out, entryCount);
        AppendU64(out, directorySize);
        AppendU64(out, directoryOffset);

        AppendU32(out, kZip64LocatorSignature);
        AppendU32(out, 0);  // disk of the ZIP64 end record
        AppendU64(out, recordOffset);
        AppendU32(out, 1);  // total disks
    }
    // Values that fit are written as they are; the others read as "see the ZIP64 record".
    const std::uint64_t count16 = entryCount >= kMax16 ? kMax16 : entryCount;
    AppendU32(out, kEndSignature);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, count16);
    AppendU16(out, count16);
    AppendU32(out, Clamp32(directorySize));
    AppendU32(out, Clamp32(directoryOffset));
    AppendU16(out, 0);  // comment length
}

}  // namespace pptx::package::zip
