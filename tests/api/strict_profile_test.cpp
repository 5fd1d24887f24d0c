// The strict profile of the package check (check/strict_profile.h) on a package the library
// writes: two slides with text boxes, a picture and a small table. Every case breaks one thing
// with a small edit of one part, the content types or a relationship part, and expects the rule
// that forbids it to be reported, with the rule's severity.
#include <gmock/gmock.h>

#include <functional>
#include <regex>
#include <set>

#include "api_test_util.h"
#include "check/strict_profile.h"
#include "support/package_check.h"
#include "support/schema.h"
#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using Entries = std::vector<ZipInput>;

// First and last row and column are equal, so the record describes one cell without a span. The
// merged tables of the cases below are made by editing the XML instead.
TableCellRecord Cell(int row, int column) {
    TableCellRecord c{};
    c.firstRow = c.lastRow = row;
    c.firstColumn = c.column = c.lastColumn = column;
    c.cellAnchor = -1;
    c.topBorder = c.bottomBorder = c.leftBorder = c.rightBorder = Border(2, 0, 0);
    c.fillColor = 0xFF000002u;
    return c;
}

// The row is announced with all its cell records first, and the contents follow cell by cell, each
// closed by ExitCell. There must be as many texts as cellCount says, here two.
void TableRow(int row) {
    std::vector<TableCellRecord> cells{Cell(row, 0), Cell(row, 1)};
    _TABLEROWFORMAT r{};
    r.rowIndex = row;
    r.rowHeight = 400;
    r.cellCount = 2;
    // A bare pointer into the local vector, which lives until the function returns and so outlasts
    // the calls for the contents of the cells.
    r.cellRecords = cells.data();
    AddTableRow(&r);
    for (const char16_t* text : {u"left", u"right"}) {
        _PARAGRAPHFORMAT p = Para();
        AddParagraph(&p);
        _CHARFORMAT f = Sized(1000);
        AddTextRun(text, &f);
        ExitParagraph();
        ExitCell();
    }
}

// Sound() writes a package through the exported calls and returns it as editable entries; a case
// changes one of them, and Check() packs them again and runs the strict profile. The edits look
// for literal text of these parts, so a change to the document built here can leave a case without
// its target.
class StrictProfile : public ApiTest {
protected:
    // The library's package, as its entries: every rule holds before a case breaks one.
    Entries Sound() {
        Entries e;
        {
            Create();
            _SECTIONFORMAT page = Page();
            AddSection(&page);
            AddTextBoxWithText(Box(720, 720, 6000, 1440), {u"Title line", u"Second line"});
            _BOX frame = Box(720, 2880, 6000, 1440);
            AddTextBox(&frame);
            _TABLEFORMAT t{};
            // The table format holds a pointer to these widths, so they are declared in the block
            // that also contains ExitTable. Two columns of 3000 fill the frame's width of 6000.
            std::vector<std::int32_t> widths{3000, 3000};
            t.columnCount = 2;
            t.columnWidths = widths.data();
            AddTable(&t);
            TableRow(0);
            TableRow(1);
            ExitTable();
            AddTextBoxFinished();
            _PICTUREFORMAT where{};
            where.left = 720;
            where.top = 5000;
            where.width = where.height = 1440;
            _BOX box = Box(720, 5000, 1440, 1440);
            AddTextBox(&box);
            AddPicture(&where);
            // The array opens with the PNG signature but holds no image. That is enough here,
            // since the cases look at the part, its content type and its relationship.
            unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
            AddPictureStream(png, sizeof png, IMF_FORMAT_PNG);
            AddTextBoxFinished();
            ExitSection();
            // The second slide gives the presentation a second p:sldId, with id 257, which the
            // case slide_id_twice turns into another 256.
            AddSection(&page);
            AddTextBoxWithText(Box(720, 720, 6000, 1440), {u"Page two"});
            ExitSection();
            const PackageReader package = Generate();
            // Archive order is kept, so that the package built again from the entries differs from
            // the library's by the edit and not by the sequence of its parts.
            for (const std::string& name : package.NamesInArchiveOrder()) {
                e.push_back({name, package.Read(name)});
            }
        }
        return e;
    }

