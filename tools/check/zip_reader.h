// Reads a .pptx back with libzip, a ZIP reader independent of the library's ZIP writer.
// Every failure (not a ZIP archive, inconsistent directory, unknown entry, CRC mismatch)
// throws std::runtime_error with a message that names the package and the entry.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::check {

// One ZIP entry as the central directory describes it.
struct ZipEntryInfo {
    std::string name;
    std::uint64_t size = 0;  // uncompressed
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint64_t localHeaderOffset = 0;
    std::time_t mtime = 0;  // as libzip decodes the DOS time (local time)
};

class PackageReader {
public:
    static PackageReader FromFile(const std::filesystem::path& path);
    static PackageReader FromBytes(std::string_view bytes);  // copies the bytes

    PackageReader(PackageReader&&) noexcept;
    PackageReader& operator=(PackageReader&&) noexcept;
    ~PackageReader();

    // Entries in central-directory order.
    const std::vector<ZipEntryInfo>& Entries() const;
    std::vector<std::string> NamesInDirectoryOrder() const;
    // Entries in the order their data lies in the file (by local header offset).
    std::vector<std::string> NamesInArchiveOrder() const;

    // Names are compared exactly (ZIP names are case-sensitive; OPC checks live elsewhere).
    bool Has(std::string_view name) const;
    const ZipEntryInfo& Info(std::string_view name) const;  // throws when absent
    // Uncompressed bytes; libzip checks the CRC once the whole entry is read.
    std::string Read(std::string_view name) const;

    // The raw archive bytes.
    const std::string& Bytes() const;
    // The file name, or "<package in memory>": what messages about the whole archive name.
    const std::string& Label() const;

private:
    struct Impl;
    explicit PackageReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pptx::check
