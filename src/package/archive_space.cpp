// Positioned archive access and in-place moves.
#include "package/archive_space.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pptx::package {

namespace {

// Reverses n bytes in place, eight at a time from both ends.
void ReverseBytes(std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    std::size_t j = n;
    while (j - i >= 16) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p + i, 8);
        std::memcpy(&b, p + j - 8, 8);
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
        std::memcpy(p + i, &b, 8);
        std::memcpy(p + j - 8, &a, 8);
        i += 8;
        j -= 8;
    }
    std::reverse(p + i, p + j);
}

}  // namespace

bool ArchiveSpace::SeekTo(std::uint64_t offset) {
    if (!ok()) return false;
    if (positionKnown_ && position_ == offset) return true;
    const std::int64_t reached = target_.Seek(offset);
    if (reached < 0 || static_cast<std::uint64_t>(reached) != offset) {
        status_.Fail(PackageStatus::kTargetFailed);
        positionKnown_ = false;
        return false;
    }
    position_ = offset;
    positionKnown_ = true;
    return true;
}

bool ArchiveSpace::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    if (!ok()) return false;
    if (n == 0) return true;
    if (!SeekTo(offset)) return false;
    const std::size_t written = target_.Write(data, n);
    position_ += written;
    if (written != n) {
        status_.Fail(PackageStatus::kTargetFailed);
        positionKnown_ = false;
    }
    return ok();
}

bool ArchiveSpace::ReadAt(std::uint64_t offset, void* data, std::size_t n) {
    if (!ok()) return false;
    if (n == 0) return true;
    if (!SeekTo(offset)) return false;
    const std::size_t read = target_.Read(data, n);
    position_ += read;
    if (read != n) {
        status_.Fail(PackageStatus::kTargetFailed);
        positionKnown_ = false;
    }
    return ok();
}

std::uint8_t* ArchiveSpace::Buffer() {
    if (!buffer_) {
        buffer_.reset(new (std::nothrow) std::uint8_t[2 * kHalfBuffer]);
        if (!buffer_) status_.Fail(PackageStatus::kOutOfMemory);
    }
    return buffer_.get();
}

// Swaps mirrored chunks from both ends towards the middle, reversing each on the way.
void ArchiveSpace::Reverse(std::uint64_t begin, std::uint64_t end) {
    std::uint8_t* const low = Buffer();
    if (low == nullptr) return;
    std::uint8_t* const high = low + kHalfBuffer;
    while (ok() && end - begin >= 2) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kHalfBuffer, (end - begin) / 2));
        if (!ReadAt(begin, low, n) || !ReadAt(end - n, high, n)) return;
        ReverseBytes(low, n);
        ReverseBytes(high, n);
        if (!WriteAt(begin, high, n) || !WriteAt(end - n, low, n)) return;
        begin += n;
        end -= n;
    }
}

void ArchiveSpace::Rotate(std::uint64_t begin, std::uint64_t middle, std::uint64_t end) {
    if (begin == middle || middle == end) return;
    Reverse(begin, middle);
    Reverse(middle, end);
    Reverse(begin, end);
}

// Copies from the top down, so that an overlapping destination never overwrites unread bytes.
void ArchiveSpace::MoveUp(std::uint64_t begin, std::uint64_t end, std::uint64_t distance) {
    std::uint8_t* const buffer = Buffer();
    if (buffer == nullptr) return;
    std::uint64_t top = end;
    while (ok() && top > begin) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(2 * kHalfBuffer, top - begin));
        if (!ReadAt(top - n, buffer, n) || !WriteAt(top - n + distance, buffer, n)) return;
        top -= n;
    }
}

void ArchiveSpace::CopyTo(std::uint64_t begin, std::uint64_t end, std::uint64_t to) {
    std::uint8_t* const buffer = Buffer();
    if (buffer == nullptr) return;
    while (ok() && begin < end) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(2 * kHalfBuffer, end - begin));
        if (!ReadAt(begin, buffer, n) || !WriteAt(to, buffer, n)) return;
        begin += n;
        to += n;
    }
}

void ArchiveSpace::SortBlocks(std::uint64_t base, const std::vector<Block>& blocks) {
    // Stretches of successive blocks with the same key move as one.
    std::vector<Block> runs;
    std::uint64_t total = 0;
    for (const Block& block : blocks) {
        if (block.size == 0) continue;
        total += block.size;
        if (!runs.empty() && runs.back().key == block.key) {
            runs.back().size += block.size;
        } else {
            runs.push_back(block);
        }
    }
    if (runs.size() < 2) return;

    bool ascending = true;
    bool descending = true;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].key < runs[i - 1].key) ascending = false;
        if (runs[i].key > runs[i - 1].key) descending = false;
    }
    if (ascending) return;
    if (descending && target_.Grows()) {
        // The stretches after the first, in key order, beyond the end; the first moves up behind
        // where they go; then they come back in front of it.
        const std::uint64_t end = base + total;
        const std::uint64_t rest = total - runs[0].size;
        std::uint64_t from = end;
        std::uint64_t to = end;
        for (std::size_t i = runs.size(); i-- > 1;) {
            from -= runs[i].size;
            CopyTo(from, from + runs[i].size, to);
            to += runs[i].size;
        }
        MoveUp(base, base + runs[0].size, rest);
        CopyTo(end, end + rest, base);
        return;
    }
    if (descending) {
        // Reversing the whole range puts the stretches in key order, each one reversed; a
        // second reversal of each stretch restores its bytes.
        Reverse(base, base + total);
        std::uint64_t offset = base;
        for (std::size_t i = runs.size(); i-- > 0;) {
            Reverse(offset, offset + runs[i].size);
            offset += runs[i].size;
        }
        return;
    }
    Groups groups;
    SortRuns(runs, 0, runs.size(), base, groups);
}

// Sorts runs[first, last), which lie from offset on, and reports the bytes of each key.
void ArchiveSpace::SortRuns(const std::vector<Block>& runs, std::size_t first, std::size_t last, std::uint64_t offset,
                            Groups& groups) {
    std::fill(std::begin(groups), std::end(groups), 0);
    if (last - first == 1) {
        groups[runs[first].key] = runs[first].size;
        return;
    }
    const std::size_t middle = first + (last - first) / 2;
    Groups left;
    Groups right;
    SortRuns(runs, first, middle, offset, left);
    std::uint64_t leftSize = 0;
    for (const std::uint64_t size : left) leftSize += size;
    SortRuns(runs, middle, last, offset + leftSize, right);

    // Merge: the layout is [merged][left groups k..][right groups k..]; moving right group k in
    // front of left groups k+1.. extends the merged prefix by both groups k.
    std::uint64_t prefix = offset;
    std::uint64_t leftRest = leftSize;
    for (unsigned k = 0; k < kKeyCount; ++k) {
        const std::uint64_t beyond = leftRest - left[k];
        if (right[k] != 0 && beyond != 0) {
            const std::uint64_t from = prefix + left[k];
            Rotate(from, from + beyond, from + beyond + right[k]);
        }
        prefix += left[k] + right[k];
        leftRest -= left[k];
        groups[k] = left[k] + right[k];
    }
}

}  // namespace pptx::package
