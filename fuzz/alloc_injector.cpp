#include "alloc_injector.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <zlib.h>

#include <execinfo.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// Blocks allocated while the injector is armed and not freed yet, each with the number of the
// allocation that made it: what a run leaves behind. Open addressing in malloc'd storage, so it
// never allocates through the operators it serves.
class BlockTable {
public:
    ~BlockTable() { std::free(slots_); }

    void Clear() {
        std::free(slots_);
        slots_ = nullptr;
        capacity_ = count_ = used_ = 0;
    }

    void Insert(void* block, long serial) {
        if ((used_ + 1) * 4 > capacity_ * 3) Rehash(count_ * 2 + 1 > capacity_ / 2 ? capacity_ * 2 : capacity_);
        std::size_t i = Hash(block);
        while (slots_[i].block != nullptr && slots_[i].block != kErased) i = (i + 1) & (capacity_ - 1);
        if (slots_[i].block == nullptr) ++used_;
        slots_[i] = {block, serial};
        ++count_;
    }

    // The serial of the block, or -1 when it is not in the table; removes it.
    long Erase(void* block) {
        if (count_ == 0) return -1;
        for (std::size_t i = Hash(block); slots_[i].block != nullptr; i = (i + 1) & (capacity_ - 1)) {
            if (slots_[i].block == block) {
                slots_[i].block = kErased;
                --count_;
                return slots_[i].serial;
            }
        }
        return -1;
    }

    std::size_t size() const { return count_; }

    // The serials of the blocks left, ascending.
    std::vector<long> Serials() const {
        std::vector<long> serials;
        for (std::size_t i = 0; i < capacity_; ++i) {
            if (slots_[i].block != nullptr && slots_[i].block != kErased) serials.push_back(slots_[i].serial);
        }
        std::sort(serials.begin(), serials.end());
        return serials;
    }

private:
    struct Slot {
        void* block;
        long serial;
    };
    static inline void* const kErased = reinterpret_cast<void*>(std::uintptr_t{1});

    std::size_t Hash(void* block) const {
        return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (capacity_ - 1);
    }

    void Rehash(std::size_t capacity) {
        if (capacity < 1024) capacity = 1024;
        Slot* old = slots_;
        const std::size_t oldCapacity = capacity_;
        slots_ = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
        if (slots_ == nullptr) std::abort();
        capacity_ = capacity;
        count_ = used_ = 0;
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].block != nullptr && old[i].block != kErased) Insert(old[i].block, old[i].serial);
        }
        std::free(old);
    }

    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t count_ = 0;
    std::size_t used_ = 0;  // slots not empty (blocks and erased marks)
};

// Armed on the thread that drives the library, and on the library's own threads (its
// compression workers, known by their name) whenever the driving thread is armed: a helper
// thread of the host program (a fuzzer's timer) never sees a failure.
thread_local bool armed = false;
thread_local bool libraryThread = false;
std::atomic<bool> driverArmed{false};
constexpr const char* kLibraryThreadName = "pptx-deflate";

bool LibraryThread() {
    if (!libraryThread) {
        char name[17] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        libraryThread = std::strcmp(name, kLibraryThreadName) == 0;
    }
    return libraryThread;
}

bool Counting() {
    return armed || (driverArmed.load(std::memory_order_acquire) && LibraryThread());
}

// Guards the injector: the library's workers allocate and free beside the driving thread. A
// plain mutex allocates nothing.
std::mutex injectorMutex;

// The injector.
struct Injector {
    long seen = 0;      // allocations while armed
    long failAt = 0;    // 0: none fails
    long injected = 0;  // failures handed out
    BlockTable blocks;  // made while armed, not freed yet
    const bool backtrace = std::getenv("PPTX_ALLOC_BACKTRACE") != nullptr;
    const long traceAt = std::getenv("PPTX_ALLOC_TRACE") != nullptr ? std::atol(std::getenv("PPTX_ALLOC_TRACE")) : 0;

    // The stack of an allocation; the offsets read with addr2line -f -C -i -e PROGRAM.
    static void PrintBacktrace(const char* what, long serial) {
        void* frames[48];
        const int n = ::backtrace(frames, 48);
        std::fprintf(stderr, "%s %ld at:\n", what, serial);
        ::backtrace_symbols_fd(frames + 1, n - 1, 2);
    }

    bool Fail() {
        if (!Counting()) return false;  // only the threads that are armed count
        std::lock_guard<std::mutex> lock(injectorMutex);
        ++seen;
        if (seen == traceAt) PrintBacktrace("allocation", seen);
        if (seen != failAt) return false;
        ++injected;
        if (backtrace) PrintBacktrace("injected allocation failure", seen);
        return true;
    }

