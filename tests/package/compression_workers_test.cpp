// Deflate on worker threads: the same calls give the same archive, byte for byte, with 0, 1, 2
// and 8 workers, however the entries interleave; failures of the target meet the threaded path
// and are reported as on the caller's thread.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "archive_check.h"
#include "package/compression_pool.h"
#include "package/io_target.h"
#include "package/opc_container.h"
#include "package/zip_writer.h"

namespace pptx::package {
namespace {

std::string Bytes(const MemoryImage& image) {
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

// XML-like text that deflates well, or noise that does not.
std::string Content(std::size_t n, unsigned seed, bool noise) {
    std::mt19937 generator(seed);
    std::string text;
    text.reserve(n);
    while (text.size() < n) {
        if (noise) {
            text += static_cast<char>(generator());
        } else {
            text += "<a:r><a:t>w" + std::to_string(generator() % 512) + "</a:t></a:r>";
        }
    }
    text.resize(n);
    return text;
}

struct Step {
    int part;    // index into the parts
    int action;  // 0 begin, 1 write, 2 end
    std::size_t size;
};

// A script of interleaved streams: every part begins, writes some pieces (some larger than a
// worker's batch) and ends, while others are open; media among them.
std::vector<Step> Script(unsigned seed, int parts) {
    std::mt19937 generator(seed);
    std::vector<Step> steps;
    std::vector<int> open;
    int next = 0;
    while (next < parts || !open.empty()) {
        const unsigned choice = generator() % 6;
        if ((choice == 0 || open.empty()) && next < parts && open.size() < 4) {
            steps.push_back({next, 0, 0});
            open.push_back(next++);
        } else if (choice == 1 && !open.empty()) {
            const std::size_t at = generator() % open.size();
            steps.push_back({open[at], 2, 0});
            open.erase(open.begin() + static_cast<long>(at));
        } else if (!open.empty()) {
            const std::size_t sizes[] = {0, 1, 100, 4000, 70000, 200000, 300000};
            steps.push_back({open[generator() % open.size()], 1, sizes[generator() % 7]});
        }
    }
    return steps;
}

std::string Build(const std::vector<Step>& steps, int parts, unsigned workers, unsigned* started = nullptr) {
    MemoryImage image(64u << 20);
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
    EXPECT_NE(container, nullptr);
    if (container == nullptr) return {};
    container->RegisterDefaultContentType("xml", "application/xml");
    const unsigned count = container->StartWorkers(workers);
    if (started != nullptr) *started = count;
    std::vector<OpcPart*> handles(static_cast<std::size_t>(parts));
    std::vector<OpcStream*> streams(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        const char* extension = i % 5 == 1 ? ".png" : i % 5 == 3 ? ".bmp" : ".xml";
        handles[i] = container->FindOrCreatePart("ppt/part" + std::to_string(i) + extension);
        container->SetContentType(handles[i], "application/x-part");
    }
    unsigned seed = 1;
    for (const Step& step : steps) {
        if (step.action == 0) {
            streams[step.part] = container->CreateStream(handles[step.part]);
        } else if (step.action == 1) {
            const std::string data = Content(step.size, seed++, step.part % 5 == 1);
            EXPECT_EQ(container->Write(streams[step.part], data.data(), data.size()), data.size());
        } else {
            container->CloseStream(streams[step.part]);
        }
        if (step.part > 0 && step.action == 2) {
            container->AddRelationship(handles[0], "rId" + std::to_string(step.part), handles[step.part], "urn:x");
        }
    }
    container->AddRelationship(nullptr, "rId1", handles[0],
                               "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
    EXPECT_TRUE(container->Close());
    EXPECT_EQ(container->status(), PackageStatus::kOk);
    return Bytes(image);
}

TEST(CompressionWorkers, SameArchiveForAnyNumberOfWorkers) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("script " + std::to_string(seed));
        const int parts = 12;
        const std::vector<Step> steps = Script(seed, parts);
        const std::string serial = Build(steps, parts, 0);
        ASSERT_FALSE(serial.empty());
        const auto entries = testing::ReadWithLibzip(serial);
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(entries->size(), static_cast<std::size_t>(parts) + 3);  // + content types and two .rels
        for (const unsigned workers : {1u, 2u, 8u}) {
            unsigned started = 0;
            const std::string threaded = Build(steps, parts, workers, &started);
            EXPECT_EQ(started, workers);
            EXPECT_TRUE(threaded == serial)
                << workers << " workers: " << threaded.size() << " bytes against " << serial.size();
        }
    }
}

TEST(CompressionWorkers, WorkersStartOnlyBetweenStreamsAndStopCompletesOpenStreams) {
    MemoryImage image(8u << 20);
    std::unique_ptr<OpcContainer> container = OpcContainer::Open(image, image.Length());
    OpcStream* open = container->CreateStream(container->FindOrCreatePart("ppt/a.xml"));
    EXPECT_EQ(container->StartWorkers(2), 0u);  // a stream is open: stays on the caller's thread
    container->CloseStream(open);
    ASSERT_EQ(container->StartWorkers(2), 2u);
    OpcStream* stream = container->CreateStream(container->FindOrCreatePart("ppt/b.xml"));
    const std::string text = Content(500000, 7, false);
    container->Write(stream, text.data(), text.size());
    container->StopWorkers();  // completes b.xml and joins
    ASSERT_TRUE(container->Close());
    const auto entries = testing::ReadWithLibzip(Bytes(image));
    ASSERT_TRUE(entries.has_value());
    bool found = false;
    for (const auto& entry : *entries) {
        if (entry.name == "ppt/b.xml") found = entry.data == text;
    }
    EXPECT_TRUE(found);
}

// Slide-like markup: runs with varying properties and words, as a text box holds them.
std::string SlideMarkup(std::size_t n, unsigned seed) {
    static const char* const kWords[] = {"power", "region", "caf\xc3\xa9", "R&amp;D", "draft", "notes",
                                         "share", "count",  "item",        "value",   "level", "total"};
    static const char* const kFaces[] = {"Arial", "Times New Roman", "Calibri", "Courier New"};
    std::mt19937 generator(seed);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld><p:cSld><p:spTree>";
    while (text.size() < n) {
        text += "<a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(900 + 100 * (generator() % 6)) + "\"";
        if (generator() % 3 == 0) text += " b=\"1\"";
        text += "><a:solidFill><a:srgbClr val=\"" + std::string(generator() % 2 ? "1F3864" : "C00000") +
                "\"/></a:solidFill><a:latin typeface=\"" + kFaces[generator() % 4] + "\"/></a:rPr><a:t>";
        for (int w = 0; w < 12; ++w) text += std::string(w ? " " : "") + kWords[generator() % 12];
        text += "</a:t></a:r>";
    }
    text.resize(n);
    return text;
}

// One entry of size bytes, written in pieces of the given sizes (in turn), on workers threads.
std::string OneEntry(const std::string& data, const std::vector<std::size_t>& pieces, unsigned workers) {
    MemoryImage image(32u << 20);
    std::string bytes;
    {
        ZipWriter writer(image, zip::DosStamp{});
        EXPECT_EQ(writer.StartWorkers(workers), workers);
        ZipEntryStream* stream = writer.Begin("ppt/slides/slide1.xml", 0);
        std::size_t at = 0;
        for (std::size_t i = 0; at < data.size(); ++i) {
            const std::size_t n = std::min(pieces[i % pieces.size()], data.size() - at);
            EXPECT_EQ(writer.Write(stream, data.data() + at, n), n);
            at += n;
        }
        writer.End(stream);
        EXPECT_TRUE(writer.Close());
        bytes = Bytes(image);
    }
    return bytes;
}

// Entries up to CompressionPool::kWholeLimit are deflated as one buffer, larger ones as a
// stream; which one is decided by the entry's size alone: the same bytes however the entry is
// cut into writes and however many workers deflate it, and they read back exactly.
TEST(CompressionWorkers, WholeOrStreamedBySizeAloneSameBytesAnyWritesAnyWorkers) {
    constexpr std::size_t kLimit = CompressionPool::kWholeLimit;
    const std::vector<std::vector<std::size_t>> cuts = {{kLimit * 4}, {1, 4000, 70000}, {kLimit - 1, 3}};
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{70000}, kLimit - 1, kLimit, kLimit + 1, 3 * kLimit + 5}) {
        SCOPED_TRACE("entry of " + std::to_string(size) + " bytes");
        const std::string data = SlideMarkup(size, static_cast<unsigned>(size));
        const std::string reference = OneEntry(data, cuts[0], 0);
        const auto entries = testing::ReadWithLibzip(reference);
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_TRUE((*entries)[0].data == data);
        EXPECT_EQ((*entries)[0].method, 8);
        for (const auto& cut : cuts) {
            for (const unsigned workers : {0u, 1u, 3u}) {
                EXPECT_TRUE(OneEntry(data, cut, workers) == reference)
                    << "pieces of " << cut[0] << " ..., " << workers << " workers";
            }
        }
    }
}

