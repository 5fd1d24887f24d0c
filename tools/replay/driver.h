// Drives the library's exported functions from a checked layout, in the order the engine calls
// them, and reports which call failed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "layout.h"

namespace pptx::replay {

// A call that reported failure: it threw the library's error value, or returned false.
class CallFailure : public std::runtime_error {
public:
    CallFailure(std::string call, std::string path, std::string reason);
    const std::string& call() const { return call_; }
    const std::string& path() const { return path_; }  // JSON path of the value being replayed
    const std::string& reason() const { return reason_; }

private:
    std::string call_, path_, reason_;
};

// Called after each section with the number of sections done.
using ProgressCallback = std::function<void(std::size_t sectionsDone)>;

// Replays the layout and writes the package to `target`; messages name `shownTarget` (the file
// the user asked for, when `target` is a temporary name beside it). Throws CallFailure.
void Replay(const Layout& layout, const std::filesystem::path& target, const std::filesystem::path& shownTarget,
            const ProgressCallback& progress);

}  // namespace pptx::replay
