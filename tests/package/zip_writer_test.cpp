// The streaming ZIP writer on its own: interleaved entries, ordering by key at close, the
// sticky status; read back with libzip and a walk over the records.
#include "package/zip_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive_check.h"
#include "package/io_target.h"

namespace pptx::package {
namespace {

using testing::ReadEntry;

std::string Bytes(const MemoryImage& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

std::string Noise(std::size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string Text(std::size_t n, char letter) {
    std::string text;
    while (text.size() < n) text += std::string("<t>") + letter + std::to_string(text.size()) + "</t>";
    text.resize(n);
    return text;
}

constexpr zip::DosStamp kStamp{(43 << 9) | (11 << 5) | 14, (22 << 11) | (13 << 5) | 10};

TEST(ZipWriter, InterleavedEntriesAreOrderedByKeyAndKeepTheirBytes) {
    MemoryImage image(8u << 20);
    ZipWriter writer(image, kStamp);
    // "held" begins first but writes while "owner" owns the tail; "late" gets key 0 afterwards.
    ZipEntryStream* owner = writer.Begin("owner.xml", 3);
    ZipEntryStream* held = writer.Begin("held.png", 4);
    ZipEntryStream* late = writer.Begin("late.xml", 3);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(late, nullptr);
    const std::string ownerText = Text(300000, 'o');
    const std::string heldBytes = Noise(150000, 3);
    const std::string lateText = Text(1000, 'l');
    EXPECT_EQ(writer.Write(owner, ownerText.data(), 100000), 100000u);
    EXPECT_EQ(writer.Write(held, heldBytes.data(), heldBytes.size()), heldBytes.size());
    EXPECT_EQ(writer.Write(owner, ownerText.data() + 100000, 200000), 200000u);
    writer.End(held);  // finished while the owner still writes: held until the owner ends
    EXPECT_EQ(writer.Write(late, lateText.data(), lateText.size()), lateText.size());
    writer.End(owner);
    const ZipWriter::EntryId lateId = ZipWriter::IdOf(late);
    writer.End(late);
    ZipEntryStream* empty = writer.Begin("empty.bin", 1);
    writer.End(empty);
    writer.SetKey(lateId, 0);
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(writer.status(), PackageStatus::kOk);

    const std::string archive = Bytes(image);
    const std::vector<testing::RawEntry> raw = testing::WalkRecords(archive);
    std::vector<std::string> names;
    for (const testing::RawEntry& entry : raw) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.method, 8) << entry.name;
        EXPECT_EQ(entry.dosDate, kStamp.date) << entry.name;
    }
    // late (given key 0), empty (1), owner (3), held (4).
    EXPECT_EQ(names, (std::vector<std::string>{"late.xml", "empty.bin", "owner.xml", "held.png"}));
    const auto entries = testing::ReadWithLibzip(archive);
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_TRUE((*entries)[0].data == lateText);
    EXPECT_TRUE((*entries)[1].data.empty());
    EXPECT_TRUE((*entries)[2].data == ownerText);
    EXPECT_TRUE((*entries)[3].data == heldBytes);
}

TEST(ZipWriter, RefusedEntryAndFailedTargetAreSticky) {
    {
        MemoryImage image(1u << 20);
        ZipWriter writer(image, kStamp);
        EXPECT_EQ(writer.Begin(std::string(zip::kMaxNameLength + 1, 'n'), 0), nullptr);
        EXPECT_EQ(writer.status(), PackageStatus::kRefused);
        EXPECT_EQ(writer.Begin("ok.xml", 0), nullptr);
        EXPECT_FALSE(writer.Close());
    }
    {
        MemoryImage image(1u << 20);
        ZipWriter writer(image, kStamp);
        EXPECT_EQ(writer.Begin("bad-key.xml", ZipWriter::kKeyCount), nullptr);
        EXPECT_EQ(writer.status(), PackageStatus::kRefused);
    }
    // Room for a few headers only: the noise overflows the image. An entry larger than a whole
    // entry may be is deflated as it comes, so the write that overflows fails; a smaller one is
    // deflated when it ends, and End meets the failure.
    for (const std::size_t size : {std::size_t{300000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const bool streamed = size > CompressionPool::kWholeLimit;
        MemoryImage image(200);
        ZipWriter writer(image, kStamp);
        ZipEntryStream* stream = writer.Begin("noise.bin", 0);
        const std::string noise = Noise(size, 5);
        EXPECT_EQ(writer.Write(stream, noise.data(), noise.size()), streamed ? 0u : size);
        if (streamed) {
            EXPECT_EQ(writer.status(), PackageStatus::kTargetFailed);
            EXPECT_EQ(writer.Write(stream, noise.data(), 10), 0u);
        }
        writer.End(stream);
        EXPECT_EQ(writer.status(), PackageStatus::kTargetFailed);
        EXPECT_EQ(writer.Begin("next.xml", 0), nullptr);
        EXPECT_FALSE(writer.Close());
        EXPECT_TRUE(image.overflowed());
        EXPECT_EQ(writer.status(), PackageStatus::kTargetFailed);
    }
}

TEST(ZipWriter, EntriesLeftOpenAreCompletedAtClose) {
    MemoryImage image(1u << 20);
    ZipWriter writer(image, kStamp);
    ZipEntryStream* a = writer.Begin("a.xml", 1);
    ZipEntryStream* b = writer.Begin("b.xml", 0);
    writer.Write(b, "bbbb", 4);  // b owns the tail
    writer.Write(a, "aa", 2);
    ASSERT_TRUE(writer.Close());
    EXPECT_TRUE(writer.closed());
    EXPECT_EQ(writer.Begin("c.xml", 0), nullptr);
    const auto entries = testing::ReadWithLibzip(Bytes(image));
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].name, "b.xml");
    EXPECT_EQ((*entries)[0].data, "bbbb");
    EXPECT_EQ((*entries)[1].name, "a.xml");
    EXPECT_EQ((*entries)[1].data, "aa");
}

}  // namespace
}  // namespace pptx::package
