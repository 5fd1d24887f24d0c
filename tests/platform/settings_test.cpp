/*
 * Checks how settings are parsed from text and how they are read from the file that
 * PPTXEXPORT_SETTINGS names. The parser tests pass text straight in and touch no file. The file
 * tests use a fixture that gives each test its own path and puts the environment variable back
 * afterwards. Reads that could hang or consume memory without end run in a forked child, whose
 * exit code carries the result back to the test.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

constexpr const char* kKey = "Global.MaxOOXMLMemFileSizeGB";

// Each text is read for the same key, and nullopt stands for a missing key as well as for a value
// that is not a whole decimal number in range. A malformed last line therefore hides a good
// earlier one instead of falling back to it.
TEST(SettingGetIntFromText, ParsesLinesAsSettingsFilesAreWritten) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<long long> expected;
    };
    // The smallest value is written as -9223372036854775807LL - 1 because 9223372036854775808 does
    // not fit a long long literal, even with a minus sign before it.
    const std::vector<Case> cases = {
        {"plain", "Global.MaxOOXMLMemFileSizeGB=20\n", 20},
        {"no final line feed", "Global.MaxOOXMLMemFileSizeGB=20", 20},
        {"whitespace around key and value", "  Global.MaxOOXMLMemFileSizeGB \t=\t 7  \n", 7},
        {"CRLF lines", "Other=1\r\nGlobal.MaxOOXMLMemFileSizeGB=3\r\nMore=2\r\n", 3},
        {"comments and blank lines",
         "# Global.MaxOOXMLMemFileSizeGB=1\n\n   \n  # note\nGlobal.MaxOOXMLMemFileSizeGB=4\n", 4},
        {"commented line only", "#Global.MaxOOXMLMemFileSizeGB=4\n", std::nullopt},
        {"last occurrence wins", "Global.MaxOOXMLMemFileSizeGB=1\nGlobal.MaxOOXMLMemFileSizeGB=2\n", 2},
        {"malformed last occurrence wins too", "Global.MaxOOXMLMemFileSizeGB=1\nGlobal.MaxOOXMLMemFileSizeGB=x\n",
         std::nullopt},
        {"negative", "Global.MaxOOXMLMemFileSizeGB=-12\n", -12},
        {"plus sign", "Global.MaxOOXMLMemFileSizeGB=+12\n", 12},
        {"leading zeros", "Global.MaxOOXMLMemFileSizeGB=0010\n", 10},
        {"largest", "Global.MaxOOXMLMemFileSizeGB=9223372036854775807\n", 9223372036854775807LL},
        {"smallest", "Global.MaxOOXMLMemFileSizeGB=-9223372036854775808\n", -9223372036854775807LL - 1},
        {"overflow", "Global.MaxOOXMLMemFileSizeGB=9223372036854775808\n", std::nullopt},
        {"empty value", "Global.MaxOOXMLMemFileSizeGB=\n", std::nullopt},
        {"trailing junk", "Global.MaxOOXMLMemFileSizeGB=12abc\n", std::nullopt},
        {"inner space", "Global.MaxOOXMLMemFileSizeGB=1 2\n", std::nullopt},
        {"hexadecimal", "Global.MaxOOXMLMemFileSizeGB=0x10\n", std::nullopt},
        {"decimal point", "Global.MaxOOXMLMemFileSizeGB=1.5\n", std::nullopt},
        {"two signs", "Global.MaxOOXMLMemFileSizeGB=+-1\n", std::nullopt},
        {"sign only", "Global.MaxOOXMLMemFileSizeGB=-\n", std::nullopt},
        {"second equals sign belongs to the value", "Global.MaxOOXMLMemFileSizeGB==5\n", std::nullopt},
        {"key is case-sensitive", "global.maxooxmlmemfilesizegb=5\n", std::nullopt},
        {"longer key does not match", "Global.MaxOOXMLMemFileSizeGBx=5\n", std::nullopt},
        {"prefix key does not match", "Global.MaxOOXMLMemFileSize=5\n", std::nullopt},
        {"line without equals ignored", "Global.MaxOOXMLMemFileSizeGB\nGlobal.MaxOOXMLMemFileSizeGB=6\n", 6},
        {"byte order mark", "\xEF\xBB\xBFGlobal.MaxOOXMLMemFileSizeGB=8\n", 8},
        {"empty text", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SettingGetIntFromText(c.text, kKey), c.expected) << c.name;
}

// A settings file in the test's temporary folder, named by PPTXEXPORT_SETTINGS for the test.
class SettingsFile : public ::testing::Test {
protected:
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned. The test's name is part of the path, so tests of this fixture do not share a file.
    void SetUp() override {
        if (const char* value = std::getenv("PPTXEXPORT_SETTINGS")) saved_ = value;
        path_ = ::testing::TempDir() + "pptx_platform_settings_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    }
    // Runs after a failed assertion too, so the variable does not leak into later tests. The file
    // may not exist, in which case remove fails and its result is ignored.
    void TearDown() override {
        std::remove(path_.c_str());
        if (saved_) {
            setenv("PPTXEXPORT_SETTINGS", saved_->c_str(), 1);
        } else {
            unsetenv("PPTXEXPORT_SETTINGS");
        }
    }
    // A failed ASSERT leaves only this function, not the test that called it; the test is still
    // marked as failed.
    void Write(const std::string& text) {
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        ASSERT_EQ(std::fclose(file), 0);
    }
    std::string path_;

private:
    // Empty when the variable was not set at all, which differs from set to an empty string: the
    // first is undone by unsetenv, the second by setenv.
    std::optional<std::string> saved_;
};

TEST_F(SettingsFile, ReadsTheFileNamedByTheEnvironment) {
    Write("# export settings\r\nGlobal.MaxOOXMLMemFileSizeGB = 1\r\n");
    setenv("PPTXEXPORT_SETTINGS", path_.c_str(), 1);
    EXPECT_EQ(SettingGetInt(kKey), 1);
    EXPECT_EQ(SettingGetInt("Global.Other"), std::nullopt);
}

TEST_F(SettingsFile, AbsentVariableOrFileReadsAsAbsent) {
    // A file with a valid line is there throughout, so an absent result comes from what the
    // variable holds and not from a missing file.
    Write("Global.MaxOOXMLMemFileSizeGB=1\n");
    unsetenv("PPTXEXPORT_SETTINGS");
    EXPECT_EQ(SettingGetInt(kKey), std::nullopt);
    setenv("PPTXEXPORT_SETTINGS", "", 1);
    EXPECT_EQ(SettingGetInt(kKey), std::nullopt);
    setenv("PPTXEXPORT_SETTINGS", (path_ + ".missing").c_str(), 1);
    EXPECT_EQ(SettingGetInt(kKey), std::nullopt);
    setenv("PPTXEXPORT_SETTINGS", ::testing::TempDir().c_str(), 1);  // a directory
    EXPECT_EQ(SettingGetInt(kKey), std::nullopt);
}

// The sanitizers that reserve shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang tells of its sanitizers through __has_feature. It is asked in an inner #if because a
// preprocessor without it could not parse the call, even behind a defined() test on the same line.
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif
#else
constexpr bool kShadowMemory = false;
#endif

// What SettingGetInt gives for kKey in a child process, or nothing when the child does not finish
// within 20 seconds (it hangs) or dies.
std::optional<std::optional<long long>> InChild() {
    const pid_t child = fork();
    if (child == 0) {
        // Reading without end dies here. The address and thread sanitizers reserve far more
        // address space than that for their shadow memory, so their builds rely on the time
        // limit below instead.
        if (!kShadowMemory) {
            // Soft and hard limit are both 1 GiB of address space, so a read that keeps growing
            // its buffer fails to allocate. Only the child is limited.
            const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
            setrlimit(RLIMIT_AS, &memory);
        }
        const auto value = SettingGetInt(kKey);
        // An exit status passes just 8 bits to the parent, so the result is folded into three
        // codes: 100 for absent, 101 for the value 1, 102 for any other value. _exit skips the
        // exit handlers and the stdio buffers inherited from the test program, which would
        // otherwise run or be written twice.
        _exit(!value ? 100 : *value == 1 ? 101 : 102);
    }
    for (int waited = 0; waited < 200; ++waited) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, so the loop polls 200 times
        // with 0.1 s between, 20 seconds in all.
        if (waitpid(child, &status, WNOHANG) == child) {
            // The child was ended by a signal, so there is no exit code to read.
            if (!WIFEXITED(status)) return std::nullopt;
            const int code = WEXITSTATUS(status);
            // The outer optional is filled and the inner one empty: the child finished and found
            // no value. Returning nullopt here would instead say that it did not finish.
            if (code == 100) return std::optional<long long>();
            return std::optional<long long>(code == 101 ? 1 : -1);
        }
        usleep(100000);
    }
    kill(child, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie.
    waitpid(child, nullptr, 0);
    return std::nullopt;
}

// Only a regular file of at most 1 MiB is read: a FIFO is not waited for, a device not read.
TEST_F(SettingsFile, ReadsOnlyARegularFileOfBoundedSize) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> make;  // the name PPTXEXPORT_SETTINGS gets
    };
    const std::string line = "Global.MaxOOXMLMemFileSizeGB=1\n";
    const Case cases[] = {
        {"a FIFO without a writer",
         [](const std::string& p) {
             // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda must
             // return a string.
             EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
             return p;
         }},
        {"/dev/zero", [](const std::string&) { return std::string("/dev/zero"); }},
        {"a file beyond 1 MiB",
         [&](const std::string& p) {
             std::FILE* file = std::fopen(p.c_str(), "wb");
             std::fputs(line.c_str(), file);
             // The file begins with a valid line and goes on with a comment of 1048577 characters,
             // so a reader without a size limit would find the value 1. Only the size can make the
             // result absent.
             const std::string filler((1 << 20) + 1, '#');
             std::fwrite(filler.data(), 1, filler.size(), file);
             std::fclose(file);
             return p;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left at the path: mkfifo fails on an existing name, and
        // opening a leftover FIFO for writing would block until someone reads from it.
        std::remove(path_.c_str());
        setenv("PPTXEXPORT_SETTINGS", c.make(path_).c_str(), 1);
        const auto result = InChild();
        // Must stop the test here, because the next line dereferences the outer optional.
        ASSERT_TRUE(result.has_value()) << "reading the settings did not finish";
        EXPECT_EQ(*result, std::nullopt);
    }
    // The same line in a regular file is read.
    std::remove(path_.c_str());
    Write(line);
    setenv("PPTXEXPORT_SETTINGS", path_.c_str(), 1);
    // Shows that the child can report a value at all, so the absent results above are not caused
    // by the fork or the memory limit.
    EXPECT_EQ(InChild(), std::optional<std::optional<long long>>(1));
}

}  // namespace
}  // namespace pptx::platform

namespace pptx::platform {
namespace {

TEST(SettingGetTextFromText, GivesTheTrimmedValueOfTheLastLine) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    // Only whitespace around the value is trimmed, and the first equals sign ends the key, so a=b
    // comes back whole. An empty last value hides an earlier one, as a malformed number does for
    // integers.
    const std::vector<Case> cases = {
        {"a folder", "Global.OOXMLRecordCalls=/home/u/calls\n", "/home/u/calls"},
        {"spaces kept inside, trimmed outside", "Global.OOXMLRecordCalls =  C:\\My calls \t\r\n", "C:\\My calls"},
        {"the last line decides", "Global.OOXMLRecordCalls=a\nGlobal.OOXMLRecordCalls=b\n", "b"},
        {"an empty value is absent", "Global.OOXMLRecordCalls=\n", std::nullopt},
        {"an empty last value is absent", "Global.OOXMLRecordCalls=a\nGlobal.OOXMLRecordCalls= \n", std::nullopt},
        {"a comment", "# Global.OOXMLRecordCalls=a\n", std::nullopt},
        {"an equals sign in the value", "Global.OOXMLRecordCalls=a=b\n", "a=b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingGetTextFromText(c.text, "Global.OOXMLRecordCalls"), c.expected) << c.name;
    }
}

TEST(SettingsInForceFromText, ListsEveryKeyOnceSortedWithItsLastValue) {
    // The second b replaces the first, giving 3. The line without an equals sign and the one with
    // an empty key are dropped, but c is listed with an empty value, although
    // SettingGetTextFromText treats such a value as absent. The byte order mark must not keep the
    // first line from being a comment.
    const auto settings = SettingsInForceFromText(
        "\xEF\xBB\xBF# comment\nb=2\na = 1 \nb=3\nno equals sign\n=orphan\nc=\n");
    const std::vector<std::pair<std::string, std::string>> expected = {{"a", "1"}, {"b", "3"}, {"c", ""}};
    EXPECT_EQ(settings, expected);
}

}  // namespace
}  // namespace pptx::platform
