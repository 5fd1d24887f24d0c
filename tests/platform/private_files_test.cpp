// The calls that keep a recording of the calls private (os.h): the folder and its files are the
// user's alone, and no link is followed, neither in place of the folder nor of a file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os.h"

namespace pptx::platform::os {
namespace {

namespace fs = std::filesystem;

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pptx-private-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    static unsigned Mode(const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    }

    fs::path root_;
};

TEST_F(PrivateFiles, CreatesTheFolderAndItsFilesForTheUserOnly) {
    ::umask(0);  // the modes come from the calls, not from a mask that happens to be strict
    PrivateFolder folder;
    std::string why;
    ASSERT_TRUE(OpenPrivateFolder((root_ / "calls").string(), folder, why)) << why;
    EXPECT_EQ(Mode(root_ / "calls"), 0700u);
    const FileHandle file = CreatePrivateFile(folder, "a.json");
    ASSERT_NE(file, kNoFile);
    EXPECT_TRUE(WriteAll(file, "abc", 3));
    CloseFile(file);
    EXPECT_EQ(Mode(root_ / "calls" / "a.json"), 0600u);
    EXPECT_TRUE(ExistsInFolder(folder, "a.json"));
    // Exclusive: an existing name is never opened again.
    EXPECT_EQ(CreatePrivateFile(folder, "a.json"), kNoFile);
    ClosePrivateFolder(folder);
    ::umask(022);
}

TEST_F(PrivateFiles, RefusesFoldersThatAreNotTheUsersOwn) {
    fs::create_directory(root_ / "real");
    fs::create_directory_symlink(root_ / "real", root_ / "link");
    fs::create_directory(root_ / "shared");
    fs::permissions(root_ / "shared", fs::perms::all);
    std::ofstream(root_ / "file") << "x";
    struct Case {
        const char* name;
        fs::path path;
        const char* why;
    };
    const Case cases[] = {
        {"a symbolic link to a folder", root_ / "link", "it is a symbolic link"},
        {"a folder others may write into", root_ / "shared", "others may write into the folder"},
        {"a regular file", root_ / "file", "it is not a folder"},
        {"a folder in a missing folder", root_ / "missing" / "calls", "cannot create the folder"},
    };
    for (const Case& c : cases) {
        PrivateFolder folder;
        std::string why;
        EXPECT_FALSE(OpenPrivateFolder(c.path.string(), folder, why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(folder.handle, kNoFile) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "real"));
}

TEST_F(PrivateFiles, NeverWritesThroughALinkInTheFolder) {
    PrivateFolder folder;
    std::string why;
    ASSERT_TRUE(OpenPrivateFolder((root_ / "calls").string(), folder, why)) << why;
    std::ofstream(root_ / "victim") << "kept";
    fs::create_symlink(root_ / "victim", root_ / "calls" / "planted.json");
    fs::create_symlink(root_ / "nowhere", root_ / "calls" / "dangling.json");
    EXPECT_EQ(CreatePrivateFile(folder, "planted.json"), kNoFile);
    EXPECT_EQ(CreatePrivateFile(folder, "dangling.json"), kNoFile);
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));
    // A link counts as an entry and is not followed to tell.
    EXPECT_TRUE(ExistsInFolder(folder, "dangling.json"));
    std::ifstream in(root_ / "victim");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "kept");
    ClosePrivateFolder(folder);
}

TEST_F(PrivateFiles, AMappedWindowIsTheFilesContent) {
    PrivateFolder folder;
    std::string why;
    ASSERT_TRUE(OpenPrivateFolder((root_ / "calls").string(), folder, why)) << why;
    const FileHandle file = CreatePrivateFile(folder, "w.json");
    ASSERT_NE(file, kNoFile);
    void* first = MapFileWindow(file, 0, kMapGranularity);
    void* second = MapFileWindow(file, kMapGranularity, kMapGranularity);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memcpy(first, "head", 4);
    std::memcpy(second, "tail", 4);
    // Read through another descriptor while both windows are still mapped: the bytes are the
    // file's already (a process killed now would leave them).
    std::ifstream in(root_ / "calls" / "w.json", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 2 * kMapGranularity);
    EXPECT_EQ(bytes.substr(0, 4), "head");
    EXPECT_EQ(bytes.substr(kMapGranularity, 4), "tail");
    UnmapFileWindow(first, kMapGranularity);
    UnmapFileWindow(second, kMapGranularity);
    EXPECT_TRUE(SetFileLength(file, kMapGranularity + 4));
    CloseFile(file);
    EXPECT_EQ(fs::file_size(root_ / "calls" / "w.json"), kMapGranularity + 4);
    ClosePrivateFolder(folder);
}

}  // namespace
}  // namespace pptx::platform::os
