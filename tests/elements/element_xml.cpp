#include "element_xml.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include <libxml/tree.h>

namespace pptx::test {

std::string WriteElement(Element& element) {
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc);
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST "root");
    xmlDocSetRootElement(doc.get(), root);
    element.WriteXml(nullptr, root);

    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) {
        xmlNodeDump(buffer.get(), doc.get(), child, 0, 0);
    }
    return reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
}

std::string CompactXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const bool atBoundary = out.empty() || out.back() == '>';
        if (atBoundary && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
            std::size_t end = i;
            while (end < text.size() && (text[end] == ' ' || text[end] == '\t' || text[end] == '\n' || text[end] == '\r')) {
                ++end;
            }
            const bool layout = std::find(text.begin() + i, text.begin() + end, '\n') != text.begin() + end;
            const bool beforeTagOrEnd = end == text.size() || text[end] == '<';
            if (layout && beforeTagOrEnd) {
                i = end;
                continue;
            }
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::vector<std::string> XmlTokens(std::string_view compact) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < compact.size()) {
        std::size_t end;
        if (compact[i] == '<') {
            end = compact.find('>', i);
            end = end == std::string_view::npos ? compact.size() : end + 1;
        } else {
            end = compact.find('<', i);
            if (end == std::string_view::npos) end = compact.size();
        }
        tokens.emplace_back(compact.substr(i, end - i));
        i = end;
    }
    return tokens;
}

testing::AssertionResult SameXml(std::string_view expected, std::string_view actual) {
    const std::string want = CompactXml(expected);
    const std::string got = CompactXml(actual);
    if (want == got) return testing::AssertionSuccess();

    const std::vector<std::string> a = XmlTokens(want);
    const std::vector<std::string> b = XmlTokens(got);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;

    std::ostringstream message;
    message << "XML differs at tag " << i + 1 << "\n";
    for (std::size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) message << "    " << a[k] << "\n";
    message << "  expected: " << (i < a.size() ? a[i] : std::string("(end)")) << "\n";
    message << "  actual:   " << (i < b.size() ? b[i] : std::string("(end)")) << "\n";
    message << "whole actual XML:\n" << got;
    return testing::AssertionFailure() << message.str();
}

}  // namespace pptx::test
