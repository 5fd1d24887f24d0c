// What differs on Windows, run under Wine: UTF-16 file names, 64-bit offsets, the settings path
// from the UTF-16 environment, the delete-pending state of an open destination, the system
// ANSI code page, locale names against the system's, and I/O faults through the DLL (reached
// through the MinGW forwarding layer, which turns its error into a GCC throw).
#include <gtest/gtest.h>
#include <pptxexport/pptxexport.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "package/io_target.h"
#include "platform/file.h"
#include "platform/locale.h"
#include "platform/os.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using pptx::platform::os::PathState;

// A fresh folder in the current one (the test runs in its own work folder).
fs::path Folder(const fs::path& name) {
    const fs::path folder = fs::current_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- file names --------------------------------------------------------------------------------

TEST(WindowsFiles, NonAsciiNamesAreTheirUtf16Names) {
    const fs::path folder = Folder("names");
    for (const char8_t* name :
         {u8"f\u00f6lie.pptx", u8"\u0444\u0430\u0439\u043b.pptx", u8"\u8868.pptx", u8"emoji-\U0001F600.pptx"}) {
        const fs::path path = folder / fs::path(name);
        std::FILE* file = pptx::platform::os::OpenFile(Utf8(path), "wb");
        ASSERT_NE(file, nullptr) << Utf8(path);
        std::fputs("x", file);
        std::fclose(file);
        // The same name read back through the UTF-16 directory listing.
        EXPECT_TRUE(fs::exists(path)) << Utf8(path);
        EXPECT_EQ(pptx::platform::os::Examine(Utf8(path)), PathState::kWritableFile);
    }
    std::vector<std::u8string> listed;
    for (const auto& entry : fs::directory_iterator(folder)) listed.push_back(entry.path().filename().u8string());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::u8string>{u8"emoji-\U0001F600.pptx", u8"f\u00f6lie.pptx",
                                                  u8"\u0444\u0430\u0439\u043b.pptx", u8"\u8868.pptx"}));
}

TEST(WindowsFiles, ExamineTellsAbsentWritableAndOther) {
    const fs::path folder = Folder("examine");
    const fs::path absent = folder / u8"n\u00e9ant.pptx";
    const fs::path file = folder / u8"\u00e9crit.pptx";
    const fs::path readOnly = folder / u8"lecture-seule.pptx";
    std::ofstream(file) << "x";
    std::ofstream(readOnly) << "x";
    ASSERT_EQ(_wchmod(readOnly.c_str(), _S_IREAD), 0);
    EXPECT_EQ(pptx::platform::os::Examine(Utf8(absent)), PathState::kAbsent);
    EXPECT_EQ(pptx::platform::os::Examine(Utf8(file)), PathState::kWritableFile);
    EXPECT_EQ(pptx::platform::os::Examine(Utf8(readOnly)), PathState::kOther);
    EXPECT_EQ(pptx::platform::os::Examine(Utf8(folder)), PathState::kOther);
    EXPECT_EQ(pptx::platform::os::Examine(Utf8(folder / "missing" / "x.pptx")), PathState::kAbsent);
    EXPECT_TRUE(pptx::platform::IsStreamFile(Utf8(file)));
    EXPECT_FALSE(pptx::platform::IsStreamFile(Utf8(readOnly)));
    EXPECT_FALSE(pptx::platform::IsStreamFile(Utf8(folder / "a*b.pptx")));
    _wchmod(readOnly.c_str(), _S_IREAD | _S_IWRITE);
}

