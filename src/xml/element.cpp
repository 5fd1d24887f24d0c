#include "xml/element.h"

#include "xml/xml.h"

namespace pptx {

xmlNodePtr Element::WriteXml(xmlNodePtr parent) const {
    return xml::AddChild(parent, tagName);
}

}  // namespace pptx
