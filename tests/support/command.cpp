/*
 * Runs a program with its three standard streams on pipes and collects what it prints, and offers
 * the PATH lookup, temporary folder and whole-file helpers around it. RunCommand spawns the child,
 * then feeds input and drains both outputs in one poll loop, and reaps the child only after both
 * outputs have closed. Serving all pipes together is what keeps parent and child from blocking
 * each other on a full pipe.
 */
#include "support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace pptx::test {

namespace {

// Owns both ends of a pipe. A closed end is set to -1, so closing twice is harmless and RunCommand
// can use write() >= 0 as the test for input still to send.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps the originals out of the child, which gets only the dup2 copies.
        // Otherwise the child would hold the write end of its own input and never see end of file.
        if (pipe2(fds_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view stdinData) {
    CommandResult result;
    if (argv.empty()) throw std::invalid_argument("RunCommand: no program given");
    Pipe in, out, err;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write(), 2);
    // The child gets default signal dispositions even if this process ignores SIGPIPE.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer to the strings in argv, which outlive the spawn; the cast only meets the
    // char* signature.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number instead of setting errno. The early return leaves the
    // pipes to their destructors.
    if (spawned != 0) {
        result.exitCode = 127;
        result.err = argv[0] + ": cannot run: " + std::strerror(spawned);
        return result;
    }
    // The parent must drop its copies of the child's ends: with a write end still open here, the
    // reads below would never reach end of file.
    in.CloseRead();
    out.CloseWrite();
    err.CloseWrite();

    // Writing to a program that has exited must not kill this process.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    // The disposition belongs to the whole process, so the old one is saved and put back after the
    // loop. While it is ignored, a write to a closed pipe fails with EPIPE instead.
    sigaction(SIGPIPE, &ignore, &previous);

    // Non-blocking, so that a write never waits for the program while its output piles up.
    fcntl(in.write(), F_SETFL, fcntl(in.write(), F_GETFL) | O_NONBLOCK);
    std::size_t written = 0;
    if (stdinData.empty()) in.CloseWrite();
    bool outOpen = true;
    bool errOpen = true;
    char buffer[65536];
    // Ends when both outputs are closed, even if some input is still unsent.
    while (outOpen || errOpen) {
        pollfd fds[3];
        nfds_t count = 0;
        if (outOpen) fds[count++] = {out.read(), POLLIN, 0};
        if (errOpen) fds[count++] = {err.read(), POLLIN, 0};
        const bool writing = in.write() >= 0;
        if (writing) fds[count++] = {in.write(), POLLOUT, 0};
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t k = 0; k < count; ++k) {
            // Any event counts, not only the requested one: a hang-up leads to a read that returns
            // 0, which closes that stream.
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == in.write()) {
                const ssize_t n = ::write(in.write(), stdinData.data() + written, stdinData.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                // A lasting error such as EPIPE means nobody reads the input any more, so the rest
                // is treated as sent and the pipe is closed.
                if (n < 0 && errno != EINTR && errno != EAGAIN) written = stdinData.size();
                if (written == stdinData.size()) in.CloseWrite();
                continue;
            }
            const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[k].fd == out.read() ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                (fds[k].fd == out.read() ? outOpen : errOpen) = false;
            }
        }
    }
    // A program may close its outputs and still read input. Without this close it could wait for
    // more while waitpid waits for it.
    in.CloseWrite();
    sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.exitCode = -1;
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // A program killed by SIGKILL (9) gives 137.
        result.exitCode = 128 + WTERMSIG(status);
    }
    return result;
}

bool HaveCommand(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string_view::npos) return ::access(std::string(name).c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        // Without a further colon, substr takes the whole rest. "/bin::/opt" is tried as "/bin",
        // "." and "/opt", because an empty entry means the current folder.
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + std::string(name);
        struct stat st;
        // Folders also pass the X_OK test, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pptx-test.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches data that could not be written
    // out at the end.
    file.close();
    if (!file) throw std::runtime_error(path.string() + ": cannot write");
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path.string() + ": cannot open");
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error(path.string() + ": read error");
    return data;
}

}  // namespace pptx::test
