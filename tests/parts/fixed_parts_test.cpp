// The parts every package carries: presentation, master, theme, presentation properties and
// core properties, their relationships and content types, for a presentation without slides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "parts/presentation.h"
#include "parts_test_util.h"
#include "platform/text.h"
#include "support/command.h"
#include "support/package_check.h"
#include "support/schema.h"
#include "support/xml_compare.h"
#include "support/xml_doc.h"

namespace pptx {
namespace {

using partstest::kEpochText;
using partstest::kFiveNs;
using partstest::Relationship;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

// Common prefix of the relationship types. Tests append the last segment, such as "theme" or
// "slideMaster".
constexpr const char* kRelDoc = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The trailing space lets kFiveNs follow directly. The dc and cp prefixes used in the core part
// are not declared here, so they have to come from kFiveNs.
constexpr const char* kCoreNs =
    R"(xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )";

// Leaves the start tag open, so the caller closes it or first adds attributes of its own, as the
// theme test does with name.
std::string Decl(const std::string& rootStart) {
    return rootStart + " " + kFiveNs;
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory and sets both
// environment variables before its body runs. Nothing written by one test is there for the next.
class FixedPartsTest : public testing::Test {
protected:
    // The file name picks the target: a name with a star, like the default, goes through the
    // memory image, and a plain one is written directly. Tests that don't care about the target
    // use the default.
    test::PackageReader Write(PresentationMLPresentation& presentation, const char* name = "memory*.pptx") {
        return partstest::Generate(presentation, dir_ / name);
    }

    // SOURCE_DATE_EPOCH fixes the time of writing. Without it the created and modified values
    // could not be compared with kEpochText, and packages written at different moments could
    // differ.
    partstest::ScopedEnv epoch_{"SOURCE_DATE_EPOCH", partstest::kEpoch};
    partstest::ScopedEnv settings_{"PPTXEXPORT_SETTINGS", std::nullopt};
    test::TempDir dir_;
};

// The slide list is still written when it has no entries, while the master is listed in any case.
// Its r:id "msId" has to match the id in ppt/_rels/presentation.xml.rels, which the package test
// below checks.
TEST_F(FixedPartsTest, PresentationWithoutSlidesListsTheMasterAndNoSlide) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation);
    // The master id is 2 to the power 31, one more than a signed 32-bit integer can hold. Sizes
    // are in EMU, 914400 to the inch, so the notes page is 7.5 by 10 inches.
    test::ExpectXmlEquals(package.Read("ppt/presentation.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                                                "\n" +
                                                                    Decl("<p:presentation") + R"(>
          <p:sldMasterIdLst>
            <p:sldMasterId id="2147483648" r:id="msId"/>
          </p:sldMasterIdLst>
          <p:sldIdLst/>
          <p:sldSz cx="4416425" cy="5611495"/>
          <p:notesSz cx="6858000" cy="9144000"/>
          <p:defaultTextStyle/>
        </p:presentation>
    )");
}

// Compares raw bytes instead of parsed XML, so a change in line breaks, in the declaration or in
// how an empty root is closed fails here.
TEST_F(FixedPartsTest, PresentationPropertiesAreTheBareRootInTheSerialisedForm) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation);
    // The exact bytes: declaration and one line feed, no indentation, one final line feed.
    EXPECT_EQ(package.Read("ppt/presProps.xml"),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<p:presentationPr ") + kFiveNs + "/>\n");
}

// Layouts come with slides, so the list is present but empty here, and the master's relationships
// name the theme alone.
TEST_F(FixedPartsTest, MasterWithoutSlidesHasAnEmptyLayoutList) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation);
    // The background resolves in two steps: clrMap sends bg1 to lt1, and the theme defines lt1 as
    // the system window colour. Alpha counts thousandths of a percent, so 100000 is fully opaque.
    test::ExpectXmlEquals(package.Read("ppt/slideMasters/slideMaster.xml"), Decl("<p:sldMaster") + R"(>
          <p:cSld>
            <p:bg>
              <p:bgPr>
                <a:solidFill>
                  <a:schemeClr val="bg1">
                    <a:alpha val="100000"/>
                  </a:schemeClr>
                </a:solidFill>
                <a:effectLst/>
              </p:bgPr>
            </p:bg>
            <p:spTree>
              <p:nvGrpSpPr>
                <p:cNvPr id="1" name=""/>
                <p:cNvGrpSpPr/>
                <p:nvPr/>
              </p:nvGrpSpPr>
              <p:grpSpPr>
                <a:xfrm>
                  <a:off x="0" y="0"/>
                  <a:ext cx="0" cy="0"/>
                  <a:chOff x="0" y="0"/>
                  <a:chExt cx="0" cy="0"/>
                </a:xfrm>
              </p:grpSpPr>
            </p:spTree>
          </p:cSld>
          <p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2"
                    accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6"
                    hlink="hlink" folHlink="folHlink"/>
          <p:sldLayoutIdLst/>
          <p:txStyles>
            <p:titleStyle/>
            <p:bodyStyle/>
            <p:otherStyle/>
          </p:txStyles>
        </p:sldMaster>
    )");
}

