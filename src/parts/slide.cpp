/*
 * Collects a slide's drawing elements, completes them and streams them as one part. Ids are given
 * out while the slide is filled; Complete then numbers the text boxes, lends them to the layout as
 * plain pointers and has to run before anything is written. WriteMarkup goes through the elements
 * twice to fix what lies on top, and can reuse a text box's markup if the layout was streamed
 * before it.
 */
#include "parts/slide.h"

#include <string>
#include <unordered_set>

#include "elements/connection_shape.h"
#include "elements/picture.h"
#include "elements/shape.h"
#include "elements/table.h"
#include "parts/presentation.h"
#include "platform/format.h"
#include "xml/markup_writer.h"

namespace pptx {

namespace {

std::string Numbered(const char* prefix, std::uint32_t n, const char* suffix = "") {
    std::string text(prefix);
    text += platform::FormatUnsigned(n);
    text += suffix;
    return text;
}

}  // namespace

// Both ids follow from the number: slide 1 gets slideId 256 and layoutId 2147483649. The slideId
// sum is widened to 64 bits so that it cannot wrap.
PresentationMLSlide::PresentationMLSlide(std::uint32_t n)
    : slideId(platform::FormatUnsigned(std::uint64_t{n} + 255)),
      layoutId(platform::FormatUnsigned(static_cast<std::uint32_t>(2147483648u + n))),
      layoutRelationshipId(relid::SlideLayout(n)),
      slideNumber(n) {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
    relationshipType = reltype::kSlide;
    partName = Numbered("/ppt/slides/slide", n, ".xml");
    relationshipId = relid::Slide(n);
}

PresentationMLSlide::~PresentationMLSlide() = default;

void PresentationMLSlide::Append(std::unique_ptr<DrawingElement> element) {
    // Taken before the move, which leaves element null.
    DrawingElement* added = element.get();
    shapes.push_back(std::move(element));
    added->id = static_cast<std::int32_t>(nextShapeId++);
    currentTextBox = added->kind == DrawingElement::Kind::TextBox ? static_cast<Shape*>(added) : nullptr;
}

void PresentationMLSlide::RemoveShape(DrawingElement* element) {
    if (element == nullptr) return;
    // The element to remove is nearly always the one added last.
    for (auto it = shapes.end(); it != shapes.begin();) {
        // Steps back before reading, since end() refers to no element.
        --it;
        if (it->get() != element) continue;
        // Cleared before erase destroys the element, so that the pointer does not dangle; an
        // earlier text box does not become current again.
        if (currentTextBox == element) currentTextBox = nullptr;
        shapes.erase(it);
        return;
    }
}

void PresentationMLSlide::Complete() {
    layout.relationshipId = layoutRelationshipId;
    layout.partName = Numbered("/ppt/slideLayouts/slideLayout", slideNumber, ".xml");
    layout.layoutNumber = slideNumber;
    // Emptied first, so that a second call rebuilds the list instead of adding each text box
    // twice.
    layout.slideShapes.clear();

    // Each text box its own placeholder index, in the order of addition.
    std::uint32_t placeholderIndex = Shape::kFirstPlaceholderIndex;
    for (const std::unique_ptr<DrawingElement>& element : shapes) {
        element->Complete();
        if (element->kind == DrawingElement::Kind::TextBox) {
            auto* shape = static_cast<Shape*>(element.get());
            // Other elements use up no index: for text box, picture, text box, the two boxes get
            // kFirstPlaceholderIndex and the value after it.
            shape->placeholderIndex = placeholderIndex++;
            layout.slideShapes.push_back(shape);
        }
    }
}

void PresentationMLSlide::RelateMedia(PresentationMLPresentation* presentation, package::OpcContainer* package,
                                      package::OpcPart* ownPart) const {
    // ownPart is null when the container failed to make the part, which leaves nothing to relate
    // from.
    if (presentation == nullptr || ownPart == nullptr) return;
    std::unordered_set<std::uint32_t> relatedMedia;  // media numbers this slide relates
    for (const std::unique_ptr<DrawingElement>& element : shapes) {
        if (element->kind != DrawingElement::Kind::Picture) continue;
        const auto* picture = static_cast<const Picture*>(element.get());
        // One relationship a media part, however many pictures of the slide show it.
        if (picture->IsSet() && relatedMedia.insert(picture->media.number).second) {
            package->AddRelationship(ownPart, picture->media.RelationshipId(), presentation->media.Part(picture->media),
                                     reltype::kImage);
        }
    }
}

package::OpcPart* PresentationMLSlide::WritePart(PresentationMLPresentation* presentation,
                                                 package::OpcContainer* package, package::OpcPart* source) {
    package::OpcPart* own = DeclarePart(package);
    // The base WritePart has no such step, which is why the slide overrides it.
    RelateMedia(presentation, package, own);
    StreamPart(presentation, package, own);
    AddRelationship(presentation, package, source, own);
    return own;
}

void PresentationMLSlide::WriteMarkup(PresentationMLPresentation*, package::OpcContainer*, package::OpcPart*,
                                      xml::Node root) {
    xml::Node cSld = xml::AddChild(root, "p:cSld");
    detail::WriteBackground(cSld, background.IsSet() ? &background : nullptr);
    xml::Node spTree = detail::WriteShapeTree(cSld);

    // First pass: pictures and the text boxes that had no paragraphs (backgrounds and coloured
    // boxes), so that everything else lies above them.
    for (const std::unique_ptr<DrawingElement>& element : shapes) {
        if (element->kind == DrawingElement::Kind::TextBox) {
            const auto* shape = static_cast<const Shape*>(element.get());
            if (shape->paragraphAdded) shape->WriteXml(spTree);
        } else if (element->kind == DrawingElement::Kind::Picture) {
            element->WriteXml(spTree);
        }
    }
    // Second pass: text boxes with text, tables and rule lines. The layout showed the same text
    // boxes with the same markup, in the same order.
    std::size_t shown = 0;
    for (const std::unique_ptr<DrawingElement>& element : shapes) {
        if (element->kind == DrawingElement::Kind::TextBox) {
            const auto* shape = static_cast<const Shape*>(element.get());
            if (shape->paragraphAdded) continue;
            // shown advances even when no markup comes back, but not for boxes skipped above: with
            // boxes A, B and C, and A written in the first pass, B asks for 0 and C for 1.
            if (const std::string_view* markup = layout.ShownMarkup(shown++, shape)) {
                xml::AddRawMarkup(spTree, *markup);
            } else {
                shape->WriteXml(spTree);
            }
        } else if (element->kind != DrawingElement::Kind::Picture) {
            element->WriteXml(spTree);
        }
    }

    // Elements are streamed in the order of the calls, and the schema wants this one after p:cSld.
    xml::AddChild(xml::AddChild(root, "p:clrMapOvr"), "a:masterClrMapping");
}

}  // namespace pptx
