// A host built like the engine: Microsoft's C++ ABI (clang for i686-pc-windows-msvc), catching
// the library's error value with catch (ZATERR). It loads pptxexport.dll through its import
// library, misuses calls (without a document, in the middle of a document, with null records)
// and checks that each one reaches a catch (ZATERR e) with 0x8004DA14, that a catch of another
// type is passed over, and that the documents after a failure succeed. It writes host-*.pptx in
// the current folder (checked with an independent ZIP reader by the test script), writes a
// picture document entered at each stack alignment, prints one
// line per check and exits with 1 when a check failed. It links with /SAFESEH against the
// shipped pptxexport.lib; one build of it is compiled with /Gz (stdcall the default) and declares
// the functions again as the engine does (engine_declarations.h).
#include "host_support.h"
#if defined(PPTX_ENGINE_DECLARATIONS)
#include "engine_declarations.h"
#endif

namespace {

using host::Check;
using host::Ended;
using host::Outcome;
using host::Print;
using host::PrintNumber;
using host::Run;

void ExpectError(const char* what, Outcome outcome) {
    const bool ok = outcome.ended == Ended::kZaterr && outcome.value == 0x8004DA14u;
    Check(ok, what);
    if (outcome.ended == Ended::kZaterr && !ok) {
        Print("      caught ZATERR 0x");
        PrintNumber(outcome.value, 16);
        Print("\n");
    }
}

// A page with one text box of one run.
void WritePage(const char16_t* text) {
    _SECTIONFORMAT page{};
    page.pageWidth = 12240;
    page.pageHeight = 15840;
    AddSection(&page);
    _BOX box{};
    box.left = 1440;
    box.top = 1440;
    box.width = 5000;
    box.height = 1000;
    box.topInset = box.bottomInset = box.leftInset = box.rightInset = static_cast<std::int32_t>(0x80000000u);
    AddTextBox(&box);
    _PARAGRAPHFORMAT paragraph{};
    AddParagraph(&paragraph);
    _CHARFORMAT run{};
    AddTextRun(text, &run);
    ExitParagraph();
    AddTextBoxFinished();
    ExitSection();
}

bool WriteDocument(const wchar_t* path, const char16_t* text) {
    bool generated = false;
    const Outcome outcome = Run([&] {
        if (!CreateOOXMLDocument(path, 0)) return;
        WritePage(text);
        generated = GenerateOOXMLDocument();
    });
    return outcome.ended == Ended::kReturned && generated;
}

// A document with a picture, whose bytes the library hashes with SSE instructions (SHA-256).
__attribute__((noinline)) bool WritePictureDocument(const wchar_t* path, unsigned seed) {
    bool generated = false;
    const Outcome outcome = Run([&] {
        if (!CreateOOXMLDocument(path, 0)) return;
        _SECTIONFORMAT page{};
        page.pageWidth = 12240;
        page.pageHeight = 15840;
        AddSection(&page);
        static unsigned char bytes[1000];
        for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + seed);
        _PICTUREFORMAT place{};
        place.width = 1440;
        place.height = 1440;
        AddPicture(&place);
        AddPictureStream(bytes, sizeof bytes, IMF_FORMAT_PNG);
        ExitSection();
        generated = GenerateOOXMLDocument();
    });
    return outcome.ended == Ended::kReturned && generated;
}

// The same from a frame of Pad more bytes: Microsoft's ABI keeps the stack only 4-byte aligned,
// so across Pad = 4, 8, 12, 16 the library is entered at every alignment.
template <unsigned Pad>
__attribute__((noinline)) bool WritePictureDocumentPadded(const wchar_t* path) {
    volatile char pad[Pad];
    pad[0] = 0;
    const bool written = WritePictureDocument(path, Pad);
    pad[Pad - 1] = 1;
    return written;
}

}  // namespace

extern "C" int __cdecl HostMain() {
    ExpectError("AddTextBox without a document", Run([] {
                    _BOX box{};
                    AddTextBox(&box);
                }));
    ExpectError("ExitSection without a document", Run([] { ExitSection(); }));
    ExpectError("GenerateOOXMLDocument without a document", Run([] { GenerateOOXMLDocument(); }));
    Check(Run([] { AddHeader(LE_WHEREVISIBLE_ALL); }).ended == Ended::kReturned, "AddHeader (no body) returns");

    Check(WriteDocument(L"host-first.pptx", u"First document"), "a document before the errors is generated");

    // A failure in the middle of a document: the document is discarded.
    bool created = false;
    ExpectError("ExitCell in the middle of a document", Run([&] {
                    created = CreateOOXMLDocument(L"host-discarded.pptx", 0);
                    _SECTIONFORMAT page{};
                    page.pageWidth = 12240;
                    page.pageHeight = 15840;
                    AddSection(&page);
                    ExitCell();
                }));
    Check(created, "the discarded document had been created");
    ExpectError("AddParagraph after the failure (no document)", Run([] {
                    _PARAGRAPHFORMAT paragraph{};
                    AddParagraph(&paragraph);
                }));

    ExpectError("AddSection with a null record", Run([] {
                    if (CreateOOXMLDocument(L"host-null.pptx", 0)) AddSection(nullptr);
                }));

    Check(WriteDocument(L"host-after-error-f\u00f6lie-\u8868.pptx", u"After the errors"),
          "the next document is generated");
    ExpectError("ExitSection after the last document", Run([] { ExitSection(); }));

    Check(WritePictureDocumentPadded<4>(L"host-picture.pptx"), "a picture document, the stack 4 bytes further");
    Check(WritePictureDocumentPadded<8>(L"host-picture.pptx"), "a picture document, the stack 8 bytes further");
    Check(WritePictureDocumentPadded<12>(L"host-picture.pptx"), "a picture document, the stack 12 bytes further");
    Check(WritePictureDocumentPadded<16>(L"host-picture.pptx"), "a picture document, the stack 16 bytes further");

    host::Finish();
}
