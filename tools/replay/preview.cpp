/*
 * Turns a package into a PDF and numbered PNG pages by running two outside programs, soffice and
 * then pdftoppm, and publishes the results into the caller's folder only once both have succeeded.
 * RenderPreview drives the whole path: it finds the tools, renders into a private work folder
 * inside the target folder, then moves the PDF and the pages over one by one, undoing the moves if
 * one fails. PreviewRefusal is a separate check that RenderPreview does not call itself, so a
 * caller who wants an early refusal asks it first. Cleanup rests on destructors, which makes the
 * order of the local objects in RenderPreview matter.
 */
#include "preview.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The environment handed unchanged to the started programs.
extern char** environ;

namespace pptx::replay {

namespace {

namespace fs = std::filesystem;

// What became of one program run. exitStatus keeps its -1 when the program did not start, timed
// out or was ended by a signal; when started is false, output holds the system's error text
// instead of program output.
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
    // posix_spawn wants writable char pointers and a closing null, so the arguments are copied
    // into strings that stay alive, unmoved, until the call returns.
    std::vector<char*> argv;
    std::string programName = program.string();
    argv.push_back(programName.data());
    std::vector<std::string> args = arguments;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: descriptor 2 is duplicated from 1, so 1 must
    // already point at the log file, or stderr would go to the parent's stdout.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The tool ignores SIGXFSZ (a file-size limit fails its writes instead); the programs it
    // starts get the default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Each attribute set here takes effect only with its flag. Process group 0 means a new group
    // whose id is the child's own pid, which the timeout below relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so rc is used here and not errno.
    if (rc != 0) {
        result.output = std::strerror(rc);
        return result;
    }
    result.started = true;
    // The steady clock keeps a change of the system time from shortening or stretching the
    // timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the program still runs; the loop then checks the
        // deadline and sleeps 50 ms before asking again.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // A negative pid signals the whole group, so helpers started by the program die too.
            // The waitpid that follows blocks until the child is reaped, so no zombie stays
            // behind.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    // The log is read only after the program has ended, and also after a timeout, so whatever was
    // written until then is returned.
    std::ifstream log(logFile);
    std::ostringstream text;
    text << log.rdbuf();
    result.output = text.str();
    return result;
}

// The first line of the output that reports an error, if any.
std::string ErrorLine(const std::string& output) {
    // The match is case-sensitive: "Error" counts anywhere in a line, while the lower-case form
    // counts only with its colon. An empty result means that no line matched.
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
    // The 5 stands for the dash and the four characters of ".png". With stem "deck", "deck-07.png"
    // has 11 characters, so 11 - 4 - 5 = 2 are taken from position 5, giving "07". "deck-.png"
    // gives an empty number and is turned down.
    const std::string number = name.substr(stem.size() + 1, name.size() - stem.size() - 5);
    return !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A private folder (mode 0700, an unpredictable name), removed with everything in it.
class TemporaryDirectory {
public:
    // In TMPDIR (or /tmp), or in `parent`.
    explicit TemporaryDirectory(const fs::path& parent = {}) {
        // A TMPDIR that is set but empty counts as unset. `parent`, when given, takes precedence
        // over both.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = parent.empty() ? std::string(tmp && *tmp ? tmp : "/tmp") + "/pptx-replay-XXXXXX"
                                             : (parent / ".pptx-replay-preview-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself. On failure path_ stays empty,
        // which is what callers must test before using the folder.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TemporaryDirectory() {
        // The error_code form reports a failed removal without throwing, as an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // Not copyable: two objects with the same path would each remove the folder, the first one
    // while the other still uses it.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The folders of `directory` that do not exist yet, innermost first.
std::vector<fs::path> MissingFolders(const fs::path& directory) {
    // For "out/a/b" where only "out" exists the result is "out/a/b", then "out/a", the order in
    // which rmdir can take them away. symlink_status does not follow links, so a dangling link
    // counts as existing. A relative path ends the loop by becoming empty, an absolute one at the
    // root, which is its own parent.
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = directory; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Moves `name` from the folder `from` into `to` without replacing anything there; errno is
// EEXIST when the name is taken.
bool MoveWithoutReplacing(int from, int to, const std::string& name) {
    if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL and ENOSYS mean that the flag or the call is not supported, which leads to the
    // fallback. Other errors, EEXIST among them, go back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails just as well on a taken name.
    if (::linkat(from, name.c_str(), to, name.c_str(), 0) != 0) return false;
    ::unlinkat(from, name.c_str(), 0);
    return true;
}

// A file that was moved, with the device and inode that identify it even if the name is later
// given to another file. Neither a rename nor a hard link changes them.
struct MovedFile {
    std::string name;
    dev_t device;
    ino_t inode;
};

// Removes the files this preview moved into the folder, each only while it is still the file moved.
void RemoveMoved(int folder, const std::vector<MovedFile>& moved) {
    for (const MovedFile& m : moved) {
        struct stat st {};
        if (::fstatat(folder, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == m.device &&
            st.st_ino == m.inode) {
            ::unlinkat(folder, m.name.c_str(), 0);
        }
    }
}

}  // namespace

// Returns the first reason found, testing the package itself, then the PDF, then the pages.
// Nothing is created or changed, and a name can still be taken afterwards; the moves in
// RenderPreview guard against that on their own.
std::string PreviewRefusal(const fs::path& package, const fs::path& directory) {
    const std::string stem = package.stem().string();
    const fs::path pdf = directory / (stem + ".pdf");
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0) return {};  // created by the preview: nothing to take
    if (!S_ISDIR(folder.st_mode)) return directory.string() + " is not a folder";
    // The package is written before the preview: compared by its folder and name.
    struct stat packageFolder {};
    // A bare file name has an empty parent path, which stat would reject, so the current folder
    // stands in for it.
    const fs::path parent = package.parent_path().empty() ? fs::path(".") : package.parent_path();
    // Comparing device and inode recognises one folder under two spellings, such as "out" and
    // "./out" or a link to it. The clash needs a package that itself ends in ".pdf": "deck.pdf"
    // has the stem "deck" and so the PDF name "deck.pdf".
    if (package.filename() == pdf.filename() && ::stat(parent.c_str(), &packageFolder) == 0 &&
        packageFolder.st_dev == folder.st_dev && packageFolder.st_ino == folder.st_ino) {
        return pdf.string() + " would be the package itself; give the package or the preview another name";
    }
    const std::string taken =
        " exists; a preview replaces no file (move it away, or give the preview another folder)";
    struct stat st {};
    // lstat, not stat: a link whose target is gone still occupies the name.
    if (::lstat(pdf.c_str(), &st) == 0) return pdf.string() + taken;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (IsPageFile(entry.path(), stem)) return entry.path().string() + taken;
    }
    // If the folder could not be opened the loop above ran zero times, so without this test an
    // unreadable folder would look free of page files.
    if (ec) return "cannot read the folder " + directory.string() + ": " + ec.message();
    return {};
}

// Walks the PATH entries in order and returns the first match, or an empty path. An empty entry
// means the current folder: "/a::/b" is searched as "/a", ".", "/b".
fs::path FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::string_view rest(path);
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / program;
        // access also grants X_OK for a folder that may be entered, hence the second test.
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The status starts as kFailed, so a return that sets only a message reports a failure; just the
// missing tools and the final success set another status.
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
    // Rendered in a private folder inside the preview's folder, then moved into it name by name,
    // never over a file: the preview writes only files it creates, and removes only those.
    const std::vector<fs::path> created = MissingFolders(directory);
    std::error_code ec;
    // The missing folders had to be listed before this call, since afterwards they all exist.
    fs::create_directories(directory, ec);
    if (ec) {
        result.message = "cannot create " + directory.string() + ": " + ec.message();
        return result;
    }
    // Declared before `work`, so destroyed after it: the work folder is gone by the time rmdir
    // tries its parent, which would otherwise not be empty. `keep` is set only at full success.
    struct Cleanup {
        const std::vector<fs::path>& created;
        bool keep = false;
        ~Cleanup() {
            if (keep) return;
            for (const fs::path& p : created) ::rmdir(p.c_str());  // only while empty
        }
    } cleanup{created};
    // Holds the LibreOffice profile and both log files, keeping them out of the preview's folder.
    const TemporaryDirectory profile;
    if (profile.path().empty()) {
        result.message = "cannot create a temporary folder for the LibreOffice profile: " + std::string(std::strerror(errno));
        return result;
    }
    // Placed inside the target folder so that the later moves stay on one file system, which both
    // rename and hard link need.
    const TemporaryDirectory work(directory);
    if (work.path().empty()) {
        result.message = "cannot create a temporary folder in " + directory.string() + ": " + std::strerror(errno);
        return result;
    }
    const fs::path absolutePackage = fs::absolute(package);
    const std::string stem = package.stem().string();
    const fs::path renderedPdf = work.path() / (stem + ".pdf");

    const ProcessResult convert =
        RunProgram(soffice,
                   {"-env:UserInstallation=file://" + profile.path().string(), "--headless", "--norestore", "--nologo",
                    "--convert-to", "pdf", "--outdir", fs::absolute(work.path()).string(), absolutePackage.string()},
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
    // All four signs must be good: no error line, exit status 0, a regular file at the expected
    // name, and a size above zero.
    if (!error.empty() || convert.exitStatus != 0 || !fs::is_regular_file(renderedPdf, ec) ||
        fs::file_size(renderedPdf, ec) == 0) {
        result.message = "LibreOffice could not convert " + package.string() + " to PDF" +
                         (error.empty() ? std::string() : ": " + error);
        return result;
    }

    // The last argument is a name prefix, to which pdftoppm adds the dash, the number and ".png";
    // IsPageFile looks for exactly that form.
    const ProcessResult render =
        RunProgram(pdftoppm, {"-png", "-r", "96", renderedPdf.string(), (work.path() / stem).string()},
                   profile.path() / "pdftoppm.log", std::chrono::seconds(300));
    if (!render.started || render.timedOut || render.exitStatus != 0) {
        result.message = "pdftoppm could not render " + (directory / (stem + ".pdf")).string() + ": " + render.output;
        return result;
    }
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(work.path(), ec)) {
        if (IsPageFile(entry.path(), stem)) pages.push_back(entry.path().filename().string());
    }
    // pdftoppm numbers pages with as many digits as the last page needs; order by that number.
    auto pageNumber = [&](const std::string& name) { return std::atoi(name.c_str() + stem.size() + 1); };
    std::sort(pages.begin(), pages.end(),
              [&](const std::string& a, const std::string& b) { return pageNumber(a) < pageNumber(b); });
    if (pages.empty()) {
        result.message = "pdftoppm wrote no page of " + (directory / (stem + ".pdf")).string();
        return result;
    }

    // Both folders are held open, so every stat, move and removal below refers to these same two
    // folders, whatever happens to their paths meanwhile.
    const int from = ::open(work.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<MovedFile> moved;
    std::vector<std::string> names{stem + ".pdf"};
    names.insert(names.end(), pages.begin(), pages.end());
    std::string failure;
    if (from < 0 || to < 0) failure = std::string("cannot open the folder: ") + std::strerror(errno);
    for (const std::string& name : names) {
        if (!failure.empty()) break;
        struct stat st {};
        // The identity is read before the move, while the file is still in the private folder;
        // read afterwards, it could belong to a file that someone else put under the name.
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !MoveWithoutReplacing(from, to, name)) {
            failure = (directory / name).string() + ": " +
                      (errno == EEXIST ? std::string("a file of that name appeared while the preview was rendered; "
                                                     "a preview replaces no file")
                                       : std::string(std::strerror(errno)));
            break;
        }
        moved.push_back({name, st.st_dev, st.st_ino});
    }
    // Syncing the folder makes the new names durable. EINVAL is let through, as some file systems
    // cannot sync a folder.
    if (failure.empty() && ::fsync(to) != 0 && errno != EINVAL) failure = directory.string() + ": " + std::strerror(errno);
    // Must come before `to` is closed, as the removal works through that descriptor.
    if (!failure.empty()) RemoveMoved(to, moved);
    if (from >= 0) ::close(from);
    if (to >= 0) ::close(to);
    if (!failure.empty()) {
        result.message = failure;
        return result;
    }
    cleanup.keep = true;
    // The PDF was put first in `names`, ahead of the pages.
    result.pdf = directory / names.front();
    for (const std::string& page : pages) result.pages.push_back(directory / page);
    result.status = PreviewResult::kRendered;
    return result;
}

}  // namespace pptx::replay
