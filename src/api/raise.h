// Raising the one error value to the caller of an exported function.
#pragma once

namespace pptx::api {

// Raises ZATERR_EXPORT to the caller the way the caller's C++ runtime expects: a C++ throw on
// POSIX systems, a Microsoft C++ exception (through msvcrt.dll) on Windows. Called only when no
// exception of the library is in flight and no object with a destructor is alive in the frame.
[[noreturn]] void RaiseExportError();

// Makes ready, before the call does anything else, what reporting its failure needs: on Windows
// what a C++ throw inside the library needs on the calling thread, and a memory reserve. False
// when that cannot be had (memory is exhausted): the call then fails at once, without a throw.
bool PrepareCall() noexcept;

}  // namespace pptx::api
