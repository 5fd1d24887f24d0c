// The operating-system calls on Windows: UTF-16 file names and environment, 64-bit offsets and
// time (MinGW's off_t and msvcrt's time_t are 32-bit), the delete-pending state of an open
// file, and the system ANSI code page.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "platform/os.h"

namespace pptx::platform::os {
namespace {

// UTF-8 to UTF-16; invalid sequences become U+FFFD (the system conversion's rule).
std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), count);
    return out;
}

std::string Narrow(const wchar_t* text) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1) return std::string();
    std::string out(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), count, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(count - 1));
    return out;
}

// A name with an embedded NUL would name another file: such a path opens nothing.
bool HasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

// A device name: the system's full form of the path is in the device namespace ("\\.\NUL").
bool IsDevice(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    return full.rfind(L"\\\\.\\", 0) == 0;
}

}  // namespace

std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    if (utf8Path.empty() || HasNul(utf8Path)) return nullptr;
    const std::wstring path = Wide(utf8Path);
    if (path.empty()) return nullptr;
    return _wfopen(path.c_str(), Wide(mode).c_str());
}

std::FILE* OpenRegularFileForReading(const std::string& utf8Path) {
    if (utf8Path.empty() || HasNul(utf8Path)) return nullptr;
    const std::wstring path = Wide(utf8Path);
    if (path.empty()) return nullptr;
    // CreateFileW does not wait for a pipe (a busy one fails) and opens no folder; GetFileType
    // tells a file on disk from a device (NUL, CON) or a pipe.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) _close(fd);
    return file;
}

PathState Examine(const std::string& utf8Path) {
    if (HasNul(utf8Path)) return PathState::kOther;
    const std::wstring path = Wide(utf8Path);
    if (path.empty()) return PathState::kOther;
    struct _stat64 status {};
    if (_wstat64(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return PathState::kOther;
        // The C runtime does not find devices ("NUL", "COM1", "\\.\pipe\name"): they are no
        // files to write in place.
        return IsDevice(path) ? PathState::kOther : PathState::kAbsent;
    }
    return (status.st_mode & _S_IFMT) == _S_IFREG && _waccess(path.c_str(), 2) == 0 ? PathState::kWritableFile
                                                                                    : PathState::kOther;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SeekToEnd(std::FILE* file) {
    return _fseeki64(file, 0, SEEK_END) == 0;
}

std::int64_t Position(std::FILE* file) {
    const __int64 position = _ftelli64(file);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

bool Truncate(std::FILE* file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) return false;
    return _chsize_s(_fileno(file), static_cast<__int64>(length)) == 0;
}

bool WasDeleted(std::FILE* file) {
    // Windows removes a file that is open only when its last handle closes: until then the
    // file is delete-pending (and, where the system keeps link counts, has no links left).
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info)) return false;
    return info.DeletePending != FALSE || info.NumberOfLinks == 0;
}

FileIdentity Identify(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

bool RemoveIfSame(const std::string& utf8Path, const FileIdentity& identity) {
    if (!identity.known || utf8Path.empty() || HasNul(utf8Path)) return false;
    const std::wstring path = Wide(utf8Path);
    if (path.empty()) return false;
    // The file is opened (through links) for deletion, compared, and deleted through that handle,
    // so that the file compared is the file deleted.
    const HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool removed = false;
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && info.dwVolumeSerialNumber == identity.device &&
        ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == identity.number) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
    }
    CloseHandle(handle);
    return removed;
}

std::optional<std::string> Environment(const char* name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Narrow(value);
}

std::int64_t CurrentTime() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

std::optional<std::u16string> AnsiToUtf16(std::string_view text) {
    std::u16string out;
    if (text.empty()) return out;
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return out;
    const UINT codePage = GetACP();
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (count <= 0) return std::u16string(1, u'\uFFFD');
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), count);
    out.assign(wide.begin(), wide.end());
    return out;
}

}  // namespace pptx::platform::os
