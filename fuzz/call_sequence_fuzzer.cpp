// libFuzzer entry point: each input is a sequence of exported calls (see call_decoder.h); any
// broken promise aborts, so libFuzzer records the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "call_decoder.h"

namespace {
std::unique_ptr<pptx::fuzz::Workspace> workspace;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workspace = std::make_unique<pptx::fuzz::Workspace>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pptx::fuzz::Outcome outcome = pptx::fuzz::RunCallSequence(data, size, *workspace);
    if (!outcome.violations.empty()) {
        for (const std::string& v : outcome.violations) std::fprintf(stderr, "VIOLATION: %s\n", v.c_str());
        std::abort();
    }
    return 0;
}
