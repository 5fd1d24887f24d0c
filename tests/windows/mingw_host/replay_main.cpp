// pptx-replay's replay for the Windows build: LAYOUT.json -o OUT.pptx (or a recording of the
// calls, a journal or its call-level form), and --print-calls RECORDING -o OUT.json, through the
// same readers and call driver as the Linux tool (checks and previews stay on Linux).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "calls.h"
#include "driver.h"
#include "json_input.h"
#include "layout.h"

namespace fs = std::filesystem;

namespace {

// Binary mode matters on Windows, where text mode would alter line endings before parsing. A file
// that cannot be opened gives an empty string, just as an empty file does.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --print-calls RECORDING -o OUT.json: the recording in the call-level form.
int PrintCalls(const fs::path& recording, const fs::path& output) {
    // Declared outside the try block because the list is printed after parsing has succeeded.
    pptx::replay::CallList list;
    try {
        const std::string bytes = ReadAll(recording);
        // The bytes decide the parser, not the file's extension, and both parsers get the
        // recording's folder.
        list = pptx::replay::IsJournal(bytes)
                   ? pptx::replay::ParseJournal(bytes, recording.parent_path(), {}, false)
                   : pptx::replay::ParseCalls(bytes, recording.parent_path());
    } catch (const pptx::replay::LayoutErrors& e) {
        // One LayoutErrors can carry several problems, so each gets its own line, and status 2
        // marks unusable input.
        for (const auto& p : e.problems()) std::cerr << recording.string() << ": " << p.path << ": " << p.message << "\n";
        return 2;
    }
    std::ofstream out(output, std::ios::binary);
    out << pptx::replay::PrintCalls(list);
    // Flushing first brings out write errors still held in the buffer, so the test below covers a
    // failed open, a failed write and a failed flush alike.
    out.flush();
    if (!out) {
        std::cerr << output.string() << ": cannot write\n";
        return 1;
    }
    std::cout << output.string() << ": " << list.calls.size() << " calls in the call-level form\n";
    return 0;
}

}  // namespace

// Exits with 2 for bad arguments or input, 1 when a replay or a write fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--print-calls" && std::string(argv[3]) == "-o") {
        return PrintCalls(argv[2], argv[4]);
    }
    // The five-argument form has been handled above, so what remains must be LAYOUT -o OUT. For
    // example, "--print-calls rec -o" also has argc 4, but argv[2] is "rec", so it gets the usage
    // text.
    if (argc != 4 || std::string(argv[2]) != "-o") {
        std::cerr << "usage: pptx-replay LAYOUT.json -o OUT.pptx\n"
                     "       pptx-replay --print-calls RECORDING -o OUT.json\n";
        return 2;
    }
    const fs::path layoutPath = argv[1];
    const fs::path output = argv[3];
    std::ifstream in(layoutPath, std::ios::binary);
    if (!in) {
        std::cerr << layoutPath.string() << ": cannot read\n";
        return 2;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The content selects the route: a journal or call-level recording is replayed and compared,
    // and anything else is parsed as a layout.
    if (pptx::replay::IsJournal(text) || pptx::replay::IsCallForm(text)) {
        // A recording of the calls: replayed call by call, its outcomes held against the recorded ones.
        pptx::replay::CallList list;
        try {
            list = pptx::replay::ParseCalls(text, layoutPath.parent_path());
        } catch (const pptx::replay::LayoutErrors& e) {
            for (const auto& p : e.problems()) std::cerr << layoutPath.string() << ": " << p.path << ": " << p.message << "\n";
            return 2;
        }
        const pptx::replay::CallReplay replay = pptx::replay::ReplayCalls(list, output);
        for (const auto& d : replay.differences) {
            std::cerr << layoutPath.string() << ": " << pptx::replay::DescribeDifference(d) << "\n";
        }
        // Stays clear when no move is needed. After a move it holds the result of the rename,
        // which overwrites that of the remove.
        std::error_code ec;
        // The replay reports where its package ended up, which can differ from the path requested.
        // An older file at the output path is removed before the package is moved there.
        if (replay.packageWritten && replay.packagePath != output) {
            fs::remove(output, ec);
            fs::rename(replay.packagePath, output, ec);
        }
        std::cout << output.string() << ": " << list.calls.size() << " calls replayed, "
                  << (replay.differences.empty() ? "every outcome as recorded" : "outcomes differ from the recording")
                  << (replay.packageWritten ? "" : "; no package was written") << "\n";
        // Success needs matching outcomes and, where a move was made, a successful rename. A
        // package that was not written changes the message above but not the status.
        return replay.differences.empty() && !ec ? 0 : 1;
    }
    pptx::replay::Layout layout;
    try {
        layout = pptx::replay::ParseLayout(text, layoutPath.parent_path());
    } catch (const pptx::replay::InputError& e) {
        std::cerr << layoutPath.string() << ": " << e.path() << ": " << e.message() << "\n";
        return 2;
    }
    // A layout that parsed can still fail at a library call, which gives status 1 to tell it from
    // the input errors above. The callback passed here does nothing.
    try {
        pptx::replay::Replay(layout, output, output, [](std::size_t) {});
    } catch (const pptx::replay::CallFailure& failure) {
        std::cerr << failure.path() << ": " << failure.call() << " failed: " << failure.reason() << "\n";
        return 1;
    }
    return 0;
}
