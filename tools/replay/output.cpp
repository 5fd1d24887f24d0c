/*
 * Takes the package from a private temporary file to its destination, so that an existing output
 * keeps its old bytes until a single rename. Prepare settles the destination and opens the folder;
 * Begin creates the temporary file there and arms the signal handlers; a writer then fills it
 * through WritePath; Commit renames it or copies it to standard output. Abandon undoes whatever
 * Begin left, and the destructor calls it. The handlers work from file-level globals, so one
 * Output at a time may stand between Begin and its Commit or Abandon.
 */
#include "output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image.h"
#include "text.h"

namespace pptx::replay {

namespace {

// The temporary file a signal must remove: its folder and name, kept where a handler may read them.
volatile std::sig_atomic_t partialSet = 0;
int partialFolder = -1;
char partialName[NAME_MAX + 1];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Filled and read back by the same index as kSignals, so the two arrays must keep the same length
// and order.
struct sigaction previousActions[sizeof kSignals / sizeof kSignals[0]];

// The signal is blocked while its handler runs, so the raised copy arrives on return and meets the
// default action; the parent process then sees a death by that signal, not a normal exit.
extern "C" void RemovePartialAndDie(int signal) {
    if (partialSet != 0) ::unlinkat(partialFolder, partialName, 0);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The folder and name are stored before partialSet, and partialSet before the handlers are
// installed, so a handler that runs finds a complete name. The copy has no length check: it relies
// on RandomName's 25 bytes fitting in partialName.
void WatchSignals(int folder, const std::string& name) {
    partialFolder = folder;
    std::memcpy(partialName, name.c_str(), name.size() + 1);
    partialSet = 1;
    struct sigaction action {};
    action.sa_handler = RemovePartialAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previousActions[i]);
}

void UnwatchSignals() {
    // Abandon also comes here when Begin never ran; without this return, the zeroed
    // previousActions would overwrite the process's real handlers.
    if (partialSet == 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previousActions[i], nullptr);
    partialSet = 0;
}

std::string RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[12];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    std::string name = ".pptx-replay-";
    // The array's closing null is left out of the count, giving 62 letters: a byte of 200 picks
    // index 14, "o".
    for (unsigned char b : bytes) name.push_back(kLetters[b % (sizeof kLetters - 1)]);
    return name;
}

unsigned CurrentUmask() {
    // The mask can be read only by setting it, so it is 077 for a moment, for the whole process.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

}  // namespace

std::unique_ptr<Output> Output::Prepare(const std::string& argument, std::string& problem) {
    std::unique_ptr<Output> out(new Output);
    out->argument_ = argument;
    // The mode a newly created file would get: a umask of 022 gives 0644. An existing output
    // replaces it below with its own bits.
    out->mode_ = 0666 & ~CurrentUmask();
    std::filesystem::path folder;
    if (argument == "-") {
        if (::isatty(STDOUT_FILENO)) {
            problem = "standard output is a terminal; redirect it to a file or a pipe, or give -o FILE.pptx";
            return nullptr;
        }
        out->toStdout_ = true;
        struct stat st {};
        // When standard output is redirected to a regular file, its identity is kept so that Is
        // can recognise that file too.
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) {
            out->exists_ = true;
            out->device_ = st.st_dev;
            out->inode_ = st.st_ino;
        }
        const char* tmp = std::getenv("TMPDIR");
        folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    } else {
        const std::filesystem::path path(argument);
        const std::string name = path.filename().string();
        if (name.empty() || name == "." || name == "..") {
            problem = "names a folder; the output must be a file (or - for standard output)";
            return nullptr;
        }
        out->name_ = name;
        folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and hide that the rename replaces
        // the link.
        if (::lstat(argument.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                problem = "is a symbolic link, which the package would replace; give the file it points to";
                return nullptr;
            }
            if (!S_ISREG(st.st_mode)) {
                problem = "is " + DescribeFileType(st.st_mode) +
                          "; the output must be a regular file or a new name (or - for standard output)";
                return nullptr;
            }
            out->exists_ = true;
            out->device_ = st.st_dev;
            out->inode_ = st.st_ino;
            out->mode_ = st.st_mode & 0777;  // its permissions, without set-id bits
        } else if (errno != ENOENT && errno != ENOTDIR) {
            problem = std::string("cannot write: ") + std::strerror(errno);
            return nullptr;
        }
    }
    // Later steps name files relative to this descriptor, so they stay in the same folder even if
    // its path is renamed meanwhile.
    out->folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out->folder_ < 0) {
        problem = "cannot write in the folder " + Printable(folder.string(), 200) + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::faccessat(out->folder_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        problem = "cannot write in the folder " + Printable(folder.string(), 200) + ": " + std::strerror(errno);
        return nullptr;
    }
    // A folder without a fixed limit yields -1, which skips the test.
    const long nameMax = ::fpathconf(out->folder_, _PC_NAME_MAX);
    if (!out->toStdout_ && nameMax > 0 && out->name_.size() > static_cast<std::size_t>(nameMax)) {
        problem = "the file name has " + std::to_string(out->name_.size()) + " bytes; the folder takes at most " +
                  std::to_string(nameMax);
        return nullptr;
    }
    return out;
}

