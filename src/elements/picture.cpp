#include "elements/picture.h"

#include "xml/relationship_ids.h"
#include "xml/xml.h"

namespace pptx {

std::string MediaReference::RelationshipId() const {
    return relid::Media(number);
}

xmlNodePtr Picture::WriteXml(xmlNodePtr parent) const {
    if (!IsSet()) return nullptr;
    xmlNodePtr node = xml::AddChild(parent, tagName);

    xmlNodePtr nvPicPr = WriteNonVisualWrapper(node, "p:nvPicPr");
    xml::AddChild(nvPicPr, "p:cNvPicPr");
    xml::AddChild(nvPicPr, "p:nvPr");

    xmlNodePtr blipFill = xml::AddChild(node, "p:blipFill");
    xml::SetAttr(xml::AddChild(blipFill, "a:blip"), "r:embed", media.RelationshipId());
    xml::AddChild(xml::AddChild(blipFill, "a:stretch"), "a:fillRect");

    properties.WriteXml(node);
    return node;
}

}  // namespace pptx
