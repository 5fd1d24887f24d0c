// The operating-system calls where Linux and Windows differ, in one place. os_posix.cpp
// implements them on POSIX systems, os_windows.cpp on Windows; everything else in the library
// is the same on both.
#pragma once

#include <cstddef>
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

// Whether a file name may hold '*' (POSIX: any byte but '/' and NUL; Windows: never).
#if defined(_WIN32)
inline constexpr bool kFileNamesHoldStar = false;
#else
inline constexpr bool kFileNamesHoldStar = true;
#endif

// Seconds since 1970-01-01 00:00 UTC, 64-bit on every system.
std::int64_t CurrentTime();

// Text in the system ANSI code page as UTF-16, or nothing where the library's own rule applies
// (POSIX systems have no ANSI code page: their text is taken as Windows-1252). Bytes the code
// page cannot convert become U+FFFD.
std::optional<std::u16string> AnsiToUtf16(std::string_view text);

// ---- Files for the user only (the recording of the calls) ------------------------------------
// Handles are file descriptors on POSIX systems and HANDLEs on Windows; kNoFile is none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// A folder whose files only the user may read. OpenPrivateFolder creates it when it is absent
// (POSIX: mode 0700; Windows: an access list that grants the user alone) and refuses, with
// `why` saying so, a path that is a symbolic link (Windows: any reparse point, a junction too),
// that is not a folder, or (POSIX) that another user owns or that others may write into. The
// folder stays open while the handle lives, and every file is created relative to it.
struct PrivateFolder {
    FileHandle handle = kNoFile;
    std::string path;  // as given (Windows creates its files by name under it)
};
bool OpenPrivateFolder(const std::string& utf8Path, PrivateFolder& folder, std::string& why);
void ClosePrivateFolder(PrivateFolder& folder);

// A new file in the folder for the user only (POSIX: mode 0600), created exclusively and never
// through a link: an existing name (a link included) fails. kNoFile on failure.
FileHandle CreatePrivateFile(const PrivateFolder& folder, const std::string& name);
// Whether the folder holds an entry of that name (a link counts, and is not followed).
bool ExistsInFolder(const PrivateFolder& folder, const std::string& name);
// Renames an entry of the folder, replacing `to`; false on failure.
bool RenameInFolder(const PrivateFolder& folder, const std::string& from, const std::string& to);
void RemoveFromFolder(const PrivateFolder& folder, const std::string& name);

bool WriteAll(FileHandle file, const void* data, std::size_t size);
// Sets the file's length (after every window of it is unmapped).
bool SetFileLength(FileHandle file, std::uint64_t length);
void CloseFile(FileHandle file);

// Maps `size` bytes of the file from `offset` (a multiple of kMapGranularity) for writing,
// shared with the file: what is copied there is the file's content even when the process is
// killed right after. The file grows to offset + size with its blocks reserved, so that a full
// disk fails here and never later (POSIX: no SIGBUS). Null on failure.
inline constexpr std::size_t kMapGranularity = std::size_t{1} << 16;
void* MapFileWindow(FileHandle file, std::uint64_t offset, std::size_t size);
void UnmapFileWindow(void* window, std::size_t size);
// Makes every page of a mapped window present and writable now (POSIX, where the system can;
// elsewhere nothing), so that the writes into it later take no page fault. The content stays
// as it is. Safe while another thread writes into the window.
void PrefaultFileWindow(void* window, std::size_t size);
// True when PrefaultFileWindow does something (and is worth a thread of its own).
bool CanPrefaultFileWindows();
// Writes zero bytes over `size` bytes of the file from `offset` (blocks reserved by
// MapFileWindow, holding zeros, that no one writes meanwhile), through the file rather than a
// mapping (POSIX; elsewhere nothing): the system then holds those pages already, and bringing
// them into a window afterwards (PrefaultFileWindow) costs far less than making them there.
void ZeroFileRange(FileHandle file, std::uint64_t offset, std::size_t size);

// The process's number, for unique file names.
std::uint32_t ProcessId();

// ---- Processors and threads -------------------------------------------------------------------
// The number of processors in the process's affinity mask, or nothing when the mask cannot be
// read (or is empty).
std::optional<unsigned> AffinityProcessors();

// Names the calling thread (at most 15 characters are kept); does nothing where the system
// cannot (Windows: thread descriptions need a newer Windows than the DLL supports).
void NameCurrentThread(const char* name);

}  // namespace pptx::platform::os
