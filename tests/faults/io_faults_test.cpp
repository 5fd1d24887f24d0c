// I/O faults through the exported functions: destinations that cannot take the package. Every
// case must end in failure (false or ZATERR_EXPORT) and never report success; the outcome the
// caller sees is printed and recorded as a test property.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "check/package_check.h"
#include "realistic_document.h"

namespace {

namespace fs = std::filesystem;
using pptx::faults::RealisticDocument;

// What the caller saw at the end of a document.
enum class Seen { kTrue, kFalse, kError };

const char* Describe(Seen s) {
    switch (s) {
        case Seen::kTrue: return "GenerateOOXMLDocument returned true";
        case Seen::kFalse: return "false";
        case Seen::kError: return "ZATERR_EXPORT";
    }
    return "?";
}

// Runs the document; between the steps before GenerateOOXMLDocument and that call, runs
// beforeGenerate (the fault is set up there).
Seen RunDocument(const RealisticDocument& doc, const std::function<void()>& beforeGenerate = nullptr,
                 std::string* where = nullptr) {
    const auto& steps = doc.steps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i + 1 == steps.size() && beforeGenerate) beforeGenerate();
        bool value = false;
        try {
            value = steps[i].call();
        } catch (ZATERR) {
            if (where != nullptr) *where = steps[i].name;
            return Seen::kError;
        }
        if ((i == 0 || i + 1 == steps.size()) && !value) {
            if (where != nullptr) *where = steps[i].name;
            return Seen::kFalse;
        }
    }
    return Seen::kTrue;
}

class IoFaults : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pptx-io-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        settings_ = dir_ / "settings.txt";
        Settings("");
        ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
        ::unsetenv("PPTXEXPORT_SETTINGS");
    }
    // Every case runs with compression workers, so failures meet the threaded path too.
    void Settings(const std::string& text) {
        std::ofstream(settings_) << "Global.OOXMLCompressionWorkers=2\n" << text;
        ::setenv("PPTXEXPORT_SETTINGS", settings_.c_str(), 1);
    }
    void Record(const std::string& outcome) {
        RecordProperty("outcome", outcome);
        std::printf("[ outcome  ] %s: %s\n", testing::UnitTest::GetInstance()->current_test_info()->name(),
                    outcome.c_str());
    }

    fs::path dir_;
    fs::path settings_;
};

// The memory image is copied to /dev/full at the end: the copy fails.
TEST_F(IoFaults, DevFullDestination) {
    RealisticDocument doc("/dev/full");
    std::string where;
    const Seen seen = RunDocument(doc, nullptr, &where);
    Record(std::string(Describe(seen)) + " at " + where);
    EXPECT_NE(seen, Seen::kTrue);
}

// The destination's folder is removed after the document was created, before it is generated.
TEST_F(IoFaults, DestinationFolderVanishes) {
    for (const char* file : {"out*.pptx", "out.pptx"}) {
        SCOPED_TRACE(file);
        const fs::path folder = dir_ / "vanishing";
        fs::create_directories(folder);
        RealisticDocument doc((folder / file).string());
        std::string where;
        const Seen seen = RunDocument(
            doc, [&] { fs::remove_all(folder); }, &where);
        Record(std::string(file) + ": " + Describe(seen) + (seen == Seen::kTrue ? "" : " at " + where));
        EXPECT_NE(seen, Seen::kTrue) << "the package went nowhere";
        EXPECT_FALSE(fs::exists(folder));
    }
}

