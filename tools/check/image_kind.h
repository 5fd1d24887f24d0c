// Image bytes told apart by their signature: the three kinds a package's media parts hold.
// Header-only, so that the layout reader of pptx-replay uses it without the checker's libraries.
#pragma once

#include <cstring>
#include <string_view>

namespace pptx::check {

enum class ImageKind { kUnknown, kPng, kBmp, kJpeg };

inline ImageKind SniffImageKind(std::string_view b) {
    static constexpr char kPng[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return ImageKind::kPng;
    if (b.size() >= 3 && b[0] == '\xFF' && b[1] == '\xD8' && b[2] == '\xFF') return ImageKind::kJpeg;
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') return ImageKind::kBmp;
    return ImageKind::kUnknown;
}

inline const char* ImageKindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::kPng: return "PNG";
        case ImageKind::kBmp: return "BMP";
        case ImageKind::kJpeg: return "JPEG";
        case ImageKind::kUnknown: break;
    }
    return "unknown";
}

}  // namespace pptx::check
