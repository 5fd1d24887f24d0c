// A host that runs the library out of memory the way a 32-bit engine does: it reserves its own
// address space (VirtualAlloc, MEM_RESERVE) until only a given number of MiB is left free, then
// writes a document of thousands of pages, more than fit (or, with the free space left in
// 64 KiB holes, as many as the heap holds). Every such document must end in a
// caught ZATERR (or GenerateOOXMLDocument returning false); after the reservation is released,
// the next document must be generated. Each size runs three ways: on the host's first thread,
// on a thread made for the run that never called the library before, and on a fresh thread
// whose first call failed with ZATERR. It prints one line per check and exits with 1 when a
// check failed; the test script reads the documents written after each run back.
#include "host_support.h"

extern "C" {
__declspec(dllimport) void* __stdcall VirtualAlloc(void* address, unsigned long size, unsigned long type,
                                                   unsigned long protect);
__declspec(dllimport) int __stdcall VirtualFree(void* address, unsigned long size, unsigned long type);
__declspec(dllimport) void* __stdcall CreateThread(void* attributes, unsigned long stack,
                                                   unsigned long(__stdcall* start)(void*), void* parameter,
                                                   unsigned long flags, unsigned long* id);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle, unsigned long milliseconds);
__declspec(dllimport) unsigned long __stdcall ResumeThread(void* handle);
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
}

namespace {

using host::Check;
using host::Ended;
using host::Outcome;
using host::Print;
using host::PrintNumber;
using host::Run;

constexpr unsigned long kMemReserve = 0x2000;
constexpr unsigned long kMemRelease = 0x8000;
constexpr unsigned long kPageNoAccess = 0x01;
constexpr unsigned long kMiB = 1024 * 1024;

// More pages than fit in what the largest run leaves (some 16 KiB of each of these pages stays committed).
constexpr int kPages = 60000;

// The host's own reservation: 1 MiB blocks, then 64 KiB blocks for what lies between.
struct Reservation {
    void* large[4096];
    int largeCount;
    void* small[65536];
    int smallCount;
};
Reservation reservation;

void SortByAddress(void** blocks, int count) {
    // Insertion sort (a few thousand entries, mostly in order already).
    for (int i = 1; i < count; ++i) {
        void* block = blocks[i];
        int j = i;
        for (; j > 0 && reinterpret_cast<unsigned long>(blocks[j - 1]) > reinterpret_cast<unsigned long>(block); --j) {
            blocks[j] = blocks[j - 1];
        }
        blocks[j] = block;
    }
}

void ReserveSmallBlocks() {
    while (reservation.smallCount < 65536) {
        void* block = VirtualAlloc(nullptr, 64 * 1024, kMemReserve, kPageNoAccess);
        if (block == nullptr) break;
        reservation.small[reservation.smallCount++] = block;
    }
}

// How the free address space is left: one range of freeMiB (where the 1 MiB blocks given back
// are adjacent), or holes of 64 KiB between reserved blocks, where no allocation larger than a
// hole fits and the heap cannot grow: then the small allocations run out too, those of a throw
// among them.
enum class Left { kRange, kHoles };

void ReserveAllBut(unsigned freeMiB, Left left) {
    reservation.largeCount = 0;
    reservation.smallCount = 0;
    if (left == Left::kHoles) {
        ReserveSmallBlocks();
        SortByAddress(reservation.small, reservation.smallCount);
        // Every other block of the highest ones: 16 holes a MiB.
        int kept = 0;
        int released = 0;
        for (int i = reservation.smallCount - 1; i >= 0; --i) {
            if (released < static_cast<int>(freeMiB) * 16 && (reservation.smallCount - 1 - i) % 2 == 0) {
                VirtualFree(reservation.small[i], 0, kMemRelease);
                ++released;
            } else {
                reservation.small[kept++] = reservation.small[i];
            }
        }
        reservation.smallCount = kept;
        return;
    }
    while (reservation.largeCount < 4096) {
        void* block = VirtualAlloc(nullptr, kMiB, kMemReserve, kPageNoAccess);
        if (block == nullptr) break;
        reservation.large[reservation.largeCount++] = block;
    }
    ReserveSmallBlocks();
    SortByAddress(reservation.large, reservation.largeCount);
    for (unsigned n = 0; n < freeMiB && reservation.largeCount > 0; ++n) {
        VirtualFree(reservation.large[--reservation.largeCount], 0, kMemRelease);
    }
}

// In the large-address-aware host, the range given back (the highest blocks) lies above 2 GiB.
void CheckRangeAboveTwoGiB() {
#if defined(PPTX_LARGE_ADDRESS_AWARE)
    const unsigned long lowest = reinterpret_cast<unsigned long>(reservation.large[reservation.largeCount]);
    Check(reservation.largeCount > 2048 && lowest >= 0x80000000u, "the range left for the library lies above 2 GiB");
#endif
}

void ReleaseReservation() {
    while (reservation.largeCount > 0) VirtualFree(reservation.large[--reservation.largeCount], 0, kMemRelease);
    while (reservation.smallCount > 0) VirtualFree(reservation.small[--reservation.smallCount], 0, kMemRelease);
}

// Distinct picture bytes for every page (a stored image is not compressed much either).
unsigned char picture[16 * 1024];

void FillPicture(int page) {
    unsigned int state = 0x9E3779B9u ^ static_cast<unsigned int>(page) * 2654435761u;
    for (unsigned char& byte : picture) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<unsigned char>(state);
    }
}

