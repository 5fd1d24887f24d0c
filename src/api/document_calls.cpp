// Document lifecycle, sections, page colour and document properties.
#include "api/calls.h"
#include "api/convert.h"
#include "api/document.h"
#include "platform/text.h"

namespace pptx::api {

bool CreateDocument(const char16_t* path) {
    // Any document still in progress is dropped undelivered, and the stack starts empty.
    DiscardDocument();
    State().currentPresentation = std::make_unique<PresentationMLPresentation>();
    // A missing or empty path names no target: the document stays without a package.
    if (path == nullptr || path[0] == u'\0') return false;
    // A false result leaves the new presentation in place as the document in progress.
    return State().currentPresentation->OpenPackage(path);
}

bool GenerateDocument() {
    PresentationMLPresentation& doc = Document();
    if (!doc.package) throw CallError("no package to write");
    // The result is kept in a local because DiscardDocument destroys what doc refers to. A failed
    // write also ends the document, but returns false instead of throwing.
    bool written = doc.WritePackage();
    DiscardDocument();
    return written;
}

bool AddSectionCall(_SECTIONFORMAT* format) {
    // A null record or absent document throws here, before a slide is added.
    const _SECTIONFORMAT& section = Require(format);
    PresentationMLPresentation& doc = Document();
    PresentationMLSlide* slide = doc.AddSlide();
    // The package format bounds a slide to 1 .. 56 inches on each side.
    doc.slideWidth = Clamp(TwipsToEmu(section.pageWidth), kMinSlideSize, kMaxSlideSize);
    // The size belongs to the document, so the latest section's size replaces earlier ones. A
    // height of 1000 twips, 635000 EMU, is raised to 914400.
    doc.slideHeight = Clamp(TwipsToEmu(section.pageHeight), kMinSlideSize, kMaxSlideSize);
    Push(slide);
    return true;
}

void ExitSectionCall() {
    Document();
    // With anything but a slide innermost, an unclosed text box for example, the stack is left
    // unchanged and no error is raised.
    if (TopIf<PresentationMLSlide>() != nullptr) Pop();
}

void SetPageColorCall(unsigned int color) {
    // Goes by the document's current slide, not the stack, so it doesn't matter which element is
    // open.
    CurrentSlide().background.color = ColorRefToRgb(color);
}

void AddDocInfoCall(_DOCPROPS* properties) {
    const _DOCPROPS& props = Require(properties);
    PresentationMLDocProps& core = Document().coreProperties;
    const char16_t* const sources[] = {props.title,    props.subject,     props.creator,
                                       props.keywords, props.description, props.category};
    // Paired with sources by index, so both lists must keep the same order.
    std::string* const targets[] = {&core.title,    &core.subject,     &core.creator,
                                    &core.keywords, &core.description, &core.category};
    for (int i = 0; i < 6; ++i) {
        // A null field keeps the value from an earlier call.
        if (sources[i] != nullptr) *targets[i] = platform::Utf8FromUtf16(sources[i]);
    }
}

}  // namespace pptx::api
