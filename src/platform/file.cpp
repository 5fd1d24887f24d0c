// Package destinations on stdio, with every write, flush and close checked.
#include "platform/file.h"

#include "platform/os.h"

namespace pptx::platform {

bool IsStreamFile(const std::string& path) {
    if (path.empty() || path.find('*') != std::string::npos) return false;
    // An existing file is written in place only when it is a regular file that may be written.
    return os::Examine(path) != os::PathState::kOther;
}

bool CanNameFile(const std::string& path) {
    return os::kFileNamesHoldStar || path.find('*') == std::string::npos;
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
    return os::OpenFile(path, mode);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::Open(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    identity_ = os::FileIdentity();
    try {
        path_ = path;  // for RemoveWritten
    } catch (...) {
        path_.clear();  // no memory: a failed write leaves the file
    }
    file_ = OpenFileUtf8(path, "wb");
    if (file_ != nullptr) identity_ = os::Identify(file_);
    return file_ != nullptr;
}

bool OutputFile::RemoveWritten() noexcept {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    try {
        return os::RemoveIfSame(path_, identity_);
    } catch (...) {
        return false;  // no memory for the wide name (Windows): the file stays
    }
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (file_ == nullptr) return false;
    if (size == 0) return true;
    return std::fwrite(data, 1, size, file_) == size;
}

bool OutputFile::Close() {
    if (file_ == nullptr) return false;
    std::FILE* file = file_;
    file_ = nullptr;
    // Buffered data reaches the file only at the flush; a full device shows up there or in the
    // error indicator of an earlier write.
    bool ok = std::fflush(file) == 0;
    ok = std::ferror(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace pptx::platform
