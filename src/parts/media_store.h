// The media parts of a package: the image bytes of the pictures, stored at once as they arrive,
// numbered over the whole document ("/ppt/media/image<k>.<ext>", relationship id "prId<k>").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/opc_container.h"

namespace pptx {

class MediaStore {
public:
    struct Stored {
        std::string relationshipId;        // "prId<k>"
        package::OpcPart* part = nullptr;  // null when the container failed
    };

    // Stores the bytes as the next media part: format 10 is BMP, 18 PNG, anything else JPEG
    // (the part's extension and content type).
    Stored Store(package::OpcContainer& package, const unsigned char* data, std::size_t size, int format);

    std::uint32_t count() const { return count_; }

private:
    std::uint32_t count_ = 0;
};

}  // namespace pptx
