// The escaping of text and attribute values against libxml2, which writes the nodes of every
// other part: for each text the same bytes as libxml2's serialisation of a document saved as
// UTF-8, and the value read back by libxml2's parser is the text itself.
#include "platform/xml_escape.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <string>
#include <vector>

namespace pptx::platform {
namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// libxml2's bytes for <e a="value">text</e> in a document that declares UTF-8, saved as the
// library saves its parts (xmlSaveDoc without a conversion), without the declaration.
std::string Serialised(const std::string& value, const std::string& text) {
    Doc doc(xmlNewDoc(X("1.0")));
    doc->encoding = xmlStrdup(X("UTF-8"));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("e"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    xmlNewProp(root, X("a"), X(value.c_str()));
    xmlNodeAddContentLen(root, X(text.c_str()), static_cast<int>(text.size()));
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, nullptr, 0);
    xmlSaveDoc(save, doc.get());
    xmlSaveClose(save);
    std::string bytes(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    // The declaration's line and the final line feed are the document's, not the element's.
    const std::size_t start = bytes.find('\n') + 1;
    return bytes.substr(start, bytes.size() - start - 1);
}

// Every byte that XML allows below 0x80 alone and all together, UTF-8, and runs of the
// characters that escaping treats apart.
std::vector<std::string> Texts() {
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "caf\xC3\xA9 \xE2\x80\x9C"
                                      "draft\xE2\x80\x9D \xF0\x9F\x98\x80",
                                      "]]> &amp; \"'<<>>",
                                      "\r\n\t\r\r\n",
                                      "a\"b'c"};
    std::string all = "\t\n\r";
    for (int c = 0x20; c < 0x80; ++c) {
        texts.emplace_back(1, static_cast<char>(c));
        all += static_cast<char>(c);
    }
    texts.push_back("\t");
    texts.push_back("\n");
    texts.push_back("\r");
    texts.push_back(all);
    return texts;
}

TEST(XmlEscape, WritesWhatLibxml2WritesAndReadsBackUnchanged) {
    for (const std::string& text : Texts()) {
        SCOPED_TRACE(testing::PrintToString(text));
        std::string ours = "<e";
        AppendAttribute(ours, "a", text);
        ours += '>';
        AppendEscapedText(ours, text);
        ours += "</e>";
        if (!text.empty()) {
            EXPECT_EQ(ours, Serialised(text, text));
        }

        Doc read(xmlReadMemory(ours.data(), static_cast<int>(ours.size()), nullptr, "UTF-8", XML_PARSE_NONET));
        ASSERT_NE(read, nullptr) << ours;
        xmlNodePtr root = xmlDocGetRootElement(read.get());
        xmlChar* value = xmlGetProp(root, X("a"));
        xmlChar* content = xmlNodeGetContent(root);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(value)), text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(content)), text);
        xmlFree(value);
        xmlFree(content);
    }
}

}  // namespace
}  // namespace pptx::platform
