// The recording of the calls, through the library's own objects (so that a test can end a
// recording): the fuzz seeds and regressions recorded and replayed, a recording that survives
// the kill of its process, the size bound, and recordings that cannot be written changing
// nothing of what the calls do.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

#include <pptxexport/pptxexport.h>

#include "api/recorder.h"
#include "calls.h"
#include "calls/document_calls.h"
#include "platform/sha256.h"
#include "record_round_trip.h"

namespace {

namespace fs = std::filesystem;
using namespace pptx::replay;

_BOX kBox = pptx::calls::Box({720, 720, 7200, 7200}, BorderRecord{2, 0, 0}, PPTXEXPORT_INSET_NOT_WRITTEN,
                             PPTXEXPORT_INSET_NOT_WRITTEN, PPTXEXPORT_NO_FILL);

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the fuzz inputs, recorded and replayed --------------------------------------------------

using Input = pptx::faults::FuzzInput;

std::vector<Input> Inputs() {
    return pptx::faults::FuzzInputs(PPTX_FUZZ_CORPUS_DIR, PPTX_FUZZ_REGRESSION_DIR);
}

pptx::fuzz::RecordingWorkspace& Workspace() {
    static auto* workspace = new pptx::fuzz::RecordingWorkspace;
    return *workspace;
}

class RoundTrip : public ::testing::TestWithParam<Input> {};

TEST_P(RoundTrip, ReplayingTheRecordingGivesTheSameOutcomesAndPackages) {
    const std::string bytes = ReadAll(GetParam().path);
    const pptx::fuzz::RoundTrip trip =
        pptx::fuzz::RecordAndReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), Workspace());
    for (const std::string& v : trip.violations) ADD_FAILURE() << v;
    EXPECT_GE(trip.recordings, 1);
    // Every seed is a normal document: it is generated, so its package is compared.
    if (GetParam().seed) {
        EXPECT_GE(trip.packagesCompared, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RoundTrip, ::testing::ValuesIn(Inputs()),
                         [](const auto& info) { return info.param.name; });

// ---- one document, recorded in a folder of the test's own --------------------------------------

std::string Png() {
    return ReadAll(fs::path(PPTX_FIXTURE_DIR) / "images" / "chart.png");
}

void Page() {
    _SECTIONFORMAT page = pptx::calls::Page(12240, 15840);
    AddSection(&page);
}

// A text box of `runs` runs of the text, in one paragraph.
void Text(const std::u16string& text, int runs) {
    AddTextBox(&kBox);
    _PARAGRAPHFORMAT paragraph{};
    AddParagraph(&paragraph);
    _CHARFORMAT run{};
    run.flags = PPTX_CF_SIZE;
    run.size = 1200;
    run.pitchAndFamily = -1;
    for (int r = 0; r < runs; ++r) AddTextRun(text.c_str(), &run);
    ExitParagraph();
    AddTextBoxFinished();
}

void Picture(std::string& png) {
    pptx::calls::AddPictureInBox(kBox, pptx::calls::Picture({720, 8000, 1440, 1440}),
                                 {reinterpret_cast<unsigned char*>(png.data()), png.size()}, IMF_FORMAT_PNG);
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pptx-recording-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
    }
    void TearDown() override {
        pptx::api::recording::Finish("the test ended");
        ::unsetenv("PPTXEXPORT_SETTINGS");
        ::unsetenv("SOURCE_DATE_EPOCH");
        fs::remove_all(root_);
    }

    void Settings(const std::string& text) {
        const fs::path file = root_ / ("settings-" + std::to_string(++settingsFiles_));
        std::ofstream(file) << text;
        ::setenv("PPTXEXPORT_SETTINGS", file.c_str(), 1);
    }

    std::vector<fs::path> Recordings(const fs::path& folder) const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (e.path().extension() == ".calls") out.push_back(e.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // A document of `pages` pages with a picture each and `runs` runs of 100 characters a page;
    // the outcome of every call, in order.
    std::vector<std::string> Document(const fs::path& out, int pages, int runs) {
        std::vector<std::string> outcomes;
        const std::u16string path = out.u16string();
        outcomes.push_back(CreateOOXMLDocument(path.c_str(), 0) ? "true" : "false");
        std::string png = Png();
        for (int p = 0; p < pages; ++p) {
            Page();
            Text(std::u16string(100, u'x'), runs);
            Picture(png);
            ExitSection();
        }
        outcomes.push_back(GenerateOOXMLDocument() ? "true" : "false");
        return outcomes;
    }

    fs::path root_;
    int settingsFiles_ = 0;
};

TEST_F(Recording, ARecordingThatCannotBeWrittenChangesNothing) {
    // The package and the outcomes without a recording...
    Settings("");
    const auto plain = Document(root_ / "plain.pptx", 2, 3);
    const std::string expected = ReadAll(root_ / "plain.pptx");
    std::ofstream(root_ / "a-file") << "x";
    fs::create_directory(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "link");
    fs::create_directory(root_ / "shared");
    fs::permissions(root_ / "shared", fs::perms::all);
    struct Case {
        const char* name;
        fs::path folder;
    };
    const Case cases[] = {
        {"a regular file", root_ / "a-file"},
        {"a symbolic link to a folder", root_ / "link"},
        {"a folder others may write into", root_ / "shared"},
        {"a folder in a missing folder", root_ / "missing" / "calls"},
    };
    for (const Case& c : cases) {
        Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + c.folder.string() + "\n");
        // ...are the same when the recording folder is refused, and nothing is written there.
        EXPECT_EQ(Document(root_ / "recorded.pptx", 2, 3), plain) << c.name;
        EXPECT_EQ(ReadAll(root_ / "recorded.pptx"), expected) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    EXPECT_TRUE(fs::is_empty(root_ / "shared"));
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(Recording, TheFolderAndFilesAreTheUsersOnly) {
    const mode_t mask = ::umask(0);
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    Document(root_ / "out.pptx", 1, 1);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::lstat((root_ / "calls").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    int files = 0;
    for (const auto& e : fs::directory_iterator(root_ / "calls")) {
        ASSERT_EQ(::lstat(e.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << e.path();
        ++files;
    }
    EXPECT_EQ(files, 2);  // the recording and the picture
}

TEST_F(Recording, ThePictureFileIsNotWrittenThroughAPlantedLink) {
    // The picture's content name is known in advance: a link planted there is taken as the
    // picture already written, and never written through.
    const std::string png = Png();
    fs::create_directory(root_ / "calls");
    fs::permissions(root_ / "calls", fs::perms::owner_all);
    std::ofstream(root_ / "victim") << "kept";
    std::string name;
    for (const std::uint8_t byte : pptx::platform::Sha256Of(png.data(), png.size())) {
        static constexpr char kDigits[] = "0123456789abcdef";
        name += {kDigits[byte >> 4], kDigits[byte & 0xF]};
    }
    name += ".bin";
    fs::create_symlink(root_ / "victim", root_ / "calls" / name);
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    Document(root_ / "out.pptx", 1, 1);
    EXPECT_EQ(ReadAll(root_ / "victim"), "kept");
    EXPECT_TRUE(fs::is_symlink(root_ / "calls" / name));
}

TEST_F(Recording, StopsAtItsSizeLimitAndSaysSo) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n" +
             pptx::api::recording::kLimitSetting + "=1\n");
    Settings("");
    const auto plain = Document(root_ / "plain.pptx", 12, 1000);
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n" +
             pptx::api::recording::kLimitSetting + "=1\n");
    // About 12 * 1000 * 230 bytes of runs: past 1 MiB, the recording stops, the calls go on.
    EXPECT_EQ(Document(root_ / "recorded.pptx", 12, 1000), plain);
    EXPECT_EQ(ReadAll(root_ / "recorded.pptx"), ReadAll(root_ / "plain.pptx"));
    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_LE(fs::file_size(recordings[0]), (1u << 20) + 4096);
    const CallList list = ParseCalls(ReadAll(recordings[0]), root_ / "calls");
    ASSERT_TRUE(list.end.has_value());
    EXPECT_NE(list.end->find("size limit of 1 MiB"), std::string::npos) << *list.end;
    EXPECT_FALSE(list.cutOff);
    EXPECT_GT(list.calls.size(), 100u);
    EXPECT_LT(list.calls.size(), 12u * 1000u);
}

// The file is written through windows of growing size (256 KiB, then twice the one before up
// to 4 MiB), and cut to its length as the document is generated: a recording ends at its last
// entry, whole, wherever its last entries fall against a window's end (GenerateOOXMLDocument's
// entry ending just before it, on it, or past it), and an entry larger than several windows is
// written whole too.
TEST_F(Recording, EndsAtItsLastEntryWhereverItsWindowsEnd) {
    // A one-page document with one run of `units` characters; its recording's bytes.
    int document = 0;
    const auto record = [&](std::size_t units) {
        const fs::path folder = root_ / ("calls-" + std::to_string(++document));
        Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + folder.string() + "\n");
        const std::u16string path = (root_ / "out.pptx").u16string();
        EXPECT_TRUE(CreateOOXMLDocument(path.c_str(), 0));
        Page();
        Text(std::u16string(units, u'\u0440'), 1);  // two bytes a unit in the journal
        ExitSection();
        EXPECT_TRUE(GenerateOOXMLDocument());
        const auto recordings = Recordings(folder);
        EXPECT_EQ(recordings.size(), 1u);
        return std::make_pair(recordings.empty() ? std::string() : ReadAll(recordings[0]), folder);
    };
    // Where GenerateOOXMLDocument's entry ends, walking the entries.
    const auto generateEnd = [](const std::string& whole) {
        for (std::size_t at = 12; at + 5 <= whole.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, whole.data() + at + 1, 4);
            at += 5 + length;
            if (whole[at - 5 - length] == 2) return at;  // the kind of GenerateOOXMLDocument
        }
        return std::size_t{0};
    };
    const std::size_t probeUnits = 1000;
    const std::size_t probeEnd = generateEnd(record(probeUnits).first);
    ASSERT_GT(probeEnd, 2 * probeUnits);
    // GenerateOOXMLDocument's entry ends `shift` bytes after a window's end; the end entry (17
    // bytes) follows. A call's entry that does not fit the window's rest is followed by its
    // outcome's entry (7 bytes) instead of holding its outcome.
    std::vector<std::pair<std::size_t, std::string>> cases;  // the run's units, what is shown
    for (const std::size_t windowEnd : {std::size_t{256} << 10, std::size_t{768} << 10}) {
        for (int shift = -32; shift <= 4; shift += 2) {
            const std::size_t units = probeUnits + (windowEnd + shift - probeEnd) / 2;
            cases.emplace_back(units, "window end " + std::to_string(windowEnd) + " " + std::to_string(shift));
        }
    }
    cases.emplace_back(std::size_t{3} << 20, "a run of 6 MiB, over four windows");
    int withOutcomeEntries = 0;
    for (const auto& [units, name] : cases) {
        const auto [whole, folder] = record(units);
        ASSERT_TRUE(IsJournal(whole)) << name;
        // Every entry whole, the last the end entry, and nothing after it.
        std::size_t at = 12, last = 0;
        bool outcomeEntry = false;
        while (at + 5 <= whole.size() && whole[at] != 0) {
            std::uint32_t length = 0;
            std::memcpy(&length, whole.data() + at + 1, 4);
            last = at;
            outcomeEntry = outcomeEntry || whole[at] == 0x40;
            at += 5 + length;
        }
        withOutcomeEntries += outcomeEntry ? 1 : 0;
        EXPECT_EQ(at, whole.size()) << name;
        ASSERT_LT(last, whole.size()) << name;
        EXPECT_EQ(whole[last], 0x42) << name;
        const CallList list = ParseCalls(whole, folder);
        EXPECT_FALSE(list.cutOff) << name;
        EXPECT_EQ(list.end, std::optional<std::string>("complete")) << name;
        ASSERT_EQ(list.calls.size(), 9u) << name;
        const auto* run = std::get_if<RunArguments>(&list.calls[4].arguments);
        ASSERT_NE(run, nullptr) << name;
        EXPECT_EQ(run->text, std::optional<std::u16string>(std::u16string(units, u'\u0440'))) << name;
        EXPECT_EQ(list.calls.back().outcome, CallOutcome::kTrue) << name;
        for (const auto& call : list.calls) EXPECT_NE(call.outcome, CallOutcome::kUnknown) << name;
    }
    // Both ways of writing an outcome were taken.
    EXPECT_GT(withOutcomeEntries, 0);
    EXPECT_LT(withOutcomeEntries, static_cast<int>(cases.size()));
}