// Offsets past 2 GiB and 4 GiB (MinGW's off_t is 32-bit): a sparse file, so little disk is used.
TEST(WindowsFiles, FileTargetSeeksWritesAndTrimsBeyondFourGiB) {
    const fs::path folder = Folder("large");
    const fs::path path = folder / "large.bin";
    auto target = pptx::package::FileTarget::Open(Utf8(path));
    ASSERT_NE(target, nullptr);
    constexpr std::uint64_t kFar = (std::uint64_t{4} << 30) + 12345;  // 4 GiB + 12345
    ASSERT_EQ(target->Seek(kFar), static_cast<std::int64_t>(kFar));
    ASSERT_EQ(target->Write("PK", 2), 2u);
    EXPECT_EQ(target->Length(), kFar + 2);
    ASSERT_EQ(target->Seek(kFar), static_cast<std::int64_t>(kFar));
    char back[2] = {};
    ASSERT_EQ(target->Read(back, 2), 2u);
    EXPECT_EQ(std::string(back, 2), "PK");
    ASSERT_EQ(target->Trim((std::uint64_t{3} << 30) - 1), 0);  // 3 GiB - 1, past 2 GiB
    EXPECT_EQ(target->Length(), (std::uint64_t{3} << 30) - 1);
    EXPECT_EQ(target->Close(), 0);
    EXPECT_EQ(fs::file_size(path), (std::uint64_t{3} << 30) - 1);
    fs::remove(path);
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A destination deleted while it is written: Windows keeps the file until its last handle
// closes, delete-pending; the close must report that the package is nowhere.
TEST(WindowsFiles, DeletePendingDestinationFailsTheClose) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine reports no delete-pending state (its FileStandardInformation leaves "
                        "DeletePending false and the link count at 1 until the last close)";
    }
    const fs::path folder = Folder("deleted");
    const fs::path path = folder / u8"gel\u00f6scht.pptx";
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    ASSERT_GE(descriptor, 0);
    std::FILE* file = _fdopen(descriptor, "w+b");
    ASSERT_NE(file, nullptr);
    std::fputs("PK", file);
    EXPECT_FALSE(pptx::platform::os::WasDeleted(file));
    ASSERT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
    EXPECT_TRUE(pptx::platform::os::WasDeleted(file));
    std::fclose(file);
    EXPECT_FALSE(fs::exists(path));
}

// A package that failed is removed through its UTF-16 name, and only while the name is still
// the file the package wrote: a file renamed over it stays.
TEST(WindowsFiles, RemoveIfSameRemovesOnlyTheFileWritten) {
    const fs::path folder = Folder("removed");
    const fs::path path = folder / u8"fehlgeschlagen-\u00e9.pptx";
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "renamed over" : "the file written");
        std::FILE* file = pptx::platform::os::OpenFile(Utf8(path), "w+b");
        ASSERT_NE(file, nullptr);
        const pptx::platform::os::FileIdentity identity = pptx::platform::os::Identify(file);
        ASSERT_TRUE(identity.known);
        std::fputs("PK", file);
        std::fclose(file);
        if (replaced) {
            const fs::path other = folder / "other.txt";
            std::ofstream(other) << "the caller's";
            fs::rename(other, path);
        }
        EXPECT_EQ(pptx::platform::os::RemoveIfSame(Utf8(path), identity), !replaced);
        EXPECT_EQ(fs::exists(path), replaced);
        if (replaced) {
            EXPECT_EQ(ReadAll(path), "the caller's");
        }
    }
}

// ---- environment and settings -------------------------------------------------------------

TEST(WindowsEnvironment, SettingsFileNamedInUtf16) {
    const fs::path folder = Folder(u8"r\u00e9glages");
    const fs::path settings = folder / u8"\u8a2d\u5b9a.txt";
    std::ofstream(settings) << "Global.MaxOOXMLMemFileSizeGB=77\n";
    ASSERT_EQ(_wputenv_s(L"PPTXEXPORT_SETTINGS", settings.c_str()), 0);
    EXPECT_EQ(pptx::platform::SettingGetInt("Global.MaxOOXMLMemFileSizeGB"), 77);
    ASSERT_EQ(_wputenv_s(L"PPTXEXPORT_SETTINGS", L""), 0);
    EXPECT_EQ(pptx::platform::SettingGetInt("Global.MaxOOXMLMemFileSizeGB"), std::nullopt);
}

