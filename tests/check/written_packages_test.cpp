// Every package the golden tests write (the sample documents, the examples, the fuzz seed corpus
// and W1 at N = 20) meets the package check with the strict profile: no problem, and no warning
// but those of the rules held back until the library's output meets them. tests/golden runs this
// with PPTX_WRITTEN_PACKAGES_DIR naming the golden tests' output folder, after them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/package_check.h"

namespace pptx::test {
namespace {

namespace fs = std::filesystem;

TEST(WrittenPackages, MeetTheStrictProfile) {
    const char* dir = std::getenv("PPTX_WRITTEN_PACKAGES_DIR");
    ASSERT_TRUE(dir != nullptr && *dir != '\0') << "PPTX_WRITTEN_PACKAGES_DIR names no folder";
    std::vector<fs::path> packages;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().extension() == ".pptx") packages.push_back(e.path());
    }
    std::sort(packages.begin(), packages.end());
    // Each kind the build wrote (PPTX_WRITTEN_PACKAGE_KINDS, "samples,seeds,examples,w1" when
    // the tools and the benchmark are built) gives at least one package.
    const char* kinds = std::getenv("PPTX_WRITTEN_PACKAGE_KINDS");
    ASSERT_TRUE(kinds != nullptr && *kinds != '\0') << "PPTX_WRITTEN_PACKAGE_KINDS names no kind";
    std::string_view rest = kinds;
    while (!rest.empty()) {
        const std::string kind(rest.substr(0, rest.find(',')));
        rest = rest.find(',') == std::string_view::npos ? std::string_view() : rest.substr(rest.find(',') + 1);
        EXPECT_TRUE(std::any_of(packages.begin(), packages.end(),
                                [&](const fs::path& p) { return p.parent_path().filename() == kind; }))
            << "no package under " << dir << "/" << kind;
    }
    for (const fs::path& p : packages) EXPECT_THAT(CheckPackageFile(p), testing::IsEmpty()) << p;
}

}  // namespace
}  // namespace pptx::test
