// What the Microsoft-ABI test hosts share: the kernel32 calls they make (no Microsoft header is
// used), printing to standard output, one line per check, and running a call of the library to
// see how it ended (returned, raised ZATERR, raised something else).
#pragma once

#include <pptxexport/pptxexport.h>

extern "C" {
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
}

namespace host {

inline int passed = 0;
inline int failed = 0;

inline void Print(const char* text) {
    unsigned long size = 0;
    while (text[size] != '\0') ++size;
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-11)), text, size, &written, nullptr);
}

inline void PrintNumber(unsigned int value, unsigned int base) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0);
    char text[14];
    int i = 0;
    while (n > 0) text[i++] = digits[--n];
    text[i] = '\0';
    Print(text);
}

inline void Check(bool ok, const char* what) {
    Print(ok ? "ok    " : "FAIL  ");
    Print(what);
    Print("\n");
    (ok ? passed : failed) += 1;
}

// Prints the closing line and ends the process: 0 when every check passed.
[[noreturn]] inline void Finish() {
    PrintNumber(static_cast<unsigned int>(passed), 10);
    Print(" passed, ");
    PrintNumber(static_cast<unsigned int>(failed), 10);
    Print(" failed\n");
    ExitProcess(failed == 0 ? 0 : 1);
    for (;;) {
    }
}

// How a call ended, seen from the host.
enum class Ended { kReturned, kZaterr, kOther };

struct Outcome {
    Ended ended;
    unsigned int value;  // the caught ZATERR
};

template <class F>
Outcome Run(F call) {
    try {
        try {
            call();
            return {Ended::kReturned, 0};
        } catch (int) {
            // A catch of another type must be passed over.
            return {Ended::kOther, 0};
        }
    } catch (ZATERR e) {
        return {Ended::kZaterr, static_cast<unsigned int>(e)};
    } catch (...) {
        return {Ended::kOther, 0};
    }
}

}  // namespace host
