#include "parts/master_slide.h"

#include <memory>

#include "parts/presentation.h"
#include "parts/slide_layout.h"
#include "xml/xml.h"

namespace pptx {

namespace {

// The identity mapping of the background and text colours onto the theme's scheme.
void WriteClrMap(xmlNodePtr root) {
    static constexpr const char* kMapping[][2] = {
        {"bg1", "lt1"},         {"tx1", "dk1"},         {"bg2", "lt2"},         {"tx2", "dk2"},
        {"accent1", "accent1"}, {"accent2", "accent2"}, {"accent3", "accent3"}, {"accent4", "accent4"},
        {"accent5", "accent5"}, {"accent6", "accent6"}, {"hlink", "hlink"},     {"folHlink", "folHlink"},
    };
    xmlNodePtr clrMap = xml::AddChild(root, "p:clrMap");
    for (const auto& [name, value] : kMapping) xml::SetAttr(clrMap, name, value);
}

// One p:sldLayoutId per slide: every slide has a layout of its own.
void WriteSldLayoutIdLst(xmlNodePtr root, const PresentationMLPresentation* presentation) {
    xmlNodePtr list = xml::AddChild(root, "p:sldLayoutIdLst");
    if (presentation == nullptr) return;
    for (const PresentationMLSlide& slide : presentation->slides) {
        xmlNodePtr entry = xml::AddChild(list, "p:sldLayoutId");
        xml::SetAttr(entry, "id", slide.layoutId);
        xml::SetAttr(entry, "r:id", slide.layoutRelationshipId);
    }
}

void WriteTxStyles(xmlNodePtr root) {
    xmlNodePtr txStyles = xml::AddChild(root, "p:txStyles");
    xml::AddChild(txStyles, "p:titleStyle");
    xml::AddChild(txStyles, "p:bodyStyle");
    xml::AddChild(txStyles, "p:otherStyle");
}

}  // namespace

PresentationMLMasterSlide::PresentationMLMasterSlide() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
    relationshipType = reltype::kSlideMaster;
    partName = "/ppt/slideMasters/slideMaster.xml";
    relationshipId = relid::kMaster;
}

// Children of p:sldMaster: p:cSld (p:bg, p:spTree), p:clrMap, p:sldLayoutIdLst, p:txStyles.
xmlDocPtr PresentationMLMasterSlide::BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer*,
                                                   package::OpcPart*) {
    std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("p:sldMaster"));
    xmlNodePtr root = xml::Root(doc.get());
    xmlNodePtr cSld = xml::AddChild(root, "p:cSld");
    // The same scheme background bg1 and empty group as on every layout.
    detail::WriteBackground(cSld);
    detail::WriteShapeTree(cSld);
    WriteClrMap(root);
    WriteSldLayoutIdLst(root, presentation);
    WriteTxStyles(root);
    return doc.release();
}

}  // namespace pptx
