// The media parts of a package: the image bytes of the pictures, stored at once as they arrive,
// numbered over the whole document ("/ppt/media/image<k>.<ext>").
//
// With sharing on (the default; the setting Global.OOXMLShareMedia = 0 turns it off), bytes
// identical to an image stored before, to be stored as the same kind of part (the same
// extension), are not stored again: the picture refers to the part that holds them, and each
// slide relates that part once. Identity is decided by the SHA-256 of the bytes together with
// their length and the extension. The store keeps only that key for each distinct image (32
// bytes of digest, the length, the extension and the number), never the bytes: they went to
// the archive when they arrived, deflated for BMP, and comparing them would mean reading them
// back through the output target (a file being written, or a memory image) and inflating the
// BMP ones. A SHA-256 collision between two images is beyond reach: none is known, and one by
// chance takes about 2^128 images, so equal digests of equal length mean equal bytes. The
// choice of the part depends only on the bytes and their order of arrival, so the output stays
// deterministic. An engine sends the same few images again and again (a logo on every page):
// once an image has been found again by its digest, the store keeps a copy of its bytes (up to
// kCopyLimit bytes of copies in all, the least recently used given up first) and finds the next
// repetitions by comparing bytes with those copies, which costs far less than hashing them
// again; an image that never repeats is never copied. With sharing off, every picture gets its own part and its own number, which
// gives the packages of earlier versions byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "elements/picture.h"
#include "package/opc_container.h"
#include "platform/sha256.h"

namespace pptx {

class MediaStore {
public:
    // The most bytes held in copies of images that repeat: a few logos and letterheads, small
    // beside a document.
    static constexpr std::size_t kCopyLimit = std::size_t{1} << 20;

    // Sharing is on unless turned off; set it before the first Store.
    void SetSharing(bool share) { share_ = share; }

    // Stores the bytes as the next media part, or, with sharing on, finds the part that holds
    // the same bytes in the same format: format 10 is BMP, 18 PNG, anything else JPEG (the
    // part's extension and content type). `digest`, when not null, is the SHA-256 of the bytes
    // as the caller found it already (the recording of the calls names its picture files by
    // it): the store then neither compares nor hashes the bytes. Throws std::bad_alloc when
    // memory runs out; a container that fails keeps its failure in its status (the reference
    // then names no part).
    MediaReference Store(package::OpcContainer& package, const unsigned char* data, std::size_t size, int format,
                         const platform::Sha256Digest* digest = nullptr);

    // The media part of the reference, or null (none, or the container failed to make it).
    // Handles live as long as the container.
    package::OpcPart* Part(MediaReference reference) const;

    // Media parts created so far.
    std::uint32_t count() const { return static_cast<std::uint32_t>(parts_.size()); }

private:
    struct Key {
        platform::Sha256Digest digest;
        std::uint64_t size;
        char extension;  // 'b', 'p', 'j'
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    // A copy of the bytes of an image that repeats, with its number.
    struct Copy {
        std::vector<unsigned char> bytes;
        char extension;
        std::uint32_t number;
        std::uint64_t lastUse;
    };
    // The number of the image whose copy holds exactly these bytes of this kind, or 0.
    std::uint32_t FindCopy(const unsigned char* data, std::size_t size, char extension);
    // Keeps a copy of the bytes of image `number`, giving up the least recently used copies to
    // stay within kCopyLimit (an image larger than that is not copied).
    void KeepCopy(const unsigned char* data, std::size_t size, char extension, std::uint32_t number);

    bool share_ = true;
    std::vector<Copy> copies_;
    std::size_t copyBytes_ = 0;
    std::uint64_t uses_ = 0;
    std::vector<package::OpcPart*> parts_;                  // [k - 1]: part k, null when it failed
    std::unordered_map<Key, std::uint32_t, KeyHash> seen_;  // key: number k (sharing only)
};

}  // namespace pptx