// A run's record is written as the fields that differ from the last run's, and its texts one
// byte a unit where every unit is below 0x100: what the journal reads back is every run as it
// was passed, also when the engine changes a face name in the buffer it passed before, passes
// a face name too long to be kept, no face name, no record, or text beyond Latin-1.
TEST_F(Recording, EveryRunReadsBackAsPassedWhateverItsRecordSharesWithTheLast) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    const std::u16string path = (root_ / "runs.pptx").u16string();
    ASSERT_TRUE(CreateOOXMLDocument(path.c_str(), 0));
    Page();
    AddTextBox(&kBox);
    _PARAGRAPHFORMAT paragraph{};
    AddParagraph(&paragraph);
    char16_t face[100] = u"Arial";
    const std::u16string longFace(80, u'F');
    struct Run {
        std::u16string text;
        std::optional<_CHARFORMAT> format;
        std::optional<std::u16string> face;  // what the record's face name holds
    };
    std::vector<Run> runs;
    _CHARFORMAT c{};
    c.flags = PPTX_CF_SIZE | PPTX_CF_COLOR;
    c.size = 1200;
    c.pitchAndFamily = -1;
    c.faceName = face;
    const auto run = [&](const std::u16string& text, const _CHARFORMAT* format) {
        try {
            AddTextRun(text.c_str(), const_cast<_CHARFORMAT*>(format));
        } catch (const ZATERR&) {
            // A run with no record is refused, and the document with it: the calls after it fail
            // too. Each is recorded all the same.
        }
        runs.push_back(Run{text, format ? std::optional<_CHARFORMAT>(*format) : std::nullopt,
                           format && format->faceName ? std::optional<std::u16string>(format->faceName) : std::nullopt});
    };
    run(u"first, whole", &c);
    run(u"the same record", &c);
    c.size = 1400;
    c.color = 0x123456;
    run(u"two fields changed", &c);
    std::copy_n(u"Times", 6, face);  // the same buffer, another name
    run(u"the face changed in place", &c);
    run(u"no record", nullptr);
    run(u"after no record, the same as before it", &c);
    c.faceName = longFace.c_str();
    run(u"a long face", &c);
    run(u"the long face again", &c);
    c.faceName = nullptr;
    c.panose[3] = 7;
    c.hasPanose = 1;
    run(u"no face, a PANOSE number", &c);
    run(u"\u0416\u0443\u043A beyond Latin-1, \u00E9 within", &c);
    c.faceName = face;
    run(u"\u00FF\u00E9 Latin-1 only", &c);
    EXPECT_THROW(GenerateOOXMLDocument(), ZATERR);

    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    const CallList list = ParseCalls(ReadAll(recordings[0]), root_ / "calls");
    std::vector<const RunArguments*> read;
    for (const auto& call : list.calls) {
        if (const auto* r = std::get_if<RunArguments>(&call.arguments)) read.push_back(r);
    }
    ASSERT_EQ(read.size(), runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i]->text, std::optional<std::u16string>(runs[i].text));
        ASSERT_EQ(read[i]->present, runs[i].format.has_value());
        if (!runs[i].format) continue;
        const _CHARFORMAT& want = *runs[i].format;
        const _CHARFORMAT& got = read[i]->format;
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.color, want.color);
        EXPECT_EQ(got.pitchAndFamily, want.pitchAndFamily);
        EXPECT_EQ(got.hasPanose, want.hasPanose);
        EXPECT_EQ(std::memcmp(got.panose, want.panose, sizeof got.panose), 0);
        EXPECT_EQ(read[i]->faceName, runs[i].face);
    }
}

