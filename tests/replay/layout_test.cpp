// The layout file becomes the records the library's calls take: friendly fields set their flag
// bits, raw fields pass unchanged, left-out fields get their documented defaults, and every
// problem names the JSON path of the offending value.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "json_input.h"
#include "layout.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace pptx::replay;

namespace {

// Takes the paragraph objects as a comma-separated list without the outer brackets and wraps them
// in the smallest layout that holds them. The nesting fixes the paths the tests expect: the second
// paragraph passed in is /sections/0/content/0/paragraphs/1.
std::string InTextBox(const std::string& paragraphs) {
    return R"({"sections": [{"content": [{"type": "textBox", "width": 1000, "height": 500, "paragraphs": [)" +
           paragraphs + "]}]}]}";
}
// Puts the run alone in one paragraph, so a problem in its size is found at
// /sections/0/content/0/paragraphs/0/runs/0/size.
std::string WithRun(const std::string& run) {
    return InTextBox(R"({"runs": [)" + run + "]}");
}

// The reference points into the layout passed in, so callers keep the parsed layout in a named
// variable; a temporary would be gone before the result is used. at() and std::get throw when the
// first item is absent or is not a text box, which fails the test.
const LayoutTextBox& FirstBox(const Layout& layout) {
    return std::get<LayoutTextBox>(layout.sections.at(0).content.at(0));
}

// Runs the parser for its exception and keeps the path and message of the first problem alone, so
// a test using it says nothing about later ones. An exception of another type is not caught here
// and fails the test.
InputError ErrorOf(const std::string& json, const fs::path& base = {}) {
    try {
        ParseLayout(json, base);
    } catch (const LayoutErrors& e) {
        return InputError(e.problems().front().path, e.problems().front().message);
    }
    // ADD_FAILURE records the failure and carries on, and it may be used in a function that
    // returns a value, which FAIL may not. The empty error returned next then also fails the
    // callers' comparisons.
    ADD_FAILURE() << "accepted: " << json;
    return InputError("", "");
}

// ---- runs ----

struct RunCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold
    // letters, digits and underscores only.
    const char* name;
    std::string run;
    // The exact mask expected, not a minimum: a bit set without cause fails the case just as a
    // missing one does.
    std::uint32_t flags;
    std::function<void(const LayoutRun&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class RunFields : public testing::TestWithParam<RunCase> {};

// Checks the flag mask for all cases in one place and leaves the values to the case's own
// function, which sees the parsed run but not the rest of the layout.
TEST_P(RunFields, SetTheirBitsAndValues) {
    const RunCase& c = GetParam();
    const Layout layout = ParseLayout(WithRun(c.run), {});
    const LayoutRun& run = FirstBox(layout).paragraphs.at(0).runs.at(0);
    EXPECT_EQ(run.format.flags, c.flags);
    c.check(run);
}

// Fields fall into two groups here. Some set a bit when given, such as size or color; others, such
// as direction, effects, panose, faceName and pitchAndFamily, change the record while the mask
// stays as it was. The line break case shows bits being joined: effects 4 with lineBreak gives 4 |
// 2 = 6.
INSTANTIATE_TEST_SUITE_P(
    Layout, RunFields,
    testing::Values(
        RunCase{"nothing_given", R"({"text": "a"})", 0,
                [](const LayoutRun& r) {
                    // A run with text alone still gets these values in its record although its
                    // mask is 0. The scale of 1000 is there without PPTX_CF_FONTSCALE, which is
                    // expected only when the field is given.
                    EXPECT_EQ(r.format.pitchAndFamily, -1);
                    EXPECT_EQ(r.format.horizontalScale, 1000);
                    EXPECT_EQ(r.format.direction, 0);
                    EXPECT_EQ(r.format.hasPanose, 0);
                    EXPECT_FALSE(r.faceName.has_value());
                    EXPECT_EQ(*r.text, u"a");
                }},
        RunCase{"size_and_bold", R"({"text": "a", "size": 1200, "style": "bold"})", PPTX_CF_SIZE | PPTX_CF_STYLE,
                [](const LayoutRun& r) {
                    EXPECT_EQ(r.format.size, 1200);
                    // The name "bold" is stored as code 1. A plain integer is accepted in the same
                    // field, as the raw flags case does with 7.
                    EXPECT_EQ(r.format.style, 1);
                }},
        RunCase{"colour_becomes_colorref", R"({"text": "a", "color": "#FF8000"})", PPTX_CF_COLOR,
                [](const LayoutRun& r) { EXPECT_EQ(r.format.color, 0x000080FFu); }},
        RunCase{"underline_strike_superscript",
                R"({"text": "a", "underline": "double", "strike": true, "baselineShift": "superscript"})",
                PPTX_CF_UNDERLINE | PPTX_CF_STRIKE | PPTX_CF_BASELINE,
                [](const LayoutRun& r) {
                    EXPECT_EQ(r.format.underline, 2);
                    EXPECT_EQ(r.format.strike, 1);
                    EXPECT_EQ(r.format.baselineShift, 3);
                }},
        RunCase{"locale_by_name", R"({"text": "a", "localeId": "he-IL", "direction": "rtl"})", PPTX_CF_LOCALE,
                [](const LayoutRun& r) {
                    // 0x040D is the Windows language identifier for he-IL, so the locale name is
                    // translated and not stored as text.
                    EXPECT_EQ(r.format.localeId, 0x040Du);
                    // "rtl" is stored as 2 but adds nothing to the mask, which holds
                    // PPTX_CF_LOCALE alone.
                    EXPECT_EQ(r.format.direction, 2);
                }},
        RunCase{"spacing_and_scale", R"({"text": "a", "spacing": -20, "horizontalScale": 1100})",
                PPTX_CF_SPACING | PPTX_CF_FONTSCALE,
                [](const LayoutRun& r) {
                    EXPECT_EQ(r.format.spacing, -20);
                    EXPECT_EQ(r.format.horizontalScale, 1100);
                }},
        RunCase{"raw_flags_pass_unchanged", R"({"text": "a", "flags": "0x21", "size": 900, "style": 7})", 0x21,
                [](const LayoutRun& r) {
                    // With "flags" given, the mask is exactly 0x21, read from a hexadecimal
                    // string, and the fields beside it add no bits. Their values are still stored,
                    // including style 7, which has no name in the list of styles.
                    EXPECT_EQ(r.format.size, 900);
                    EXPECT_EQ(r.format.style, 7);
                }},
        RunCase{"line_break_adds_to_effects", R"({"text": "a", "effects": 4, "lineBreak": true})", 0,
                [](const LayoutRun& r) { EXPECT_EQ(r.format.effects, 6); }},
        RunCase{"panose_from_hex", R"({"text": "a", "panose": "020B0604020202020204"})", 0,
                [](const LayoutRun& r) {
                    // Two hexadecimal digits make one byte, so 20 digits fill the 10 bytes: "02"
                    // gives 2 and "0B" gives 11.
                    const std::uint8_t expected[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
                    EXPECT_EQ(std::memcmp(r.format.panose, expected, 10), 0);
                    // Presence of the panose bytes is told by this field, since the expected mask
                    // is 0.
                    EXPECT_EQ(r.format.hasPanose, 1);
                }},
        RunCase{"face_name_and_null_text", R"({"text": null, "faceName": "Arial", "pitchAndFamily": 34})", 0,
                [](const LayoutRun& r) {
                    // Null is an accepted value for the text and leaves it without a value.
                    // Leaving the field out is a problem instead, as the missing_text case shows.
                    EXPECT_FALSE(r.text.has_value());
                    EXPECT_EQ(*r.faceName, u"Arial");
                    EXPECT_EQ(r.format.pitchAndFamily, 34);
                }},
        RunCase{"code_units_keep_unpaired_surrogates", R"({"text": [72, 55296, 105]})", 0,
                [](const LayoutRun& r) { EXPECT_EQ(*r.text, std::u16string(u"H\xD800i")); }},
        RunCase{"utf8_beyond_the_bmp_becomes_a_pair", R"({"text": "\ud83d\ude00 ok"})", 0,
                [](const LayoutRun& r) { EXPECT_EQ(*r.text, std::u16string(u"\xD83D\xDE00 ok")); }}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The first run shows the defaults used as they are, the second a field of its own replacing one
// default and adding another bit.
TEST(Layout, RunDefaultsStandInForLeftOutFieldsAndSetTheirBits) {
    const Layout layout = ParseLayout(
        R"({"defaults": {"run": {"faceName": "Arial", "size": 1100}},
            "sections": [{"content": [{"type": "textBox", "width": 1, "height": 1, "paragraphs": [
              {"runs": [{"text": "a"}, {"text": "b", "size": 1400, "style": "italic"}]}]}]}]})",
        {});
    // Refers into layout, which therefore has to stay alive to the end of the test.
    const auto& runs = FirstBox(layout).paragraphs.at(0).runs;
    // The default size sets its bit as if the run had given it. The default face name reaches the
    // run too, but has no bit in the mask.
    EXPECT_EQ(runs[0].format.flags, PPTX_CF_SIZE);
    EXPECT_EQ(runs[0].format.size, 1100);
    EXPECT_EQ(*runs[0].faceName, u"Arial");
    // The run's own size 1400 replaces the default 1100, and its style adds a second bit to the
    // one for size.
    EXPECT_EQ(runs[1].format.flags, PPTX_CF_SIZE | PPTX_CF_STYLE);
    EXPECT_EQ(runs[1].format.size, 1400);
}

// ---- paragraphs ----

TEST(Layout, ParagraphFieldsSetTheirBits) {
    const Layout layout = ParseLayout(InTextBox(R"(
        {"alignment": "center", "spaceBefore": 240, "leftIndent": 360, "tabStops": [{"position": 720, "alignment": "right"}]},
        {"lineSpacing": 300},
        {"lineSpacingPercent": 115, "flags": 0},
        {"bulletType": "romanLcPeriod", "numberingStart": 3, "bulletIndent": -300, "bullet": {"fontName": "Arial"}},
        {"bulletType": "bullet", "bullet": {"character": "€"}})"),
                                      {});
    // The indexes below follow the order of the paragraph objects above, so a paragraph inserted
    // in the middle shifts all the later checks.
    const auto& p = FirstBox(layout).paragraphs;
    // Three of the four fields given set a bit. The tab stops do not: they are announced by
    // tabCount, which must agree with the list.
    EXPECT_EQ(p[0].format.flags, PF_ALIGNMENT | PF_SPACEBEFORE | PF_LEFTINDENT);
    EXPECT_EQ(p[0].format.alignment, 2);
    EXPECT_EQ(p[0].format.tabCount, 1);
    EXPECT_EQ(p[0].tabStops.at(0).position, 720);
    // Alignment names are translated by field: here "right" for a tab stop is 3, while "center"
    // for the paragraph above is 2.
    EXPECT_EQ(p[0].tabStops.at(0).alignment, 3);
    EXPECT_FALSE(p[0].bullet);

    // One friendly field fills two in the record: lineSpacing 300 sets the value and also chooses
    // rule 4, under a single bit.
    EXPECT_EQ(p[1].format.flags, PF_LINESPACING);
    EXPECT_EQ(p[1].format.lineSpacingRule, 4);
    EXPECT_EQ(p[1].format.lineSpacing, 300);

    EXPECT_EQ(p[2].format.flags, 0u);  // raw flags win
    // The rule still follows from lineSpacingPercent, here 5, although the raw flags of 0 keep the
    // bit for it out of the mask.
    EXPECT_EQ(p[2].format.lineSpacingRule, 5);
    EXPECT_EQ(p[2].format.lineSpacingPercent, 115);

    // Type, starting number, indent and font of a bullet share the one bit PF_BULLET.
    EXPECT_EQ(p[3].format.flags, PF_BULLET);
    EXPECT_EQ(p[3].format.bulletType, 3);
    EXPECT_EQ(p[3].format.numberingStart, 3);
    EXPECT_EQ(p[3].format.bulletIndent, -300);
    // The bullet is optional, so this has to stop the test before the lines below dereference it.
    ASSERT_TRUE(p[3].bullet);
    EXPECT_EQ(std::u16string(p[3].bullet->fontName), u"Arial");
    EXPECT_EQ(*p[3].bulletFontNamePointer, u"Arial");  // numbering reads the font through the pointer

    ASSERT_TRUE(p[4].bullet);
    EXPECT_EQ(p[4].bullet->character, 0x80);  // the euro sign in Windows-1252
}

// ---- boxes, tables, pictures, rule lines ----

TEST(Layout, BoxDefaultsLeaveInsetsUnwrittenButStartTheSpacedInsetAtZero) {
    // Three boxes differ only in what could touch the insets: no paragraphs, a paragraph with
    // space before, and the same paragraph in a box with vertical text.
    const Layout layout = ParseLayout(R"({"sections": [{"content": [
        {"type": "textBox", "width": 100, "height": 50},
        {"type": "textBox", "width": 100, "height": 50, "paragraphs": [{"spaceBefore": 240}]},
        {"type": "textBox", "width": 100, "height": 50, "orientation": "vert", "paragraphs": [{"spaceBefore": 240}]}]}]})",
                                      {});
    const auto& content = layout.sections.at(0).content;
    const _BOX& plain = std::get<LayoutTextBox>(content[0]).box;
    // INT32_MIN stands for an inset that is left unwritten, which differs from an inset of 0.
    EXPECT_EQ(plain.topInset, INT32_MIN);
    EXPECT_EQ(plain.rightInset, INT32_MIN);
    EXPECT_EQ(plain.fillColor, 0xFF000002u);
    EXPECT_EQ(plain.border.style, 2);
    EXPECT_EQ(plain.orientation, 0);
    // Space before the paragraph turns the unwritten top inset into 0. The right inset of the same
    // box stays unwritten, so only the one side is touched.
    EXPECT_EQ(std::get<LayoutTextBox>(content[1]).box.topInset, 0);
    EXPECT_EQ(std::get<LayoutTextBox>(content[1]).box.rightInset, INT32_MIN);
    // With the orientation "vert" the inset set to 0 is the right one, not the top one as in the
    // horizontal box.
    EXPECT_EQ(std::get<LayoutTextBox>(content[2]).box.rightInset, 0);
    EXPECT_EQ(std::get<LayoutTextBox>(content[2]).box.orientation, 5);
    // The section gives no page size, so both constants are filled in. The page colour has no such
    // default and stays without a value.
    EXPECT_EQ(layout.sections[0].format.pageWidth, kDefaultPageWidth);
    EXPECT_EQ(layout.sections[0].format.pageHeight, kDefaultPageHeight);
    EXPECT_FALSE(layout.sections[0].pageColor.has_value());
}

