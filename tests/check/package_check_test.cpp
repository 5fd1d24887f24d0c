// The package checker finds each kind of problem it claims to (check/package_check.h): every
// case starts from a sound package (the hand-written sample beside the schemas) and breaks one
// thing, then expects exactly the problems listed, in the order the checker reports them.
#include "check/package_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/command.h"
#include "support/package_check.h"
#include "support/schema.h"
#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

using Entries = std::vector<ZipInput>;

// Looks a part up by its exact, case-sensitive name and hands back a reference into the vector, so
// it must not be kept across a push_back or erase. An unknown name throws, which fails the test,
// instead of letting a case run with nothing changed.
ZipInput& Entry(Entries& entries, std::string_view name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const ZipInput& e) { return e.name == name; });
    if (it == entries.end()) throw std::runtime_error("no sample entry " + std::string(name));
    return *it;
}

// Changes only the first occurrence of the text, so a pattern must be specific enough to hit the
// intended place first. An empty replacement deletes the text.
void Replace(Entries& entries, std::string_view name, std::string_view from, std::string_view to) {
    std::string& data = Entry(entries, name).data;
    const std::size_t at = data.find(from);
    // A pattern that no longer occurs in the sample throws here. Without this, a case would check
    // an unbroken package, and one that expects no problems would pass without testing anything.
    if (at == std::string::npos) throw std::runtime_error(std::string(name) + " lacks " + std::string(from));
    data.replace(at, from.size(), to);
}

void Remove(Entries& entries, std::string_view name) {
    // Entry returns a reference to an element in the vector's contiguous storage, so its address
    // minus data() is the element's index. Later entries move down by one, which keeps the archive
    // order of the rest.
    entries.erase(entries.begin() + (&Entry(entries, name) - entries.data()));
}

constexpr char kTypes[] = "[Content_Types].xml";
// Must match the sample's own markup byte for byte, because Replace searches for it literally.
// Cases delete it to leave the image without a content type, since the sample has no Default for
// png, or repeat it to get a duplicate.
constexpr char kImageOverride[] = R"(<Override PartName="/ppt/media/image1.png" ContentType="image/png"/>)";
constexpr char kSlideRels[] = "ppt/slides/_rels/slide1.xml.rels";
constexpr char kSlideType[] = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr char kLayoutType[] = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
constexpr char kPresPropsType[] = "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml";
// The namespace in braces, as it stands before an element name in the checker's messages: kPml
// followed by "sld" gives the full name of the slide root.
constexpr char kPml[] = "{http://schemas.openxmlformats.org/presentationml/2006/main}";