// The file cannot be extended (its size limit, as on a full disk) in the middle of an entry that
// spans windows: the recording ends there with an end entry saying why, in the window the entry
// began in, and reads up to the call before.
TEST_F(Recording, AFileThatCannotGrowInTheMiddleOfAnEntryEndsSayingWhy) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t{3} << 20, rlim_t{3} << 20};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(77);
        const std::u16string path = (root_ / "limited.pptx").u16string();
        CreateOOXMLDocument(path.c_str(), 0);
        Page();
        // 6 MiB of UTF-16 units in one entry: its windows reach past 3 MiB.
        Text(std::u16string(std::size_t{3} << 20, u'\u0436'), 1);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no file size limit here";
    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    const CallList list = ParseCalls(ReadAll(recordings[0]), root_ / "calls");
    EXPECT_FALSE(list.cutOff);
    ASSERT_TRUE(list.end.has_value());
    EXPECT_NE(list.end->find("cannot extend the recording file"), std::string::npos) << *list.end;
    // CreateOOXMLDocument, AddSection, AddTextBox, AddParagraph: the run is not there.
    ASSERT_EQ(list.calls.size(), 4u);
    EXPECT_EQ(list.calls.back().function, pptx::api::Function::kAddParagraph);
}

TEST_F(Recording, SurvivesTheKillOfItsProcessAndReplaysWhatItHolds) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Three pages, in the middle of a document: then it waits to be killed.
        ::close(ready[0]);
        const std::u16string path = (root_ / "child.pptx").u16string();
        CreateOOXMLDocument(path.c_str(), 0);
        std::string png = Png();
        for (int p = 0; p < 3; ++p) {
            Page();
            Text(u"page text", 1);
            Picture(png);
            ExitSection();
        }
        Page();
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    // The file holds zero bytes after the entries, up to the end of the windows reserved ahead:
    // for a small document, its small first windows (256 KiB and the next, 512 KiB).
    EXPECT_LE(fs::file_size(recordings[0]), std::uintmax_t{1} << 20);
    CallList list = ParseCalls(ReadAll(recordings[0]), root_ / "calls");
    EXPECT_TRUE(list.cutOff);
    EXPECT_FALSE(list.end.has_value());
    ASSERT_FALSE(list.warnings.empty());
    EXPECT_NE(list.warnings[0].message.find("cut off"), std::string::npos);
    // Create; three pages of 11 calls (the section, the text box with its paragraph and run and
    // their exits, the picture's box, record and bytes and the box's end, the section's exit);
    // the fourth page's section.
    ASSERT_EQ(list.calls.size(), 1u + 3u * 11u + 1u);
    EXPECT_EQ(list.calls.back().function, Function::kAddSection);
    EXPECT_EQ(list.calls.back().outcome, CallOutcome::kTrue);

    // What it left, finished with the page's exit and GenerateOOXMLDocument, is the document the
    // same calls make here.
    list.calls.push_back(Call{Function::kExitSection, NoArguments{}, CallOutcome::kReturned});
    list.calls.push_back(Call{Function::kGenerateOOXMLDocument, GenerateArguments{}, CallOutcome::kTrue});
    Settings("");
    const CallReplay replayed = ReplayCalls(list, root_ / "replayed.pptx");
    for (const auto& d : replayed.differences) ADD_FAILURE() << DescribeDifference(d);
    ASSERT_TRUE(replayed.packageWritten);

    const std::u16string path = (root_ / "direct.pptx").u16string();
    ASSERT_TRUE(CreateOOXMLDocument(path.c_str(), 0));
    std::string png = Png();
    for (int p = 0; p < 4; ++p) {
        Page();
        if (p < 3) {
            Text(u"page text", 1);
            Picture(png);
        }
        ExitSection();
    }
    ASSERT_TRUE(GenerateOOXMLDocument());
    EXPECT_EQ(ReadAll(replayed.packagePath), ReadAll(root_ / "direct.pptx"));
}

}  // namespace

