#include "parts/slide_layout.h"

#include <memory>
#include <string>

#include "elements/drawing_element.h"
#include "elements/shape.h"
#include "platform/format.h"
#include "xml/xml.h"

namespace pptx {

namespace detail {

void WriteBackground(xmlNodePtr cSld, const SolidFill* pageColor) {
    xmlNodePtr bgPr = xml::AddChild(xml::AddChild(cSld, "p:bg"), "p:bgPr");
    if (pageColor != nullptr) {
        pageColor->WriteXml(bgPr);
    } else {
        xmlNodePtr schemeClr = xml::AddChild(xml::AddChild(bgPr, "a:solidFill"), "a:schemeClr");
        xml::SetAttr(schemeClr, "val", "bg1");
        xml::SetAttr(xml::AddChild(schemeClr, "a:alpha"), "val", "100000");
    }
    xml::AddChild(bgPr, "a:effectLst");
}

namespace {
void WriteZeroPoint(xmlNodePtr parent, const char* name) {
    xmlNodePtr node = xml::AddChild(parent, name);
    xml::SetAttr(node, "x", "0");
    xml::SetAttr(node, "y", "0");
}
void WriteZeroSize(xmlNodePtr parent, const char* name) {
    xmlNodePtr node = xml::AddChild(parent, name);
    xml::SetAttr(node, "cx", "0");
    xml::SetAttr(node, "cy", "0");
}
}  // namespace

xmlNodePtr WriteShapeTree(xmlNodePtr cSld) {
    xmlNodePtr spTree = xml::AddChild(cSld, "p:spTree");

    xmlNodePtr nvGrpSpPr = xml::AddChild(spTree, "p:nvGrpSpPr");
    WriteNonVisualDrawingProperties(nvGrpSpPr, 1);
    xml::AddChild(nvGrpSpPr, "p:cNvGrpSpPr");
    xml::AddChild(nvGrpSpPr, "p:nvPr");

    xmlNodePtr xfrm = xml::AddChild(xml::AddChild(spTree, "p:grpSpPr"), "a:xfrm");
    WriteZeroPoint(xfrm, "a:off");
    WriteZeroSize(xfrm, "a:ext");
    WriteZeroPoint(xfrm, "a:chOff");
    WriteZeroSize(xfrm, "a:chExt");
    return spTree;
}

}  // namespace detail

PresentationMLSlideLayout::PresentationMLSlideLayout() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
    relationshipType = reltype::kSlideLayout;
}

xmlDocPtr PresentationMLSlideLayout::BuildDocument(PresentationMLPresentation*, package::OpcContainer*,
                                                   package::OpcPart*) {
    std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("p:sldLayout"));
    try {
        xmlNodePtr root = xml::Root(doc.get());

        xmlNodePtr cSld = xml::AddChild(root, "p:cSld");
        xml::SetAttr(cSld, "name", "layout " + platform::FormatUnsigned(layoutNumber));
        detail::WriteBackground(cSld);
        xmlNodePtr spTree = detail::WriteShapeTree(cSld);
        // The text boxes of slideShapes with paragraphs of their own, as the slide wrote them.
        loans_.ReturnAll();
        for (xmlNodePtr lent : slideNodes) loans_.Lend(lent, spTree);

        xml::AddChild(xml::AddChild(root, "p:clrMapOvr"), "a:masterClrMapping");
    } catch (...) {
        loans_.ReturnAll();
        throw;
    }
    return doc.release();
}

void PresentationMLSlideLayout::ReleaseDocument(xmlDocPtr doc) noexcept {
    loans_.ReturnAll();
    xml::FreeDocument(doc);
}

void PresentationMLSlideLayout::AddRelationship(PresentationMLPresentation*, package::OpcContainer* package,
                                                package::OpcPart* source, package::OpcPart* target) {
    if (source == nullptr || target == nullptr) return;
    package->AddRelationship(source, relationshipId, target, relationshipType);
}

}  // namespace pptx
