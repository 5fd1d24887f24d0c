// Replays each input of the fuzzer's seed corpus through the call decoder and copies the
// package it leaves behind to OUT_DIR/NAME.pptx, so that the golden-bytes check can hash
// it. Exit status 1 when a seed breaks a promise or leaves no package.
//   pptx-seed-packages CORPUS_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "call_decoder.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pptx-seed-packages CORPUS_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    const fs::path outDir = argv[2];
    fs::create_directories(outDir);
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());

    const pptx::fuzz::Workspace workspace;
    int status = seeds.empty() ? 1 : 0;
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const pptx::fuzz::Outcome outcome =
            pptx::fuzz::RunCallSequence(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), workspace);
        for (const std::string& v : outcome.violations) {
            std::fprintf(stderr, "%s: %s\n", seed.filename().string().c_str(), v.c_str());
            status = 1;
        }
        // The last package the sequence delivered (a seed makes at most a few).
        std::vector<fs::path> packages;
        for (const auto& entry : fs::recursive_directory_iterator(workspace.outputDir()))
            if (entry.is_regular_file()) packages.push_back(entry.path());
        std::sort(packages.begin(), packages.end());
        if (packages.empty()) {
            std::fprintf(stderr, "%s: no package\n", seed.filename().string().c_str());
            status = 1;
            continue;
        }
        for (std::size_t i = 0; i < packages.size(); ++i) {
            const std::string suffix = packages.size() == 1 ? "" : "-" + std::to_string(i + 1);
            fs::copy_file(packages[i], outDir / (seed.filename().string() + suffix + ".pptx"),
                          fs::copy_options::overwrite_existing);
        }
    }
    return status;
}