namespace {

// The replay holds every call's outcome against the recorded one and names the calls that
// differ, whatever the order of the calls (here orders the library refuses).
TEST(ReplayCalls, ReportsEachCallWhoseOutcomeDiffers) {
    using O = CallOutcome;
    const std::filesystem::path target =
        std::filesystem::temp_directory_path() / ("pptx-differs-" + std::to_string(::getpid()) + ".pptx");
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<std::size_t> differing;  // indexes of the calls reported
        std::vector<O> replayed;
    };
    const auto create = [](O outcome) {
        return Call{Function::kCreateOOXMLDocument, CreateArguments{u"x.pptx", 0, 1766431800, false}, outcome};
    };
    const auto generate = [](O outcome) {
        return Call{Function::kGenerateOOXMLDocument, GenerateArguments{}, outcome};
    };
    const auto exitCell = [](O outcome) { return Call{Function::kExitCell, NoArguments{}, outcome}; };
    const auto header = [](O outcome) { return Call{Function::kAddHeader, WhereArguments{1}, outcome}; };
    const std::vector<Case> cases = {
        {"as recorded, a failing order included",
         {create(O::kTrue), exitCell(O::kError), generate(O::kError)},
         {},
         {O::kTrue, O::kError, O::kError}},
        {"a wrong outcome of a failing call",
         {create(O::kTrue), exitCell(O::kReturned), generate(O::kError)},
         {1},
         {O::kTrue, O::kError, O::kError}},
        {"no outcome: success expected", {exitCell(O::kNone), header(O::kNone)}, {0}, {O::kError, O::kReturned}},
        {"an unknown outcome is not compared",
         {create(O::kTrue), exitCell(O::kUnknown), generate(O::kTrue)},
         {2},
         {O::kTrue, O::kError, O::kError}},
        {"a generated document", {create(O::kTrue), generate(O::kTrue)}, {}, {O::kTrue, O::kTrue}},
    };
    for (const Case& c : cases) {
        CallList list;
        for (const Call& call : c.calls) {
            list.calls.push_back(Call{call.function, call.arguments, call.outcome});
        }
        const CallReplay replay = ReplayCalls(list, target);
        std::vector<std::size_t> differing;
        for (const auto& d : replay.differences) differing.push_back(d.index);
        EXPECT_EQ(differing, c.differing) << c.name;
        EXPECT_EQ(replay.outcomes, c.replayed) << c.name;
        if (!replay.differences.empty()) {
            const std::string text = DescribeDifference(replay.differences[0]);
            EXPECT_EQ(text.rfind("/calls/" + std::to_string(c.differing[0]) + ": ", 0), 0u) << text;
        }
    }
    std::filesystem::remove(target);
}

}  // namespace

