// Allocation-failure injection: the k-th allocation made inside the exported calls of a
// realistic document fails, for every k from 1 to the number of allocations of one run (or an
// evenly spaced sample of them). Each run must end with ZATERR_EXPORT from some call, or with
// false from CreateOOXMLDocument or GenerateOOXMLDocument, or with a package identical to the
// one written without injection; the next document in the same process must succeed.
//
// Allocations counted (fuzz/alloc_injector.h): every form of global operator new, libxml2's
// allocator, zlib's deflate state and stdio's FILE as the library's objects linked here ask for
// them.
//
// Leaks: every block allocated during a run must be released by its end (the test tracks them);
// for an independent check run it under valgrind --soname-synonyms=somalloc=nouserintercepts
// (so that valgrind leaves these operators in place) or build with AddressSanitizer.
//
// PPTX_ALLOC_SWEEP chooses the k values: "full" for all of them (the default, about 4000 per
// target), a number N for N evenly spaced values (default 1500 under AddressSanitizer, which is
// four times slower); PPTX_ALLOC_FIRST and PPTX_ALLOC_LAST bound the range (for a slice under
// valgrind). PPTX_ALLOC_BACKTRACE and PPTX_ALLOC_TRACE locate a failure (alloc_injector.h).
#include <gtest/gtest.h>

#include <libxml/xmlerror.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_injector.h"
#include "check/package_check.h"
#include "realistic_document.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long EnvLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(v, &end, 10);
    return end != nullptr && *end == '\0' ? value : fallback;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultSamples = 1500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kDefaultSamples = 1500;
#else
constexpr long kDefaultSamples = 0;  // every k
#endif
#else
constexpr long kDefaultSamples = 0;
#endif

// The k values of a sweep over 1..total.
std::vector<long> SweepValues(long total) {
    const long first = std::max(1L, EnvLong("PPTX_ALLOC_FIRST", 1));
    const long last = std::min(total, EnvLong("PPTX_ALLOC_LAST", total));
    std::vector<long> ks;
    if (first > last) return ks;
    const char* mode = std::getenv("PPTX_ALLOC_SWEEP");
    const long range = last - first + 1;
    long samples =
        (mode != nullptr && std::strcmp(mode, "full") == 0) ? range : EnvLong("PPTX_ALLOC_SWEEP", kDefaultSamples);
    if (samples <= 0 || samples > range) samples = range;
    for (long i = 0; i < samples; ++i) {
        ks.push_back(samples == 1 ? first : first + (range - 1) * i / (samples - 1));
    }
    return ks;
}

// The host's own libxml2 error handlers: the library's calls must leave them unused and in place.
std::string hostMessages;
void HostGeneric(void*, const char* format, ...) {
    hostMessages += format;
}
#if LIBXML_VERSION >= 21200
void HostStructured(void*, const xmlError* error) {
#else
void HostStructured(void*, xmlErrorPtr error) {
#endif
    hostMessages += error != nullptr && error->message != nullptr ? error->message : "(structured)";
}

struct Target {
    const char* name;
    const char* file;  // in the temporary folder; '*' selects the memory image
};
void PrintTo(const Target& target, std::ostream* os) {
    *os << target.file;
}

class AllocationFailure : public testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pptx-alloc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // With compression workers: their allocations count and fail like the caller's.
        std::ofstream(dir_ / "settings.txt") << "Global.MaxOOXMLMemFileSizeGB=2\nGlobal.OOXMLCompressionWorkers=2\n";
        ::setenv("PPTXEXPORT_SETTINGS", (dir_ / "settings.txt").c_str(), 1);
        ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
        path_ = (dir_ / GetParam().file).string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One uninjected run: the package it writes.
    std::string Reference(const pptx::faults::RealisticDocument& doc) {
        fs::remove(path_);
        const auto result = doc.Run();
        EXPECT_FALSE(result.threw) << "step " << doc.steps()[result.failedStep].name;
        EXPECT_TRUE(result.generateResult);
        return ReadAll(path_);
    }

    fs::path dir_;
    std::string path_;
};

