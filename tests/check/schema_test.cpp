/*
 * Checks which root element a part name calls for, and whether a part's bytes satisfy the schema
 * behind that name. The name lookup runs over a fixed table of cases, while the validation tests
 * read sample files from the schema folder, so a file added to the extra or invalid samples
 * becomes a test by itself. Those samples carry their part name in a leading comment, which ties
 * each file to its schema. The remaining tests pin the wording and the number of the reported
 * errors.
 */
#include "support/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/command.h"
#include "support/zip_builder.h"

namespace pptx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Sample files name the part they stand for on their first line: "<!-- part: NAME; ...".
std::string PartNameOf(const std::string& bytes) {
    // A marker that is missing or not at offset 0 gives an empty name, and so does a missing
    // semicolon. If the marker is absent, the second search starts at npos and finds nothing
    // either. For "<!-- part: ppt/a.xml; x" the marker takes 11 characters and the semicolon is at
    // 20, so the name is the 9 characters between.
    const std::string marker = "<!-- part: ";
    const std::size_t start = bytes.find(marker);
    const std::size_t end = bytes.find(';', start);
    if (start != 0 || end == std::string::npos) return "";
    return bytes.substr(marker.size(), end - marker.size());
}

// Runs while gtest builds its parameter lists, before the first test. Directory iteration has no
// defined order, so sorting keeps the order of the tests the same on every machine.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SchemaDir() / "samples" / folder)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// gtest accepts only letters, digits and underscores in a parameter name, so
// "slide-offset-missing-y.xml" becomes "slide_offset_missing_y_xml". Names must stay unique: two
// files that differ in punctuation alone would collide.
std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct RootCase {
    const char* partName;
    const char* root;  // nullptr: no schema
};

// gtest finds this overload through the namespace of RootCase and shows the part name in its
// output instead of the raw bytes of the struct.
void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.partName;
}

class ExpectedRootOf : public testing::TestWithParam<RootCase> {};

TEST_P(ExpectedRootOf, PartName) {
    const std::optional<RootElement> root = ExpectedRoot(GetParam().partName);
    if (GetParam().root == nullptr) {
        // The streamed message is evaluated only when the expectation fails, which is when root
        // holds a value, so an empty optional is not dereferenced here.
        EXPECT_FALSE(root.has_value()) << root->display;
    } else {
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(root->display, GetParam().root);
    }
}

// Besides the plain names, the table covers a leading slash, upper case and names without a
// number. A deeper folder or an empty base name ("ppt/slides/.xml") must give no root.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpectedRootOf,
    testing::Values(RootCase{"[Content_Types].xml", "Types"}, RootCase{"_rels/.rels", "Relationships"},
                    RootCase{"ppt/slides/_rels/slide1.xml.rels", "Relationships"},
                    RootCase{"docProps/core.xml", "cp:coreProperties"},
                    RootCase{"/ppt/presentation.xml", "p:presentation"},
                    RootCase{"ppt/presProps.xml", "p:presentationPr"}, RootCase{"PPT/SLIDES/SLIDE12.XML", "p:sld"},
                    RootCase{"ppt/slideLayouts/slideLayout3.xml", "p:sldLayout"},
                    RootCase{"ppt/slideMasters/slideMaster.xml", "p:sldMaster"},
                    RootCase{"ppt/theme/theme.xml", "a:theme"}, RootCase{"ppt/tableStyles.xml", "a:tblStyleLst"},
                    RootCase{"ppt/slides/deeper/slide1.xml", nullptr}, RootCase{"ppt/slides/.xml", nullptr},
                    RootCase{"ppt/media/image1.png", nullptr}, RootCase{"ppt/unknown.xml", nullptr},
                    RootCase{"customXml/item1.xml", nullptr}));

class ValidSample : public testing::TestWithParam<std::string> {};

TEST_P(ValidSample, Validates) {
    const std::string bytes = ReadFile(SchemaDir() / "samples" / "extra" / GetParam());
    EXPECT_TRUE(PartIsValid(PartNameOf(bytes), bytes));
}

INSTANTIATE_TEST_SUITE_P(Extra, ValidSample, testing::ValuesIn(FilesIn("extra")), TestName);

