/*
 * Tests an XML comparison that ignores layout but compares tokens exactly, and the failure text it
 * produces. Two constants hold the same slide, once on a single line and once indented; With
 * derives variants of the indented one with one change each, and the tests compare them with the
 * single-line text. Later tests cover the place and context a message reports, the expectation
 * wrappers, the comparison of one selected element, and the tokenizer on its own.
 */
#include "support/xml_compare.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace pptx::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// As the library writes a part: declaration, one line, no indentation.
constexpr char kActual[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<p:sld xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><p:cSld><p:spTree><p:nvGrpSpPr/><p:grpSpPr/>"
    "<p:sp><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm></p:spPr></p:sp>"
    "<p:sp><p:spPr><a:xfrm><a:off x=\"5\" y=\"6\"/><a:ext cx=\"7\" cy=\"8\"/></a:xfrm></p:spPr>"
    "<p:txBody><a:p><a:r><a:t>Tom &amp; Jerry</a:t></a:r></a:p></p:txBody></p:sp>"
    "</p:spTree></p:cSld></p:sld>\n";

// The same, as a test writes it.
constexpr char kExpected[] = R"(
  <p:sld xmlns:p="urn:p" xmlns:a="urn:a">
    <p:cSld>
      <p:spTree>
        <p:nvGrpSpPr/>
        <p:grpSpPr/>
        <p:sp>
          <p:spPr>
            <a:xfrm>
              <a:off x="1" y="2"/>
              <a:ext cx="3" cy="4"/>
            </a:xfrm>
          </p:spPr>
        </p:sp>
        <p:sp>
          <p:spPr>
            <a:xfrm>
              <a:off x="5" y="6"/>
              <a:ext cx="7" cy="8"/>
            </a:xfrm>
          </p:spPr>
          <p:txBody>
            <a:p>
              <a:r>
                <a:t>Tom &amp; Jerry</a:t>
              </a:r>
            </a:p>
          </p:txBody>
        </p:sp>
      </p:spTree>
    </p:cSld>
  </p:sld>
)";

// Edits the first occurrence only, and throws when from is absent, so that a typo cannot pass off
// the unchanged document as a variant.
std::string With(std::string_view from, std::string_view to) {
    std::string text = kExpected;
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + std::string(from));
    text.replace(at, from.size(), to);
    return text;
}

TEST(XmlEquals, IgnoresLayoutWhitespaceAndTheDeclaration) {
    EXPECT_TRUE(XmlEquals(kActual, kExpected));
    EXPECT_TRUE(XmlEquals(kActual, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + std::string(kExpected)));
    // Spacing between the attributes of a tag is ignored too, but their order is not, as the
    // attribute_order case shows.
    EXPECT_TRUE(XmlEquals(kActual, With(R"(<a:off x="5" y="6"/>)", "<a:off  x=\"5\"\n  y=\"6\" />")));
}

struct Difference {
    const char* name;
    std::string expected;
    const char* expectedToken;  // the first differing tokens, as the message must show them
    const char* actualToken;
};

void PrintTo(const Difference& c, std::ostream* os) {
    *os << c.name;
}

class XmlEqualsFails : public testing::TestWithParam<Difference> {};

TEST_P(XmlEqualsFails, AndNamesTheFirstDifferingToken) {
    const testing::AssertionResult result = XmlEquals(kActual, GetParam().expected);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    // The line breaks at both ends pin the whole line, so a token with extra text around it would
    // not match.
    EXPECT_THAT(message, HasSubstr("\n  expected: " + std::string(GetParam().expectedToken) + "\n"));
    EXPECT_THAT(message, HasSubstr("\n  actual:   " + std::string(GetParam().actualToken) + "\n"));
    // Context only: the start of the document is far from every difference here.
    EXPECT_THAT(message, Not(HasSubstr("<p:nvGrpSpPr/>")));
}

// Tokens are compared as written, not by XML meaning: attribute order and the self-closing form
// count as differences, and a bare ampersand differs from an escaped one. A missing element shows
// up as the token that follows it, so without a:ext the expected side is at the end tag of a:xfrm.
// A side that runs out of tokens is shown as (end).
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEqualsFails,
    testing::Values(
        Difference{"attribute_value", With(R"(<a:off x="5" y="6"/>)", R"(<a:off x="5" y="9"/>)"),
                   R"(<a:off x="5" y="9"/>)", R"(<a:off x="5" y="6"/>)"},
        Difference{"attribute_order", With(R"(<a:ext cx="7" cy="8"/>)", R"(<a:ext cy="8" cx="7"/>)"),
                   R"(<a:ext cy="8" cx="7"/>)", R"(<a:ext cx="7" cy="8"/>)"},
        Difference{"missing_element", With(R"(<a:ext cx="7" cy="8"/>)", ""), "</a:xfrm>", R"(<a:ext cx="7" cy="8"/>)"},
        Difference{"extra_element", With("</a:r>", "</a:r><a:r/>"), "<a:r/>", "</a:p>"},
        Difference{"text", With("Tom &amp; Jerry", "Tom & Jerry"), "text \"Tom & Jerry\"", "text \"Tom &amp; Jerry\""},
        Difference{"trailing_space_in_text", With("Jerry<", "Jerry <"), "text \"Tom &amp; Jerry \"",
                   "text \"Tom &amp; Jerry\""},
        Difference{"empty_element_form", With(R"(<a:off x="1" y="2"/>)", R"(<a:off x="1" y="2"></a:off>)"),
                   R"(<a:off x="1" y="2">)", R"(<a:off x="1" y="2"/>)"},
        Difference{"actual_ends_early", std::string(kExpected) + "<p:extra/>", "<p:extra/>", "(end)"}),
    [](const testing::TestParamInfo<Difference>& info) { return std::string(info.param.name); });

