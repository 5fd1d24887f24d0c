// The package check finds each kind of problem it claims to: every case starts from a sound
// package (the hand-written sample beside the schemas) and breaks one thing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include <zip.h>

#include "package_check.h"

namespace fs = std::filesystem;
using pptx::replay::CheckPackage;
using pptx::replay::PackageReport;

namespace {

using Parts = std::map<std::string, std::string>;  // part name -> bytes

// Reads the sample into memory, so that a case can break its own copy and leave the files on disk
// as they are. Directories are skipped and get no entry of their own.
Parts SamplePackage() {
    Parts parts;
    const fs::path root = fs::path(PPTX_TEST_SCHEMA_DIR) / "samples" / "pptx";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // Binary mode, because the sample includes an image whose bytes must arrive unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The key is the path below the root with forward slashes, which is the form of a name
        // inside a ZIP archive.
        parts[fs::relative(entry.path(), root).generic_string()] = bytes.str();
    }
    return parts;
}

// Changes the first occurrence only. A part that is not in the map makes at() throw, which fails
// the test.
void Replace(Parts& parts, const std::string& part, const std::string& from, const std::string& to) {
    std::string& text = parts.at(part);
    const auto at = text.find(from);
    // Without this check, an edit that no longer matches the sample would end in an exception from
    // replace. ASSERT leaves only this function, so the calling test runs on with the part
    // unedited.
    ASSERT_NE(at, std::string::npos) << from << " not in " << part;
    text.replace(at, from.size(), to);
}

