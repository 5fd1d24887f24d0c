// The I/O callback sets over which the package container writes: a file written in place, or
// a fixed-capacity memory image that is copied to its destination at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/os.h"

namespace pptx::package {

class IoTarget {
public:
    virtual ~IoTarget() = default;
    // Each returns the count of bytes moved (short at the end of the target or on failure).
    virtual std::size_t Read(void* buffer, std::size_t n) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t n) = 0;
    // 0 on success.
    virtual int Close() = 0;
    // The new offset, or a negative value on failure.
    virtual std::int64_t Seek(std::uint64_t offset) = 0;
    // Sets the target's length; 0 on success.
    virtual int Trim(std::uint64_t length) = 0;
    // 0 on success.
    virtual int Flush() = 0;
    // The target's current length, handed to the container when it is opened.
    virtual std::uint64_t Length() = 0;
    // True when a write past the end lengthens the target without a bound of its own (a file):
    // the archive may then use room beyond its end for a while (ArchiveSpace::SortBlocks).
    virtual bool Grows() const { return false; }
};

// A C stdio stream opened "w+b" on the destination; the package is written in place.
class FileTarget final : public IoTarget {
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FileTarget> Open(const std::string& utf8Path);
    ~FileTarget() override;

    std::size_t Read(void* buffer, std::size_t n) override;
    std::size_t Write(const void* buffer, std::size_t n) override;
    int Close() override;
    std::int64_t Seek(std::uint64_t offset) override;
    int Trim(std::uint64_t length) override;
    int Flush() override;
    std::uint64_t Length() override;
    bool Grows() const override { return true; }

    // Removes the file this target created or truncated, after closing it, when its path still
    // names that file (a package that could not be completed must not stay there, looking like
    // one); true when it was removed.
    bool RemoveWritten() noexcept;

private:
    FileTarget(std::FILE* file, std::string path, platform::os::FileIdentity identity)
        : file_(file), path_(std::move(path)), identity_(identity) {}
    // C stdio needs a positioning call between a read and a following write, and the other
    // way round; the target inserts it when the direction changes.
    enum class Direction { kNone, kRead, kWrite };
    bool Turn(Direction next);

    std::FILE* file_;
    std::string path_;
    platform::os::FileIdentity identity_;
    Direction direction_ = Direction::kNone;
};

// The memory target: allocated in full at creation, never grows. A write that would pass the
// capacity takes only the bytes up to it and marks the image overflowed.
class MemoryImage final : public IoTarget {
public:
    // Throws std::bad_alloc when the capacity cannot be allocated.
    explicit MemoryImage(std::uint32_t capacity);
    ~MemoryImage() override;

    std::size_t Read(void* buffer, std::size_t n) override;
    std::size_t Write(const void* buffer, std::size_t n) override;
    int Close() override;
    std::int64_t Seek(std::uint64_t offset) override;
    int Trim(std::uint64_t length) override;
    int Flush() override;
    std::uint64_t Length() override;

    const std::uint8_t* data() const { return data_.get(); }
    std::uint32_t size() const { return size_; }
    bool overflowed() const { return overflowed_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::uint32_t size_;
    std::uint32_t position_ = 0;
    bool overflowed_ = false;
};

}  // namespace pptx::package
