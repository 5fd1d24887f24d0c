// pptx-bench-replay-read: how long pptx-replay takes to read and check a layout, against the time
// the library itself takes for the same calls. The layout is one text box with one paragraph of N
// runs (the case that made the old reader quadratic); a second series reads one object of N keys.
// Reading must grow linearly with N and stay within twice the library's time for the same runs.
//
//   pptx-bench-replay-read [N...]      (default: 250000 500000 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver.h"
#include "json_input.h"
#include "layout.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string Runs(std::size_t n) {
    std::string text = R"({"sections": [{"content": [{"type": "textBox", "width": 9000, "height": 9000, )"
                       R"("paragraphs": [{"runs": [)";
    text.reserve(n * 48);
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) text += ", ";
        text += R"({"text": "word )" + std::to_string(i) + R"(", "size": 1200, "style": "bold"})";
    }
    text += "]}]}]}]}";
    return text;
}

std::string Keys(std::size_t n) {
    std::string text = "{";
    text.reserve(n * 16);
    for (std::size_t i = 0; i < n; ++i) text += (i != 0 ? ", \"k" : "\"k") + std::to_string(i) + "\": 1";
    return text + "}";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {250000, 500000, 1000000};
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("pptx-bench-replay-" + std::to_string(::getpid()) + ".pptx");
    ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);

    std::printf("%10s %12s %10s %12s %10s %10s\n", "runs", "JSON bytes", "read s", "library s", "read/lib",
                "read ns/run");
    for (std::size_t n : counts) {
        const std::string text = Runs(n);
        const auto t0 = Clock::now();
        const pptx::replay::Layout layout = pptx::replay::ParseLayout(text, ".");
        const auto t1 = Clock::now();
        pptx::replay::Replay(layout, out, out, nullptr);
        const auto t2 = Clock::now();
        const double read = Seconds(t1 - t0), library = Seconds(t2 - t1);
        std::printf("%10zu %12zu %10.3f %12.3f %10.2f %10.0f\n", n, text.size(), read, library, read / library,
                    read * 1e9 / static_cast<double>(n));
        std::filesystem::remove(out);
    }

    std::printf("\n%10s %12s %10s %12s\n", "keys", "JSON bytes", "parse s", "parse ns/key");
    for (std::size_t n : counts) {
        const std::string text = Keys(n / 4);
        const auto t0 = Clock::now();
        const auto json = pptx::replay::ParseJson(text);
        const auto t1 = Clock::now();
        std::printf("%10zu %12zu %10.3f %12.0f\n", n / 4, text.size(), Seconds(t1 - t0),
                    Seconds(t1 - t0) * 1e9 / static_cast<double>(n / 4));
        if (json.size() != n / 4) return 1;
    }
    return 0;
}
