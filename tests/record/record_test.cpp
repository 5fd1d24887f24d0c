// The recording of the calls, through the library's own objects (so that a test can end a
// recording): the fuzz seeds and regressions recorded and replayed, a recording that survives
// the kill of its process, the size bound, and recordings that cannot be written changing
// nothing of what the calls do.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
            if (e.path().extension() == ".json") out.push_back(e.path());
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
// call is one line, written up to its outcome before the call runs.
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
    const std::size_t callsStart = whole.find("\"calls\": [\n") + 11;
    std::size_t complete = 0;  // whole call lines before the cut
    for (std::size_t lineStart = callsStart; lineStart < whole.size();) {
        const std::size_t lineEnd = whole.find('\n', lineStart);
        ASSERT_NE(lineEnd, std::string::npos);
        const std::string line = whole.substr(lineStart, lineEnd - lineStart);
        if (line.rfind("{\"call\": ", 0) != 0) break;  // the end entry
        const std::size_t outcome = line.rfind("\"outcome\": ") + 11;
        struct Cut {
            std::size_t at;
            std::size_t calls;
            bool unknownLast;
        };
        const Cut cuts[] = {{lineStart, complete, false},
                            {lineStart + line.size() / 2, complete, false},
                            {lineStart + outcome, complete + 1, true},
                            {lineEnd + 1, complete + 1, false}};
        for (const Cut& cut : cuts) {
            // A killed process leaves zero bytes after its text, up to the end of its window.
            std::string text = whole.substr(0, cut.at) + std::string(100, '\0');
            CallList list;
            try {
                list = ParseCalls(text, root_ / "calls");
            } catch (const LayoutErrors& e) {
                FAIL() << "cut at byte " << cut.at << ": " << e.problems().front().path << ": "
                       << e.problems().front().message;
            }
            ASSERT_EQ(list.calls.size(), cut.calls) << "cut at byte " << cut.at;
            EXPECT_TRUE(list.cutOff);
            if (cut.calls > 0) {
                EXPECT_EQ(list.calls.back().outcome == CallOutcome::kUnknown, cut.unknownLast) << cut.at;
            }
        }
        ++complete;
        lineStart = lineEnd + 1;
    }
    EXPECT_EQ(complete, 14u);
}

}  // namespace
