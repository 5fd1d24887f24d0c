// The call frame: one document in progress, the error convention, output targets and the
// complete package an empty document gives.
#include <cstdio>
#include <fstream>
#include <functional>

#include "api_test_util.h"
#include "support/package_check.h"

namespace pptx::test {
namespace {

// Binary mode keeps every byte as stored, which the byte-for-byte comparisons below depend on. A
// path that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns the raw status of std::system, not the exit code of the command, so callers only compare
// it with 0. All output is discarded; a check that needs the output has to open its own pipe.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

using LifecycleTest = ApiTest;

TEST_F(LifecycleTest, EmptyDocumentIsACompleteValidPackage) {
    Create();
    PackageReader package = Generate();
    EXPECT_TRUE(PackageFileIsValid(path_));

    // The order of the entries matters here, not just their presence: the content types part comes
    // first and the package relationships second. The ASSERT stops the test before an index could
    // run past a shorter list.
    std::vector<std::string> order = package.NamesInArchiveOrder();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "[Content_Types].xml");
    EXPECT_EQ(order[1], "_rels/.rels");
    for (const char* part : {"ppt/presentation.xml", "ppt/slideMasters/slideMaster.xml", "ppt/theme/theme.xml",
                             "ppt/presProps.xml", "docProps/core.xml"}) {
        EXPECT_TRUE(package.Has(part)) << part;
    }

    XmlDoc presentation = Part(package, "ppt/presentation.xml");
    EXPECT_EQ(presentation.Count("/p:presentation/p:sldIdLst/p:sldId"), 0);
    // No section was added, so this is the size a presentation gets without any page. The
    // attributes are in EMU, 12700 to the point: 4416425 / 12700 = 347.75 points wide and 5611495
    // / 12700 = 441.85 points high.
    EXPECT_EQ(presentation.Attr("/p:presentation/p:sldSz", "cx"), "4416425");
    EXPECT_EQ(presentation.Attr("/p:presentation/p:sldSz", "cy"), "5611495");
    XmlDoc master = Part(package, "ppt/slideMasters/slideMaster.xml");
    EXPECT_EQ(master.Count("/p:sldMaster/p:sldLayoutIdLst/*"), 0);
    XmlDoc core = Part(package, "docProps/core.xml");
    // Both times are compared with a fixed literal, so the test holds only while the library's
    // clock is pinned and not the wall clock.
    EXPECT_EQ(core.String("/cp:coreProperties/dcterms:created"), "2025-12-22T19:30:00Z");
    EXPECT_EQ(core.String("/cp:coreProperties/dcterms:modified"), "2025-12-22T19:30:00Z");
}

TEST_F(LifecycleTest, IndependentReadersAcceptThePackage) {
    Create();
    const std::u16string title = u"Readers";
    _DOCPROPS props{title.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr};
    AddDocInfo(&props);
    Generate();
    const std::string p = path_.string();
    // Each external reader is optional: where the tool is not installed its check is skipped and
    // the test still passes.
    if (Shell("command -v unzip") == 0) {
        EXPECT_EQ(Shell("unzip -tq '" + p + "'"), 0);
    }
    if (Shell("command -v python3") == 0) {
        // testzip() returns the name of the first damaged entry, or None when all checksums match,
        // so the script exits with 0 only for an intact archive.
        EXPECT_EQ(Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                        "sys.exit(1 if z.testzip() else 0)\" '" +
                        p + "'"),
                  0);
    }
    if (Shell("command -v file") == 0) {
        // Shell() throws output away, so the description is read through a pipe. If nothing can be
        // read, out stays empty and the search below fails.
        FILE* pipe = popen(("file -b '" + p + "'").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256] = {};
        std::string out = std::fgets(line, sizeof line, pipe) != nullptr ? line : "";
        pclose(pipe);
        EXPECT_NE(out.find("PowerPoint 2007+"), std::string::npos) << out;
    }
}

TEST_F(LifecycleTest, SameCallsAndTimeGiveIdenticalBytes) {
    // Calls CreateOOXMLDocument directly in order to vary its integer argument, and therefore sets
    // path_ itself. The bytes are returned by value, so the second run may reuse the file name.
    auto write = [this](int unused) {
        path_ = TempPath("same.pptx");
        std::u16string p = U16(path_.string());
        EXPECT_TRUE(CreateOOXMLDocument(p.c_str(), unused));
        _SECTIONFORMAT page = Page();
        AddSection(&page);
        AddTextBoxWithText(Box(720, 720, 4000, 800), {u"Same bytes"});
        ExitSection();
        Generate();
        return ReadFile(path_);
    };
    // The integer argument of CreateOOXMLDocument is not used.
    std::string first = write(0);
    std::string second = write(7);
    EXPECT_EQ(first, second);
}

