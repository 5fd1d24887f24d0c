/*
 * Checks that the package reader reports entries in both orders an archive has, reads them by name
 * and refuses damaged input. The archives come from two writers: RawStoredZip gives stored entries
 * with a directory order of the test's choosing, and BuildZip gives compressed ones.
 */
#include "support/package_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raw_zip.h"
#include "support/command.h"
#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using selftest::RawStoredZip;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

std::string ThreeEntries() {
    // In the file: b.xml, a.xml, c.bin; in the directory: a.xml, c.bin, b.xml.
    return RawStoredZip({{"b.xml", "<b/>"}, {"a.xml", "<a>alpha</a>"}, {"media/c.bin", "0123456789"}}, {1, 2, 0});
}

TEST(PackageReader, ListsNamesInArchiveAndDirectoryOrder) {
    const PackageReader package = PackageReader::FromBytes(ThreeEntries());
    EXPECT_THAT(package.NamesInArchiveOrder(), ElementsAre("b.xml", "a.xml", "media/c.bin"));
    EXPECT_THAT(package.NamesInDirectoryOrder(), ElementsAre("a.xml", "media/c.bin", "b.xml"));
    // b.xml is written first, so its local header starts the file although the directory lists it
    // last.
    EXPECT_EQ(package.Info("b.xml").localHeaderOffset, 0u);
    EXPECT_EQ(package.Info("media/c.bin").method, 0);
    EXPECT_EQ(package.Info("media/c.bin").size, 10u);
}

TEST(PackageReader, ReadsEntriesByExactName) {
    const PackageReader package = PackageReader::FromBytes(ThreeEntries());
    EXPECT_EQ(package.Read("a.xml"), "<a>alpha</a>");
    EXPECT_EQ(package.Read("media/c.bin"), "0123456789");
    EXPECT_TRUE(package.Has("b.xml"));
    EXPECT_FALSE(package.Has("B.xml"));
    EXPECT_THAT([&] { (void)package.Read("missing.xml"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("no entry \"missing.xml\"")));
}

TEST(PackageReader, ReportsCrcMismatch) {
    std::string bytes = ThreeEntries();
    const std::size_t at = bytes.find("alpha");
    ASSERT_NE(at, std::string::npos);
    // The change keeps the length, so the offsets and sizes still hold and only the stored CRC
    // disagrees with the data. The archive still opens and b.xml still reads, because the mismatch
    // surfaces when the damaged entry is read.
    bytes[at] = 'A';
    const PackageReader package = PackageReader::FromBytes(bytes);
    EXPECT_EQ(package.Read("b.xml"), "<b/>");
    EXPECT_THAT([&] { (void)package.Read("a.xml"); },
                ThrowsMessage<std::runtime_error>(AllOf(HasSubstr("a.xml"), HasSubstr("CRC"))));
}

TEST(PackageReader, RejectsWhatIsNoZipArchive) {
    EXPECT_THAT([] { (void)PackageReader::FromBytes(std::string("PK\x03\x04") + " not really a zip archive"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("not a readable ZIP archive")));
    std::string truncated = ThreeEntries();
    // The end-of-directory record that RawStoredZip writes last is 22 bytes long, so cutting 10
    // leaves it incomplete and the directory cannot be located.
    truncated.resize(truncated.size() - 10);
    EXPECT_THROW((void)PackageReader::FromBytes(truncated), std::runtime_error);
}

TEST(PackageReader, ReadsDeflatedPackageFromFile) {
    const std::vector<ZipInput> entries = {{"[Content_Types].xml", "<Types/>"},
                                           {"ppt/slides/slide1.xml", std::string(5000, 'x')}};
    TempDir dir;
    WriteFile(dir / "test.pptx", BuildZip(entries));
    const PackageReader package = PackageReader::FromFile(dir / "test.pptx");
    EXPECT_THAT(package.NamesInArchiveOrder(), ElementsAre("[Content_Types].xml", "ppt/slides/slide1.xml"));
    // Method 8 is deflate, and 5000 equal characters are sure to shrink under it.
    EXPECT_EQ(package.Info("ppt/slides/slide1.xml").method, 8);
    EXPECT_LT(package.Info("ppt/slides/slide1.xml").compressedSize, 5000u);
    EXPECT_EQ(package.Read("ppt/slides/slide1.xml"), entries[1].data);
    EXPECT_THROW((void)PackageReader::FromFile(dir / "absent.pptx"), std::runtime_error);
}

}  // namespace
}  // namespace pptx::test
