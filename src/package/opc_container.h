// Our Open Packaging Conventions container: a ZIP archive of parts with a content-type index
// and relationship parts, written over an IoTarget.
//
// Parts may be created and written while another part's stream is still open. Part entries are
// deflated (method 8, raw deflate, 15-bit window, memory level 8, default level). On close the
// container writes "[Content_Types].xml", the relationship parts and the central directory, and
// orders the archive so that "[Content_Types].xml" is the first entry, "_rels/.rels" the second,
// then the package's main part (the target of its officeDocument relationship), the other
// relationship parts, the other XML parts and last the media (parts whose names do not end in
// ".xml"), entries of one kind in the order they were stored. File-type detectors read the
// third entry's name.
//
// Failures are sticky: once a write, seek or trim of the target fails (or a memory image
// overflows), further operations do nothing and Close() reports false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/io_target.h"

namespace pptx::package {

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

class OpcStream;

class OpcContainer {
public:
    // Operation 1: opens a container for a new package on target (not owned; it must outlive
    // the container). Null on failure.
    static std::unique_ptr<OpcContainer> Open(IoTarget& target, std::uint64_t currentLength);

    OpcContainer(const OpcContainer&) = delete;
    OpcContainer& operator=(const OpcContainer&) = delete;
    // Closes the container when it is still open (the archive is completed with what it holds).
    ~OpcContainer();

    // Operation 2: a Default entry mapping extension to contentType.
    void RegisterDefaultContentType(std::string_view extension, std::string_view contentType);

    // Operation 3: the part of that name (without leading '/'), created when it does not exist.
    // Null for names the container keeps for itself ("[Content_Types].xml", names ending in
    // ".rels"), for an empty name, a name with a leading '/' or one longer than 65535 bytes, and
    // after Close.
    OpcPart* FindOrCreatePart(std::string_view name);
    // Gives the part its content type (an Override entry).
    void SetContentType(OpcPart* part, std::string_view contentType);

    // Operation 4: an output stream for the part's ZIP entry (deflated). The stream belongs to
    // the container and stays valid until CloseStream (or Close, which completes streams still
    // open). Null when the part already had a stream (one entry per part), after a failure and
    // after Close.
    OpcStream* CreateStream(OpcPart* part);
    // Operation 5: the count of bytes taken (count on success, 0 after a failure).
    std::size_t Write(OpcStream* stream, const void* data, std::size_t count);
    // Operation 6: completes the part's entry.
    void CloseStream(OpcStream* stream);

    // Operation 7: a relationship from source (null: the package) to target. The Id is written
    // unchanged; the Target is relative to the source part's folder.
    void AddRelationship(OpcPart* source, std::string_view id, OpcPart* target, std::string_view type);

    // Operation 8: writes the content types, the relationship parts and the central directory,
    // orders the entries, trims and flushes the target and calls its Close. True when the
    // archive is complete and every operation on the target succeeded. Afterwards every
    // operation does nothing.
    bool Close();

    // False once any failure was seen.
    bool ok() const;

private:
    struct Impl;
    explicit OpcContainer(IoTarget& target);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pptx::package
