// pptx-bench-w1: the W1 benchmark. Drives the exported calls in-process with the workload W1
// (bench/W1.md) for N pages, then reports in one run the time from CreateOOXMLDocument to the
// end of GenerateOOXMLDocument, the sizes of what was written, pages per second, peak RSS and
// the deflate floor: the package just written is read back, every entry is inflated into
// memory, and only what any writer of the same package must do is timed: the raw deflate
// (default level, 15-bit window, memory level 8, one stream per entry, one thread) plus the
// CRC-32 of exactly the entries the package holds deflated, and the CRC-32 of the entries it
// holds stored. Each entry's method is read back from the package.
//
// --dump prints the workload's canonical content dump instead and calls nothing in the library.

#include "w1_workload.h"

#include <pptxexport/pptxexport.h>

#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifndef PPTX_BENCH_DATA_DIR
#define PPTX_BENCH_DATA_DIR "."
#endif

namespace w1 = pptx::bench::w1;

namespace {

using Clock = std::chrono::steady_clock;

// ---- Locale-independent formatting -----------------------------------------------------------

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

std::string Fixed(double value, int precision) {
    std::string out;
    AppendChars(out, value, std::chars_format::fixed, precision);
    return out;
}

template <typename T>
std::string Int(T value) {
    std::string out;
    AppendChars(out, value);
    return out;
}

std::string PadLeft(std::string text, std::size_t width) {
    if (text.size() < width) text.insert(0, width - text.size(), ' ');
    return text;
}

std::string PadRight(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// COLORREF (red in the low byte) of 0xRRGGBB.
constexpr std::uint32_t ColorRef(std::uint32_t rgb) {
    return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// ---- The canonical content dump ----------------------------------------------------------

// One TAB-separated line per run, then one per table cell, page by page (W1.md section 8).
class DumpSink {
public:
    explicit DumpSink(std::FILE* out) : out_(out) { line_.reserve(1 << 20); }

    void BeginPage(int) {}
    void BeginBox(int) {}
    void BeginParagraph(int) {}
    void EndParagraph() {}
    void EndBox() {}
    void BeginTable() {}
    void BeginRow(int) {}
    void EndTable() {}

    void Run(int p, int b, int q, int r, const w1::RunStyle& style, const std::string& text) {
        Field(p);
        Field(b);
        Field(q);
        Field(r);
        Field(w1::kAlignmentNames[static_cast<std::size_t>(q)]);
        Field(w1::kFonts[static_cast<std::size_t>(style.font)]);
        Field(style.sizePt);
        Field(style.bold ? 1 : 0);
        Field(style.italic ? 1 : 0);
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (int shift = 20; shift >= 0; shift -= 4) line_.push_back(kHex[(style.colour >> shift) & 0xFu]);
        line_.push_back('\t');
        line_ += text;
        line_.push_back('\n');
    }

    void Cell(int p, int row, int col, bool bold, const std::string& text) {
        Field(p);
        Field(std::string_view("T"));
        Field(row);
        Field(col);
        Field(bold ? 1 : 0);
        line_ += text;
        line_.push_back('\n');
    }

    void EndPage(int) {
        if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size()) ok_ = false;
        line_.clear();
    }

    bool Finish() { return std::fflush(out_) == 0 && ok_; }

private:
    void Field(int value) {
        AppendChars(line_, value);
        line_.push_back('\t');
    }
    void Field(std::string_view text) {
        line_ += text;
        line_.push_back('\t');
    }

    std::FILE* out_;
    std::string line_;
    bool ok_ = true;
};

// ---- A sink that only consumes the text (cost of producing the content alone) -------------

class DrySink {
public:
    void BeginPage(int) {}
    void BeginBox(int) {}
    void BeginParagraph(int) {}
    void EndParagraph() {}
    void EndBox() {}
    void BeginTable() {}
    void BeginRow(int) {}
    void EndTable() {}
    void EndPage(int) {}
    void Run(int, int, int, int, const w1::RunStyle&, const std::u16string& text) { units_ += text.size(); }
    void Cell(int, int, int, bool, const std::u16string& text) { units_ += text.size(); }
    std::uint64_t units() const { return units_; }

private:
    std::uint64_t units_ = 0;
};

// ---- The exported calls --------------------------------------------------------------------

struct Images {
    std::vector<unsigned char> a;  // picA.png
    std::vector<unsigned char> b;  // picB.jpg
};

// Rule-line style code 3: a single solid line.
constexpr std::int32_t kSolidRuleStyle = 3;

// Cell margins in EMU: DrawingML's default cell insets (0.1 in left and right, 0.05 in top and
// bottom). A margin is copied unchanged into the cell and every int value is written, so the
// defaults are sent as their values.
constexpr std::int32_t kCellMarginLeftRight = 91440;
constexpr std::int32_t kCellMarginTopBottom = 45720;

class ApiSink {
public:
    explicit ApiSink(Images& images) : images_(images) {
        widths_.fill(w1::kColumnWidth);
        for (TableCellRecord& cell : cells_) {
            cell = TableCellRecord{};
            const BorderRecord solid{1, 20, 0};
            cell.topBorder = solid;
            cell.bottomBorder = solid;
            cell.leftBorder = solid;
            cell.rightBorder = solid;
            cell.cellAnchor = -1;
            cell.fillColor = 0xFF000002u;
            cell.textDirection = 0;
            cell.marginTop = kCellMarginTopBottom;
            cell.marginBottom = kCellMarginTopBottom;
            cell.marginLeft = kCellMarginLeftRight;
            cell.marginRight = kCellMarginLeftRight;
        }
    }

    void BeginPage(int) {
        _SECTIONFORMAT section{};
        section.pageWidth = w1::kPageWidth;
        section.pageHeight = w1::kPageHeight;
        AddSection(&section);
    }

    void BeginBox(int b) {
        const int col = b % w1::kBoxColumns;
        const int row = b / w1::kBoxColumns;
        OpenBox(w1::kBoxLeft + w1::kBoxPitchX * col, w1::kBoxTop + w1::kBoxPitchY * row, w1::kBoxWidth, w1::kBoxHeight);
    }

    void BeginParagraph(int q) { OpenParagraph(w1::kAlignmentCodes[static_cast<std::size_t>(q)]); }

    void Run(int, int, int, int, const w1::RunStyle& style, const std::u16string& text) {
        _CHARFORMAT format = CharFormat(w1::Fonts16()[static_cast<std::size_t>(style.font)].c_str(), style.sizePt * 100,
                                        (style.bold ? 1 : 0) | (style.italic ? 2 : 0), style.colour);
        AddTextRun(text.c_str(), &format);
    }

    void EndParagraph() { ExitParagraph(); }
    void EndBox() { AddTextBoxFinished(); }

    void BeginTable() {
        OpenBox(w1::kTableLeft, w1::kTableTop, w1::kTableColumns * w1::kColumnWidth, w1::kTableHeight);
        _TABLEFORMAT table{};
        table.columnCount = w1::kTableColumns;
        table.columnWidths = widths_.data();
        AddTable(&table);
    }

    void BeginRow(int row) {
        for (int col = 0; col < w1::kTableColumns; ++col) {
            TableCellRecord& cell = cells_[static_cast<std::size_t>(col)];
            cell.firstRow = cell.lastRow = row;
            cell.firstColumn = cell.lastColumn = cell.column = col;
        }
        _TABLEROWFORMAT format{};
        format.rowIndex = row;
        format.rowHeight = w1::kRowHeight;
        format.cellCount = w1::kTableColumns;
        format.cellRecords = cells_.data();
        AddTableRow(&format);
    }

    void Cell(int, int, int, bool bold, const std::u16string& text) {
        OpenParagraph(0);
        _CHARFORMAT format = CharFormat(w1::Fonts16()[0].c_str(), 900, bold ? 1 : 0, 0x000000);
        AddTextRun(text.c_str(), &format);
        ExitParagraph();
        ExitCell();
    }

    void EndTable() {
        ExitTable();
        AddTextBoxFinished();
    }

    void EndPage(int) {
        Picture(w1::kPictureATop, images_.a, IMF_FORMAT_PNG);
        Picture(w1::kPictureBTop, images_.b, IMF_FORMAT_JPEG);
        for (int k = 1; k <= 9; ++k) {
            Rule(true, w1::kRuleLeft, w1::HorizontalRuleTop(k), w1::kRuleLength, w1::kRuleGrey);
        }
        Rule(false, w1::kVerticalRuleLeft, w1::kVerticalRuleTop, w1::kVerticalRuleLength, w1::kRuleBlack);
        ExitSection();
    }

private:
    // A text box without outline or fill, insets 0, horizontal text.
    static void OpenBox(int left, int top, int width, int height) {
        _BOX box{};
        box.border = BorderRecord{2, 0, 0};
        box.topInset = box.bottomInset = box.rightInset = box.leftInset = 0;
        box.left = left;
        box.top = top;
        box.width = width;
        box.height = height;
        box.orientation = 0;
        box.fillColor = 0xFF000002u;
        AddTextBox(&box);
    }

    static void OpenParagraph(int alignment) {
        _PARAGRAPHFORMAT format{};
        format.flags = PF_ALIGNMENT;
        format.alignment = alignment;
        AddParagraph(&format);
    }

    static _CHARFORMAT CharFormat(const char16_t* face, int size, int style, std::uint32_t rgb) {
        _CHARFORMAT format{};
        format.flags = CF_SIZE | CF_STYLE | CF_COLOR;
        format.size = size;
        format.style = style;
        format.color = ColorRef(rgb);
        format.faceName = face;
        format.pitchAndFamily = -1;
        return format;
    }

    static void Picture(int top, std::vector<unsigned char>& bytes, IMF_FORMAT format) {
        OpenBox(w1::kPictureLeft, top, w1::kPictureWidth, w1::kPictureHeight);
        _PICTUREFORMAT picture{};
        picture.left = w1::kPictureLeft;
        picture.top = top;
        picture.width = w1::kPictureWidth;
        picture.height = w1::kPictureHeight;
        AddPicture(&picture);
        AddPictureStream(bytes.data(), static_cast<unsigned long>(bytes.size()), format);
        AddTextBoxFinished();
    }

    static void Rule(bool horizontal, int left, int top, int length, std::uint32_t rgb) {
        _RuleLine line{};
        line.lineStyle = kSolidRuleStyle;
        line.thickness = w1::kRuleThickness;
        line.lineColor = ColorRef(rgb);
        line.horizontal = horizontal ? 1 : 0;
        line.left = left;
        line.top = top;
        line.length = length;
        AddRuleLine(&line);
    }

    Images& images_;
    std::array<std::int32_t, w1::kTableColumns> widths_{};
    std::array<TableCellRecord, w1::kTableColumns> cells_{};
};

// ---- Options -------------------------------------------------------------------------------

enum class Target { File, Memory };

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
    bool exportOnly = false;
    std::string floorOf;  // --floor-of: measure the floor of this package only
};

void Usage(std::FILE* to) {
    std::fputs(
        "usage: pptx-bench-w1 [--pages N] [--target file|memory] [--out PATH] [--json]\n"
        "                     [--no-header] [--memory-mib M] [--images DIR] [--floor-repeat R]\n"
        "                     [--export-only]\n"
        "       pptx-bench-w1 --dump [--pages N]\n"
        "       pptx-bench-w1 --table-header\n"
        "       pptx-bench-w1 --floor-of PACKAGE [--floor-repeat R]\n"
        "  --pages N        page count (default 200)\n"
        "  --target T       file: the package is written in place; memory: into the memory image\n"
        "                   (capacity through a settings file), copied to the path at the end\n"
        "  --out PATH       package path; for the memory target a '*' is put in front of the\n"
        "                   file name when PATH has none (a path with '*' selects the image)\n"
        "  --memory-mib M   capacity of the memory image in MiB (default: estimated from N)\n"
        "  --images DIR     directory of picA.png and picB.jpg (default: the bench sources)\n"
        "  --floor-repeat R measure the deflate floor R times and keep the fastest (default 1)\n"
        "  --export-only    only export (no read-back, no floor): for profilers\n"
        "  --json           also print the results as one JSON line\n"
        "  --no-header      print the table row without the header line\n"
        "  --dump           print the canonical content dump of W1 to stdout (no library calls)\n"
        "  --floor-of P     measure the floor of the package P (any writer's) and print it as JSON\n",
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
        } else if (arg == "--floor-repeat") {
            const auto v = value();
            if (!v || !ParseInt(*v, number) || number < 1 || number > 100) return std::nullopt;
            options.floorRepeat = static_cast<int>(number);
        } else if (arg == "--floor-of") {
            const auto v = value();
            if (!v || v->empty()) return std::nullopt;
            options.floorOf = *v;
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

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// ---- Reading the package back and the deflate floor ----------------------------------------

struct Entry {
    std::string name;
    std::vector<unsigned char> data;
    std::uint32_t crc = 0;         // from the central directory
    std::uint64_t compressed = 0;  // as stored by the library
    bool deflated = true;          // method 8 (deflate); false: method 0 (stored)
};

std::vector<Entry> ReadPackage(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, error);
        const std::string message = zip_error_strerror(&zerror);
        zip_error_fini(&zerror);
        throw std::runtime_error("cannot open the package " + path + ": " + message);
    }
    std::vector<Entry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const auto index = static_cast<zip_uint64_t>(i);
        if (zip_stat_index(archive, index, 0, &stat) != 0) throw std::runtime_error("zip_stat_index failed");
        Entry entry;
        entry.name = stat.name;
        entry.crc = stat.crc;
        entry.compressed = stat.comp_size;
        if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
            (stat.comp_method != ZIP_CM_DEFLATE && stat.comp_method != ZIP_CM_STORE)) {
            throw std::runtime_error("entry " + entry.name + " is neither deflated nor stored");
        }
        entry.deflated = stat.comp_method == ZIP_CM_DEFLATE;
        entry.data.resize(static_cast<std::size_t>(stat.size));
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) throw std::runtime_error("cannot open entry " + entry.name);
        std::size_t done = 0;
        while (done < entry.data.size()) {
            const zip_int64_t n = zip_fread(file, entry.data.data() + done, entry.data.size() - done);
            if (n <= 0) throw std::runtime_error("cannot inflate entry " + entry.name);
            done += static_cast<std::size_t>(n);
        }
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_discard(archive);
    return entries;
}