// zlib's raw deflate at its default level (15-bit window, memory level 8): what the entries
// were deflated with before.
std::size_t ZlibDefaultSize(const std::string& data) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const std::size_t size = out.size() - z.avail_out;
    deflateEnd(&z);
    return size;
}

// The deflated XML takes no more room than zlib's default level gave it, over a document's
// parts of the sizes a package holds (from a relationship part to a dense slide, and one larger
// than a whole entry may be).
TEST(CompressionWorkers, DeflatedMarkupNoLargerThanZlibDefaultLevel) {
    MemoryImage image(32u << 20);
    std::vector<std::string> parts;
    for (const std::size_t size : {300, 2000, 9000, 40000, 170000, 600000, 1500000}) {
        parts.push_back(SlideMarkup(static_cast<std::size_t>(size), static_cast<unsigned>(size) + 1));
    }
    {
        ZipWriter writer(image, zip::DosStamp{});
        for (std::size_t i = 0; i < parts.size(); ++i) {
            ZipEntryStream* stream = writer.Begin("part" + std::to_string(i) + ".xml", 0);
            writer.Write(stream, parts[i].data(), parts[i].size());
            writer.End(stream);
        }
        ASSERT_TRUE(writer.Close());
    }
    const std::vector<testing::RawEntry> raw = testing::WalkRecords(Bytes(image));
    ASSERT_EQ(raw.size(), parts.size());
    std::size_t ours = 0;
    std::size_t zlib = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        ours += raw[i].compressedSize;
        zlib += ZlibDefaultSize(parts[i]);
    }
    EXPECT_LE(ours, zlib);
    RecordProperty("ours", std::to_string(ours));
    RecordProperty("zlib_default", std::to_string(zlib));
}

