// Package destinations on stdio, with every write, flush and close checked.
#include "platform/file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace pptx::platform {

bool IsStreamFile(const std::string& path) {
    if (path.empty() || path.find('*') != std::string::npos) return false;
    struct stat status {};
    // stat follows symbolic links: a link to a regular file is written through in place.
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
    // An existing file is written in place only when it may be written.
    return S_ISREG(status.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
    // Linux file names are bytes; UTF-8 names pass unchanged.
    return std::fopen(path.c_str(), mode);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::Open(const std::string& path) {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_ = OpenFileUtf8(path, "wb");
    return file_ != nullptr;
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
