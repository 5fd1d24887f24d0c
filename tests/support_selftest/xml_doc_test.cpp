/*
 * Pins down what XmlDoc gives its callers: answers to XPath queries, exceptions for wrong queries,
 * and XmlError for text that does not parse. The query tests mostly share one constant slide with
 * two text runs and one picture, so the expected counts and strings come from that slide. Parse
 * failures run as a parameterized suite with one named case per malformed input. Each test builds
 * its own document, so their order does not matter.
 */
#include "support/xml_doc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pptx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

constexpr char kSlide[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>One &amp; two</a:t></a:r><a:r><a:t>three</a:t></a:r></a:p></p:txBody></p:sp>)"
    R"(<p:pic><p:blipFill><a:blip r:embed="prId1" id="7"/></p:blipFill></p:pic></p:spTree></p:cSld></p:sld>)";

TEST(XmlDoc, AnswersXPathQueriesWithRegisteredPrefixes) {
    const XmlDoc doc(kSlide);
    EXPECT_EQ(doc.RootName(), "sld");
    EXPECT_EQ(doc.RootNamespace(), ns::kP);
    EXPECT_EQ(doc.Count("//a:r"), 2);
    EXPECT_EQ(doc.Count("//a:tbl"), 0);
    EXPECT_TRUE(doc.Has("/p:sld/p:cSld/p:spTree/p:pic"));
    // Two a:t nodes match, and the first in document order supplies the string, with &amp;
    // decoded. No match gives an empty string, whereas Attr reports a missing attribute as
    // nullopt.
    EXPECT_EQ(doc.String("//a:t"), "One & two");
    EXPECT_EQ(doc.String("//a:nothing"), "");
    EXPECT_EQ(doc.String("name(/*)"), "p:sld");
    EXPECT_THAT(doc.Strings("//a:t"), ElementsAre("One & two", "three"));
    EXPECT_EQ(doc.Number("count(//a:t)"), 2.0);
    EXPECT_EQ(doc.Attr("//a:blip", "r:embed"), "prId1");
    EXPECT_EQ(doc.Attr("//a:blip", "id"), "7");
    EXPECT_EQ(doc.Attr("//a:blip", "embed"), std::nullopt);  // the attribute is in the r namespace
    EXPECT_EQ(doc.Attr("//a:blip", "r:id"), std::nullopt);
}

TEST(XmlDoc, DefaultNamespacesNeedTheirPrefix) {
    const XmlDoc types(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/><Override PartName="/a.xml" ContentType="x/y"/></Types>)");
    // In XPath 1.0 an unprefixed name means no namespace, so /Types misses the element that xmlns
    // has put in one. PartName needs no prefix because a default namespace does not apply to
    // attributes.
    EXPECT_EQ(types.Count("/Types"), 0);
    EXPECT_THAT(types.Strings("/ct:Types/ct:Override/@PartName"), ElementsAre("/a.xml"));
    const XmlDoc rels(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                      R"(<Relationship Id="pId" Type="t" Target="ppt/presentation.xml"/></Relationships>)");
    EXPECT_EQ(rels.Attr("/rel:Relationships/rel:Relationship", "Target"), "ppt/presentation.xml");
}

TEST(XmlDoc, QueryMistakesThrow) {
    const XmlDoc doc(kSlide);
    EXPECT_THAT([&] { (void)doc.Count("//q:sp"); }, ThrowsMessage<std::invalid_argument>(HasSubstr("//q:sp")));
    EXPECT_THROW((void)doc.Count("//a:r["), std::invalid_argument);
    EXPECT_THROW((void)doc.Count("count(//a:r)"), std::invalid_argument);  // not a node-set
    // The query is valid, but it matches both runs, so the error is a runtime_error and not the
    // invalid_argument of a bad query.
    EXPECT_THAT([&] { (void)doc.Attr("//a:r", "lang"); },
                ThrowsMessage<std::runtime_error>(HasSubstr("selects 2 nodes")));
    // An unregistered prefix throws, while a known prefix on an absent attribute gives nullopt.
    EXPECT_THROW((void)doc.Attr("//a:blip", "zz:embed"), std::invalid_argument);
}

struct Malformed {
    const char* what;
    std::string xml;
};

void PrintTo(const Malformed& c, std::ostream* os) {
    *os << c.what;
}

class XmlDocRejects : public testing::TestWithParam<Malformed> {};

TEST_P(XmlDocRejects, WhatIsNotWellFormed) {
    EXPECT_THAT([&] { XmlDoc doc(GetParam().xml, "ppt/slides/slide1.xml"); },
                ThrowsMessage<XmlError>(AllOf(HasSubstr("ppt/slides/slide1.xml"), HasSubstr("not well-formed"))));
}

// The last argument turns each label into the test's name, so labels must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, XmlDocRejects,
                         testing::Values(Malformed{"unclosed", "<a><b></a>"}, Malformed{"empty", ""},
                                         Malformed{"two_roots", "<a/><b/>"},
                                         Malformed{"undeclared_prefix", "<p:sld><a:t>x</a:t></p:sld>"},
                                         Malformed{"bad_utf8", "<a>\xff\xfe</a>"},
                                         Malformed{"raw_ampersand", "<a>R&D</a>"},
                                         Malformed{"control_character", std::string("<a>\x01</a>")}),
                         [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.what); });

// The document still parses, and the external reference adds nothing to the text between x and y.
TEST(XmlDoc, DoesNotReadExternalEntities) {
    const XmlDoc doc(R"(<!DOCTYPE a [<!ENTITY e SYSTEM "/etc/passwd">]><a>x&e;y</a>)");
    EXPECT_EQ(doc.String("/a"), "xy");
}

}  // namespace
}  // namespace pptx::test
