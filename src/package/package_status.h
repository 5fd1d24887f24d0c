// The one failure rule of the package layer.
//
// Nothing in the package layer throws. Every object that writes a package (the ZIP writer, the
// OPC container, the destination) keeps a sticky status: the first failure is recorded, every
// later operation does nothing (handles come back null, counts come back 0), and the status
// stays what the first failure made it. The caller asks status() where it has to decide, and
// Close() (or Destination::Deliver()) reports it at the end. The part layer turns
// kOutOfMemory into its own out-of-memory exception, so that an allocation failure is reported
// as the error of the exported call; every other status means "the package was not written".
#pragma once

#include <cstdint>
#include <new>

namespace pptx::package {

enum class PackageStatus : std::uint8_t {
    kOk,
    // A read, write, seek, trim, flush or close of the target failed or was short (a memory
    // image that is full included), or the file could not be opened.
    kTargetFailed,
    // Memory for the package's own bookkeeping or buffers could not be allocated.
    kOutOfMemory,
    // zlib refused to compress.
    kCompressionFailed,
    // An operation the package cannot take: a name the container keeps for itself or that a
    // ZIP header cannot hold, or a second stream for one part.
    kRefused,
    // The finished memory image could not be copied to its destination.
    kDeliveryFailed,
};

// Short English text for diagnostics.
const char* Describe(PackageStatus status);

// The first failure wins; later ones are ignored.
class StickyStatus {
public:
    PackageStatus get() const { return value_; }
    bool ok() const { return value_ == PackageStatus::kOk; }
    void Fail(PackageStatus status) {
        if (value_ == PackageStatus::kOk) value_ = status;
    }

private:
    PackageStatus value_ = PackageStatus::kOk;
};

// Runs body for one of the package layer's objects (anything with Fail(PackageStatus)): an
// exception thrown inside it is an allocation failure (the package layer throws nothing else,
// and the standard library nothing else here), recorded as kOutOfMemory.
template <typename Failable, typename Body>
void Guarded(Failable& failable, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        failable.Fail(PackageStatus::kOutOfMemory);
    }
}

// The bridge out of the package layer: the part layer raises an allocation failure that the
// package layer recorded as its out-of-memory exception, so that it is reported as the error
// of the exported call.
inline void ThrowIfOutOfMemory(PackageStatus status) {
    if (status == PackageStatus::kOutOfMemory) throw std::bad_alloc();
}

}  // namespace pptx::package
