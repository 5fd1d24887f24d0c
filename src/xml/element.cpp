/*
 * Writes the default form: an empty child element, needing a non-null tagName.
 */
#include "xml/element.h"

#include "xml/markup_writer.h"

namespace pptx {

xml::Node Element::WriteXml(xml::Node parent) const {
    return xml::AddChild(parent, tagName);
}

}  // namespace pptx
