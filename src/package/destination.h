// Where a package goes: the choice of output target for the caller's path, the container opened
// on it, and the delivery at the end.
//
// A path without '*' that can be written in place (platform::IsStreamFile) is the file itself,
// written in place. Every other path takes the memory image, whose capacity comes from the
// setting Global.MaxOOXMLMemFileSizeGB, and which is copied to its destination once the
// package is complete (on Windows, where no file name holds a '*', a path with '*' is refused
// at once: platform::CanNameFile): with a '*' in the path, the destination starts at the last '*' when the
// path is a stream file, otherwise it is the whole path. The destination name is kept whole,
// however long it is. The setting Global.OOXMLStoreCompressedMedia = 0 has every entry
// deflated (OpcOptions).
//
// Failures follow the package layer's rule (package_status.h): nothing throws, and status()
// keeps the first failure of the destination or of its container.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "package/io_target.h"
#include "package/opc_container.h"
#include "package/package_status.h"

namespace pptx::package {

// Capacity in bytes of the memory image for the setting's value (in units of 2^20 bytes,
// despite the "GB" in the key; absent: 10). A value below 1 cannot hold any package and means
// the default; 4096 or more, which would wrap the 32-bit capacity, means 4095.
std::uint32_t MemoryImageCapacity(std::optional<long long> settingValue);

// Worker threads for deflate (OpcContainer::StartWorkers) for the value of the setting
// Global.OOXMLCompressionWorkers: the value itself (at most 64), or the default when the setting
// is absent, malformed or negative.
inline constexpr unsigned kDefaultMaxWorkers = 4;
unsigned CompressionWorkerCount(std::optional<long long> settingValue, unsigned processors);
// The default: one worker less than the usable processors, at most kDefaultMaxWorkers; none on
// a single processor.
unsigned DefaultCompressionWorkers(unsigned processors);

class Destination {
public:
    Destination() noexcept = default;
    Destination(const Destination&) = delete;
    Destination& operator=(const Destination&) = delete;
    // Discards a package still open (see Discard).
    ~Destination();

    // Chooses the target for the UTF-16 path, creates it (a file is created or truncated at
    // once; a memory image touches nothing yet) and opens the container on it, with the
    // default content types of "xml" and "rels" registered. kOk when the container is open;
    // a destination that is open already is discarded first.
    PackageStatus Open(const char16_t* path) noexcept;

    // The open container, or null (before Open, after a failed Open, after Deliver/Discard).
    OpcContainer* container() const { return container_.get(); }

    // Closes the container; a memory image that holds the complete archive is then copied to
    // its destination in one write. A package that could not be completed (a failed write to
    // the file, a memory image that overflowed) is never delivered: the destination of a
    // memory image stays untouched, and the file written in place is removed (when its path
    // still names the file this package created or truncated). Releases the target; the status
    // it returns is also kept in status().
    PackageStatus Deliver() noexcept;

    // Closes the container when it is open (the archive is completed on its target with what it
    // holds; a file written in place that cannot be completed is removed, as in Deliver); a
    // memory image is released without being copied anywhere.
    void Discard() noexcept;

    PackageStatus status() const { return status_.get(); }
    // The worker threads the package's generation should use (from the settings at Open).
    unsigned compressionWorkers() const { return workers_; }

    // What Open chose, while the package is open.
    const FileTarget* fileTarget() const { return file_.get(); }
    const MemoryImage* memoryImage() const { return image_.get(); }
    const std::optional<std::string>& outputName() const { return outputName_; }

private:
    void Release() noexcept;

    StickyStatus status_;
    unsigned workers_ = 0;
    std::unique_ptr<FileTarget> file_;
    std::unique_ptr<MemoryImage> image_;
    std::optional<std::string> outputName_;  // for the memory image
    std::unique_ptr<OpcContainer> container_;
};

}  // namespace pptx::package
