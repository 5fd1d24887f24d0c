// The text structure of a text box or a table cell: the text body with its body properties,
// its paragraphs, their properties with tab stops, and the line break.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "elements/name_table.h"
#include "elements/shared_text.h"
#include "elements/text_run.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "vert" of "a:bodyPr" and of "a:tcPr".
enum class VerticalType : std::int8_t {
    kEastAsianVertical = 0,
    kWordArtVerticalRtl = 1,
    kHorizontal = 2,
    kMongolianVertical = 3,
    kVertical = 4,
    kVertical270 = 5,
};
inline constexpr auto VerticalTypeNames = MakeNameTable<VerticalType>({
    {VerticalType::kEastAsianVertical, "eaVert"},
    {VerticalType::kWordArtVerticalRtl, "wordArtVertRtl"},
    {VerticalType::kHorizontal, "horz"},
    {VerticalType::kMongolianVertical, "mongolianVert"},
    {VerticalType::kVertical, "vert"},
    {VerticalType::kVertical270, "vert270"},
});

// Value of "algn" of "a:pPr" and of "a:tab": the caller's alignment codes. Left stays left in a
// right-to-left paragraph; start and end are written as left and right, and exchange there.
// Decimal aligns tab stops only: a paragraph has no such alignment and writes none.
enum class Alignment : std::int8_t {
    kLeft = 0,
    kStart = 1,
    kCenter = 2,
    kEnd = 3,
    kJustified = 4,
    kDecimal = 5,
};
inline constexpr auto AlignmentNames = MakeNameTable<Alignment>({
    {Alignment::kLeft, "l"},
    {Alignment::kStart, "l"},
    {Alignment::kCenter, "ctr"},
    {Alignment::kEnd, "r"},
    {Alignment::kJustified, "just"},
    {Alignment::kDecimal, "dec"},
});

// Value of "type" of "a:buAutoNum": the caller's bullet codes. Codes 0 (no bullet) and 1 (a
// character bullet) and the last code, a scheme without a name of its own, number as
// arabicPlain.
enum class NumberingScheme : std::int8_t {
    kNoBullet = 0,
    kCharacterBullet = 1,
    kArabicPeriod = 2,
    kRomanLowerPeriod = 3,
    kRomanUpperPeriod = 4,
    kAlphaLowerPeriod = 5,
    kAlphaUpperPeriod = 6,
    kArabicPlain = 7,
    kUnnamed = 8,
};
inline constexpr auto NumberingSchemeNames = MakeNameTable<NumberingScheme>({
    {NumberingScheme::kNoBullet, "arabicPlain"},
    {NumberingScheme::kCharacterBullet, "arabicPlain"},
    {NumberingScheme::kArabicPeriod, "arabicPeriod"},
    {NumberingScheme::kRomanLowerPeriod, "romanLcPeriod"},
    {NumberingScheme::kRomanUpperPeriod, "romanUcPeriod"},
    {NumberingScheme::kAlphaLowerPeriod, "alphaLcPeriod"},
    {NumberingScheme::kAlphaUpperPeriod, "alphaUcPeriod"},
    {NumberingScheme::kArabicPlain, "arabicPlain"},
    {NumberingScheme::kUnnamed, "arabicPlain"},
});

// Tab stops beyond this many are not written.
inline constexpr std::size_t kMaxWrittenTabs = 32;

// "a:tab" [algn] [pos].
class Tab {
public:
    xml::Node WriteXml(xml::Node parent) const;

    std::int32_t position = kUnset;  // EMU
    std::optional<Alignment> alignment;
};

// The tab stops of a paragraph. Most paragraphs have none: then this is one null pointer.
class TabList {
public:
    TabList() = default;
    TabList(const TabList& other) : tabs_(Copy(other)) {}
    TabList& operator=(const TabList& other) {
        if (this != &other) tabs_ = Copy(other);
        return *this;
    }
    TabList(TabList&&) noexcept = default;
    TabList& operator=(TabList&&) noexcept = default;
    ~TabList() = default;

    void push_back(const Tab& tab) {
        if (tabs_ == nullptr) tabs_ = std::make_unique<std::vector<Tab>>();
        tabs_->push_back(tab);
    }
    bool empty() const noexcept { return tabs_ == nullptr || tabs_->empty(); }
    std::size_t size() const noexcept { return tabs_ == nullptr ? 0 : tabs_->size(); }
    const Tab& operator[](std::size_t i) const { return (*tabs_)[i]; }

private:
    static std::unique_ptr<std::vector<Tab>> Copy(const TabList& other) {
        return other.tabs_ == nullptr ? nullptr : std::make_unique<std::vector<Tab>>(*other.tabs_);
    }
    std::unique_ptr<std::vector<Tab>> tabs_;
};