    // Packs the entries as they stand at the time of the call, so a test can edit, check, edit
    // again and check again on the same entries.
    static check::PackageReport Check(const Entries& entries) {
        return check::CheckPackageBytes(BuildZip(entries), {&Schemas(), false, true});
    }
};

// Returns a reference into the entry, so edits act in place; it stays valid as long as no entry is
// added or removed. An unknown name throws, so a part that was renamed makes the case fail with a
// message.
std::string& Data(Entries& entries, std::string_view name) {
    for (ZipInput& e : entries) {
        if (e.name == name) return e.data;
    }
    throw std::runtime_error("no entry " + std::string(name));
}

// Replaces the first occurrence of `from` (which must be there).
std::function<void(Entries&)> Edit(std::string part, std::string from, std::string to) {
    // The strings are captured by value because the function runs long after Edit has returned:
    // the cases are built when the suite is instantiated and applied inside the test.
    return [=](Entries& entries) {
        std::string& data = Data(entries, part);
        const std::size_t at = data.find(from);
        if (at == std::string::npos) throw std::runtime_error(part + " lacks " + from);
        data.replace(at, from.size(), to);
    };
}

// Erases from the first `from` after the first `after` up to the next `to` (`to` itself kept
// when keepTo, erased otherwise).
std::function<void(Entries&)> Cut(std::string part, std::string after, std::string from, std::string to, bool keepTo) {
    // With "<a:majorFont>", "<a:ea ", "/>" and keepTo false, the whole a:ea element of the major
    // font goes and the minor font keeps its own. With "</p:txBody>" and keepTo true, the
    // paragraphs go but the closing tag stays, so the XML remains well-formed.
    return [=](Entries& entries) {
        std::string& data = Data(entries, part);
        const std::size_t a = data.find(after);
        // A failed search passes npos on to the next step, so the single test of t covers all
        // three searches.
        const std::size_t f = a == std::string::npos ? a : data.find(from, a);
        const std::size_t t = f == std::string::npos ? f : data.find(to, f);
        if (t == std::string::npos) throw std::runtime_error(part + " lacks " + after + " ... " + from + " ... " + to);
        data.erase(f, t - f + (keepTo ? 0 : to.size()));
    };
}

// The same with a regular expression (a simple one: std::regex recurses per character), first
// match only.
std::function<void(Entries&)> EditRe(std::string part, std::string pattern, std::string to) {
    return [=](Entries& entries) {
        // The copy is kept to tell whether anything changed. A replacement that yields the same
        // text counts as no match and throws, since the case would otherwise check an unbroken
        // package.
        std::string& data = Data(entries, part);
        const std::string before = data;
        data = std::regex_replace(before, std::regex(pattern), to, std::regex_constants::format_first_only);
        if (data == before) throw std::runtime_error(part + " has no match for " + pattern);
    };
}

