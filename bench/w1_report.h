// What a W1 run reports: the results, the table row and its header, the JSON line, and the
// locale-independent number formatting they are written with.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace pptx::bench::w1 {

// Appends the std::to_chars text of value (with args, e.g. a fixed precision).
template <typename T, typename... Args>
void AppendChars(std::string& out, T value, Args... args) {
    std::size_t room = 32;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + room);
        const auto result = std::to_chars(out.data() + start, out.data() + out.size(), value, args...);
        if (result.ec == std::errc()) {
            out.resize(static_cast<std::size_t>(result.ptr - out.data()));
            return;
        }
        out.resize(start);
        room *= 2;
    }
}

template <typename T>
std::string Int(T value) {
    std::string out;
    AppendChars(out, value);
    return out;
}

std::string Fixed(double value, int precision);
std::string PadLeft(std::string text, std::size_t width);
std::string PadRight(std::string text, std::size_t width);

enum class Target { File, Memory };

struct Floor {
    double seconds = 0;
    std::uint64_t deflated = 0;  // deflate output for the deflated entries
    std::size_t deflatedEntries = 0;
    std::size_t storedEntries = 0;
    bool crcMatches = true;
};

struct Result {
    int pages = 0;
    Target target = Target::File;
    double seconds = 0;        // CreateOOXMLDocument ... end of GenerateOOXMLDocument
    double cpuSeconds = 0;     // user + system over the same span
    double driverSeconds = 0;  // producing the content alone, without calls
    Floor floor;
    std::uint64_t xmlBytes = 0;
    std::uint64_t mediaBytes = 0;
    std::uint64_t packageBytes = 0;
    std::uint64_t storedBytes = 0;          // compressed sizes of all entries as the library stored them
    std::uint64_t deflatedStoredBytes = 0;  // the same, of the deflated entries only
    std::size_t entries = 0;
    std::size_t mediaParts = 0;
    long peakRssKiB = 0;
    long memoryMiB = 0;
};

const char* TargetName(Target t);
std::string TableHeader();
std::string TableRow(const Result& r);
std::string JsonLine(const Result& r);

}  // namespace pptx::bench::w1
