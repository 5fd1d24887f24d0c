// Choosing the output target, the capacity of the memory image, and delivering the package:
// what reaches the destination, and what does not when the package cannot be completed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "elements/picture.h"
#include "parts/presentation.h"
#include "parts_test_util.h"
#include "support/command.h"
#include "support/package_reader.h"

namespace pptx {

namespace {

namespace fs = std::filesystem;
using partstest::ScopedEnv;
using partstest::U16;

// One mebibyte, 1048576 bytes, in the unsigned 32-bit type of the capacities. 4095 of them make
// 4293918720, which still fits; 4096 would wrap to 0.
constexpr std::uint32_t kMiB = 1u << 20;

// The seed is fixed, so a failing case repeats with the same bytes. Each byte is the low 8 bits of
// one generator output, which leaves deflate nothing to compress and lets a test reason about
// package size from media size.
std::vector<unsigned char> RandomBytes(std::size_t size) {
    std::mt19937 generator(12345);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(generator());
    return bytes;
}

// Fixes the epoch and gives the test a temporary directory. Declaration order matters:
// settingsFile_ is built from dir_, so dir_ has to come first. Tests call UseSettings before
// OpenPackage, so that the settings variable is in place when the output target is chosen.
class PackageOutputTest : public testing::Test {
protected:
    // Points the settings store at a file holding text (nullopt: no settings file at all).
    void UseSettings(const std::optional<std::string>& text) {
        // emplace drops an earlier override before it makes the new one, so a test can call this
        // more than once. Passing nullopt to ScopedEnv is a different case from naming a file that
        // lacks the key.
        if (text) {
            test::WriteFile(settingsFile_, *text);
            settings_.emplace("PPTXEXPORT_SETTINGS", settingsFile_.string());
        } else {
            settings_.emplace("PPTXEXPORT_SETTINGS", std::nullopt);
        }
    }