TEST(WindowsEnvironment, EnvironmentValuesAreUtf8) {
    ASSERT_EQ(_wputenv_s(L"PPTX_WINDOWS_TEST_VALUE", L"\u00e9t\u00e9 \u8868"), 0);
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_VALUE"),
              std::string("\xC3\xA9t\xC3\xA9 \xE8\xA1\xA8"));
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_UNSET"), std::nullopt);
}

// A host may set the environment through kernel32 (SetEnvironmentVariableW), which msvcrt's
// copy of it never sees: the library reads the live environment.
TEST(WindowsEnvironment, LiveEnvironmentIsRead) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTX_WINDOWS_TEST_LIVE", L"v\u00e9 \u8868"));
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_LIVE"), std::string("v\xC3\xA9 \xE8\xA1\xA8"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTX_WINDOWS_TEST_LIVE", L""));
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_LIVE"), std::string());
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTX_WINDOWS_TEST_LIVE", nullptr));
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_LIVE"), std::nullopt);
    // Longer than any first guess of the buffer.
    const std::wstring longValue(5000, L'x');
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTX_WINDOWS_TEST_LIVE", longValue.c_str()));
    EXPECT_EQ(pptx::platform::os::Environment("PPTX_WINDOWS_TEST_LIVE"), std::string(5000, 'x'));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTX_WINDOWS_TEST_LIVE", nullptr));
}

TEST(WindowsClock, CurrentTimeIsSixtyFourBit) {
    static_assert(sizeof(pptx::platform::os::CurrentTime()) == 8);
    // 2026-12-01 or later: a 32-bit time would still pass today, so this checks only the call.
    EXPECT_GT(pptx::platform::os::CurrentTime(), 1795000000);
}

// ---- the ANSI code page ------------------------------------------------------------------------

// Bytes whose character differs between the code pages the tests run under. The test is run
// once per code page (Wine takes it from LANG); PPTX_EXPECTED_ACP says which one it must be.
struct AnsiCase {
    UINT codePage;
    unsigned char byte;
    const char* utf8;
};
constexpr AnsiCase kAnsiCases[] = {
    {1252, 0x95, "\xE2\x80\xA2"},                            // bullet
    {1252, 0xA7, "\xC2\xA7"},                                // section sign
    {1252, 0x80, "\xE2\x82\xAC"},                            // euro sign
    {1252, 0xC0, "\xC3\x80"},                                // A with grave
    {1251, 0x95, "\xE2\x80\xA2"},                            // bullet
    {1251, 0xC0, "\xD0\x90"},                                // Cyrillic A
    {1251, 0xA7, "\xC2\xA7"},     {1251, 0x80, "\xD0\x82"},  // Cyrillic DJE
    {1250, 0x95, "\xE2\x80\xA2"}, {1250, 0x8A, "\xC5\xA0"},  // S with caron
    {1250, 0xC0, "\xC5\x94"},                                // R with acute
};