Output::~Output() {
    Abandon();
    if (folder_ >= 0) ::close(folder_);
}

bool Output::Is(std::uint64_t device, std::uint64_t inode) const {
    // Without exists_, the default zeros would count as an identity.
    return exists_ && device == device_ && inode == inode_;
}

bool Output::Begin(std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName();
        // Exclusive creation never follows a link planted under the name.
        const int fd = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name collision is worth another attempt; any other error would recur.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        file_ = fd;
        partialName_ = name;
        WatchSignals(folder_, name);
        return true;
    }
    error = "no unused temporary name";
    return false;
}

std::string Output::WritePath() const {
    // Opening this path reaches the open file itself, which is why it still works once the
    // temporary name is gone.
    return "/proc/self/fd/" + std::to_string(file_);
}

std::string Output::ReadPath() const {
    return toStdout_ ? WritePath() : argument_;
}

bool Output::Commit(std::string& error) {
    if (toStdout_) {
        // The temporary file goes; its descriptor still reads the package.
        ::unlinkat(folder_, partialName_.c_str(), 0);
        UnwatchSignals();
        partialName_.clear();
        if (::lseek(file_, 0, SEEK_SET) != 0) {
            error = std::strerror(errno);
            return false;
        }
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(file_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (got == 0) break;
            // A pipe may take part of the buffer: if 4096 of 65536 bytes go out, the next write
            // starts at offset 4096.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(STDOUT_FILENO, buffer + done, static_cast<std::size_t>(got - done));
                if (put < 0 && errno == EINTR) continue;
                // A write of zero bytes sets no errno and could repeat forever, so it is reported
                // as EIO.
                if (put <= 0) {
                    error = std::strerror(put < 0 ? errno : EIO);
                    return false;
                }
                done += put;
            }
        }
        return true;
    }
    // Begin created the file with 0600, so the final permissions are set here. Syncing before the
    // rename keeps a crash from leaving the output's name on unwritten data.
    if (::fchmod(file_, mode_) != 0 || ::fsync(file_) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // On failure partialName_ stays set, so Abandon still removes the file.
    if (::renameat(folder_, partialName_.c_str(), folder_, name_.c_str()) != 0) {
        error = std::strerror(errno);  // kept before the temporary file is removed
        return false;
    }
    UnwatchSignals();
    partialName_.clear();
    ::close(file_);
    file_ = -1;
    return true;
}

std::string Output::WriteCause() const {
    if (file_ < 0) return {};
    struct stat st {};
    if (::fstat(file_, &st) != 0) return std::strerror(errno);
    static const char zeros[1 << 16] = {};
    off_t at = st.st_size;
    int error = 0;
    for (int written = 0; written < 64 && error == 0;) {  // up to 4 MiB
        // pwrite leaves the descriptor's offset alone, and starting at the old size keeps the
        // package's bytes intact.
        const ssize_t put = ::pwrite(file_, zeros, sizeof zeros, at);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            error = errno;
        } else {
            at += put;
            ++written;
        }
    }
    // Cuts the probe's zeros off again; a failure here is reported only if the writes gave no
    // earlier error.
    if (::ftruncate(file_, st.st_size) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    std::string cause = std::strerror(error);
    struct rlimit limit {};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        cause += " (the file-size limit, ulimit -f, is " + std::to_string(limit.rlim_cur) + " bytes)";
    }
    return cause;
}

void Output::Abandon() {
    // The name is removed while the handlers are still armed; a signal just afterwards merely
    // tries to remove it again. Each step checks or resets its own state, so repeated calls do
    // nothing more.
    if (!partialName_.empty()) ::unlinkat(folder_, partialName_.c_str(), 0);
    partialName_.clear();
    UnwatchSignals();
    if (file_ >= 0) ::close(file_);
    file_ = -1;
}

}  // namespace pptx::replay
