#include "elements/shape.h"

#include <memory>

#include "elements/text_run.h"
#include "platform/format.h"
#include "xml/xml.h"

namespace pptx {

void Shape::CompleteText() {
    if (textBody.paragraphs.empty()) {
        textBody.AppendParagraph();
        paragraphAdded = true;
    }
    if (textBody.paragraphs.size() != 1) return;

    SharedText& text = textBody.paragraphs.front().runs.FirstText();
    if (text.empty()) text = " ";
}

xmlNodePtr Shape::WriteXml(PresentationMLPresentation* presentation, xmlNodePtr parent) {
    if (!IsSet()) return nullptr;
    xmlNodePtr node = xml::AddChild(parent, tagName);

    xmlNodePtr nvSpPr = xml::AddChild(node, "p:nvSpPr");
    xmlNodePtr cNvPr = xml::AddChild(nvSpPr, "p:cNvPr");
    xml::SetIntAttr(cNvPr, "id", id);
    xml::SetAttr(cNvPr, "name", "");
    xml::AddChild(nvSpPr, "p:cNvSpPr");
    xmlNodePtr ph = xml::AddChild(xml::AddChild(nvSpPr, "p:nvPr"), "p:ph");
    xml::SetAttr(ph, "type", "body");
    xml::SetAttr(ph, "idx", platform::FormatUnsigned(placeholderIndex));

    properties.WriteXml(presentation, node);

    CompleteText();
    textBody.WriteXml(presentation, node);
    return node;
}

}  // namespace pptx
