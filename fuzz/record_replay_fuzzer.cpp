// libFuzzer entry point (FUZZ_TARGET=record): each input's call sequence is recorded, each
// recording replayed, and every outcome and package compared (record_round_trip.h); any
// difference aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "record_round_trip.h"

namespace {
std::unique_ptr<pptx::fuzz::RecordingWorkspace> workspace;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    workspace = std::make_unique<pptx::fuzz::RecordingWorkspace>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pptx::fuzz::RoundTrip trip = pptx::fuzz::RecordAndReplay(data, size, *workspace);
    if (!trip.violations.empty()) {
        for (const std::string& v : trip.violations) std::fprintf(stderr, "VIOLATION: %s\n", v.c_str());
        std::abort();
    }
    return 0;
}
