#include "elements/text_run.h"

#include "xml/xml.h"

namespace pptx {

namespace {
constexpr const char* kDefaultLanguage = "en-US";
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

    if (fill.IsSet()) {
        SolidFill solid;
        solid.color = fill.color;
        solid.WriteXml(presentation, rPr);
    }

    // "typeface" is required on "a:latin": a run with a PANOSE value but no face name writes it
    // empty.
    if (!typeface.empty() || !panose.empty()) {
        xmlNodePtr latin = xml::AddChild(rPr, "a:latin");
        xml::SetAttr(latin, "typeface", typeface.c_str());
        if (pitchFamily != kUnset) xml::SetIntAttr(latin, "pitchFamily", pitchFamily);
        if (!panose.empty()) xml::SetAttr(latin, "panose", panose.c_str());
    }

    xmlNodePtr t = xml::AddChild(run, "a:t");
    xml::SetText(t, text.view());
    return run;
}

xmlNodePtr EndParaTextRun::WriteXml(PresentationMLPresentation*, xmlNodePtr parent) {
    xmlNodePtr node = xml::AddChild(parent, tagName);
    if (size != kUnset) xml::SetIntAttr(node, "sz", size);
    if (baseline != kUnset) xml::SetIntAttr(node, "baseline", baseline);
    return node;
}

}  // namespace pptx
