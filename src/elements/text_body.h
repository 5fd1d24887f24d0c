// The text structure of a text box or a table cell: the text body with its body properties,
// its paragraphs, their properties with tab stops, and the line break.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "elements/name_table.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "vert" of "a:bodyPr" and of "a:tcPr".
inline constexpr std::array<const char*, 6> VerticalTypeNames{"eaVert",        "wordArtVertRtl", "horz",
                                                              "mongolianVert", "vert",           "vert270"};
// Value of "algn" of "a:pPr" and of "a:tab".
inline constexpr std::array<const char*, 6> AlignmentNames{"l", "l", "ctr", "r", "just", "dec"};
// Value of "type" of "a:buAutoNum".
inline constexpr std::array<const char*, 9> NumberingSchemeNames{"arabicPlain",   "arabicPlain",   "arabicPeriod",
                                                                 "romanLcPeriod", "romanUcPeriod", "alphaLcPeriod",
                                                                 "alphaUcPeriod", "arabicPlain",   "arabicPlain"};

inline constexpr std::int32_t kVerticalHorizontal = 2;
// Tab stops beyond this many are not written.
inline constexpr std::size_t kMaxWrittenTabs = 32;

// "a:tab" [algn] [pos].
class Tab : public Element {
public:
    Tab() : Element("a:tab") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    std::int32_t position = kUnset;   // EMU
    std::int32_t alignment = kUnset;  // index into AlignmentNames
};

// "a:pPr" [rtl] [lvl] [marL] [marR] [indent] [algn]:
//   ["a:lnSpc"], ["a:spcBef"], ["a:spcAft"], ["a:buFont"], ["a:buAutoNum" or "a:buChar"],
//   ["a:tabLst": the first 32 tabs]
class ParagraphProperties : public Element {
public:
    ParagraphProperties() : Element("a:pPr") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    void AppendTab(const Tab& tab) { tabs.push_back(tab); }

    bool rtl = false;
    double indent = kUnsetDecimal;             // EMU
    double leftMargin = kUnsetDecimal;         // EMU
    double rightMargin = kUnsetDecimal;        // EMU
    std::int32_t lineSpacingPercent = kUnset;  // thousandths of a percent; wins over points
    double lineSpacingPoints = kUnsetDecimal;  // hundredths of a point
    double spaceBefore = kUnsetDecimal;        // hundredths of a point
    double spaceAfter = kUnsetDecimal;         // hundredths of a point
    std::int32_t alignment = kUnset;           // index into AlignmentNames
    std::int32_t autoNumberType = kUnset;      // index into NumberingSchemeNames
    std::string bulletFont;                    // UTF-8
    std::string bulletChar;                    // UTF-8
    std::int32_t level = kUnset;
    std::int32_t startAt = kUnset;
    std::vector<Tab> tabs;
};

// "a:br".
class LineBreak : public Element {
public:
    LineBreak() : Element("a:br") {}
};

// "a:p": "a:pPr", then the runs (a default run when there are none).
class Paragraph : public Element {
public:
    Paragraph() : Element("a:p") {}
    Paragraph(const Paragraph&) = delete;
    Paragraph& operator=(const Paragraph&) = delete;
    Paragraph(Paragraph&&) = default;
    Paragraph& operator=(Paragraph&&) = default;
    ~Paragraph() override = default;

    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    // The paragraph written for a text body without paragraphs: an empty "a:pPr" and a default
    // run.
    static xmlNodePtr WriteDefault(xmlNodePtr parent);

    ParagraphProperties properties;
    std::vector<std::unique_ptr<Element>> runs;  // TextRun, LineBreak, EndParaTextRun; owned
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

    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    // Appends a default paragraph and returns it; references to paragraphs stay valid while
    // further paragraphs are appended.
    Paragraph& AppendParagraph() { return paragraphs.emplace_back(); }

    std::int32_t verticalType = kVerticalHorizontal;  // index into VerticalTypeNames
    std::int32_t leftInset = kUnsetWide;              // EMU
    std::int32_t rightInset = kUnsetWide;
    std::int32_t topInset = kUnsetWide;
    std::int32_t bottomInset = kUnsetWide;
    std::int32_t fontScale = kUnset;  // thousandths of a percent
    std::list<Paragraph> paragraphs;  // no allocation while empty (most table cells)
};

}  // namespace pptx
