#include "parts/master_slide.h"

#include <memory>

#include "parts/presentation.h"
#include "parts/slide_layout.h"
#include "xml/markup_writer.h"

namespace pptx {

namespace {

// The identity mapping of the background and text colours onto the theme's scheme.
void WriteClrMap(xml::Node root) {
    static constexpr const char* kMapping[][2] = {
        {"bg1", "lt1"},         {"tx1", "dk1"},         {"bg2", "lt2"},         {"tx2", "dk2"},
        {"accent1", "accent1"}, {"accent2", "accent2"}, {"accent3", "accent3"}, {"accent4", "accent4"},
        {"accent5", "accent5"}, {"accent6", "accent6"}, {"hlink", "hlink"},     {"folHlink", "folHlink"},
    };
    xml::Node clrMap = xml::AddChild(root, "p:clrMap");
    for (const auto& [name, value] : kMapping) xml::SetAttr(clrMap, name, value);
}

// One p:sldLayoutId per slide: every slide has a layout of its own.
void WriteSldLayoutIdLst(xml::Node root, const PresentationMLPresentation* presentation) {
    xml::Node list = xml::AddChild(root, "p:sldLayoutIdLst");
    if (presentation == nullptr) return;
    for (const PresentationMLSlide& slide : presentation->slides) {
        xml::Node entry = xml::AddChild(list, "p:sldLayoutId");
        xml::SetAttr(entry, "id", slide.layoutId);
        xml::SetAttr(entry, "r:id", slide.layoutRelationshipId);
    }
}

void WriteTxStyles(xml::Node root) {
    xml::Node txStyles = xml::AddChild(root, "p:txStyles");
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
void PresentationMLMasterSlide::WriteMarkup(PresentationMLPresentation* presentation, package::OpcContainer*,
                                            package::OpcPart*, xml::Node root) {
    xml::Node cSld = xml::AddChild(root, "p:cSld");
    // The same scheme background bg1 and empty group as on every layout.
    detail::WriteBackground(cSld);
    detail::WriteShapeTree(cSld);
    WriteClrMap(root);
    WriteSldLayoutIdLst(root, presentation);
    WriteTxStyles(root);
}

}  // namespace pptx
