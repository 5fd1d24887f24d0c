// Readers for the package tests.
#include "archive_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace pptx::package::testing {
namespace {

// Reads width bytes as a little-endian number, starting from the last byte so that each earlier
// one shifts the rest up: 50 4B 01 02 gives 0x02014B50. The cast to unsigned char keeps bytes from
// 0x80 up from being sign-extended into the higher bits. There is no range check, so the caller
// must know that offset + width lies inside bytes, and width can be at most 4.
std::uint32_t Le(const std::string& bytes, std::size_t offset, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace

std::optional<std::vector<ReadEntry>> ReadWithLibzip(const std::string& archive) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means libzip neither copies nor frees the buffer, so archive must stay alive until
    // zip_close below.
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (source == nullptr) {
        ADD_FAILURE() << "libzip source: " << zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::nullopt;
    }
    // ZIP_CHECKCONS adds libzip's stricter consistency checks, so an archive that an ordinary open
    // would accept may still fail here.
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "libzip open: " << zip_error_strerror(&error);
        // A successful open takes over the source and zip_close releases it; after a failed open
        // it still belongs to this function.
        zip_source_free(source);
        zip_error_fini(&error);
        return std::nullopt;
    }
    zip_error_fini(&error);
    std::vector<ReadEntry> entries;
    bool good = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count && good; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            ADD_FAILURE() << "libzip stat of entry " << i;
            good = false;
            break;
        }
        ReadEntry entry;
        entry.name = stat.name;
        entry.crc = stat.crc;
        entry.method = stat.comp_method;
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr) {
            ADD_FAILURE() << "libzip cannot open " << entry.name;
            good = false;
            break;
        }
        char buffer[16384];
        for (;;) {
            // Reading goes on until 0, because libzip can compare the CRC only once it has seen
            // the whole entry; a mismatch comes back as a negative count.
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                ADD_FAILURE() << "libzip read of " << entry.name << ": " << zip_file_strerror(file);
                good = false;
                // Leaves only the read loop. The file is still closed and the partial entry
                // appended, but good then ends the outer loop and the whole list is dropped.
                break;
            }
            if (n == 0) break;
            entry.data.append(buffer, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(zip);
    if (!good) return std::nullopt;
    return entries;
}

