#include "platform/scripts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace pptx::platform {

namespace {

constexpr std::array<CodeRange, 14> kEastAsian = {{
    {0x1100, 0x11FF},    // Hangul Jamo
    {0x2E80, 0x2FDF},    // CJK Radicals Supplement, Kangxi Radicals
    {0x2FF0, 0x31FF},    // Ideographic Description, CJK Symbols and Punctuation, Hiragana, Katakana,
                         // Bopomofo, Hangul Compatibility Jamo, Kanbun, CJK Strokes, Katakana extensions
    {0x3200, 0x4DBF},    // Enclosed CJK Letters and Months, CJK Compatibility, CJK Extension A
    {0x4E00, 0x9FFF},    // CJK Unified Ideographs
    {0xA000, 0xA4CF},    // Yi Syllables, Yi Radicals
    {0xA960, 0xA97F},    // Hangul Jamo Extended-A
    {0xAC00, 0xD7FF},    // Hangul Syllables, Hangul Jamo Extended-B
    {0xF900, 0xFAFF},    // CJK Compatibility Ideographs
    {0xFE10, 0xFE1F},    // Vertical Forms
    {0xFE30, 0xFE4F},    // CJK Compatibility Forms
    {0xFF00, 0xFFEF},    // Halfwidth and Fullwidth Forms
    {0x1B000, 0x1B16F},  // Kana Supplement, Kana Extended-A, Small Kana Extension
    {0x20000, 0x3FFFD},  // CJK Extensions B and later, CJK Compatibility Ideographs Supplement
}};

constexpr std::array<CodeRange, 10> kComplex = {{
    {0x0590, 0x08FF},  // Hebrew, Arabic, Syriac, Arabic Supplement, Thaana, N'Ko, Samaritan, Mandaic,
                       // Syriac Supplement, Arabic Extended-B and -A
    {0x0900, 0x0DFF},  // Devanagari, Bengali, Gurmukhi, Gujarati, Oriya, Tamil, Telugu, Kannada,
                       // Malayalam, Sinhala
    {0x0E00, 0x0EFF},  // Thai, Lao
    {0x0F00, 0x0FFF},  // Tibetan
    {0x1000, 0x109F},  // Myanmar
    {0x1780, 0x17FF},  // Khmer
    {0x19E0, 0x19FF},  // Khmer Symbols
    {0xFB1D, 0xFB4F},  // Hebrew presentation forms
    {0xFB50, 0xFDFF},  // Arabic Presentation Forms-A
    {0xFE70, 0xFEFE},  // Arabic Presentation Forms-B (not U+FEFF)
}};

bool In(std::span<const CodeRange> ranges, char32_t c) {
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

}  // namespace

std::span<const CodeRange> EastAsianRanges() {
    return kEastAsian;
}

std::span<const CodeRange> ComplexScriptRanges() {
    return kComplex;
}

TextScripts ScriptsOf(std::string_view utf8) {
    TextScripts scripts;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const unsigned char* const end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {  // ASCII: neither
            ++p;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || end - p < length) {
            ++p;
            continue;
        }
        char32_t c = lead & (0x7F >> length);
        bool valid = true;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (p[i] & 0x3F);
        }
        if (!valid) {
            ++p;
            continue;
        }
        p += length;
        if (!scripts.eastAsian && In(kEastAsian, c)) scripts.eastAsian = true;
        if (!scripts.complexScript && In(kComplex, c)) scripts.complexScript = true;
        if (scripts.eastAsian && scripts.complexScript) break;
    }
    return scripts;
}

}  // namespace pptx::platform