namespace {

// Whatever byte a process dies at, the recording reads up to the last call it holds whole: each
// entry's kind is stored after its other bytes, so that an entry the process was writing when it
// died has the kind 0 and is dropped, and a call whose outcome never came is replayed unknown.
TEST_F(Recording, ACutAnywhereReadsUpToTheLastWholeCall) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    const std::u16string path = (root_ / "table.pptx").u16string();
    ASSERT_TRUE(CreateOOXMLDocument(path.c_str(), 0));
    Page();
    AddTextBox(&kBox);
    const std::int32_t widths[] = {1440, 1440, 1440};
    _TABLEFORMAT table = pptx::calls::Table(widths);
    AddTable(&table);
    const TableCellRecord cells[] = {pptx::calls::Cell(0, 0, 0, 0, {1, 20, 0}, 0xFF000002u, 0),
                                     pptx::calls::Cell(0, 0, 1, 2, {1, 20, 0}, 0xFF000002u, 1)};
    _TABLEROWFORMAT row = pptx::calls::Row(0, 400, cells);
    AddTableRow(&row);
    for (int cell = 0; cell < 2; ++cell) {
        _PARAGRAPHFORMAT paragraph{};
        AddParagraph(&paragraph);
        _CHARFORMAT run{};
        run.pitchAndFamily = -1;
        AddTextRun(u"cell \"quoted\"\ttab", &run);
        ExitParagraph();
        ExitCell();
    }
    // One ExitCell too many: a failing call, recorded with its outcome.
    EXPECT_THROW(ExitCell(), ZATERR);
    pptx::api::recording::Finish("the test cut it");
    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    const std::string whole = ReadAll(recordings[0]);
    ASSERT_TRUE(IsJournal(whole));
    std::size_t calls = 0;  // whole calls before the entry
    bool open = false;      // the last of them has no outcome yet
    std::size_t entries = 0;
    for (std::size_t at = 12; at < whole.size(); ++entries) {
        ASSERT_LE(at + 5, whole.size());
        const auto kind = static_cast<unsigned char>(whole[at]);
        std::uint32_t length = 0;
        std::memcpy(&length, whole.data() + at + 1, 4);
        const std::size_t end = at + 5 + length;
        if (kind == 0x42) break;  // the end entry
        struct Cut {
            std::string text;
            std::size_t calls;
            bool unknownLast;
            bool torn;
        };
        // A killed process leaves zero bytes after its entries, up to the end of its window; the
        // entry it was writing has every byte but its kind, or only some of them.
        const std::string zeros(100, '\0');
        const std::string before = whole.substr(0, at);
        const bool call = kind >= 1 && kind <= 24;
        // A call's outcome is stored into its entry once it ran: killed during the call, the
        // process leaves that field 0 (and a CreateOOXMLDocument's target).
        const bool answered = call && whole[at + 5] != 0;
        std::string unanswered = whole.substr(0, end) + zeros;
        if (call) unanswered[at + 5] = '\0';
        if (kind == 1) unanswered[at + 6] = '\0';
        // (A torn entry all of whose bytes written are zero, an empty call's, is no more than
        // the zero bytes after it.)
        const std::string half = whole.substr(at + 1, (end - at) / 2), all = whole.substr(at + 1, end - at - 1);
        const auto written = [](const std::string& bytes) { return bytes.find_first_not_of('\0') != std::string::npos; };
        const Cut cuts[] = {
            {before + zeros, calls, open, false},
            {before + '\0' + half + zeros, calls, open, written(half)},
            {before + '\0' + all + zeros, calls, open, written(all)},
            {whole.substr(0, end) + zeros, call ? calls + 1 : calls, call ? !answered : kind == 0x40 ? false : open,
             false},
            {unanswered, call ? calls + 1 : calls, call ? true : kind == 0x40 ? false : open, false},
        };
        for (const Cut& cut : cuts) {
            CallList list;
            try {
                list = ParseCalls(cut.text, root_ / "calls");
            } catch (const LayoutErrors& e) {
                FAIL() << "entry at byte " << at << ": " << e.problems().front().path << ": "
                       << e.problems().front().message;
            }
            ASSERT_EQ(list.calls.size(), cut.calls) << "entry at byte " << at;
            EXPECT_TRUE(list.cutOff);
            EXPECT_FALSE(list.end.has_value());
            ASSERT_FALSE(list.warnings.empty());
            EXPECT_NE(list.warnings[0].message.find("cut off"), std::string::npos);
            const bool tornWarning = list.warnings.size() > 1 && list.warnings[1].message.find("torn entry at byte " +
                                                                                                 std::to_string(at)) !=
                                                                      std::string::npos;
            EXPECT_EQ(tornWarning, cut.torn) << "entry at byte " << at;
            if (cut.calls > 0) {
                EXPECT_EQ(list.calls.back().outcome == CallOutcome::kUnknown, cut.unknownLast) << at;
            }
        }
        if (call) ++calls, open = !answered;
        if (kind == 0x40) open = false;
        at = end;
    }
    EXPECT_EQ(calls, 14u);
    EXPECT_EQ(entries, 1u + 14u);  // the settings, each call (with its outcome)
}

