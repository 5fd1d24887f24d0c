/*
 * Adds an empty child named tagName to parent and returns it.
 */
#include "parts/element.h"

#include "parts/xml.h"

namespace pptx {

xmlNodePtr Element::WriteXml(PresentationMLPresentation*, xmlNodePtr parent) {
    return xml::AddChild(parent, tagName);
}

}  // namespace pptx
