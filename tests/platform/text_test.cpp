#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <libxml/parser.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// An independent converter: glibc's iconv. Gives nothing when iconv rejects the input.
std::optional<std::string> Iconv(const char* from, const std::string& input) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(input.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t u : text) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// True when libxml2 parses the text as the content of an element.
bool IsWellFormedContent(const std::string& utf8) {
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>" + utf8 + "</t>";
    xmlDocPtr doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
}

struct Utf16Case {
    const char* name;
    std::u16string input;
    std::string expected;
};

TEST(Utf8FromUtf16, ConvertsAndReplacesAsXmlRequires) {
    const std::vector<Utf16Case> cases = {
        {"empty", u"", ""},
        {"ascii", u"Hello, world", "Hello, world"},
        {"tab, line feed, carriage return kept", u"a\tb\nc\rd", "a\tb\nc\rd"},
        {"two-byte", u"\u00E9\u00DF", "\xC3\xA9\xC3\x9F"},
        {"three-byte", u"\u20AC\u4E2D", "\xE2\x82\xAC\xE4\xB8\xAD"},
        {"surrogate pair joined", u"x\U0001F600y", "x\xF0\x9F\x98\x80y"},
        {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate at end", std::u16string{u'a', char16_t(0xD83D)}, "a" + kReplacement},
        {"lone high surrogate before text", std::u16string{char16_t(0xD83D), u'b'}, kReplacement + "b"},
        {"lone low surrogate", std::u16string{u'a', char16_t(0xDE00), u'b'}, "a" + kReplacement + "b"},
        {"two high surrogates then low", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         kReplacement + "\xF0\x9F\x98\x80"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, kReplacement + kReplacement},
        {"U+0001", u"a\u0001b", "a" + kReplacement + "b"},
        {"vertical tab", u"a\u000Bb", "a" + kReplacement + "b"},
        {"form feed", u"a\u000Cb", "a" + kReplacement + "b"},
        {"escape and unit separator", u"\u001B\u001F", kReplacement + kReplacement},
        {"U+FFFE and U+FFFF", u"\uFFFE\uFFFF", kReplacement + kReplacement},
        {"U+FFFD itself and U+FFFC", u"\uFFFD\uFFFC", kReplacement + "\xEF\xBF\xBC"},
        {"DEL and C1 controls are XML characters", u"\u007F\u0085\u009F", "\x7F\xC2\x85\xC2\x9F"},
        {"control after non-ASCII", u"\u00E9\u0002", "\xC3\xA9" + kReplacement},
    };
    for (const Utf16Case& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(std::u16string_view(c.input)), c.expected) << c.name;
    }
}

TEST(Utf8FromUtf16, SpecialUnitAtEveryPositionOfAsciiText) {
    // The ASCII fast path takes several units at once; a unit it must not take may sit anywhere.
    struct Unit {
        char16_t unit;
        std::string utf8;
    };
    const std::vector<Unit> units = {
        {0x01, kReplacement},   {0x09, "\t"},
        {0x0A, "\n"},           {0x0D, "\r"},
        {0x1F, kReplacement},   {0x20, " "},
        {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},     {0x20AC, "\xE2\x82\xAC"},
        {0xD83D, kReplacement}, {0xFFFF, kReplacement},
    };
    const std::u16string ascii = u"abcdefghijklm";
    for (const Unit& u : units) {
        for (std::size_t at = 0; at <= ascii.size(); ++at) {
            std::u16string text = ascii;
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), u.unit);
            const std::string expected = "abcdefghijklm";
            EXPECT_EQ(Utf8FromUtf16(std::u16string_view(text)), expected.substr(0, at) + u.utf8 + expected.substr(at))
                << std::hex << unsigned(u.unit) << " at " << std::dec << at;
        }
    }
}

TEST(Utf8FromUtf16, NulTerminatedFormStopsAtNulAndAcceptsNull) {
    const char16_t text[] = {u'a', u'\u00E9', 0, u'b', 0};
    EXPECT_EQ(Utf8FromUtf16(text), "a\xC3\xA9");
    EXPECT_EQ(Utf8FromUtf16(static_cast<const char16_t*>(nullptr)), "");
    // An embedded NUL in a sized view is not an XML character.
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(text, 4)), "a\xC3\xA9" + kReplacement + "b");
}

// The units before the NUL, counted from every start address a text may have (every unit's
// place in a 32-byte stretch) and every length, in the middle of memory and with the NUL in the
// last unit before a page that cannot be read.
// A page that can be written, followed by one that cannot be read.
class PageBeforeAGuard {
public:
    PageBeforeAGuard() {
        void* two = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (two != MAP_FAILED && mprotect(static_cast<unsigned char*>(two) + size, size, PROT_NONE) == 0) {
            bytes = static_cast<unsigned char*>(two);
        }
    }
    ~PageBeforeAGuard() {
        if (bytes != nullptr) munmap(bytes, 2 * size);
    }
    const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    unsigned char* bytes = nullptr;  // null when the pages could not be had
};

