// The workload W1 (bench/W1.md): an OCR-style export of N pages, each with 40 text boxes of
// styled runs, one bordered table, two pictures and ten rule lines. This header holds the content
// rules only (word list, random stream, run styles, page walk); what is done with each item is
// up to the sink that the walk drives (the content dump, the exported calls, or nothing).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace pptx::bench::w1 {

// ---- Fixed content -------------------------------------------------------------------------

inline constexpr int kBoxesPerPage = 40;
inline constexpr int kBoxColumns = 4;
inline constexpr int kParagraphsPerBox = 3;
inline constexpr int kRunsPerParagraph = 4;
inline constexpr int kWordsPerRun = 12;
inline constexpr int kTableColumns = 5;
inline constexpr int kTableRows = 8;  // row 0 is the header
inline constexpr int kRuleLines = 10;

// The 256 words; x >> 24 of a draw indexes them. Entries 37, 102, 160 and 224 exercise XML
// escaping and multi-byte UTF-8.
inline constexpr std::array<std::string_view, 256> kWords = {
    "the",        "of",         "and",        "to",         "in",
    "is",         "was",        "for",        "on",         "that",
    "with",       "as",         "by",         "at",         "from",
    "this",       "be",         "are",        "or",         "an",
    "it",         "which",      "were",       "has",        "had",
    "not",        "have",       "but",        "all",        "their",
    "been",       "its",        "one",        "two",        "three",
    "new",        "more",       "R&D",        "other",      "first",
    "also",       "after",      "some",       "time",       "into",
    "only",       "over",       "such",       "most",       "year",
    "years",      "between",    "under",      "during",     "these",
    "many",       "used",       "would",      "they",       "may",
    "about",      "than",       "through",    "system",     "report",
    "page",       "section",    "table",      "figure",     "value",
    "values",     "data",       "results",    "method",     "process",
    "market",     "company",    "service",    "total",      "number",
    "water",      "power",      "energy",     "public",     "local",
    "national",   "general",    "annual",     "financial",  "capital",
    "income",     "growth",     "increase",   "change",     "rate",
    "level",      "policy",     "program",    "project",    "research",
    "analysis",   "review",     "caf\u00e9",  "management", "committee",
    "council",    "board",      "office",     "department", "member",
    "members",    "staff",      "city",       "county",     "state",
    "region",     "district",   "area",       "land",       "road",
    "river",      "building",   "school",     "hospital",   "church",
    "station",    "bridge",     "harbour",    "history",    "century",
    "period",     "early",      "late",       "modern",     "ancient",
    "original",   "former",     "current",    "future",     "recent",
    "previous",   "following",  "final",      "initial",    "small",
    "large",      "major",      "minor",      "high",       "low",
    "long",       "short",      "great",      "good",       "important",
    "similar",    "different",  "several",    "various",    "certain",
    "na\u00efve", "regional",   "average",    "fiscal",     "weekly",
    "monthly",    "daily",      "quarterly",  "revenue",    "expense",
    "budget",     "account",    "balance",    "credit",     "interest",
    "payment",    "customer",   "supplier",   "contract",   "agreement",
    "product",    "quality",    "design",     "production", "delivery",
    "order",      "price",      "cost",       "sales",      "share",
    "stock",      "trade",      "science",    "technology", "engineering",
    "medicine",   "health",     "education",  "training",   "student",
    "teacher",    "course",     "degree",     "study",      "paper",
    "journal",    "book",       "chapter",    "street",     "house",
    "family",     "children",   "people",     "person",     "group",
    "community",  "population", "village",    "town",       "country",
    "world",      "nation",     "government", "law",        "\u201cdraft\u201d",
    "court",      "case",       "decision",   "rule",       "appeal",
    "right",      "rights",     "freedom",    "election",   "vote",
    "party",      "leader",     "minister",   "president",  "director",
    "morning",    "evening",    "winter",     "summer",     "spring",
    "autumn",     "north",      "south",      "east",       "west",
    "central",    "western",    "eastern",    "northern",   "southern",
    "island",
};