// The theme takes nothing from the presentation, so its whole content can be spelled out. The
// master's clrMap refers to the colour slots by name, such as lt1 and accent1, so those names have
// to stay in step with it.
TEST_F(FixedPartsTest, ThemeIsTheFixedOfficeTheme) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation);
    // Decl leaves the tag open, which lets the name attribute follow the namespaces. The first
    // fill and first background fill use bg1 with alpha 0, fully transparent, unlike the opaque
    // background of the master.
    test::ExpectXmlEquals(package.Read("ppt/theme/theme.xml"), Decl("<a:theme") + R"( name="default layout">
          <a:themeElements>
            <a:clrScheme name="Office">
              <a:dk1><a:sysClr val="windowText"/></a:dk1>
              <a:lt1><a:sysClr val="window"/></a:lt1>
              <a:dk2><a:srgbClr val="1F497D"/></a:dk2>
              <a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
              <a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
              <a:accent2><a:srgbClr val="C0504D"/></a:accent2>
              <a:accent3><a:srgbClr val="9BBB59"/></a:accent3>
              <a:accent4><a:srgbClr val="8064A2"/></a:accent4>
              <a:accent5><a:srgbClr val="4BACC6"/></a:accent5>
              <a:accent6><a:srgbClr val="F79646"/></a:accent6>
              <a:hlink><a:srgbClr val="0000FF"/></a:hlink>
              <a:folHlink><a:srgbClr val="800080"/></a:folHlink>
            </a:clrScheme>
            <a:fontScheme name="Office">
              <a:majorFont>
                <a:latin typeface="Calibri"/>
                <a:ea typeface=""/>
                <a:cs typeface=""/>
                <a:font script="Arab" typeface="Arial"/>
              </a:majorFont>
              <a:minorFont>
                <a:latin typeface="Calibri"/>
                <a:ea typeface=""/>
                <a:cs typeface=""/>
                <a:font script="Arab" typeface="Arial"/>
              </a:minorFont>
            </a:fontScheme>
            <a:fmtScheme name="Office">
              <a:fillStyleLst>
                <a:solidFill><a:schemeClr val="bg1"><a:alpha val="0"/></a:schemeClr></a:solidFill>
                <a:gradFill/>
                <a:gradFill/>
              </a:fillStyleLst>
              <a:lnStyleLst>
                <a:ln/>
                <a:ln/>
                <a:ln/>
              </a:lnStyleLst>
              <a:effectStyleLst>
                <a:effectStyle><a:effectLst/></a:effectStyle>
                <a:effectStyle><a:effectLst/></a:effectStyle>
                <a:effectStyle>
                  <a:effectLst/>
                  <a:scene3d>
                    <a:camera prst="orthographicFront"/>
                    <a:lightRig rig="threePt" dir="t"/>
                  </a:scene3d>
                </a:effectStyle>
              </a:effectStyleLst>
              <a:bgFillStyleLst>
                <a:solidFill><a:schemeClr val="bg1"><a:alpha val="0"/></a:schemeClr></a:solidFill>
                <a:gradFill/>
                <a:gradFill/>
              </a:bgFillStyleLst>
            </a:fmtScheme>
          </a:themeElements>
        </a:theme>
    )");
}

// Unset text fields leave no empty elements behind. Both times come from the one fixed epoch and
// are therefore equal.
TEST_F(FixedPartsTest, CorePropertiesWithoutDocInfoHoldOnlyTheTimeOfWriting) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation);
    test::ExpectXmlEquals(package.Read("docProps/core.xml"),
                          std::string("<cp:coreProperties ") + kCoreNs + kFiveNs + ">\n" +
                              "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + kEpochText + "</dcterms:created>\n" +
                              "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + kEpochText +
                              "</dcterms:modified>\n</cp:coreProperties>");
}

