// The 24 functions for programs built with MinGW (GCC), forwarding to pptxexport.dll.
//
// The DLL raises ZATERR as a Microsoft C++ exception, which GCC's catch cannot see: a MinGW
// host meets it as an SEH exception (code 0xE06D7363). This layer is what such a host does: a
// vectored exception handler recognises the exception, takes its value, and resumes execution
// at the call's landing point (the DLL has no frame alive by then: it raises only after its own
// handler has finished), where the value is thrown again as a GCC exception. Programs that catch
// ZATERR (the sample writer, the call decoder, W1, the replay driver) then run unchanged.
// The programs pass their paths as char16_t, like the ones built for Linux.
#define PPTXEXPORT_API
#define PPTXEXPORT_PATH_CHAR char16_t
#include <pptxexport/pptxexport.h>

#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

constexpr DWORD kMicrosoftCppException = 0xE06D7363;
constexpr ULONG_PTR kMagic = 0x19930520;

// Where a raised error lands: the call's saved registers (the C runtime's setjmp keeps every
// callee-saved register, which the unwinder of the GCC throw relies on) and SEH chain, and the
// value caught.
struct Landing {
    std::jmp_buf jump;
    DWORD sehHead;
    bool armed;
    std::uint32_t value;
};
Landing landing;

DWORD SehHead() {
    DWORD head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetSehHead(DWORD head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

[[noreturn]] void Land() {
    std::longjmp(landing.jump, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!landing.armed || record->ExceptionCode != kMicrosoftCppException || record->NumberParameters < 3 ||
        record->ExceptionInformation[0] != kMagic || record->ExceptionInformation[1] == 0) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    landing.value = *reinterpret_cast<const std::uint32_t*>(record->ExceptionInformation[1]);
    landing.armed = false;
    // Resume in Land on the raising thread's stack, below the raise's frames.
    CONTEXT* context = info->ContextRecord;
    context->Esp = (context->Esp - 256) & ~static_cast<DWORD>(15);
    context->Eip = reinterpret_cast<DWORD>(&Land);
    return EXCEPTION_CONTINUE_EXECUTION;
}

HMODULE Library() {
    static const HMODULE library = [] {
        const HMODULE module = LoadLibraryW(L"pptxexport.dll");
        if (module == nullptr) {
            std::fprintf(stderr, "cannot load pptxexport.dll (error %lu)\n", GetLastError());
            std::exit(3);
        }
        AddVectoredExceptionHandler(1, OnException);
        return module;
    }();
    return library;
}

template <class Function>
Function Resolve(const char* name) {
    const FARPROC address = GetProcAddress(Library(), name);
    if (address == nullptr) {
        std::fprintf(stderr, "pptxexport.dll does not export %s\n", name);
        std::exit(3);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

// Calls the DLL's function; an error it raises comes back as a GCC throw of ZATERR.
template <class Function, class... Args>
__attribute__((noinline)) auto Call(Function function, Args... args) -> decltype(function(args...)) {
    if (setjmp(landing.jump) != 0) {
        SetSehHead(landing.sehHead);
        throw static_cast<ZATERR>(landing.value);
    }
    landing.sehHead = SehHead();
    landing.armed = true;
    if constexpr (std::is_void_v<decltype(function(args...))>) {
        function(args...);
        landing.armed = false;
    } else {
        const auto result = function(args...);
        landing.armed = false;
        return result;
    }
}

}  // namespace

#define PPTX_FORWARD(name, ...)                                     \
    static const auto function = Resolve<decltype(&::name)>(#name); \
    return Call(function, ##__VA_ARGS__)

extern "C" {

bool CreateOOXMLDocument(const char16_t* path, int unused) {
    PPTX_FORWARD(CreateOOXMLDocument, path, unused);
}
bool GenerateOOXMLDocument() {
    PPTX_FORWARD(GenerateOOXMLDocument);
}
bool AddSection(_SECTIONFORMAT* format) {
    PPTX_FORWARD(AddSection, format);
}
void ExitSection() {
    PPTX_FORWARD(ExitSection);
}
void SetPageColor(unsigned int color) {
    PPTX_FORWARD(SetPageColor, color);
}
void AddHeader(_LE_WHEREVISIBLE where) {
    PPTX_FORWARD(AddHeader, where);
}
void AddFooter(_LE_WHEREVISIBLE where) {
    PPTX_FORWARD(AddFooter, where);
}
void ExitHeader() {
    PPTX_FORWARD(ExitHeader);
}
void ExitFooter() {
    PPTX_FORWARD(ExitFooter);
}
void SetEndSection() {
    PPTX_FORWARD(SetEndSection);
}
void SetHeaderEvenOdd(bool evenOdd) {
    PPTX_FORWARD(SetHeaderEvenOdd, evenOdd);
}
void AddDocInfo(_DOCPROPS* properties) {
    PPTX_FORWARD(AddDocInfo, properties);
}
bool AddTextBox(_BOX* box) {
    PPTX_FORWARD(AddTextBox, box);
}
void AddTextBoxFinished() {
    PPTX_FORWARD(AddTextBoxFinished);
}
bool AddParagraph(_PARAGRAPHFORMAT* format) {
    PPTX_FORWARD(AddParagraph, format);
}
void ExitParagraph() {
    PPTX_FORWARD(ExitParagraph);
}
bool AddTextRun(const char16_t* text, _CHARFORMAT* format) {
    PPTX_FORWARD(AddTextRun, text, format);
}
void AddTable(_TABLEFORMAT* format) {
    PPTX_FORWARD(AddTable, format);
}
void AddTableRow(_TABLEROWFORMAT* format) {
    PPTX_FORWARD(AddTableRow, format);
}
void ExitCell() {
    PPTX_FORWARD(ExitCell);
}
void ExitTable() {
    PPTX_FORWARD(ExitTable);
}
void AddPicture(_PICTUREFORMAT* format) {
    PPTX_FORWARD(AddPicture, format);
}
void AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format) {
    PPTX_FORWARD(AddPictureStream, data, size, format);
}
void AddRuleLine(_RuleLine* line) {
    PPTX_FORWARD(AddRuleLine, line);
}

}  // extern "C"
