// Runs of a paragraph: a text run ("a:r" with its character properties and text) and the
// end-of-paragraph run properties ("a:endParaRPr") that spacer paragraphs of table cells carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "elements/name_table.h"
#include "elements/shape_properties.h"
#include "xml/element.h"
#include "xml/sentinels.h"

namespace pptx {

// Value of "u" of "a:rPr".
enum class Underline : std::int32_t {
    kNone = 0,
    kSingle = 1,
    kDouble = 2,
    kDash = 3,
    kDotted = 4,
};
inline constexpr auto UnderlineNames = MakeNameTable<Underline>({
    {Underline::kNone, "none"},
    {Underline::kSingle, "sng"},
    {Underline::kDouble, "dbl"},
    {Underline::kDash, "dash"},
    {Underline::kDotted, "dotted"},
});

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

    SolidFill fill;                     // text colour
    std::string language;               // "lang"; empty: "en-US"
    std::string typeface;               // latin font
    std::int32_t pitchFamily = kUnset;  // pitch-family byte; written as the font's type allows
    bool bold = false;
    bool italic = false;
    std::optional<Underline> underline;
    std::int32_t size = kUnset;         // hundredths of a point
    std::string panose;                 // 20 upper-case hexadecimal digits
    bool strike = false;                // single strike-through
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
