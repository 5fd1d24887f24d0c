// Positioned access to the archive on its IoTarget. It holds the package's sticky status
// (package_status.h): the first failed or short operation on the target records kTargetFailed,
// and every later operation does nothing. Also moves data within the archive in place, through
// a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/io_target.h"
#include "package/package_status.h"

namespace pptx::package {

class ArchiveSpace {
public:
    explicit ArchiveSpace(IoTarget& target) : target_(target) {}

    IoTarget& target() { return target_; }
    bool ok() const { return status_.ok(); }
    PackageStatus status() const { return status_.get(); }
    // Records a failure found by the archive's user (the first one wins).
    void Fail(PackageStatus status) { status_.Fail(status); }

    // Each moves exactly n bytes or fails.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    bool ReadAt(std::uint64_t offset, void* data, std::size_t n);

    // Reverses the order of the bytes in [begin, end).
    void Reverse(std::uint64_t begin, std::uint64_t end);
    // Exchanges [begin, middle) and [middle, end).
    void Rotate(std::uint64_t begin, std::uint64_t middle, std::uint64_t end);
    // Copies [begin, end) to begin + distance (the ranges may overlap).
    void MoveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance);
    // Copies [begin, end) to [to, to + end - begin); the ranges must not overlap.
    void CopyTo(std::uint64_t begin, std::uint64_t end, std::uint64_t to);

    // A contiguous stretch of the archive that belongs to one ordering key.
    struct Block {
        unsigned key;
        std::uint64_t size;
    };
    // Blocks lie back to back from base in the order given; afterwards they are ordered by key,
    // blocks of equal key in their original order. Keys are below kKeyCount. Linear when the
    // keys of successive stretches decrease (the usual case): on a target that grows, the
    // stretches after the first are copied beyond the end in key order, the first moves up
    // behind them and the copies come back in front of it (the first stretch, usually the
    // media, moves once, the others twice; the room beyond the end is the caller's to trim);
    // elsewhere a double reversal (every byte moves twice). Otherwise a merge sort by
    // rotations over the stretches.
    static constexpr unsigned kKeyCount = 8;
    void SortBlocks(std::uint64_t base, const std::vector<Block>& blocks);

private:
    static constexpr std::size_t kHalfBuffer = 128 * 1024;
    using Groups = std::uint64_t[kKeyCount];

    bool SeekTo(std::uint64_t offset);
    std::uint8_t* Buffer();
    void SortRuns(const std::vector<Block>& runs, std::size_t first, std::size_t last, std::uint64_t offset,
                  Groups& groups);

    IoTarget& target_;
    std::uint64_t position_ = 0;
    bool positionKnown_ = false;
    StickyStatus status_;
    std::unique_ptr<std::uint8_t[]> buffer_;  // two halves of kHalfBuffer
};

}  // namespace pptx::package
