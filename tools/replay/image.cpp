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

namespace {

std::uint32_t Big32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Little32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

}  // namespace

ImageKind SniffImageKind(const std::vector<unsigned char>& b) {
    return check::SniffImageKind(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ImagePixelSize(const std::vector<unsigned char>& b,
                                                                      ImageKind kind) {
    switch (kind) {
        case ImageKind::kPng:  // IHDR is the first chunk: width and height, big-endian
            if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
                return std::pair{Big32(b.data() + 16), Big32(b.data() + 20)};
            }
            break;
        case ImageKind::kBmp: {  // BITMAPINFOHEADER: signed width and height (negative: top-down)
            const auto w = static_cast<std::int32_t>(Little32(b.data() + 18));
            const auto h = static_cast<std::int32_t>(Little32(b.data() + 22));
            if (w > 0 && h != 0 && h != INT32_MIN) return std::pair{std::uint32_t(w), std::uint32_t(h < 0 ? -h : h)};
            break;
        }
        case ImageKind::kJpeg: {  // walk the markers up to the first start-of-frame
            std::size_t i = 2;
            while (i + 4 <= b.size()) {
                if (b[i] != 0xFF) break;
                const unsigned char marker = b[i + 1];
                if (marker == 0xFF) {
                    ++i;
                    continue;
                }
                const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
                const bool frame =
                    marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
                if (frame && i + 9 <= b.size()) {
                    const std::uint32_t h = (std::uint32_t{b[i + 5]} << 8) | b[i + 6];
                    const std::uint32_t w = (std::uint32_t{b[i + 7]} << 8) | b[i + 8];
                    if (w > 0 && h > 0) return std::pair{w, h};
                    break;
                }
                if (length < 2) break;
                i += 2 + length;
            }
            break;
        }
        case ImageKind::kUnknown: break;
    }
    return std::nullopt;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
    const std::string& p = path.native();
    std::string d = directory.native();
    if (d.empty()) return false;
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
    const ssize_t n = ::readlink(self.c_str(), link, PATH_MAX);
    if (n > 0) {
        real = std::filesystem::path(std::string(link, static_cast<std::size_t>(n)));
        if (outside(real)) return nullptr;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "it is " + FileTypeName(st.st_mode) + "; an image must be a regular file";
        return nullptr;
    }
    const std::string limit = "the limit of " + std::to_string(policy.maxBytes) + " bytes (--max-file-size)";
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
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return nullptr;
        }
        if (got == 0) break;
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
    image->kind = SniffImageKind(image->bytes);
    image->pixels = ImagePixelSize(image->bytes, image->kind);
    return image;
}

}  // namespace pptx::replay