// Rows and cell records take their positions from their place in the JSON unless a field says
// otherwise. The second row holds one record of each kind that matters: the continuation of a
// range from above, an ordinary cell, and a record whose column is not its first.
TEST(Layout, TableCellsFollowTheirRowAndOpenOnlyAtTheStartOfTheirRange) {
    const Layout layout = ParseLayout(R"({"sections": [{"content": [{"type": "table", "left": 10, "top": 20,
        "columnWidths": [1000, 2000, 3000],
        "rows": [
          {"rowHeight": 400, "cellRecords": [
             {"lastRow": 1, "paragraphs": [{"runs": [{"text": "A"}]}]},
             {"lastColumn": 2, "fillColor": "#00FF00", "borders": {"color": "#000000"}, "paragraphs": []}]},
          {"rowHeight": 300, "cellRecords": [
             {"firstRow": 0, "lastRow": 1},
             {"cellAnchor": "bottom", "marginLeft": 100}, {"column": 1}]}]}]}]})",
                                      {});
    const LayoutTable& t = std::get<LayoutTable>(layout.sections.at(0).content.at(0));
    // No width or height is given for the table, so the box is summed up: 1000 + 2000 + 3000 =
    // 6000 across and 400 + 300 = 700 down.
    EXPECT_EQ(t.box.width, 6000);  // the columns
    EXPECT_EQ(t.box.height, 700);  // the rows
    const LayoutRow& r0 = t.rows.at(0);
    EXPECT_EQ(r0.format.rowIndex, 0);
    // Counts the records and not the columns: two records cover three columns, because the second
    // spans columns 1 and 2.
    EXPECT_EQ(r0.format.cellCount, 2);
    // Taken from the record's index in its row, as no firstColumn is given; lastColumn 2 then
    // widens the range to the right.
    EXPECT_EQ(r0.cellRecords[1].firstColumn, 1);
    EXPECT_EQ(r0.cellRecords[1].lastColumn, 2);
    // Green is the middle byte in both notations, so this value does not show the swap of red and
    // blue. The run case with #FF8000, which becomes 0x000080FF, does.
    EXPECT_EQ(r0.cellRecords[1].fillColor, 0x0000FF00u);
    // Giving borders with just a colour yields style 1 and width 20, whereas the neighbouring cell
    // without borders has style 2.
    EXPECT_EQ(r0.cellRecords[1].topBorder.style, 1);
    EXPECT_EQ(r0.cellRecords[1].topBorder.width, 20);
    EXPECT_EQ(r0.cellRecords[0].topBorder.style, 2);
    EXPECT_EQ(r0.cellRecords[0].fillColor, 0xFF000002u);
    EXPECT_EQ(r0.cellRecords[0].marginLeft, kDefaultCellMarginLeftRight);
    // An anchor that is left out is stored as -1, so it can be told from a named one such as
    // "bottom", which is 2.
    EXPECT_EQ(r0.cellRecords[0].cellAnchor, -1);
    // Both records start their ranges in this row, so both open. An empty paragraph list, as the
    // second record has, does not keep a cell closed.
    ASSERT_EQ(r0.openCells.size(), 2u);
    EXPECT_EQ(r0.openCells[0].paragraphs.size(), 1u);

    const LayoutRow& r1 = t.rows.at(1);
    EXPECT_EQ(r1.format.rowIndex, 1);
    // The row range starts at the row's own index when firstRow is left out. The record before it
    // says firstRow 0 and so belongs to a range begun in row 0.
    EXPECT_EQ(r1.cellRecords[1].firstRow, 1);
    EXPECT_EQ(r1.cellRecords[1].firstColumn, 1);
    EXPECT_EQ(r1.cellRecords[1].cellAnchor, 2);
    EXPECT_EQ(r1.cellRecords[1].marginLeft, 100);
    // The third record has index 2 and gets firstColumn 2, but its column is given as 1. The two
    // disagree, which is what keeps the cell closed.
    EXPECT_EQ(r1.cellRecords[2].firstColumn, 2);
    EXPECT_EQ(r1.cellRecords[2].column, 1);
    // The continuation of the vertical range and the record whose column is not its first stay closed.
    ASSERT_EQ(r1.openCells.size(), 1u);
    // openCells is shorter than cellRecords, so an entry names its record by index: entry 0 here
    // belongs to record 1.
    EXPECT_EQ(r1.openCells[0].record, 1u);
}