TEST(XmlEquals, LocatesTheDifference) {
    const testing::AssertionResult result = XmlEquals(kActual, With(R"(y="6")", R"(y="9")"));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_THAT(message, HasSubstr("XML differs at token #17, inside /p:sld/p:cSld/p:spTree/p:sp[2]/p:spPr/a:xfrm "
                                   "(line 18 of the expected text)"));
    // A few tokens of context on each side, the differing one marked.
    EXPECT_THAT(message, HasSubstr("expected:\n     #14  <p:sp>\n     #15  <p:spPr>\n     #16  <a:xfrm>\n"
                                   "  >> #17  <a:off x=\"5\" y=\"9\"/>\n     #18  <a:ext cx=\"7\" cy=\"8\"/>\n"));
    EXPECT_THAT(message, HasSubstr("actual:\n     #14  <p:sp>\n"));
    // Three tokens are shown on each side of #17, so #14 to #20 appear and these two must not.
    EXPECT_THAT(message, Not(HasSubstr("#13 ")));
    EXPECT_THAT(message, Not(HasSubstr("#21 ")));
}

TEST(ExpectXmlEquals, ReportsANonFatalFailureAtTheCallersLine) {
    // Passes only if the statement raises exactly one non-fatal failure that contains the given
    // text.
    EXPECT_NONFATAL_FAILURE(ExpectXmlEquals(kActual, With("<a:p>", "<a:p><a:pPr/>")), "expected: <a:pPr/>");

    testing::TestPartResultArray results;
    int line = 0;
    {
        // While reporter lives, failures on this thread go to results instead of failing the test.
        // The block ends before the assertions below so that those are reported normally.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // __LINE__ + 1 has to be the line of the next call, so nothing may be put between the two
        // statements.
        line = __LINE__ + 1;
        ExpectXmlEquals(kActual, With("Tom", "Tim"));
        ExpectXmlEquals(kActual, kExpected);  // equal: no failure
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
    EXPECT_EQ(results.GetTestPartResult(0).line_number(), line);
    EXPECT_THAT(results.GetTestPartResult(0).message(), HasSubstr("expected: text \"Tim &amp; Jerry\""));
}

TEST(XmlElementEquals, ComparesTheSelectedSubtree) {
    const std::string expected = R"(
    <a:p>
      <a:r>
        <a:t>Tom &amp; Jerry</a:t>
      </a:r>
    </a:p>)";
    // The test document uses its own namespace names, so select by local name.
    EXPECT_TRUE(XmlElementEquals(kActual, "//*[local-name()='p' and namespace-uri()='urn:a']", expected));
    const testing::AssertionResult different = XmlElementEquals(
        kActual, "//*[local-name()='p' and namespace-uri()='urn:a']", "<a:p><a:r><a:t>Tom</a:t></a:r></a:p>");
    ASSERT_FALSE(different);
    EXPECT_THAT(different.message(), HasSubstr("expected: text \"Tom\""));
    // A selection that matches nothing is a failed result with a message, not an exception.
    const testing::AssertionResult none = XmlElementEquals(kActual, "//*[local-name()='tbl']", "<a:tbl/>");
    ASSERT_FALSE(none);
    EXPECT_THAT(none.message(), HasSubstr("selects 0 nodes"));
    // The parentheses make [2] count over the whole document. Without them it would ask for a
    // second ext under the same parent, and here each a:xfrm has only one.
    EXPECT_NONFATAL_FAILURE(
        ExpectXmlElementEquals(kActual, "(//*[local-name()='ext'])[2]", R"(<a:ext cx="3" cy="4"/>)"),
        "actual:   <a:ext cx=\"7\" cy=\"8\"/>");
}

TEST(TokenizeXml, KeepsQuotedBracketsAndSignificantSpaces) {
    const std::vector<XmlToken> tokens = TokenizeXml("<a t=\"x>y\"> </a>\n<!-- c > d --><b/>");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].text, "<a t=\"x>y\">");
    EXPECT_EQ(tokens[1].text, " ");
    EXPECT_TRUE(tokens[1].isText);
    EXPECT_EQ(tokens[2].text, "</a>");
    EXPECT_EQ(tokens[3].text, "<!-- c > d -->");
    EXPECT_EQ(tokens[3].line, 2);
    EXPECT_EQ(tokens[4].text, "<b/>");
}

}  // namespace
}  // namespace pptx::test
