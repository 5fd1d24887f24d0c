#include "platform/xml_escape.h"

namespace pptx::platform {

namespace {

// What a byte is written as, or null when it is written as it is.
const char* TextReplacement(char c) {
    switch (c) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        case '\r': return "&#13;";
        default: return nullptr;
    }
}

const char* AttributeReplacement(char c) {
    switch (c) {
        case '"': return "&quot;";
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        default: return TextReplacement(c);
    }
}

// Appends text with each byte that has a replacement replaced; the bytes between are appended
// a stretch at a time.
template <const char* (*Replacement)(char)>
void AppendEscaped(std::string& out, std::string_view text) {
    const char* stretch = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = stretch; p != end; ++p) {
        const char* replacement = Replacement(*p);
        if (replacement == nullptr) continue;
        out.append(stretch, static_cast<std::size_t>(p - stretch));
        out += replacement;
        stretch = p + 1;
    }
    out.append(stretch, static_cast<std::size_t>(end - stretch));
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped<TextReplacement>(out, text);
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped<AttributeReplacement>(out, value);
    out += '"';
}

}  // namespace pptx::platform
