/*
 * Runs one input with recording on, then replays each recording and compares outcomes and
 * packages. RecordingWorkspace sets up a temporary folder and a settings file once;
 * RecordAndReplay empties that folder's recordings and replays before each input. It parses all
 * recordings first, noting which one wrote each destination last, and then replays each of them
 * twice: from the parsed journal and from its printed form read back. Differences are collected as
 * violations, but a recording or printed form that cannot be parsed ends the run at once.
 */
#include "record_round_trip.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include "api/recorder.h"
#include "calls.h"

namespace pptx::fuzz {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The recordings of one run in the order they were made: calls-<time>-<process>-<n>.calls by n.
std::vector<fs::path> Recordings(const fs::path& folder) {
    std::vector<std::pair<unsigned long, fs::path>> found;
    std::error_code ec;
    // With the error_code a missing folder gives an empty list instead of an exception, as when a
    // run recorded nothing.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("calls-", 0) != 0 || entry.path().extension() != ".calls") continue;
        const std::string stem = entry.path().stem().string();
        // Sorted by number because text order would put 10 before 9. A name with no number after
        // its last '-' makes stoul throw.
        found.emplace_back(std::stoul(stem.substr(stem.rfind('-') + 1)), entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> out;
    for (auto& [n, path] : found) out.push_back(path);
    return out;
}

}  // namespace

// The workspace is created first. PPTXEXPORT_SETTINGS must be set by the time the body reads the
// file it names; those settings are copied, the recording folder is added, and the variable then
// points to the copy.
RecordingWorkspace::RecordingWorkspace() : workspace_(std::make_unique<Workspace>()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pptx-record-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = pattern;
    recordings_ = root_ + "/recordings";
    replays_ = root_ + "/replays";
    // Only this folder is created here. RecordAndReplay deletes the recordings folder before each
    // run, so that one need not exist.
    fs::create_directory(replays_);
    // The workspace's settings, and the recording folder.
    settings_ = root_ + "/settings.txt";
    {
        std::ofstream out(settings_);
        out << ReadAll(std::getenv("PPTXEXPORT_SETTINGS")) << "\n"
            << api::recording::kFolderSetting << "=" << recordings_ << "\n";
    }
    ::setenv("PPTXEXPORT_SETTINGS", settings_.c_str(), 1);
}

RecordingWorkspace::~RecordingWorkspace() {
    // With the error_code a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

RoundTrip RecordAndReplay(const std::uint8_t* data, std::size_t size, const RecordingWorkspace& workspace) {
    RoundTrip result;
    std::error_code ec;
    // Recordings left from the previous input would be counted and replayed as this one's. The
    // replays folder is emptied but kept, since only the constructor creates it.
    fs::remove_all(workspace.recordings(), ec);
    for (const auto& entry : fs::directory_iterator(workspace.replays(), ec)) fs::remove_all(entry.path(), ec);

    const Outcome recorded = RunCallSequence(data, size, workspace.calls());
    for (const std::string& v : recorded.violations) result.violations.push_back("recording run: " + v);
    // A sequence may end inside a document that no call ended.
    api::recording::Finish("the run ended");

    const std::vector<fs::path> recordings = Recordings(workspace.recordings());
    // A destination that several documents wrote holds the last one's package.
    std::map<std::u16string, std::size_t> lastWriter;
    std::vector<replay::CallList> lists;
    // All recordings are parsed before the first replay because lastWriter must be complete by
    // then. If recordings 0 and 2 write the same path, the entry ends as 2 and only recording 2 is
    // compared with that file.
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        try {
            lists.push_back(replay::ParseCalls(ReadAll(recordings[i]), recordings[i].parent_path()));
        } catch (const replay::LayoutErrors& e) {
            result.violations.push_back(recordings[i].filename().string() + ": " + e.problems().front().path + ": " +
                                        e.problems().front().message);
            // Skipping just this recording would shift the indexes: lists[i] must belong to
            // recordings[i] in the loop below.
            return result;
        }
        // Reported, but the calls it does hold are still replayed.
        if (!lists.back().end || lists.back().cutOff) {
            result.violations.push_back(recordings[i].filename().string() + ": the recording has no end");
        }
        for (const replay::Call& call : lists.back().calls) {
            if (const auto* create = std::get_if<replay::CreateArguments>(&call.arguments); create && create->path) {
                lastWriter[*create->path] = i;
            }
        }
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const replay::CallList& list = lists[i];
        const fs::path target = fs::path(workspace.replays()) / ("replay-" + std::to_string(i) + ".pptx");
        const replay::CallReplay replayed = replay::ReplayCalls(list, target);
        ++result.recordings;
        result.calls += static_cast<int>(list.calls.size());
        const std::string name = recordings[i].filename().string();
        for (const auto& d : replayed.differences) result.violations.push_back(name + ": " + replay::DescribeDifference(d));
        // The journal printed in the call-level form (pptx-replay --print-calls) reads back into
        // the same calls, which replay to the same outcomes and package.
        {
            // Read now, so that the second replay can be compared with it. That replay writes
            // under its own name, since the first package is needed again for the comparison with
            // the original.
            const std::string package = replayed.packageWritten ? ReadAll(replayed.packagePath) : std::string();
            replay::CallList printed;
            try {
                printed = replay::ParseCalls(replay::PrintCalls(list), recordings[i].parent_path());
            } catch (const replay::LayoutErrors& e) {
                result.violations.push_back(name + ": its call-level form: " + e.problems().front().path + ": " +
                                            e.problems().front().message);
                return result;
            }
            const fs::path again = fs::path(workspace.replays()) / ("replay-" + std::to_string(i) + "-json.pptx");
            const replay::CallReplay viaJson = replay::ReplayCalls(printed, again);
            if (viaJson.outcomes != replayed.outcomes) {
                result.violations.push_back(name + ": its call-level form replays to other outcomes");
            }
            // The contents are compared only when both replays wrote a package; when just one did,
            // that alone is the violation.
            if (viaJson.packageWritten != replayed.packageWritten ||
                (viaJson.packageWritten && ReadAll(viaJson.packagePath) != package)) {
                result.violations.push_back(name + ": its call-level form replays to another package");
            }
            if (viaJson.packageWritten) fs::remove(viaJson.packagePath, ec);
        }
        // The package of the document: the recorded destination still holds it when this
        // recording wrote it last and its GenerateOOXMLDocument returned true.
        const replay::CreateArguments* create = nullptr;
        // The last call of each kind decides: a generation that returned true and is followed by
        // one that did not leaves this false.
        bool generated = false;
        for (const replay::Call& call : list.calls) {
            if (const auto* c = std::get_if<replay::CreateArguments>(&call.arguments)) create = c;
            if (call.function == replay::Function::kGenerateOOXMLDocument) {
                generated = call.outcome == replay::CallOutcome::kTrue;
            }
        }
        // The lookup adds no entry, because the first loop stored each path that a recording's
        // create call holds.
        if (!generated || create == nullptr || !create->path || lastWriter[*create->path] != i) continue;
        if (!replayed.packageWritten) {
            result.violations.push_back(name + ": the recorded document was generated, the replayed one not");
            continue;
        }
        std::string original;
        for (const char16_t c : *create->path) original.push_back(static_cast<char>(c));  // the decoder's ASCII names
        // A device (/dev/null) keeps nothing to compare.
        if (!fs::is_regular_file(original)) continue;
        if (ReadAll(original) != ReadAll(replayed.packagePath)) {
            result.violations.push_back(name + ": the replayed package differs from " + original);
        } else {
            // Counts matching packages only; a differing one adds a violation instead.
            ++result.packagesCompared;
        }
    }
    return result;
}

}  // namespace pptx::fuzz