struct Floor {
    double seconds = 0;
    std::uint64_t deflated = 0;  // deflate output for the deflated entries
    std::size_t deflatedEntries = 0;
    std::size_t storedEntries = 0;
    bool crcMatches = true;
};

// Raw deflate at the default level, one stream per entry, and CRC-32 of every entry the package
// holds deflated; CRC-32 alone of every entry it holds stored: the work any writer of the same
// package must do, on one thread. Only this is timed.
Floor MeasureFloor(const std::vector<Entry>& entries) {
    std::size_t largest = 0;
    for (const Entry& e : entries) {
        if (e.deflated) largest = std::max(largest, e.data.size());
    }
    std::vector<unsigned char> out(compressBound(static_cast<uLong>(largest)) + 64);
    std::fill(out.begin(), out.end(), 0);  // fault the pages in before timing

    Floor floor;
    std::vector<std::uint32_t> crcs(entries.size());
    const auto start = Clock::now();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        crcs[i] = static_cast<std::uint32_t>(crc32(0L, e.data.data(), static_cast<uInt>(e.data.size())));
        if (!e.deflated) {
            ++floor.storedEntries;
            continue;
        }
        ++floor.deflatedEntries;
        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2 failed");
        }
        stream.next_in = const_cast<Bytef*>(e.data.data());
        stream.avail_in = static_cast<uInt>(e.data.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream, Z_FINISH);
        floor.deflated += stream.total_out;
        deflateEnd(&stream);
        if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    }
    floor.seconds = Seconds(Clock::now() - start);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (crcs[i] != entries[i].crc) floor.crcMatches = false;
    }
    return floor;
}

