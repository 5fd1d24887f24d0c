// Deflate on worker threads: the same calls give the same archive, byte for byte, with 0, 1, 2
// and 8 workers, however the entries interleave; failures of the target meet the threaded path
// and are reported as on the caller's thread.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive_check.h"
#include "package/io_target.h"
#include "package/opc_container.h"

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