// ---- journals that are not what the library writes ----------------------------------------------

std::string U8(std::uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
std::string U32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}
std::string U64(std::uint64_t v) {
    return U32(static_cast<std::uint32_t>(v)) + U32(static_cast<std::uint32_t>(v >> 32));
}
std::string Units(const std::u16string& text) {
    std::string out = U32(static_cast<std::uint32_t>(text.size()));
    for (const char16_t u : text) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    return out;
}
// An entry: its kind, its length, its fields.
std::string Entry(std::uint8_t kind, const std::string& fields) {
    return U8(kind) + U32(static_cast<std::uint32_t>(fields.size())) + fields;
}
// A call's entry without its outcome (0: the call did not end, or an outcome entry follows).
std::string Call(std::uint8_t kind, const std::string& fields) {
    return Entry(kind, U8(0) + fields);
}
const std::string kHeader = std::string("\x89PPTXC\r\n", 8) + U32(2);
const std::string kNoSettings = Entry(0x41, U32(0));
// Without its outcome and target; kCreated gives them in an entry of their own.
const std::string kCreate = Entry(1, U8(0) + U8(0) + U8(1) + Units(u"out.pptx") + U32(0) + U64(1766431800));
const std::string kCreated = Entry(0x40, U8(1) + U8(1));
const std::string kEnd = Entry(0x42, U32(8) + "complete");