// "a:pPr" [rtl] [lvl] [marL] [marR] [indent] [algn]:
//   ["a:lnSpc"], ["a:spcBef"], ["a:spcAft"], ["a:buFont"], ["a:buAutoNum" or "a:buChar"],
//   ["a:tabLst": the first 32 tabs]
// Every paragraph holds one: it has no element's own fields.
class ParagraphProperties {
public:
    xml::Node WriteXml(xml::Node parent) const;

    void AppendTab(const Tab& tab) { tabs.push_back(tab); }

    // Laid out largest first; the bullet's texts are shared like a run's.
    double indent = kUnsetDecimal;             // EMU
    double leftMargin = kUnsetDecimal;         // EMU
    double rightMargin = kUnsetDecimal;        // EMU
    double lineSpacingPoints = kUnsetDecimal;  // hundredths of a point
    double spaceBefore = kUnsetDecimal;        // hundredths of a point
    double spaceAfter = kUnsetDecimal;         // hundredths of a point
    SharedText bulletFont;                     // UTF-8
    SharedText bulletChar;                     // UTF-8
    std::int32_t lineSpacingPercent = kUnset;  // thousandths of a percent; wins over points
    std::int32_t level = kUnset;
    std::int32_t startAt = kUnset;
    bool rtl = false;
    std::optional<Alignment> alignment;
    std::optional<NumberingScheme> autoNumberType;
    TabList tabs;
};

// "a:br".
class LineBreak : public Element {
public:
    LineBreak() : Element("a:br") {}
};

// The runs of a paragraph, in order. A run the call layer adds takes one entry here, the size
// of three pointers (two shared pointers and the variant's index, checked below), besides its
// text: its character properties are shared with the other runs that have the same ones, and
// a line break is a mark. Any element given whole (a run that its maker goes on changing, the
// end-of-paragraph properties) is kept as it is, owned.
class RunList {
public:
    struct StyledText {
        SharedRunStyle style;  // never empty
        SharedText text;
    };
    struct LineBreakMark {};
    using Entry = std::variant<StyledText, LineBreakMark, std::unique_ptr<Element>>;

    // Takes run (nothing happens for null).
    void push_back(std::unique_ptr<Element> run);
    // A run of text with style's character properties; nothing happens for an empty style.
    void AppendStyled(SharedRunStyle style, SharedText text);
    // "a:br".
    void AppendLineBreak() { entries_.emplace_back(LineBreakMark{}); }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }

    // The text of the first text run, a default run appended first when there is none.
    SharedText& FirstText();

    void WriteXml(xml::Node parent) const;

private:
    std::vector<Entry> entries_;
};
static_assert(sizeof(RunList::Entry) <= 3 * sizeof(void*), "a run of the list is a style, a text and an index");

// "a:p": "a:pPr", then the runs (a default run when there are none).
// A document holds one for every paragraph until it is written: it has no element's own fields.
class Paragraph {
public:
    Paragraph() = default;
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;
    Paragraph(Paragraph&&) = default;
    Paragraph& operator=(Paragraph&&) = default;
    ~Paragraph() = default;

    xml::Node WriteXml(xml::Node parent) const;

    // The paragraph written for a text body without paragraphs: an empty "a:pPr" and a default
    // run.
    static xml::Node WriteDefault(xml::Node parent);

    ParagraphProperties properties;
    RunList runs;
};

// "p:txBody" (in a shape) or "a:txBody" (in a table cell):
//   "a:bodyPr" [vert] [lIns] [tIns] [rIns] [bIns] anchor="t": ["a:normAutofit" fontScale]
//   "a:lstStyle"
//   the paragraphs (a default paragraph when there are none)
class TextBody : public Element {
public:
    explicit TextBody(const char* tagName) : Element(tagName) {}
    TextBody(const TextBody&) = delete;
    TextBody& operator=(const TextBody&) = delete;
    ~TextBody() override = default;

    xml::Node WriteXml(xml::Node parent) const override;

    // Appends a default paragraph and returns it; references to paragraphs stay valid while
    // further paragraphs are appended.
    Paragraph& AppendParagraph() { return paragraphs.emplace_back(); }

    std::optional<VerticalType> verticalType = VerticalType::kHorizontal;  // unset: no "vert"
    std::int32_t leftInset = kUnsetWide;                                   // EMU
    std::int32_t rightInset = kUnsetWide;
    std::int32_t topInset = kUnsetWide;
    std::int32_t bottomInset = kUnsetWide;
    std::int32_t fontScale = kUnset;  // thousandths of a percent
    std::list<Paragraph> paragraphs;  // no allocation while empty (most table cells)
};

}  // namespace pptx
