// pptx-bench-runs: the model's memory for one paragraph of many plain runs.
//
// One slide, one text box, one paragraph, then R runs (default 1,000,000) that set nothing but
// their text: no format flags, no face name. Each run is one word of a fixed list of eight
// (3 to 10 letters and a space), in turn. It reports the resident set size after the runs are
// added (the model alone) and the peak of the whole process when GenerateOOXMLDocument returns
// (the model plus the slide's XML while it is written), each over the resident set size before
// the first call, and per run.
//
//   pptx-bench-runs [--runs R] [--out PATH] [--json]
#include <pptxexport/pptxexport.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "calls/document_calls.h"

namespace calls = pptx::calls;

namespace {

// Current resident set size in KiB (VmRSS of /proc/self/status), 0 when unreadable.
long CurrentRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::u16string Utf16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

int Usage() {
    std::fputs("usage: pptx-bench-runs [--runs R] [--out PATH] [--json]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000000;
    std::string out = "/tmp/pptx-bench-runs.pptx";
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
            if (runs <= 0) return Usage();
        } else if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--json") {
            json = true;
        } else {
            return Usage();
        }
    }

    static const char* const kWords[] = {"cat ",  "river ",   "pptx ",  "lantern ",
                                         "blue ", "orchard ", "quiet ", "lighthouse "};
    std::u16string words[8];
    for (int w = 0; w < 8; ++w) words[w] = Utf16(kWords[w]);
    const std::u16string path = Utf16(out);

    const long baseKiB = CurrentRssKiB();
    long modelKiB = 0;
    try {
        if (!CreateOOXMLDocument(path.c_str(), 0)) {
            std::fputs("pptx-bench-runs: CreateOOXMLDocument returned false\n", stderr);
            return 1;
        }
        _SECTIONFORMAT section = calls::Page(12240, 15840);
        AddSection(&section);
        _BOX box = calls::Box({720, 720, 10800, 14400}, BorderRecord{2, 0, 0}, 0, 0, PPTXEXPORT_NO_FILL);
        AddTextBox(&box);
        _PARAGRAPHFORMAT paragraph{};
        AddParagraph(&paragraph);
        for (long r = 0; r < runs; ++r) {
            _CHARFORMAT format{};
            format.pitchAndFamily = -1;
            AddTextRun(words[r % 8].c_str(), &format);
        }
        ExitParagraph();
        AddTextBoxFinished();
        ExitSection();
        modelKiB = CurrentRssKiB();
        if (!GenerateOOXMLDocument()) {
            std::fputs("pptx-bench-runs: GenerateOOXMLDocument returned false\n", stderr);
            return 1;
        }
    } catch (ZATERR error) {
        std::fprintf(stderr, "pptx-bench-runs: the library threw 0x%08X\n", static_cast<unsigned>(error));
        return 1;
    }
    const long peakKiB = PeakRssKiB();
    const double modelBytes = (modelKiB - baseKiB) * 1024.0;
    const double peakBytes = (peakKiB - baseKiB) * 1024.0;
    if (json) {
        std::printf(
            "{\"runs\":%ld,\"base_rss_kib\":%ld,\"model_rss_kib\":%ld,\"peak_rss_kib\":%ld,"
            "\"model_bytes_per_run\":%.1f,\"peak_bytes_per_run\":%.1f}\n",
            runs, baseKiB, modelKiB, peakKiB, modelBytes / runs, peakBytes / runs);
    } else {
        std::printf("runs %ld: model %.1f MiB (%.0f B/run), peak %.1f MiB (%.0f B/run) over a base of %.1f MiB\n", runs,
                    modelBytes / 1048576.0, modelBytes / runs, peakBytes / 1048576.0, peakBytes / runs,
                    baseKiB / 1024.0);
    }
    return 0;
}