TEST(Journal, EachMalformedJournalGivesItsClearError) {
    const std::string start = kHeader + kNoSettings + kCreate + kCreated;
    struct Case {
        const char* name;
        std::string bytes;
        std::string path;     // of the problem
        std::string message;  // a part of its message
    };
    const Case cases[] = {
        {"empty", "", "byte 0", "begins with 12 bytes of header; the file holds 0"},
        {"only the magic", kHeader.substr(0, 8), "byte 0", "the file holds 8"},
        {"a bad magic", "\x89PPTXD\r\n" + U32(1) + kEnd, "byte 0", "not a journal of the calls"},
        {"another version", kHeader.substr(0, 8) + U32(3) + kEnd, "byte 8", "of version 3; this pptx-replay reads versions 1 and 2"},
        {"cut inside an entry's length", start + U8(4) + U32(0).substr(0, 2), "/calls/1",
         "the entry at byte 68 ends inside its length: 3 bytes left"},
        {"a length past the end", start + U8(4) + U32(1000) + "abc", "/calls/1",
         "holds 1000 bytes, past the end of the file (3 bytes left)"},
        {"a huge length", start + U8(4) + U32(0xFFFFFFFF), "/calls/1", "holds 4294967295 bytes, past the end"},
        {"no present mark", start + Call(3, ""), "/calls/1/format", "ends inside the present mark"},
        {"a bad present mark", start + Call(3, U8(7) + U32(1) + U32(2)), "/calls/1/format",
         "expected the present mark 1, or 0 for a null pointer, got 7"},
        {"cut inside a 32-bit field", start + Call(3, U8(1) + U32(12240) + "\x01\x02"), "/calls/1/format/pageHeight",
         "ends inside a 32-bit integer: 4 bytes needed, 2 left"},
        {"cut inside the stamped time", start + Call(2, U32(0)), "/calls/1/time", "ends inside the stamped time"},
        {"a time before 1970", start + Call(2, U64(~std::uint64_t{0})), "/calls/1/time", "from 1970 on"},
        {"cut inside a unit count", start + Call(17, U8(1) + "\x05\x00"), "/calls/1/text",
         "ends inside the text's unit count"},
        {"cut inside the units", start + Call(17, U8(1) + U32(5) + "abcd"), "/calls/1/text",
         "ends inside the text's 5 UTF-16 code units: 10 bytes needed, 4 left"},
        {"a huge unit count", start + Call(17, U8(1) + U32(0xFFFFFFFF) + "ab"), "/calls/1/text",
         "4294967295 UTF-16 code units: 8589934590 bytes needed, 2 left"},
        {"cut inside a picture's name", start + Call(23, U8(2) + U32(100) + "abc"), "/calls/1/data",
         "ends inside the picture file's name (100 bytes)"},
        {"cut inside a byte count", start + Call(23, U8(0) + "abc"), "/calls/1/size", "ends inside the byte count"},
        {"more column widths than the entry holds", start + Call(18, U8(1) + U32(0x7FFFFFFF) + U8(1) + U32(1)),
         "/calls/1/format/columnWidths", "2147483647 column widths of 4 bytes: 8589934588 bytes needed, 4 left"},
        {"more cells than the entry holds", start + Call(19, U8(1) + U32(0) + U32(400) + U32(3) + U8(1) + std::string(96, '\0')),
         "/calls/1/format/cellRecords", "3 cell records of 96 bytes: 288 bytes needed, 96 left"},
        {"more settings than the entry holds", kHeader + Entry(0x41, U32(1000000)), "/recording/settings",
         "1000000 settings"},
        {"a setting that is no line", kHeader + Entry(0x41, U32(1) + U32(3) + "a=b" + U32(1) + "c"),
         "/recording/settings/a=b", "one KEY=VALUE line"},
        {"settings after a call", start + kNoSettings, "/recording/settings", "once, before the first call"},
        {"bytes after a call's fields", start + Call(4, "xy"), "/calls/1", "2 bytes after the fields of ExitSection"},
        {"an unknown kind", start + Entry(0x30, ""), "/calls/1", "unknown entry kind 48 at byte 68"},
        {"an outcome of no call", kHeader + kNoSettings + kCreated, "/calls/0", "an outcome that follows no call"},
        {"two outcomes of one call", start + kCreated, "/calls/0", "a second outcome of one call"},
        {"an outcome the function cannot have", kHeader + kNoSettings + kCreate + Entry(0x40, U8(3) + U8(0)),
         "/calls/0/outcome", "expected 1 (true), 2 (false) or 4 (ZATERR_EXPORT) (what CreateOOXMLDocument did), got 3"},
        {"an error of a function that never raises", start + Call(6, U32(0)) + Entry(0x40, U8(4) + U8(0)),
         "/calls/1/outcome", "expected 3 (returned)"},
        {"a target of another call", start + Call(4, "") + Entry(0x40, U8(3) + U8(1)), "/calls/1/target",
         "a target (1 file, 2 memory image) goes only with a CreateOOXMLDocument"},
        {"an end that is not last", start + kEnd + Call(4, ""), "/calls/1", "must be its last entry; 6 bytes follow"},
        {"an outcome in the entry the function cannot have", start + Entry(4, U8(1)), "/calls/1/outcome",
         "expected 3 (returned) or 4 (ZATERR_EXPORT) (what ExitSection did), got 1 (true)"},
        {"an outcome entry after the entry's own", start + Entry(4, U8(3)) + Entry(0x40, U8(3) + U8(0)), "/calls/1",
         "a second outcome of one call"},
        {"an outcome entry of no outcome", start + Call(4, "") + Entry(0x40, U8(0) + U8(0)), "/calls/1/outcome",
         "holds an outcome, not 0"},
        {"a target without an outcome", kHeader + kNoSettings + Entry(1, U8(0) + U8(1) + U8(0) + U32(0) + U64(0)),
         "/calls/0/target", "a target goes only with an outcome"},
        {"a target in another call's entry", start + Entry(4, U8(3) + U8(1)), "/calls/1",
         "1 bytes after the fields of ExitSection"},
        {"a bullet's name longer than the record's",
         start + Call(15, U8(1) + std::string(15 * 4, '\0') + U8(0) + U8(1) + Units(std::u16string(257, u'x')) + U8(0) +
                              U8(0)),
         "/calls/1/format/bullet/fontName", "at most 256 UTF-16 code units"},
        {"a text of an unknown mark", start + Call(17, U8(3)), "/calls/1/text", "expected the mark of a text"},
        {"cut inside one-byte units", start + Call(17, U8(2) + U32(5) + "ab"), "/calls/1/text",
         "the text's 5 units of one byte: 5 bytes needed, 2 left"},
        {"a run's record of an unknown mark", start + Call(17, U8(0) + U8(3)), "/calls/1/format",
         "expected the present mark 1 (the record), 2 (the fields that differ"},
        {"a change to no run's record", start + Call(17, U8(0) + U8(2) + U8(0) + U8(0)), "/calls/1/format",
         "with no run before it"},
        {"a change whose fields are not there",
         start + Call(17, U8(0) + U8(1) + std::string(40, '\0') + U8(0) + std::string(23, '\0')) +
             Call(17, U8(0) + U8(2) + U8(0x02) + U8(0) + "\x01"),
         "/calls/2/format/size", "ends inside a 32-bit integer"},
        {"a picture file that is not there", start + Call(23, U8(2) + U32(7) + "gone.bi" + U64(10) + U32(18)),
         "/calls/1/data", "cannot read the picture file \"gone.bi\""},
    };
    for (const Case& c : cases) {
        try {
            ParseJournal(c.bytes, fs::temp_directory_path());
            ADD_FAILURE() << c.name << ": read without an error";
        } catch (const LayoutErrors& e) {
            ASSERT_EQ(e.problems().size(), 1u) << c.name;
            EXPECT_EQ(e.problems()[0].path, c.path) << c.name << ": " << e.problems()[0].message;
            EXPECT_NE(e.problems()[0].message.find(c.message), std::string::npos)
                << c.name << ": " << e.problems()[0].message;
        }
    }
    // The same start, ended, reads: the cases fail by what they change.
    const CallList list = ParseJournal(start + Call(4, "") + Entry(0x40, U8(3) + U8(0)) + Entry(3, U8(4) + U8(0)) + kEnd,
                                       fs::temp_directory_path());
    ASSERT_EQ(list.calls.size(), 3u);
    EXPECT_EQ(list.calls[1].outcome, CallOutcome::kReturned);
    EXPECT_EQ(list.calls[2].outcome, CallOutcome::kError);
    EXPECT_EQ(list.end, "complete");
    EXPECT_FALSE(list.cutOff);
}

