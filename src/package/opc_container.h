// Our Open Packaging Conventions container: the books of a package (its parts, the content-type
// index and the relationships) over the streaming ZIP writer (zip_writer.h), on an IoTarget.
//
// Parts may be created and written while another part's stream is still open. Part entries
// are deflated, but for PNG and JPEG media, which are stored (OpcOptions). On close the
// container writes "[Content_Types].xml", the relationship parts and the central directory, and
// orders the archive so that "[Content_Types].xml" is the first entry, "_rels/.rels" the second,
// then the package's main part (the target of its officeDocument relationship), the other
// relationship parts, the other XML parts and last the media (parts whose names do not end in
// ".xml"), entries of one kind in the order they were stored. File-type detectors read the
// third entry's name.
//
// Failures follow the package layer's rule (package_status.h): nothing throws; the first
// failure (of the target, of an allocation, of zlib, or an operation the container refuses) is
// kept in status(); from then on every operation does nothing (handles come back null, counts
// 0) and Close() reports false. After Close every operation does nothing and the status stays
// what Close reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/io_target.h"
#include "package/package_status.h"

namespace pptx::package {

class ZipEntryStream;
// A part's output stream is the stream of its ZIP entry.
using OpcStream = ZipEntryStream;

// How the container writes part entries.
struct OpcOptions {
    // PNG and JPEG media (parts named *.png, *.jpg, *.jpeg, in any case) are compressed formats
    // already: stored (method 0) they cost no deflate time and grow the package by a fraction
    // of a percent. False: every entry is deflated.
    bool storeCompressedMedia = true;
};

// A part of the package. Handles stay valid until the container is destroyed.
class OpcPart {
public:
    const std::string& name() const { return name_; }                // without leading '/'
    const std::string& contentType() const { return contentType_; }  // empty: none yet

private:
    friend class OpcContainer;
    std::string name_;
    std::string contentType_;
    std::size_t index_ = 0;
};

class OpcContainer {
public:
    // Opens a container for a new package on target (not owned; it must outlive the
    // container), writing from its start whatever it held before. Null only when memory for the
    // container itself runs out; a target that cannot be positioned gives a container that has
    // failed already (status() kTargetFailed).
    static std::unique_ptr<OpcContainer> Open(IoTarget& target, std::uint64_t currentLength,
                                              OpcOptions options = {}) noexcept;

    OpcContainer(const OpcContainer&) = delete;
    OpcContainer& operator=(const OpcContainer&) = delete;
    // Closes the container when it is still open (the archive is completed with what it holds).
    ~OpcContainer();

    // Lists a Default entry mapping extension to contentType in the content-type index (a
    // second registration of the extension replaces the type).
    void RegisterDefaultContentType(std::string_view extension, std::string_view contentType) noexcept;

    // The part of that name (without leading '/'), created when it does not exist. The
    // container refuses (kRefused) the names it keeps for itself ("[Content_Types].xml", names
    // ending in ".rels"), an empty name, a name with a leading '/' and one whose relationship
    // part's name would not fit a ZIP header.
    OpcPart* FindOrCreatePart(std::string_view name) noexcept;
    // Gives the part its content type (an Override entry in the index).
    void SetContentType(OpcPart* part, std::string_view contentType) noexcept;

    // Begins the part's ZIP entry (stored or deflated, see OpcOptions) and returns its output
    // stream. The stream belongs to the
    // container and stays valid until CloseStream (or Close, which completes streams still
    // open). A part has one entry: a second stream for it is refused (kRefused).
    OpcStream* CreateStream(OpcPart* part) noexcept;
    // Compresses bytes into the part's entry; the count taken (count, or 0 after a failure).
    std::size_t Write(OpcStream* stream, const void* data, std::size_t count) noexcept;
    // Completes the part's entry and ends the stream.
    void CloseStream(OpcStream* stream) noexcept;

    // A relationship from source (null: the package) to target. The Id is written unchanged;
    // the Target is relative to the source part's folder.
    void AddRelationship(OpcPart* source, std::string_view id, OpcPart* target, std::string_view type) noexcept;

    // Writes the content types, the relationship parts and the central directory, orders the
    // entries, trims and flushes the target and calls its Close. True when the archive is
    // complete and every operation on the target succeeded.
    bool Close() noexcept;

    // Deflate and CRC-32 of the entries begun from now on run on count worker threads (0: on
    // the caller's thread); the package is byte for byte the same either way. Only while no
    // stream is open; the number of workers started. StopWorkers (also called by Close and the
    // destructor) completes the streams still open, stores every entry and joins the workers.
    unsigned StartWorkers(unsigned count) noexcept;
    void StopWorkers() noexcept;

    PackageStatus status() const;
    bool ok() const { return status() == PackageStatus::kOk; }

private:
    struct Impl;
    explicit OpcContainer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pptx::package
