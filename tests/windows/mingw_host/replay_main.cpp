// pptx-replay's replay for the Windows build: LAYOUT.json -o OUT.pptx, through the same layout
// reader and call driver as the Linux tool (checks and previews stay on Linux).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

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