// Gives each test its own directory with one small image in it. Tests pass dir_ to the parser as
// the base against which "img/a.png" is resolved.
class ImageDir : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory. Within one process the tests run in turn, and each removes the directory when
        // it ends.
        dir_ = fs::temp_directory_path() / ("replay-layout-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "img");
        // A PNG signature and IHDR chunk are enough to tell the kind and the pixel size.
        const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                                     'R',  0,   0,   0,   40,   0,    0,    0,    20, 8, 2, 0,  0,   0};
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test reads it. Bytes 17 to 24 hold the width 40 and the height 20 as
        // big-endian numbers.
        std::ofstream(dir_ / "img" / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    // Runs after a failed assertion as well, so a failing test does not leave the directory
    // behind.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// The three pictures give no size, a width only, and a full size with a numeric format.
TEST_F(ImageDir, PicturesTakeTheFormatAndSizeFromTheFileWhenLeftOut) {
    const Layout layout = ParseLayout(R"({"sections": [{"content": [
        {"type": "picture", "left": 100, "top": 200, "image": "img/a.png"},
        {"type": "picture", "width": 1200, "image": "img/a.png"},
        {"type": "picture", "width": 10, "height": 10, "image": "img/a.png", "format": 10}]}]})",
                                      dir_);
    const auto& c = layout.sections.at(0).content;
    const LayoutPicture& natural = std::get<LayoutPicture>(c[0]);
    EXPECT_EQ(natural.imageFormat, IMF_FORMAT_PNG);
    // Without a size, the pixels from the header are converted to twips: 40 across and 20 down,
    // times the constant.
    EXPECT_EQ(natural.format.width, 40 * kTwipsPerPixel);
    EXPECT_EQ(natural.format.height, 20 * kTwipsPerPixel);
    EXPECT_EQ(natural.box.left, 100);
    EXPECT_EQ(natural.box.top, 200);
    // Only the width is given, so the height follows from the 40 by 20 pixels: 1200 * 20 / 40 =
    // 600.
    EXPECT_EQ(std::get<LayoutPicture>(c[1]).format.height, 600);           // the aspect ratio kept
    // The file is a PNG, yet the number 10 is not compared with it. A format given by name is, as
    // the "jpeg" case in the next test shows.
    EXPECT_EQ(std::get<LayoutPicture>(c[2]).imageFormat, IMF_FORMAT_BMP);  // a number is passed unchanged
    EXPECT_EQ(natural.image, std::get<LayoutPicture>(c[1]).image);         // read once
}

