/*
 * Checks the helpers that run programs and handle temporary files, using real programs such as sh,
 * cat and unzip. The command tests compare exit codes and captured streams. The last test writes
 * the sample package to a temporary folder and lets unzip judge it, so the archive builder is
 * checked by an outside reader.
 */
#include "support/command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using testing::HasSubstr;

TEST(RunCommand, CapturesOutputErrorsAndExitCode) {
    const CommandResult r = RunCommand({"sh", "-c", "printf 'to out'; printf 'to err' >&2; exit 3"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "to out");
    EXPECT_EQ(r.err, "to err");
}

TEST(RunCommand, FeedsStandardInputWhileReadingOutput) {
    // More than a pipe holds in each direction: a helper that wrote all input first would hang.
    std::string input;
    // Numbered lines make lost or reordered blocks show up in the comparison.
    for (int i = 0; input.size() < 1'000'000; ++i) input += std::to_string(i) + "\n";
    const CommandResult r = RunCommand({"cat"}, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.size(), input.size());
    EXPECT_TRUE(r.out == input);
}

TEST(RunCommand, ReportsSignalsAndMissingPrograms) {
    // $$ is the shell's own process id, so sh kills itself with signal 9, reported as 128 + 9 =
    // 137.
    EXPECT_EQ(RunCommand({"sh", "-c", "kill -9 $$"}).exitCode, 128 + 9);
    const CommandResult missing = RunCommand({"no-such-program-pptx-test"});
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_THAT(missing.err, HasSubstr("no-such-program-pptx-test"));
    // A program that stops reading early does not break the caller.
    EXPECT_EQ(RunCommand({"true"}, std::string(1'000'000, 'x')).exitCode, 0);
}

TEST(HaveCommand, FindsProgramsInPath) {
    EXPECT_TRUE(HaveCommand("sh"));
    EXPECT_FALSE(HaveCommand("no-such-program-pptx-test"));
    EXPECT_FALSE(HaveCommand(""));
}

TEST(TempDir, HoldsFilesUntilItEnds) {
    std::filesystem::path kept;
    {
        TempDir dir;
        kept = dir.path();
        // The explicit length is needed because the first byte is NUL, which would otherwise end
        // the string at once.
        WriteFile(dir / "a.bin", std::string("\0\x01\xff", 3));
        EXPECT_EQ(ReadFile(dir / "a.bin"), std::string("\0\x01\xff", 3));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_THROW(ReadFile(kept / "a.bin"), std::runtime_error);
}

TEST(SamplePackage, PassesUnzipTest) {
    if (!HaveCommand("unzip")) GTEST_SKIP() << "unzip is not installed";
    TempDir dir;
    WriteFile(dir / "sample.pptx", SamplePackage());
    const CommandResult r = RunCommand({"unzip", "-t", (dir / "sample.pptx").string()});
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    EXPECT_THAT(r.out, HasSubstr("No errors detected"));
}

}  // namespace
}  // namespace pptx::test