// A journal of the first version (outcomes in entries of their own, nothing in the calls'
// entries for them) reads the same calls: recordings made before are replayed still.
TEST(Journal, AJournalOfTheFirstVersionReadsItsCallsAndOutcomes) {
    const std::string v1 = kHeader.substr(0, 8) + U32(1) + kNoSettings +
                           Entry(1, U8(1) + Units(u"out.pptx") + U32(0) + U64(1766431800)) + kCreated +
                           Entry(4, "") + Entry(0x40, U8(3) + U8(0)) + Entry(17, U8(1) + Units(u"text") + U8(0)) +
                           Entry(0x40, U8(4) + U8(0)) + Entry(2, U64(1766431801)) + Entry(0x40, U8(2) + U8(0)) + kEnd;
    const CallList list = ParseJournal(v1, fs::temp_directory_path());
    ASSERT_EQ(list.calls.size(), 4u);
    EXPECT_EQ(std::get<CreateArguments>(list.calls[0].arguments).path, std::optional<std::u16string>(u"out.pptx"));
    EXPECT_EQ(list.calls[0].outcome, CallOutcome::kTrue);
    EXPECT_EQ(list.calls[1].outcome, CallOutcome::kReturned);
    EXPECT_EQ(std::get<RunArguments>(list.calls[2].arguments).text, std::optional<std::u16string>(u"text"));
    EXPECT_EQ(list.calls[2].outcome, CallOutcome::kError);
    EXPECT_EQ(list.calls[3].outcome, CallOutcome::kFalse);
    EXPECT_EQ(list.end, "complete");
}

// A journal the library wrote, with any one byte changed to any of a few values or cut at any
// byte, reads or gives its clear error: never a crash, never an allocation the bytes do not
// back (the picture files named are not read here).
TEST_F(Recording, AJournalChangedAtAnyByteReadsOrGivesItsError) {
    Settings(std::string(pptx::api::recording::kFolderSetting) + "=" + (root_ / "calls").string() + "\n");
    Document(root_ / "out.pptx", 1, 2);
    const auto recordings = Recordings(root_ / "calls");
    ASSERT_EQ(recordings.size(), 1u);
    const std::string whole = ReadAll(recordings[0]);
    ASSERT_TRUE(IsJournal(whole));
    std::size_t errors = 0, read = 0;
    const auto attempt = [&](const std::string& bytes) {
        try {
            ParseJournal(bytes, root_ / "calls", {}, false);
            ++read;
        } catch (const LayoutErrors& e) {
            ASSERT_FALSE(e.problems().empty());
            EXPECT_FALSE(e.problems()[0].message.empty());
            ++errors;
        }
    };
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::string changed = whole;
            changed[at] = static_cast<char>(value);
            attempt(changed);
        }
        attempt(whole.substr(0, at));
    }
    EXPECT_GT(errors, whole.size());  // most changes are errors...
    EXPECT_GT(read, whole.size());    // ...and many (a field's value, a cut at an entry) read
}

// Printed in the call-level form and read back, a journal gives the same list, down to the
// units of a text that is no well-formed UTF-16 and the calls the library refuses.
TEST(Journal, PrintedInTheCallLevelFormItReadsBackTheSame) {
    const std::u16string odd = {u'a', static_cast<char16_t>(0xD800), u'b', u'"', u'\\'};  // an unpaired surrogate
    const std::string bytes =
        kHeader + Entry(0x41, U32(1) + U32(21) + "Global.OOXMLSomething" + U32(3) + "yes") + kCreate + kCreated +
        Entry(17, U8(4) + U8(1) + Units(odd) + U8(0)) +
        Call(12, U8(1) + U8(1) + Units(u"T\u00EF\u0074le \U0001F600") + U8(0) + U8(1) + Units(u"") + U8(0) + U8(0) + U8(0)) +
        Entry(0x40, U8(3) + U8(0)) + Entry(23, U8(3) + U8(1) + U64(0) + U32(10)) +
        Call(5, U32(0xFFFFFF)) + Entry(0x40, U8(3) + U8(0)) + Call(2, U64(1766431801));
    const CallList journal = ParseJournal(bytes, fs::temp_directory_path());
    const std::string text = PrintCalls(journal);
    const CallList json = ParseCalls(text, fs::temp_directory_path());
    EXPECT_EQ(PrintCalls(json), text);
    ASSERT_EQ(json.calls.size(), journal.calls.size());
    EXPECT_EQ(json.settings, journal.settings);
    EXPECT_EQ(std::get<RunArguments>(json.calls[1].arguments).text, odd);
    EXPECT_EQ(std::get<DocInfoArguments>(json.calls[2].arguments).properties[0], u"T\u00EF\u0074le \U0001F600");
    EXPECT_EQ(std::get<CreateArguments>(json.calls[0].arguments).memoryImage, false);
    for (std::size_t i = 0; i < json.calls.size(); ++i) EXPECT_EQ(json.calls[i].outcome, journal.calls[i].outcome) << i;
    EXPECT_EQ(json.calls.back().outcome, CallOutcome::kUnknown);  // cut off before its outcome
    EXPECT_TRUE(journal.cutOff);
}

}  // namespace