TEST_F(ImageDir, ImageProblemsNameTheFileAndThePath) {
    const InputError missing =
        ErrorOf(R"({"sections": [{"content": [{"type": "picture", "image": "img/b.png"}]}]})", dir_);
    EXPECT_EQ(missing.path(), "/sections/0/content/0/image");
    // The message quotes the image path as the layout has it, without the base directory in front.
    EXPECT_NE(missing.message().find("cannot read the image \"img/b.png\""), std::string::npos) << missing.message();
    // The wording comes from the system for a missing file, so this check depends on the platform
    // and its message language.
    EXPECT_NE(missing.message().find("No such file or directory"), std::string::npos) << missing.message();

    const InputError mismatch =
        ErrorOf(R"({"sections": [{"content": [{"type": "picture", "image": "img/a.png", "format": "jpeg"}]}]})", dir_);
    // A mismatch is reported at the format field, as that is the value in conflict with the file;
    // an unreadable file is reported at the image field.
    EXPECT_EQ(mismatch.path(), "/sections/0/content/0/format");
    EXPECT_NE(mismatch.message().find("is a PNG file, not JPEG"), std::string::npos) << mismatch.message();
}

// Length, direction and style are given, so thickness 20 and colour 0 are the defaults under test.
// Length cannot be left out: an empty ruleLine is one of the problems expected further down.
TEST(Layout, RuleLineDefaults) {
    const Layout layout = ParseLayout(
        R"({"sections": [{"content": [{"type": "ruleLine", "length": 500, "horizontal": false, "lineStyle": "dash"}]}]})",
        {});
    const _RuleLine& l = std::get<LayoutRuleLine>(layout.sections.at(0).content.at(0)).line;
    EXPECT_EQ(l.length, 500);
    EXPECT_EQ(l.horizontal, 0);
    EXPECT_EQ(l.lineStyle, 5);
    EXPECT_EQ(l.thickness, 20);
    EXPECT_EQ(l.lineColor, 0u);
}

