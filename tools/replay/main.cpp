// pptx-replay: writes the package the library makes from a JSON description of the engine's
// layout calls. See docs/replay-format.md for the format.
//
// Exit status: 0 success; 1 the library failed, or the written package has problems (--validate),
// or the preview failed; 2 bad input or usage (nothing is written); 3 the preview tools are not
// installed.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "check/package_check.h"
#include "driver.h"
#include "json_input.h"
#include "layout.h"
#include "preview.h"

namespace fs = std::filesystem;
using namespace pptx::replay;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kExitPreviewUnavailable = 3;

constexpr const char* kUsage =
    "usage: pptx-replay LAYOUT.json -o OUT.pptx [--progress] [--validate] [--preview DIR] [--schemas DIR]\n"
    "       pptx-replay --check PACKAGE.pptx [--schemas DIR]\n"
    "\n"
    "Replays the layout calls described in LAYOUT.json through the library and writes OUT.pptx.\n"
    "  -o, --output OUT.pptx  the package to write (replaced only when the whole replay succeeds)\n"
    "  --progress             report progress on stderr\n"
    "  --validate             check the written package: schemas, content types, relationships\n"
    "  --preview DIR          render DIR/OUT.pdf and DIR/OUT-<page>.png through LibreOffice\n"
    "  --schemas DIR          the schema folder (default: the installed or source-tree schemas)\n"
    "  --check PACKAGE.pptx   only check an existing package, as --validate does\n"
    "Exit status: 0 done; 1 library failure or package problems; 2 bad input; 3 no LibreOffice.\n";

struct Options {
    fs::path layout;
    fs::path output;
    fs::path check;
    std::optional<fs::path> preview;
    std::optional<fs::path> schemas;
    bool progress = false;
    bool validate = false;
};

int Usage(const std::string& problem) {
    std::cerr << "pptx-replay: " << problem << "\n"
              << "usage: pptx-replay LAYOUT.json -o OUT.pptx [options]; pptx-replay --help for the options\n";
    return kExitBadInput;
}

std::string Plural(std::size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// Milliseconds below ten seconds, tenths of a second above; no locale involved.
std::string Duration(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms < 10000) return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10) + " s";
}

std::optional<fs::path> FindSchemas(const Options& options) {
    std::vector<fs::path> candidates;
    if (options.schemas) return options.schemas;
    if (const char* env = std::getenv("PPTXEXPORT_SCHEMA_DIR"); env != nullptr && *env != '\0')
        candidates.emplace_back(env);
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) candidates.push_back(exe.parent_path().parent_path() / "share" / "pptxexport" / "schemas");
#ifdef PPTX_REPLAY_SOURCE_SCHEMA_DIR
    candidates.emplace_back(PPTX_REPLAY_SOURCE_SCHEMA_DIR);
#endif
    for (const fs::path& c : candidates) {
        if (fs::is_regular_file(c / "pptx.xsd", ec)) return c;
    }
    return std::nullopt;
}

int Check(const fs::path& package, const fs::path& schemas) {
    const pptx::check::PackageReport report = pptx::check::CheckPackageFully(package, schemas);
    for (const std::string& problem : report.problems) std::cerr << package.string() << ": " << problem << "\n";
    if (!report.problems.empty()) {
        std::cerr << package.string() << ": " << Plural(report.problems.size(), "problem", "problems") << " found\n";
        return kExitFailed;
    }
    std::cout << package.string() << ": valid (" << Plural(report.parts, "part", "parts") << ", "
              << report.xmlPartsValidated << " XML checked against the schemas in " << schemas.string() << ")\n";
    return kExitOk;
}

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

bool ReadFile(const fs::path& path, std::string& text, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        error = "is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    text = buffer.str();
    return true;
}