TEST(ValidatePart, AcceptsEveryPartOfTheSamplePackage) {
    for (const ZipInput& part : SamplePackageEntries()) {
        // Images have no schema, so validating one by name could not succeed.
        if (part.name.ends_with(".png")) continue;
        EXPECT_TRUE(PartIsValid(part.name, part.data));
    }
}

class InvalidSample : public testing::TestWithParam<std::string> {};

TEST_P(InvalidSample, IsRejected) {
    const std::string bytes = ReadFile(SchemaDir() / "samples" / "invalid" / GetParam());
    const std::string partName = PartNameOf(bytes);
    // Without a schema, ValidatePart would report that none is mapped, and a sample with a
    // mistyped part name would pass as rejected for the wrong reason.
    ASSERT_TRUE(ExpectedRoot(partName).has_value()) << partName;
    EXPECT_THAT(ValidatePart(partName, bytes), Not(IsEmpty()));
}

INSTANTIATE_TEST_SUITE_P(Invalid, InvalidSample, testing::ValuesIn(FilesIn("invalid")), TestName);

TEST(ValidatePart, NamesTheKindOfDefect) {
    const auto invalid = [](const char* file) { return ReadFile(SchemaDir() / "samples" / "invalid" / file); };
    // ElementsAre with one matcher also demands that nothing else is reported, so a wrong root
    // must not bring follow-on errors with it.
    EXPECT_THAT(ValidatePart("ppt/slides/slide1.xml", invalid("slide-with-layout-root.xml")),
                ElementsAre(HasSubstr("root element is {http://schemas.openxmlformats.org/presentationml/2006/main}"
                                      "sldLayout, expected p:sld")));
    EXPECT_THAT(ValidatePart("ppt/slides/slide1.xml", invalid("slide-not-well-formed.xml")),
                ElementsAre(HasSubstr("not well-formed")));
    // Contains allows further messages beside this one, but the line number and the attribute name
    // must stand in the same message.
    EXPECT_THAT(ValidatePart("ppt/slides/slide1.xml", invalid("slide-offset-missing-y.xml")),
                Contains(AllOf(HasSubstr("line "), HasSubstr("'y'"))));
}

TEST(ValidatePart, MatchesPartNamesCaseInsensitively) {
    const std::string slide = ReadFile(SchemaDir() / "samples" / "pptx" / "ppt" / "slides" / "slide1.xml");
    EXPECT_THAT(ValidatePart("/PPT/Slides/Slide1.XML", slide), IsEmpty());
    // The same bytes fail under a layout name, which shows that the name chooses the schema.
    EXPECT_THAT(ValidatePart("ppt/slideLayouts/slideLayout1.xml", slide),
                ElementsAre(HasSubstr("expected p:sldLayout")));
}

TEST(ValidatePart, RejectsPartNamesWithoutSchema) {
    EXPECT_THAT(ValidatePart("ppt/unknown.xml", "<a/>"), ElementsAre(HasSubstr("no schema is mapped")));
}

TEST(ValidatePart, RejectsDocumentTypeDeclarations) {
    const std::string presProps = ReadFile(SchemaDir() / "samples" / "pptx" / "ppt" / "presProps.xml");
    const std::size_t root = presProps.find("<p:presentationPr");
    ASSERT_NE(root, std::string::npos);
    // The declaration goes directly before the root element, where XML allows it, so the part
    // stays well-formed and the declaration itself is what gets reported.
    const std::string withDoctype = presProps.substr(0, root) + "<!DOCTYPE p:presentationPr>" + presProps.substr(root);
    EXPECT_THAT(ValidatePart("ppt/presProps.xml", withDoctype), ElementsAre("has a document type declaration"));
}

TEST(PartIsValid, ListsEveryError) {
    const std::string bytes = ReadFile(SchemaDir() / "samples" / "invalid" / "slide-with-layout-root.xml");
    const testing::AssertionResult result = PartIsValid("ppt/slides/slide1.xml", bytes);
    EXPECT_FALSE(result);
    // Pins the layout of the message: a heading with the part name, then the error on a new line,
    // indented by two spaces.
    EXPECT_THAT(result.message(), HasSubstr("ppt/slides/slide1.xml is not valid:\n  root element"));
}

}  // namespace
}  // namespace pptx::test