// Every function with a body, called without a document in progress.
struct NoDocumentCase {
    // Names the failing function in the test output, since all cases share one expectation.
    const char* name;
    std::function<void()> call;
};

TEST_F(LifecycleTest, CallsWithoutDocumentThrowTheErrorValue) {
    // Static storage lets the lambdas in the table use these records without a capture.
    static _SECTIONFORMAT page = Page();
    static _BOX box = Box(0, 0, 100, 100);
    static _PARAGRAPHFORMAT para = Para();
    static _CHARFORMAT run = Char();
    static _TABLEFORMAT table{};
    static _TABLEROWFORMAT row{};
    static _PICTUREFORMAT picture{};
    static _RuleLine rule{};
    static _DOCPROPS props{};
    static unsigned char bytes[4] = {1, 2, 3, 4};
    const NoDocumentCase cases[] = {
        {"GenerateOOXMLDocument", [] { GenerateOOXMLDocument(); }},
        {"AddSection", [] { AddSection(&page); }},
        {"ExitSection", [] { ExitSection(); }},
        {"SetPageColor", [] { SetPageColor(0); }},
        {"AddDocInfo", [] { AddDocInfo(&props); }},
        {"AddTextBox", [] { AddTextBox(&box); }},
        {"AddTextBoxFinished", [] { AddTextBoxFinished(); }},
        {"AddParagraph", [] { AddParagraph(&para); }},
        {"ExitParagraph", [] { ExitParagraph(); }},
        {"AddTextRun", [] { AddTextRun(u"x", &run); }},
        {"AddTable", [] { AddTable(&table); }},
        {"AddTableRow", [] { AddTableRow(&row); }},
        {"ExitCell", [] { ExitCell(); }},
        {"ExitTable", [] { ExitTable(); }},
        {"AddPicture", [] { AddPicture(&picture); }},
        {"AddPictureStream", [] { AddPictureStream(bytes, sizeof bytes, IMF_FORMAT_PNG); }},
        {"AddRuleLine", [] { AddRuleLine(&rule); }},
    };
    for (const NoDocumentCase& c : cases) {
        // Every case starts from a document that was created and properly ended, so a failure in
        // one case cannot influence the next.
        Create();
        GenerateOOXMLDocument();  // ends the document
        EXPECT_ZATERR(c.call()) << c.name;
    }
    // The next document succeeds.
    Create();
    EXPECT_TRUE(PackageIsValid(Generate().Bytes()));
}

TEST_F(LifecycleTest, EmptyCallsSucceedWithoutDocument) {
    // No Create() comes first: unlike the functions in the table above, these accept a call with
    // no document in progress.
    EXPECT_NO_THROW({
        AddHeader(LE_WHEREVISIBLE_ALL);
        AddFooter(LE_WHEREVISIBLE_EVEN);
        ExitHeader();
        ExitFooter();
        SetEndSection();
        SetHeaderEvenOdd(true);
    });
}

TEST_F(LifecycleTest, FailureDiscardsTheDocumentAndTheNextStartsClean) {
    Create();
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    _BOX box = Box(0, 0, 1000, 1000);
    AddTextBox(&box);
    EXPECT_ZATERR(ExitCell());               // wrong kind of open element
    EXPECT_ZATERR(GenerateOOXMLDocument());  // the document is gone

    Create();
    // This expected failure discards the new document as well, which is why another Create()
    // follows before the real content.
    EXPECT_ZATERR(AddTextBox(&box));  // the stack was emptied: no open section
    Create();
    AddSection(&page);
    AddTextBoxWithText(Box(720, 720, 2000, 400), {u"After a failure"});
    ExitSection();
    PackageReader package = Generate();
    EXPECT_TRUE(PackageIsValid(package.Bytes()));
    EXPECT_EQ(Part(package, "ppt/slides/slide1.xml").String("//a:t"), "After a failure");
}

TEST_F(LifecycleTest, SecondCreateDiscardsTheUnfinishedDocument) {
    Create("first.pptx");
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    // Kept before the second Create() moves path_ on to the new file.
    auto first = path_;
    Create("second.pptx");
    PackageReader package = Generate();
    // The section was added to the first document, so none of it may appear in the second.
    EXPECT_EQ(Part(package, "ppt/presentation.xml").Count("//p:sldId"), 0);
    // The discarded document's file holds a well-formed archive without a presentation.
    PackageReader discarded = PackageReader::FromFile(first);
    EXPECT_TRUE(discarded.Has("[Content_Types].xml"));
    EXPECT_FALSE(discarded.Has("ppt/presentation.xml"));
}

