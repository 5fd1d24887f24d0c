/*
 * Tests the package checker by damaging a valid sample package and comparing the problems it
 * reports. A test takes the sample entries, edits them in memory, zips them with BuildZip and
 * passes the bytes to CheckPackage. The table of mutations holds changes that give one problem or
 * none; the tests after it cover several problems at once, unreadable input, the assertion
 * wrappers and target resolution.
 */
#include "support/package_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/command.h"
#include "support/schema.h"
#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using Entries = std::vector<ZipInput>;

// The reference points into entries and may become invalid once an entry is added or removed.
ZipInput& Entry(Entries& entries, std::string_view name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ZipInput& e) { return e.name == name; });
    if (it == entries.end()) throw std::runtime_error("no sample entry " + std::string(name));
    return *it;
}

// Changes only the first occurrence of from, and throws when there is none, so a mutation that no
// longer fits the sample fails loudly instead of leaving the package valid.
void Replace(Entries& entries, std::string_view name, std::string_view from, std::string_view to) {
    std::string& data = Entry(entries, name).data;
    const std::size_t at = data.find(from);
    if (at == std::string::npos) throw std::runtime_error(std::string(name) + " lacks " + std::string(from));
    data.replace(at, from.size(), to);
}

void Remove(Entries& entries, std::string_view name) {
    // Entry returns a reference to an element of the vector, so subtracting data() from its
    // address gives the index.
    entries.erase(entries.begin() + (&Entry(entries, name) - entries.data()));
}

constexpr char kTypes[] = "[Content_Types].xml";
constexpr char kImageOverride[] = R"(<Override PartName="/ppt/media/image1.png" ContentType="image/png"/>)";
constexpr char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";

struct Mutation {
    const char* name;
    std::function<void(Entries&)> apply;
    const char* problem;  // the one problem reported; nullptr: the package stays valid
};

void PrintTo(const Mutation& c, std::ostream* os) {
    *os << c.name;
}

class CheckPackageOf : public testing::TestWithParam<Mutation> {};

TEST_P(CheckPackageOf, SamplePackage) {
    Entries entries = SamplePackageEntries();
    GetParam().apply(entries);
    const std::vector<std::string> problems = CheckPackage(BuildZip(entries));
    if (GetParam().problem == nullptr) {
        EXPECT_THAT(problems, IsEmpty());
    } else {
        // ElementsAre with one matcher also fails when a second problem is reported, so a mutation
        // must cause no side effects.
        EXPECT_THAT(problems, ElementsAre(HasSubstr(GetParam().problem)));
    }
}

