// The 24 exported functions. Each function with a body is a thin wrapper that runs the
// implementation inside one shared handler: any failure discards the document in progress and
// reaches the caller as the one error value ZATERR_EXPORT, raised once the handler has finished.
#include <libxml/parser.h>

#include <type_traits>

#include <pptxexport/pptxexport.h>

#include "api/calls.h"
#include "api/document.h"
#include "api/raise.h"
#include "xml/xml.h"

namespace {

// Runs one call's body under the catch-all: false when it failed, after the document in
// progress has been discarded. Kept out of line, so that when it returns its handler frame is
// gone and no exception of the library is in flight. libxml2 reports nothing to the host
// meanwhile: the library keeps no log, and its results already say what failed; the host's own
// handlers (per thread) are back afterwards.
__attribute__((noinline)) bool RunCaught(void (*run)(void*), void* body) noexcept {
    const pptx::xml::QuietErrors quiet;
    try {
        run(body);
        return true;
    } catch (...) {
        pptx::api::DiscardDocument();
        return false;
    }
}

template <class Body>
auto Guarded(Body&& body) -> decltype(body()) {
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
        if (!RunCaught([](void* b) { (*static_cast<Body*>(b))(); }, &body)) pptx::api::RaiseExportError();
    } else {
        struct Call {
            Body& body;
            Result result;
        } call{body, Result()};
        if (!RunCaught(
                [](void* c) {
                    auto* p = static_cast<Call*>(c);
                    p->result = p->body();
                },
                &call)) {
            pptx::api::RaiseExportError();
        }
        return call.result;
    }
}

// Library load and unload: libxml2 is initialised once. A document still in progress at unload
// is discarded like any other: it is never generated (a file written in place keeps only the
// content types and the images stored so far).
__attribute__((constructor)) void OnLoad() {
    const pptx::xml::QuietErrors quiet;
    xmlInitParser();
    pptx::api::State();
}

__attribute__((destructor)) void OnUnload() {
    const pptx::xml::QuietErrors quiet;
    pptx::api::DiscardDocument();
    xmlCleanupParser();
}

}  // namespace

using namespace pptx::api;

extern "C" {

bool CreateOOXMLDocument(const char16_t* path, int) {
    return Guarded([&] { return CreateDocument(path); });
}

bool GenerateOOXMLDocument() {
    return Guarded([] { return GenerateDocument(); });
}

bool AddSection(_SECTIONFORMAT* format) {
    return Guarded([&] { return AddSectionCall(format); });
}

void ExitSection() {
    Guarded([] { ExitSectionCall(); });
}

void SetPageColor(unsigned int color) {
    Guarded([&] { SetPageColorCall(color); });
}

// Headers and footers have no place on a slide: these calls are accepted and do nothing.
void AddHeader(_LE_WHEREVISIBLE) {}
void AddFooter(_LE_WHEREVISIBLE) {}
void ExitHeader() {}
void ExitFooter() {}
void SetEndSection() {}
void SetHeaderEvenOdd(bool) {}

void AddDocInfo(_DOCPROPS* properties) {
    Guarded([&] { AddDocInfoCall(properties); });
}

bool AddTextBox(_BOX* box) {
    return Guarded([&] { return AddTextBoxCall(box); });
}

void AddTextBoxFinished() {
    Guarded([] { AddTextBoxFinishedCall(); });
}

bool AddParagraph(_PARAGRAPHFORMAT* format) {
    return Guarded([&] { return AddParagraphCall(format); });
}

void ExitParagraph() {
    Guarded([] { ExitParagraphCall(); });
}

bool AddTextRun(const char16_t* text, _CHARFORMAT* format) {
    return Guarded([&] { return AddTextRunCall(text, format); });
}

void AddTable(_TABLEFORMAT* format) {
    Guarded([&] { AddTableCall(format); });
}

void AddTableRow(_TABLEROWFORMAT* format) {
    Guarded([&] { AddTableRowCall(format); });
}

void ExitCell() {
    Guarded([] { ExitCellCall(); });
}

void ExitTable() {
    Guarded([] { ExitTableCall(); });
}

void AddPicture(_PICTUREFORMAT* format) {
    Guarded([&] { AddPictureCall(format); });
}

void AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format) {
    Guarded([&] { AddPictureStreamCall(data, size, format); });
}

void AddRuleLine(_RuleLine* line) {
    Guarded([&] { AddRuleLineCall(line); });
}

}  // extern "C"
