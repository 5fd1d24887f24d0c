/*
 * Turns the header bytes of an image into its kind and pixel size, and keeps loaded images in a
 * map the caller owns. The kind from SniffImageKind selects the header layout that ImagePixelSize
 * reads, so both must get the same bytes. ReadImageFileOnce stands in front of ReadImageFile and
 * shares one loaded file among the calls that name the same path.
 */
#include "image.h"

#include <climits>
#include <cstring>
#include <string_view>

namespace pptx::replay {

namespace {

// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 would not fit a
// signed int. The bytes 00 00 01 00 give 256.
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
            // The 8-byte signature and the 4-byte chunk length put the chunk's name at 12, the
            // width at 16 and the height at 20, so 24 bytes are needed.
            if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
                return std::pair{Big32(b.data() + 16), Big32(b.data() + 20)};
            }
            break;
        case ImageKind::kBmp: {  // BITMAPINFOHEADER: signed width and height (negative: top-down)
            const auto w = static_cast<std::int32_t>(Little32(b.data() + 18));
            const auto h = static_cast<std::int32_t>(Little32(b.data() + 22));
            // A height of -480 is returned as 480. INT32_MIN is refused because its negation
            // overflows.
            if (w > 0 && h != 0 && h != INT32_MIN) return std::pair{std::uint32_t(w), std::uint32_t(h < 0 ? -h : h)};
            break;
        }
        case ImageKind::kJpeg: {  // walk the markers up to the first start-of-frame
            // Skips the two bytes of the start-of-image marker, which has no length.
            std::size_t i = 2;
            while (i + 4 <= b.size()) {
                if (b[i] != 0xFF) break;
                const unsigned char marker = b[i + 1];
                // Extra 0xFF bytes may pad a marker, so the walk moves on by one byte.
                if (marker == 0xFF) {
                    ++i;
                    continue;
                }
                const std::size_t length = (std::size_t{b[i + 2]} << 8) | b[i + 3];
                // C4, C8 and CC lie in the range of the frame markers but do not start a frame.
                const bool frame =
                    marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
                // Marker, length and precision take five bytes, then come height and width with
                // two each: 02 D0 05 00 is 720 high and 1280 wide.
                if (frame && i + 9 <= b.size()) {
                    const std::uint32_t h = (std::uint32_t{b[i + 5]} << 8) | b[i + 6];
                    const std::uint32_t w = (std::uint32_t{b[i + 7]} << 8) | b[i + 8];
                    if (w > 0 && h > 0) return std::pair{w, h};
                    break;
                }
                if (length < 2) break;
                // The length counts its own two bytes but not the marker, so a segment of length
                // 16 at offset 2 leads to offset 20.
                i += 2 + length;
            }
            break;
        }
        case ImageKind::kUnknown: break;
    }
    return std::nullopt;
}

std::shared_ptr<const ImageFile> ReadImageFileOnce(ImageFiles& files, const std::filesystem::path& path,
                                                   const ImagePolicy& policy, std::string& error) {
    if (const auto known = files.find(path); known != files.end()) return known->second;
    std::shared_ptr<const ImageFile> file = ReadImageFile(path, policy, error);
    // A failure is not kept, so the next call for that path tries again and sets `error` anew.
    if (file) files.emplace(path, file);
    return file;
}

}  // namespace pptx::replay