// The properties are found by position: 0 is the title, 1 the subject and 2 the creator. An empty
// string is a value, while null and a property that is not given, as at index 3, both leave the
// entry without one. Markup characters in the title stay unescaped at this stage.
TEST(Layout, DocumentPropertiesDistinguishNullFromEmpty) {
    const Layout layout = ParseLayout(
        R"({"document": {"title": "Report & <more>", "subject": "", "creator": null}, "sections": []})", {});
    ASSERT_TRUE(layout.document.present);
    EXPECT_EQ(*layout.document.properties[0], u"Report & <more>");
    EXPECT_EQ(*layout.document.properties[1], u"");
    EXPECT_FALSE(layout.document.properties[2].has_value());
    EXPECT_FALSE(layout.document.properties[3].has_value());
}

// ---- problems ----

struct ErrorCase {
    const char* name;
    std::string json;
    // Leads to the offending value itself. A missing field has no place of its own, so its path is
    // that of the object which lacks it.
    std::string path;
    std::string message;  // the whole message, or its start when it ends with "..."
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class Problems : public testing::TestWithParam<ErrorCase> {};

// Looks at the first problem alone and parses with an empty base directory, so a case here cannot
// refer to an image file.
TEST_P(Problems, NameThePathAndWhatWasExpected) {
    const ErrorCase& c = GetParam();
    const InputError e = ErrorOf(c.json);
    EXPECT_EQ(e.path(), c.path);
    if (c.message.ends_with("...")) {
        // Both strings are cut to the expected length without the three dots. A message shorter
        // than that is compared whole and fails, since substr shortens the count and does not
        // throw.
        EXPECT_EQ(e.message().substr(0, c.message.size() - 3), c.message.substr(0, c.message.size() - 3));
    } else {
        EXPECT_EQ(e.message(), c.message);
    }
}

// Each case holds one mistake, as only the first problem is compared. In the malformed case the
// second comma is the 21st character of its line: two spaces, then {"pageWidth": 100, takes
// columns 3 to 20. The closed cell case sits in row 0 with firstRow 5, so its range does not start
// there, and even an empty paragraph list is refused.
INSTANTIATE_TEST_SUITE_P(
    Layout, Problems,
    testing::Values(
        ErrorCase{"wrong_type", WithRun(R"({"text": "a", "size": "12pt"})"),
                  "/sections/0/content/0/paragraphs/0/runs/0/size",
                  R"(expected an integer (font size in hundredths of a point), got "12pt")"},
        ErrorCase{"float_is_not_an_integer", WithRun(R"({"text": "a", "size": 12.5})"),
                  "/sections/0/content/0/paragraphs/0/runs/0/size",
                  "expected an integer (font size in hundredths of a point), got 12.5"},
        ErrorCase{"out_of_range", WithRun(R"({"text": "a", "spacing": 3000000000})"),
                  "/sections/0/content/0/paragraphs/0/runs/0/spacing",
                  "expected an integer from -2147483648 to 2147483647 (character spacing in twips), got 3000000000"},
        ErrorCase{"unknown_field_with_suggestion", WithRun(R"({"text": "a", "szie": 1200})"),
                  "/sections/0/content/0/paragraphs/0/runs/0/szie",
                  R"(unknown field "szie" in a run (did you mean "size"?); known fields: text, flags, size, ...)"},
        ErrorCase{
            "unknown_name_with_suggestion", WithRun(R"({"text": "a", "style": "bolt"})"),
            "/sections/0/content/0/paragraphs/0/runs/0/style",
            R"(expected one of "regular", "bold", "italic", "boldItalic" or an integer code (font style), got "bolt" (did you mean "bold"?))"},
        ErrorCase{"bad_colour", R"({"sections": [{"pageColor": "red"}]})", "/sections/0/pageColor",
                  R"(expected a colour: "#RRGGBB", a COLORREF number or "0x..." string, got "red")"},
        ErrorCase{
            "bad_hex", WithRun(R"({"text": "a", "flags": "0x1G"})"), "/sections/0/content/0/paragraphs/0/runs/0/flags",
            R"(expected an integer (PPTX_CF_ flag bits) or a "0x" string of 1 to 8 hexadecimal digits, got "0x1G")"},
        ErrorCase{"missing_text", WithRun(R"({"size": 100})"), "/sections/0/content/0/paragraphs/0/runs/0",
                  R"(missing field "text" (the run's text: a string, an array of UTF-16 code units, or null))"},
        ErrorCase{"nul_in_text", WithRun(R"({"text": "a\u0000b"})"), "/sections/0/content/0/paragraphs/0/runs/0/text",
                  "text cannot hold U+0000: the library reads text only up to the first NUL"},
        ErrorCase{"unknown_item_type", R"({"sections": [{"content": [{"type": "shape"}]}]})",
                  "/sections/0/content/0/type",
                  R"(expected one of "textBox", "table", "picture", "ruleLine", got "shape")"},
        ErrorCase{"malformed", "{\"sections\": [\n  {\"pageWidth\": 100,, }]}", "/sections/0",
                  "malformed JSON at line 2, column 21: syntax error while parsing object key - unexpected ','; "
                  "expected string literal"},
        ErrorCase{"duplicate_key", WithRun(R"({"text": "a", "size": 100, "size": 200})"),
                  "/sections/0/content/0/paragraphs/0/runs/0/size", R"(the key "size" is given twice in one object)"},
        ErrorCase{"bullet_fields_need_a_type", InTextBox(R"({"level": 2})"), "/sections/0/content/0/paragraphs/0",
                  R"("level" needs "bulletType": ...)"},
        ErrorCase{"text_for_a_cell_that_stays_closed",
                  R"({"sections": [{"content": [{"type": "table", "columnWidths": [100], "rows": [{"rowHeight": 10,
                     "cellRecords": [{"firstRow": 5, "paragraphs": []}]}]}]}]})",
                  "/sections/0/content/0/rows/0/cellRecords/0/paragraphs", "this cell record receives no text ..."},
        ErrorCase{"problem_in_defaults_names_the_default", R"({"defaults": {"run": {"size": "big"}},
                     "sections": [{"content": [{"type": "textBox", "width": 1, "height": 1,
                     "paragraphs": [{"runs": [{"text": "a"}]}]}]}]})",
                  "/defaults/run/size", R"(expected an integer (font size in hundredths of a point), got "big")"},
        ErrorCase{"text_is_not_a_default", R"({"defaults": {"run": {"text": "x"}}, "sections": []})",
                  "/defaults/run/text", R"(unknown field "text" in the run defaults; known fields: ...)"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The whole file is checked: every problem in file order, a bad default once however many objects
// use it, and reading stops at the limit.
TEST(Problems, AreAllReportedInFileOrderUpToTheLimit) {
    // Five mistakes: an unknown top-level field, a bad default size, a number as text, a rule line
    // without its length, and a misspelt field. The default applies to several runs but is
    // expected once, at its own path.
    const std::string json = R"({"extra": 1, "defaults": {"run": {"size": "big"}}, "sections": [{"content": [
        {"type": "textBox", "width": 1, "height": 1, "paragraphs": [{"runs": [{"text": "a"}, {"text": 5}]}]},
        {"type": "ruleLine"},
        {"type": "textBox", "width": 1, "height": 1, "paragraphs": [{"runs": [{"text": "b", "szie": 1}]}]}]}]})";
    try {
        ParseLayout(json, {});
        ADD_FAILURE() << "accepted";
    } catch (const LayoutErrors& e) {
        // Collected into one list so that a single comparison covers the number of problems, their
        // paths and their order.
        std::vector<std::string> paths;
        for (const LayoutProblem& p : e.problems()) paths.push_back(p.path);
        EXPECT_EQ(paths, (std::vector<std::string>{
                             "/extra", "/defaults/run/size", "/sections/0/content/0/paragraphs/0/runs/1/text",
                             "/sections/0/content/1", "/sections/0/content/2/paragraphs/0/runs/0/szie"}));
        EXPECT_FALSE(e.stoppedAtLimit());
    }
    LayoutOptions options;
    // The same text has five problems, so a limit of 2 has to cut the list short and set the mark
    // that says so.
    options.errorLimit = 2;
    try {
        ParseLayout(json, {}, options);
        ADD_FAILURE() << "accepted";
    } catch (const LayoutErrors& e) {
        EXPECT_EQ(e.problems().size(), 2u);
        EXPECT_TRUE(e.stoppedAtLimit());
    }
}

