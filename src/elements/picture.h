// An image placed on a slide ("p:pic"), stretched to its extent. Its blip refers through a
// relationship of the slide part to the media part that holds the image bytes; a picture whose
// bytes never arrived has no relationship id and is not written.
#pragma once

#include <cstdint>
#include <string>

#include "elements/drawing_element.h"
#include "elements/shape_properties.h"
#include "package/opc_container.h"
#include "xml/element.h"

namespace pptx {

// "p:pic":
//   "p:nvPicPr": "p:cNvPr" id name="", "p:cNvPicPr", "p:nvPr"
//   "p:blipFill": "a:blip" r:embed, "a:stretch" / "a:fillRect"
//   "p:spPr"
class Picture : public DrawingElement {
public:
    Picture() : DrawingElement("p:pic", Kind::Picture) {}
    xmlNodePtr WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) override;
    bool IsSet() const override { return !relationshipId.empty(); }

    ShapeProperties properties;
    std::string relationshipId;             // "prId<k>"
    package::OpcPart* mediaPart = nullptr;  // not owned
};

}  // namespace pptx
