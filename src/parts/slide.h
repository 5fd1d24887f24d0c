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
#include <vector>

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

    // Builds the slide's document from the completed slide; changes nothing of the model. The
    // nodes it wrote for the text boxes that the layout shows are TextBoxNodes() until the next
    // build.
    xmlDocPtr BuildDocument(PresentationMLPresentation* presentation, package::OpcContainer* package,
                            package::OpcPart* ownPart) override;
    // The nodes of the text boxes with paragraphs of their own (those the layout shows), in
    // order, as the last BuildDocument wrote them into its document.
    const std::vector<xmlNodePtr>& TextBoxNodes() const { return textBoxNodes_; }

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

    std::vector<xmlNodePtr> textBoxNodes_;  // of the last build; nodes of its document
};

}  // namespace pptx