constexpr char kTypes[] = "[Content_Types].xml";
constexpr char kPresentation[] = "ppt/presentation.xml";
constexpr char kMaster[] = "ppt/slideMasters/slideMaster.xml";
constexpr char kSlide[] = "ppt/slides/slide1.xml";
constexpr char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";
constexpr char kTheme[] = "ppt/theme/theme.xml";
// Not a part name like the constants above but the attribute text to look for in the content
// types.
constexpr char kPng[] = R"(ContentType="image/png")";

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits and underscores. The rule is the id under which the finding has to be reported.
struct Case {
    const char* name;
    std::function<void(Entries&)> edit;
    const char* rule;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it, a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The ground for all the cases below: if a rule already fired on the unedited package, a finding
// after an edit would prove nothing about the edit.
TEST_F(StrictProfile, TheSoundPackageMeetsEveryRule) {
    EXPECT_TRUE(PackageIsValid(BuildZip(Sound())));
    const check::PackageReport report = Check(Sound());
    EXPECT_THAT(report.problems, testing::IsEmpty());
    EXPECT_THAT(report.warnings, testing::IsEmpty());
    EXPECT_THAT(report.findings, testing::IsEmpty());
}

// The table of the sound package merged into one 2x2 block the way PowerPoint writes it (its own
// package of a merged block reads so): the anchor spans both ways, the covered cells of its row
// repeat its rowSpan, those of its column its gridSpan, and each covered cell is flagged.
TEST_F(StrictProfile, AMergedBlockAsPowerPointWritesItMeetsTheTableRules) {
    Entries entries = Sound();
    std::string& slide = Data(entries, kSlide);
    std::size_t at = 0;
    // The four tags replace the plain cells in document order: row 1 cells 1 and 2, then row 2
    // cells 1 and 2. The last one is covered from both sides and carries both flags.
    for (const char* cell : {R"(<a:tc rowSpan="2" gridSpan="2">)", R"(<a:tc rowSpan="2" hMerge="1">)",
                             R"(<a:tc gridSpan="2" vMerge="1">)", R"(<a:tc hMerge="1" vMerge="1">)"}) {
        at = slide.find("<a:tc>", at);
        ASSERT_NE(at, std::string::npos);
        slide.replace(at, 6, cell);
        // Moves past the start of the new tag. Six characters are enough, because the replaced tag
        // no longer reads "<a:tc>" and cannot be found again.
        at += 6;
    }
    const check::PackageReport report = Check(entries);
    EXPECT_THAT(report.problems, testing::IsEmpty());
    EXPECT_THAT(report.findings, testing::IsEmpty());
    // Without the flags, the covered cells are named.
    for (std::string_view flag : {R"( hMerge="1")", R"( vMerge="1")"}) {
        // Each flag occurs on two cells, so the search starts over until none is left. The leading
        // space belongs to the flag, so the last cell becomes a plain "<a:tc>" again.
        for (std::size_t f = slide.find(flag); f != std::string::npos; f = slide.find(flag))
            slide.erase(f, flag.size());
    }
    const check::PackageReport unflagged = Check(entries);
    EXPECT_THAT(unflagged.problems, testing::IsEmpty());
    // ElementsAre wants exactly these four warnings in this order. The last cell appears twice:
    // row 2, cell 1 still has gridSpan 2 and reaches it from the left, and row 1, cell 2 still has
    // rowSpan 2 and reaches it from above.
    EXPECT_THAT(unflagged.warnings,
                testing::ElementsAre(testing::HasSubstr("row 1, cell 2 is covered by the span at its left"),
                                     testing::HasSubstr("row 2, cell 1 is covered by the span above it"),
                                     testing::HasSubstr("row 2, cell 2 is covered by the span at its left"),
                                     testing::HasSubstr("row 2, cell 2 is covered by the span above it")));
}

// Adds the parameter to the fixture, so that each case gets a fresh package from Sound() and sees
// no edit of another case.
class StrictRuleFires : public StrictProfile, public testing::WithParamInterface<Case> {};

TEST_P(StrictRuleFires, OnTheMutatedPackage) {
    const Case& c = GetParam();
    Entries entries = Sound();
    c.edit(entries);
    const check::PackageReport report = Check(entries);
    const check::StrictRule* rule = check::FindStrictRule(c.rule);
    // Stops the test on an id the profile does not know, before rule is dereferenced below.
    ASSERT_NE(rule, nullptr) << c.rule;
    std::vector<const check::Finding*> found;
    // Gathers just the findings of the expected rule. An edit may set off others too, and these do
    // not disturb the checks in the loop below.
    for (const check::Finding& f : report.findings) {
        if (f.rule == c.rule) found.push_back(&f);
    }
    ASSERT_FALSE(found.empty()) << "no finding of " << c.rule << "; problems:\n"
                                << testing::PrintToString(report.problems) << "\nwarnings:\n"
                                << testing::PrintToString(report.warnings);
    const bool deferred = check::IsAwaitingLibraryOutput(c.rule);
    // A held-back rule is reported as a warning even when its own severity is error, so the
    // expected severity depends on both.
    const bool error = rule->severity == check::Severity::kError && !deferred;
    for (const check::Finding* f : found) {
        EXPECT_EQ(f->deferred, deferred);
        EXPECT_EQ(f->severity, error ? check::Severity::kError : check::Severity::kWarning);
        // The finding's text must also stand in the plain list that matches its severity, for
        // callers that read problems or warnings and not findings.
        EXPECT_THAT(error ? report.problems : report.warnings, testing::Contains(f->text));
    }
    // The tests' package check fails on it either way, unless the rule is held back.
    EXPECT_EQ(Unmet(report).empty(), deferred);
}

// Edits hit the first match. Limits are crossed by one where they can be: 2147483647 is just below
// 2^31, and 914399 EMU just below an inch. In "$011" the reference is $01 and the last 1 is text,
// so the shape takes id 1, that of the tree. A gridSpan of 3 leaves the two-column grid, while one
// of 2 fits and breaks the merge flags instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictRuleFires,
    testing::Values(
        Case{"override_for_a_missing_part",
             Edit(kTypes, "</Types>", R"(<Override PartName="/ppt/none.xml" ContentType="application/xml"/></Types>)"),
             "content-type-override"},
        Case{"part_without_content_type", EditRe(kTypes, R"(<Override PartName="/ppt/media/image1.png"[^>]*/>)", ""),
             "content-type-missing"},
        Case{"relationship_id_twice", EditRe(kSlideRels, R"(Id="[^"]*")", R"(Id="slId1")"), "rel-id-unique"},
        Case{"embed_names_no_relationship", EditRe(kSlide, R"(r:embed="[^"]*")", R"(r:embed="nothing")"),
             "rel-resolves"},
        Case{"embed_names_the_layout_relationship", EditRe(kSlide, R"(r:embed="[^"]*")", R"(r:embed="slId1")"),
             "rel-type"},
        Case{"slide_id_names_the_master", EditRe(kPresentation, R"((<p:sldId id="256" r:id=")[^"]*")", "$1msId\""),
             "rel-type"},
        Case{"layout_target_typed_as_a_slide",
             Edit(kTypes, "presentationml.slideLayout+xml", "presentationml.slide+xml"), "rel-type"},
        Case{"slide_without_its_layout",
             EditRe(kSlideRels, R"(<Relationship [^>]*relationships/slideLayout"[^>]*/>)", ""), "part-rels"},
        Case{"master_without_its_theme",
             EditRe("ppt/slideMasters/_rels/slideMaster.xml.rels", R"(<Relationship [^>]*relationships/theme"[^>]*/>)",
                    ""),
             "part-rels"},
        Case{"slide_id_below_256", Edit(kPresentation, R"(<p:sldId id="256")", R"(<p:sldId id="255")"), "slide-id"},
        Case{"slide_id_twice", Edit(kPresentation, R"(<p:sldId id="257")", R"(<p:sldId id="256")"), "slide-id"},
        Case{"layout_id_of_the_master",
             EditRe(kMaster, R"(<p:sldLayoutId id="\d+")", R"(<p:sldLayoutId id="2147483648")"),
             "master-layout-id-unique"},
        Case{"master_id_below_2_to_the_31",
             Edit(kPresentation, R"(<p:sldMasterId id="2147483648")", R"(<p:sldMasterId id="2147483647")"),
             "master-layout-id"},
        Case{"shape_id_twice", EditRe(kSlide, R"((<p:sp><p:nvSpPr><p:cNvPr id=")\d+")", "$011\""), "shape-id-unique"},
        Case{"text_body_without_body_properties", EditRe(kSlide, R"(<a:bodyPr[^>]*/>)", ""), "txbody"},
        Case{"text_body_without_paragraph", Cut(kSlide, "<p:txBody>", "<a:p>", "</p:txBody>", true), "txbody"},
        Case{"text_body_without_list_style", Edit(kSlide, "<a:lstStyle/>", ""), "txbody-lststyle"},
        Case{"run_after_the_end_properties", Edit(kSlide, "<a:r>", R"(<a:endParaRPr lang="en-US"/><a:r>)"),
             "endpararpr-last"},
        Case{"background_without_effect_list", Edit(kSlide, "<a:effectLst/></p:bgPr>", "</p:bgPr>"), "bg-effect-list"},
        Case{"negative_extent", EditRe(kSlide, R"(<a:ext cx="\d+")", R"(<a:ext cx="-5")"), "value-range"},
        Case{"slide_size_below_one_inch", EditRe(kPresentation, R"(<p:sldSz cx="\d+")", R"(<p:sldSz cx="914399")"),
             "value-range"},
        Case{"font_size_past_4000_points", EditRe(kSlide, R"(<a:rPr([^>]*) sz="\d+")", R"(<a:rPr$1 sz="400001")"),
             "value-range"},
        Case{"two_line_styles", Edit(kTheme, "<a:lnStyleLst><a:ln/>", "<a:lnStyleLst>"), "theme-lists"},
        Case{"major_font_without_ea", Cut(kTheme, "<a:majorFont>", "<a:ea ", "/>", false), "theme-lists"},
        Case{"jpeg_typed_image_jpg", Edit(kTypes, kPng, R"(ContentType="image/jpg")"), "image-content-type"},
        Case{"placeholder_missing_on_the_layout", EditRe(kSlide, R"(<p:ph ([^>]*)idx="\d+")", R"(<p:ph $1idx="999")"),
             "placeholder-on-layout"},
        Case{"header_placeholder_on_a_slide", EditRe(kSlide, R"(<p:ph type="[a-zA-Z]+")", R"(<p:ph type="hdr")"),
             "placeholder-type"},
        Case{
            "row_with_a_cell_too_many",
            Edit(kSlide, "</a:tr>", "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p/></a:txBody><a:tcPr/></a:tc></a:tr>"),
            "table-grid"},
        Case{"span_past_the_grid", Edit(kSlide, "<a:tc>", R"(<a:tc gridSpan="3">)"), "table-span-grid"},
        Case{"row_span_past_the_last_row",
             [](Entries& e) {
                 std::string& slide = Data(e, kSlide);
                 // Looks for the first cell after the start of the last row. A plain Edit would
                 // change the first row, where a rowSpan of 2 still fits the two-row table. If
                 // nothing is found, replace throws on the npos position.
                 const std::size_t at = slide.find("<a:tc>", slide.rfind("<a:tr "));
                 slide.replace(at, 6, R"(<a:tc rowSpan="2">)");
             },
             "table-span-rows"},
        Case{"covered_cell_without_hmerge", Edit(kSlide, "<a:tc>", R"(<a:tc gridSpan="2">)"), "table-merge-flags"},
        Case{"hmerge_on_an_uncovered_cell", Edit(kSlide, "<a:tc>", R"(<a:tc hMerge="1">)"), "table-merge-flags"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every rule of the profile has a case above or is of the always-on check.
TEST(StrictRules, HaveUniqueIdsAndKnownHeldBackRules) {
    // insert returns false in second for an id that is already in the set, which is how a
    // duplicate shows up.
    std::set<std::string_view> ids;
    for (const check::StrictRule& r : check::StrictRules()) {
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        EXPECT_FALSE(r.summary.empty()) << r.id;
    }
    // The held-back rules are one string of ids parted by single spaces. "a b" gives a, then b;
    // after the last id no space is found and rest becomes empty, which ends the loop. With an
    // empty list the loop does not run and the test still passes.
    std::string_view rest = check::kRulesAwaitingLibraryOutput;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view id = rest.substr(0, space);
        EXPECT_NE(check::FindStrictRule(id), nullptr) << id;
        EXPECT_TRUE(check::IsAwaitingLibraryOutput(id));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    // The counter-checks: a rule outside the list is not held back, and an unknown id gives null
    // rather than some default rule.
    EXPECT_FALSE(check::IsAwaitingLibraryOutput("slide-id"));
    EXPECT_EQ(check::FindStrictRule("no-such-rule"), nullptr);
}

}  // namespace
}  // namespace pptx::test