int Run(const Options& options) {
    const auto started = std::chrono::steady_clock::now();
    const std::string name = options.layout.string();
    auto progress = [&](const std::string& line) {
        if (options.progress) std::cerr << "pptx-replay: " << line << std::endl;
    };

    std::optional<fs::path> schemas;
    if (options.validate) {
        schemas = FindSchemas(options);
        if (!schemas) return Usage("--validate: cannot find the schemas (pptx.xsd); give --schemas DIR");
    }

    std::string text, error;
    if (!ReadFile(options.layout, text, error)) {
        std::cerr << name << ": cannot read: " << error << "\n";
        return kExitBadInput;
    }
    progress("read " + name + " (" + std::to_string(text.size()) + " bytes)");

    Layout layout;
    try {
        layout = ParseLayout(text, options.layout.parent_path());
    } catch (const InputError& e) {
        std::cerr << name << ": " << e.path() << ": " << e.message() << "\n";
        return kExitBadInput;
    }
    text.clear();
    text.shrink_to_fit();
    const LayoutCounts& counts = layout.counts;
    progress("checked " + name + ": " + Plural(layout.sections.size(), "section", "sections") + ", " +
             Plural(counts.textBoxes, "text box", "text boxes") + ", " + Plural(counts.tables, "table", "tables") +
             ", " + Plural(counts.pictures, "picture", "pictures") + ", " +
             Plural(counts.ruleLines, "rule line", "rule lines") + ", " +
             Plural(counts.paragraphs, "paragraph", "paragraphs") + ", " + Plural(counts.runs, "run", "runs") + " (" +
             Duration(std::chrono::steady_clock::now() - started) + ")");

    // The library writes beside the target; the target is replaced only after a whole replay.
    const fs::path partial = options.output.parent_path() /
                             ("." + options.output.filename().string() + ".partial-" + std::to_string(getpid()));
    const std::size_t total = layout.sections.size();
    const std::size_t step = total < 20 ? 1 : total / 20;
    try {
        Replay(layout, partial, options.output, [&](std::size_t done) {
            if (done % step == 0 || done == total)
                progress("slide " + std::to_string(done) + "/" + std::to_string(total));
            if (done == total) progress("writing the package");
        });
    } catch (const CallFailure& failure) {
        std::error_code ec;
        fs::remove(partial, ec);
        std::cerr << name << ": " << failure.path() << ": " << failure.call() << " failed: " << failure.reason()
                  << "; no package was written\n";
        return kExitFailed;
    }
    std::error_code ec;
    fs::rename(partial, options.output, ec);
    if (ec) {
        fs::remove(partial, ec);
        std::cerr << options.output.string() << ": cannot write: " << ec.message() << "\n";
        return kExitFailed;
    }
    const auto bytes = fs::file_size(options.output, ec);
    std::cout << options.output.string() << ": " << Plural(layout.sections.size(), "slide", "slides") << ", "
              << Plural(counts.textBoxes, "text box", "text boxes") << ", " << Plural(counts.tables, "table", "tables")
              << ", " << Plural(counts.pictures, "picture", "pictures") << ", "
              << Plural(counts.ruleLines, "rule line", "rule lines") << "; " << (ec ? 0 : bytes) << " bytes written in "
              << Duration(std::chrono::steady_clock::now() - started) << "\n";

    int status = kExitOk;
    if (options.validate) {
        progress("checking " + options.output.string());
        status = Check(options.output, *schemas);
    }
    if (options.preview) {
        progress("rendering " + options.output.string() + " through LibreOffice");
        const int previewStatus = Preview(options.output, *options.preview);
        if (status == kExitOk) status = previewStatus;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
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
            if (!v) return Usage(a + " needs a file name");
            options.output = *v;
        } else if (a == "--preview") {
            auto v = value();
            if (!v) return Usage("--preview needs a folder");
            options.preview = *v;
        } else if (a == "--schemas") {
            auto v = value();
            if (!v) return Usage("--schemas needs a folder");
            options.schemas = *v;
        } else if (a == "--check") {
            auto v = value();
            if (!v) return Usage("--check needs a package");
            options.check = *v;
        } else if (a == "--progress") {
            options.progress = true;
        } else if (a == "--validate") {
            options.validate = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (options.layout.empty()) {
            options.layout = a;
        } else {
            return Usage("more than one layout file: " + options.layout.string() + " and " + a);
        }
    }
    if (!options.check.empty()) {
        if (!options.layout.empty() || !options.output.empty()) return Usage("--check takes only a package");
        const auto schemas = FindSchemas(options);
        if (!schemas) return Usage("--check: cannot find the schemas (pptx.xsd); give --schemas DIR");
        return Check(options.check, *schemas);
    }
    if (options.layout.empty()) return Usage("no layout file given");
    if (options.output.empty()) return Usage("no output given: add -o OUT.pptx");
    std::error_code ec;
    if (fs::equivalent(options.layout, options.output, ec)) return Usage("the output would replace the layout file");
    // The library reads '*' in a target path as a marker that chooses the memory target.
    if (options.output.string().find('*') != std::string::npos) return Usage("the output path must not contain '*'");
    return Run(options);
}
