#include "parts/docprops.h"

#include <memory>

#include "platform/clock.h"
#include "platform/text.h"
#include "xml/xml.h"

namespace pptx {

namespace {

// An element whose only content is the text; nothing for an empty text. The text is made fit
// for XML first, so a field filled from any source cannot make the part ill-formed.
void WriteProperty(xmlNodePtr root, const char* name, const std::string& text) {
    if (text.empty()) return;
    xml::SetText(xml::AddChild(root, name), platform::XmlSafeUtf8(text));
}

void WriteTime(xmlNodePtr root, const char* name, const std::string& time) {
    xmlNodePtr node = xml::AddChild(root, name);
    xml::SetAttr(node, "xsi:type", "dcterms:W3CDTF");
    xml::SetText(node, time);
}

}  // namespace

PresentationMLDocProps::PresentationMLDocProps() {
    contentType = "application/vnd.openxmlformats-package.core-properties+xml";
    relationshipType = reltype::kCoreProperties;
    partName = "/docProps/core.xml";
    relationshipId = relid::kCoreProperties;
}

// Children of cp:coreProperties: the six properties that are set, then the two times.
xmlDocPtr PresentationMLDocProps::BuildDocument(PresentationMLPresentation*, package::OpcContainer*,
                                                package::OpcPart*) {
    std::unique_ptr<xmlDoc, xml::DocDeleter> doc(xml::NewDocument("cp:coreProperties"));
    xmlNodePtr root = xml::Root(doc.get());
    WriteProperty(root, "dc:title", title);
    WriteProperty(root, "dc:subject", subject);
    WriteProperty(root, "dc:creator", creator);
    WriteProperty(root, "cp:keywords", keywords);
    WriteProperty(root, "dc:description", description);
    WriteProperty(root, "cp:category", category);

    // Declared here so that they precede the five that every part receives when it is written.
    xml::DeclareNamespace(root, "dcterms", xml::kNsDcTerms);
    xml::DeclareNamespace(root, "xsi", xml::kNsXsi);

    // One reading of the clock for both times, so that they are equal.
    const std::string now = platform::FormatW3cdtf(platform::TimeOfWriting());
    WriteTime(root, "dcterms:created", now);
    WriteTime(root, "dcterms:modified", now);
    return doc.release();
}

}  // namespace pptx
