// The in-memory writer that every element test uses.
#include <gtest/gtest.h>

#include "element_xml.h"
#include "xml/xml.h"

namespace pptx::test {
namespace {

// The expected text has neither an XML declaration nor a root tag, so this also checks the
// stripping done in WriteMarkup.
TEST(WriteElement, ReturnsOnlyWhatTheElementAppended) {
    Element plain("a:br");
    EXPECT_EQ(WriteElement(plain), "<a:br/>");
}

TEST(WriteElement, KeepsCharactersOutsideAsciiInAttributesAsTheyAre) {
    // A part saved as UTF-8 writes "•" itself, not "&#x2022;".
    class Bullet : public Element {
    public:
        Bullet() : Element("a:buChar") {}
        xml::Node WriteXml(xml::Node parent) const override {
            xml::Node node = xml::AddChild(parent, tagName);
            xml::SetAttr(node, "char", "\xE2\x80\xA2");
            return node;
        }
    } bullet;
    EXPECT_EQ(WriteElement(bullet), "<a:buChar char=\"\xE2\x80\xA2\"/>");
    // Repeats the element on a libxml2 tree, so both writers are held to the same bytes.
    EXPECT_EQ(WriteNodes([](xmlNodePtr root) { xml::SetAttr(xml::AddChild(root, "a:buChar"), "char", "\xE2\x80\xA2"); }),
              "<a:buChar char=\"\xE2\x80\xA2\"/>")
        << "the reference";
}

// The refusals matter as much as the match: a comparison that accepted everything would let every
// EXPECT_WRITES pass.
TEST(WriteElement, ComparisonTellsDifferentXmlApart) {
    Element plain("a:br");
    EXPECT_TRUE(SameXml("\n  <a:br/>\n", WriteElement(plain)));
    // To an XML parser both forms are the same empty element, but the comparison tells the written
    // forms apart.
    EXPECT_FALSE(SameXml("<a:br></a:br>", WriteElement(plain)));
    EXPECT_FALSE(SameXml("", WriteElement(plain)));
    EXPECT_FALSE(SameXml("<a:br/><a:br/>", WriteElement(plain)));
}

}  // namespace
}  // namespace pptx::test
