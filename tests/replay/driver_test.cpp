// The replay drives the exported functions in the engine's order: document properties first, a
// section around each page, tables announced by a text box with each row's opened cells filled
// first to last, pictures announced and then given their bytes; a failing call is named with the
// JSON path of what was being replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "driver.h"
#include "layout.h"
#include "recording_library.h"

namespace fs = std::filesystem;
using namespace pptx::replay;

namespace {

// Both suites need a real directory, because a picture's bytes come from a file named in the JSON
// and the output path is passed in too.
class Replaying : public testing::Test {
protected:
    void SetUp() override {
        // The recorder is reached through free functions, so its state belongs to no fixture
        // object; a failure armed by one test must not reach the next.
        replay_test::Reset();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("replay-driver-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // This is only the start of a PNG, signature and IHDR with no image data. Its 29 bytes are
        // the count expected in the AddPictureStream line, so the two change together.
        const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                                     'R',  0,   0,   0,   4,    0,    0,    0,    4, 8, 2, 0,  0,   0};
        // The stream is a temporary, destroyed at the end of the statement, so the file is flushed
        // and closed before a test reads it.
        std::ofstream(dir_ / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Passing dir_ to the parser lets the JSON name its image simply as "a.png". Exceptions pass
    // through to the caller, which the failure tests rely on.
    void Run(const std::string& json) {
        const Layout layout = ParseLayout(json, dir_);
        Replay(layout, dir_ / "out.pptx", "out.pptx", nullptr);
    }

    fs::path dir_;
};

TEST_F(Replaying, FollowsTheEngineProtocol) {
    Run(R"({"document": {"title": "T"},
            "sections": [{"pageWidth": 100, "pageHeight": 200, "pageColor": 255, "content": [
              {"type": "textBox", "left": 1, "top": 2, "width": 3, "height": 4, "paragraphs": [
                 {"tabStops": [{"position": 720}], "runs": [{"text": "x", "faceName": "Arial"}, {"text": "y"}]}]},
              {"type": "table", "columnWidths": [10, 20, 30], "rows": [
                 {"rowHeight": 5, "cellRecords": [
                    {"lastRow": 1, "paragraphs": [{"runs": [{"text": "first"}]}]},
                    {"lastColumn": 2, "paragraphs": [{"runs": [{"text": "second"}]}]}]},
                 {"rowHeight": 5, "cellRecords": [
                    {"firstRow": 0, "lastRow": 1}, {"paragraphs": [{"runs": [{"text": "b"}]}]}, {}]}]},
              {"type": "picture", "width": 60, "height": 60, "image": "a.png"},
              {"type": "ruleLine", "length": 99}]},
             {"content": [
              {"type": "textBox", "width": 1, "height": 1, "paragraphs": [
                 {"bulletType": "arabicPeriod", "bullet": {"fontName": "Symbol"}, "runs": []}]}]}]})");
    // Row 0 becomes 0-0 and 1-2, since its second cell has lastColumn 2. In row 1 the first record
    // starts at row 0, so it is covered from above: it keeps its range 0-0 but is never opened,
    // which leaves two ExitCell calls for three ranges. The empty third cell is still exited. The
    // announcing box is 10+20+30 wide and 5+5 high. The second section gives no size or colour, so
    // it gets 12240x15840 and no SetPageColor.
    const std::vector<std::string> expected = {
        "CreateOOXMLDocument " + (dir_ / "out.pptx").string(),
        "AddDocInfo T|(null)",
        "AddSection 100x200",
        "SetPageColor 255",
        "AddTextBox 1,2 3x4",
        "AddParagraph flags=0 tab=720",
        "AddTextRun x face=Arial",
        "AddTextRun y face=(null)",
        "ExitParagraph",
        "AddTextBoxFinished",
        "AddTextBox 0,0 60x10",  // the announcing box: the columns' width, the rows' height
        "AddTable columns 10 20 30",
        "AddTableRow row=0 0-0 1-2",
        "AddParagraph flags=0",
        "AddTextRun first face=(null)",
        "ExitParagraph",
        "ExitCell",
        "AddParagraph flags=0",
        "AddTextRun second face=(null)",
        "ExitParagraph",
        "ExitCell",
        "AddTableRow row=1 0-0 1-1 2-2",
        "AddParagraph flags=0",
        "AddTextRun b face=(null)",
        "ExitParagraph",
        "ExitCell",
        "ExitCell",
        "ExitTable",
        "AddTextBoxFinished",
        "AddTextBox 0,0 60x60",
        "AddPicture 60x60",
        "AddPictureStream 29 bytes, format 18 (PNG)",
        "AddTextBoxFinished",
        "AddRuleLine 99",
        "ExitSection",
        "AddSection 12240x15840",
        "AddTextBox 0,0 1x1",
        "AddParagraph flags=128 bulletFont=Symbol",
        "ExitParagraph",
        "AddTextBoxFinished",
        "ExitSection",
        "GenerateOOXMLDocument",
    };
    // Comparing the whole list makes an extra, missing or reordered call fail.
    EXPECT_EQ(replay_test::Calls(), expected);
}

// The occurrence counts from 1 while path indexes count from 0, so the second AddSection belongs
// to /sections/1.
struct FailureCase {
    const char* function;
    int occurrence;
    const char* path;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in place of
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.function << " #" << c.occurrence;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class Failing : public Replaying, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failing, NamesTheCallAndThePathAndStops) {
    const FailureCase& c = GetParam();
    // Arming has to follow the Reset in SetUp and precede Run.
    replay_test::FailCall(c.function, c.occurrence);
    try {
        Run(R"({"document": {}, "sections": [{}, {"content": [
                  {"type": "ruleLine", "length": 1},
                  {"type": "table", "columnWidths": [10], "rows": [
                     {"rowHeight": 5, "cellRecords": [{"paragraphs": [{"runs": [{"text": "a"}, {"text": "b"}]}]}]}]}]}]})");
        // FAIL returns from the test body, so the check on the last call is skipped when nothing
        // was thrown.
        FAIL() << "no failure reported";
    } catch (const CallFailure& failure) {
        EXPECT_EQ(failure.call(), c.function);
        EXPECT_EQ(failure.path(), c.path);
        EXPECT_NE(failure.reason().find("8004DA14"), std::string::npos) << failure.reason();
    }
    // The failing call is itself recorded, so it must be the last entry. Searching with rfind from
    // position 0 is a prefix test, needed because entries carry arguments after the name.
    EXPECT_EQ(replay_test::Calls().back().rfind(c.function, 0), 0u) << "calls went on after the failure";
}

// Calls for the whole document report "/", and closing calls report the element they close. The
// empty first section has no runs, so the second AddTextRun is "b", at runs/1.
INSTANTIATE_TEST_SUITE_P(Replaying, Failing,
                         testing::Values(FailureCase{"AddDocInfo", 1, "/"}, FailureCase{"AddSection", 2, "/sections/1"},
                                         FailureCase{"AddRuleLine", 1, "/sections/1/content/0"},
                                         FailureCase{"AddTableRow", 1, "/sections/1/content/1/rows/0"},
                                         FailureCase{"AddTextRun", 2,
                                                     "/sections/1/content/1/rows/0/cellRecords/0/paragraphs/0/runs/1"},
                                         FailureCase{"ExitCell", 1, "/sections/1/content/1/rows/0/cellRecords/0"},
                                         FailureCase{"ExitTable", 1, "/sections/1/content/1"},
                                         FailureCase{"GenerateOOXMLDocument", 1, "/"}));

}  // namespace