TEST(WindowsAnsi, BulletCharactersFollowTheSystemCodePage) {
    const char* expected = std::getenv("PPTX_EXPECTED_ACP");
    ASSERT_NE(expected, nullptr) << "the test names the code page it runs under";
    const UINT codePage = GetACP();
    ASSERT_EQ(codePage, static_cast<UINT>(std::atoi(expected)));
    int checked = 0;
    for (const AnsiCase& c : kAnsiCases) {
        if (c.codePage != codePage) continue;
        EXPECT_EQ(pptx::platform::Utf8FromAnsiByte(c.byte), c.utf8) << "byte 0x" << std::hex << int{c.byte};
        const char text[] = {'>', static_cast<char>(c.byte), '<', '\0'};
        EXPECT_EQ(pptx::platform::Utf8FromAnsi(text), std::string(">") + c.utf8 + "<");
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no cases for code page " << codePage;
}

// ---- locale names ------------------------------------------------------------------------------

// The names the tests and examples use: our table and the system's LCIDToLocaleName agree.
TEST(WindowsLocale, TableAgreesWithTheSystem) {
    for (const std::uint32_t lcid :
         {0x0409u, 0x0809u, 0x0407u, 0x0807u, 0x040Cu, 0x0C0Cu, 0x0419u, 0x0411u, 0x0412u, 0x0804u, 0x0404u, 0x0C04u,
          0x0401u, 0x040Du, 0x0C0Au, 0x080Au, 0x0416u, 0x0816u, 0x0414u, 0x0814u, 0x0415u, 0x0410u, 0x0413u, 0x041Du}) {
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        const int length = LCIDToLocaleName(lcid, name, LOCALE_NAME_MAX_LENGTH, 0);
        ASSERT_GT(length, 0) << std::hex << lcid;
        const std::u16string system(name, name + length - 1);
        EXPECT_EQ(pptx::platform::LocaleNameFromLcid(lcid), pptx::platform::Utf8FromUtf16(system)) << std::hex << lcid;
    }
}

// ---- I/O faults through the DLL ----------------------------------------------------------------

// One small document; false when CreateOOXMLDocument or GenerateOOXMLDocument said false.
bool WriteDocument(const fs::path& path, int pictures = 0) {
    const std::u16string path16 = path.u16string();
    if (!CreateOOXMLDocument(path16.c_str(), 0)) return false;
    _SECTIONFORMAT page{0, 12240, 15840};
    AddSection(&page);
    static std::vector<unsigned char> noise = [] {
        // Incompressible bytes stand for a picture: the media part is stored as it is.
        std::vector<unsigned char> bytes(1 << 20);
        std::uint32_t x = 2463534242u;
        for (unsigned char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        bytes[0] = 0xFF;
        bytes[1] = 0xD8;
        return bytes;
    }();
    for (int i = 0; i < pictures; ++i) {
        _PICTUREFORMAT picture{};
        picture.left = 1440;
        picture.top = 1440;
        picture.width = 2880;
        picture.height = 2880;
        AddPicture(&picture);
        AddPictureStream(noise.data(), static_cast<unsigned long>(noise.size()), IMF_FORMAT_JPEG);
    }
    ExitSection();
    return GenerateOOXMLDocument();
}

TEST(WindowsIoFaults, UnwritableDestinationGivesFalseFromCreate) {
    const fs::path folder = Folder("unwritable");
    // A folder that does not exist: the file cannot be created.
    EXPECT_FALSE(CreateOOXMLDocument((folder / u8"absent" / u8"f\u00f6lie.pptx").u16string().c_str(), 0));
    // The next document is unaffected.
    EXPECT_TRUE(WriteDocument(folder / u8"f\u00f6lie.pptx"));
    EXPECT_EQ(ReadAll(folder / u8"f\u00f6lie.pptx").substr(0, 4), std::string("PK\x03\x04", 4));
}

TEST(WindowsIoFaults, MemoryImageOverflowLeavesTheDestinationUntouched) {
    const fs::path folder = Folder("overflow");
    const fs::path settings = folder / "settings.txt";
    std::ofstream(settings) << "Global.MaxOOXMLMemFileSizeGB=1\n";  // 1 MiB
    ASSERT_EQ(_wputenv_s(L"PPTXEXPORT_SETTINGS", settings.c_str()), 0);
    // A read-only destination takes the memory image; it is never touched when the image
    // overflows (two pictures of 1 MiB).
    const fs::path destination = folder / u8"gesch\u00fctzt.pptx";
    std::ofstream(destination) << "keep me";
    ASSERT_EQ(_wchmod(destination.c_str(), _S_IREAD), 0);
    ASSERT_FALSE(pptx::platform::IsStreamFile(Utf8(destination)));
    EXPECT_FALSE(WriteDocument(destination, 2));
    EXPECT_EQ(ReadAll(destination), "keep me");
    // A package that fits is delivered where the read-only file can be opened for writing (Wine
    // run as root opens it); where it cannot, the result is false and the file is untouched.
    if (WriteDocument(destination, 0)) {
        EXPECT_EQ(ReadAll(destination).substr(0, 4), std::string("PK\x03\x04", 4));
    } else {
        EXPECT_EQ(ReadAll(destination), "keep me");
    }
    _wchmod(destination.c_str(), _S_IREAD | _S_IWRITE);
    // The NUL device is no regular file: it takes the memory image and can be written, so a
    // small package is delivered and an overflowing one is not.
    EXPECT_EQ(pptx::platform::os::Examine("NUL"), PathState::kOther);
    EXPECT_TRUE(WriteDocument("NUL", 0));
    EXPECT_FALSE(WriteDocument("NUL", 2));
    ASSERT_EQ(_wputenv_s(L"PPTXEXPORT_SETTINGS", L""), 0);
}

TEST(WindowsEnvironment, DllReadsSettingsFromTheLiveEnvironment) {
    const fs::path folder = Folder("live-settings");
    const fs::path settings = folder / "settings.txt";
    std::ofstream(settings) << "Global.MaxOOXMLMemFileSizeGB=1\n";  // 1 MiB: a 1 MiB picture overflows
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTXEXPORT_SETTINGS", settings.c_str()));
    EXPECT_FALSE(WriteDocument("NUL", 1));
    ASSERT_TRUE(SetEnvironmentVariableW(L"PPTXEXPORT_SETTINGS", nullptr));
    EXPECT_TRUE(WriteDocument("NUL", 1));
}

// No file name on Windows holds a '*': such a destination could never be delivered, and
// CreateOOXMLDocument refuses it at once; nothing is written. The next document is unaffected.
TEST(WindowsDestinations, PathWithStarIsRefused) {
    const fs::path folder = Folder("star");
    const std::u16string base = folder.u16string();
    const std::u16string cases[] = {
        base + u"\\out*.pptx",           // a star in the file name
        base + u"\\*",                   // the star alone
        base + u"\\sub*\\f\u00f6lie.pptx",  // a star in a folder name
        u"*" + base + u"\\out.pptx",     // the star first
    };
    for (const std::u16string& path : cases) {
        EXPECT_FALSE(CreateOOXMLDocument(path.c_str(), 0)) << fs::path(path).string();
        EXPECT_THROW(GenerateOOXMLDocument(), ZATERR) << "the refused document has no package";
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(WriteDocument(folder / "out.pptx"));
}

// The library leaves the state of the host's C runtime alone: msvcrt's rand() sequence on the
// calling thread is the same with a document written in between.
TEST(WindowsHostState, RandSequenceIsNotReseeded) {
    const auto sequence = [] {
        std::vector<int> values;
        for (int i = 0; i < 8; ++i) values.push_back(std::rand());
        return values;
    };
    std::srand(4242);
    const std::vector<int> expected = sequence();
    std::srand(4242);
    ASSERT_TRUE(WriteDocument(Folder("rand") / "first.pptx"));
    ASSERT_TRUE(WriteDocument(fs::current_path() / "rand" / "second.pptx"));
    EXPECT_EQ(sequence(), expected);
}

TEST(WindowsIoFaults, MisuseRaisesZaterrThroughTheForwardingLayer) {
    try {
        GenerateOOXMLDocument();  // ends any document a test above left open
    } catch (ZATERR) {
    }
    try {
        ExitSection();
        ADD_FAILURE() << "ExitSection without a document returned";
    } catch (ZATERR e) {
        EXPECT_EQ(e, ZATERR_EXPORT);
    }
    EXPECT_TRUE(WriteDocument(Folder("after-misuse") / "ok.pptx"));
}

}  // namespace
