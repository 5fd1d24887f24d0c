// Bounded text pieces with attribute escaping.
#include "package/part_text_writer.h"

namespace pptx::package {

void PartTextWriter::Append(std::string_view markup) {
    text_ += markup;
    HandOnWhenFull();
}

// Besides the markup characters, tab, line feed and carriage return are written as character
// references, so that attribute-value normalisation gives them back unchanged.
void PartTextWriter::AppendAttribute(std::string_view name, std::string_view value) {
    text_ += ' ';
    text_ += name;
    text_ += "=\"";
    for (const char c : value) {
        switch (c) {
            case '&': text_ += "&amp;"; break;
            case '<': text_ += "&lt;"; break;
            case '>': text_ += "&gt;"; break;
            case '"': text_ += "&quot;"; break;
            case '\t': text_ += "&#9;"; break;
            case '\n': text_ += "&#10;"; break;
            case '\r': text_ += "&#13;"; break;
            default: text_ += c; break;
        }
    }
    text_ += '"';
    HandOnWhenFull();
}

void PartTextWriter::Finish() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
}

void PartTextWriter::HandOnWhenFull() {
    if (text_.size() >= kPieceSize) Finish();
}

}  // namespace pptx::package