// A second table on the sample slide: a graphic frame whose grid has two columns, with the given rows.
void AddTable(Entries& e, const std::string& rows) {
    // Inserting before the end tag of the shape tree makes the frame its last child. The sample
    // slide already holds a table, so the checker numbers this one 2, and the table cases expect
    // "table 2". The rows go in as raw markup and have to be well-formed themselves.
    Replace(e, "ppt/slides/slide1.xml", "</p:spTree>",
            R"(<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id="90" name="Table"/><p:cNvGraphicFramePr/><p:nvPr/>)"
            R"(</p:nvGraphicFramePr><p:xfrm><a:off x="0" y="0"/><a:ext cx="100" cy="100"/></p:xfrm><a:graphic>)"
            R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/table"><a:tbl><a:tblGrid>)"
            R"(<a:gridCol w="50"/><a:gridCol w="50"/></a:tblGrid>)" +
                rows + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:spTree>");
}

// One case: the name becomes part of the test name, apply breaks the unzipped entries in place,
// and problems lists what the checker must then say. An empty list means that the changed package
// is still sound.
struct Mutation {
    const char* name;
    std::function<void(Entries&)> apply;
    std::vector<std::string> problems;  // each reported problem, in order, contains its text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Mutation. Without it a failing case would be shown as a dump of the object's bytes.
void PrintTo(const Mutation& c, std::ostream* os) {
    *os << c.name;
}

// Lets a case give just the telling part of each message. A short text such as
// "[Content_Types].xml: line " accepts any schema error in that part, so that the test does not
// depend on the validator's wording.
std::vector<testing::Matcher<const std::string&>> Containing(const std::vector<std::string>& texts) {
    std::vector<testing::Matcher<const std::string&>> matchers;
    for (const std::string& t : texts) matchers.push_back(HasSubstr(t));
    return matchers;
}

class CheckPackageOf : public testing::TestWithParam<Mutation> {};

TEST_P(CheckPackageOf, SamplePackage) {
    // Each case changes its own set of entries, so no mutation can leak into the next one.
    Entries entries = SamplePackageEntries();
    GetParam().apply(entries);
    // The always-on check and the table rules alone: the strict profile has its own cases
    // (tests/api/strict_profile_test.cpp).
    const check::PackageReport report = check::CheckPackageBytes(BuildZip(entries), {&Schemas(), true, true, false});
    // ElementsAreArray compares count and order as well as text. An unexpected extra problem
    // therefore fails a case just as a missing one does, which is why many mutations below also
    // repair the side effects of their change.
    EXPECT_THAT(report.problems, ElementsAreArray(Containing(GetParam().problems)));
}

// The last argument builds the test name from the Mutation's name, so names must be unique and
// consist of letters, digits and underscores. GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(
    Mutations, CheckPackageOf,
    testing::Values(
        // Sound packages.
        Mutation{"unchanged", [](Entries&) {}, {}},
        Mutation{"target_differs_in_case",
                 [](Entries& e) { Replace(e, kSlideRels, "../media/image1.png", "../MEDIA/Image1.PNG"); },
                 {}},
        Mutation{
            "external_target",
            [](Entries& e) {
                // The target is not a part of the archive. With TargetMode="External" it must not
                // be looked up there, so no problem is expected.
                Replace(
                    e, kSlideRels, "</Relationships>",
                    R"(<Relationship Id="hl1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.org/x" TargetMode="External"/></Relationships>)");
            },
            {}},
        // The archive.
        Mutation{"folder_entry",
                 [](Entries& e) {
                     // The trailing slash together with empty data makes this a folder entry in
                     // the ZIP sense.
                     e.push_back({"ppt/extra/", ""});
                 },
                 {"ppt/extra/: a folder entry, not a part"}},
        Mutation{"same_part_twice_in_other_case",
                 [](Entries& e) {
                     // Part names are compared without regard to case, so this is a second
                     // slide1.xml. The temporary holds its own copy of the data before push_back
                     // can reallocate the vector, so the reference from Entry is not used after it
                     // goes stale.
                     e.push_back({"PPT/Slides/Slide1.xml", Entry(e, "ppt/slides/slide1.xml").data});
                 },
                 {"PPT/Slides/Slide1.xml: names the same part as \"ppt/slides/slide1.xml\""}},
        Mutation{"content_types_not_first",
                 [](Entries& e) { std::rotate(e.begin(), e.begin() + 1, e.end()); },
                 {"[Content_Types].xml: not the first entry of the archive (the first is \"_rels/.rels\")"}},
        // Content types.
        Mutation{"content_types_missing",
                 [](Entries& e) { Remove(e, kTypes); },
                 {"[Content_Types].xml: missing: no part has a content type"}},
        Mutation{"part_without_content_type",
                 [](Entries& e) { Replace(e, kTypes, kImageOverride, ""); },
                 {"ppt/media/image1.png: has no content type (no Override, and no Default for extension \"png\")"}},
        Mutation{"override_for_absent_part",
                 [](Entries& e) {
                     // The Override is itself valid against the schema, so the absent part is the
                     // single problem.
                     Replace(e, kTypes, "</Types>",
                             std::string(R"(<Override PartName="/ppt/slides/slide7.xml" ContentType=")") + kSlideType +
                                 "\"/></Types>");
                 },
                 {"[Content_Types].xml: an Override names /ppt/slides/slide7.xml, which is not in the package"}},
        Mutation{"override_twice",
                 [](Entries& e) { Replace(e, kTypes, kImageOverride, std::string(kImageOverride) + kImageOverride); },
                 {"[Content_Types].xml: the Override for \"/ppt/media/image1.png\" is listed twice"}},
        Mutation{"override_name_without_slash",
                 [](Entries& e) {
                     // Only the missing slash is reported. The name is not looked up as a part as
                     // well, although the package holds no x.xml either.
                     Replace(e, kTypes, "</Types>",
                             R"(<Override PartName="x.xml" ContentType="application/x"/></Types>)");
                 },
                 {"[Content_Types].xml: an Override without a PartName starting with '/'"}},
        Mutation{"default_twice",
                 [](Entries& e) {
                     // One added Default is enough for a duplicate, because the sample already
                     // declares the extension in lower case and extensions are compared without
                     // regard to case. The message quotes the spelling of the second entry.
                     Replace(e, kTypes, "</Types>", R"(<Default Extension="XML" ContentType="text/xml"/></Types>)");
                 },
                 {"[Content_Types].xml: the Default for extension \"XML\" is listed twice"}},
        Mutation{"default_without_content_type",
                 [](Entries& e) { Replace(e, kTypes, "</Types>", R"(<Default Extension="bin"/></Types>)"); },
                 {"[Content_Types].xml: a Default without Extension or ContentType",
                  "[Content_Types].xml: line 1: Element '{http://schemas.openxmlformats.org/package/2006/"
                  "content-types}Default': The attribute 'ContentType' is required but missing."}},
        Mutation{"unexpected_element_in_types",
                 [](Entries& e) { Replace(e, kTypes, "</Types>", "<Extra/></Types>"); },
                 {"[Content_Types].xml: unexpected element {http://schemas.openxmlformats.org/package/2006/"
                  "content-types}Extra",
                  "[Content_Types].xml: line "}},  // the schema agrees
        // Relationships.
        Mutation{"missing_target",
                 [](Entries& e) {
                     // Both steps are needed for a single problem. Removing only the image would
                     // leave its Override naming an absent part, which is a problem of its own, as
                     // override_for_absent_part shows.
                     Remove(e, "ppt/media/image1.png");
                     Replace(e, kTypes, kImageOverride, "");
                 },
                 {"ppt/slides/_rels/slide1.xml.rels: the relationship \"prId1\" targets /ppt/media/image1.png, which "
                  "is not in the package"}},
        Mutation{"dangling_relationship",
                 [](Entries& e) { Replace(e, kSlideRels, "../media/image1.png", "../media/image9.png"); },
                 {"ppt/slides/_rels/slide1.xml.rels: the relationship \"prId1\" targets /ppt/media/image9.png",
                  "ppt/media/image1.png: no relationship targets this part"}},
        Mutation{"unreached_part",
                 [](Entries& e) { Replace(e, kSlideRels, "../media/image1.png", "../slideLayouts/slideLayout1.xml"); },
                 {"ppt/media/image1.png: no relationship targets this part"}},
        Mutation{"unreferenced_slide",
                 [](Entries& e) {
                     // The copied slide gets an Override with the slide type but no relationship
                     // from the presentation, so being unreachable is all that is wrong with it.
                     e.push_back({"ppt/slides/slide2.xml", Entry(e, "ppt/slides/slide1.xml").data});
                     Replace(e, kTypes, "</Types>",
                             std::string(R"(<Override PartName="/ppt/slides/slide2.xml" ContentType=")") + kSlideType +
                                 "\"/></Types>");
                 },
                 {"ppt/slides/slide2.xml: no relationship targets this part"}},
        Mutation{"duplicate_relationship_id",
                 [](Entries& e) { Replace(e, kSlideRels, "Id=\"prId1\"", "Id=\"slId1\""); },
                 {"ppt/slides/_rels/slide1.xml.rels: the relationship id \"slId1\" is used twice",
                  "ppt/slides/_rels/slide1.xml.rels: line 1: Element '{http://schemas.openxmlformats.org/package/2006/"
                  "relationships}Relationship', attribute 'Id': 'slId1' is not a valid value of the atomic type "
                  "'xs:ID'."}},
        Mutation{"target_above_the_root",
                 [](Entries& e) { Replace(e, kSlideRels, "../media/image1.png", "../../../media/image1.png"); },
                 {"ppt/slides/_rels/slide1.xml.rels: the relationship \"prId1\" has the unusable target "
                  "\"../../../media/image1.png\"",
                  "ppt/media/image1.png: no relationship targets this part"}},
        Mutation{"relationship_without_target",
                 [](Entries& e) { Replace(e, kSlideRels, R"( Target="../media/image1.png")", ""); },
                 {"ppt/slides/_rels/slide1.xml.rels: a Relationship without Id, Type or Target",
                  "ppt/media/image1.png: no relationship targets this part",
                  "ppt/slides/_rels/slide1.xml.rels: line "}},  // the schema agrees
        Mutation{"relationships_without_source",
                 [](Entries& e) {
                     // The copied relationships still resolve, since slide9.xml would lie in the
                     // same folder as slide1.xml and "../media/image1.png" leads to the same
                     // image. What remains is that their source part does not exist.
                     e.push_back({"ppt/slides/_rels/slide9.xml.rels", Entry(e, kSlideRels).data});
                 },
                 {"ppt/slides/_rels/slide9.xml.rels: holds the relationships of ppt/slides/slide9.xml, which is not "
                  "in the package"}},
        Mutation{"relationships_outside_a_rels_folder",
                 [](Entries& e) {
                     // Relationships of ppt/slides/slide1.xml belong in ppt/slides/_rels/. Here
                     // the same file lies beside the slide, so its folder gives it away.
                     e.push_back({"ppt/slides/slide1.xml.rels", Entry(e, kSlideRels).data});
                 },
                 {"ppt/slides/slide1.xml.rels: a relationship part outside a \"_rels\" folder"}},
        Mutation{"package_relationships_missing",
                 [](Entries& e) { Remove(e, "_rels/.rels"); },
                 {"_rels/.rels: missing: the package has no relationships",
                  "docProps/core.xml: no relationship targets this part",
                  "ppt/presentation.xml: no relationship targets this part"}},
        Mutation{
            "no_office_document",
            [](Entries& e) { Replace(e, "_rels/.rels", "relationships/officeDocument\"", "relationships/other\""); },
            {"_rels/.rels: no officeDocument relationship: a reader cannot find the presentation"}},
        // XML parts.
        Mutation{"not_well_formed",
                 [](Entries& e) {
                     // Half of the document leaves elements open, so parsing fails wherever the
                     // cut falls. The expected text stops before the line number for that reason.
                     // No schema problem follows for a part that cannot be parsed.
                     std::string& p = Entry(e, "ppt/presentation.xml").data;
                     p.resize(p.size() / 2);
                 },
                 {"ppt/presentation.xml: not well-formed XML: line "}},
        Mutation{"undeclared_prefix",
                 [](Entries& e) {
                     // The sample's root element is self-closing and ends with this namespace
                     // declaration. The replacement opens it, adds a child whose prefix q is bound
                     // nowhere, and closes the root again, so the undeclared prefix is the only
                     // error.
                     Replace(e, "ppt/presProps.xml", "core-properties\"/>",
                             "core-properties\"><q:x/></p:presentationPr>");
                 },
                 {"ppt/presProps.xml: not well-formed XML: line 2: Namespace prefix q on x is not defined"}},
        Mutation{"document_type_declaration",
                 [](Entries& e) {
                     // The declaration is legal XML and names the right root, so the parser
                     // accepts it. The problem comes from the checker's own rule against document
                     // types.
                     Replace(e, "ppt/presProps.xml", "<p:presentationPr",
                             "<!DOCTYPE p:presentationPr><p:presentationPr");
                 },
                 {"ppt/presProps.xml: has a document type declaration"}},
        Mutation{"schema_violation",
                 [](Entries& e) { Replace(e, "ppt/slides/slide1.xml", "<p:cSld>", "<p:cSld><p:bogus/>"); },
                 {"ppt/slides/slide1.xml: line 3: Element '{http://schemas.openxmlformats.org/presentationml/2006/"
                  "main}bogus': This element is not expected"}},
        Mutation{"wrong_root_for_content_type",
                 [](Entries& e) {
                     // Relabels presProps.xml as a slide and leaves its content alone, so the root
                     // element contradicts the content type.
                     Replace(e, kTypes, std::string("ContentType=\"") + kPresPropsType + "\"",
                             std::string("ContentType=\"") + kSlideType + "\"");
                 },
                 {std::string("ppt/presProps.xml: the root element is ") + kPml + "presentationPr, but " + kSlideType +
                  " requires " + kPml + "sld"}},
        Mutation{"wrong_root_for_part_name",
                 [](Entries& e) {
                     // Content type and root element change together and agree with each other.
                     // That gets the part past the content type's root check and leaves the rule
                     // tied to the part name as the one that objects.
                     Replace(e, kTypes, std::string("ContentType=\"") + kSlideType + "\"",
                             std::string("ContentType=\"") + kLayoutType + "\"");
                     // Start and end tag must both be renamed, or the part would no longer be
                     // well-formed and another problem would be reported instead.
                     Replace(e, "ppt/slides/slide1.xml", "<p:sld ", "<p:sldLayout ");
                     Replace(e, "ppt/slides/slide1.xml", "</p:sld>", "</p:sldLayout>");
                 },
                 {std::string("ppt/slides/slide1.xml: the root element is ") + kPml +
                  "sldLayout, but the part name requires p:sld " + kPml + "sld"}},
        Mutation{"unknown_xml_content_type",
                 [](Entries& e) {
                     // A type ending in +xml still marks the part as XML, so having no schema for
                     // it is reported, not passed over.
                     Replace(e, kTypes, std::string("ContentType=\"") + kPresPropsType + "\"",
                             "ContentType=\"application/vnd.example+xml\"");
                 },
                 {"ppt/presProps.xml: no schema for the content type application/vnd.example+xml"}},
        Mutation{"xml_part_name_without_schema",
                 [](Entries& e) {
                     // Takes a copy, not a reference, because the entry is erased on the next
                     // line.
                     const std::string props = Entry(e, "ppt/presProps.xml").data;
                     Remove(e, "ppt/presProps.xml");
                     e.push_back({"ppt/props.xml", props});
                     // The Override and the relationship must follow the rename. Otherwise the
                     // checker would also report an Override and a relationship to an absent part,
                     // and a new part that nothing targets.
                     Replace(e, kTypes, "/ppt/presProps.xml", "/ppt/props.xml");
                     Replace(e, "ppt/_rels/presentation.xml.rels", "presProps.xml", "props.xml");
                 },
                 {"ppt/props.xml: no schema is mapped to the part name"}},
        // Images (with image signatures).
        Mutation{"image_bytes_of_another_kind",
                 [](Entries& e) { Entry(e, "ppt/media/image1.png").data = "GIF89a not a png"; },
                 {"ppt/media/image1.png: the content type is image/png but the bytes are not a PNG, BMP or JPEG "
                  "image"}},
        // Tables that office software asks to repair (the schemas allow them).
        Mutation{"sound_table_with_a_row_span",
                 [](Entries& e) {
                     // Row 1 has a cell spanning two rows plus a normal one. Row 2 keeps a vMerge
                     // placeholder under the span plus a normal one. Both rows thus hold 2 cells
                     // for 2 columns, because covered cells still count.
                     AddTable(e, R"(<a:tr h="50"><a:tc rowSpan="2"/><a:tc/></a:tr><a:tr h="50"><a:tc vMerge="1"/>)"
                                 R"(<a:tc/></a:tr>)");
                 },
                 {}},
        Mutation{"table_row_with_a_cell_too_many",
                 [](Entries& e) { AddTable(e, R"(<a:tr h="50"><a:tc/><a:tc/><a:tc/></a:tr>)"); },
                 {"ppt/slides/slide1.xml: table 2, row 1 has 3 cells for a grid of 2 columns"}},
        Mutation{"table_row_with_a_cell_too_few",
                 [](Entries& e) { AddTable(e, R"(<a:tr h="50"><a:tc/></a:tr>)"); },
                 {"ppt/slides/slide1.xml: table 2, row 1 has 1 cells for a grid of 2 columns"}},
        Mutation{"table_cell_spanning_past_the_grid",
                 [](Entries& e) { AddTable(e, R"(<a:tr h="50"><a:tc/><a:tc gridSpan="2"/></a:tr>)"); },
                 {"ppt/slides/slide1.xml: table 2, row 1, cell 2 spans 2 columns, past the grid of 2"}},
        Mutation{"table_row_span_past_the_last_row",
                 [](Entries& e) { AddTable(e, R"(<a:tr h="50"><a:tc rowSpan="2"/><a:tc/></a:tr>)"); },
                 {"ppt/slides/slide1.xml: table 2, row 1, cell 1 spans 2 rows, but the table ends after row 1"}},
        Mutation{"jpeg_bytes_as_png",
                 [](Entries& e) { Entry(e, "ppt/media/image1.png").data = "\xFF\xD8\xFF\xE0 jpeg"; },
                 {"ppt/media/image1.png: the content type is image/png but the bytes are a JPEG image"}}),
    [](const testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

// The table rules run only when asked for: fuzzers send any table.
TEST(CheckPackage, ChecksTablesOnlyWithTheTableRules) {
    Entries entries = SamplePackageEntries();
    AddTable(entries, R"(<a:tr h="50"><a:tc/><a:tc/><a:tc/></a:tr>)");
    const std::string zip = BuildZip(entries);
    // The third member switches the table rules. The same bytes are checked twice with only that
    // flag changed, so the difference in the result comes from it alone.
    EXPECT_THAT(check::CheckPackageBytes(zip, {&Schemas(), true, false}).problems, IsEmpty());
    EXPECT_THAT(check::CheckPackageBytes(zip, {&Schemas(), true, true}).problems,
                ElementsAre(HasSubstr("table 2, row 1 has 3 cells for a grid of 2 columns")));
}

TEST(CheckPackage, ReportsUnreadablePackages) {
    EXPECT_THAT(CheckPackage("not a zip"), ElementsAre(HasSubstr("not a readable ZIP archive")));
    // A file that cannot be opened is reported as a problem in the list, like any other, and does
    // not throw.
    EXPECT_THAT(CheckPackageFile("/nonexistent/x.pptx"), ElementsAre(HasSubstr("cannot open")));
    TempDir dir;
    WriteFile(dir / "text.pptx", "plain text");
    // The file variant also puts the file's name in the message, which the check on plain bytes
    // above has no way to know.
    EXPECT_THAT(CheckPackageFile(dir / "text.pptx"),
                ElementsAre(AllOf(HasSubstr("text.pptx"), HasSubstr("not a readable ZIP archive"))));
}

TEST(CheckPackage, CountsThePartsAndTheValidatedXml) {
    const Entries entries = SamplePackageEntries();
    const check::PackageReport report = check::CheckPackageBytes(BuildZip(entries), {&Schemas()});
    EXPECT_THAT(report.problems, IsEmpty());
    // Each archive entry counts as a part here, including [Content_Types].xml and the relationship
    // parts.
    EXPECT_EQ(report.parts, entries.size());
    EXPECT_EQ(report.xmlPartsValidated, entries.size() - 1);  // all but the image
}

// Without a schema set and image signatures (the fuzzers' checks) a schema violation and bytes
// that are no image pass, and the rest still runs.
TEST(CheckPackage, ChecksTheStructureWithoutSchemasAndImageSignatures) {
    Entries entries = SamplePackageEntries();
    // The extra element is well-formed and its prefix is declared, so only schema validation could
    // object to it.
    Replace(entries, "ppt/slides/slide1.xml", "<p:cSld>", "<p:cSld><p:bogus/>");
    Entry(entries, "ppt/media/image1.png").data = "not an image";
    // A default CheckOptions has no schema set and does not look at image signatures, which is
    // what lets both changes above pass.
    check::CheckOptions options;
    options.strict = false;
    const check::PackageReport valid = check::CheckPackageBytes(BuildZip(entries), options);
    EXPECT_THAT(valid.problems, IsEmpty());
    EXPECT_EQ(valid.xmlPartsValidated, 0u);
    // Added on top of the two tolerated changes. The single expected problem shows that the
    // content type rule needs neither schemas nor signatures.
    Replace(entries, kTypes, kImageOverride, "");
    EXPECT_THAT(check::CheckPackageBytes(BuildZip(entries), options).problems,
                ElementsAre(HasSubstr("ppt/media/image1.png: has no content type")));
}

// A schema folder that does not hold the schema set is one problem; the other checks still run.
TEST(CheckPackageFully, ReportsASchemaFolderWithoutSchemas) {
    TempDir dir;
    Entries entries = SamplePackageEntries();
    Replace(entries, kTypes, kImageOverride, "");
    // The package is written into the same folder that is passed as the schema folder below. The
    // folder therefore exists and is not empty, but lacks the two files the message names.
    WriteFile(dir / "sample.pptx", BuildZip(entries));
    const check::PackageReport report = check::CheckPackageFully(dir / "sample.pptx", dir.path());
    // The first matcher is a plain string and so must equal the whole message, while the others
    // match parts. The missing Override causes two problems here: the image has no content type,
    // and the relationship of type image then breaks the [rel-type] rule.
    EXPECT_THAT(report.problems,
                ElementsAre("schemas: " + dir.path().string() + " does not hold pptx.xsd and catalog.xml",
                            HasSubstr("ppt/media/image1.png: has no content type"),
                            AllOf(HasSubstr("ppt/slides/slide1.xml: the relationship \"prId1\" of type image"),
                                  HasSubstr("[rel-type]"))));
    // The failed schema load leaves validation off altogether; no XML part is counted as
    // validated.
    EXPECT_EQ(report.xmlPartsValidated, 0u);
}

TEST(CheckPackageFully, ValidatesAndChecksImageSignatures) {
    TempDir dir;
    Entries entries = SamplePackageEntries();
    WriteFile(dir / "sample.pptx", BuildZip(entries));
    const check::PackageReport sound = check::CheckPackageFully(dir / "sample.pptx", SchemaDir());
    EXPECT_THAT(sound.problems, IsEmpty());
    // As in the count test above, everything but the image is validated, which proves that the
    // schemas were really loaded and that the empty problem list is not due to skipped validation.
    EXPECT_EQ(sound.xmlPartsValidated, entries.size() - 1);
    Replace(entries, "ppt/slides/slide1.xml", "<p:cSld>", "<p:cSld><p:bogus/>");
    Entry(entries, "ppt/media/image1.png").data = "not an image";
    WriteFile(dir / "broken.pptx", BuildZip(entries));
    // The signature problem comes before the schema error although the slide was changed first:
    // the order follows the checker's passes, not the order of the changes.
    EXPECT_THAT(check::CheckPackageFully(dir / "broken.pptx", SchemaDir()).problems,
                ElementsAre(HasSubstr("ppt/media/image1.png: the content type is image/png"),
                            HasSubstr("ppt/slides/slide1.xml: line 3: Element")));
}

TEST(PackageIsValid, PrintsEveryProblemOnItsOwnLine) {
    EXPECT_TRUE(PackageIsValid(SamplePackage()));
    Entries entries = SamplePackageEntries();
    // Two changes give three problems. Deleting the Override costs the image its content type and
    // also breaks the rule for its image relationship; the rotation on the next line adds the
    // third.
    Replace(entries, kTypes, kImageOverride, "");
    // Moves the first entry, [Content_Types].xml, to the end of the archive and makes the second
    // one first.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    const testing::AssertionResult result = PackageIsValid(BuildZip(entries));
    EXPECT_FALSE(result);
    // The heading carries the count, and each problem follows on a new line indented by two
    // spaces. The leading "\n  " in these expectations is what checks the layout.
    EXPECT_THAT(result.message(), HasSubstr("3 package problem(s):\n  [Content_Types].xml: not the first entry"));
    EXPECT_THAT(result.message(), HasSubstr("\n  ppt/media/image1.png: has no content type"));
    EXPECT_THAT(result.message(), HasSubstr("\n  ppt/slides/slide1.xml: the relationship \"prId1\" of type image"));
}

TEST(PackageFileIsValid, ReadsThePackageFromAFile) {
    TempDir dir;
    WriteFile(dir / "sample.pptx", SamplePackage());
    EXPECT_TRUE(PackageFileIsValid(dir / "sample.pptx"));
}

struct TargetCase {
    // The part that owns the relationship; an empty string stands for the package itself, whose
    // targets are relative to the root.
    const char* source;
    const char* target;
    // The part name without a leading slash, as it appears in the archive, or nullopt when the
    // target names no part inside the package.
    std::optional<std::string> resolved;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.target;
}

class ResolveTargetOf : public testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTargetOf, Relationship) {
    EXPECT_EQ(ResolveTarget(GetParam().source, GetParam().target), GetParam().resolved);
}

// Targets resolve against the source's folder: from ppt/slides, "../media/image1.png" climbs to
// ppt and gives ppt/media/image1.png. A leading slash starts at the root, %20 is decoded, and
// query and fragment are dropped. From ppt/slides two ".." reach the root, so a third is refused;
// ".." from ppt/a.xml ends on the root itself, which is no part. Without a name generator the
// cases are numbered by position, so inserting one renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveTargetOf,
    testing::Values(TargetCase{"", "ppt/presentation.xml", "ppt/presentation.xml"},
                    TargetCase{"ppt/presentation.xml", "slides/slide1.xml", "ppt/slides/slide1.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png"},
                    TargetCase{"ppt/slides/slide1.xml", "/docProps/core.xml", "docProps/core.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "./../slideLayouts/x.xml", "ppt/slideLayouts/x.xml"},
                    TargetCase{"ppt/a.xml", "b%20c.xml#frag", "ppt/b c.xml"},
                    TargetCase{"ppt/a.xml", "b.xml?query", "ppt/b.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "../../../x.xml", std::nullopt},
                    TargetCase{"ppt/a.xml", "..", std::nullopt}, TargetCase{"ppt/a.xml", "", std::nullopt}));

}  // namespace
}  // namespace pptx::test
