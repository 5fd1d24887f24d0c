// libFuzzer entry point for call sequences under allocation failure: the last two bytes of the
// input give k (little-endian; 0: no failure) and the k-th allocation made inside the exported
// calls fails (alloc_injector.h); the rest is a call sequence as for call_sequence_fuzzer, so
// both share their corpora. Every promise of call_decoder.h must still hold; leaks are found by
// libFuzzer's leak check after each input.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "alloc_injector.h"
#include "call_decoder.h"

namespace {
std::unique_ptr<pptx::fuzz::Workspace> workspace;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workspace = std::make_unique<pptx::fuzz::Workspace>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace alloc = pptx::fuzz::alloc;
    if (size < 2) return 0;
    const long k = static_cast<long>(data[size - 2]) | static_cast<long>(data[size - 1]) << 8;
    alloc::StartRun(k);
    const pptx::fuzz::Outcome outcome =
        pptx::fuzz::RunCallSequence(data, size - 2, *workspace, [](bool entering) { alloc::Arm(entering); });
    const long seen = alloc::Seen();
    alloc::StartRun(0);
    if (!outcome.violations.empty()) {
        std::fprintf(stderr, "allocation %ld of %ld failed\n", k, seen);
        for (const std::string& v : outcome.violations) std::fprintf(stderr, "VIOLATION: %s\n", v.c_str());
        std::abort();
    }
    return 0;
}
