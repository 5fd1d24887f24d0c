// pptx-replay's replay for the Windows build: LAYOUT.json -o OUT.pptx, through the same layout
// reader and call driver as the Linux tool (checks and previews stay on Linux).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "calls.h"
#include "driver.h"
#include "json_input.h"
#include "layout.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[2]) != "-o") {
        std::cerr << "usage: pptx-replay LAYOUT.json -o OUT.pptx\n";
        return 2;
    }
    const fs::path layoutPath = argv[1];
    const fs::path output = argv[3];
    std::ifstream in(layoutPath, std::ios::binary);
    if (!in) {
        std::cerr << layoutPath.string() << ": cannot read\n";
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (pptx::replay::IsCallForm(text)) {
        // A recording of the calls: replayed call by call, its outcomes held against the recorded ones.
        pptx::replay::CallList list;
        try {
            list = pptx::replay::ParseCalls(text, layoutPath.parent_path());
        } catch (const pptx::replay::LayoutErrors& e) {
            for (const auto& p : e.problems()) std::cerr << layoutPath.string() << ": " << p.path << ": " << p.message << "\n";
            return 2;
        }
        const pptx::replay::CallReplay replay = pptx::replay::ReplayCalls(list, output);
        for (const auto& d : replay.differences) {
            std::cerr << layoutPath.string() << ": " << pptx::replay::DescribeDifference(d) << "\n";
        }
        std::error_code ec;
        if (replay.packageWritten && replay.packagePath != output) {
            fs::remove(output, ec);
            fs::rename(replay.packagePath, output, ec);
        }
        std::cout << output.string() << ": " << list.calls.size() << " calls replayed, "
                  << (replay.differences.empty() ? "every outcome as recorded" : "outcomes differ from the recording")
                  << (replay.packageWritten ? "" : "; no package was written") << "\n";
        return replay.differences.empty() && !ec ? 0 : 1;
    }
    pptx::replay::Layout layout;
    try {
        layout = pptx::replay::ParseLayout(text, layoutPath.parent_path());
    } catch (const pptx::replay::InputError& e) {
        std::cerr << layoutPath.string() << ": " << e.path() << ": " << e.message() << "\n";
        return 2;
    }
    try {
        pptx::replay::Replay(layout, output, output, [](std::size_t) {});
    } catch (const pptx::replay::CallFailure& failure) {
        std::cerr << failure.path() << ": " << failure.call() << " failed: " << failure.reason() << "\n";
        return 1;
    }
    return 0;
}
