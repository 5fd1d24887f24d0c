/*
 * Checks the file layer on a real file system: which paths count as plain output files, how
 * OutputFile writes and reports failure, and how UTF-8 names are opened. Most tests work in a
 * fresh folder whose names are registered through Path, so that they can be removed afterwards.
 * The device files /dev/full and /dev/null supply the cases an ordinary folder cannot.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

// A fresh folder under the test's temporary folder, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the real name. A failure here keeps the test body from running.
        std::string pattern = ::testing::TempDir() + "pptx_platform_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // Removal runs backwards so that what was created inside a folder goes before the folder.
        // Names that never came to exist just fail to be removed. The final rmdir works only on an
        // empty folder, so a file made without Path would leave it behind.
        for (auto it = created_.rbegin(); it != created_.rend(); ++it) std::remove(it->c_str());
        rmdir(folder_.c_str());
    }
    // Path of a name in the folder, remembered for removal.
    std::string Path(const std::string& name) {
        created_.push_back(folder_ + "/" + name);
        return created_.back();
    }
    // Returns nothing because the ASSERT macros can only leave a void function. Closing is checked
    // too, since buffered bytes may fail only then.
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(std::fclose(file), 0);
    }
    static std::string ReadFile(const std::string& path) {
        std::string bytes;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // A marker instead of an empty string, so that a missing file is not mistaken for an empty
        // one.
        if (file == nullptr) return "(missing)";
        // Must be an int: in a char the byte 0xFF could not be told from EOF and reading might
        // stop early.
        int c;
        while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
        std::fclose(file);
        return bytes;
    }
    std::string folder_;

private:
    std::vector<std::string> created_;
};

TEST_F(TempFolder, IsStreamFileAcceptsRegularAndMissingFilesOnly) {
    const std::string regular = Path("out.pptx");
    WriteFile(regular, "old");
    // This file exists and is regular, so its refusal can only come from the asterisk in its name.
    const std::string starred = Path("a*b.pptx");
    WriteFile(starred, "old");
    const std::string subfolder = Path("sub");
    ASSERT_EQ(mkdir(subfolder.c_str(), 0700), 0);
    const std::string fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToRegular = Path("link.pptx");
    ASSERT_EQ(symlink(regular.c_str(), linkToRegular.c_str()), 0);
    const std::string linkToFolder = Path("link-folder");
    ASSERT_EQ(symlink(subfolder.c_str(), linkToFolder.c_str()), 0);

    struct Case {
        std::string path;
        bool expected;
    };
    // Links are judged by their target: the one to a file passes, the one to a folder does not. A
    // missing file passes if it could be created, which rules out a path that goes through a
    // regular file.
    const std::vector<Case> cases = {
        {regular, true},
        {folder_ + "/missing.pptx", true},
        {linkToRegular, true},
        {"/dev/full", false},
        {"/dev/null", false},
        {subfolder, false},
        {linkToFolder, false},
        {fifo, false},
        {starred, false},
        {folder_ + "/*missing.pptx", false},
        {regular + "/inside", false},  // a regular file cannot hold files
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStreamFile(c.path), c.expected) << c.path;
}

TEST_F(TempFolder, OutputFileWritesExactlyTheBytes) {
    const std::string path = Path("copy.pptx");
    // At 36 characters this is longer than the 12 bytes written next, so a file that was not
    // truncated would show a remainder.
    WriteFile(path, "previous content that must disappear");
    // The length is given because the text contains a zero byte. The 12 are the 11 written
    // characters and the closing zero of the literal.
    const std::string bytes("PK\x03\x04\0\xFF data", 12);
    OutputFile out;
    ASSERT_TRUE(out.Open(path));
    // The first part ends just after the embedded zero, so the split shows both that writes append
    // and that zero bytes do not end them.
    EXPECT_TRUE(out.Write(bytes.data(), 5));
    EXPECT_TRUE(out.Write(bytes.data() + 5, bytes.size() - 5));
    EXPECT_TRUE(out.Write(nullptr, 0));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(out.Close());  // nothing open any more
    EXPECT_FALSE(out.Write("x", 1));
}

TEST_F(TempFolder, OutputFileDestructorClosesAndKeepsTheBytes) {
    const std::string path = Path("kept.bin");
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(path));
        ASSERT_TRUE(out.Write("abc", 3));
    }
    // Read after the block, when the destructor has run without an explicit Close.
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST_F(TempFolder, OutputFileReportsAnUnopenablePath) {
    OutputFile out;
    EXPECT_FALSE(out.Open(folder_ + "/no-such-folder/file.pptx"));
    // The object is used again after a failed Open. It must still count as closed, so Write and
    // Close fail as well.
    EXPECT_FALSE(out.Open(folder_));  // a directory
    EXPECT_FALSE(out.Write("x", 1));
    EXPECT_FALSE(out.Close());
}

// Writing to /dev/full fails for lack of space. A caller therefore has to check Close as well as
// Write, because success of the latter may only mean that the bytes were buffered.
TEST(OutputFile, FullDeviceIsReportedAsFailure) {
    // A small write only reaches the buffer: the failure shows at Close.
    {
        OutputFile out;
        ASSERT_TRUE(out.Open("/dev/full"));
        const bool written = out.Write("abc", 3);
        const bool closed = out.Close();
        EXPECT_FALSE(written && closed);
        EXPECT_FALSE(closed);
    }
    // A write larger than any stdio buffer fails at once.
    {
        const std::string big(1 << 20, 'x');
        OutputFile out;
        ASSERT_TRUE(out.Open("/dev/full"));
        EXPECT_FALSE(out.Write(big.data(), big.size()));
        EXPECT_FALSE(out.Close());
    }
}

TEST_F(TempFolder, OpenFileUtf8OpensUtf8Names) {
    // The escapes are the UTF-8 bytes of an a with umlaut and of the euro sign, spelled out so
    // that the encoding of the source file does not matter.
    const std::string path = Path("Pr\xC3\xA4sentation \xE2\x82\xAC.pptx");
    std::FILE* file = OpenFileUtf8(path, "w+b");
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("ok", file), 0);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(ReadFile(path), "ok");
    EXPECT_EQ(OpenFileUtf8(folder_ + "/missing/x", "rb"), nullptr);
}

}  // namespace
}  // namespace pptx::platform
