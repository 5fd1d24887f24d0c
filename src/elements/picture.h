// An image placed on a slide ("p:pic"), stretched to its extent. Its blip names, through a
// relationship of the slide part, the media part that holds the image bytes; a picture whose
// bytes never arrived refers to no media part and is not written.
#pragma once

#include <cstdint>
#include <string>

#include "elements/drawing_element.h"
#include "elements/shape_properties.h"
#include "xml/element.h"

namespace pptx {

// Which media part holds a picture's image: its number k over the document, the part
// "/ppt/media/image<k>.<ext>". A slide relates that part once, with the id "prId<k>", however
// many of its pictures show it; the parts layer keeps the parts (parts/media_store.h).
struct MediaReference {
    std::uint32_t number = 0;  // 0: no image

    bool IsSet() const { return number != 0; }
    // "prId<k>" (relid::Media): the id of the slide's relationship to the media part.
    std::string RelationshipId() const;
    friend bool operator==(const MediaReference&, const MediaReference&) = default;
};

// "p:pic":
//   "p:nvPicPr": "p:cNvPr" id name="", "p:cNvPicPr", "p:nvPr"
//   "p:blipFill": "a:blip" r:embed, "a:stretch" / "a:fillRect"
//   "p:spPr"
class Picture : public DrawingElement {
public:
    Picture() : DrawingElement("p:pic", Kind::Picture) {}
    xml::Node WriteXml(xml::Node parent) const override;
    bool IsSet() const override { return media.IsSet(); }

    ShapeProperties properties;
    MediaReference media;
};

}  // namespace pptx
