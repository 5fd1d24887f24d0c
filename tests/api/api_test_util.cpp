/*
 * Builds the input of the API tests and reads back what the library wrote. A fixture test calls
 * Create, which starts a document on a fresh path and remembers it, then makes its own API calls,
 * then calls Generate, which writes the package there and opens it; Part parses one part of the
 * result. The record builders start from zeroed structs, so a test sets only the fields it is
 * about.
 */
#include "api_test_util.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace pptx::test {

std::u16string U16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        int n;
        if (b < 0x80) {
            c = b;
            n = 1;
        } else if ((b >> 5) == 6) {
            // The lead byte gives its low bits and each later byte six more: "é" is C3 A9, so 3 <<
            // 6 | 0x29 = 0xE9.
            c = b & 0x1F;
            n = 2;
        } else if ((b >> 4) == 14) {
            c = b & 0x0F;
            n = 3;
        } else {
            c = b & 0x07;
            n = 4;
        }
        // The bound keeps a sequence cut off by the end of the text from being read past it.
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            // A surrogate pair carries the 20 bits left after the subtraction: U+1F600 gives
            // 0xF600, hence D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::filesystem::path TempPath(std::string_view name) {
    // Made on the first call and shared by the whole process; the process id keeps test programs
    // running side by side apart.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("pptxexport-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    // The number keeps paths distinct when tests ask for the same name: "1-out.pptx", then
    // "2-out.pptx".
    static int counter = 0;
    return dir / (std::to_string(++counter) + "-" + std::string(name));
}

namespace {
std::filesystem::path WriteSettings(std::string_view text) {
    auto path = TempPath("settings.txt");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // variable names it.
    std::ofstream(path) << text;
    return path;
}
}  // namespace

// Members are initialised in declaration order, so path_ must stay declared before env_, which
// reads it.
ScopedSettings::ScopedSettings(std::string_view text)
    : path_(WriteSettings(text)), env_("PPTXEXPORT_SETTINGS", path_.string()) {}

ScopedSettings::~ScopedSettings() {
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

_SECTIONFORMAT Page(std::int32_t widthTwips, std::int32_t heightTwips) {
    _SECTIONFORMAT page{};
    page.pageWidth = widthTwips;
    page.pageHeight = heightTwips;
    return page;
}

_BOX Box(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    _BOX box{};
    box.border = Border(2, 0, 0);
    box.topInset = box.bottomInset = box.rightInset = box.leftInset = PPTXEXPORT_INSET_NOT_WRITTEN;
    box.left = left;
    box.top = top;
    box.width = width;
    box.height = height;
    box.orientation = 0;
    box.fillColor = 0xFF000002u;
    return box;
}

_PARAGRAPHFORMAT Para(std::uint32_t flags) {
    _PARAGRAPHFORMAT p{};
    p.flags = flags;
    return p;
}

_CHARFORMAT Char(std::uint32_t flags) {
    _CHARFORMAT c{};
    c.flags = flags;
    c.pitchAndFamily = -1;
    return c;
}

_CHARFORMAT Sized(std::int32_t size) {
    // The record holds only a pointer to the name, so the string must outlive this call.
    static const std::u16string arial = u"Arial";
    _CHARFORMAT c = Char(PPTX_CF_SIZE);
    c.size = size;
    c.faceName = arial.c_str();
    return c;
}

BorderRecord Border(std::int32_t style, std::int32_t width, std::uint32_t color) {
    BorderRecord b{};
    b.style = style;
    b.width = width;
    b.color = color;
    return b;
}

void AddTextBoxWithText(const _BOX& box, std::initializer_list<std::u16string_view> paragraphs, _CHARFORMAT f) {
    _BOX b = box;
    AddTextBox(&b);
    for (std::u16string_view text : paragraphs) {
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        // A string_view need not end in a null character, but AddTextRun gets a bare pointer,
        // hence the copy.
        std::u16string t(text);
        // Each run gets its own copy, as the call takes a non-const pointer.
        _CHARFORMAT run = f;
        AddTextRun(t.c_str(), &run);
        ExitParagraph();
    }
    AddTextBoxFinished();
}

PackageReader GenerateAndRead(const std::filesystem::path& path) {
    // A failed expectation does not stop the test, so the file is still opened afterwards.
    EXPECT_TRUE(GenerateOOXMLDocument());
    return PackageReader::FromFile(path);
}

XmlDoc Part(const PackageReader& package, std::string_view name) {
    return XmlDoc(package.Read(name), name);
}

testing::AssertionResult ThrowsZaterr(const std::function<void()>& body) {
    try {
        body();
    } catch (ZATERR e) {
        // Only this value passes; another ZATERR, another exception type and a normal return each
        // fail with their own message.
        if (e == ZATERR_EXPORT) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "ZATERR with value " << std::hex << static_cast<std::uint32_t>(e);
    } catch (...) {
        return testing::AssertionFailure() << "an exception of another type";
    }
    return testing::AssertionFailure() << "no exception";
}

void ApiTest::SetUp() {}

void ApiTest::TearDown() {
    // Leave no document in progress for the next test: a new document discards it, and a
    // null path leaves that one without a package.
    CreateOOXMLDocument(nullptr, 0);
}

std::filesystem::path ApiTest::Create(std::string_view name) {
    path_ = TempPath(name);
    std::u16string p = U16(path_.string());
    EXPECT_TRUE(CreateOOXMLDocument(p.c_str(), 0));
    return path_;
}

PackageReader ApiTest::Generate() {
    return GenerateAndRead(path_);
}

}  // namespace pptx::test