// Warnings: a font size below one point (once per path), and one space between runs (once a file).
TEST(Warnings, NameValuesThatAreAlmostCertainlyMistakes) {
    const Layout layout = ParseLayout(InTextBox(R"({"runs": [{"text": "a", "size": 12}, {"text": " ", "size": 1200},
        {"text": "b", "size": 1200}]}, {"runs": [{"text": "c"}, {"text": " ", "size": 900}]}, {"runs": [{"text": " ",
        "size": 900}]})"),
                                      {});
    ASSERT_EQ(layout.warnings.size(), 2u);
    EXPECT_EQ(layout.warnings[0].path, "/sections/0/content/0/paragraphs/0/runs/0/size");
    // Hundredths of a point: 12 / 100 = 0.12 pt. The suggestion is the number read as whole
    // points, 12 * 100 = 1200.
    EXPECT_EQ(layout.warnings[0].message, "size is in hundredths of a point: 12 gives 0.12 pt; did you mean 1200?");
    // Points at the run as a whole, not at its text field, unlike the size warning, which names
    // the field.
    EXPECT_EQ(layout.warnings[1].path, "/sections/0/content/0/paragraphs/0/runs/1");
    EXPECT_NE(layout.warnings[1].message.find("a run of exactly one space is written at 1 pt"), std::string::npos);
    // A size given in the defaults is reported once, at the default.
    const Layout fromDefaults = ParseLayout(
        R"({"defaults": {"run": {"size": 10}}, "sections": [{"content": [{"type": "textBox", "width": 1, "height": 1,
            "paragraphs": [{"runs": [{"text": "a"}, {"text": "b"}]}]}]}]})",
        {});
    // Both runs take the size 10 from the defaults, yet one warning is expected.
    ASSERT_EQ(fromDefaults.warnings.size(), 1u);
    EXPECT_EQ(fromDefaults.warnings[0].path, "/defaults/run/size");
}

}  // namespace