// The archive refers to the bytes in parts and reads them when it is closed, so parts must stay
// unchanged until this function returns.
void WriteZip(const Parts& parts, const fs::path& path) {
    int error = 0;
    // ZIP_TRUNCATE drops the content of a file already there, so no entries of an earlier run can
    // mix with the new ones.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    // [Content_Types].xml first, as packages have it.
    std::vector<const Parts::value_type*> order;
    // Collects pointers to the map's entries and so copies no part. They stay valid because the
    // map is not changed here.
    for (const auto& p : parts) {
        if (p.first == "[Content_Types].xml")
            order.insert(order.begin(), &p);
        else
            order.push_back(&p);
    }
    for (const auto* p : order) {
        // The final 0 tells libzip not to free the buffer, which belongs to the map. Once added,
        // the source itself belongs to the archive.
        zip_source_t* source = zip_source_buffer(archive, p->second.data(), p->second.size(), 0);
        ASSERT_GE(zip_file_add(archive, p->first.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    // The file is written here and not by the calls above, so the result has to be checked for
    // write errors.
    ASSERT_EQ(zip_close(archive), 0);
}

struct BrokenCase {
    const char* name;
    // Edits the parts in memory before they are packed, so it can also remove a part or cut one
    // short.
    std::function<void(Parts&)> breakIt;
    std::string problem;  // one reported problem contains this
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class PackageCheck : public testing::TestWithParam<BrokenCase> {
protected:
    // Packs the parts, checks the file and deletes it before returning. The tests judge the report
    // afterwards, so a failed expectation leaves no file behind.
    PackageReport Check(const Parts& parts) {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterized test contains a slash, as in
        // ReportsTheBrokenThing/no_content_types, which would be taken for a directory in the
        // path.
        for (char& c : test) c = c == '/' ? '_' : c;
        const fs::path name =
            fs::temp_directory_path() / ("replay-check-" + std::to_string(::getpid()) + "-" + test + ".pptx");
        WriteZip(parts, name);
        PackageReport report = CheckPackage(name, PPTX_TEST_SCHEMA_DIR);
        fs::remove(name);
        return report;
    }
};

// A plain test may use the parameterized fixture as long as it does not call GetParam(). It shows
// that the sample has no problems before the cases below break it.
TEST_F(PackageCheck, FindsNothingWrongWithASoundPackage) {
    const Parts parts = SamplePackage();
    const PackageReport report = Check(parts);
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    EXPECT_EQ(report.parts, parts.size());
    EXPECT_EQ(report.xmlPartsValidated, parts.size() - 1);  // all but the image
}

// One edit can cause more than one problem, so the case passes if any of them contains the
// expected text. The others are listed when it fails.
TEST_P(PackageCheck, ReportsTheBrokenThing) {
    Parts parts = SamplePackage();
    GetParam().breakIt(parts);
    const PackageReport report = Check(parts);
    std::string all;
    bool found = false;
    for (const std::string& p : report.problems) {
        all += "\n  " + p;
        found = found || p.find(GetParam().problem) != std::string::npos;
    }
    EXPECT_TRUE(found) << "expected a problem containing: " << GetParam().problem << "\nreported:" << all;
}

// Serves two cases: as the type of a slide that does not exist, and as a wrong type for the
// presentation properties.
const char* const kSlideType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";

INSTANTIATE_TEST_SUITE_P(
    Replay, PackageCheck,
    testing::Values(
        BrokenCase{"override_without_part",
                   [](Parts& p) {
                       // The closing tag is replaced by a new entry plus the tag, which adds an
                       // element at the end of the list and keeps the XML well-formed.
                       Replace(p, "[Content_Types].xml", "</Types>",
                               std::string("<Override PartName=\"/ppt/slides/slide2.xml\" ContentType=\"") +
                                   kSlideType + "\"/></Types>");
                   },
                   "[Content_Types].xml: an Override names /ppt/slides/slide2.xml, which is not in the package"},
        BrokenCase{"part_without_content_type",
                   [](Parts& p) {
                       Replace(p, "[Content_Types].xml",
                               "<Override PartName=\"/ppt/media/image1.png\" ContentType=\"image/png\"/>", "");
                   },
                   "ppt/media/image1.png: has no content type"},
        BrokenCase{"dangling_relationship",
                   [](Parts& p) {
                       Replace(p, "ppt/slides/_rels/slide1.xml.rels", "../media/image1.png", "../media/image9.png");
                   },
                   "ppt/slides/_rels/slide1.xml.rels: the relationship \"prId1\" targets /ppt/media/image9.png, which "
                   "is not in the package"},
        BrokenCase{"unreached_part",
                   [](Parts& p) {
                       // Points the image's relationship at the slide layout, which leaves the
                       // image in the package with nothing that leads to it.
                       Replace(p, "ppt/slides/_rels/slide1.xml.rels", "../media/image1.png",
                               "../slideLayouts/slideLayout1.xml");
                   },
                   "ppt/media/image1.png: no relationship targets this part"},
        BrokenCase{"duplicate_relationship_id",
                   [](Parts& p) { Replace(p, "ppt/slides/_rels/slide1.xml.rels", "Id=\"prId1\"", "Id=\"slId1\""); },
                   "the relationship id \"slId1\" is used twice"},
        BrokenCase{"schema_violation",
                   [](Parts& p) { Replace(p, "ppt/slides/slide1.xml", "<p:cSld>", "<p:cSld><p:bogus/>"); },
                   "Element '{http://schemas.openxmlformats.org/presentationml/2006/main}bogus': This element is not "
                   "expected"},
        BrokenCase{"wrong_root_for_content_type",
                   [](Parts& p) {
                       // The part itself stays as it was and only its declared type changes, so
                       // the problem has to come from comparing its root element with that type.
                       Replace(
                           p, "[Content_Types].xml",
                           "PartName=\"/ppt/presProps.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presProps+xml\"",
                           std::string("PartName=\"/ppt/presProps.xml\" ContentType=\"") + kSlideType + "\"");
                   },
                   "ppt/presProps.xml: the root element is "
                   "{http://schemas.openxmlformats.org/presentationml/2006/main}presentationPr"},
        BrokenCase{"not_well_formed",
                   [](Parts& p) { p.at("ppt/presentation.xml").resize(p.at("ppt/presentation.xml").size() / 2); },
                   "ppt/presentation.xml: not well-formed XML"},
        BrokenCase{
            "image_bytes_of_another_kind", [](Parts& p) { p.at("ppt/media/image1.png") = "GIF89a not a png"; },
            "ppt/media/image1.png: the content type is image/png but the bytes are not a PNG, BMP or JPEG image"},
        BrokenCase{
            "no_office_document",
            [](Parts& p) { Replace(p, "_rels/.rels", "relationships/officeDocument\"", "relationships/other\""); },
            "_rels/.rels: no officeDocument relationship"},
        BrokenCase{"no_content_types", [](Parts& p) { p.erase("[Content_Types].xml"); },
                   "[Content_Types].xml: missing"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

TEST(PackageCheckFile, ReportsAFileThatIsNotAnArchive) {
    const fs::path path = fs::temp_directory_path() / ("replay-check-text-" + std::to_string(::getpid()) + ".pptx");
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // check opens the file.
    std::ofstream(path) << "plain text";
    const PackageReport report = CheckPackage(path, PPTX_TEST_SCHEMA_DIR);
    fs::remove(path);
    // Exactly one problem: a file that cannot be opened as an archive is not also reported for the
    // parts it lacks. The assertion also protects the index in the next line.
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("not a readable ZIP archive"), std::string::npos) << report.problems[0];
}

}  // namespace
