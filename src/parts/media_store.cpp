#include "parts/media_store.h"

#include "platform/format.h"

namespace pptx {

MediaStore::Stored MediaStore::Store(package::OpcContainer& package, const unsigned char* data, std::size_t size,
                                     int format) {
    const std::uint32_t number = ++count_;
    // The part name's extension and the registered media type of each image format.
    const char* extension = format == 10 ? "bmp" : format == 18 ? "png" : "jpg";
    const char* contentType = format == 10 ? "image/bmp" : format == 18 ? "image/png" : "image/jpeg";

    std::string name = "ppt/media/image";
    platform::AppendInt(name, number);
    name += '.';
    name += extension;
    Stored stored;
    stored.relationshipId = "prId";
    platform::AppendInt(stored.relationshipId, number);

    stored.part = package.FindOrCreatePart(name);
    if (stored.part == nullptr) return stored;
    if (stored.part->contentType().empty()) package.SetContentType(stored.part, contentType);
    if (package::OpcStream* stream = package.CreateStream(stored.part)) {
        if (size > 0) package.Write(stream, data, size);
        package.CloseStream(stream);
    }
    return stored;
}

}  // namespace pptx
