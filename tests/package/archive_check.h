// Reading packages back for the package tests: libzip, a raw walk over the ZIP records, and
// the command-line readers (Python's zipfile, unzip, file) where they are installed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pptx::package::testing {

struct ReadEntry {
    std::string name;
    std::string data;
    std::uint32_t crc = 0;  // as recorded in the archive
    std::uint16_t method = 0;
};

// Every entry in central-directory order, read and decompressed by libzip (checking CRCs).
// Records a test failure and returns nothing when libzip rejects the archive.
std::optional<std::vector<ReadEntry>> ReadWithLibzip(const std::string& archive);

// One entry as its central and local headers describe it.
struct RawEntry {
    std::string name;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint32_t localOffset = 0;
};

// Walks the end record, the central directory and each local header of an archive without
// ZIP64 records. Records test failures when the structure is broken, when a local header
// disagrees with its central header, or when the entries do not lie back to back from offset 0
// in directory order (so the directory order is the physical order).
std::vector<RawEntry> WalkRecords(const std::string& archive);

// Result of a shell command: exit status (-1 when it could not run) and its standard output.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult Run(const std::string& command);
bool HaveCommand(const std::string& name);

// Writes bytes to a new file under the test temporary directory and returns its path.
std::string WriteTempFile(const std::string& stem, const std::string& bytes);
std::string TempPath(const std::string& stem);
std::string ReadFile(const std::string& path);

// "python3 -c zipfile" over the file: the entry count, when every entry tests good (testEach)
// or when the directory reads (otherwise).
std::optional<std::size_t> PythonZipfileCount(const std::string& path, bool testEach = true);

}  // namespace pptx::package::testing
