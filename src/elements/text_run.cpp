#include "elements/text_run.h"

#include "xml/xml.h"

namespace pptx {

namespace {
constexpr const char* kDefaultLanguage = "en-US";

// The pitch-family byte as the font's "pitchFamily" allows it: the family in the high nibble
// (0 don't care, 1 roman, 2 swiss, 3 modern, 4 script, 5 decorative) and the pitch in the low
// bits (0 default, 1 fixed, 2 variable). A family or pitch without a meaning there becomes 0,
// and the bits between them (2 and 3) are dropped, so that every written value is one of the
// eighteen the font's type allows; unset (-1) stays unset.
std::int32_t PitchFamilyValue(std::int32_t pitchFamily) {
    if (pitchFamily == kUnset) return kUnset;
    const std::int32_t byte = pitchFamily & 0xFF;
    std::int32_t family = byte >> 4;
    std::int32_t pitch = byte & 0x03;
    if (family > 5) family = 0;
    if (pitch > 2) pitch = 0;
    return family * 16 + pitch;
}
}  // namespace

xmlNodePtr TextRun::WriteDefault(xmlNodePtr parent) {
    xmlNodePtr run = xml::AddChild(parent, "a:r");
    xmlNodePtr rPr = xml::AddChild(run, "a:rPr");
    xml::SetAttr(rPr, "lang", kDefaultLanguage);
    xml::AddChild(run, "a:t");
    return run;
}

xmlNodePtr TextRun::WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) {
    xmlNodePtr run = xml::AddChild(parent, tagName);

    xmlNodePtr rPr = xml::AddChild(run, "a:rPr");
    xml::SetAttr(rPr, "lang", language.empty() ? kDefaultLanguage : language.c_str());
    if (size != kUnset) xml::SetIntAttr(rPr, "sz", size);
    if (bold) xml::SetAttr(rPr, "b", "1");
    if (italic) xml::SetAttr(rPr, "i", "1");
    if (const char* name = NameAt(UnderlineNames, underline)) xml::SetAttr(rPr, "u", name);
    if (strike) xml::SetAttr(rPr, "strike", "sngStrike");
    if (baseline != kUnset) xml::SetIntAttr(rPr, "baseline", baseline);
    if (spacing != kUnsetWide) xml::SetIntAttr(rPr, "spc", spacing);

    fill.WriteXml(presentation, rPr);

    // "typeface" is required on "a:latin": a run with a PANOSE value but no face name writes it
    // empty.
    if (!typeface.empty() || !panose.empty()) {
        xmlNodePtr latin = xml::AddChild(rPr, "a:latin");
        xml::SetAttr(latin, "typeface", typeface);
        if (const std::int32_t value = PitchFamilyValue(pitchFamily); value != kUnset) {
            xml::SetIntAttr(latin, "pitchFamily", value);
        }
        if (!panose.empty()) xml::SetAttr(latin, "panose", panose);
    }

    xmlNodePtr t = xml::AddChild(run, "a:t");
    xml::SetText(t, text);
    return run;
}

xmlNodePtr EndParaTextRun::WriteXml(PresentationMLPresentation*, xmlNodePtr parent) {
    xmlNodePtr node = xml::AddChild(parent, tagName);
    if (size != kUnset) xml::SetIntAttr(node, "sz", size);
    if (baseline != kUnset) xml::SetIntAttr(node, "baseline", baseline);
    return node;
}

}  // namespace pptx
