// Replays the fuzzer's committed inputs through the same decoder, built without libFuzzer: the
// seed corpus (each seed is a normal document and must be generated) and every crash the
// fuzzer found (fuzz/regressions), which must now keep every promise. Also shows that the
// package check the fuzzer relies on catches broken packages.
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

#include "call_decoder.h"
#include "check/package_check.h"

namespace {

namespace fs = std::filesystem;

using Input = pptx::faults::FuzzInput;

std::vector<Input> Inputs() {
    return pptx::faults::FuzzInputs(PPTX_FUZZ_CORPUS_DIR, PPTX_FUZZ_REGRESSION_DIR);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Inputs() lists what it can read; a folder that went missing would silently replay nothing.
TEST(Inputs, BothFoldersExist) {
    for (const char* dir : {PPTX_FUZZ_CORPUS_DIR, PPTX_FUZZ_REGRESSION_DIR}) {
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(PPTX_FUZZ_REGRESSION_DIR) / "README.md"));
}

class Replay : public testing::TestWithParam<Input> {};

TEST_P(Replay, KeepsEveryPromise) {
    const pptx::fuzz::Workspace workspace;
    const std::string bytes = ReadAll(GetParam().path);
    const pptx::fuzz::Outcome outcome =
        pptx::fuzz::RunCallSequence(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), workspace);
    for (const std::string& v : outcome.violations) ADD_FAILURE() << v;
    if (GetParam().seed) {
        EXPECT_GE(outcome.packagesVerified, 1)
            << "a seed no longer decodes to a generated document: " << outcome.calls << " calls, " << outcome.errors
            << " errors, " << outcome.generateFailures << " failed generations";
        EXPECT_GE(outcome.calls, 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, testing::ValuesIn(Inputs()),
                         [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

// The package check: a generated package passes; each way of breaking it is reported.
class PackageCheck : public testing::Test {
protected:
    static void SetUpTestSuite() {
        workspace_ = new pptx::fuzz::Workspace();
        const std::string seed = ReadAll(fs::path(PPTX_FUZZ_CORPUS_DIR) / "table_merged");
        ASSERT_FALSE(seed.empty());
        pptx::fuzz::RunCallSequence(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size(), *workspace_);
        package_ = new std::string(ReadAll(fs::path(workspace_->outputDir()) / "out.pptx"));
    }
    static void TearDownTestSuite() {
        delete package_;
        delete workspace_;
    }

    // The package with one entry replaced (content given) or deleted (content null).
    static std::string Modified(const char* entry, const char* content) {
        const fs::path path = fs::path(workspace_->outputDir()) / "modified.pptx";
        std::ofstream(path, std::ios::binary) << *package_;
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), 0, &error);
        EXPECT_NE(zip, nullptr);
        if (zip == nullptr) return {};
        const zip_int64_t index = zip_name_locate(zip, entry, 0);
        EXPECT_GE(index, 0) << entry;
        if (content == nullptr) {
            zip_delete(zip, static_cast<zip_uint64_t>(index));
        } else {
            zip_source_t* source = zip_source_buffer(zip, content, std::char_traits<char>::length(content), 0);
            zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0);
        }
        EXPECT_EQ(zip_close(zip), 0);
        return ReadAll(path);
    }

    static pptx::fuzz::Workspace* workspace_;
    static std::string* package_;
};
pptx::fuzz::Workspace* PackageCheck::workspace_ = nullptr;
std::string* PackageCheck::package_ = nullptr;

TEST_F(PackageCheck, PassesTheGeneratedPackage) {
    const std::vector<std::string> problems = pptx::check::CheckPackageBytes(*package_, {}).problems;
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(PackageCheck, ReportsEachBreakage) {
    struct Case {
        const char* entry;
        const char* content;   // null: the entry is deleted
        const char* expected;  // part of the problem text
    };
    const Case cases[] = {
        {"ppt/slides/slide1.xml", nullptr, "targets /ppt/slides/slide1.xml, which is not in the package"},
        {"ppt/presentation.xml", "<p:presentation><a></p:presentation>", "ppt/presentation.xml: not well-formed"},
        {"ppt/theme/theme.xml", "<a:theme/>", "ppt/theme/theme.xml: not well-formed"},
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"r\"/><Override PartName=\"/ppt/none.xml\" ContentType=\"x\"/>"
         "</Types>",
         "ppt/presentation.xml: has no content type"},
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"r\"/><Default Extension=\"xml\" ContentType=\"x\"/>"
         "<Override PartName=\"/ppt/none.xml\" ContentType=\"x\"/></Types>",
         "[Content_Types].xml: an Override names /ppt/none.xml, which is not in the package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " -> " + (c.content != nullptr ? c.content : "(deleted)"));
        const std::vector<std::string> problems =
            pptx::check::CheckPackageBytes(Modified(c.entry, c.content), {}).problems;
        const bool found = std::any_of(problems.begin(), problems.end(),
                                       [&](const std::string& p) { return p.find(c.expected) != std::string::npos; });
        EXPECT_TRUE(found) << "expected a problem containing \"" << c.expected << "\"; got " << problems.size();
    }
}

TEST_F(PackageCheck, ReportsACorruptArchive) {
    std::string corrupt = *package_;
    // A byte inside the first entry's compressed data: its CRC no longer matches.
    corrupt[100] = static_cast<char>(corrupt[100] ^ 0x55);
    EXPECT_FALSE(pptx::check::CheckPackageBytes(corrupt, {}).problems.empty());
    EXPECT_FALSE(pptx::check::CheckPackageBytes(corrupt.substr(0, corrupt.size() / 2), {}).problems.empty());
}

}  // namespace
