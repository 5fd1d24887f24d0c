#include "elements/shape.h"

#include <memory>

#include "elements/text_run.h"
#include "platform/format.h"
#include "xml/markup_writer.h"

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

xml::Node Shape::WriteXml(xml::Node parent) const {
    if (!IsSet()) return {};
    xml::Node node = xml::AddChild(parent, tagName);

    xml::Node nvSpPr = WriteNonVisualWrapper(node, "p:nvSpPr");
    xml::AddChild(nvSpPr, "p:cNvSpPr");
    xml::Node nvPr = xml::AddChild(nvSpPr, "p:nvPr");
    // Only a box with paragraphs of its own is repeated on the layout, so only such a box is a
    // placeholder: every placeholder of a slide has its counterpart on the layout.
    if (!paragraphAdded) {
        xml::Node ph = xml::AddChild(nvPr, "p:ph");
        xml::SetAttr(ph, "type", "body");
        xml::SetAttr(ph, "idx", platform::FormatUnsigned(placeholderIndex));
    }

    properties.WriteXml(node);
    textBody.WriteXml(node);
    return node;
}

}  // namespace pptx
