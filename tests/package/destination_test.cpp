// The destination: the target chosen for a path, the delivery of a memory image, and what each
// failure reports.
#include "package/destination.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive_check.h"
#include "platform/processors.h"

namespace pptx::package {
namespace {

namespace fs = std::filesystem;

// Turns each byte into one UTF-16 unit, which is right only for ASCII.
std::u16string U16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Points the settings store at a file for one test.
class DestinationTest : public ::testing::Test {
protected:
    // Gives each test a directory of its own and an empty settings file, so that a
    // PPTXEXPORT_SETTINGS value from the surrounding environment cannot change the results.
    void SetUp() override {
        dir_ = fs::path(testing::TempPath("destination")) / std::to_string(counter_++);
        fs::create_directories(dir_);
        UseSettings("");
    }
    void TearDown() override {
        ::unsetenv("PPTXEXPORT_SETTINGS");
        // With an error code remove_all does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Replaces the whole file, so settings from an earlier call do not add up. The tests call it
    // before they create the Destination that should see the text.
    void UseSettings(const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, so the text is on file
        // before the variable points to it.
        std::ofstream(dir_ / "settings.txt") << text;
        ::setenv("PPTXEXPORT_SETTINGS", (dir_ / "settings.txt").c_str(), 1);
    }
    // One part of the given bytes.
    static void Fill(OpcContainer& container, const std::string& bytes) {
        // The .bin extension is not among the media types stored as they are, so these bytes go
        // through deflate.
        OpcPart* part = container.FindOrCreatePart("ppt/media/image1.bin");
        OpcStream* stream = container.CreateStream(part);
        container.Write(stream, bytes.data(), bytes.size());
        container.CloseStream(stream);
    }

    fs::path dir_;
    static inline int counter_ = 0;
};

TEST_F(DestinationTest, ChoosesTheTargetByThePath) {
    const struct {
        const char* title;
        std::string path;
        bool memoryImage;
    } cases[] = {
        {"plain file, written in place", (dir_ / "plain.pptx").string(), false},
        {"a star takes the memory image", (dir_ / "out*.pptx").string(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Destination destination;
        ASSERT_EQ(destination.Open(U16(c.path).c_str()), PackageStatus::kOk);
        ASSERT_NE(destination.container(), nullptr);
        // Exactly one of the two targets exists after a successful open.
        EXPECT_EQ(destination.memoryImage() != nullptr, c.memoryImage);
        EXPECT_EQ(destination.fileTarget() != nullptr, !c.memoryImage);
        if (c.memoryImage) {
            EXPECT_EQ(destination.outputName(), c.path);
            EXPECT_EQ(destination.memoryImage()->size(), 10u << 20);  // the default capacity
        } else {
            EXPECT_FALSE(destination.outputName().has_value());
        }
        Fill(*destination.container(), "abc");
        EXPECT_EQ(destination.Deliver(), PackageStatus::kOk);
        // Delivery releases both the container and the image, so pointers taken from the
        // destination earlier must not be used after it.
        EXPECT_EQ(destination.container(), nullptr);
        EXPECT_EQ(destination.memoryImage(), nullptr);
        // The star is an ordinary character of the file name: the package is read back under the
        // very path that was passed in.
        const auto entries = testing::ReadWithLibzip(testing::ReadFile(c.path));
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(entries->back().name, "ppt/media/image1.bin");
        EXPECT_EQ(entries->back().data, "abc");
    }
}

TEST_F(DestinationTest, EachFailureHasItsStatusAndNothingIsDelivered) {
    {
        Destination destination;
        EXPECT_EQ(destination.Open(u"/nonexistent-dir/x.pptx"), PackageStatus::kTargetFailed);
        EXPECT_EQ(destination.container(), nullptr);
        EXPECT_EQ(destination.fileTarget(), nullptr);
    }
    {
        Destination destination;
        // The same object takes a second Open after a failed one, and a null path is reported like
        // an empty one.
        EXPECT_EQ(destination.Open(u""), PackageStatus::kTargetFailed);
        EXPECT_EQ(destination.Open(nullptr), PackageStatus::kTargetFailed);
    }
    {
        Destination destination;
        EXPECT_EQ(destination.Deliver(), PackageStatus::kRefused);  // nothing open
    }
    // Linux's /dev/full can be opened but fails each write for lack of space, so the open succeeds
    // and the error shows up only on delivery. The check skips this case where the device is
    // missing.
    if (fs::exists("/dev/full")) {
        Destination destination;
        ASSERT_EQ(destination.Open(u"/dev/full"), PackageStatus::kOk);
        EXPECT_EQ(destination.Deliver(), PackageStatus::kDeliveryFailed);
        EXPECT_EQ(destination.status(), PackageStatus::kDeliveryFailed);
    }
    {
        // A package larger than the image: never delivered, the destination untouched.
        UseSettings("Global.MaxOOXMLMemFileSizeGB=1\n");
        const fs::path path = dir_ / "big*.pptx";
        std::ofstream(path) << "previous";
        std::mt19937 generator(7);
        // 1200 * 1024 is 1,228,800 bytes against an image of 1,048,576. Random bytes hardly shrink
        // under deflate, so the package cannot fit.
        std::string noise(1200 * 1024, '\0');
        for (char& c : noise) c = static_cast<char>(generator());
        Destination destination;
        ASSERT_EQ(destination.Open(U16(path.string()).c_str()), PackageStatus::kOk);
        // The setting's value 1 gives an image of 1 << 20 bytes, that is 1 MiB.
        ASSERT_EQ(destination.memoryImage()->size(), 1u << 20);
        Fill(*destination.container(), noise);
        // The overflow is already known to the container before delivery, and Deliver then returns
        // the same status instead of copying a cut-off package.
        EXPECT_EQ(destination.container()->status(), PackageStatus::kTargetFailed);
        EXPECT_EQ(destination.Deliver(), PackageStatus::kTargetFailed);
        EXPECT_EQ(testing::ReadFile(path.string()), "previous");
    }
    {
        // A discarded memory image is released without a copy.
        const fs::path path = dir_ / "discarded*.pptx";
        Destination destination;
        ASSERT_EQ(destination.Open(U16(path.string()).c_str()), PackageStatus::kOk);
        Fill(*destination.container(), "xyz");
        destination.Discard();
        EXPECT_EQ(destination.container(), nullptr);
        EXPECT_FALSE(fs::exists(path));
    }
}

// PNG and JPEG media are stored by default; the setting has every entry deflated. The parts
// read back the same either way.
TEST_F(DestinationTest, StoreMediaSettingChoosesTheMethodByExtension) {
    // The fixed seed gives the same bytes on each run, and one buffer serves all parts, so a
    // single comparison below covers stored and deflated entries alike.
    const std::string noise = [] {
        std::mt19937 generator(9);
        std::string bytes(70000, '\0');
        for (char& c : bytes) c = static_cast<char>(generator());
        return bytes;
    }();
    // The extension counts in either case, as .JPG shows. A last segment that is just "png" has no
    // extension, and a dot in a directory name does not count.
    const struct {
        const char* name;
        bool storedByDefault;
    } parts[] = {
        {"ppt/media/image1.png", true}, {"ppt/media/image2.jpg", true},  {"ppt/media/image3.jpeg", true},
        {"ppt/media/image4.JPG", true}, {"ppt/media/image5.bmp", false}, {"ppt/slides/slide1.xml", false},
        {"ppt/media/png", false},       {"ppt/media.png/image6", false},
    };
    // A value that is not a number acts like an absent setting; only 0 turns storing off.
    const struct {
        const char* settings;
        bool store;
    } modes[] = {{"", true},
                 {"Global.OOXMLStoreCompressedMedia=1\n", true},
                 {"Global.OOXMLStoreCompressedMedia=x\n", true},
                 {"Global.OOXMLStoreCompressedMedia=0\n", false}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.settings);
        UseSettings(mode.settings);
        const fs::path path = dir_ / "media.pptx";
        Destination destination;
        ASSERT_EQ(destination.Open(U16(path.string()).c_str()), PackageStatus::kOk);
        for (const auto& part : parts) {
            OpcContainer& container = *destination.container();
            OpcStream* stream = container.CreateStream(container.FindOrCreatePart(part.name));
            container.Write(stream, noise.data(), noise.size());
            container.CloseStream(stream);
        }
        ASSERT_EQ(destination.Deliver(), PackageStatus::kOk);
        const std::string archive = testing::ReadFile(path.string());
        std::map<std::string, std::uint16_t> methods;
        for (const testing::RawEntry& raw : testing::WalkRecords(archive)) methods[raw.name] = raw.method;
        for (const auto& part : parts) {
            // ZIP method 0 is stored and 8 is deflated. image1.png expects 0 in the first three
            // modes and 8 in the last, image5.bmp expects 8 in all four.
            EXPECT_EQ(methods[part.name], part.storedByDefault && mode.store ? 0 : 8) << part.name;
        }
        const auto entries = testing::ReadWithLibzip(archive);
        ASSERT_TRUE(entries.has_value());
        for (const auto& entry : *entries) {
            // The package also holds entries of its own outside ppt/, which do not carry the
            // noise.
            if (entry.name.rfind("ppt/", 0) == 0) {
                EXPECT_TRUE(entry.data == noise) << entry.name;
            }
        }
        if (testing::HaveCommand("unzip")) {
            const testing::CommandResult result = testing::Run("unzip -tqq '" + path.string() + "' 2>&1");
            EXPECT_EQ(result.status, 0) << result.output;
        }
        if (testing::HaveCommand("python3")) {
            // An empty optional never equals a number, so a failed Python run fails here as well.
            EXPECT_EQ(testing::PythonZipfileCount(path.string()), entries->size());
        }
    }
}

// Without a setting one processor is left for the caller: 2 give 1 worker and 1 gives none, up to
// kDefaultMaxWorkers. A setting is taken whatever the processor count, so 3 on 2 processors stays
// 3, but it is capped at 64. A negative one counts as absent, so -1 on 2 processors gives 1.
TEST(CompressionWorkerCount, SettingOrDefaultByProcessors) {
    const struct {
        std::optional<long long> setting;
        unsigned processors;
        unsigned workers;
    } cases[] = {
        {std::nullopt, 1, 0}, {std::nullopt, 2, 1},
        {std::nullopt, 3, 2}, {std::nullopt, 15, kDefaultMaxWorkers},
        {0, 15, 0},           {3, 2, 3},
        {64, 2, 64},          {1000, 2, 64},
        {-1, 2, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompressionWorkerCount(c.setting, c.processors), c.workers)
            << (c.setting ? std::to_string(*c.setting) : "absent") << " on " << c.processors;
    }
}

// The default follows the processors the thread may run on (taskset, containers), not the
// machine's count.
TEST(CompressionWorkerCount, UsableProcessorsFollowTheAffinityMask) {
    cpu_set_t original;
    // Process id 0 means the calling thread, the one whose mask is narrowed below.
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(platform::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&original)));
    // Processor 0 may itself be outside the allowed set, so the test pins to the first one that is
    // in it.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const unsigned pinned = platform::UsableProcessors();
    // The mask is restored before the results are checked, so that later tests in this process do
    // not stay on one processor.
    sched_setaffinity(0, sizeof(original), &original);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(CompressionWorkerCount(std::nullopt, pinned), 0u);
}

}  // namespace
}  // namespace pptx::package
