// pptx-replay's image reading for the Windows build of the golden replay: the same policy
// (a regular file inside one of the policy's folders, no larger than its limit), checked with
// std::filesystem instead of POSIX descriptors. The Linux tool's reader (tools/replay/
// image_file.cpp) is the one that guards against hostile layouts; this one only has to read the
// examples' own images.
#include <fstream>
#include <iterator>
#include <system_error>

#include "image.h"

namespace pptx::replay {

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
    auto p = path.begin();
    for (auto d = directory.begin(); d != directory.end(); ++d, ++p) {
        if (p == path.end() || *p != *d) return false;
    }
    return true;
}

std::string DescribeFileType(unsigned) {
    return "not a regular file";
}

std::shared_ptr<const ImageFile> ReadImageFile(const std::filesystem::path& path, const ImagePolicy& policy,
                                               std::string& error) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        error = ec.message();
        return nullptr;
    }
    bool inside = false;
    for (const std::filesystem::path& directory : policy.directories) inside = inside || IsInside(real, directory);
    if (!inside) {
        error = "it lies outside the layout's folder";
        return nullptr;
    }
    if (!std::filesystem::is_regular_file(real, ec)) {
        error = "an image must be a regular file";
        return nullptr;
    }
    const std::uintmax_t size = std::filesystem::file_size(real, ec);
    if (ec || size > policy.maxBytes) {
        error = ec ? ec.message() : "the file is larger than the limit";
        return nullptr;
    }
    std::ifstream in(real, std::ios::binary);
    if (!in) {
        error = "cannot open it";
        return nullptr;
    }
    auto image = std::make_shared<ImageFile>();
    image->canonical = real;
    image->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    image->kind = SniffImageKind(image->bytes);
    image->pixels = ImagePixelSize(image->bytes, image->kind);
    return image;
}

}  // namespace pptx::replay