// ---- Results -------------------------------------------------------------------------------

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

const char* TargetName(Target t) {
    return t == Target::File ? "file" : "memory";
}

std::string TableHeader() {
    return PadLeft("N", 6) + "  " + PadRight("target", 6) + PadLeft("time s", 9) + PadLeft("floor s", 9) +
           PadLeft("ratio", 7) + PadLeft("cpu/fl", 7) + PadLeft("pages/s", 9) + PadLeft("XML MB", 9) +
           PadLeft("media MB", 10) + PadLeft("pkg MB", 9) + PadLeft("RSS MiB", 9) + PadLeft("ms/page", 9);
}

std::string TableRow(const Result& r) {
    const double mb = 1e6;
    return PadLeft(Int(r.pages), 6) + "  " + PadRight(TargetName(r.target), 6) + PadLeft(Fixed(r.seconds, 3), 9) +
           PadLeft(Fixed(r.floor.seconds, 3), 9) + PadLeft(Fixed(r.seconds / r.floor.seconds, 2), 7) +
           PadLeft(Fixed(r.cpuSeconds / r.floor.seconds, 2), 7) + PadLeft(Fixed(r.pages / r.seconds, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.xmlBytes) / mb, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.mediaBytes) / mb, 1), 10) +
           PadLeft(Fixed(static_cast<double>(r.packageBytes) / mb, 1), 9) +
           PadLeft(Fixed(static_cast<double>(r.peakRssKiB) / 1024.0, 1), 9) +
           PadLeft(Fixed(r.seconds * 1000.0 / r.pages, 3), 9);
}

