// pptx-replay: writes the package the library makes from a JSON description of the engine's
// layout calls. See docs/replay-format.md for the format.
//
// Exit status: 0 success; 1 the library failed, or the written package has problems (--validate),
// or the preview failed; 2 bad input or usage (nothing is written); 3 the preview tools are not
// installed.
#include <cerrno>
#include <csignal>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_limits.h"
#include "calls.h"
#include "check/package_check.h"
#include "driver.h"
#include "json_input.h"
#include "layout.h"
#include "output.h"
#include "preview.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace pptx::replay;

namespace {

// These four values are the tool's whole set of statuses, and scripts may depend on them. Usage
// and ReportInputErrors return kExitBadInput themselves, so a caller reports a problem and leaves
// with one return statement.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitPreviewUnavailable = 3;

constexpr const char* kUsage =
    "usage: pptx-replay LAYOUT.json -o OUT.pptx [--progress] [--validate] [--strict] [--preview DIR] [--schemas DIR]\n"
    "                   [--allow-images-from DIR]... [--max-file-size BYTES]\n"
    "       pptx-replay --check PACKAGE.pptx [--schemas DIR] [--max-file-size BYTES]\n"
    "       pptx-replay --print-calls RECORDING.calls [-o OUT.json] [--max-file-size BYTES]\n"
    "\n"
    "Replays the layout calls described in LAYOUT.json (or the calls of a recording, RECORDING.calls)\n"
    "through the library and writes OUT.pptx.\n"
    "  -o, --output OUT.pptx      the package to write (replaced only when the whole replay succeeds);\n"
    "                             - writes it to standard output\n"
    "  --progress                 report progress on stderr\n"
    "  --validate                 check the written package: schemas, content types, relationships and\n"
    "                             the strict profile (docs/strict-profile.md; its warnings do not fail)\n"
    "  --strict                   treat warnings about the layout as errors (exit 2, nothing written)\n"
    "  --preview DIR              render DIR/OUT.pdf and DIR/OUT-<page>.png through LibreOffice\n"
    "  --schemas DIR              the schema folder (default: the installed or source-tree schemas)\n"
    "  --allow-images-from DIR    also read images from DIR (by default only from the layout's folder)\n"
    "  --max-file-size BYTES      the largest layout, image or package entry read (default 1 GiB;\n"
    "                             K, M and G suffixes count in 1024s)\n"
    "  --check PACKAGE.pptx       only check an existing package, as --validate does\n"
    "  --print-calls RECORDING    print the recording's calls in the call-level JSON form (to OUT.json\n"
    "                             with -o; keep it in the recording's folder, whose picture files it names)\n"
    "Exit status: 0 done; 1 library failure or package problems; 2 bad input; 3 no LibreOffice.\n";

// Input problems reported for one file before reading stops.
constexpr std::size_t kErrorLimit = kDefaultErrorLimit;

// What Main gathers from the command line. An empty path means the option was not given, and Main
// chooses the mode from that: `check` is tested first, then `printCalls`, and otherwise `layout`
// and `output` are both required.
struct Options {
    fs::path layout;
    fs::path output;
    fs::path check;
    // The recording to print. In this mode `output` may stay empty, which sends the JSON to
    // standard output; a replay insists on an output.
    fs::path printCalls;
    std::optional<fs::path> preview;
    std::optional<fs::path> schemas;
    std::vector<fs::path> imageDirectories;
    // One limit serves several readers: ReadLayoutFile applies it to the input text, the parsers
    // get it as maxImageBytes, and Check passes it to ArchiveBeyondLimits.
    std::uint64_t maxFileBytes = kDefaultMaxFileBytes;
    bool progress = false;
    bool validate = false;
    bool strict = false;
};

// One line of a message on stderr: whatever it echoes of the input is escaped and cut.
void Say(const std::string& line) {
    // The cut at 2000 covers the whole line, prefix included, so text that must stay visible near
    // the end of a message depends on the names before it being short. Run therefore cuts the
    // layout's name to 200 beforehand.
    std::cerr << Printable(line, 2000) << "\n";
}

// Reports a command-line problem and returns the bad-input status, so callers write `return
// Usage(...)`. Only the problem text goes through Say, because the usage line is fixed and echoes
// nothing.
int Usage(const std::string& problem) {
    Say("pptx-replay: " + problem);
    std::cerr << "usage: pptx-replay LAYOUT.json -o OUT.pptx [options]; pptx-replay --help for the options\n";
    return kExitBadInput;
}

// The caller supplies both forms, so irregular phrases work too: "1 outcome differs" but "2
// outcomes differ". Zero takes the plural, as in "0 tables".
std::string Plural(std::size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Milliseconds below ten seconds, tenths of a second above; no locale involved.
std::string Duration(std::chrono::steady_clock::duration d) {
    // Digits are cut off, not rounded. 12345 ms gives 12345 / 1000 = 12 and 12345 / 100 % 10 = 3,
    // hence "12.3 s", while 9999 ms is still shown as "9999 ms".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms < 10000) return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10) + " s";
}

// Looks for the schema folder in order of precedence: --schemas, the environment variable, the
// folder of an installed tool, then the source tree if the build defines one. The last three are
// candidates, and the first that holds pptx.xsd wins. Nothing is returned when none does, which
// callers report as a usage error.
std::optional<fs::path> FindSchemas(const Options& options) {
    std::vector<fs::path> candidates;
    if (options.schemas) return options.schemas;
    // A variable that is set but empty counts as unset; otherwise the candidate would be a path
    // relative to the current folder.
    if (const char* env = std::getenv("PPTXEXPORT_SCHEMA_DIR"); env != nullptr && *env != '\0')
        candidates.emplace_back(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Two parent steps lead from the binary to the install prefix: /usr/bin/pptx-replay gives
    // /usr/share/pptxexport/schemas. If the link cannot be read, this candidate is left out and
    // the search goes on.
    if (!ec) candidates.push_back(exe.parent_path().parent_path() / "share" / "pptxexport" / "schemas");
#ifdef PPTX_REPLAY_SOURCE_SCHEMA_DIR
    candidates.emplace_back(PPTX_REPLAY_SOURCE_SCHEMA_DIR);
#endif
    for (const fs::path& c : candidates) {
        // The error_code overload keeps an unreadable or absent candidate from throwing, so it is
        // passed over like a folder without the schema.
        if (fs::is_regular_file(c / "pptx.xsd", ec)) return c;
    }
    return std::nullopt;
}

// Checks one package for both --check and --validate. `package` is the path that is read and
// `shown` the name used in messages; the two can differ when a replay's output is checked.
// Problems go to stderr, and the one-line success report goes to `report`, which is stderr when
// the package itself occupies stdout.
int Check(const fs::path& package, const std::string& shown, const fs::path& schemas, std::uint64_t maxBytes,
          std::ostream& report) {
    // The sizes an archive declares are claims: nothing is allocated for an entry before its
    // bytes are counted.
    if (const std::string beyond = ArchiveBeyondLimits(package, maxBytes, 4 * maxBytes); !beyond.empty()) {
        Say(shown + ": " + beyond);
        return kExitFailed;
    }
    // This runs only after the archive has passed the size limits above, so keep that order: the
    // full check is what goes through the contents.
    const pptx::check::PackageReport report_ = pptx::check::CheckPackageFully(package, schemas);
    for (const std::string& problem : report_.problems) Say(shown + ": " + problem);
    // Strict-profile warnings (docs/strict-profile.md): what PowerPoint may take amiss, not
    // established to make it repair the file; they do not change the exit status.
    for (const std::string& warning : report_.warnings) Say(shown + ": warning: " + warning);
    // Only problems decide the status. A package with warnings alone is still reported as valid
    // and gives status 0.
    if (!report_.problems.empty()) {
        Say(shown + ": " + Plural(report_.problems.size(), "problem", "problems") + " found");
        return kExitFailed;
    }
    report << Printable(shown, 2000) << ": valid (" << Plural(report_.parts, "part", "parts") << ", "
           << report_.xmlPartsValidated << " XML checked against the schemas in " << schemas.string() << ")\n";
    return kExitOk;
}

// Renders the package and turns the result into an exit status. Missing tools get a status of
// their own, so a script can tell "cannot preview here" from a rendering that failed. The success
// line goes straight to stdout, which is free because Run refuses --preview when the package is
// written there.
int Preview(const fs::path& package, const fs::path& directory) {
    const PreviewResult preview = RenderPreview(package, directory);
    if (preview.status == PreviewResult::kToolMissing) {
        std::cerr << "pptx-replay: --preview: " << preview.message << "\n";
        return kExitPreviewUnavailable;
    }
    if (preview.status == PreviewResult::kFailed) {
        std::cerr << "pptx-replay: --preview: " << preview.message << "\n";
        return kExitFailed;
    }
    std::cout << "preview: " << preview.pdf.string() << ", " << Plural(preview.pages.size(), "page", "pages") << ":";
    for (const fs::path& page : preview.pages) std::cout << " " << page.string();
    std::cout << "\n";
    return kExitOk;
}

// The layout: a regular file or a pipe, read up to `maxBytes`.
bool ReadLayoutFile(const fs::path& path, std::uint64_t maxBytes, std::string& text, std::string& error,
                    struct stat& identity) {
    // O_NONBLOCK: opening a FIFO does not wait for a writer; reading waits as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // From here on each failure fills `error` and returns false. On success `text` holds the whole
    // input and `identity` the file's device and inode, which callers compare with the output's to
    // avoid overwriting what they read.
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Closes the descriptor on every way out of the function, the early error returns and a
    // throwing append included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The type, size and identity come from the open descriptor rather than the path, so they
    // describe the very file that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &identity) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // Folders, devices and sockets are refused before any read; a device, for one, might never
    // reach an end.
    if (!S_ISREG(identity.st_mode) && !S_ISFIFO(identity.st_mode)) {
        error = "it is " + DescribeFileType(identity.st_mode) + "; the layout must be a regular file or a pipe";
        return false;
    }
    const std::string limit = "more than the limit of " + std::to_string(maxBytes) + " bytes (--max-file-size)";
    // A regular file that is too large is refused by its stated size before anything is read. A
    // pipe has no such size, so for it only the count in the loop below applies.
    if (S_ISREG(identity.st_mode) && static_cast<std::uint64_t>(identity.st_size) > maxBytes) {
        error = "the file has " + std::to_string(identity.st_size) + " bytes, " + limit;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The reservation is bounded, since a regular file larger than `maxBytes` has already been
    // refused.
    if (S_ISREG(identity.st_mode)) text.reserve(static_cast<std::size_t>(identity.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        // Tested before the append, so `text` never grows past the limit. A file of exactly
        // `maxBytes` is accepted: with a limit of 1024, 1024 bytes pass and 1025 do not. This also
        // catches a regular file that grew after fstat.
        if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = "it holds " + limit;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Reports the problems of an input file, as one line each, and returns the bad-input status.
int ReportInputErrors(const std::string& name, const LayoutErrors& e) {
    // The problems keep the order of the exception's list. A summary line follows only if reading
    // stopped at the limit or there was more than one problem; a single problem speaks for itself.
    for (const LayoutProblem& p : e.problems()) Say(name + ": " + ProblemLine(p.path, p.message));
    if (e.stoppedAtLimit()) {
        Say(name + ": stopped after " + Plural(e.problems().size(), "problem", "problems") + "; the file may hold more");
    } else if (e.problems().size() > 1) {
        Say(name + ": " + Plural(e.problems().size(), "problem", "problems") + " found");
    }
    return kExitBadInput;
}

int ValidateAndPreview(const Options& options, Output& output, const std::string& shownOutput,
                       const std::optional<fs::path>& schemas, std::ostream& report,
                       const std::function<void(const std::string&)>& progress) {
    // Both steps run when both are asked for, and the first failure sets the status: a failed
    // check is not hidden by a good preview, and a preview still runs after a failed check. Call
    // this only after Commit, when the package is in place.
    int status = kExitOk;
    if (options.validate) {
        progress("checking " + shownOutput);
        // `schemas` may be dereferenced because Run returns early when --validate is given and no
        // schema folder is found.
        status = Check(output.ReadPath(), shownOutput, *schemas, options.maxFileBytes, report);
    }
    if (options.preview) {
        progress("rendering " + shownOutput + " through LibreOffice");
        // The preview takes the path the user gave, not ReadPath. That path names a real file,
        // since Run has refused --preview together with standard output.
        const int previewStatus = Preview(options.output, *options.preview);
        if (status == kExitOk) status = previewStatus;
    }
    return status;
}

// The call-level form: every call replayed in order, each outcome held against the recorded one.
int RunCalls(const Options& options, std::string& text, Output& output, const std::string& name,
             const std::string& shownOutput, const std::optional<fs::path>& schemas, std::ostream& report,
             const std::function<void(const std::string&)>& progress,
             std::chrono::steady_clock::time_point started) {
    // Everything up to output.Begin only reads and checks, so bad input, strict warnings or a
    // clash with a picture file leave with status 2 before a temporary file exists.
    CallList list;
    LayoutOptions readOptions;
    readOptions.imageDirectories = options.imageDirectories;
    readOptions.maxImageBytes = options.maxFileBytes;
    readOptions.errorLimit = kErrorLimit;
    try {
        list = ParseCalls(text, options.layout.parent_path(), readOptions);
    } catch (const LayoutErrors& e) {
        return ReportInputErrors(name, e);
    }
    // The parsed list replaces the text from here on. clear alone would keep the capacity, so
    // shrink_to_fit asks for the memory back before the replay needs its own.
    text.clear();
    text.shrink_to_fit();
    for (const LayoutProblem& w : list.warnings) Say(name + ": " + ProblemLine(w.path, "warning: " + w.message));
    if (options.strict && !list.warnings.empty()) {
        Say(name + ": --strict: " + Plural(list.warnings.size(), "warning", "warnings") +
            " count as errors; no package was written");
        return kExitBadInput;
    }
    // Each picture is compared by device and inode, so a clash is found even if the output is
    // spelled differently from the picture's path.
    for (const auto& image : list.images) {
        if (output.Is(image->device, image->inode)) {
            Say(shownOutput + ": is the picture file " + Printable(image->canonical.string(), 200) +
                " of the recording, which the package would replace");
            return kExitBadInput;
        }
    }
    progress("checked " + name + ": " + Plural(list.calls.size(), "call", "calls"));
    std::string error;
    if (!output.Begin(error)) {
        Say(shownOutput + ": cannot create the temporary file: " + error);
        return kExitFailed;
    }
    const CallReplay replay = ReplayCalls(list, output.WritePath());
    // Differences do not stop the run. They are all listed, the package is still put in place if
    // there is one, and the status becomes a failure at the end.
    for (const OutcomeDifference& d : replay.differences) Say(name + ": " + DescribeDifference(d));
    const std::string calls = Plural(list.calls.size(), "call", "calls") + " replayed";
    const std::string outcomes = replay.differences.empty()
                                     ? "every outcome as recorded"
                                     : Plural(replay.differences.size(), "outcome differs", "outcomes differ") +
                                           " from the recording";
    // No package is not in itself a failure: a recording in which generation failed is replayed
    // faithfully when it fails again. The status is then 0 if every outcome matched and 1
    // otherwise. The temporary file is dropped, so an existing target stays as it was.
    if (!replay.packageWritten) {
        output.Abandon();
        report << Printable(name, 2000) << ": " << calls << ", " << outcomes
               << "; no package was written (no GenerateOOXMLDocument returned true for the last document)\n";
        return replay.differences.empty() ? kExitOk : kExitFailed;
    }
    std::error_code ec;
    // The replay may leave the package under another name. It is moved onto WritePath first
    // because Commit is given no path and works with the output's own file.
    if (replay.packagePath != output.WritePath()) {
        // Written through a memory image of its own, beside the temporary file.
        fs::rename(replay.packagePath, output.WritePath(), ec);
        if (ec) {
            fs::remove(replay.packagePath, ec);
            output.Abandon();
            Say(shownOutput + ": cannot write: " + ec.message());
            return kExitFailed;
        }
    }
    if (!output.Commit(error)) {
        output.Abandon();
        Say(shownOutput + ": cannot write: " + error);
        return kExitFailed;
    }
    const auto bytes = fs::file_size(output.ReadPath(), ec);
    report << Printable(shownOutput, 2000) << ": " << calls << ", " << outcomes << "; " << (ec ? 0 : bytes)
           << " bytes written in " << Duration(std::chrono::steady_clock::now() - started) << "\n";
    const int status = ValidateAndPreview(options, output, shownOutput, schemas, report, progress);
    // A difference from the recording outranks the result of the checks, so status 1 is returned
    // even if validation passed or the preview tools are missing.
    if (!replay.differences.empty()) return kExitFailed;
    return status;
}

// Runs a replay from start to finish. Cheap refusals come first (schemas, output, preview folder),
// then the input is read and checked, and only then does Begin create a temporary file. After
// Begin, each failure handled here calls Abandon, and the target changes only through Commit.
int Run(const Options& options) {
    const auto started = std::chrono::steady_clock::now();
    const std::string name = Printable(options.layout.string(), 200);
    const bool toStdout = options.output == "-";
    // Reports go to stdout, unless the package does.
    std::ostream& report = toStdout ? std::cerr : std::cout;
    // Captures by reference, so it is valid only while Run is active. RunCalls and
    // ValidateAndPreview receive it as a std::function but are called from inside Run, which keeps
    // that true.
    auto progress = [&](const std::string& line) {
        if (options.progress) Say("pptx-replay: " + line);
    };

    std::optional<fs::path> schemas;
    if (options.validate) {
        // Searched for before the replay, so a missing schema folder is reported at once and not
        // after the package has been written.
        schemas = FindSchemas(options);
        if (!schemas) return Usage("--validate: cannot find the schemas (pptx.xsd); give --schemas DIR");
    }
    if (toStdout && options.preview) return Usage("--preview needs an output file, not standard output");

    // The output is checked before any work.
    const std::string shownOutput = toStdout ? std::string("standard output") : options.output.string();
    std::string problem;
    const std::unique_ptr<Output> output = Output::Prepare(options.output.string(), problem);
    if (!output) {
        Say(shownOutput + ": " + problem);
        return kExitBadInput;
    }

    if (options.preview) {
        if (const std::string refused = PreviewRefusal(options.output, *options.preview); !refused.empty()) {
            return Usage("--preview: " + refused);
        }
    }

    std::string text, error;
    struct stat layoutFile {};
    if (!ReadLayoutFile(options.layout, options.maxFileBytes, text, error, layoutFile)) {
        Say(name + ": cannot read: " + error);
        return kExitBadInput;
    }
    // This has to wait until the layout has been read, because its identity comes from the
    // descriptor ReadLayoutFile opened. It must come before Begin and Commit, which lead to the
    // target being replaced.
    if (output->Is(layoutFile.st_dev, layoutFile.st_ino)) return Usage("the output would replace the layout file");
    progress("read " + name + " (" + std::to_string(text.size()) + " bytes)");
    // The content of the input, not its file name, decides which form it is. A journal or
    // call-level text goes to RunCalls; anything else is parsed as a layout, whose parser then
    // reports what is wrong with it.
    if (IsJournal(text) || IsCallForm(text)) return RunCalls(options, text, *output, name, shownOutput, schemas, report, progress, started);

    Layout layout;
    LayoutOptions layoutOptions;
    layoutOptions.imageDirectories = options.imageDirectories;
    layoutOptions.maxImageBytes = options.maxFileBytes;
    layoutOptions.errorLimit = kErrorLimit;
    try {
        layout = ParseLayout(text, options.layout.parent_path(), layoutOptions);
    } catch (const LayoutErrors& e) {
        return ReportInputErrors(name, e);
    }
    text.clear();
    text.shrink_to_fit();
    for (const LayoutProblem& w : layout.warnings) Say(name + ": " + ProblemLine(w.path, "warning: " + w.message));
    if (layout.warningsLeftOut > 0) {
        Say(name + ": " + Plural(layout.warningsLeftOut, "more warning", "more warnings") + " not shown");
    }
    // The stored list is enough for the test, since warnings are left out only once it has reached
    // its limit. The message adds both numbers: 20 kept and 5 left out are reported as 25.
    if (options.strict && !layout.warnings.empty()) {
        Say(name + ": --strict: " + Plural(layout.warnings.size() + layout.warningsLeftOut, "warning", "warnings") +
            " count as errors; no package was written");
        return kExitBadInput;
    }
    for (const auto& image : layout.images) {
        if (output->Is(image->device, image->inode)) {
            Say(shownOutput + ": is the image " + Printable(image->canonical.string(), 200) +
                " of the layout, which the package would replace");
            return kExitBadInput;
        }
    }
    // A copy, because the final report needs the counts after `layout` has been emptied.
    const LayoutCounts counts = layout.counts;
    progress("checked " + name + ": " + Plural(layout.sections.size(), "section", "sections") + ", " +
             Plural(counts.textBoxes, "text box", "text boxes") + ", " + Plural(counts.tables, "table", "tables") +
             ", " + Plural(counts.pictures, "picture", "pictures") + ", " +
             Plural(counts.ruleLines, "rule line", "rule lines") + ", " +
             Plural(counts.paragraphs, "paragraph", "paragraphs") + ", " + Plural(counts.runs, "run", "runs") + " (" +
             Duration(std::chrono::steady_clock::now() - started) + ")");

    // The library writes a temporary file beside the target; the target is replaced only after a
    // whole replay.
    if (!output->Begin(error)) {
        Say(shownOutput + ": cannot create the temporary file: " + error);
        return kExitFailed;
    }
    const std::size_t total = layout.sections.size();
    // Limits progress to roughly twenty steps for a long layout. With 45 slides the step is 45 /
    // 20 = 2, so 2, 4, up to 44 are reported, and 45 through the `done == total` test. Below 20
    // slides the step is 1, which also keeps the modulo from dividing by zero.
    const std::size_t step = total < 20 ? 1 : total / 20;
    try {
        Replay(layout, output->WritePath(), shownOutput, [&](std::size_t done) {
            if (done % step == 0 || done == total)
                progress("slide " + std::to_string(done) + "/" + std::to_string(total));
            if (done == total) progress("writing the package");
        });
    } catch (const CallFailure& failure) {
        // The library says only that it failed; a write of the tool's own at the end of the
        // file finds why it takes no more bytes (a full disk, a file-size limit).
        const std::string cause = failure.call() == "GenerateOOXMLDocument" ? output->WriteCause() : std::string();
        // The cause has to be asked for before this call, while the temporary file is still there
        // to be written to.
        output->Abandon();
        Say(name + ": " + failure.path() + ": " + failure.call() + " failed: " + failure.reason() +
            (cause.empty() ? std::string() : ": " + cause) + "; no package was written");
        return kExitFailed;
    }
    layout = Layout();  // the package is written: its description is no longer needed
    if (!output->Commit(error)) {
        output->Abandon();
        Say(shownOutput + ": cannot write: " + error);
        return kExitFailed;
    }
    std::error_code ec;
    // On failure file_size returns the largest possible value, so the report tests `ec` and prints
    // 0 instead. The package is already in place, and an unknown size does not change the status.
    const auto bytes = fs::file_size(output->ReadPath(), ec);
    report << Printable(shownOutput, 2000) << ": " << Plural(total, "slide", "slides") << ", "
           << Plural(counts.textBoxes, "text box", "text boxes") << ", " << Plural(counts.tables, "table", "tables")
           << ", " << Plural(counts.pictures, "picture", "pictures") << ", "
           << Plural(counts.ruleLines, "rule line", "rule lines") << "; " << (ec ? 0 : bytes) << " bytes written in "
           << Duration(std::chrono::steady_clock::now() - started) << "\n";

    return ValidateAndPreview(options, *output, shownOutput, schemas, report, progress);
}

// --print-calls: the recording (a journal, or the call-level form itself) in the call-level
// JSON form, on stdout or into -o OUT.json (replaced only when the whole text is written). The
// picture files are named, not read.
int PrintRecording(const Options& options) {
    const std::string name = Printable(options.printCalls.string(), 200);
    std::string text, error;
    struct stat file {};
    if (!ReadLayoutFile(options.printCalls, options.maxFileBytes, text, error, file)) {
        Say(name + ": cannot read: " + error);
        return kExitBadInput;
    }
    CallList list;
    LayoutOptions readOptions;
    readOptions.maxImageBytes = options.maxFileBytes;
    readOptions.errorLimit = kErrorLimit;
    try {
        // A journal goes to its own parser with a final `false`, the call-level form to
        // ParseCalls. Relative picture paths in both are resolved against the recording's folder.
        if (IsJournal(text)) {
            list = ParseJournal(text, options.printCalls.parent_path(), readOptions, false);
        } else if (IsCallForm(text)) {
            list = ParseCalls(text, options.printCalls.parent_path(), readOptions);
        } else {
            Say(name + ": neither a journal of the calls nor the call-level form");
            return kExitBadInput;
        }
    } catch (const LayoutErrors& e) {
        return ReportInputErrors(name, e);
    }
    text.clear();
    for (const LayoutProblem& w : list.warnings) Say(name + ": " + ProblemLine(w.path, "warning: " + w.message));
    const std::string json = PrintCalls(list);
    // Without -o, or with "-", the text goes straight to stdout and no summary follows, so the
    // output stays pure JSON that can be piped on.
    if (options.output.empty() || options.output == "-") {
        std::cout << json;
        return kExitOk;
    }
    std::string problem;
    const std::unique_ptr<Output> output = Output::Prepare(options.output.string(), problem);
    if (!output) {
        Say(options.output.string() + ": " + problem);
        return kExitBadInput;
    }
    if (output->Is(file.st_dev, file.st_ino)) return Usage("the output would replace the recording");
    if (!output->Begin(error)) {
        Say(options.output.string() + ": cannot create the temporary file: " + error);
        return kExitFailed;
    }
    {
        // The inner block matters: the stream is flushed and tested, then closed at the end of the
        // block, so the file is complete before Commit puts it in place.
        std::ofstream out(output->WritePath(), std::ios::binary | std::ios::trunc);
        out << json;
        out.flush();
        if (!out) {
            output->Abandon();
            Say(options.output.string() + ": cannot write");
            return kExitFailed;
        }
    }
    if (!output->Commit(error)) {
        output->Abandon();
        Say(options.output.string() + ": cannot write: " + error);
        return kExitFailed;
    }
    std::cout << Printable(options.output.string(), 2000) << ": " << Plural(list.calls.size(), "call", "calls")
              << " in the call-level form\n";
    return kExitOk;
}

// A byte count with an optional K, M or G suffix (powers of 1024).
std::optional<std::uint64_t> ParseSize(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading space or sign and ignores the locale, so " 5", "+5" and "-5"
    // are refused. A number too large for 64 bits is reported through `ec`.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr == text.data()) return std::nullopt;
    unsigned shift = 0;
    if (ptr != end) {
        // At most one character may follow the digits: "4K" is accepted, "4KB" is not.
        if (ptr + 1 != end) return std::nullopt;
        switch (*ptr) {
            case 'K':
            case 'k': shift = 10; break;
            case 'M':
            case 'm': shift = 20; break;
            case 'G':
            case 'g': shift = 30; break;
            default: return std::nullopt;
        }
    }
    // Zero is refused, and so is a value whose shift would lose high bits. For G the largest
    // accepted number is 2^64 - 1 shifted right by 30, or 17179869183. A valid "2M" gives 2 << 20
    // = 2097152.
    if (value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    return value << shift;
}

// Reads the arguments from left to right and then picks one mode. The first bad argument ends the
// run, and --help or --version ends it as soon as it is reached, so what follows them is not
// looked at. A repeated option overwrites its earlier value, except --allow-images-from, which
// adds a folder each time.
int Main(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves `i` on, so the loop does not
        // read it again as an option. `a` still refers to the option's own name afterwards,
        // because `args` does not change. The next argument is taken even if it begins with a
        // dash, which lets `-o -` work.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return kExitOk;
        } else if (a == "--version") {
            std::cout << "pptx-replay " << PPTX_REPLAY_VERSION << "\n";
            return kExitOk;
        } else if (a == "-o" || a == "--output") {
            auto v = value();
            if (!v || v->empty()) return Usage(a + " needs a file name (or - for standard output)");
            options.output = *v;
        } else if (a == "--preview") {
            auto v = value();
            if (!v) return Usage("--preview needs a folder");
            options.preview = *v;
        } else if (a == "--schemas") {
            auto v = value();
            if (!v) return Usage("--schemas needs a folder");
            options.schemas = *v;
        } else if (a == "--allow-images-from") {
            auto v = value();
            if (!v || v->empty()) return Usage("--allow-images-from needs a folder");
            std::error_code ec;
            if (!fs::is_directory(*v, ec)) return Usage("--allow-images-from: " + *v + " is not a folder");
            options.imageDirectories.emplace_back(*v);
        } else if (a == "--max-file-size") {
            auto v = value();
            // A missing value and a malformed one both end up as nothing here and share one
            // message.
            const auto size = v ? ParseSize(*v) : std::nullopt;
            if (!size) return Usage("--max-file-size needs a positive byte count (K, M, G suffixes allowed)");
            options.maxFileBytes = *size;
        } else if (a == "--check") {
            auto v = value();
            if (!v) return Usage("--check needs a package");
            options.check = *v;
        } else if (a == "--print-calls") {
            auto v = value();
            if (!v) return Usage("--print-calls needs a recording");
            options.printCalls = *v;
        } else if (a == "--progress") {
            options.progress = true;
        } else if (a == "--validate") {
            options.validate = true;
        } else if (a == "--strict") {
            options.strict = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not treated as an option, hence the size test; it falls through to the
            // layout argument below.
            return Usage("unknown option " + a);
        } else if (options.layout.empty()) {
            options.layout = a;
        } else {
            return Usage("more than one layout file: " + options.layout.string() + " and " + a);
        }
    }
    // The modes are tried in a fixed order, and each refuses arguments that belong to a replay, so
    // a command line that mixes them is reported instead of half obeyed.
    if (!options.check.empty()) {
        if (!options.layout.empty() || !options.output.empty()) return Usage("--check takes only a package");
        const auto schemas = FindSchemas(options);
        if (!schemas) return Usage("--check: cannot find the schemas (pptx.xsd); give --schemas DIR");
        return Check(options.check, options.check.string(), *schemas, options.maxFileBytes, std::cout);
    }
    if (!options.printCalls.empty()) {
        if (!options.layout.empty() || options.validate || options.preview || options.strict) {
            return Usage("--print-calls takes only a recording, and -o OUT.json");
        }
        return PrintRecording(options);
    }
    if (options.layout.empty()) return Usage("no layout file given");
    if (options.output.empty()) return Usage("no output given: add -o OUT.pptx");
    return Run(options);
}

// What is reported on stdout reaches it, or the tool says why not.
int Reported(int status) {
    // Cleared so that an errno left over from earlier work is not blamed for a failed flush. If
    // the stream had failed before and the flush sets nothing, EIO stands in. A failed report
    // turns success into status 1, while a status that already tells of a failure is kept.
    errno = 0;
    std::cout.flush();
    if (std::cout) return status;
    Say(std::string("pptx-replay: standard output: cannot write the report: ") + std::strerror(errno != 0 ? errno : EIO));
    return status == kExitOk ? kExitFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported like any failed
    // write, instead of ending the tool with SIGXFSZ and leaving its temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Every failure ends in one line and a status; none aborts the tool.
    try {
        // Reported runs inside the try block, after Main has finished, so the flush comes after
        // all report text and its own exceptions are caught as well.
        return Reported(Main(argc, argv));
    } catch (const std::bad_alloc&) {
        Say("pptx-replay: out of memory: the input needs more memory than the process may use");
    } catch (const std::exception& e) {
        Say(std::string("pptx-replay: internal error: ") + e.what());
    } catch (...) {
        Say("pptx-replay: internal error: an unknown exception");
    }
    // Reached only from the handlers above: an unexpected exception counts as a failure of the
    // tool and not as bad input.
    return kExitFailed;
}