// Covers markup characters, a character beyond the BMP and three kinds of bad input. Each bad unit
// turns into one U+FFFD, bytes EF BF BD, and the text around it survives, so a damaged property
// can't make the part unreadable.
TEST_F(FixedPartsTest, CorePropertiesEscapeTextAndStayWellFormed) {
    PresentationMLPresentation presentation;
    PresentationMLDocProps& props = presentation.coreProperties;
    props.title = "A & B < C > D";
    props.subject = "clef \xF0\x9D\x84\x9E";               // U+1D11E, outside the BMP
    // Whether the conversion or the writer replaces the surrogate, the part must hold exactly one
    // U+FFFD between x and y.
    props.creator = platform::Utf8FromUtf16(u"x\xD800y");  // unpaired surrogate
    // The space after \x07 matters: a hex escape takes every hex digit that follows, so "\x07form"
    // would swallow the f and give the single byte 7F.
    props.keywords = "bell\x07 form\x0C";                  // controls XML forbids
    props.description = "\"quoted\" 'single'";
    // C3 opens a two-byte sequence, but "(" is no continuation byte. Only C3 is replaced, and the
    // bracket stays in the text.
    props.category = "bad \xC3( utf8";  // invalid UTF-8 sequence
    const test::PackageReader package = Write(presentation);
    const std::string core = package.Read("docProps/core.xml");

    // Validity is checked apart from the content, since the comparison below says only that the
    // part matches the expected text, not that this text fits the schema.
    EXPECT_TRUE(test::PartIsValid("docProps/core.xml", core));
    // The literal is split around the special characters because a raw string doesn't interpret \x
    // escapes. Those bytes sit in ordinary literals that the compiler joins to their neighbours.
    test::ExpectXmlEquals(core, std::string("<cp:coreProperties ") + kCoreNs + kFiveNs +
                                    R"(>
          <dc:title>A &amp; B &lt; C &gt; D</dc:title>
          <dc:subject>clef )"
                                    "\xF0\x9D\x84\x9E"
                                    R"(</dc:subject>
          <dc:creator>x)"
                                    "\xEF\xBF\xBD"
                                    R"(y</dc:creator>
          <cp:keywords>bell)"
                                    "\xEF\xBF\xBD"
                                    " form"
                                    "\xEF\xBF\xBD"
                                    R"(</cp:keywords>
          <dc:description>"quoted" 'single'</dc:description>
          <cp:category>bad )"
                                    "\xEF\xBF\xBD"
                                    R"(( utf8</cp:category>
          <dcterms:created xsi:type="dcterms:W3CDTF">)" +
                                    kEpochText + R"(</dcterms:created>
          <dcterms:modified xsi:type="dcterms:W3CDTF">)" +
                                    kEpochText + R"(</dcterms:modified>
        </cp:coreProperties>
    )");
    // Reading the values back through a parser shows that escaping is undone without loss.
    // Creator, keywords and category can't be compared this way, as their bad characters were
    // replaced.
    const test::XmlDoc doc(core, "docProps/core.xml");
    EXPECT_EQ(doc.String("/cp:coreProperties/dc:title"), props.title);
    EXPECT_EQ(doc.String("/cp:coreProperties/dc:subject"), props.subject);
}

// The two set fields lie at either end of the text fields, so the check shows that the unset ones
// between them are skipped and that the times still come last.
TEST_F(FixedPartsTest, CorePropertiesWriteOnlyTheFieldsThatAreSet) {
    PresentationMLPresentation presentation;
    presentation.coreProperties.title = "Report";
    presentation.coreProperties.category = "Plans";
    const test::PackageReader package = Write(presentation);
    const test::XmlDoc doc(package.Read("docProps/core.xml"), "docProps/core.xml");
    std::vector<std::string> children;
    // The path selects the element children in document order, which the ordered matcher below
    // depends on.
    for (xmlNodePtr node : doc.Nodes("/cp:coreProperties/*")) {
        // libxml2 keeps the prefix in the namespace record and only the local name in the node.
        // This relies on each child having a prefixed namespace; ns or prefix would be null
        // otherwise.
        children.push_back(std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" +
                           reinterpret_cast<const char*>(node->name));
    }
    EXPECT_THAT(children, ElementsAre("dc:title", "cp:category", "dcterms:created", "dcterms:modified"));
}

// Both targets give the same package structure.
class EmptyPackageTest : public FixedPartsTest, public testing::WithParamInterface<const char*> {};

