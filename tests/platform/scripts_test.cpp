// The scripts that decide whether a run also names its face for East Asian ("a:ea") and for
// complex-script ("a:cs") characters.
#include "platform/scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace pptx::platform {
namespace {

std::string Utf8(char32_t c) {
    std::string out;
    AppendXmlSafeUtf8(out, c);
    return out;
}

// Each range's first and last character belong to it, and the characters just outside a range
// belong to neither kind (unless another range of the same kind starts there).
TEST(Scripts, RangeEdges) {
    struct Edge {
        char32_t c;
        bool eastAsian, complexScript;
    };
    const Edge edges[] = {
        {U'A', false, false},      {0x00E9, false, false},  {0x058F, false, false},  // Armenian dram
        {0x0590, false, true},     {0x05D0, false, true},   {0x0627, false, true},   // Hebrew, Arabic
        {0x08FF, false, true},     {0x0900, false, true},   {0x0DFF, false, true},   // Indic
        {0x0E01, false, true},     {0x0FFF, false, true},   {0x109F, false, true},   // Thai .. Myanmar
        {0x10A0, false, false},    {0x10FF, false, false},  {0x1100, true, false},   // Georgian, Hangul Jamo
        {0x11FF, true, false},     {0x1200, false, false},  {0x177F, false, false},  // Ethiopic, Tagbanwa
        {0x1780, false, true},     {0x17FF, false, true},   {0x1800, false, false},  // Khmer, Mongolian
        {0x19E0, false, true},     {0x2E7F, false, false},  {0x2E80, true, false},   // CJK radicals
        {0x3000, true, false},     {0x3042, true, false},   {0x30A2, true, false},   // space, kana
        {0x4DBF, true, false},     {0x4DC0, false, false},  {0x4E00, true, false},   // Yijing, CJK
        {0x9FFF, true, false},     {0xA4CF, true, false},   {0xA4D0, false, false},  // Yi, Lisu
        {0xAC00, true, false},     {0xD7A3, true, false},   {0xE000, false, false},  // Hangul, private use
        {0xF900, true, false},     {0xFB1C, false, false},  {0xFB1D, false, true},   // Hebrew forms
        {0xFDFF, false, true},     {0xFE10, true, false},   {0xFE30, true, false},
        {0xFE70, false, true},     {0xFEFE, false, true},   {0xFEFF, false, false},  // byte order mark
        {0xFF01, true, false},     {0xFF61, true, false},   {0xFFEF, true, false},   // full and half width
        {0xFFF0, false, false},    {0x1AFFF, false, false}, {0x1B000, true, false},  // kana supplement
        {0x1F600, false, false},   {0x20000, true, false},  {0x2A6DF, true, false},  // emoji, CJK ext B
        {0x3134A, true, false},    {0x40000, false, false}, {0x10FFFD, false, false},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(e.c));
        const TextScripts s = ScriptsOf(Utf8(e.c));
        EXPECT_EQ(s.eastAsian, e.eastAsian);
        EXPECT_EQ(s.complexScript, e.complexScript);
    }
}

TEST(Scripts, WholeTexts) {
    struct TextCase {
        const char* name;
        std::string text;
        bool eastAsian, complexScript;
    };
    const TextCase cases[] = {
        {"empty", "", false, false},
        {"Latin", "plain words, 12 & more", false, false},
        {"one ideograph at the end", "Latin then \xE6\x97\xA5", true, false},
        {"Hebrew first", "\xD7\xA9 then Latin", false, true},
        {"both", "\xE6\x97\xA5 \xD7\xA9", true, true},
        // Bytes that do not form a character are passed over, the rest is still read.
        {"stray continuation bytes", "\x80\xBF" "a", false, false},
        {"truncated ideograph", "\xE6\x97", false, false},
        {"lead byte before a complete character", "\xE6" "\xD7\xA9", false, true},
        {"truncated four-byte character", "\xF0\xA0\x80", false, false},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TextScripts s = ScriptsOf(c.text);
        EXPECT_EQ(s.eastAsian, c.eastAsian);
        EXPECT_EQ(s.complexScript, c.complexScript);
    }
}

// The tables are ascending and disjoint (the lookup relies on it) and the two kinds never
// share a character.
TEST(Scripts, RangesAreAscendingDisjointAndApart) {
    for (const auto ranges : {EastAsianRanges(), ComplexScriptRanges()}) {
        ASSERT_FALSE(ranges.empty());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_LE(ranges[i].first, ranges[i].last);
            if (i > 0) {
                EXPECT_LT(ranges[i - 1].last, ranges[i].first);
            }
        }
    }
    for (const CodeRange& a : EastAsianRanges()) {
        for (const CodeRange& b : ComplexScriptRanges()) {
            EXPECT_TRUE(a.last < b.first || b.last < a.first)
                << std::hex << static_cast<unsigned>(a.first) << " " << static_cast<unsigned>(b.first);
        }
    }
}

}  // namespace
}  // namespace pptx::platform