    void Made(void* block) {
        if (!Counting() || block == nullptr) return;
        std::lock_guard<std::mutex> lock(injectorMutex);
        blocks.Insert(block, seen);
        if (seen == traceAt) traced = block;
    }

    void Freed(void* block) {
        std::lock_guard<std::mutex> lock(injectorMutex);
        blocks.Erase(block);
        if (block == traced && traced != nullptr) {
            PrintBacktrace("release of allocation", traceAt);
            traced = nullptr;
        }
    }
    void* traced = nullptr;
};
Injector injector;

void* Allocate(std::size_t n) {
    if (injector.Fail()) return nullptr;
    void* p = std::malloc(n == 0 ? 1 : n);
    injector.Made(p);
    return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t alignment) {
    if (injector.Fail()) return nullptr;
    void* p = nullptr;
    std::size_t a = static_cast<std::size_t>(alignment);
    if (a < sizeof(void*)) a = sizeof(void*);
    if (::posix_memalign(&p, a, n == 0 ? 1 : n) != 0) return nullptr;
    injector.Made(p);
    return p;
}

// Not inlined into the operators delete: the compiler would otherwise see free() applied to what
// an operator new returned.
__attribute__((noinline)) void Release(void* p) {
    if (p == nullptr) return;
    injector.Freed(p);
    std::free(p);
}

// libxml2's allocator.
void* XmlMalloc(std::size_t n) {
    return Allocate(n);
}
void* XmlRealloc(void* p, std::size_t n) {
    if (injector.Fail()) return nullptr;
    long serial = -1;
    if (p != nullptr) {
        std::lock_guard<std::mutex> lock(injectorMutex);
        serial = injector.blocks.Erase(p);
    }
    if (p != nullptr && p == injector.traced) injector.Freed(p);
    void* q = std::realloc(p, n == 0 ? 1 : n);
    if (q == nullptr) {
        std::lock_guard<std::mutex> lock(injectorMutex);
        if (serial >= 0) injector.blocks.Insert(p, serial);
    } else if (serial >= 0) {
        std::lock_guard<std::mutex> lock(injectorMutex);
        injector.blocks.Insert(q, serial);
    } else if (p == nullptr) {
        injector.Made(q);
    }
    return q;
}
char* XmlStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(Allocate(n));
    if (copy != nullptr) std::memcpy(copy, s, n);
    return copy;
}
void XmlFree(void* p) {
    Release(p);
}

void SilentXmlError(void*, const char*, ...) {}

// Installed before anything else allocates through libxml2 (the library's own initialisation
// runs in a constructor of default priority).
// Each injected failure inside libxml2 is also reported as an error; they are not printed.
__attribute__((constructor(101))) void InstallXmlAllocator() {
    xmlMemSetup(XmlFree, XmlMalloc, XmlRealloc, XmlStrdup);
    xmlSetGenericErrorFunc(nullptr, SilentXmlError);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = AllocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = AllocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(n, a);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}

// zlib's deflate state and stdio's FILE, as the library's objects see them.
extern "C" int __real_deflateInit2_(z_streamp, int, int, int, int, int, const char*, int);
extern "C" __attribute__((visibility("default"))) int __wrap_deflateInit2_(z_streamp strm, int level, int method,
                                                                           int windowBits, int memLevel, int strategy,
                                                                           const char* version, int streamSize) {
    if (injector.Fail()) return Z_MEM_ERROR;
    return __real_deflateInit2_(strm, level, method, windowBits, memLevel, strategy, version, streamSize);
}
extern "C" std::FILE* __real_fopen(const char*, const char*);
extern "C" __attribute__((visibility("default"))) std::FILE* __wrap_fopen(const char* path, const char* mode) {
    if (injector.Fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_fopen(path, mode);
}

namespace pptx::fuzz::alloc {

void Arm(bool on) {
    armed = on;
    driverArmed.store(on, std::memory_order_release);
}

void StartRun(long failAt) {
    std::lock_guard<std::mutex> lock(injectorMutex);
    injector.blocks.Clear();
    injector.traced = nullptr;
    injector.seen = 0;
    injector.injected = 0;
    injector.failAt = failAt;
}

long Seen() {
    return injector.seen;
}
long Injected() {
    return injector.injected;
}

std::vector<long> BlocksLeft() {
    xmlResetLastError();
    std::lock_guard<std::mutex> lock(injectorMutex);
    return injector.blocks.Serials();
}

}  // namespace pptx::fuzz::alloc
