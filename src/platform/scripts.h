// The scripts of a text that office software sets in fonts of their own.
//
// A run names one font face; office software takes the face of a character from the run's
// "a:latin", "a:ea" (East Asian) or "a:cs" (complex scripts: right-to-left and the South and
// Southeast Asian scripts) according to the character's script. The run writers give a run "a:ea"
// and "a:cs" with its face when its text holds characters of those scripts; these are the
// ranges that decide it, the one place that does.
#pragma once

#include <span>
#include <string_view>

namespace pptx::platform {

struct CodeRange {
    char32_t first;
    char32_t last;  // inclusive
};

// East Asian: Hangul, the CJK radicals, symbols, punctuation and ideographs (with their
// extensions and compatibility forms), kana, Bopomofo, Yi, and the full-width and half-width
// forms. Ascending, disjoint.
std::span<const CodeRange> EastAsianRanges();
// Complex scripts: Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic (U+0590 to U+08FF),
// the Indic scripts from Devanagari to Sinhala, Thai, Lao, Tibetan, Myanmar, Khmer, and the
// Hebrew and Arabic presentation forms. Ascending, disjoint.
std::span<const CodeRange> ComplexScriptRanges();

struct TextScripts {
    bool eastAsian = false;
    bool complexScript = false;
};

// Which of the two kinds of script the UTF-8 text holds characters of. Bytes that do not form
// a UTF-8 character are passed over (the library's texts are valid UTF-8).
TextScripts ScriptsOf(std::string_view utf8);

}  // namespace pptx::platform
