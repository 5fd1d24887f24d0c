// Bounded text pieces with attribute escaping.
#include "package/part_text_writer.h"

#include "platform/xml_escape.h"

namespace pptx::package {

void PartTextWriter::Append(std::string_view markup) {
    text_ += markup;
    HandOnWhenFull();
}

void PartTextWriter::AppendAttribute(std::string_view name, std::string_view value) {
    platform::AppendAttribute(text_, name, value);
    HandOnWhenFull();
}

void PartTextWriter::Finish() {
    // The sink gets a view into text_, valid only until the clear below; an empty buffer makes no
    // call.
    if (!text_.empty()) sink_(text_);
    text_.clear();
}

void PartTextWriter::HandOnWhenFull() {
    // Tested after the append, so a piece can exceed kPieceSize.
    if (text_.size() >= kPieceSize) Finish();
}

}  // namespace pptx::package
