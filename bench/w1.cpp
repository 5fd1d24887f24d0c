// pptx-bench-w1: the W1 benchmark. Drives the exported calls in-process with the workload W1
// (bench/W1.md) for N pages, then reports in one run the time from CreateOOXMLDocument to the
// end of GenerateOOXMLDocument, the sizes of what was written, pages per second, peak RSS and
// the deflate floor: the package just written is read back, every entry is inflated into
// memory, and only the raw deflate (default level, 15-bit window, memory level 8, one stream
// per entry) plus the CRC-32 of exactly those bytes is timed.
//
// --dump prints the workload's canonical content dump instead and calls nothing in the library.

#include <pptxexport/pptxexport.h>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "w1_measure.h"
#include "w1_report.h"
#include "w1_sinks.h"
#include "w1_workload.h"

#ifndef PPTX_BENCH_DATA_DIR
#define PPTX_BENCH_DATA_DIR "."
#endif

namespace w1 = pptx::bench::w1;

namespace {

using w1::Entry;
using w1::Fixed;
using w1::Floor;
using w1::Images;
using w1::Int;
using w1::Result;
using w1::Target;

// ---- Options -------------------------------------------------------------------------------

struct Options {
    int pages = 200;
    Target target = Target::File;
    std::string out;
    bool dump = false;
    bool json = false;
    bool header = true;
    bool headerOnly = false;
    std::optional<long> memoryMiB;
    std::string imageDir = PPTX_BENCH_DATA_DIR;
    int floorRepeat = 1;
    std::string floorOf;  // --floor-of: measure the floor of this package only
    bool exportOnly = false;
};

void Usage(std::FILE* to) {
    std::fputs(
        "usage: pptx-bench-w1 [--pages N] [--target file|memory] [--out PATH] [--json]\n"
        "                     [--no-header] [--memory-mib M] [--images DIR] [--floor-repeat R]\n"
        "                     [--export-only]\n"
        "       pptx-bench-w1 --dump [--pages N]\n"
        "       pptx-bench-w1 --floor-of PACKAGE [--floor-repeat R]\n"
        "       pptx-bench-w1 --table-header\n"
        "  --pages N        page count (default 200)\n"
        "  --target T       file: the package is written in place; memory: into the memory image\n"
        "                   (capacity through a settings file), copied to the path at the end\n"
        "  --out PATH       package path; for the memory target a '*' is put in front of the\n"
        "                   file name when PATH has none (a path with '*' selects the image)\n"
        "  --memory-mib M   capacity of the memory image in MiB (default: estimated from N)\n"
        "  --images DIR     directory of picA.png and picB.jpg (default: the bench sources)\n"
        "  --floor-repeat R measure the deflate floor R times and keep the fastest (default 1)\n"
        "  --export-only    only export (no read-back, no floor): for profilers\n"
        "  --floor-of P     measure the floor of the package P (any writer's) and print it as JSON\n"
        "  --json           also print the results as one JSON line\n"
        "  --no-header      print the table row without the header line\n"
        "  --dump           print the canonical content dump of W1 to stdout (no library calls)\n",
        to);
}

bool ParseInt(std::string_view text, long& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        long number = 0;
        if (arg == "--pages") {
            const auto v = value();
            if (!v || !ParseInt(*v, number) || number < 1 || number > 1000000) return std::nullopt;
            options.pages = static_cast<int>(number);
        } else if (arg == "--target") {
            const auto v = value();
            if (!v) return std::nullopt;
            if (*v == "file") {
                options.target = Target::File;
            } else if (*v == "memory") {
                options.target = Target::Memory;
            } else {
                return std::nullopt;
            }
        } else if (arg == "--out") {
            const auto v = value();
            if (!v || v->empty()) return std::nullopt;
            options.out = *v;
        } else if (arg == "--memory-mib") {
            const auto v = value();
            if (!v || !ParseInt(*v, number) || number < 1 || number > 4095) return std::nullopt;
            options.memoryMiB = number;
        } else if (arg == "--images") {
            const auto v = value();
            if (!v) return std::nullopt;
            options.imageDir = *v;
        } else if (arg == "--floor-of") {
            const auto v = value();
            if (!v || v->empty()) return std::nullopt;
            options.floorOf = *v;
        } else if (arg == "--floor-repeat") {
            const auto v = value();
            if (!v || !ParseInt(*v, number) || number < 1 || number > 100) return std::nullopt;
            options.floorRepeat = static_cast<int>(number);
        } else if (arg == "--export-only") {
            options.exportOnly = true;
        } else if (arg == "--dump") {
            options.dump = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--no-header") {
            options.header = false;
        } else if (arg == "--table-header") {
            options.headerOnly = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// ---- Inputs and outputs --------------------------------------------------------------------

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// Checks an image against its size and CRC-32 (the files are fixed by the workload).
void CheckImage(const std::vector<unsigned char>& bytes, std::size_t size, std::uint32_t crc, const char* name) {
    const auto actual = static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
    if (bytes.size() != size || actual != crc) {
        throw std::runtime_error(std::string(name) + " is not the workload's image (size or CRC-32 differs)");
    }
}

std::string DefaultOut(const Options& options) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    return dir + "/pptx-bench-w1-" + Int(options.pages) + (options.target == Target::File ? ".pptx" : "-memory.pptx");
}

// A path that selects the memory image: it must contain '*'; when it has none, one is put in
// front of its file name. The image is copied to the whole path.
std::string MemoryPath(const std::string& path) {
    if (path.find('*') != std::string::npos) return path;
    const std::size_t slash = path.rfind('/');
    std::string out = path;
    out.insert(slash == std::string::npos ? 0 : slash + 1, "*");
    return out;
}

// Capacity of the memory image: the pictures (stored as they are) and the deflated XML of each
// page, with headroom, plus the fixed parts.
long EstimateMemoryMiB(int pages) {
    constexpr double kBytesPerPage = 191581.0 + 96.0 * 1024.0;
    constexpr double kFixed = 8.0 * 1024.0 * 1024.0;
    const double bytes = pages * kBytesPerPage + kFixed;
    const long mib = static_cast<long>(bytes / (1024.0 * 1024.0)) + 1;
    return std::clamp(mib, 1L, 4095L);
}

// The settings file that gives the memory image its capacity.
std::string WriteSettings(long mib) {
    char name[] = "/tmp/pptx-bench-w1-settings-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a settings file");
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) throw std::runtime_error("cannot open the settings file");
    const std::string line = "Global.MaxOOXMLMemFileSizeGB=" + Int(mib) + "\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write the settings file");
    return name;
}

