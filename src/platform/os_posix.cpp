// The operating-system calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/os.h"

namespace pptx::platform::os {

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    // File names are bytes; UTF-8 names pass unchanged.
    return std::fopen(utf8Path.c_str(), mode);
}

std::FILE* OpenRegularFileForReading(const std::string& utf8Path) {
    // O_NONBLOCK: a FIFO without a writer would hold open() until one comes.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
}

PathState Examine(const std::string& utf8Path) {
    struct stat status {};
    // stat follows symbolic links: a link to a regular file is written through in place.
    if (::stat(utf8Path.c_str(), &status) != 0) return errno == ENOENT ? PathState::kAbsent : PathState::kOther;
    return S_ISREG(status.st_mode) && ::access(utf8Path.c_str(), W_OK) == 0 ? PathState::kWritableFile
                                                                            : PathState::kOther;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SeekToEnd(std::FILE* file) {
    return fseeko(file, 0, SEEK_END) == 0;
}

std::int64_t Position(std::FILE* file) {
    const off_t position = ftello(file);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

bool Truncate(std::FILE* file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
}

bool WasDeleted(std::FILE* file) {
    // A file whose last name was removed (its folder deleted, say) has no links left.
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && status.st_nlink == 0;
}

FileIdentity Identify(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), true};
}

bool RemoveIfSame(const std::string& utf8Path, const FileIdentity& identity) {
    if (!identity.known) return false;
    // The name of the file itself: a link the caller named stays, the file it led to goes.
    char* name = ::realpath(utf8Path.c_str(), nullptr);
    if (name == nullptr) return false;
    struct stat status {};
    const bool same = ::lstat(name, &status) == 0 && S_ISREG(status.st_mode) &&
                      static_cast<std::uint64_t>(status.st_dev) == identity.device &&
                      static_cast<std::uint64_t>(status.st_ino) == identity.number;
    const bool removed = same && ::unlink(name) == 0;
    std::free(name);
    return removed;
}

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::int64_t CurrentTime() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<std::u16string> AnsiToUtf16(std::string_view) {
    return std::nullopt;
}

}  // namespace pptx::platform::os