const char16_t kText[] =
    u"The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. ";

// A page of eight text boxes of three paragraphs of four runs, a rule line and a picture.
void WritePage(int page) {
    _SECTIONFORMAT format{};
    format.pageWidth = 12240;
    format.pageHeight = 15840;
    AddSection(&format);
    for (int b = 0; b < 8; ++b) {
        _BOX box{};
        box.left = 720;
        box.top = 720 + b * 1700;
        box.width = 10000;
        box.height = 1600;
        box.topInset = box.bottomInset = box.leftInset = box.rightInset = static_cast<std::int32_t>(0x80000000u);
        AddTextBox(&box);
        for (int p = 0; p < 3; ++p) {
            _PARAGRAPHFORMAT paragraph{};
            AddParagraph(&paragraph);
            for (int r = 0; r < 4; ++r) {
                _CHARFORMAT run{};
                run.flags = PPTX_CF_SIZE | PPTX_CF_STYLE;
                run.size = 2000 + 200 * r;
                run.style = r & 1;
                run.pitchAndFamily = -1;
                AddTextRun(kText, &run);
            }
            ExitParagraph();
        }
        AddTextBoxFinished();
    }
    _RuleLine line{};
    line.lineStyle = 3;
    line.thickness = 20;
    line.horizontal = 1;
    line.left = 720;
    line.top = 14500;
    line.length = 10000;
    AddRuleLine(&line);
    _PICTUREFORMAT place{};
    place.left = 720;
    place.top = 14600;
    place.width = 1440;
    place.height = 1000;
    AddPicture(&place);
    FillPicture(page);
    AddPictureStream(picture, sizeof picture, IMF_FORMAT_PNG);
    ExitSection();
}

// What one run out of memory showed.
struct RunResult {
    Outcome outcome;
    bool generated;  // GenerateOOXMLDocument returned true (the document fitted)
    int pages;       // pages written before the failure
};

RunResult WriteHugeDocument(const wchar_t* path) {
    RunResult result{{Ended::kReturned, 0}, false, 0};
    result.outcome = Run([&] {
        if (!CreateOOXMLDocument(path, 0)) return;
        for (; result.pages < kPages; ++result.pages) WritePage(result.pages);
        result.generated = GenerateOOXMLDocument();
    });
    return result;
}

// The small document written after each run, once the reservation is released.
bool WriteSmallDocument(const wchar_t* path) {
    bool generated = false;
    const Outcome outcome = Run([&] {
        if (!CreateOOXMLDocument(path, 0)) return;
        WritePage(0);
        generated = GenerateOOXMLDocument();
    });
    return outcome.ended == Ended::kReturned && generated;
}

enum class Where { kFirstThread, kFreshThread, kThreadThatThrew };

struct Job {
    unsigned freeMiB;
    Where where;
    RunResult result;
    bool threwFirst;
};

