// Allocation-failure injection: the k-th allocation made inside the exported calls of a
// realistic document fails, for every k from 1 to the number of allocations of one run (or an
// evenly spaced sample of them). Each run must end with ZATERR_EXPORT from some call, or with
// false from CreateOOXMLDocument or GenerateOOXMLDocument, or with a package identical to the
// one written without injection; the next document in the same process must succeed.
//
// Allocations counted: every form of global operator new, libxml2's allocator (xmlMemSetup),
// zlib's deflate state (deflateInit2_) and stdio's FILE (fopen), the last two through the
// linker's --wrap, so they are seen only in the library's own objects linked here.
//
// PPTX_ALLOC_SWEEP chooses the k values: "full" for all of them, a number N for N evenly spaced
// values (default 600 per target); PPTX_ALLOC_FIRST and PPTX_ALLOC_LAST bound the range (for a
// leak check of a slice under valgrind). PPTX_ALLOC_BACKTRACE=1 prints the stack of every
// injected failure, PPTX_ALLOC_TRACE=n the stacks of allocation n and of its release.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <zlib.h>

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "package_verify.h"
#include "realistic_document.h"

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

// The injector. Plain globals: the library is driven by one thread.
struct Injector {
    bool armed = false;
    long seen = 0;       // allocations while armed
    long failAt = 0;     // 0: none fails
    long injected = 0;   // failures handed out
    BlockTable blocks;   // made while armed, not freed yet
    const bool backtrace = std::getenv("PPTX_ALLOC_BACKTRACE") != nullptr;
    const long traceAt = std::getenv("PPTX_ALLOC_TRACE") != nullptr ? std::atol(std::getenv("PPTX_ALLOC_TRACE")) : 0;

    // The stack of an allocation; the offsets read with addr2line -f -C -i -e faults_alloc.
    static void PrintBacktrace(const char* what, long serial) {
        void* frames[48];
        const int n = ::backtrace(frames, 48);
        std::fprintf(stderr, "%s %ld at:\n", what, serial);
        ::backtrace_symbols_fd(frames + 1, n - 1, 2);
    }

    bool Fail() {
        if (!armed) return false;
        ++seen;
        if (seen == traceAt) PrintBacktrace("allocation", seen);
        if (seen != failAt) return false;
        ++injected;
        if (backtrace) PrintBacktrace("injected allocation failure", seen);
        return true;
    }

    void Made(void* block) {
        if (!armed || block == nullptr) return;
        blocks.Insert(block, seen);
        if (seen == traceAt) traced = block;
    }