    ScopedEnv epoch_{"SOURCE_DATE_EPOCH", partstest::kEpoch};
    test::TempDir dir_;
    fs::path settingsFile_ = dir_ / "settings.txt";
    std::optional<ScopedEnv> settings_;
};

// One raw setting value and the byte count it has to become; nullopt stands for a setting that is
// absent.
struct CapacityCase {
    std::optional<long long> value;
    std::uint32_t capacity;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The case {3, 3 *
// kMiB} prints as "3 -> 3145728".
void PrintTo(const CapacityCase& c, std::ostream* os) {
    *os << (c.value ? std::to_string(*c.value) : std::string("absent")) << " -> " << c.capacity;
}

class MemoryImageCapacityTest : public testing::TestWithParam<CapacityCase> {};

TEST_P(MemoryImageCapacityTest, CountsMebibytesAndReplacesUnusableValues) {
    EXPECT_EQ(package::MemoryImageCapacity(GetParam().value), GetParam().capacity);
}

// Absent, zero and negative values fall back to 10 MiB, 1 to 4095 count as they are, and larger
// values are held at 4095 MiB. The pair 4095 and 4096 pins the upper edge, and the two LLONG
// extremes show that narrowing to 32 bits does not wrap.
INSTANTIATE_TEST_SUITE_P(Values, MemoryImageCapacityTest,
                         testing::Values(CapacityCase{std::nullopt, 10 * kMiB}, CapacityCase{1, kMiB},
                                         CapacityCase{3, 3 * kMiB}, CapacityCase{0, 10 * kMiB},
                                         CapacityCase{-5, 10 * kMiB}, CapacityCase{LLONG_MIN, 10 * kMiB},
                                         CapacityCase{4095, 4095 * kMiB}, CapacityCase{4096, 4095 * kMiB},
                                         CapacityCase{5000, 4095 * kMiB}, CapacityCase{LLONG_MAX, 4095 * kMiB}));

// The name becomes the suffix of the test name, so it has to be unique within the suite and made
// of letters and digits.
struct SettingCase {
    const char* name;
    std::optional<std::string> settingsText;
    std::uint32_t capacity;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class CapacitySettingTest : public PackageOutputTest, public testing::WithParamInterface<SettingCase> {};

TEST_P(CapacitySettingTest, SizesTheMemoryImageAndADiscardedImageIsNeverDelivered) {
    UseSettings(GetParam().settingsText);
    // The asterisk is what sets this path apart from the plain one in
    // PlainFilePathIsWrittenInPlace: here the package is built in a memory image and the path is
    // kept as the output name.
    const fs::path destination = dir_ / "out*.pptx";
    {
        // The presentation lives in its own block and WritePackage is not called, so its
        // destructor has already discarded the image when the destination is looked up below.
        PresentationMLPresentation presentation;
        ASSERT_TRUE(presentation.OpenPackage(U16(destination.string()).c_str()));
        // Asserted rather than expected, because the size check below dereferences the pointer.
        ASSERT_NE(presentation.destination.memoryImage(), nullptr);
        EXPECT_EQ(presentation.destination.fileTarget(), nullptr);
        EXPECT_EQ(presentation.destination.memoryImage()->size(), GetParam().capacity);
        EXPECT_EQ(presentation.destination.outputName(), destination.string());
    }
    EXPECT_FALSE(fs::exists(destination));
}

// Runs the same rule as MemoryImageCapacityTest, but through the settings file: a missing file, a
// missing key and text that is not a number all end at the 10 MiB default.
INSTANTIATE_TEST_SUITE_P(Settings, CapacitySettingTest,
                         testing::Values(SettingCase{"NoSettingsFile", std::nullopt, 10 * kMiB},
                                         SettingCase{"KeyAbsent", "Other.Key=3\n", 10 * kMiB},
                                         SettingCase{"One", "Global.MaxOOXMLMemFileSizeGB=1\n", kMiB},
                                         SettingCase{"Zero", "Global.MaxOOXMLMemFileSizeGB=0\n", 10 * kMiB},
                                         SettingCase{"Negative", "Global.MaxOOXMLMemFileSizeGB=-5\n", 10 * kMiB},
                                         SettingCase{"Malformed", "Global.MaxOOXMLMemFileSizeGB=abc\n", 10 * kMiB}),
                         [](const testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

TEST_F(PackageOutputTest, PlainFilePathIsWrittenInPlace) {
    UseSettings(std::nullopt);
    const fs::path destination = dir_ / "plain.pptx";
    // The old text is not a ZIP archive, so reading a package back at the end proves that the
    // earlier content was replaced.
    test::WriteFile(destination, "old content");
    PresentationMLPresentation presentation;
    ASSERT_TRUE(presentation.OpenPackage(U16(destination.string()).c_str()));
    EXPECT_NE(presentation.destination.fileTarget(), nullptr);
    EXPECT_EQ(presentation.destination.memoryImage(), nullptr);
    // A file target has no output name, since there is no image to deliver to a path later.
    EXPECT_FALSE(presentation.destination.outputName().has_value());
    ASSERT_TRUE(presentation.WritePackage());
    EXPECT_EQ(presentation.package, nullptr);
    EXPECT_TRUE(test::PackageReader::FromFile(destination).Has("ppt/presentation.xml"));
}

struct OverflowCase {
    const char* name;
    std::optional<std::string> previousContent;  // nullopt: the destination does not exist
};

void PrintTo(const OverflowCase& c, std::ostream* os) {
    *os << c.name;
}

class OverflowTest : public PackageOutputTest, public testing::WithParamInterface<OverflowCase> {};

// Checks both states of the destination: a failed write must neither create a file nor damage the
// one already there.
TEST_P(OverflowTest, PackageLargerThanTheImageFailsAndLeavesTheDestinationUntouched) {
    UseSettings("Global.MaxOOXMLMemFileSizeGB=1\n");
    const fs::path destination = dir_ / "big*.pptx";
    if (GetParam().previousContent) test::WriteFile(destination, *GetParam().previousContent);

    PresentationMLPresentation presentation;
    ASSERT_TRUE(presentation.OpenPackage(U16(destination.string()).c_str()));
    // Makes sure that the small capacity took effect; with the 10 MiB default the media would fit
    // and the test would prove nothing.
    ASSERT_EQ(presentation.destination.memoryImage()->size(), kMiB);
    // Random bytes do not deflate: three of them overflow the 1 MiB image.
    const std::vector<unsigned char> image = RandomBytes(1200 * 1024);
    Picture pictures[3];
    // A single copy of 1200 * 1024 = 1228800 bytes already exceeds the 1048576 bytes of the image.
    // The failure is expected from WritePackage, not from these calls.
    for (Picture& picture : pictures) presentation.AddMedia(image.data(), image.size(), 18, &picture);
    EXPECT_FALSE(presentation.WritePackage());
    EXPECT_EQ(presentation.package, nullptr);
    // The failed write also drops the image, so no later step can deliver a partial package.
    EXPECT_EQ(presentation.destination.memoryImage(), nullptr);

    if (GetParam().previousContent) {
        EXPECT_EQ(test::ReadFile(destination), *GetParam().previousContent);
    } else {
        EXPECT_FALSE(fs::exists(destination));
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, OverflowTest,
                         testing::Values(OverflowCase{"Absent", std::nullopt},
                                         OverflowCase{"Existing", std::string("previous package")}),
                         [](const testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.name); });

// Limits the size of the files this process may write, and restores the limit afterwards.
class ScopedFileSizeLimit {
public:
    // The signal is ignored before the limit drops, since its default action would end the
    // process. Only the soft limit changes: the hard limit stays, which lets the destructor raise
    // the soft one again without privileges.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the limit goes back up before the old handler returns, so no write
    // can meet the low limit with the default action in force.
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another scope.
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(PackageOutputTest, FileWrittenInPlaceThatCannotTakeThePackageFails) {
    UseSettings(std::nullopt);
    const fs::path destination = dir_ / "limited.pptx";
    const std::vector<unsigned char> image = RandomBytes(256 * 1024);
    // Starts as true, so the final expectation holds only if WritePackage really returned false.
    bool written = true;
    {
        // The media is 262144 bytes against a limit of 65536. The limit covers the whole process,
        // so the block is kept short and the result is checked after it. The presentation is
        // declared later than the limit and is therefore destroyed while the limit still applies.
        ScopedFileSizeLimit limit(64 * 1024);
        PresentationMLPresentation presentation;
        ASSERT_TRUE(presentation.OpenPackage(U16(destination.string()).c_str()));
        ASSERT_NE(presentation.destination.fileTarget(), nullptr);
        Picture picture;
        presentation.AddMedia(image.data(), image.size(), 18, &picture);
        written = presentation.WritePackage();
    }
    EXPECT_FALSE(written);
}

TEST_F(PackageOutputTest, DestinationThatRefusesTheBytesFailsDelivery) {
    UseSettings(std::nullopt);
    // On Linux this device opens normally but fails each write for lack of space, which separates
    // a delivery failure from an open failure.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    PresentationMLPresentation presentation;
    // A device is never written in place: the image is delivered to it at the end.
    ASSERT_TRUE(presentation.OpenPackage(u"/dev/full"));
    ASSERT_NE(presentation.destination.memoryImage(), nullptr);
    EXPECT_EQ(presentation.destination.outputName(), "/dev/full");
    EXPECT_FALSE(presentation.WritePackage());
    EXPECT_EQ(presentation.package, nullptr);
}

// The parent directory does not exist, so the open fails. Afterwards neither kind of target is
// left behind, and calls that need a package throw instead of returning false.
TEST_F(PackageOutputTest, UnopenableFileLeavesNoPackageAndCallsThatNeedOneThrow) {
    UseSettings(std::nullopt);
    PresentationMLPresentation presentation;
    EXPECT_FALSE(presentation.OpenPackage(u"/nonexistent-dir/x.pptx"));
    EXPECT_EQ(presentation.package, nullptr);
    EXPECT_EQ(presentation.destination.fileTarget(), nullptr);
    EXPECT_EQ(presentation.destination.memoryImage(), nullptr);

    Picture picture;
    const unsigned char byte = 0;
    EXPECT_THROW(presentation.AddMedia(&byte, 1, 18, &picture), std::runtime_error);
    // The throw has to come before the media is counted, or the store would hold an entry without
    // a part.
    EXPECT_EQ(presentation.media.count(), 0u);
    EXPECT_THROW(presentation.WritePackage(), std::runtime_error);
}

// Media goes into the file as it is added, while the presentation and slide parts wait for
// WritePackage. Destroying the presentation without that call still leaves a readable archive,
// holding the image but not the slide.
TEST_F(PackageOutputTest, DiscardedDirectFileHoldsTheMediaStoredSoFar) {
    UseSettings(std::nullopt);
    const fs::path destination = dir_ / "discarded.pptx";
    const std::vector<unsigned char> image = RandomBytes(1000);
    {
        PresentationMLPresentation presentation;
        ASSERT_TRUE(presentation.OpenPackage(U16(destination.string()).c_str()));
        Picture picture;
        presentation.AddMedia(image.data(), image.size(), 18, &picture);
        presentation.AddSlide();
    }
    const test::PackageReader package = test::PackageReader::FromFile(destination);
    EXPECT_THAT(package.NamesInArchiveOrder(), testing::Contains("[Content_Types].xml"));
    EXPECT_EQ(package.Read("ppt/media/image1.png"), std::string(image.begin(), image.end()));
    EXPECT_FALSE(package.Has("ppt/presentation.xml"));
    EXPECT_FALSE(package.Has("ppt/slides/slide1.xml"));
}

}  // namespace
}  // namespace pptx
