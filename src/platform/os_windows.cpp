// The operating-system calls on Windows: UTF-16 file names and the live environment, 64-bit offsets and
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
    // The process's live environment, where SetEnvironmentVariableW writes (msvcrt's copy,
    // _wgetenv, sees only what went through msvcrt's own putenv).
    const std::wstring wide = Wide(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();  // set, and empty
        }
        if (length < value.size()) {
            value.resize(length);
            return Narrow(value.c_str());
        }
        value.resize(length);  // the size needed, with its NUL (the value may change meanwhile)
    }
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

std::optional<unsigned> AffinityProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) return std::nullopt;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

void NameCurrentThread(const char*) {}

}  // namespace pptx::platform::os

// ---- Files for the user only ------------------------------------------------------------------
namespace pptx::platform::os {
namespace {

// The access list "the user alone, full control, inherited by what the folder holds", built
// from the process token's user. advapi32 is loaded when a recording folder is made, so that
// the DLL itself imports only KERNEL32 and msvcrt. Null when any step fails (the folder then
// takes the access list its parent passes on, which for a folder in the user's profile is the
// user's).
PSECURITY_DESCRIPTOR UserOnlyDescriptor() {
    HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    if (advapi == nullptr) return nullptr;
    using OpenToken = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    using TokenInfo = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    using SidToString = BOOL(WINAPI*)(PSID, LPWSTR*);
    using SddlToDescriptor = BOOL(WINAPI*)(LPCWSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);
    const auto openToken = reinterpret_cast<OpenToken>(reinterpret_cast<void*>(GetProcAddress(advapi, "OpenProcessToken")));
    const auto tokenInfo =
        reinterpret_cast<TokenInfo>(reinterpret_cast<void*>(GetProcAddress(advapi, "GetTokenInformation")));
    const auto sidToString =
        reinterpret_cast<SidToString>(reinterpret_cast<void*>(GetProcAddress(advapi, "ConvertSidToStringSidW")));
    const auto sddlToDescriptor = reinterpret_cast<SddlToDescriptor>(reinterpret_cast<void*>(
        GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorW")));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    HANDLE token = nullptr;
    if (openToken != nullptr && tokenInfo != nullptr && sidToString != nullptr && sddlToDescriptor != nullptr &&
        openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        alignas(8) unsigned char buffer[256];
        DWORD size = 0;
        LPWSTR sid = nullptr;
        if (tokenInfo(token, TokenUser, buffer, sizeof buffer, &size) &&
            sidToString(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
            if (!sddlToDescriptor(sddl.c_str(), 1, &descriptor, nullptr)) descriptor = nullptr;
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    return descriptor;
}

std::wstring InFolder(const PrivateFolder& folder, const std::string& name) {
    return Wide(folder.path + "\\" + name);
}

}  // namespace

bool OpenPrivateFolder(const std::string& utf8Path, PrivateFolder& folder, std::string& why) {
    if (utf8Path.empty() || HasNul(utf8Path)) {
        why = "the folder name is empty";
        return false;
    }
    const std::wstring path = Wide(utf8Path);
    if (path.empty()) {
        why = "the folder name is not UTF-8";
        return false;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = UserOnlyDescriptor();
    const BOOL created = CreateDirectoryW(path.c_str(), attributes.lpSecurityDescriptor ? &attributes : nullptr);
    const DWORD createError = created ? ERROR_SUCCESS : GetLastError();
    if (attributes.lpSecurityDescriptor != nullptr) LocalFree(attributes.lpSecurityDescriptor);
    if (!created && createError != ERROR_ALREADY_EXISTS) {
        why = "cannot create the folder (error " + std::to_string(createError) + ")";
        return false;
    }
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, which is then refused; no
    // FILE_SHARE_DELETE: the folder cannot be renamed or replaced while it is open.
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = "cannot open the folder (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        CloseHandle(handle);
        why = link ? "it is a symbolic link or junction" : "it is not a folder";
        return false;
    }
    folder.handle = reinterpret_cast<FileHandle>(handle);
    folder.path = utf8Path;
    return true;
}

void ClosePrivateFolder(PrivateFolder& folder) {
    if (folder.handle != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(folder.handle));
    folder.handle = kNoFile;
}

FileHandle CreatePrivateFile(const PrivateFolder& folder, const std::string& name) {
    // CREATE_NEW fails on any existing name, a link included; the file inherits the folder's
    // access list.
    HANDLE handle = CreateFileW(InFolder(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(handle);
}

bool ExistsInFolder(const PrivateFolder& folder, const std::string& name) {
    return GetFileAttributesW(InFolder(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RenameInFolder(const PrivateFolder& folder, const std::string& from, const std::string& to) {
    return MoveFileExW(InFolder(folder, from).c_str(), InFolder(folder, to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFromFolder(const PrivateFolder& folder, const std::string& name) {
    DeleteFileW(InFolder(folder, name).c_str());
}

bool WriteAll(FileHandle file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool SetFileLength(FileHandle file, std::uint64_t length) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

void CloseFile(FileHandle file) {
    if (file != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

void* MapFileWindow(FileHandle file, std::uint64_t offset, std::size_t size) {
    const std::uint64_t end = offset + size;
    // A mapping larger than the file extends it (and fails when the disk cannot hold it); the
    // view keeps the mapping alive after its handle is closed.
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(file), nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(end >> 32), static_cast<DWORD>(end), nullptr);
    if (mapping == nullptr) return nullptr;
    void* window =
        MapViewOfFile(mapping, FILE_MAP_WRITE, static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset), size);
    CloseHandle(mapping);
    return window;
}

void UnmapFileWindow(void* window, std::size_t) {
    if (window != nullptr) UnmapViewOfFile(window);
}

// The pages of a view come in as they are written: there is nothing to do ahead of that.
void PrefaultFileWindow(void*, std::size_t) {}
void ZeroFileRange(FileHandle, std::uint64_t, std::size_t) {}
bool CanPrefaultFileWindows() {
    return false;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

}  // namespace pptx::platform::os
