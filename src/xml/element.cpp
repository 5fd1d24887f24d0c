#include "xml/element.h"

#include "xml/xml.h"

namespace pptx {

xmlNodePtr Element::WriteXml(xmlNodePtr parent) {
    return xml::AddChild(parent, tagName);
}

}  // namespace pptx