std::vector<RawEntry> WalkRecords(const std::string& archive) {
    std::vector<RawEntry> entries;
    // 22 bytes is the length of an end record without a comment, so an archive with a trailing
    // comment is rejected. The size test comes first because the subtraction would wrap on a
    // shorter string.
    if (archive.size() < 22 || Le(archive, archive.size() - 22, 4) != 0x06054B50) {
        ADD_FAILURE() << "no end of central directory record at the end of the archive";
        return entries;
    }
    const std::size_t end = archive.size() - 22;
    const std::uint32_t count = Le(archive, end + 10, 2);
    const std::uint32_t directorySize = Le(archive, end + 12, 4);
    std::size_t at = Le(archive, end + 16, 4);
    // The directory must touch the end record, which leaves no room for other records between the
    // two.
    if (at + directorySize != end) {
        ADD_FAILURE() << "central directory does not end at the end record";
        return entries;
    }
    std::uint64_t expectedOffset = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // 46 bytes is the fixed part of a central header; name, extra field and comment follow it,
        // and their lengths move at to the next header.
        if (at + 46 > end || Le(archive, at, 4) != 0x02014B50) {
            ADD_FAILURE() << "broken central header " << i;
            return entries;
        }
        RawEntry entry;
        entry.versionNeeded = static_cast<std::uint16_t>(Le(archive, at + 6, 2));
        entry.flags = static_cast<std::uint16_t>(Le(archive, at + 8, 2));
        entry.method = static_cast<std::uint16_t>(Le(archive, at + 10, 2));
        entry.dosTime = static_cast<std::uint16_t>(Le(archive, at + 12, 2));
        entry.dosDate = static_cast<std::uint16_t>(Le(archive, at + 14, 2));
        entry.crc = Le(archive, at + 16, 4);
        entry.compressedSize = Le(archive, at + 20, 4);
        entry.uncompressedSize = Le(archive, at + 24, 4);
        const std::size_t nameLength = Le(archive, at + 28, 2);
        const std::size_t extraLength = Le(archive, at + 30, 2);
        const std::size_t commentLength = Le(archive, at + 32, 2);
        entry.localOffset = Le(archive, at + 42, 4);
        entry.name = archive.substr(at + 46, nameLength);
        at += 46 + nameLength + extraLength + commentLength;

        const std::size_t local = entry.localOffset;
        // A wrong offset is recorded but the walk goes on, from the offset the directory gives.
        EXPECT_EQ(local, expectedOffset) << entry.name << " does not follow the previous entry";
        if (local + 30 > archive.size() || Le(archive, local, 4) != 0x04034B50) {
            ADD_FAILURE() << "no local header for " << entry.name;
            return entries;
        }
        // The local header holds the same fields two bytes earlier, as it lacks the "version made
        // by" field. Sizes and CRC must be there too, so an entry that left them zero for a
        // trailing data descriptor would fail.
        EXPECT_EQ(Le(archive, local + 4, 2), entry.versionNeeded) << entry.name;
        EXPECT_EQ(Le(archive, local + 6, 2), entry.flags) << entry.name;
        EXPECT_EQ(Le(archive, local + 8, 2), entry.method) << entry.name;
        EXPECT_EQ(Le(archive, local + 10, 2), entry.dosTime) << entry.name;
        EXPECT_EQ(Le(archive, local + 12, 2), entry.dosDate) << entry.name;
        EXPECT_EQ(Le(archive, local + 14, 4), entry.crc) << entry.name;
        EXPECT_EQ(Le(archive, local + 18, 4), entry.compressedSize) << entry.name;
        EXPECT_EQ(Le(archive, local + 22, 4), entry.uncompressedSize) << entry.name;
        const std::size_t localName = Le(archive, local + 26, 2);
        const std::size_t localExtra = Le(archive, local + 28, 2);
        EXPECT_EQ(archive.substr(local + 30, localName), entry.name);
        // A first entry with a 5-byte name, no extra field and 10 compressed bytes puts the next
        // one at 0 + 30 + 5 + 0 + 10 = 45.
        expectedOffset = local + 30 + localName + localExtra + entry.compressedSize;
        entries.push_back(std::move(entry));
    }
    // With no entries this asks that the directory start at offset 0.
    EXPECT_EQ(expectedOffset, end - directorySize) << "bytes between the last entry and the directory";
    return entries;
}

// Output is drained to its end before pclose waits, so a command that prints a lot cannot block on
// a full pipe. Standard error is captured only if the command redirects it.
CommandResult Run(const std::string& command) {
    CommandResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and keeps -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Relies on the shell's own lookup, which exits with 0 when the name resolves. The name goes into
// the command unquoted, so it must be a plain word.
bool HaveCommand(const std::string& name) {
    return Run("command -v " + name + " >/dev/null 2>&1").status == 0;
}

// Only makes up a name and creates nothing. The process id separates test programs running side by
// side, the counter separates calls within one.
std::string TempPath(const std::string& stem) {
    static int counter = 0;
    std::ostringstream path;
    path << ::testing::TempDir() << "pptx_package_" << getpid() << '_' << ++counter << '_' << stem;
    return path.str();
}

std::string WriteTempFile(const std::string& stem, const std::string& bytes) {
    const std::string path = TempPath(stem);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
    return path;
}

// A file that cannot be opened gives an empty string, not a failure.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The script sits in single quotes, as does the path, so the path must not contain one. testzip
// returns the name of the first bad entry or None; a bad entry prints -1, while an exception gives
// a nonzero exit status, with its traceback in the output through 2>&1.
std::optional<std::size_t> PythonZipfileCount(const std::string& path, bool testEach) {
    const CommandResult result = Run(std::string("python3 -c 'import sys, zipfile\n"
                                                 "z = zipfile.ZipFile(sys.argv[1])\n") +
                                     (testEach ? "bad = z.testzip()\n" : "bad = None\n") +
                                     "print(len(z.infolist()) if bad is None else -1)' '" + path + "' 2>&1");
    if (result.status != 0) {
        ADD_FAILURE() << "python zipfile: " << result.output;
        return std::nullopt;
    }
    const long count = std::stol(result.output);
    if (count < 0) {
        ADD_FAILURE() << "python zipfile found a bad entry";
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

}  // namespace pptx::package::testing