TEST(Utf16Units, CountsToTheNulFromAnyAddressUpToAnUnreadablePage) {
    EXPECT_EQ(Utf16Units(nullptr), 0u);
    const PageBeforeAGuard pages;
    ASSERT_NE(pages.bytes, nullptr);
    unsigned char* const two = pages.bytes;
    const std::size_t page = pages.size;
    for (std::size_t units = 0; units <= 40; ++units) {
        for (std::size_t shift = 0; shift < 32; shift += 2) {
            // In the middle of the first page: other units (never NUL) on both sides.
            std::memset(two, 0x41, page);
            unsigned char* at = two + 1024 + shift;
            std::memset(at + 2 * units, 0, 2);
            EXPECT_EQ(Utf16Units(reinterpret_cast<const char16_t*>(at)), units) << units << " units, shift " << shift;
        }
        // The NUL in the page's last two bytes.
        std::memset(two, 0x41, page);
        unsigned char* at = two + page - 2 * (units + 1);
        std::memset(at + 2 * units, 0, 2);
        EXPECT_EQ(Utf16Units(reinterpret_cast<const char16_t*>(at)), units) << units << " units at the page's end";
    }
}

// Every length up to 40 units, with every unit below 0x100 (0xFF among them) or with one unit of
// 0x100 or more at any place: true and the units as bytes, or false. The texts end at a page
// that cannot be read, so that no unit past the last is touched.
TEST(PackLatin1, PacksTextBelow0x100AndRefusesAnyOtherUnitAnywhere) {
    const PageBeforeAGuard pages;
    ASSERT_NE(pages.bytes, nullptr);
    unsigned char* const two = pages.bytes;
    const std::size_t page = pages.size;
    for (std::size_t units = 0; units <= 40; ++units) {
        auto* text = reinterpret_cast<char16_t*>(two + page - 2 * units);
        for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(i % 3 == 0 ? 0xFF : 0x20 + i);
        std::vector<unsigned char> out(units + 1, 0xAA);
        ASSERT_TRUE(PackLatin1(text, units, out.data())) << units;
        for (std::size_t i = 0; i < units; ++i) ASSERT_EQ(out[i], text[i]) << units << " units, unit " << i;
        EXPECT_EQ(out[units], 0xAA) << "written past the units";
        for (std::size_t bad = 0; bad < units; ++bad) {
            for (const char16_t unit : {char16_t(0x100), char16_t(0x416), char16_t(0xD800), char16_t(0xFFFF)}) {
                const char16_t kept = text[bad];
                text[bad] = unit;
                EXPECT_FALSE(PackLatin1(text, units, out.data())) << units << " units, " << std::hex << static_cast<unsigned>(unit) << " at " << bad;
                text[bad] = kept;
            }
        }
    }
}

TEST(Utf8FromUtf16, EveryCodeUnitMatchesIconvOrIsReplaced) {
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        const std::u16string text(1, static_cast<char16_t>(u));
        const std::string converted = Utf8FromUtf16(std::u16string_view(text));
        if (IsXmlChar(u)) {
            const std::optional<std::string> reference = Iconv("UTF-16LE", Utf16LeBytes(text));
            ASSERT_TRUE(reference.has_value()) << std::hex << u;
            ASSERT_EQ(converted, *reference) << std::hex << u;
        } else {
            ASSERT_EQ(converted, kReplacement) << std::hex << u;
        }
    }
}

TEST(Utf8FromUtf16, AnySequenceOfCodeUnitsGivesWellFormedXml) {
    // Every code unit, in an order that puts high surrogates before low ones, before other
    // units and at the end, so that pairs, lone halves and controls all occur.
    std::u16string text;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        text.push_back(static_cast<char16_t>(u));
        text.push_back(static_cast<char16_t>(0xFFFF - u));
    }
    text.push_back(char16_t(0xD800));
    const std::string converted = Utf8FromUtf16(std::u16string_view(text));
    // Escape the characters XML reserves so only the character check of the parser is at stake.
    std::string escaped;
    for (char ch : converted) {
        if (ch == '<')
            escaped += "&lt;";
        else if (ch == '&')
            escaped += "&amp;";
        else
            escaped.push_back(ch);
    }
    EXPECT_TRUE(IsWellFormedContent(escaped));
    EXPECT_EQ(XmlSafeUtf8(converted), converted);
    // The check itself rejects what the conversion must never let through.
    EXPECT_FALSE(
        IsWellFormedContent("a\x01"
                            "b"));
    EXPECT_FALSE(IsWellFormedContent("\xEF\xBF\xBE"));
}