// Follows the package the way a reader does: archive names, then relationships from the root down,
// then content types, and last the general package check. A new fixed part needs an entry in the
// name list, in the relationships that lead to it and in the types.
TEST_P(EmptyPackageTest, HoldsTheFixedPartsRelatedAndTypedAndValidates) {
    PresentationMLPresentation presentation;
    const test::PackageReader package = Write(presentation, GetParam());

    const std::vector<std::string> names = package.NamesInArchiveOrder();
    // Stops the test here if entries are missing, because the next two lines index the vector
    // without a bounds check. Only the first two places are fixed; the full list after them is
    // compared in any order.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "[Content_Types].xml");
    EXPECT_EQ(names[1], "_rels/.rels");
    EXPECT_THAT(names, UnorderedElementsAreArray<std::string>(
                           {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "ppt/presentation.xml",
                            "ppt/_rels/presentation.xml.rels", "ppt/presProps.xml", "ppt/slideMasters/slideMaster.xml",
                            "ppt/slideMasters/_rels/slideMaster.xml.rels", "ppt/theme/theme.xml"}));

    const std::string r(kRelDoc);
    EXPECT_THAT(partstest::Relationships(package, "_rels/.rels"),
                ElementsAre(Relationship{"dpId",
                                         "http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                                         "core-properties",
                                         "docProps/core.xml"},
                            Relationship{"pId", r + "officeDocument", "ppt/presentation.xml"}));
    // Targets are relative to ppt/, the folder of the source part, so "ppt/theme/theme.xml" is
    // written as "theme/theme.xml". ElementsAre compares the order too.
    EXPECT_THAT(partstest::Relationships(package, "ppt/_rels/presentation.xml.rels"),
                ElementsAre(Relationship{"msId", r + "slideMaster", "slideMasters/slideMaster.xml"},
                            Relationship{"propsId", r + "presProps", "presProps.xml"},
                            Relationship{"tId", r + "theme", "theme/theme.xml"}));
    // From ppt/slideMasters the same theme is one folder up. The id "tId" also occurs in the
    // presentation's relationships, which is allowed because ids need to be unique only within one
    // relationships part.
    EXPECT_THAT(partstest::Relationships(package, "ppt/slideMasters/_rels/slideMaster.xml.rels"),
                ElementsAre(Relationship{"tId", r + "theme", "../theme/theme.xml"}));

    const test::XmlDoc types(package.Read("[Content_Types].xml"), "[Content_Types].xml");
    // The rels default types the three relationship parts. Each of the five remaining parts has an
    // override of its own, which together with the content types part makes the nine names above.
    EXPECT_THAT(types.Strings("/ct:Types/ct:Default/@Extension"), ElementsAre("rels", "xml"));
    EXPECT_THAT(types.Strings("/ct:Types/ct:Default/@ContentType"),
                ElementsAre("application/vnd.openxmlformats-package.relationships+xml", "application/xml"));
    // Part names start with a slash here, unlike the archive names. The list is in byte order, so
    // presProps precedes presentation: capital P sorts before e.
    EXPECT_THAT(types.Strings("/ct:Types/ct:Override/@PartName"),
                ElementsAre("/docProps/core.xml", "/ppt/presProps.xml", "/ppt/presentation.xml",
                            "/ppt/slideMasters/slideMaster.xml", "/ppt/theme/theme.xml"));
    const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
    // Pairs with the part names above by position: the third type, presentation.main, belongs to
    // the third name, /ppt/presentation.xml. A part added to one list has to go in the same place
    // in the other.
    EXPECT_THAT(types.Strings("/ct:Types/ct:Override/@ContentType"),
                ElementsAre("application/vnd.openxmlformats-package.core-properties+xml", pml + "presProps+xml",
                            pml + "presentation.main+xml", pml + "slideMaster+xml",
                            "application/vnd.openxmlformats-officedocument.theme+xml"));

    EXPECT_THAT(test::CheckPackage(package), IsEmpty());
}

// The values themselves can't serve as test names, since GoogleTest allows no dots or stars there.
INSTANTIATE_TEST_SUITE_P(Targets, EmptyPackageTest, testing::Values("direct.pptx", "memory*.pptx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Names go by position, so reordering the values would swap the two
                             // labels without any failure.
                             return info.index == 0 ? std::string("DirectFile") : std::string("MemoryImage");
                         });

// Two direct files show that nothing varies between runs, and the third name, with its star, that
// the memory image gives the same archive. The slide takes the comparison beyond the slideless
// packages above.
TEST_F(FixedPartsTest, SameCallsAndTimeGiveIdenticalBytesOnEitherTarget) {
    // Each call builds a new presentation, so no state carried over from an earlier write can make
    // the outputs agree or differ.
    auto generate = [&](const char* name) {
        PresentationMLPresentation presentation;
        presentation.coreProperties.title = "Same";
        presentation.AddSlide();
        return Write(presentation, name).Bytes();
    };
    const std::string first = generate("first.pptx");
    EXPECT_EQ(generate("second.pptx"), first);
    // The memory image is delivered trimmed to exactly the archive.
    EXPECT_EQ(generate("third*.pptx"), first);
}

}  // namespace
}  // namespace pptx