inline constexpr std::array<std::string_view, 4> kFonts = {"Arial", "Times New Roman", "Calibri", "Courier New"};
inline constexpr std::array<int, 5> kSizesPt = {9, 10, 11, 12, 14};
inline constexpr std::array<std::uint32_t, 6> kColours = {0x000000, 0x1F3864, 0xC00000, 0x385723, 0x7030A0, 0x404040};
inline constexpr std::array<std::string_view, kTableColumns> kHeader = {"Item", "Count", "Share", "Region", "Notes"};

// Paragraph q of a box: left, justify, centre. Codes of _PARAGRAPHFORMAT::alignment.
inline constexpr std::array<int, kParagraphsPerBox> kAlignmentCodes = {0, 4, 2};
inline constexpr std::array<std::string_view, kParagraphsPerBox> kAlignmentNames = {"left", "justify", "center"};

// ---- Geometry in twips (1 twip = 635 EMU) --------------------------------------------------

inline constexpr int kPageWidth = 12240;
inline constexpr int kPageHeight = 15840;
inline constexpr int kBoxLeft = 720, kBoxTop = 720, kBoxPitchX = 2700, kBoxPitchY = 864;
inline constexpr int kBoxWidth = 2592, kBoxHeight = 792;
inline constexpr int kTableLeft = 720, kTableTop = 9504, kTableHeight = 3456;
inline constexpr int kColumnWidth = 1296, kRowHeight = 432;
inline constexpr int kPictureLeft = 8064, kPictureATop = 9504, kPictureBTop = 11880;
inline constexpr int kPictureWidth = 2880, kPictureHeight = 2160;
inline constexpr int kRuleLeft = 720, kRuleLength = 10800, kRuleThickness = 15;
inline constexpr int kVerticalRuleLeft = 7632, kVerticalRuleTop = 9504, kVerticalRuleLength = 4536;
inline constexpr std::uint32_t kRuleGrey = 0x808080, kRuleBlack = 0x000000;

// Top of horizontal rule k = 1 ... 9, between the rows of boxes.
constexpr int HorizontalRuleTop(int k) {
    return kBoxTop + kBoxPitchY * k - 36;
}

// ---- Random stream -------------------------------------------------------------------------

// Marsaglia's xorshift32; one stream runs through the whole document.
class Xorshift32 {
public:
    static constexpr std::uint32_t kSeed = 2463534242u;

    std::uint32_t Next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }

private:
    std::uint32_t x_ = kSeed;
};

// ---- Run styles ----------------------------------------------------------------------------

struct RunStyle {
    int font;  // index into kFonts
    int sizePt;
    bool bold;
    bool italic;
    std::uint32_t colour;  // 0xRRGGBB
};

constexpr RunStyle StyleOf(int b, int q, int r) {
    return RunStyle{(b + r) % 4, kSizesPt[static_cast<std::size_t>((b + q) % 5)], (b + q + r) % 3 == 0,
                    (b + 2 * q + r) % 4 == 3, kColours[static_cast<std::size_t>((b * 3 + q * 2 + r) % 6)]};
}

// ---- Text ----------------------------------------------------------------------------------

// UTF-8 to UTF-16 for the word list (well-formed input; code points above U+FFFF become pairs).
inline std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t length;
        if (lead < 0x80) {
            cp = lead;
            length = 1;
        } else if (lead < 0xE0) {
            cp = lead & 0x1Fu;
            length = 2;
        } else if (lead < 0xF0) {
            cp = lead & 0x0Fu;
            length = 3;
        } else {
            cp = lead & 0x07u;
            length = 4;
        }
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The font names in UTF-16, for _CHARFORMAT::faceName.
inline const std::array<std::u16string, 4>& Fonts16() {
    static const std::array<std::u16string, 4> fonts = {ToUtf16(kFonts[0]), ToUtf16(kFonts[1]), ToUtf16(kFonts[2]),
                                                        ToUtf16(kFonts[3])};
    return fonts;
}

