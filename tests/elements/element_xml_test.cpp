// The comparison helper itself must tell different XML apart.
#include <gtest/gtest.h>

#include "element_xml.h"

namespace pptx::test {
namespace {

TEST(ElementXmlHelper, LayoutWhitespaceBetweenTagsIsIgnored) {
    EXPECT_TRUE(SameXml(R"(
        <a:p>
          <a:pPr/>
        </a:p>
    )", "<a:p><a:pPr/></a:p>"));
}

TEST(ElementXmlHelper, WhitespaceOnOneLineIsContent) {
    EXPECT_FALSE(SameXml("<a:t> </a:t>", "<a:t></a:t>"));
    EXPECT_FALSE(SameXml("<a:t>x\n</a:t>", "<a:t>x</a:t>"));
}

TEST(ElementXmlHelper, ReportsFirstDifferingTag) {
    const testing::AssertionResult result = SameXml(R"(
        <a:p>
          <a:pPr algn="l"/>
          <a:r/>
        </a:p>
    )", R"(<a:p><a:pPr algn="r"/><a:r/></a:p>)");
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("expected: <a:pPr algn=\"l\"/>"), std::string::npos) << message;
    EXPECT_NE(message.find("actual:   <a:pPr algn=\"r\"/>"), std::string::npos) << message;
}

TEST(ElementXmlHelper, MissingTrailingTagIsADifference) {
    EXPECT_FALSE(SameXml("<a:p/><a:p/>", "<a:p/>"));
    EXPECT_FALSE(SameXml("", "<a:p/>"));
}

TEST(ElementXmlHelper, WritesOnlyWhatTheElementAppended) {
    Element plain("a:br");
    EXPECT_EQ(WriteElement(plain), "<a:br/>");
}

}  // namespace
}  // namespace pptx::test