TEST(Utf8FromAnsi, Windows1252MatchesIconvAndMapsUndefinedBytesToC1Controls) {
    const std::vector<unsigned char> undefined = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    for (unsigned byte = 1; byte <= 0xFF; ++byte) {
        const std::string converted = Utf8FromAnsiByte(static_cast<unsigned char>(byte));
        const char text[2] = {static_cast<char>(byte), 0};
        EXPECT_EQ(Utf8FromAnsi(text), converted) << std::hex << byte;
        if (byte < 0x20 && byte != 0x09 && byte != 0x0A && byte != 0x0D) {
            EXPECT_EQ(converted, kReplacement) << std::hex << byte;
        } else if (std::find(undefined.begin(), undefined.end(), byte) != undefined.end()) {
            // As the system conversion does: U+0081 and so on, two UTF-8 bytes C2 xx.
            EXPECT_EQ(converted, std::string({'\xC2', static_cast<char>(byte)})) << std::hex << byte;
        } else {
            const std::optional<std::string> reference = Iconv("WINDOWS-1252", std::string(1, char(byte)));
            ASSERT_TRUE(reference.has_value()) << std::hex << byte;
            EXPECT_EQ(converted, *reference) << std::hex << byte;
        }
    }
}

TEST(Utf8FromAnsi, KnownBytesAndStrings) {
    EXPECT_EQ(Utf8FromAnsiByte(0x80), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Utf8FromAnsiByte(0x95), "\xE2\x80\xA2");  // bullet
    EXPECT_EQ(Utf8FromAnsiByte(0x81), "\xC2\x81");
    EXPECT_EQ(Utf8FromAnsiByte(0xA7), "\xC2\xA7");  // section sign
    EXPECT_EQ(Utf8FromAnsiByte(0xFF), "\xC3\xBF");
    EXPECT_EQ(Utf8FromAnsiByte('.'), ".");
    EXPECT_EQ(Utf8FromAnsiByte(0), kReplacement);
    EXPECT_EQ(Utf8FromAnsi("Caf\xE9 \x93q\x94\x0B"), "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D" + kReplacement);
    EXPECT_EQ(Utf8FromAnsi(nullptr), "");
    EXPECT_EQ(Utf8FromAnsi(""), "");
}

struct BytesCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(XmlSafeUtf8, ReplacesInvalidSequencesAndForbiddenCharacters) {
    const std::string R = kReplacement;
    const std::vector<BytesCase> cases = {
        {"empty", "", ""},
        {"valid text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\tz",
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\tz"},
        {"stray continuation byte", "a\x80z", "a" + R + "z"},
        {"two stray continuation bytes", "\x80\xBF", R + R},
        {"lead byte at end", "a\xC3", "a" + R},
        {"truncated three-byte sequence", "\xE2\x82z", R + "z"},
        {"truncated four-byte sequence at end", "\xF0\x9F\x98", R},
        {"overlong two-byte C0 80", "\xC0\x80", R + R},
        {"overlong three-byte E0 80 80", "\xE0\x80\x80", R + R + R},
        {"overlong four-byte F0 80 80 80", "\xF0\x80\x80\x80", R + R + R + R},
        {"encoded surrogate ED A0 80", "\xED\xA0\x80", R + R + R},
        {"ED 9F BF is U+D7FF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"F5 and FF never appear", "\xF5\xFF", R + R},
        {"control byte", "a\x01z", "a" + R + "z"},
        {"NUL byte", std::string("a\0z", 3), "a" + R + "z"},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", R + R},
        {"U+FFFD kept", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"Latin-1 byte in ASCII text", "Caf\xE9!", "Caf" + R + "!"},
        {"misfit byte starts the next character", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
    };
    for (const BytesCase& c : cases) {
        EXPECT_EQ(XmlSafeUtf8(c.input), c.expected) << c.name;
    }
}

TEST(AppendXmlSafeUtf8, EncodesAllowedAndReplacesForbidden) {
    std::string out = "x";
    for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\u0000', U'\u000C', char32_t(0xD800), U'\uFFFF',
                       char32_t(0x110000)}) {
        AppendXmlSafeUtf8(out, c);
    }
    EXPECT_EQ(out, "xA\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + kReplacement + kReplacement + kReplacement +
                       kReplacement + kReplacement);
}

}  // namespace
}  // namespace pptx::platform

namespace pptx::platform {
namespace {

// File names are not XML: controls stay, only unpaired surrogates (no UTF-8 form) are replaced.
TEST(Utf8PathFromUtf16, KeepsWhatFileNamesMayHold) {
    const char16_t path[] = {u'/', u't', 0x0001, u'x', 0xD83D, 0xDE00, u'-', 0xDC00, u'.', 0x00E9, 0};
    EXPECT_EQ(Utf8PathFromUtf16(path), "/t\x01x\xF0\x9F\x98\x80-\xEF\xBF\xBD.\xC3\xA9");
    EXPECT_EQ(Utf8PathFromUtf16(nullptr), "");
    const char16_t loneHigh[] = {u'a', 0xD800, 0};
    EXPECT_EQ(Utf8PathFromUtf16(loneHigh), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace pptx::platform
