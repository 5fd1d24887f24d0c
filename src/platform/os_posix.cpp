// The operating-system calls on POSIX systems.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

std::optional<unsigned> AffinityProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return std::nullopt;
    const int count = CPU_COUNT(&set);
    if (count <= 0) return std::nullopt;
    return static_cast<unsigned>(count);
}

void NameCurrentThread(const char* name) {
    ::prctl(PR_SET_NAME, name, 0, 0, 0);
}

}  // namespace pptx::platform::os

// ---- Files for the user only ------------------------------------------------------------------
namespace pptx::platform::os {

bool OpenPrivateFolder(const std::string& utf8Path, PrivateFolder& folder, std::string& why) {
    if (utf8Path.empty()) {
        why = "the folder name is empty";
        return false;
    }
    if (::mkdir(utf8Path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::string("cannot create the folder: ") + std::strerror(errno);
        return false;
    }
    // O_NOFOLLOW: a symbolic link in place of the folder is refused (ELOOP), never followed.
    const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        // (O_DIRECTORY and O_NOFOLLOW together give ENOTDIR for a link to a folder.)
        why = error == ELOOP || (::lstat(utf8Path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                  ? "it is a symbolic link"
              : error == ENOTDIR ? "it is not a folder"
                                 : std::string("cannot open the folder: ") + std::strerror(error);
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
        ::close(fd);
        why = "it is not a folder";
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        ::close(fd);
        why = "the folder belongs to another user";
        return false;
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        why = "others may write into the folder";
        return false;
    }
    folder.handle = fd;
    folder.path = utf8Path;
    return true;
}

void ClosePrivateFolder(PrivateFolder& folder) {
    if (folder.handle != kNoFile) ::close(static_cast<int>(folder.handle));
    folder.handle = kNoFile;
}

FileHandle CreatePrivateFile(const PrivateFolder& folder, const std::string& name) {
    const int fd = ::openat(static_cast<int>(folder.handle), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    return fd < 0 ? kNoFile : fd;
}

bool ExistsInFolder(const PrivateFolder& folder, const std::string& name) {
    struct stat status {};
    return ::fstatat(static_cast<int>(folder.handle), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool RenameInFolder(const PrivateFolder& folder, const std::string& from, const std::string& to) {
    const int dir = static_cast<int>(folder.handle);
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

void RemoveFromFolder(const PrivateFolder& folder, const std::string& name) {
    ::unlinkat(static_cast<int>(folder.handle), name.c_str(), 0);
}

bool WriteAll(FileHandle file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool SetFileLength(FileHandle file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::ftruncate(static_cast<int>(file), static_cast<off_t>(length)) == 0;
}

void CloseFile(FileHandle file) {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

void* MapFileWindow(FileHandle file, std::uint64_t offset, std::size_t size) {
    if (offset + size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return nullptr;
    const int fd = static_cast<int>(file);
    // The blocks are reserved first: a page of a shared mapping that the disk cannot hold would
    // otherwise end the process with SIGBUS when it is written.
    if (::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(size)) != 0) return nullptr;
    void* window = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    return window == MAP_FAILED ? nullptr : window;
}

void UnmapFileWindow(void* window, std::size_t size) {
    if (window != nullptr) ::munmap(window, size);
}

#if defined(__linux__)
// Linux 5.14 and later fault the pages in for writing without touching their content.
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
void PrefaultFileWindow(void* window, std::size_t size) {
    if (window == nullptr) return;
    // In pieces: each call holds the process's address-space lock, which the calling thread's
    // own mappings (malloc's among them) must not wait for long.
    constexpr std::size_t kPiece = std::size_t{256} << 10;
    auto* const bytes = static_cast<char*>(window);
    for (std::size_t at = 0; at < size; at += kPiece) {
        if (::madvise(bytes + at, std::min(kPiece, size - at), kPopulateWrite) != 0) return;
    }
}
bool CanPrefaultFileWindows() {
    // Asked once, on a page of no file: an older system says EINVAL.
    static const bool can = [] {
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return false;
        const bool ok = ::madvise(page, 4096, kPopulateWrite) == 0;
        ::munmap(page, 4096);
        return ok;
    }();
    return can;
}
#else
void PrefaultFileWindow(void*, std::size_t) {}
bool CanPrefaultFileWindows() { return false; }
#endif

void ZeroFileRange(FileHandle file, std::uint64_t offset, std::size_t size) {
    static constexpr std::size_t kPiece = std::size_t{256} << 10;
    static const char zeros[kPiece] = {};
    const int fd = static_cast<int>(file);
    for (std::size_t at = 0; at < size;) {
        const ssize_t done = ::pwrite(fd, zeros, std::min(kPiece, size - at), static_cast<off_t>(offset + at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;  // the pages are then made when they are first written
        at += static_cast<std::size_t>(done);
    }
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace pptx::platform::os
