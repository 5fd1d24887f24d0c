// The two output targets of a package: a file written in place and the memory image.
#include "package/io_target.h"

#include <cstring>
#include <limits>

#include "platform/file.h"
#include "platform/os.h"

namespace pptx::package {

// ---- FileTarget ----

std::unique_ptr<FileTarget> FileTarget::Open(const std::string& utf8Path) {
    std::FILE* file = platform::OpenFileUtf8(utf8Path, "w+b");
    if (file == nullptr) return nullptr;
    const platform::os::FileIdentity identity = platform::os::Identify(file);
    try {
        return std::unique_ptr<FileTarget>(new FileTarget(file, utf8Path, identity));
    } catch (...) {
        std::fclose(file);
        platform::os::RemoveIfSame(utf8Path, identity);
        throw;
    }
}

bool FileTarget::RemoveWritten() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    try {
        return platform::os::RemoveIfSame(path_, identity_);
    } catch (...) {
        return false;  // no memory for the wide name (Windows): the file stays
    }
}

FileTarget::~FileTarget() {
    if (file_ != nullptr) std::fclose(file_);
}

bool FileTarget::Turn(Direction next) {
    if (direction_ != next && direction_ != Direction::kNone) {
        if (std::fseek(file_, 0, SEEK_CUR) != 0) return false;
    }
    direction_ = next;
    return true;
}

std::size_t FileTarget::Read(void* buffer, std::size_t n) {
    if (file_ == nullptr || n == 0 || !Turn(Direction::kRead)) return 0;
    return std::fread(buffer, 1, n, file_);
}

std::size_t FileTarget::Write(const void* buffer, std::size_t n) {
    if (file_ == nullptr || n == 0 || !Turn(Direction::kWrite)) return 0;
    return std::fwrite(buffer, 1, n, file_);
}

int FileTarget::Close() {
    if (file_ == nullptr) return -1;
    // A file that was removed while the package was written (its folder deleted, say) holds
    // the package nowhere: that is a failure, not a package written.
    const bool removed = platform::os::WasDeleted(file_);
    const int result = std::fclose(file_);
    file_ = nullptr;
    return removed ? -1 : result;
}

std::int64_t FileTarget::Seek(std::uint64_t offset) {
    if (file_ == nullptr || !platform::os::SeekTo(file_, offset)) return -1;
    direction_ = Direction::kNone;
    return platform::os::Position(file_);
}

int FileTarget::Trim(std::uint64_t length) {
    if (file_ == nullptr || std::fflush(file_) != 0) return -1;
    return platform::os::Truncate(file_, length) ? 0 : -1;
}

int FileTarget::Flush() {
    if (file_ == nullptr) return -1;
    return std::fflush(file_) == 0 ? 0 : -1;
}

std::uint64_t FileTarget::Length() {
    if (file_ == nullptr) return 0;
    const std::int64_t position = platform::os::Position(file_);
    if (position < 0 || !platform::os::SeekToEnd(file_)) return 0;
    const std::int64_t end = platform::os::Position(file_);
    platform::os::SeekTo(file_, static_cast<std::uint64_t>(position));
    direction_ = Direction::kNone;
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

// ---- MemoryImage ----

// The bytes are left uninitialised: the capacity may be large, and only what the container
// writes is ever read back.
MemoryImage::MemoryImage(std::uint32_t capacity) : data_(new std::uint8_t[capacity]), size_(capacity) {}

MemoryImage::~MemoryImage() = default;

std::size_t MemoryImage::Read(void* buffer, std::size_t n) {
    const std::size_t available = position_ < size_ ? size_ - position_ : 0;
    const std::size_t count = n <= available ? n : available;
    if (count != 0) std::memcpy(buffer, data_.get() + position_, count);
    position_ += static_cast<std::uint32_t>(count);
    return count;
}

std::size_t MemoryImage::Write(const void* buffer, std::size_t n) {
    const std::size_t available = position_ < size_ ? size_ - position_ : 0;
    const std::size_t count = n <= available ? n : available;
    if (count < n) overflowed_ = true;
    if (count != 0) std::memcpy(data_.get() + position_, buffer, count);
    position_ += static_cast<std::uint32_t>(count);
    return count;
}

int MemoryImage::Close() {
    return 0;
}

std::int64_t MemoryImage::Seek(std::uint64_t offset) {
    position_ = offset <= size_ ? static_cast<std::uint32_t>(offset) : size_;
    return position_;
}

// The image keeps its allocation and takes the new length as its size, so that data() holds
// exactly the archive afterwards. It never grows.
int MemoryImage::Trim(std::uint64_t length) {
    if (length > size_) return -1;
    size_ = static_cast<std::uint32_t>(length);
    return 0;
}

int MemoryImage::Flush() {
    return 0;
}

std::uint64_t MemoryImage::Length() {
    return size_;
}

}  // namespace pptx::package
