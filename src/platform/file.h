// Files: the destination of a package and the test that decides whether a package is written
// in place. Every write, flush and close is checked.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/os.h"

namespace pptx::platform {

// True when the package can be written in place at path (UTF-8): a path without '*' that names
// a regular file that may be written, or a file that does not exist yet. Devices, pipes,
// directories, read-only files and paths with
// '*' take the memory image, which is copied to the destination at the end. A symbolic link
// counts as what it points to; an empty path, or one that cannot be examined for any reason
// other than not existing, is not a stream file.
bool IsStreamFile(const std::string& path);

// False for a path that no file of this system can be named by, and which therefore can never
// receive a package: on Windows a path with '*' (no file name there holds one); true otherwise.
bool CanNameFile(const std::string& path);

// fopen of a UTF-8 path.
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);

// The destination of a memory image: opened (created or truncated) for writing, written, closed.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // closes without reporting

    // Opens the file (created or truncated); a file still open is closed first, silently.
    bool Open(const std::string& path);
    // Writes all bytes; false on any failed or short write.
    bool Write(const void* data, std::size_t size);
    // Flushes and closes; false when the flush, an earlier write or the close failed, or when
    // no file is open.
    bool Close();
    // After a failed Write or Close: closes the file and removes it when its path still names the
    // regular file Open created or truncated (a device or a pipe is never removed); true when
    // it was removed.
    bool RemoveWritten() noexcept;

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    os::FileIdentity identity_;
};

}  // namespace pptx::platform
