// The two output targets.
#include "package/io_target.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "archive_check.h"

namespace pptx::package {
namespace {

using testing::ReadFile;
using testing::TempPath;

std::string Bytes(const MemoryImage& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

TEST(MemoryImage, ReadsAndWritesStayWithinTheCapacity) {
    MemoryImage image(8);
    EXPECT_EQ(image.Length(), 8u);
    EXPECT_EQ(image.Write("abcde", 5), 5u);
    EXPECT_FALSE(image.overflowed());
    EXPECT_EQ(image.Write("fghij", 5), 3u);  // only up to the capacity
    EXPECT_TRUE(image.overflowed());
    EXPECT_EQ(Bytes(image), "abcdefgh");

    EXPECT_EQ(image.Seek(100), 8);  // clamped to the size
    EXPECT_EQ(image.Seek(2), 2);
    char buffer[16] = {};
    EXPECT_EQ(image.Read(buffer, sizeof buffer), 6u);
    EXPECT_EQ(std::string(buffer, 6), "cdefgh");
    EXPECT_EQ(image.Read(buffer, 1), 0u);
}

TEST(MemoryImage, TrimShrinksToTheArchiveAndNeverGrows) {
    MemoryImage image(16);
    image.Write("0123456789", 10);
    EXPECT_EQ(image.Trim(6), 0);
    EXPECT_EQ(image.size(), 6u);
    EXPECT_EQ(image.Length(), 6u);
    EXPECT_EQ(Bytes(image), "012345");
    // The position (10) is now past the end: nothing more moves.
    char byte = 0;
    EXPECT_EQ(image.Read(&byte, 1), 0u);
    EXPECT_EQ(image.Write("x", 1), 0u);
    EXPECT_NE(image.Trim(7), 0);
    EXPECT_EQ(image.size(), 6u);
    EXPECT_EQ(image.Flush(), 0);
    EXPECT_EQ(image.Close(), 0);
}

TEST(FileTarget, WritesReadsTrimsInPlace) {
    const std::string path = TempPath("target.bin");
    std::unique_ptr<FileTarget> target = FileTarget::Open(path);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Length(), 0u);
    EXPECT_EQ(target->Write("0123456789", 10), 10u);
    EXPECT_EQ(target->Seek(2), 2);
    char buffer[3];
    ASSERT_EQ(target->Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");
    // A write straight after a read continues at the position the read reached.
    EXPECT_EQ(target->Write("XY", 2), 2u);
    ASSERT_EQ(target->Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '7');
    EXPECT_EQ(target->Length(), 10u);
    EXPECT_EQ(target->Trim(8), 0);
    EXPECT_EQ(target->Length(), 8u);
    EXPECT_EQ(target->Flush(), 0);
    EXPECT_EQ(target->Close(), 0);
    EXPECT_EQ(ReadFile(path), "01234XY7");
}

TEST(FileTarget, OpenFailsWhereNoFileCanBeCreated) {
    EXPECT_EQ(FileTarget::Open(TempPath("missing") + "/dir/file.pptx"), nullptr);
}

}  // namespace
}  // namespace pptx::package