// A target that takes only so many bytes: the failure shows wherever the workers are.
class ShortTarget final : public IoTarget {
public:
    explicit ShortTarget(std::uint64_t bytes) : image_(16u << 20), left_(bytes) {}
    std::size_t Read(void* buffer, std::size_t n) override { return image_.Read(buffer, n); }
    std::size_t Write(const void* buffer, std::size_t n) override {
        const std::size_t count = image_.Write(buffer, n <= left_ ? n : static_cast<std::size_t>(left_));
        left_ -= count;
        return count;
    }
    int Close() override { return 0; }
    std::int64_t Seek(std::uint64_t offset) override { return image_.Seek(offset); }
    int Trim(std::uint64_t length) override { return image_.Trim(length); }
    int Flush() override { return 0; }
    std::uint64_t Length() override { return image_.Length(); }

private:
    MemoryImage image_;
    std::uint64_t left_;
};

TEST(CompressionWorkers, TargetFailureIsReportedAndNoWorkIsLeft) {
    const std::vector<Step> steps = Script(5, 10);
    for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{5000}, std::uint64_t{200000}}) {
        for (const unsigned workers : {0u, 2u, 8u}) {
            SCOPED_TRACE(std::to_string(room) + " bytes, " + std::to_string(workers) + " workers");
            ShortTarget target(room);
            std::unique_ptr<OpcContainer> container = OpcContainer::Open(target, 0);
            container->StartWorkers(workers);
            std::vector<OpcStream*> streams(10);
            for (const Step& step : steps) {
                OpcPart* part = container->FindOrCreatePart("ppt/p" + std::to_string(step.part) + ".xml");
                if (step.action == 0) streams[step.part] = container->CreateStream(part);
                if (step.action == 1) {
                    const std::string data = Content(step.size, 3, false);
                    container->Write(streams[step.part], data.data(), data.size());
                }
                if (step.action == 2) container->CloseStream(streams[step.part]);
            }
            EXPECT_FALSE(container->Close());
            EXPECT_EQ(container->status(), PackageStatus::kTargetFailed);
        }
    }
}

}  // namespace
}  // namespace pptx::package