TEST_F(LifecycleTest, UnopenableTargetReturnsFalseAndGenerateFails) {
    const std::u16string missingDir = u"/nonexistent-pptxexport-dir/out.pptx";
    EXPECT_FALSE(CreateOOXMLDocument(missingDir.c_str(), 0));
    _SECTIONFORMAT page = Page();
    EXPECT_TRUE(AddSection(&page));  // the document exists, without a package
    EXPECT_ZATERR(GenerateOOXMLDocument());
    EXPECT_FALSE(CreateOOXMLDocument(nullptr, 0));
    EXPECT_FALSE(CreateOOXMLDocument(u"", 0));
    EXPECT_ZATERR(GenerateOOXMLDocument());
}

TEST_F(LifecycleTest, FullDeviceIsReportedAsFailure) {
    // On Linux this device opens normally but refuses every write for lack of space, so creation
    // succeeds and the failure shows only when the package is delivered.
    EXPECT_TRUE(CreateOOXMLDocument(u"/dev/full", 0));  // not a file: the memory image
    EXPECT_FALSE(GenerateOOXMLDocument());
    EXPECT_ZATERR(GenerateOOXMLDocument());  // the document ended either way
}

TEST_F(LifecycleTest, MemoryImageDeliversExactlyTheArchive) {
    // The tests that send a memory image to a file all have an asterisk in the file name, and the
    // other targets here have none. Keep it when renaming.
    auto path = TempPath("memory*target.pptx");
    std::u16string p = U16(path.string());
    ASSERT_TRUE(CreateOOXMLDocument(p.c_str(), 0));
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    AddTextBoxWithText(Box(720, 720, 4000, 800), {u"Through memory"});
    ExitSection();
    ASSERT_TRUE(GenerateOOXMLDocument());
    EXPECT_TRUE(PackageFileIsValid(path));  // the file holds the archive and nothing after it
}

TEST_F(LifecycleTest, PackageOutgrowingTheMemoryImageIsNotDelivered) {
    // The value 1 acts as 1 MiB here, although the key says GB; the 3 MiB picture below would
    // otherwise fit.
    ScopedSettings settings("Global.MaxOOXMLMemFileSizeGB=1\n");
    auto path = TempPath("overflow*.pptx");
    { std::ofstream(path) << "previous content"; }
    std::u16string p = U16(path.string());
    ASSERT_TRUE(CreateOOXMLDocument(p.c_str(), 0));
    _SECTIONFORMAT page = Page();
    AddSection(&page);
    // 3 MiB of incompressible bytes do not fit in 1 MiB.
    std::vector<unsigned char> image(3u << 20);
    // A 32-bit xorshift generator with a fixed seed gives the same noise on every run. The seed
    // must not be zero: the state would stay zero and the image would compress to almost nothing.
    std::uint32_t x = 2463534242u;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }
    _BOX box = Box(0, 0, 1440, 1440);
    AddTextBox(&box);
    _PICTUREFORMAT pic{};
    pic.width = pic.height = 1440;
    AddPicture(&pic);
    AddPictureStream(image.data(), image.size(), IMF_FORMAT_PNG);
    AddTextBoxFinished();
    ExitSection();
    // The calls that add the picture do not report the overflow; it surfaces here, as false and
    // not as the error value.
    EXPECT_FALSE(GenerateOOXMLDocument());
    // A package that failed must leave an existing target neither truncated nor overwritten.
    EXPECT_EQ(ReadFile(path), "previous content");
}

TEST_F(LifecycleTest, ImageOverflowingWhileThePartsAreWrittenReturnsFalse) {
    ScopedSettings settings("Global.MaxOOXMLMemFileSizeGB=1\n");
    auto path = TempPath("late-overflow*.pptx");
    std::u16string p = U16(path.string());
    ASSERT_TRUE(CreateOOXMLDocument(p.c_str(), 0));
    _SECTIONFORMAT page = Page();
    // 1048576 / 1500 is about 699 bytes, so the limit is passed once each empty slide takes more
    // than that in the archive. There is no picture, so the overflow comes from the parts
    // themselves.
    for (int i = 0; i < 1500; ++i) {  // the slide and layout parts alone pass 1 MiB
        AddSection(&page);
        ExitSection();
    }
    // Not the error value: the package could not be completed, and the caller is told so.
    EXPECT_FALSE(GenerateOOXMLDocument());
    // Nothing existed at this path before, and the failed package must not leave a partial file
    // there.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace pptx::test
