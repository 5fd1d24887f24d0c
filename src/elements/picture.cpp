/*
 * Writes a picture as non-visual wrapper, image fill and shape properties, in that order, or
 * nothing without a media number.
 */
#include "elements/picture.h"

#include "xml/relationship_ids.h"
#include "xml/markup_writer.h"

namespace pptx {

std::string MediaReference::RelationshipId() const {
    return relid::Media(number);
}

xml::Node Picture::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);

    xml::Node nvPicPr = WriteNonVisualWrapper(node, "p:nvPicPr");
    xml::AddChild(nvPicPr, "p:cNvPicPr");
    xml::AddChild(nvPicPr, "p:nvPr");

    xml::Node blipFill = xml::AddChild(node, "p:blipFill");
    // The id comes from the number alone: 3 gives prId3, which the slide's relationships must
    // define for the image to resolve.
    xml::SetAttr(xml::AddChild(blipFill, "a:blip"), "r:embed", media.RelationshipId());
    xml::AddChild(xml::AddChild(blipFill, "a:stretch"), "a:fillRect");

    properties.WriteXml(node);
    return node;
}

}  // namespace pptx
