// One slide of the presentation and the part that holds it ("/ppt/slides/slide<n>.xml").
//
// The call layer appends drawing elements (text boxes, pictures, table frames, rule lines)
// with ids drawn from nextShapeId; ids of removed elements are not reused. Writing the slide
// writes pictures and text boxes without paragraphs first, everything else second; when the
// slide's own layout part is written is package_assembly.h's to say.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "elements/drawing_element.h"
#include "elements/shape_properties.h"
#include "parts/part.h"
#include "parts/slide_layout.h"

namespace pptx {

class Shape;

class PresentationMLSlide : public PresentationMLPart {
public:
    explicit PresentationMLSlide(std::uint32_t slideNumber);
    PresentationMLSlide(const PresentationMLSlide&) = delete;
    PresentationMLSlide& operator=(const PresentationMLSlide&) = delete;
    ~PresentationMLSlide() override;

    // Completes the slide before anything is written (CompleteModel, package_assembly.h): its
    // elements (DrawingElement::Complete), each text box's own placeholder index in the order of
    // addition, and its layout's name, number, relationship id and text boxes. Calling it again
    // changes nothing.
    void Complete();

    // Writes the slide's markup from the completed slide; changes nothing of the model. A text
    // box that the layout shows is written as the layout's last write captured it
    // (PresentationMLSlideLayout::ShownMarkup), the same bytes; without that, it is written
    // anew.
    const char* MarkupRoot() const override { return "p:sld"; }
    void WriteMarkup(PresentationMLPresentation* presentation, package::OpcContainer* package,
                     package::OpcPart* ownPart, xml::Node root) override;
    // Relates the media parts the slide's pictures show from ownPart, each once, in the order
    // the pictures are written.
    void RelateMedia(PresentationMLPresentation* presentation, package::OpcContainer* package,
                     package::OpcPart* ownPart) const;
    // Declares the slide's part, relates its media, streams its markup and relates it from
    // source (for a slide written without its layout; the presentation writes both with
    // WriteSlideAndLayout).
    package::OpcPart* WritePart(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                package::OpcPart* source) override;

    // Gives element the next id, appends it (the slide owns it from now on) and returns it.
    // currentTextBox becomes element when it is a text box (Shape), none otherwise.
    template <class T>
    T* AppendElement(std::unique_ptr<T> element) {
        T* added = element.get();
        if (added == nullptr) return nullptr;
        Append(std::move(element));
        return added;
    }
    // Takes element off the slide and destroys it; nothing happens when it is not on the slide.
    void RemoveShape(DrawingElement* element);

    SolidFill background{};            // "a:solidFill"; unset: scheme colour bg1
    Shape* currentTextBox = nullptr;   // not owning
    std::string slideId;               // n + 255
    std::string layoutId;              // 2147483648 + n
    std::string layoutRelationshipId;  // "slId<n>"
    std::uint32_t slideNumber;
    std::uint32_t nextShapeId = 2;
    PresentationMLSlideLayout layout;
    std::list<std::unique_ptr<DrawingElement>> shapes;  // drawing order of addition
    package::OpcPart* layoutPart = nullptr;

private:
    void Append(std::unique_ptr<DrawingElement> element);
};

}  // namespace pptx
