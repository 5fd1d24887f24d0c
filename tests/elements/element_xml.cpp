/*
 * Produces the markup of a few elements in memory in two independent ways, so that tests can
 * compare the results as strings. One builds a libxml2 tree and lets libxml2 serialise it; the
 * other streams through xml::MarkupWriter into a string. Both give the callback a root element and
 * return only what lies inside it.
 */
#include "element_xml.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <libxml/tree.h>
#include <libxml/xmlsave.h>

namespace pptx::test {

std::string WriteNodes(const std::function<void(xmlNodePtr root)>& write) {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc);
    // Saving a whole part marks its document UTF-8, which keeps characters outside ASCII in
    // attribute values as they are; do the same for the subtree.
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "root");
    xmlDocSetRootElement(doc.get(), root);
    write(root);

    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", 0);
    // Saving the children one by one keeps the root's own tags out of the result.
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) xmlSaveTree(save, child);
    // Closing flushes pending output into the buffer, so the content may be read only afterwards.
    xmlSaveClose(save);
    return reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
}

namespace {
class StringSink final : public xml::DocumentSink {
public:
    std::size_t Write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return size;
    }
    void Close() override { ++closed; }
    std::string bytes;
    int closed = 0;
};
}  // namespace

std::string WriteMarkup(const std::function<void(xml::Node root)>& write) {
    StringSink sink;
    {
        // The inner scope destroys the writer before the count is checked, so a second Close from
        // its destructor would show.
        xml::MarkupWriter writer(sink);
        write(writer.Begin("root", {}));
        EXPECT_TRUE(writer.Finish());
    }
    EXPECT_EQ(sink.closed, 1);
    const std::string_view start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root";
    std::string_view bytes = sink.bytes;
    EXPECT_EQ(bytes.substr(0, start.size()), start);
    bytes.remove_prefix(std::min(start.size(), bytes.size()));
    // A root left empty is written as <root/>, which leaves just this after the prefix.
    if (bytes == "/>\n") return {};
    const std::string_view end = "</root>\n";
    EXPECT_TRUE(bytes.size() >= 1 + end.size() && bytes.front() == '>' && bytes.ends_with(end)) << bytes;
    // EXPECT_TRUE does not stop the function, and without this return the subtraction below would
    // wrap around. For "><a:br/></root>\n" it gives 16 - 1 - 8 = 7 characters, "<a:br/>".
    if (bytes.size() < 1 + end.size()) return std::string(bytes);
    return std::string(bytes.substr(1, bytes.size() - 1 - end.size()));
}

}  // namespace pptx::test