// ---- Runs ----------------------------------------------------------------------------------

int RunDump(const Options& options) {
    w1::DumpSink sink(stdout);
    w1::Xorshift32 rng;
    const w1::Text<char> text;
    std::string buffer;
    for (int p = 0; p < options.pages; ++p) w1::WalkPage(p, rng, text, buffer, sink);
    if (!sink.Finish()) {
        std::fputs("pptx-bench-w1: writing the dump failed\n", stderr);
        return 1;
    }
    return 0;
}

int RunBenchmark(const Options& options) {
    Result result;
    result.pages = options.pages;
    result.target = options.target;

    Images images;
    images.a = ReadFile(options.imageDir + "/picA.png");
    images.b = ReadFile(options.imageDir + "/picB.jpg");
    CheckImage(images.a, 82181, 0xB417019Du, "picA.png");
    CheckImage(images.b, 109400, 0x350A10A4u, "picB.jpg");

    std::string path = options.out.empty() ? DefaultOut(options) : options.out;
    std::string settings;
    if (options.target == Target::Memory) {
        path = MemoryPath(path);
        result.memoryMiB = options.memoryMiB.value_or(EstimateMemoryMiB(options.pages));
        settings = WriteSettings(result.memoryMiB);
        setenv("PPTXEXPORT_SETTINGS", settings.c_str(), 1);
    }
    std::remove(path.c_str());

    // The driver's cost alone is reported with the figures; an export-only run (a profile, or
    // a whole process timed beside another writer's) does only the export.
    if (!options.exportOnly) result.driverSeconds = w1::MeasureDriver(options.pages);
    const bool exported = w1::Export(path, options.pages, images, result);
    if (!settings.empty()) std::remove(settings.c_str());
    if (!exported) return 1;
    if (options.exportOnly) {
        std::printf("%d pages exported in %s s, peak RSS %s MiB\n", options.pages, Fixed(result.seconds, 3).c_str(),
                    Fixed(static_cast<double>(result.peakRssKiB) / 1024.0, 1).c_str());
        return 0;
    }

    const std::vector<Entry> entries = w1::ReadPackage(path);
    result.entries = entries.size();
    for (const Entry& e : entries) {
        result.storedBytes += e.compressed;
        if (e.deflated) result.deflatedStoredBytes += e.compressed;
        if (e.name.rfind("ppt/media/", 0) == 0) {
            result.mediaBytes += e.data.size();
            ++result.mediaParts;
        } else {
            result.xmlBytes += e.data.size();
        }
    }
    {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        result.packageBytes = static_cast<std::uint64_t>(in.tellg());
    }
    result.floor = w1::MeasureFloor(entries);
    for (int i = 1; i < options.floorRepeat; ++i) {
        const Floor again = w1::MeasureFloor(entries);
        if (again.seconds < result.floor.seconds) result.floor = again;
    }
    if (!result.floor.crcMatches) {
        std::fputs("pptx-bench-w1: an entry's CRC-32 differs from the central directory\n", stderr);
        return 1;
    }
    // W1 places its two images 2N times: 2 media parts when identical images share one (the
    // default), 2N with Global.OOXMLShareMedia=0.
    const auto placements = static_cast<std::size_t>(2 * options.pages);
    if (result.mediaParts != std::min<std::size_t>(2, placements) && result.mediaParts != placements) {
        std::fprintf(stderr, "pptx-bench-w1: %zu media parts, expected 2 (shared) or %zu (one a placement)\n",
                     result.mediaParts, placements);
        return 1;
    }

    if (options.header) std::puts(w1::TableHeader().c_str());
    std::puts(w1::TableRow(result).c_str());
    if (options.json) std::puts(w1::JsonLine(result).c_str());
    return 0;
}