template <typename Char>
std::basic_string<Char> Encode(std::string_view utf8) {
    if constexpr (std::is_same_v<Char, char16_t>) {
        return ToUtf16(utf8);
    } else {
        return std::basic_string<Char>(utf8);
    }
}

// The words, header texts and digits in the sink's encoding (char: UTF-8, char16_t: UTF-16),
// and the two text rules of the workload.
template <typename Char>
class Text {
public:
    Text() {
        for (std::size_t i = 0; i < kWords.size(); ++i) words_[i] = Encode<Char>(kWords[i]);
        for (std::size_t i = 0; i < kHeader.size(); ++i) header_[i] = Encode<Char>(kHeader[i]);
    }

    // Run r of a paragraph: 12 words joined by spaces, then " " (r < 3) or "." (r = 3).
    void Run(Xorshift32& rng, int r, std::basic_string<Char>& out) const {
        out.clear();
        for (int w = 0; w < kWordsPerRun; ++w) {
            if (w > 0) out.push_back(Char(' '));
            out += words_[rng.Next() >> 24];
        }
        out.push_back(r < kRunsPerParagraph - 1 ? Char(' ') : Char('.'));
    }

    // A body cell: WORDS[x >> 24] + " " + I + "." + FF, v = ((x >> 8) & 0xFFFF) mod 10000,
    // I = v / 100, FF = v mod 100 with two digits.
    void BodyCell(std::uint32_t x, std::basic_string<Char>& out) const {
        out = words_[x >> 24];
        out.push_back(Char(' '));
        const unsigned v = ((x >> 8) & 0xFFFFu) % 10000u;
        const unsigned whole = v / 100;
        const unsigned fraction = v % 100;
        if (whole >= 10) out.push_back(static_cast<Char>('0' + whole / 10));
        out.push_back(static_cast<Char>('0' + whole % 10));
        out.push_back(Char('.'));
        out.push_back(static_cast<Char>('0' + fraction / 10));
        out.push_back(static_cast<Char>('0' + fraction % 10));
    }

    const std::basic_string<Char>& Header(int column) const { return header_[static_cast<std::size_t>(column)]; }

private:
    std::array<std::basic_string<Char>, 256> words_;
    std::array<std::basic_string<Char>, kTableColumns> header_;
};

// ---- The page walk -------------------------------------------------------------------------

// Walks page p in emission order and draws from rng in the workload's draw order (the page's
// 5,760 run words, then its 35 body cells, row 1 ... 7 and column 0 ... 4). The sink receives:
//   BeginPage(p)
//   for each box b: BeginBox(b); for each paragraph q: BeginParagraph(q);
//       Run(p, b, q, r, style, text) for r = 0 ... 3; EndParagraph(); EndBox()
//   BeginTable(); for each row: BeginRow(row); Cell(p, row, col, bold, text) for each column
//   EndTable(); EndPage(p)   (pictures and rule lines are the sink's, they carry no drawn text)
template <typename Char, typename Sink>
void WalkPage(int p, Xorshift32& rng, const Text<Char>& text, std::basic_string<Char>& buffer, Sink& sink) {
    sink.BeginPage(p);
    for (int b = 0; b < kBoxesPerPage; ++b) {
        sink.BeginBox(b);
        for (int q = 0; q < kParagraphsPerBox; ++q) {
            sink.BeginParagraph(q);
            for (int r = 0; r < kRunsPerParagraph; ++r) {
                text.Run(rng, r, buffer);
                sink.Run(p, b, q, r, StyleOf(b, q, r), buffer);
            }
            sink.EndParagraph();
        }
        sink.EndBox();
    }
    sink.BeginTable();
    for (int row = 0; row < kTableRows; ++row) {
        sink.BeginRow(row);
        for (int col = 0; col < kTableColumns; ++col) {
            if (row == 0) {
                sink.Cell(p, row, col, true, text.Header(col));
            } else {
                text.BodyCell(rng.Next(), buffer);
                sink.Cell(p, row, col, false, buffer);
            }
        }
    }
    sink.EndTable();
    sink.EndPage(p);
}

}  // namespace pptx::bench::w1
