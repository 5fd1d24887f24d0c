/*
 * Times the export and sets it against two baselines, the cost of producing the content and the
 * cost of compressing it. MeasureDriver and Export walk the same pages with a freshly constructed
 * generator, one into a dry sink and the other into the library. ReadPackage then inflates the
 * finished package into memory, and MeasureFloor checksums and deflates those bytes again, so no
 * file access falls into the floor. A library failure in Export comes back as false, while libzip
 * and zlib failures are thrown as std::runtime_error.
 */
#include "w1_measure.h"

#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "w1_sinks.h"

namespace pptx::bench::w1 {

// User plus system time of the whole process with all its threads, so work spread over several
// threads can make it exceed the wall time.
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

// A store to a volatile must be carried out, even though nothing here reads the value back.
volatile std::uint64_t gDriverUnits = 0;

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

// On a false return the timing fields of result are left as they were, since they are written only
// after GenerateOOXMLDocument has succeeded.
bool Export(const std::string& path, int pages, Images& images, Result& result) {
    const std::u16string path16 = w1::ToUtf16(path);
    const w1::Text<char16_t> text;
    std::u16string buffer;
    // Path conversion, text and buffer are set up before the clocks start, so they stay out of the
    // measured time.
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
    // Read right after the export because the peak never falls: the entries ReadPackage inflates
    // later would count towards it.
    result.peakRssKiB = PeakRssKiB();
    return true;
}

std::vector<Entry> ReadPackage(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, error);
        // The text belongs to zerror, so it is copied into a string before zip_error_fini releases
        // it.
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
        // libzip marks in valid which fields it filled, so the method is tested only once its bit
        // is known to be set.
        if ((stat.valid & ZIP_STAT_COMP_METHOD) == 0 ||
            (stat.comp_method != ZIP_CM_DEFLATE && stat.comp_method != ZIP_CM_STORE)) {
            throw std::runtime_error("entry " + entry.name + " is neither deflated nor stored");
        }
        entry.deflated = stat.comp_method == ZIP_CM_DEFLATE;
        entry.data.resize(static_cast<std::size_t>(stat.size));
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) throw std::runtime_error("cannot open entry " + entry.name);
        std::size_t done = 0;
        // zip_fread may deliver less than asked, hence the loop. A return of 0 before the buffer
        // is full means the entry is shorter than its stated size and counts as failure. An empty
        // entry skips the loop.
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

Floor MeasureFloor(const std::vector<Entry>& entries) {
    // One output buffer, sized for the largest deflated entry, serves all streams in turn. Each
    // overwrites the last, as only the compressed length is kept.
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
        // The checksum comes before the method test, so stored entries are timed for it too.
        crcs[i] = static_cast<std::uint32_t>(crc32(0L, e.data.data(), static_cast<uInt>(e.data.size())));
        if (!e.deflated) {
            ++floor.storedEntries;
            continue;
        }
        ++floor.deflatedEntries;
        z_stream stream{};
        // Negative window bits select raw deflate without zlib header or trailer, the form a ZIP
        // entry holds. Setup and teardown of each stream are part of the timed work.
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("deflateInit2 failed");
        }
        stream.next_in = const_cast<Bytef*>(e.data.data());
        stream.avail_in = static_cast<uInt>(e.data.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // A single call with Z_FINISH suffices because the output buffer holds the worst case. Any
        // status but Z_STREAM_END is an error.
        const int status = deflate(&stream, Z_FINISH);
        floor.deflated += stream.total_out;
        // Released before the status is checked, so the throw does not leak the stream.
        deflateEnd(&stream);
        if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    }
    floor.seconds = Seconds(Clock::now() - start);
    // Compared after the clock has stopped; one differing entry is enough to clear the flag.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (crcs[i] != entries[i].crc) floor.crcMatches = false;
    }
    return floor;
}

}  // namespace pptx::bench::w1
