// Image files of the layout: read once, told apart by their first bytes, measured in pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/image_kind.h"

namespace pptx::replay {

using check::ImageKind;
using check::ImageKindName;

struct ImageFile {
    std::vector<unsigned char> bytes;
    ImageKind kind = ImageKind::kUnknown;
    // Pixel size, when the header gives it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
};

// Reads the whole file. Nothing when it cannot be read; `error` then says why.
std::shared_ptr<const ImageFile> ReadImageFile(const std::filesystem::path& path, std::string& error);

// What the bytes are, from their signature (check/image_kind.h), and the pixel size from the header.
ImageKind SniffImageKind(const std::vector<unsigned char>& bytes);
std::optional<std::pair<std::uint32_t, std::uint32_t>> ImagePixelSize(const std::vector<unsigned char>& bytes,
                                                                      ImageKind kind);

}  // namespace pptx::replay
