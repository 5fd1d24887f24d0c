// The operating-system calls where Linux and Windows differ, in one place. os_posix.cpp
// implements them on POSIX systems, os_windows.cpp on Windows; everything else in the library
// is the same on both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace pptx::platform::os {

// A C stdio stream on a UTF-8 path (Windows: the UTF-16 name, so that "fölie.pptx" is that
// file and not its bytes read in the ANSI code page). Null when the file cannot be opened.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);

// A stream reading a regular file, or null when the path names anything else (a FIFO, a
// device, a folder) or cannot be opened. Opening never waits (for a FIFO's writer, say).
std::FILE* OpenRegularFileForReading(const std::string& utf8Path);

// What a path names, for the choice between writing in place and the memory image.
enum class PathState {
    kAbsent,        // nothing exists there (yet)
    kWritableFile,  // a regular file (a symbolic link counts as its target) that may be written
    kOther          // anything else, or a path that cannot be examined
};
PathState Examine(const std::string& utf8Path);

// 64-bit positioning of a stream: both return false (or -1) on failure.
bool SeekTo(std::FILE* file, std::uint64_t offset);
bool SeekToEnd(std::FILE* file);
std::int64_t Position(std::FILE* file);
// Sets the length of the file under a flushed stream.
bool Truncate(std::FILE* file, std::uint64_t length);
// True when the file under the stream was deleted while it was open (it holds nothing any
// more once closed).
bool WasDeleted(std::FILE* file);

// The identity of the file under a stream (its device or volume and its number there), to tell
// later whether a path still names that file. known is false when it cannot be had.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    bool known = false;
};
FileIdentity Identify(std::FILE* file);
// Removes the file a path names (through symbolic links) when it is still the file of that
// identity; true when it was removed. Nothing else is ever removed.
bool RemoveIfSame(const std::string& utf8Path, const FileIdentity& identity);

// The value of an environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> Environment(const char* name);

// Seconds since 1970-01-01 00:00 UTC, 64-bit on every system.
std::int64_t CurrentTime();

// Text in the system ANSI code page as UTF-16, or nothing where the library's own rule applies
// (POSIX systems have no ANSI code page: their text is taken as Windows-1252). Bytes the code
// page cannot convert become U+FFFD.
std::optional<std::u16string> AnsiToUtf16(std::string_view text);

}  // namespace pptx::platform::os