std::string JsonLine(const Result& r) {
    std::string j = "{\"workload\":\"W1\"";
    auto field = [&](const char* key, const std::string& value) {
        j += ",\"";
        j += key;
        j += "\":";
        j += value;
    };
    field("pages", Int(r.pages));
    field("target", std::string("\"") + TargetName(r.target) + "\"");
    field("time_s", Fixed(r.seconds, 6));
    field("cpu_s", Fixed(r.cpuSeconds, 6));
    field("floor_s", Fixed(r.floor.seconds, 6));
    field("ratio", Fixed(r.seconds / r.floor.seconds, 4));
    field("cpu_ratio", Fixed(r.cpuSeconds / r.floor.seconds, 4));
    field("pages_per_s", Fixed(r.pages / r.seconds, 3));
    field("time_per_page_ms", Fixed(r.seconds * 1000.0 / r.pages, 4));
    field("driver_s", Fixed(r.driverSeconds, 6));
    field("xml_bytes", Int(r.xmlBytes));
    field("media_bytes", Int(r.mediaBytes));
    field("package_bytes", Int(r.packageBytes));
    field("stored_bytes", Int(r.storedBytes));
    field("deflated_stored_bytes", Int(r.deflatedStoredBytes));
    field("floor_deflated_bytes", Int(r.floor.deflated));
    field("floor_deflated_entries", Int(r.floor.deflatedEntries));
    field("floor_stored_entries", Int(r.floor.storedEntries));
    field("entries", Int(r.entries));
    field("media_parts", Int(r.mediaParts));
    field("peak_rss_kib", Int(r.peakRssKiB));
    field("memory_capacity_mib", Int(r.memoryMiB));
    field("cores", Int(std::thread::hardware_concurrency()));
    j += "}";
    return j;
}

