#include "element_xml.h"

#include <memory>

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
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next) xmlSaveTree(save, child);
    xmlSaveClose(save);
    return reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
}

}  // namespace pptx::test
