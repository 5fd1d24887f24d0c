#include "preview.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pptx::replay {

namespace {

namespace fs = std::filesystem;

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    int exitStatus = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with its output captured in a file, in its own process group so that a
// timeout stops everything it started.
ProcessResult RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& logFile,
                         std::chrono::seconds timeout) {
    ProcessResult result;
    std::vector<char*> argv;
    std::string programName = program.string();
    argv.push_back(programName.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        result.output = std::strerror(rc);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    std::ifstream log(logFile);
    std::ostringstream text;
    text << log.rdbuf();
    result.output = text.str();
    return result;
}

// The first line of the output that reports an error, if any.
std::string ErrorLine(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("Error") != std::string::npos || line.find("error:") != std::string::npos) return line;
    }
    return {};
}

// "<stem>-<digits>.png", as pdftoppm names the pages.
bool IsPageFile(const fs::path& p, const std::string& stem) {
    const std::string name = p.filename().string();
    if (!name.starts_with(stem + "-") || !name.ends_with(".png")) return false;
    const std::string number = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pptx-replay-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

fs::path FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / program;
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

PreviewResult RenderPreview(const fs::path& package, const fs::path& directory) {
    PreviewResult result;
    const fs::path soffice = FindOnPath("soffice");
    if (soffice.empty()) {
        result.status = PreviewResult::kToolMissing;
        result.message =
            "LibreOffice is not installed (no soffice on PATH), so no preview was rendered; "
            "on Debian: apt-get install libreoffice-impress";
        return result;
    }
    const fs::path pdftoppm = FindOnPath("pdftoppm");
    if (pdftoppm.empty()) {
        result.status = PreviewResult::kToolMissing;
        result.message =
            "pdftoppm is not installed (no pdftoppm on PATH), so no preview was rendered; "
            "on Debian: apt-get install poppler-utils";
        return result;
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) {
        result.message = "cannot create " + directory.string() + ": " + ec.message();
        return result;
    }
    const TemporaryDirectory profile;
    if (profile.path().empty()) {
        result.message = "cannot create a temporary folder for the LibreOffice profile";
        return result;
    }
    const fs::path absolutePackage = fs::absolute(package);
    const std::string stem = package.stem().string();
    result.pdf = directory / (stem + ".pdf");
    fs::remove(result.pdf, ec);
    // Pages of an earlier preview would be mistaken for this one's.
    std::vector<fs::path> stale;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (IsPageFile(entry.path(), stem)) stale.push_back(entry.path());
    }
    for (const fs::path& p : stale) fs::remove(p, ec);

    const ProcessResult convert =
        RunProgram(soffice,
                   {"-env:UserInstallation=file://" + profile.path().string(), "--headless", "--norestore", "--nologo",
                    "--convert-to", "pdf", "--outdir", fs::absolute(directory).string(), absolutePackage.string()},
                   profile.path() / "soffice.log", std::chrono::seconds(300));
    if (!convert.started) {
        result.message = "cannot start " + soffice.string() + ": " + convert.output;
        return result;
    }
    if (convert.timedOut) {
        result.message = "LibreOffice did not finish within 300 s";
        return result;
    }
    const std::string error = ErrorLine(convert.output);
    if (!error.empty() || convert.exitStatus != 0 || !fs::is_regular_file(result.pdf, ec) ||
        fs::file_size(result.pdf, ec) == 0) {
        result.message = "LibreOffice could not convert " + package.string() + " to PDF" +
                         (error.empty() ? std::string() : ": " + error);
        return result;
    }

    const ProcessResult render =
        RunProgram(pdftoppm, {"-png", "-r", "96", result.pdf.string(), (directory / stem).string()},
                   profile.path() / "pdftoppm.log", std::chrono::seconds(300));
    if (!render.started || render.timedOut || render.exitStatus != 0) {
        result.message = "pdftoppm could not render " + result.pdf.string() + ": " + render.output;
        return result;
    }
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (IsPageFile(entry.path(), stem)) result.pages.push_back(entry.path());
    }
    // pdftoppm numbers pages with as many digits as the last page needs; order by that number.
    auto pageNumber = [&](const fs::path& p) {
        const std::string name = p.stem().string();
        return std::atoi(name.c_str() + stem.size() + 1);
    };
    std::sort(result.pages.begin(), result.pages.end(),
              [&](const fs::path& a, const fs::path& b) { return pageNumber(a) < pageNumber(b); });
    if (result.pages.empty()) {
        result.message = "pdftoppm wrote no page of " + result.pdf.string();
        return result;
    }
    result.status = PreviewResult::kRendered;
    return result;
}

}  // namespace pptx::replay
