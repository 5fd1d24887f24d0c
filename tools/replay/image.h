// Image files of the layout: read once, told apart by their first bytes, measured in pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/image_kind.h"

namespace pptx::replay {

using check::ImageKind;
using check::ImageKindName;

struct ImageFile {
    std::filesystem::path canonical;  // the file's own path, symbolic links resolved
    std::uint64_t device = 0, inode = 0;
    std::vector<unsigned char> bytes;
    ImageKind kind = ImageKind::kUnknown;
    // Pixel size, when the header gives it.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
};

// Where images may come from and how large they may be.
struct ImagePolicy {
    // Folders (canonical, symbolic links resolved) whose files, at any depth, may be read.
    std::vector<std::filesystem::path> directories;
    std::uint64_t maxBytes = std::uint64_t{1} << 30;
};

// Reads the whole file when it is a regular file inside one of the policy's folders and not
// larger than its limit; ".." and symbolic links are resolved before the comparison, and the file
// opened is checked again through its descriptor. Nothing when it cannot be read; `error` then
// says why. FIFOs and devices are never read (nor waited for).
std::shared_ptr<const ImageFile> ReadImageFile(const std::filesystem::path& path, const ImagePolicy& policy,
                                               std::string& error);

// The picture files a recording names, each read once: by the path the name resolves to.
using ImageFiles = std::map<std::filesystem::path, std::shared_ptr<const ImageFile>>;

// The file at `path` from `files`, or read under `policy` (ReadImageFile) and kept there for the
// next call that names it. Nothing when it cannot be read; `error` then says why.
std::shared_ptr<const ImageFile> ReadImageFileOnce(ImageFiles& files, const std::filesystem::path& path,
                                                   const ImagePolicy& policy, std::string& error);

// Whether `path` (canonical) lies inside `directory` (canonical) at any depth.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& directory);

// What the bytes are, from their signature (check/image_kind.h), and the pixel size from the header.
ImageKind SniffImageKind(const std::vector<unsigned char>& bytes);
std::optional<std::pair<std::uint32_t, std::uint32_t>> ImagePixelSize(const std::vector<unsigned char>& bytes,
                                                                      ImageKind kind);

// "a directory", "a FIFO", "a character device"... for a file type that is not a regular file.
std::string DescribeFileType(unsigned mode);

}  // namespace pptx::replay