    void Freed(void* block) {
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
void* XmlMalloc(std::size_t n) { return Allocate(n); }
void* XmlRealloc(void* p, std::size_t n) {
    if (injector.Fail()) return nullptr;
    const long serial = p != nullptr ? injector.blocks.Erase(p) : -1;
    if (p != nullptr && p == injector.traced) injector.Freed(p);
    void* q = std::realloc(p, n == 0 ? 1 : n);
    if (q == nullptr) {
        if (serial >= 0) injector.blocks.Insert(p, serial);
    } else if (serial >= 0) {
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
void XmlFree(void* p) { Release(p); }

void SilentXmlError(void*, const char*, ...) {}

// Installed before anything else allocates through libxml2 (the library's own initialisation
// runs in a constructor of default priority).
__attribute__((constructor(101))) void InstallXmlAllocator() {
    xmlMemSetup(XmlFree, XmlMalloc, XmlRealloc, XmlStrdup);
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
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = AllocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = AllocateAligned(n, a)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

// zlib's deflate state and stdio's FILE, as the library's objects see them.
extern "C" int __real_deflateInit2_(z_streamp, int, int, int, int, int, const char*, int);
extern "C" __attribute__((visibility("default"))) int __wrap_deflateInit2_(z_streamp strm, int level, int method, int windowBits, int memLevel,
                                    int strategy, const char* version, int streamSize) {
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

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long EnvLong(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(v, &end, 10);
    return end != nullptr && *end == '\0' ? value : fallback;
}

// The k values of a sweep over 1..total.
std::vector<long> SweepValues(long total) {
    const long first = std::max(1L, EnvLong("PPTX_ALLOC_FIRST", 1));
    const long last = std::min(total, EnvLong("PPTX_ALLOC_LAST", total));
    std::vector<long> ks;
    if (first > last) return ks;
    const char* mode = std::getenv("PPTX_ALLOC_SWEEP");
    const long range = last - first + 1;
    long samples = (mode != nullptr && std::strcmp(mode, "full") == 0) ? range : EnvLong("PPTX_ALLOC_SWEEP", 600);
    if (samples <= 0 || samples > range) samples = range;
    for (long i = 0; i < samples; ++i) {
        ks.push_back(samples == 1 ? first : first + (range - 1) * i / (samples - 1));
    }
    return ks;
}

struct Target {
    const char* name;
    const char* file;  // in the temporary folder; '*' selects the memory image
};

class AllocationFailure : public testing::TestWithParam<Target> {
protected:
    void SetUp() override {
        xmlSetGenericErrorFunc(nullptr, SilentXmlError);
        dir_ = fs::temp_directory_path() / ("pptx-alloc-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        std::ofstream(dir_ / "settings.txt") << "Global.MaxOOXMLMemFileSizeGB=2\n";
        ::setenv("PPTXEXPORT_SETTINGS", (dir_ / "settings.txt").c_str(), 1);
        ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
        path_ = (dir_ / GetParam().file).string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // One uninjected run: the package it writes.
    std::string Reference(const pptx::faults::RealisticDocument& doc) {
        fs::remove(path_);
        const auto result = doc.Run();
        EXPECT_FALSE(result.threw) << "step " << doc.steps()[result.failedStep].name;
        EXPECT_TRUE(result.generateResult);
        return ReadAll(path_);
    }

    fs::path dir_;
    std::string path_;
};

TEST_P(AllocationFailure, EveryKEndsInTheErrorOrTheSamePackage) {
    const pptx::faults::RealisticDocument doc(path_);
    const std::string reference = Reference(doc);
    ASSERT_TRUE(pptx::fuzz::VerifyPackage(reference).empty());

    // Count the allocations of one run.
    injector.seen = 0;
    const auto hook = [](bool arm) { injector.armed = arm; };
    doc.Run(hook);
    const long total = injector.seen;
    ASSERT_GT(total, 100);

    const std::vector<long> ks = SweepValues(total);
    long errors = 0, falseResults = 0, successes = 0, leakedRuns = 0;
    for (long k : ks) {
        SCOPED_TRACE("k = " + std::to_string(k) + " of " + std::to_string(total));
        std::error_code ec;
        fs::remove(path_, ec);
        injector.blocks.Clear();
        injector.seen = 0;
        injector.failAt = k;
        injector.injected = 0;
        const auto result = doc.Run(hook);
        injector.failAt = 0;
        ASSERT_EQ(injector.injected, 1) << "the k-th allocation was never reached";
        // The document is gone after an error, and after a normal end GenerateOOXMLDocument has
        // destroyed it: every block of the run must have been released. libxml2 keeps a copy of
        // the last error it reported (an allocation failure inside it) until the next one; that
        // is released first.
        xmlResetLastError();
        if (injector.blocks.size() != 0) {
            ++leakedRuns;
            std::string serials;
            for (long serial : injector.blocks.Serials()) serials += " " + std::to_string(serial);
            ADD_FAILURE() << injector.blocks.size() << " blocks left by the run, made by allocations" << serials
                          << " (PPTX_ALLOC_TRACE=n prints the stack of allocation n)";
            injector.blocks.Clear();
        }

        const bool success = !result.threw && result.createResult && result.generateResult;
        if (!success && path_.find('*') != std::string::npos) {
            EXPECT_FALSE(fs::exists(path_)) << "an undelivered memory image touched its destination";
        }
        if (result.threw) {
            ++errors;
        } else if (!success) {
            ++falseResults;
        } else {
            ++successes;
            const std::string written = ReadAll(path_);
            const std::vector<std::string> problems = pptx::fuzz::VerifyPackage(written);
            EXPECT_TRUE(problems.empty()) << "reported success with a broken package: " << problems.front();
            EXPECT_TRUE(written == reference) << "reported success with a package that differs from the reference";
        }

        // The next document in the same process succeeds.
        fs::remove(path_, ec);
        const auto next = doc.Run();
        ASSERT_FALSE(next.threw) << "next document failed at " << doc.steps()[next.failedStep].name;
        ASSERT_TRUE(next.generateResult) << "next document not generated";
        ASSERT_TRUE(ReadAll(path_) == reference) << "next document differs from the reference";
    }
    std::printf("[ alloc    ] %s: %ld allocations per run; %zu k values run: %ld ZATERR, %ld false, %ld success; "
                "%ld runs left blocks\n",
                GetParam().name, total, ks.size(), errors, falseResults, successes, leakedRuns);
    RecordProperty("allocations", std::to_string(total));
    RecordProperty("k_values", std::to_string(ks.size()));
}

INSTANTIATE_TEST_SUITE_P(Targets, AllocationFailure,
                         testing::Values(Target{"MemoryImage", "out*.pptx"}, Target{"File", "out.pptx"}),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