TEST_P(AllocationFailure, EveryKEndsInTheErrorOrTheSamePackage) {
    const pptx::faults::RealisticDocument doc(path_);
    const std::string reference = Reference(doc);
    ASSERT_TRUE(pptx::check::CheckPackageBytes(reference, {}).problems.empty());

    namespace alloc = pptx::fuzz::alloc;
    // Count the allocations of a run. With compression workers a few allocations depend on
    // how the threads meet (how many compressed pieces wait at once), so the largest count of
    // three runs bounds the sweep.
    const auto hook = [](bool arm) { alloc::Arm(arm); };
    long total = 0;
    for (int run = 0; run < 3; ++run) {
        alloc::StartRun(0);
        doc.Run(hook);
        total = std::max(total, alloc::Seen());
    }
    ASSERT_GT(total, 100);

    const std::vector<long> ks = SweepValues(total);
    long errors = 0, falseResults = 0, successes = 0, leakedRuns = 0;
    xmlSetGenericErrorFunc(nullptr, HostGeneric);
    xmlSetStructuredErrorFunc(nullptr, HostStructured);
    for (long k : ks) {
        SCOPED_TRACE("k = " + std::to_string(k) + " of " + std::to_string(total));
        std::error_code ec;
        fs::remove(path_, ec);
        alloc::StartRun(k);
        hostMessages.clear();
        const auto result = doc.Run(hook);
        // A run that made fewer than k allocations had nothing to fail: it must succeed with the
        // reference package (checked below).
        const bool reached = alloc::Injected() == 1;
        ASSERT_TRUE(reached || alloc::Seen() < k) << "the k-th allocation was made but did not fail";
        // The library keeps no log: libxml2 must not report to the host's handlers (or stderr).
        ASSERT_EQ(hostMessages, "") << "libxml2 reported through the host's handlers";
        ASSERT_EQ(xmlGenericError, &HostGeneric) << "the host's libxml2 handler was not restored";
        ASSERT_EQ(xmlStructuredError, &HostStructured) << "the host's libxml2 handler was not restored";
        // The document is gone after an error, and after a normal end GenerateOOXMLDocument has
        // destroyed it: every block of the run must have been released.
        const std::vector<long> left = alloc::BlocksLeft();
        alloc::StartRun(0);
        // However the run ended (the error, false or success), its workers are joined.
        EXPECT_EQ(pptx::faults::LiveCompressionWorkers(), 0) << "a compression worker outlived the calls";
        if (!left.empty()) {
            ++leakedRuns;
            std::string serials;
            for (long serial : left) serials += " " + std::to_string(serial);
            ADD_FAILURE() << left.size() << " blocks left by the run, made by allocations" << serials
                          << " (PPTX_ALLOC_TRACE=n prints the stack of allocation n)";
        }

        const bool success = !result.threw && result.createResult && result.generateResult;
        if (!reached) {
            EXPECT_TRUE(success) << "a run without a failed allocation did not succeed";
        }
        if (!success && path_.find('*') != std::string::npos) {
            EXPECT_FALSE(fs::exists(path_)) << "an undelivered memory image touched its destination";
        }
        if (result.threw) {
            ++errors;
        } else if (!success) {
            ++falseResults;
        } else {
            ++successes;
            const std::string written = ReadAll(path_);
            const std::vector<std::string> problems = pptx::check::CheckPackageBytes(written, {}).problems;
            EXPECT_TRUE(problems.empty()) << "reported success with a broken package: " << problems.front();
            EXPECT_TRUE(written == reference) << "reported success with a package that differs from the reference";
        }

        // The next document in the same process succeeds.
        fs::remove(path_, ec);
        const auto next = doc.Run();
        ASSERT_FALSE(next.threw) << "next document failed at " << doc.steps()[next.failedStep].name;
        ASSERT_TRUE(next.generateResult) << "next document not generated";
        ASSERT_TRUE(ReadAll(path_) == reference) << "next document differs from the reference";
    }
    xmlSetGenericErrorFunc(nullptr, nullptr);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    std::printf(
        "[ alloc    ] %s: %ld allocations per run; %zu k values run: %ld ZATERR, %ld false, %ld success; "
        "%ld runs left blocks\n",
        GetParam().name, total, ks.size(), errors, falseResults, successes, leakedRuns);
    RecordProperty("allocations", std::to_string(total));
    RecordProperty("k_values", std::to_string(ks.size()));
}

INSTANTIATE_TEST_SUITE_P(Targets, AllocationFailure,
                         testing::Values(Target{"MemoryImage", "out*.pptx"}, Target{"File", "out.pptx"}),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
