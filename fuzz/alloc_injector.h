// Allocation-failure injection for a program that links the library's objects statically: the
// k-th allocation made while the injector is armed fails. Counted as allocations: every form
// of global operator new (replaced in alloc_injector.cpp), libxml2's allocator (installed with
// xmlMemSetup before anything else runs), and, when the program is linked with
// -Wl,--wrap=deflateInit2_ -Wl,--wrap=fopen, zlib's deflate state and stdio's FILE as the
// library's own objects ask for them.
//
// It also keeps every block allocated while armed until it is freed, so a run can tell which
// blocks it left behind (by the number of the allocation that made them).
//
// Environment: PPTX_ALLOC_BACKTRACE=1 prints the stack of every injected failure;
// PPTX_ALLOC_TRACE=n prints the stacks of allocation n and of its release (read the offsets
// with addr2line -f -C -i -e PROGRAM).
#pragma once

#include <vector>

namespace pptx::fuzz::alloc {

// Allocations count and may fail only while armed (around the library's calls).
void Arm(bool armed);

// Starts a run: the count restarts at 0, the failAt-th allocation fails (0: none does), and no
// block is tracked.
void StartRun(long failAt);

long Seen();      // allocations while armed since StartRun
long Injected();  // failures handed out since StartRun

// The allocation numbers of the blocks made while armed since StartRun that are not freed yet,
// ascending. libxml2's copy of its last error is released first (it keeps one until the next
// error, which is no leak). Call it disarmed.
std::vector<long> BlocksLeft();

}  // namespace pptx::fuzz::alloc