void RunJob(Job& job) {
    if (job.where == Where::kThreadThatThrew) {
        const Outcome first = Run([] { ExitSection(); });  // no document: ZATERR
        job.threwFirst = first.ended == Ended::kZaterr;
    }
    // The document's name carries the size so that each run writes its own file.
    wchar_t path[32] = L"oom-";
    int n = 4;
    wchar_t digits[8];
    int d = 0;
    unsigned value = job.freeMiB;
    do {
        digits[d++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (d > 0) path[n++] = digits[--d];
    for (const wchar_t* tail = L".pptx"; *tail != L'\0'; ++tail) path[n++] = *tail;
    path[n] = L'\0';
    job.result = WriteHugeDocument(path);
}

unsigned long __stdcall ThreadStart(void* parameter) {
    RunJob(*static_cast<Job*>(parameter));
    return 0;
}

const char* WhereName(Where where) {
    switch (where) {
        case Where::kFirstThread:
            return "the first thread";
        case Where::kFreshThread:
            return "a fresh thread";
        case Where::kThreadThatThrew:
            return "a thread that caught ZATERR before";
    }
    return "";
}

void Sweep(unsigned freeMiB, Left left, Where where, const wchar_t* afterPath) {
    Job job{freeMiB, where, {{Ended::kReturned, 0}, false, 0}, false};
    if (where == Where::kFirstThread) {
        ReserveAllBut(freeMiB, left);
        CheckRangeAboveTwoGiB();
        RunJob(job);
    } else {
        // The thread (and its stack) is made before the address space is taken; it runs after.
        void* thread = CreateThread(nullptr, 0, ThreadStart, &job, 0x4 /* CREATE_SUSPENDED */, nullptr);
        if (thread == nullptr) {
            Check(false, "a thread is created");
            return;
        }
        ReserveAllBut(freeMiB, left);
        CheckRangeAboveTwoGiB();
        ResumeThread(thread);
        WaitForSingleObject(thread, 0xFFFFFFFFu);
        CloseHandle(thread);
    }
    ReleaseReservation();

    Print("      ");
    PrintNumber(freeMiB, 10);
    Print(left == Left::kHoles ? " MiB left in 64 KiB holes, " : " MiB left, ");
    Print(WhereName(where));
    Print(": ");
    PrintNumber(static_cast<unsigned>(job.result.pages), 10);
    Print(" pages, then ");
    Print(job.result.outcome.ended == Ended::kZaterr ? "ZATERR"
          : job.result.generated                     ? "generated"
          : job.result.outcome.ended == Ended::kReturned ? "false"
                                                         : "another exception");
    Print("\n");
    if (where == Where::kThreadThatThrew) Check(job.threwFirst, "the thread's first call raised ZATERR");
    const bool zaterr = job.result.outcome.ended == Ended::kZaterr && job.result.outcome.value == 0x8004DA14u;
    const bool returnedFalse = job.result.outcome.ended == Ended::kReturned && !job.result.generated;
    Check(zaterr || returnedFalse, "the document that does not fit ends in ZATERR or false");
    Check(WriteSmallDocument(afterPath), "the next document is generated");
}

}  // namespace

extern "C" int __cdecl HostMain() {
    static const Where kWhere[] = {Where::kFirstThread, Where::kFreshThread, Where::kThreadThatThrew};
    static const wchar_t* const kAfter[] = {L"after-first-thread.pptx", L"after-fresh-thread.pptx",
                                            L"after-thread-that-threw.pptx"};
#if defined(PPTX_LARGE_ADDRESS_AWARE)
    // Linked with /LARGEADDRESSAWARE: 4 GiB of address space, and what is left for the library
    // lies above 2 GiB (the highest blocks are given back).
    for (int w = 0; w < 3; ++w) Sweep(400, Left::kRange, kWhere[w], kAfter[w]);
#else
    // What is left of the address space for the library, in MiB.
    static const unsigned kFree[] = {40, 100, 250, 400};
    for (unsigned freeMiB : kFree) {
        for (int w = 0; w < 3; ++w) Sweep(freeMiB, Left::kRange, kWhere[w], kAfter[w]);
    }
    static const unsigned kHoleMiB[] = {40, 400};
    for (unsigned freeMiB : kHoleMiB) {
        for (int w = 0; w < 3; ++w) Sweep(freeMiB, Left::kHoles, kWhere[w], kAfter[w]);
    }
#endif
    host::Finish();
}
