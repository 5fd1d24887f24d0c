// Record, then replay: one input's call sequence (call_decoder.h) runs with the recording of
// the calls on; each recording the library wrote is then read back as pptx-replay reads it and
// replayed through the same library, in the same process. Every replayed outcome must be the
// recorded one, and every package the recording's document wrote must come out byte for byte
// the same. Shared by the libFuzzer harness (FUZZ_TARGET=record) and the CTest round trips.
//
// Links the library's objects (not the shared library): it ends the recording of each input
// through the recorder itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "call_decoder.h"

namespace pptx::fuzz {

struct RoundTrip {
    std::vector<std::string> violations;
    int recordings = 0;        // recordings replayed
    int calls = 0;             // calls replayed
    int packagesCompared = 0;  // packages written by both runs and compared
};

// A folder for the recordings beside the workspace's, and the settings that name it.
class RecordingWorkspace {
public:
    RecordingWorkspace();
    ~RecordingWorkspace();
    RecordingWorkspace(const RecordingWorkspace&) = delete;
    RecordingWorkspace& operator=(const RecordingWorkspace&) = delete;

    const Workspace& calls() const { return *workspace_; }
    const std::string& recordings() const { return recordings_; }
    const std::string& replays() const { return replays_; }

private:
    std::unique_ptr<Workspace> workspace_;
    std::string root_, recordings_, replays_, settings_;
};

RoundTrip RecordAndReplay(const std::uint8_t* data, std::size_t size, const RecordingWorkspace& workspace);

}  // namespace pptx::fuzz
