/*
 * Sets up a part whose name, types and relationship id are fixed, and builds a document with
 * nothing but its root element, which the base class then serialises, frees and relates.
 */
#include "parts/presentation_props.h"

#include "xml/xml.h"

namespace pptx {

PresentationMLPresentationProps::PresentationMLPresentationProps() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml";
    relationshipType = reltype::kPresProps;
    partName = "/ppt/presProps.xml";
    relationshipId = relid::kPresentationProperties;
}

xmlDocPtr PresentationMLPresentationProps::BuildDocument(PresentationMLPresentation*, package::OpcContainer*,
                                                         package::OpcPart*) {
    return xml::NewDocument("p:presentationPr");
}

}  // namespace pptx