// The last argument names each test after Mutation::name, so the names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Mutations, CheckPackageOf,
    testing::Values(
        Mutation{"unchanged", [](Entries&) {}, nullptr},
        Mutation{"target_differs_in_case",
                 [](Entries& e) { Replace(e, kSlideRels, "../media/image1.png", "../MEDIA/Image1.PNG"); }, nullptr},
        Mutation{
            "external_target",
            [](Entries& e) {
                // The closing tag is replaced by the new relationship plus the closing tag, which
                // appends it as the last child.
                Replace(
                    e, kSlideRels, "</Relationships>",
                    R"(<Relationship Id="hl1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/x" TargetMode="External"/></Relationships>)");
            },
            nullptr},
        Mutation{"missing_target",
                 [](Entries& e) {
                     // Dropping the Override along with the image matters: left behind, it would
                     // name an absent part and give a second problem.
                     Remove(e, "ppt/media/image1.png");
                     Replace(e, kTypes, kImageOverride, "");
                 },
                 "ppt/slides/_rels/slide1.xml.rels: relationship \"prId1\" targets \"../media/image1.png\" "
                 "(ppt/media/image1.png), which is not in the package"},
        Mutation{"part_without_content_type", [](Entries& e) { Replace(e, kTypes, kImageOverride, ""); },
                 "ppt/media/image1.png has no content type (no Override, and no Default for extension \"png\")"},
        Mutation{
            "override_for_absent_part",
            [](Entries& e) {
                Replace(
                    e, kTypes, "</Types>",
                    R"(<Override PartName="/ppt/slides/slide7.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>)");
            },
            "Override names \"/ppt/slides/slide7.xml\", which is not in the package"},
        Mutation{"content_types_not_first", [](Entries& e) { std::rotate(e.begin(), e.begin() + 1, e.end()); },
                 "[Content_Types].xml is not the first entry of the archive (the first is \"_rels/.rels\")"},
        Mutation{"content_types_missing", [](Entries& e) { Remove(e, kTypes); }, "[Content_Types].xml is missing"},
        Mutation{"relationships_without_source",
                 [](Entries& e) {
                     // The braces copy the data into a new ZipInput before push_back can move the
                     // entries, so the reference from Entry is still valid when read. The new file
                     // lies in the same folder as the original, so its relative targets still
                     // resolve and only the source part is missing.
                     e.push_back({"ppt/slides/_rels/slide9.xml.rels", Entry(e, kSlideRels).data});
                 },
                 "ppt/slides/_rels/slide9.xml.rels: its source part \"ppt/slides/slide9.xml\" is not in the package"},
        Mutation{
            "unreferenced_part",
            [](Entries& e) {
                // The new part gets an Override so that the missing relationship stays the only
                // problem.
                e.push_back({"ppt/slides/slide2.xml", Entry(e, "ppt/slides/slide1.xml").data});
                Replace(
                    e, kTypes, "</Types>",
                    R"(<Override PartName="/ppt/slides/slide2.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/></Types>)");
            },
            "ppt/slides/slide2.xml is not the target of any relationship"},
        Mutation{"invalid_slide",
                 [](Entries& e) { Replace(e, "ppt/slides/slide1.xml", "<p:cSld>", "<p:cSld><p:bogus/>"); },
                 "ppt/slides/slide1.xml: line "},
        Mutation{"same_part_twice_in_other_case",
                 [](Entries& e) {
                     // Part names are compared without regard to case, so this copy clashes with
                     // slide1 although the two ZIP entry names differ.
                     e.push_back({"PPT/Slides/Slide1.xml", Entry(e, "ppt/slides/slide1.xml").data});
                 },
                 "\"ppt/slides/slide1.xml\" and \"PPT/Slides/Slide1.xml\" name the same part"}),
    [](const testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

TEST(CheckPackage, ReportsDuplicateRelationshipIds) {
    Entries entries = SamplePackageEntries();
    Replace(entries, "ppt/_rels/presentation.xml.rels", R"(Id="tId")", R"(Id="msId")");
    // Contains, unlike ElementsAre, accepts other problems beside the duplicate.
    EXPECT_THAT(CheckPackage(BuildZip(entries)),
                Contains("ppt/_rels/presentation.xml.rels: duplicate relationship Id \"msId\""));
}

TEST(CheckPackage, ReportsTargetsAboveThePackageRoot) {
    Entries entries = SamplePackageEntries();
    // From ppt/slides the first ".." reaches ppt, the second the package root, and the third would
    // leave it. The image then has no usable relationship, which accounts for the second problem.
    Replace(entries, kSlideRels, "../media/image1.png", "../../../media/image1.png");
    EXPECT_THAT(CheckPackage(BuildZip(entries)),
                ElementsAre("ppt/slides/_rels/slide1.xml.rels: relationship \"prId1\" has the unusable Target "
                            "\"../../../media/image1.png\"",
                            "ppt/media/image1.png is not the target of any relationship"));
}

TEST(CheckPackage, ReportsMissingPackageRelationships) {
    Entries entries = SamplePackageEntries();
    Remove(entries, "_rels/.rels");
    // Only the two parts that the package relationships pointed to become unreferenced. Parts
    // named by ppt/_rels/presentation.xml.rels still count as targets, although no relationship
    // leads to presentation.xml any more.
    EXPECT_THAT(CheckPackage(BuildZip(entries)),
                ElementsAre("_rels/.rels (the package relationships) is missing",
                            "docProps/core.xml is not the target of any relationship",
                            "ppt/presentation.xml is not the target of any relationship"));
}

TEST(CheckPackage, ReportsUnreadablePackages) {
    EXPECT_THAT(CheckPackage("not a zip"), ElementsAre(HasSubstr("not a readable ZIP archive")));
    EXPECT_THAT(CheckPackageFile("/nonexistent/x.pptx"), ElementsAre(HasSubstr("cannot open")));
}

TEST(PackageIsValid, PrintsEveryProblemOnItsOwnLine) {
    EXPECT_TRUE(PackageIsValid(SamplePackage()));
    Entries entries = SamplePackageEntries();
    Replace(entries, kTypes, kImageOverride, "");
    // Moves [Content_Types].xml to the end, which leaves "_rels/.rels" first and adds a second
    // problem to the missing content type.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    const testing::AssertionResult result = PackageIsValid(BuildZip(entries));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.message(), HasSubstr("2 package problem(s):\n  [Content_Types].xml is not the first entry"));
    EXPECT_THAT(result.message(), HasSubstr("\n  ppt/media/image1.png has no content type"));
}

TEST(PackageFileIsValid, ReadsThePackageFromAFile) {
    TempDir dir;
    WriteFile(dir / "sample.pptx", SamplePackage());
    EXPECT_TRUE(PackageFileIsValid(dir / "sample.pptx"));
}

// source is the part that owns the relationship, empty for the package itself; resolved is nullopt
// when the target cannot name a part.
struct TargetCase {
    const char* source;
    const char* target;
    std::optional<std::string> resolved;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.target;
}

class ResolveTargetOf : public testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTargetOf, Relationship) {
    EXPECT_EQ(ResolveTarget(GetParam().source, GetParam().target), GetParam().resolved);
}

// Targets resolve against the folder of source: "../media/image1.png" from ppt/slides goes up to
// ppt and gives ppt/media/image1.png. A leading slash starts at the root and is dropped from the
// result. "b%20c.xml#frag" is percent-decoded and loses its fragment. The target ".." from
// ppt/a.xml arrives at the root, which is no part, so it gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTargetOf,
    testing::Values(TargetCase{"", "ppt/presentation.xml", "ppt/presentation.xml"},
                    TargetCase{"ppt/presentation.xml", "slides/slide1.xml", "ppt/slides/slide1.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png"},
                    TargetCase{"ppt/slides/slide1.xml", "/docProps/core.xml", "docProps/core.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "./../slideLayouts/x.xml", "ppt/slideLayouts/x.xml"},
                    TargetCase{"ppt/a.xml", "b%20c.xml#frag", "ppt/b c.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "../../../x.xml", std::nullopt},
                    TargetCase{"ppt/a.xml", "..", std::nullopt}));

}  // namespace
}  // namespace pptx::test
