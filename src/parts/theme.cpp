/*
 * Builds the theme part as a libxml2 tree from constants alone, so the content is the same each
 * time. BuildDocument creates the root and a:themeElements, then three writers append the colour,
 * font and format schemes in the order the schema fixes. The writers keep no state: each appends
 * to the node it is given, which makes the call order the order of the output.
 */
#include "parts/theme.h"

#include <memory>

#include "xml/xml.h"

namespace pptx {

namespace {

// parent / name / colourTag val=value
void WriteSchemeColor(xmlNodePtr parent, const char* name, const char* colourTag, const char* value) {
    // What value means depends on colourTag: a system colour name under a:sysClr, six RGB hex
    // digits under a:srgbClr. The call for a:accent1 gives a:accent1 / a:srgbClr with val 4F81BD.
    xml::SetAttr(xml::AddChild(xml::AddChild(parent, name), colourTag), "val", value);
}

// The twelve colours of the scheme, in schema order.
void WriteClrScheme(xmlNodePtr themeElements) {
    xmlNodePtr scheme = xml::AddChild(themeElements, "a:clrScheme");
    xml::SetAttr(scheme, "name", "Office");
    // These two follow the viewing system's window text and window background colours; the ten
    // below are fixed RGB values.
    WriteSchemeColor(scheme, "a:dk1", "a:sysClr", "windowText");
    WriteSchemeColor(scheme, "a:lt1", "a:sysClr", "window");
    WriteSchemeColor(scheme, "a:dk2", "a:srgbClr", "1F497D");
    WriteSchemeColor(scheme, "a:lt2", "a:srgbClr", "EEECE1");
    WriteSchemeColor(scheme, "a:accent1", "a:srgbClr", "4F81BD");
    WriteSchemeColor(scheme, "a:accent2", "a:srgbClr", "C0504D");
    WriteSchemeColor(scheme, "a:accent3", "a:srgbClr", "9BBB59");
    WriteSchemeColor(scheme, "a:accent4", "a:srgbClr", "8064A2");
    WriteSchemeColor(scheme, "a:accent5", "a:srgbClr", "4BACC6");
    WriteSchemeColor(scheme, "a:accent6", "a:srgbClr", "F79646");
    WriteSchemeColor(scheme, "a:hlink", "a:srgbClr", "0000FF");
    WriteSchemeColor(scheme, "a:folHlink", "a:srgbClr", "800080");
}

// a:latin, a:ea, a:cs, a:font (Arabic script): the same for the major and the minor font.
void WriteFontCollection(xmlNodePtr fontScheme, const char* name) {
    // The schema wants a:latin, a:ea and a:cs before any a:font, which names the typeface for a
    // single script.
    xmlNodePtr collection = xml::AddChild(fontScheme, name);
    xml::SetAttr(xml::AddChild(collection, "a:latin"), "typeface", "Calibri");
    xml::SetAttr(xml::AddChild(collection, "a:ea"), "typeface", "");
    xml::SetAttr(xml::AddChild(collection, "a:cs"), "typeface", "");
    xmlNodePtr font = xml::AddChild(collection, "a:font");
    xml::SetAttr(font, "script", "Arab");
    xml::SetAttr(font, "typeface", "Arial");
}

void WriteFontScheme(xmlNodePtr themeElements) {
    xmlNodePtr fontScheme = xml::AddChild(themeElements, "a:fontScheme");
    xml::SetAttr(fontScheme, "name", "Office");
    WriteFontCollection(fontScheme, "a:majorFont");
    WriteFontCollection(fontScheme, "a:minorFont");
}

// A fill style list: a transparent bg1 fill and two empty gradient fills.
void WriteFillStyleList(xmlNodePtr fmtScheme, const char* name) {
    // Serves both a:fillStyleLst and a:bgFillStyleLst, so a change here alters both. Style
    // references pick an entry by position, so the order of the three matters.
    xmlNodePtr list = xml::AddChild(fmtScheme, name);
    xmlNodePtr schemeClr = xml::AddChild(xml::AddChild(list, "a:solidFill"), "a:schemeClr");
    xml::SetAttr(schemeClr, "val", "bg1");
    xml::SetAttr(xml::AddChild(schemeClr, "a:alpha"), "val", "0");
    xml::AddChild(list, "a:gradFill");
    xml::AddChild(list, "a:gradFill");
}

// Each of the four style lists has three entries.
void WriteFmtScheme(xmlNodePtr themeElements) {
    xmlNodePtr fmtScheme = xml::AddChild(themeElements, "a:fmtScheme");
    xml::SetAttr(fmtScheme, "name", "Office");
    WriteFillStyleList(fmtScheme, "a:fillStyleLst");

    xmlNodePtr lnStyleLst = xml::AddChild(fmtScheme, "a:lnStyleLst");
    // Empty a:ln elements set no width or colour of their own; they fill the three places a line
    // style reference can point at.
    for (int i = 0; i < 3; ++i) xml::AddChild(lnStyleLst, "a:ln");

    xmlNodePtr effectStyleLst = xml::AddChild(fmtScheme, "a:effectStyleLst");
    xml::AddChild(xml::AddChild(effectStyleLst, "a:effectStyle"), "a:effectLst");
    xml::AddChild(xml::AddChild(effectStyleLst, "a:effectStyle"), "a:effectLst");
    // Only the third style adds a 3-D scene, with a front camera and a three-point light from the
    // top. a:effectLst has to precede a:scene3d.
    xmlNodePtr third = xml::AddChild(effectStyleLst, "a:effectStyle");
    xml::AddChild(third, "a:effectLst");
    xmlNodePtr scene3d = xml::AddChild(third, "a:scene3d");
    xml::SetAttr(xml::AddChild(scene3d, "a:camera"), "prst", "orthographicFront");
    xmlNodePtr lightRig = xml::AddChild(scene3d, "a:lightRig");
    xml::SetAttr(lightRig, "rig", "threePt");
    xml::SetAttr(lightRig, "dir", "t");

    // Comes last because the schema orders the lists as fill, line, effect, background fill.
    WriteFillStyleList(fmtScheme, "a:bgFillStyleLst");
}

}  // namespace

PresentationMLTheme::PresentationMLTheme() {
    contentType = "application/vnd.openxmlformats-officedocument.theme+xml";
    relationshipType = reltype::kTheme;
    partName = "/ppt/theme/theme.xml";
    relationshipId = relid::kTheme;
}

// a:theme / a:themeElements: a:clrScheme, a:fontScheme, a:fmtScheme.
xmlDocPtr PresentationMLTheme::BuildDocument(PresentationMLPresentation*, package::OpcContainer*, package::OpcPart*) {
    // Owns the tree while it is filled: AddChild and SetAttr throw std::bad_alloc, and the
    // unwinding then frees the whole document.
    std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("a:theme"));
    xmlNodePtr root = xml::Root(doc.get());
    xml::SetAttr(root, "name", "default layout");
    xmlNodePtr themeElements = xml::AddChild(root, "a:themeElements");
    WriteClrScheme(themeElements);
    WriteFontScheme(themeElements);
    WriteFmtScheme(themeElements);
    // From here on the caller owns the document and has to free it.
    return doc.release();
}

}  // namespace pptx
