/*
 * Turns arriving image bytes into numbered media parts and, with sharing on, answers a repeat with
 * the number already given. Store looks in seen_ by a digest handed in; without one it tries
 * FindCopy's byte comparison, then hashes. A hit after hashing makes KeepCopy hold the bytes, so
 * later repeats can skip the hash. Part turns a number back into its handle through parts_.
 */
#include "parts/media_store.h"

#include <algorithm>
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
                                 int format, const platform::Sha256Digest* digest) {
    // The part name's extension and the registered media type of each image format.
    const char* extension = format == 10 ? "bmp" : format == 18 ? "png" : "jpg";
    const char* contentType = format == 10 ? "image/bmp" : format == 18 ? "image/png" : "image/jpeg";
    Key key{};
    if (share_ && digest != nullptr) {
        // Every copy's image is in seen_ under its digest: the same number either way.
        key = Key{*digest, size, extension[0]};
        if (auto found = seen_.find(key); found != seen_.end()) return MediaReference{found->second};
    } else if (share_) {
        if (const std::uint32_t copied = FindCopy(data, size, extension[0])) return MediaReference{copied};
        key = Key{platform::Sha256Of(data, size), size, extension[0]};
        if (auto found = seen_.find(key); found != seen_.end()) {
            KeepCopy(data, size, extension[0], found->second);
            return MediaReference{found->second};
        }
    }

    // Numbers start at 1, which leaves 0 free for FindCopy's miss; with two parts stored the next
    // is 3, kept at parts_[2].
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
    // A failed part is pushed as null too, since leaving it out would give its number to the next
    // image.
    parts_.push_back(part);
    if (share_) seen_.emplace(key, number);
    return MediaReference{number};
}

std::uint32_t MediaStore::FindCopy(const unsigned char* data, std::size_t size, char extension) {
    for (Copy& copy : copies_) {
        // An empty image matches on size and extension alone, so memcmp never gets its possibly
        // null pointers.
        if (copy.bytes.size() == size && copy.extension == extension &&
            (size == 0 || std::memcmp(copy.bytes.data(), data, size) == 0)) {
            copy.lastUse = ++uses_;
            return copy.number;
        }
    }
    return 0;
}

void MediaStore::KeepCopy(const unsigned char* data, std::size_t size, char extension, std::uint32_t number) {
    if (size > kCopyLimit) return;
    // Ends at the latest when copies_ is empty, as copyBytes_ is then 0 and size fits. With 900000
    // bytes held and 200000 arriving, 1100000 exceeds 1048576, so the oldest copy goes.
    while (copyBytes_ + size > kCopyLimit) {
        auto oldest = std::min_element(copies_.begin(), copies_.end(),
                                       [](const Copy& a, const Copy& b) { return a.lastUse < b.lastUse; });
        copyBytes_ -= oldest->bytes.size();
        copies_.erase(oldest);
    }
    copies_.push_back(Copy{std::vector<unsigned char>(data, data + size), extension, number, ++uses_});
    // Counted after push_back, so a throw there leaves the sum matching copies_.
    copyBytes_ += size;
}

package::OpcPart* MediaStore::Part(MediaReference reference) const {
    if (!reference.IsSet() || reference.number > parts_.size()) return nullptr;
    return parts_[reference.number - 1];
}

}  // namespace pptx
