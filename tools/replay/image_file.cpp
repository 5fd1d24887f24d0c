// Reading an image file under the layout's policy (POSIX: realpath, descriptors, fstat).
#include "image.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text.h"

namespace pptx::replay {

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
    const std::string& p = path.native();
    std::string d = directory.native();
    if (d.empty()) return false;
    // The slash makes the comparison end at a whole folder name: without it /data/img would also
    // match /data/img2/a.png. The strict size test below means that a folder does not lie inside
    // itself.
    if (d.back() != '/') d.push_back('/');
    return p.size() > d.size() && p.compare(0, d.size(), d) == 0;
}

namespace {

std::string FileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    // A negative descriptor is a failed open and has nothing to close.
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string DescribeFileType(unsigned mode) {
    return FileTypeName(static_cast<mode_t>(mode));
}

std::shared_ptr<const ImageFile> ReadImageFile(const std::filesystem::path& path, const ImagePolicy& policy,
                                               std::string& error) {
    // Returns true and fills `error` when none of the folders holds the path; an empty folder list
    // therefore refuses all paths. It is used twice, on the resolved name and on the file that was
    // opened.
    auto outside = [&](const std::filesystem::path& real) {
        for (const auto& d : policy.directories) {
            if (IsInside(real, d)) return false;
        }
        error = "the file (" + Printable(real.string(), 200) +
                ") is outside the folders images may come from (the layout file's folder";
        error += policy.directories.size() > 1 ? " and the --allow-images-from folders)" : ")";
        error += "; add --allow-images-from DIR to allow another folder";
        return true;
    };
    // Resolved before opening, so that nothing outside the folders is even opened.
    char* resolved = ::realpath(path.c_str(), nullptr);
    // With a null buffer realpath allocates the result, which is why it is freed once the path has
    // copied it.
    if (resolved == nullptr) {
        error = std::strerror(errno);
        return nullptr;
    }
    std::filesystem::path real(resolved);
    std::free(resolved);
    if (outside(real)) return nullptr;

    // O_NONBLOCK: opening a FIFO must not wait for a writer; a regular file ignores the flag.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The file opened, whatever was renamed in the meantime.
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    char link[PATH_MAX + 1];
    // readlink writes no terminating zero, so the string is built from the returned length. If the
    // link cannot be read, `real` keeps the path from realpath.
    const ssize_t n = ::readlink(self.c_str(), link, PATH_MAX);
    if (n > 0) {
        real = std::filesystem::path(std::string(link, static_cast<std::size_t>(n)));
        if (outside(real)) return nullptr;
    }
    struct stat st {};
    // Asks the descriptor and not the name, so type, size and inode belong to the file that will
    // be read.
    if (::fstat(file.fd, &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // A directory or a FIFO can be opened for reading with these flags, so the type is tested
    // here, before the first read.
    if (!S_ISREG(st.st_mode)) {
        error = "it is " + FileTypeName(st.st_mode) + "; an image must be a regular file";
        return nullptr;
    }
    const std::string limit = "the limit of " + std::to_string(policy.maxBytes) + " bytes (--max-file-size)";
    // Tested before the reserve below, which bounds that allocation by the policy's limit.
    if (static_cast<std::uint64_t>(st.st_size) > policy.maxBytes) {
        error = "the file has " + std::to_string(st.st_size) + " bytes, more than " + limit;
        return nullptr;
    }
    auto image = std::make_shared<ImageFile>();
    image->canonical = real;
    image->device = st.st_dev;
    image->inode = st.st_ino;
    image->bytes.reserve(static_cast<std::size_t>(st.st_size));
    unsigned char buffer[1 << 16];
    // Reads until end of file instead of trusting st_size, as the file may change meanwhile. A
    // read interrupted by a signal is repeated.
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return nullptr;
        }
        if (got == 0) break;
        // Tested before the insert, so the bytes held do not pass the limit; a file of exactly
        // maxBytes is accepted.
        if (image->bytes.size() + static_cast<std::size_t>(got) > policy.maxBytes) {
            error = "the file grew beyond " + limit + " while it was read";
            return nullptr;
        }
        image->bytes.insert(image->bytes.end(), buffer, buffer + got);
    }
    if (image->bytes.empty()) {
        error = "the file is empty";
        return nullptr;
    }
    // The kind comes first because it selects how the size is found. An unknown kind is no error
    // here: the image is returned without a pixel size.
    image->kind = SniffImageKind(image->bytes);
    image->pixels = ImagePixelSize(image->bytes, image->kind);
    return image;
}

}  // namespace pptx::replay
