#include "elements/shape.h"

#include <memory>

#include "elements/text_run.h"
#include "platform/format.h"
#include "xml/xml.h"

namespace pptx {

void Shape::Complete() {
    if (textBody.paragraphs.empty()) {
        textBody.AppendParagraph();
        paragraphAdded = true;
    }
    if (textBody.paragraphs.size() != 1) return;

    SharedText& text = textBody.paragraphs.front().runs.FirstText();
    if (text.empty()) text = " ";
}

xmlNodePtr Shape::WriteXml(xmlNodePtr parent) const {
    if (!IsSet()) return nullptr;
    xmlNodePtr node = xml::AddChild(parent, tagName);

    xmlNodePtr nvSpPr = WriteNonVisualWrapper(node, "p:nvSpPr");
    xml::AddChild(nvSpPr, "p:cNvSpPr");
    xmlNodePtr nvPr = xml::AddChild(nvSpPr, "p:nvPr");
    // Only a box with paragraphs of its own is repeated on the layout, so only such a box is a
    // placeholder: every placeholder of a slide has its counterpart on the layout.
    if (!paragraphAdded) {
        xmlNodePtr ph = xml::AddChild(nvPr, "p:ph");
        xml::SetAttr(ph, "type", "body");
        xml::SetAttr(ph, "idx", platform::FormatUnsigned(placeholderIndex));
    }

    properties.WriteXml(node);
    textBody.WriteXml(node);
    return node;
}

}  // namespace pptx