namespace {

// A problem's line: malformed JSON says what and where first; a long path is cut at both ends.
TEST(ProblemLines, PutTheCauseFirstAndShortenLongPaths) {
    std::string deep;
    // Adds one digit per component, running from 0 to 9 over and over. The last one is 99999 % 10
    // = 9, which is why the shortened path ends in /6/7/8/9.
    for (int i = 0; i < 100000; ++i) deep += "/" + std::to_string(i % 10);
    const std::string longKey = "/" + std::string(300, 'k');
    struct Case {
        std::string path, message, line;
    };
    // Malformed JSON puts the path last, in brackets; the other messages follow their path. A path
    // that is too long keeps its first four and last four components and gains a count: of the
    // nine in the last case only d is dropped. A single key is cut to 40 characters by itself,
    // without a count.
    const Case cases[] = {
        {"/sections/0", "malformed JSON at line 3, column 25: unexpected ','",
         "malformed JSON at line 3, column 25: unexpected ',' (at /sections/0)"},
        {"/sections/0/pageWidth", "expected an integer", "/sections/0/pageWidth: expected an integer"},
        {"/sections/0/x", "warning: odd", "/sections/0/x: warning: odd"},
        {deep, "malformed JSON at line 1, column 200001: end of input",
         "malformed JSON at line 1, column 200001: end of input (at /0/1/2/3/.../6/7/8/9 (100000 components))"},
        {longKey, "unknown field", "/" + std::string(40, 'k') + "...: unknown field"},
        {"/a" + longKey + "/b/c/d/e/f/g/h", "x",
         "/a/" + std::string(40, 'k') + ".../b/c/.../e/f/g/h (9 components): x"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, since all of them run in the same loop on the same
        // line.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProblemLine(c.path, c.message), c.line);
    }
}

}  // namespace