// The destination's folder becomes read-only before generation. Root ignores permissions, so
// the document runs in a child process that gives up root first.
TEST_F(IoFaults, DestinationFolderBecomesReadOnly) {
    const fs::path folder = dir_ / "ro";
    fs::create_directories(folder);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(settings_.c_str(), kNobody, kNobody), 0);
    }
    const std::string path = (folder / "out*.pptx").string();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(77);
        RealisticDocument doc(path);
        const Seen seen = RunDocument(doc, [&] { ::chmod(folder.c_str(), 0500); });
        const bool touched = fs::exists(path);
        ::_exit(static_cast<int>(seen) + (touched ? 10 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot give up root here";
    const Seen seen = static_cast<Seen>(WEXITSTATUS(status) % 10);
    Record(std::string("memory image into a folder made read-only: ") + Describe(seen));
    EXPECT_NE(seen, Seen::kTrue);
    EXPECT_LT(WEXITSTATUS(status), 10) << "the destination was created";
}

// A memory image of 1 MiB and 3 MiB of pictures: the package cannot fit.
TEST_F(IoFaults, MemoryImageOverflows) {
    Settings("Global.MaxOOXMLMemFileSizeGB=1\n");
    const fs::path path = dir_ / "big*.pptx";
    RealisticDocument doc(path.string(), 1024 * 1024, 3);
    std::string where;
    const Seen seen = RunDocument(doc, nullptr, &where);
    Record(std::string(Describe(seen)) + " at " + where);
    EXPECT_NE(seen, Seen::kTrue);
    EXPECT_FALSE(fs::exists(path)) << "a package that did not fit was delivered";
}

// Writes fail with EFBIG once the file reaches the limit (RLIMIT_FSIZE, SIGXFSZ ignored), at
// several points of the package, for the file written in place and for the copy of a memory
// image.
TEST_F(IoFaults, WritesFailHalfWay) {
    for (const char* file : {"out.pptx", "out*.pptx"}) {
        const fs::path path = dir_ / file;
        {
            RealisticDocument doc(path.string(), 256 * 1024, 2);
            ASSERT_EQ(RunDocument(doc), Seen::kTrue);
        }
        const auto size = static_cast<rlim_t>(fs::file_size(path));
        ASSERT_TRUE(pptx::check::CheckPackageFile(path, {}).problems.empty());
        std::string outcomes;
        for (rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}, size / 2, size - 1}) {
            SCOPED_TRACE(std::string(file) + " limit " + std::to_string(limit));
            fs::remove(path);
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit rl{limit, limit};
                if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(77);
                RealisticDocument doc(path.string(), 256 * 1024, 2);
                const Seen result = RunDocument(doc);
                // A failed generation joins its workers as a successful one does.
                if (pptx::faults::LiveCompressionWorkers() != 0) ::_exit(78);
                ::_exit(static_cast<int>(result));
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "the child died";
            ASSERT_NE(WEXITSTATUS(status), 77);
            ASSERT_NE(WEXITSTATUS(status), 78) << "a compression worker outlived GenerateOOXMLDocument";
            const Seen seen = static_cast<Seen>(WEXITSTATUS(status));
            outcomes += " limit " + std::to_string(limit) + ": " + Describe(seen) + ";";
            EXPECT_NE(seen, Seen::kTrue);
            // What could not be completed does not stay where the caller asked for the package.
            EXPECT_FALSE(fs::exists(path)) << "a package that failed stays at the path";
        }
        Record(std::string(file) + " (" + std::to_string(size) + " bytes):" + outcomes);
    }
}

// A document whose file stopped taking bytes (a file-size limit, while its pictures were
// stored) and that is then discarded (by the next CreateOOXMLDocument) cannot be completed
// either: nothing stays at its path.
TEST_F(IoFaults, DiscardedDocumentThatCannotBeCompletedLeavesNothing) {
    const fs::path path = dir_ / "discarded.pptx";
    const fs::path next = dir_ / "next.pptx";
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(77);
        RealisticDocument doc(path.string(), 256 * 1024, 2);
        // Before GenerateOOXMLDocument, a new document discards this one.
        RunDocument(doc, [&] { CreateOOXMLDocument(next.u16string().c_str(), 0); });
        ::_exit(fs::exists(path) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died";
    ASSERT_NE(WEXITSTATUS(status), 77);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the discarded document that could not be completed stays at its path";
}

// A file that took the package's name while the package was written (renamed over it) is the
// caller's: the failed package removes nothing of it.
TEST_F(IoFaults, FailedPackageLeavesAFileRenamedOverIt) {
    const fs::path path = dir_ / "out.pptx";
    const fs::path other = dir_ / "other.txt";
    std::ofstream(other) << "the caller's file\n";
    RealisticDocument doc(path.string());
    const Seen seen = RunDocument(doc, [&] { fs::rename(other, path); });
    Record(Describe(seen));
    EXPECT_NE(seen, Seen::kTrue) << "the package went nowhere";
    std::ifstream in(path);
    std::string line;
    EXPECT_TRUE(std::getline(in, line) && line == "the caller's file") << "the file at the path was removed or changed";
}

// The control: the same document to an ordinary folder gives a package that passes the check.
TEST_F(IoFaults, ControlDocumentSucceeds) {
    for (const char* file : {"out.pptx", "out*.pptx"}) {
        SCOPED_TRACE(file);
        const fs::path path = dir_ / file;
        RealisticDocument doc(path.string());
        EXPECT_EQ(RunDocument(doc), Seen::kTrue);
        const std::vector<std::string> problems = pptx::check::CheckPackageFile(path, {}).problems;
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
}

}  // namespace
