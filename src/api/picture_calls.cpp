// Pictures and rule lines.
#include <utility>

#include "api/calls.h"
#include "api/convert.h"
#include "api/document.h"
#include "api/recorder.h"
#include "elements/connection_shape.h"
#include "elements/picture.h"
#include "elements/shape.h"

namespace pptx::api {

// Leaves the new picture as the innermost entry, where AddPictureStreamCall looks for the picture
// its bytes belong to.
void AddPictureCall(_PICTUREFORMAT* format) {
    const _PICTUREFORMAT& f = Require(format);
    PresentationMLSlide& slide = CurrentSlide();

    auto picture = std::make_unique<Picture>();
    TwoDTransform& xfrm = picture->properties.transform;
    xfrm.extent.cx = TwipsToEmuNonNegative(f.width);
    xfrm.extent.cy = TwipsToEmuNonNegative(f.height);
    xfrm.offset.x = TwipsToEmu(f.left);
    xfrm.offset.y = TwipsToEmu(f.top);
    picture->properties.geometry.preset = GeometryPreset::kRect;

    // Looks at the innermost entry, so it must run before MakeTopPlaceholder and Push change that
    // entry.
    if (Shape* box = TopIf<Shape>()) slide.RemoveShape(box);
    // The slide owns the picture from here on, and `picture` is null after the move, so only
    // `added` may be used below.
    Picture* added = slide.AppendElement(std::move(picture));
    // The announcing text box's entry (whatever the innermost entry held) becomes a placeholder.
    MakeTopPlaceholder();
    Push(added);
}

void AddPictureStreamCall(unsigned char* data, unsigned long size, IMF_FORMAT format) {
    // The recorder, when it noted this call, found the bytes' digest already.
    const recording::NotedPicture noted = std::exchange(recording::notedPicture, recording::NotedPicture{});
    PresentationMLPresentation& doc = Document();
    Picture* picture = TopIf<Picture>();
    if (picture == nullptr) return;  // the bytes are ignored
    // Popped before the check for empty data, so that a call without bytes still ends the picture.
    Pop();
    // No bytes: the picture takes no media number and is never written.
    if (data == nullptr || size == 0) return;
    // The digest counts only for this very buffer, with the same pointer and the same size;
    // otherwise AddMedia gets null in its place.
    const bool known = noted.data == data && noted.size == static_cast<std::size_t>(size);
    doc.AddMedia(data, static_cast<std::size_t>(size), static_cast<int>(format), picture,
                 known ? &noted.digest : nullptr);
}

void AddRuleLineCall(_RuleLine* line) {
    const _RuleLine& r = Require(line);
    PresentationMLSlide& slide = CurrentSlide();

    auto shape = std::make_unique<ConnectionShape>();
    ShapeProperties& props = shape->properties;
    props.geometry.preset = GeometryPreset::kLine;
    props.transform.offset.x = TwipsToEmu(r.left);
    props.transform.offset.y = TwipsToEmu(r.top);
    // The line is a box with one side of zero: a length of 1440 twips (one inch) with `horizontal`
    // 0 gives cx 0 and cy 914400, and any other value swaps the two.
    if (r.horizontal == 0) {
        props.transform.extent.cx = 0;
        props.transform.extent.cy = TwipsToEmuNonNegative(r.length);
    } else {
        props.transform.extent.cx = TwipsToEmuNonNegative(r.length);
        props.transform.extent.cy = 0;
    }
    ApplyRuleLineStyle(props.outline, r.lineStyle);
    // A negative thickness becomes 0, and a large one stops at kMaxLineWidth.
    props.outline.width = Clamp(TwipsToEmu(r.thickness), 0, kMaxLineWidth);
    if (r.lineColor == PPTXEXPORT_LINE_BLACK) {
        props.outline.fill.color = 0x000000;
    } else if (r.lineColor == PPTXEXPORT_NO_FILL) {
        // No fill still adds a line to the slide, coloured white.
        props.outline.fill.color = 0xFFFFFF;
    } else {
        props.outline.fill.color = ColorRefToRgb(r.lineColor);
    }
    // Nothing is pushed, as no later call has to find this shape.
    slide.AppendElement(std::move(shape));
}

}  // namespace pptx::api