// The floor of any package: what its entries cost to deflate (those it holds deflated) and to
// checksum, measured as for our own package.
int RunFloorOf(const Options& options) {
    const std::vector<Entry> entries = w1::ReadPackage(options.floorOf);
    Floor floor = w1::MeasureFloor(entries);
    for (int i = 1; i < options.floorRepeat; ++i) {
        const Floor again = w1::MeasureFloor(entries);
        if (again.seconds < floor.seconds) floor = again;
    }
    if (!floor.crcMatches) {
        std::fputs("pptx-bench-w1: an entry's CRC-32 differs from the central directory\n", stderr);
        return 1;
    }
    std::uint64_t bytes = 0;
    std::uint64_t deflatedBytes = 0;
    for (const Entry& e : entries) {
        bytes += e.data.size();
        if (e.deflated) deflatedBytes += e.data.size();
    }
    std::printf(
        "{\"floor_s\":%s,\"entries\":%zu,\"floor_deflated_entries\":%zu,\"floor_stored_entries\":%zu,"
        "\"uncompressed_bytes\":%s,\"deflated_input_bytes\":%s,\"floor_deflated_bytes\":%s}\n",
        Fixed(floor.seconds, 6).c_str(), entries.size(), floor.deflatedEntries, floor.storedEntries, Int(bytes).c_str(),
        Int(deflatedBytes).c_str(), Int(floor.deflated).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        Usage(stderr);
        return 2;
    }
    try {
        if (!options->floorOf.empty()) return RunFloorOf(*options);
        if (options->headerOnly) {
            std::puts(w1::TableHeader().c_str());
            return 0;
        }
        return options->dump ? RunDump(*options) : RunBenchmark(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pptx-bench-w1: %s\n", e.what());
        return 1;
    }
}
