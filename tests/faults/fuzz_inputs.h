// The fuzzer's committed inputs as test parameters: every file of the seed corpus and of the
// regressions folder (the folders' README.md aside), named for the test by where it comes from
// and its file name, in name order.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace pptx::faults {

struct FuzzInput {
    std::string name;  // test name: seed_... or regression_..., letters and digits only
    std::filesystem::path path;
    bool seed;  // from the corpus: must end with a generated package
};

inline void PrintTo(const FuzzInput& input, std::ostream* os) {
    *os << input.path.filename().string();
}

inline std::vector<FuzzInput> FuzzInputs(const std::filesystem::path& corpus,
                                         const std::filesystem::path& regressions) {
    std::vector<FuzzInput> inputs;
    for (const auto& [dir, seed] : {std::pair{corpus, true}, std::pair{regressions, false}}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
            std::string name = std::string(seed ? "seed_" : "regression_") + entry.path().filename().string();
            std::replace_if(
                name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            inputs.push_back({name, entry.path(), seed});
        }
    }
    std::sort(inputs.begin(), inputs.end(), [](const FuzzInput& a, const FuzzInput& b) { return a.name < b.name; });
    return inputs;
}

}  // namespace pptx::faults
