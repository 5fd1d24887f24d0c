// The 24 exported functions. Each function with a body is a thin wrapper that runs the
// implementation inside one shared handler: any failure discards the document in progress and
// reaches the caller as the one error value ZATERR_EXPORT, raised once the handler has finished.
// Each call is shown to the recorder first and its outcome after (api/recorder.h); with
// recording off that is one test of a flag.
#include <cstddef>
#include <type_traits>

#include <pptxexport/pptxexport.h>

#include "api/calls.h"
#include "api/document.h"
#include "api/raise.h"
#include "api/recorder.h"
#include "platform/text.h"
#include "xml/xml.h"

namespace {

// Runs one call's body under the catch-all: false when it failed, after the document in
// progress has been discarded. Kept out of line, so that when it returns its handler frame is
// gone and no exception of the library is in flight. (libxml2 is silenced where the library
// uses it: while the package's parts are written.)
__attribute__((noinline)) bool RunCaught(void (*run)(void*), void* body) noexcept {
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
    namespace recording = pptx::api::recording;
    if (!pptx::api::PrepareCall()) {
        pptx::api::DiscardDocument();
        if (recording::active) recording::Failed();
        pptx::api::RaiseExportError();
    }
    if constexpr (std::is_void_v<Result>) {
        if (!RunCaught([](void* b) { (*static_cast<Body*>(b))(); }, &body)) {
            if (recording::active) recording::Failed();
            pptx::api::RaiseExportError();
        }
        if (recording::active) recording::Returned();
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
            if (recording::active) recording::Failed();
            pptx::api::RaiseExportError();
        }
        if (recording::active) recording::Returned(call.result);
        return call.result;
    }
}

// Library load and unload: libxml2 is initialised once. A document still in progress at unload
// is discarded like any other: it is never generated (a file written in place keeps only the
// content types and the images stored so far).
__attribute__((constructor)) void OnLoad() {
    pptx::xml::InitLibrary();
    pptx::api::State();
}

__attribute__((destructor)) void OnUnload() {
    {
        const pptx::xml::QuietErrors quiet;
        pptx::api::recording::Finish("the library was unloaded before the document was generated");
        pptx::api::DiscardDocument();
    }
    pptx::xml::CleanupLibrary();
}

}  // namespace

using namespace pptx::api;
namespace recording = pptx::api::recording;

extern "C" {

bool CreateOOXMLDocument(const PPTXEXPORT_PATH_CHAR* path, int unused) {
    // UTF-16 either way (wchar_t on Windows).
    const auto* path16 = reinterpret_cast<const char16_t*>(path);
    recording::NoteCreate(path16, unused);
    return Guarded([&] { return CreateDocument(path16); });
}

bool GenerateOOXMLDocument() {
    if (recording::active) recording::NoteGenerate();
    return Guarded([] { return GenerateDocument(); });
}

bool AddSection(_SECTIONFORMAT* format) {
    if (recording::active) recording::NoteAddSection(format);
    return Guarded([&] { return AddSectionCall(format); });
}

void ExitSection() {
    if (recording::active) recording::NoteExitSection();
    Guarded([] { ExitSectionCall(); });
}

void SetPageColor(unsigned int color) {
    if (recording::active) recording::NoteSetPageColor(color);
    Guarded([&] { SetPageColorCall(color); });
}

// Headers and footers have no place on a slide: these calls are accepted and do nothing (and
// are recorded like every other call).
void AddHeader(_LE_WHEREVISIBLE where) {
    if (recording::active) recording::NoteAddHeader(where), recording::Returned();
}
void AddFooter(_LE_WHEREVISIBLE where) {
    if (recording::active) recording::NoteAddFooter(where), recording::Returned();
}
void ExitHeader() {
    if (recording::active) recording::NoteExitHeader(), recording::Returned();
}
void ExitFooter() {
    if (recording::active) recording::NoteExitFooter(), recording::Returned();
}
void SetEndSection() {
    if (recording::active) recording::NoteSetEndSection(), recording::Returned();
}
void SetHeaderEvenOdd(bool evenOdd) {
    if (recording::active) recording::NoteSetHeaderEvenOdd(evenOdd), recording::Returned();
}

void AddDocInfo(_DOCPROPS* properties) {
    if (recording::active) recording::NoteAddDocInfo(properties);
    Guarded([&] { AddDocInfoCall(properties); });
}

bool AddTextBox(_BOX* box) {
    if (recording::active) recording::NoteAddTextBox(box);
    return Guarded([&] { return AddTextBoxCall(box); });
}

void AddTextBoxFinished() {
    if (recording::active) recording::NoteAddTextBoxFinished();
    Guarded([] { AddTextBoxFinishedCall(); });
}

bool AddParagraph(_PARAGRAPHFORMAT* format) {
    if (recording::active) recording::NoteAddParagraph(format);
    return Guarded([&] { return AddParagraphCall(format); });
}

void ExitParagraph() {
    if (recording::active) recording::NoteExitParagraph();
    Guarded([] { ExitParagraphCall(); });
}

bool AddTextRun(const char16_t* text, _CHARFORMAT* format) {
    // The text's units are counted once, for the recorder and the call.
    const std::size_t units = pptx::platform::Utf16Units(text);
    if (recording::active) recording::NoteAddTextRun(text, units, format);
    return Guarded([&] { return AddTextRunCall(text, units, format); });
}

void AddTable(_TABLEFORMAT* format) {
    if (recording::active) recording::NoteAddTable(format);
    Guarded([&] { AddTableCall(format); });
}

void AddTableRow(_TABLEROWFORMAT* format) {
    if (recording::active) recording::NoteAddTableRow(format);
    Guarded([&] { AddTableRowCall(format); });
}

void ExitCell() {
    if (recording::active) recording::NoteExitCell();
    Guarded([] { ExitCellCall(); });
}

void ExitTable() {
    if (recording::active) recording::NoteExitTable();
    Guarded([] { ExitTableCall(); });
}

void AddPicture(_PICTUREFORMAT* format) {
    if (recording::active) recording::NoteAddPicture(format);
    Guarded([&] { AddPictureCall(format); });
}

void AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format) {
    recording::notedPicture.data = nullptr;
    if (recording::active) recording::NoteAddPictureStream(data, size, format);
    Guarded([&] { AddPictureStreamCall(data, size, format); });
}

void AddRuleLine(_RuleLine* line) {
    if (recording::active) recording::NoteAddRuleLine(line);
    Guarded([&] { AddRuleLineCall(line); });
}

}  // extern "C"
