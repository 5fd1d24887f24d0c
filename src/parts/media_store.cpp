#include "parts/media_store.h"

#include <cstring>
#include <string>

#include "platform/format.h"

namespace pptx {

std::size_t MediaStore::KeyHash::operator()(const Key& key) const noexcept {
    // The digest is uniformly distributed already: its first bytes are a good hash.
    std::size_t value = 0;
    std::memcpy(&value, key.digest.data(), sizeof value);
    return value;
}

MediaReference MediaStore::Store(package::OpcContainer& package, const unsigned char* data, std::size_t size,
                                 int format) {
    // The part name's extension and the registered media type of each image format.
    const char* extension = format == 10 ? "bmp" : format == 18 ? "png" : "jpg";
    const char* contentType = format == 10 ? "image/bmp" : format == 18 ? "image/png" : "image/jpeg";
    Key key{};
    if (share_) {
        key = Key{platform::Sha256Of(data, size), size, extension[0]};
        if (auto found = seen_.find(key); found != seen_.end()) return MediaReference{found->second};
    }

    const auto number = static_cast<std::uint32_t>(parts_.size() + 1);

    std::string name = "ppt/media/image";
    platform::AppendUnsigned(name, number);
    name += '.';
    name += extension;
    package::OpcPart* part = package.FindOrCreatePart(name);
    if (part != nullptr) {
        if (part->contentType().empty()) package.SetContentType(part, contentType);
        if (package::OpcStream* stream = package.CreateStream(part)) {
            if (size > 0) package.Write(stream, data, size);
            package.CloseStream(stream);
        }
    }
    parts_.push_back(part);
    if (share_) seen_.emplace(key, number);
    return MediaReference{number};
}

package::OpcPart* MediaStore::Part(MediaReference reference) const {
    if (!reference.IsSet() || reference.number > parts_.size()) return nullptr;
    return parts_[reference.number - 1];
}

}  // namespace pptx