// ---- Runs ----------------------------------------------------------------------------------

int RunDump(const Options& options) {
    DumpSink sink(stdout);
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

volatile std::uint64_t gDriverUnits = 0;

// Producing the content alone: the driver's share of the measured time.
double MeasureDriver(int pages) {
    DrySink sink;
    w1::Xorshift32 rng;
    const w1::Text<char16_t> text;
    std::u16string buffer;
    const auto start = Clock::now();
    for (int p = 0; p < pages; ++p) w1::WalkPage(p, rng, text, buffer, sink);
    const double seconds = Seconds(Clock::now() - start);
    gDriverUnits = sink.units();  // keeps the walk observable
    return seconds;
}

// CreateOOXMLDocument ... GenerateOOXMLDocument with W1; returns false when the library reports
// a failure.
bool Export(const std::string& path, int pages, Images& images, Result& result) {
    const std::u16string path16 = w1::ToUtf16(path);
    const w1::Text<char16_t> text;
    std::u16string buffer;
    buffer.reserve(256);
    ApiSink sink(images);
    w1::Xorshift32 rng;

    const double cpuStart = CpuSeconds();
    const auto start = Clock::now();
    try {
        if (!CreateOOXMLDocument(path16.c_str(), 0)) {
            std::fputs("pptx-bench-w1: CreateOOXMLDocument returned false\n", stderr);
            return false;
        }
        for (int p = 0; p < pages; ++p) w1::WalkPage(p, rng, text, buffer, sink);
        if (!GenerateOOXMLDocument()) {
            std::fputs("pptx-bench-w1: GenerateOOXMLDocument returned false\n", stderr);
            return false;
        }
    } catch (ZATERR error) {
        std::fprintf(stderr, "pptx-bench-w1: the library threw 0x%08X\n", static_cast<unsigned>(error));
        return false;
    }
    result.seconds = Seconds(Clock::now() - start);
    result.cpuSeconds = CpuSeconds() - cpuStart;
    result.peakRssKiB = PeakRssKiB();
    return true;
}

// The floor of any package: what its entries cost to deflate (those it holds deflated) and to
// checksum, measured as for our own package.
int RunFloorOf(const Options& options) {
    const std::vector<Entry> entries = ReadPackage(options.floorOf);
    Floor floor = MeasureFloor(entries);
    for (int i = 1; i < options.floorRepeat; ++i) {
        const Floor again = MeasureFloor(entries);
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

    result.driverSeconds = MeasureDriver(options.pages);
    const bool exported = Export(path, options.pages, images, result);
    if (!settings.empty()) std::remove(settings.c_str());
    if (!exported) return 1;
    if (options.exportOnly) {
        std::printf("%d pages exported in %s s, peak RSS %s MiB\n", options.pages, Fixed(result.seconds, 3).c_str(),
                    Fixed(static_cast<double>(result.peakRssKiB) / 1024.0, 1).c_str());
        return 0;
    }

    const std::vector<Entry> entries = ReadPackage(path);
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
    result.floor = MeasureFloor(entries);
    for (int i = 1; i < options.floorRepeat; ++i) {
        const Floor again = MeasureFloor(entries);
        if (again.seconds < result.floor.seconds) result.floor = again;
    }
    if (!result.floor.crcMatches) {
        std::fputs("pptx-bench-w1: an entry's CRC-32 differs from the central directory\n", stderr);
        return 1;
    }
    if (result.mediaParts != static_cast<std::size_t>(2 * options.pages)) {
        std::fprintf(stderr, "pptx-bench-w1: %zu media parts, expected %d\n", result.mediaParts, 2 * options.pages);
        return 1;
    }

    if (options.header) std::puts(TableHeader().c_str());
    std::puts(TableRow(result).c_str());
    if (options.json) std::puts(JsonLine(result).c_str());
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
        if (options->headerOnly) {
            std::puts(TableHeader().c_str());
            return 0;
        }
        if (!options->floorOf.empty()) return RunFloorOf(*options);
        return options->dump ? RunDump(*options) : RunBenchmark(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pptx-bench-w1: %s\n", e.what());
        return 1;
    }
}
