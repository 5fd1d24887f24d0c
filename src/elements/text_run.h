// Runs of a paragraph: a text run ("a:r" with its character properties and text) and the
// end-of-paragraph run properties ("a:endParaRPr") that spacer paragraphs of table cells carry.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "elements/name_table.h"
#include "elements/shape_properties.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "u" of "a:rPr".
inline constexpr std::array<const char*, 5> UnderlineNames{"none", "sng", "dbl", "dash", "dotted"};

// "a:r":
//   "a:rPr" lang [sz] [b] [i] [u] [strike] [baseline] [spc]:
//     ["a:solidFill"], ["a:latin" typeface [pitchFamily] [panose]]
//   "a:t" text
class TextRun : public Element {
public:
    TextRun() : Element("a:r") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    // The run written for a paragraph without runs: lang="en-US" and an empty "a:t".
    static xmlNodePtr WriteDefault(xmlNodePtr parent);

    SolidFill fill;        // text colour
    std::string language;  // "lang"; empty: "en-US"
    std::string typeface;  // latin font
    std::int32_t pitchFamily = kUnset;
    std::int32_t bold = kUnset;         // 1: bold
    std::int32_t italic = kUnset;       // 1: italic
    std::int32_t underline = kUnset;    // index into UnderlineNames
    std::int32_t size = kUnset;         // hundredths of a point
    std::string panose;                 // 20 upper-case hexadecimal digits
    std::int32_t strike = kUnset;       // 1: single strike-through
    std::int32_t spacing = kUnsetWide;  // hundredths of a point
    std::int32_t baseline = kUnset;     // thousandths of a percent
    std::string text;                   // UTF-8, without line feeds or carriage returns
};

// "a:endParaRPr" [sz] [baseline].
class EndParaTextRun : public Element {
public:
    EndParaTextRun() : Element("a:endParaRPr") {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;

    std::int32_t size = kUnset;      // hundredths of a point
    std::int32_t baseline = kUnset;  // thousandths of a percent
};

}  // namespace pptx
