/*
 * Writes the layout's markup through a streaming writer and, in the same pass, captures the text
 * boxes' bytes in one string for ShownMarkup to hand out. The entries of shown_ are views into
 * shownMarkup_, so the two change together. ReleaseShownMarkup and ReuseMarkupBuffer carry that
 * string's storage from layout to layout and end the views, so ShownMarkup has to be read before
 * either runs.
 */
#include "parts/slide_layout.h"

#include <memory>
#include <string>

#include "elements/drawing_element.h"
#include "elements/shape.h"
#include "platform/format.h"
#include "xml/markup_writer.h"

namespace pptx {

namespace detail {

// Has to run before WriteShapeTree on the same cSld: the schema puts p:bg ahead of p:spTree, and
// elements go out in call order.
void WriteBackground(xml::Node cSld, const SolidFill* pageColor) {
    xml::Node bgPr = xml::AddChild(xml::AddChild(cSld, "p:bg"), "p:bgPr");
    if (pageColor != nullptr) {
        pageColor->WriteXml(bgPr);
    } else {
        xml::Node schemeClr = xml::AddChild(xml::AddChild(bgPr, "a:solidFill"), "a:schemeClr");
        xml::SetAttr(schemeClr, "val", "bg1");
        // DrawingML counts percentages in thousandths, so 100000 is 100%, fully opaque.
        xml::SetAttr(xml::AddChild(schemeClr, "a:alpha"), "val", "100000");
    }
    xml::AddChild(bgPr, "a:effectLst");
}

namespace {
void WriteZeroPoint(xml::Node parent, const char* name) {
    xml::Node node = xml::AddChild(parent, name);
    xml::SetAttr(node, "x", "0");
    xml::SetAttr(node, "y", "0");
}
void WriteZeroSize(xml::Node parent, const char* name) {
    xml::Node node = xml::AddChild(parent, name);
    xml::SetAttr(node, "cx", "0");
    xml::SetAttr(node, "cy", "0");
}
}  // namespace

xml::Node WriteShapeTree(xml::Node cSld) {
    xml::Node spTree = xml::AddChild(cSld, "p:spTree");

    xml::Node nvGrpSpPr = xml::AddChild(spTree, "p:nvGrpSpPr");
    WriteNonVisualDrawingProperties(nvGrpSpPr, 1);
    xml::AddChild(nvGrpSpPr, "p:cNvGrpSpPr");
    xml::AddChild(nvGrpSpPr, "p:nvPr");

    xml::Node xfrm = xml::AddChild(xml::AddChild(spTree, "p:grpSpPr"), "a:xfrm");
    WriteZeroPoint(xfrm, "a:off");
    WriteZeroSize(xfrm, "a:ext");
    WriteZeroPoint(xfrm, "a:chOff");
    WriteZeroSize(xfrm, "a:chExt");
    return spTree;
}

}  // namespace detail

PresentationMLSlideLayout::PresentationMLSlideLayout() {
    contentType = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
    relationshipType = reltype::kSlideLayout;
}

void PresentationMLSlideLayout::WriteMarkup(PresentationMLPresentation*, package::OpcContainer*, package::OpcPart*,
                                            xml::Node root) {
    // Drops the views before the string they point into; a repeated write then starts at offset 0.
    shown_.clear();
    shownMarkup_.clear();
    xml::Node cSld = xml::AddChild(root, "p:cSld");
    xml::SetAttr(cSld, "name", "layout " + platform::FormatUnsigned(layoutNumber));
    detail::WriteBackground(cSld);
    xml::Node spTree = detail::WriteShapeTree(cSld);
    // The text boxes of slideShapes with paragraphs of their own, each captured as it is
    // written: the group properties closed spTree's start tag, and closing what each box
    // opened ends its markup. A box of more than kShownLimit bytes is not kept: the slide
    // writes it again rather than hold it whole.
    xml::MarkupWriter& writer = xml::WriterOf(root);
    // Holds end offsets, not views: shownMarkup_ may move its storage while it grows and leave
    // earlier views dangling.
    struct Kept {
        const Shape* shape;
        std::size_t end;
        bool kept;
    };
    std::vector<Kept> kept;
    for (const Shape* shape : slideShapes) {
        if (shape->paragraphAdded) continue;
        // Ends what is still open under spTree before the capture starts; otherwise end tags of
        // the group properties or the previous box would land in this box's markup.
        writer.CloseInside(spTree);
        writer.BeginCapture(shownMarkup_, kShownLimit);
        shape->WriteXml(spTree);
        writer.CloseInside(spTree);
        const bool whole = writer.EndCapture();
        kept.push_back(Kept{shape, shownMarkup_.size(), whole});
    }
    // The views into the markup once it no longer grows.
    shown_.reserve(kept.size());
    // Each box runs from the previous end to its own: boxes of 300 and 200 bytes end at 300 and
    // 500, giving [0, 300) and [300, 500). A box not kept still gets an entry, so later indices do
    // not shift.
    std::size_t begin = 0;
    for (const Kept& k : kept) {
        shown_.push_back(Shown{k.shape, std::string_view(shownMarkup_).substr(begin, k.end - begin), k.kept});
        begin = k.end;
    }

    xml::AddChild(xml::AddChild(root, "p:clrMapOvr"), "a:masterClrMapping");
}

// index counts the boxes written, not those skipped in slideShapes, and shape confirms that the
// caller counted alike. The pointer leads into shown_ and lasts until the next write, release or
// reuse.
const std::string_view* PresentationMLSlideLayout::ShownMarkup(std::size_t index, const Shape* shape) const {
    if (index >= shown_.size() || shown_[index].shape != shape || !shown_[index].kept) return nullptr;
    return &shown_[index].markup;
}

std::string PresentationMLSlideLayout::ReleaseShownMarkup() noexcept {
    shown_.clear();
    std::string buffer = std::move(shownMarkup_);
    // Clearing empties the text but in practice keeps the capacity, which is what the next layout
    // reuses.
    buffer.clear();
    return buffer;
}

void PresentationMLSlideLayout::ReuseMarkupBuffer(std::string buffer) noexcept {
    shown_.clear();
    shownMarkup_ = std::move(buffer);
    shownMarkup_.clear();
}

void PresentationMLSlideLayout::AddRelationship(PresentationMLPresentation*, package::OpcContainer* package,
                                                package::OpcPart* source, package::OpcPart* target) {
    if (source == nullptr || target == nullptr) return;
    package->AddRelationship(source, relationshipId, target, relationshipType);
}

}  // namespace pptx
