// Out of memory inside the DLL. The library reports running out of memory with a C++ throw
// (std::bad_alloc) caught at the export boundary, which then raises ZATERR the Microsoft way.
// MinGW's runtime needs memory for a throw where it allocates lazily, and fails hard when it
// cannot have it:
//   - the first throw on a thread allocates the thread's exception globals (emulated
//     thread-local storage), and aborts when that allocation fails;
//   - the first throw in the process runs the unwinder's one-time set-up, through winpthreads'
//     pthread_once, which writes through an unchecked allocation;
//   - when the exception object itself cannot be allocated, it comes from the emergency pool,
//     whose mutex winpthreads creates on its first lock; when that creation fails, the runtime
//     throws a lock error, which needs the pool again, until the stack overflows.
// So every call first prepares these while memory is there: once per process a throw and a
// pool allocation (the pool's mutex then exists), once per thread the exception globals; and
// the DLL's allocations (the C runtime's malloc, calloc and realloc, linked with --wrap, so
// libstdc++, libxml2, zlib and winpthreads go through them) fall back on a reserve of 1 MiB,
// released when an allocation fails and taken again by the next call. A call whose preparation
// cannot be had fails at once with ZATERR, raised without a C++ throw.
#include <windows.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "api/raise.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __wrap_malloc(std::size_t size);
void* __wrap_calloc(std::size_t count, std::size_t size);
void* __wrap_realloc(void* block, std::size_t size);
}

namespace {

constexpr std::size_t kReserveSize = 1024 * 1024;
// What a thread's preparation allocates is far less than this: with less free, a call fails.
constexpr std::size_t kProbeSize = 64 * 1024;

void* volatile reserve = nullptr;
// The thread whose next malloc (that one only) fails on purpose (0: none): how the emergency pool is made to
// create its mutex while memory is there.
volatile DWORD failMallocOnThread = 0;
// The thread-local flag "this thread is prepared" (a system TLS slot, which allocates nothing).
DWORD preparedSlot = TLS_OUT_OF_INDEXES;
// Kept so that the calls that allocate are not left out.
void* volatile globalsSeen = nullptr;
int* volatile errnoSeen = nullptr;
// 0: the process is not prepared, 1: being prepared, 2: prepared.
volatile LONG processState = 0;

bool ReleaseReserve() {
    void* block = InterlockedExchangePointer(const_cast<void**>(&reserve), nullptr);
    if (block == nullptr) return false;
    std::free(block);
    return true;
}

void TakeReserve() {
    if (reserve != nullptr) return;
    void* block = __real_malloc(kReserveSize);
    if (block == nullptr) return;
    if (InterlockedCompareExchangePointer(const_cast<void**>(&reserve), block, nullptr) != nullptr) std::free(block);
}

// Whether kProbeSize bytes can be had now (the reserve counts).
bool MemoryAtHand() {
    void* probe = __real_malloc(kProbeSize);
    if (probe == nullptr) {
        if (!ReleaseReserve()) return false;
        probe = __real_malloc(kProbeSize);
        if (probe == nullptr) return false;
    }
    std::free(probe);
    return true;
}

bool PrepareThread() {
    if (preparedSlot == TLS_OUT_OF_INDEXES) return false;
    if (TlsGetValue(preparedSlot) != nullptr) return true;
    if (!MemoryAtHand()) return false;
    // The exception globals (emulated TLS), and msvcrt's data of this thread (errno lives
    // there; the host's frame handler uses it when ZATERR is caught).
    globalsSeen = abi::__cxa_get_globals();
    errnoSeen = &errno;
    return TlsSetValue(preparedSlot, reinterpret_cast<void*>(1)) != FALSE;
}

// A throw and an emergency-pool allocation, with memory at hand.
__attribute__((noinline)) void PrepareProcessOnce() {
    try {
        throw 0;
    } catch (int) {
    }
    failMallocOnThread = GetCurrentThreadId();
    void* object = abi::__cxa_allocate_exception(sizeof(int));  // from the pool: malloc fails once
    abi::__cxa_free_exception(object);
}

bool PrepareProcess() {
    for (;;) {
        const LONG state = InterlockedCompareExchange(&processState, 1, 0);
        if (state == 2) return true;
        if (state == 0) break;
        Sleep(0);  // another thread prepares it
    }
    if (!MemoryAtHand() || !PrepareThread()) {
        InterlockedExchange(&processState, 0);
        return false;
    }
    PrepareProcessOnce();
    InterlockedExchange(&processState, 2);
    return true;
}

}  // namespace

extern "C" {

void* __wrap_malloc(std::size_t size) {
    if (failMallocOnThread != 0 && failMallocOnThread == GetCurrentThreadId()) {
        failMallocOnThread = 0;  // this one only: the pool's mutex is created by the next
        return nullptr;
    }
    void* block = __real_malloc(size);
    while (block == nullptr && ReleaseReserve()) block = __real_malloc(size);
    return block;
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    void* block = __real_calloc(count, size);
    while (block == nullptr && ReleaseReserve()) block = __real_calloc(count, size);
    return block;
}

void* __wrap_realloc(void* block, std::size_t size) {
    void* moved = __real_realloc(block, size);
    while (moved == nullptr && size != 0 && ReleaseReserve()) moved = __real_realloc(block, size);
    return moved;
}

// Threads made after the DLL was loaded (the compression workers among them) are prepared as
// they start; threads that were there before, on their first call.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            preparedSlot = TlsAlloc();
            break;
        case DLL_THREAD_ATTACH:
            if (processState == 2) PrepareThread();
            break;
        case DLL_PROCESS_DETACH:
            if (preparedSlot != TLS_OUT_OF_INDEXES) TlsFree(preparedSlot);
            ReleaseReserve();
            break;
        default:
            break;
    }
    return TRUE;
}

}  // extern "C"

namespace pptx::api {

bool PrepareCall() noexcept {
    if (!PrepareProcess() || !PrepareThread()) return false;
    TakeReserve();
    return true;
}

}  // namespace pptx::api
