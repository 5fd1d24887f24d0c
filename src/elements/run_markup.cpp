#include "elements/run_markup.h"

#include <new>

#include <libxml/parserInternals.h>

#include "elements/text_run.h"
#include "platform/format.h"

namespace pptx {

void AppendEscapedText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '\r': out += "&#13;"; break;
            default: out += c; break;
        }
    }
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    for (char c : value) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            case '\t': out += "&#9;"; break;
            default: out += c; break;
        }
    }
    out += '"';
}

void AppendRunMarkup(std::string& out, const TextRun& s, std::string_view text) {
    out += "<a:r><a:rPr";
    AppendAttribute(out, "lang", s.language.empty() ? std::string_view("en-US") : s.language.view());
    if (s.size != kUnset) AppendAttribute(out, "sz", platform::FormatInt(s.size));
    if (s.bold) AppendAttribute(out, "b", "1");
    if (s.italic) AppendAttribute(out, "i", "1");
    if (const char* name = NameAt(UnderlineNames, s.underline)) AppendAttribute(out, "u", name);
    if (s.strike) AppendAttribute(out, "strike", "sngStrike");
    if (s.baseline != kUnset) AppendAttribute(out, "baseline", platform::FormatInt(s.baseline));
    if (s.spacing != kUnsetWide) AppendAttribute(out, "spc", platform::FormatInt(s.spacing));

    const bool latin = !s.typeface.empty() || !s.panose.empty();
    if (!s.fill.IsSet() && !latin) {
        out += "/>";
    } else {
        out += '>';
        if (s.fill.IsSet()) {
            out += "<a:solidFill><a:srgbClr";
            AppendAttribute(out, "val", platform::FormatHex6(s.fill.color & 0xFFFFFFu));
            out += "/></a:solidFill>";
        }
        if (latin) {
            out += "<a:latin";
            AppendAttribute(out, "typeface", s.typeface.view());
            if (const std::int32_t value = PitchFamilyValue(s.pitchFamily); value != kUnset) {
                AppendAttribute(out, "pitchFamily", platform::FormatInt(value));
            }
            if (!s.panose.empty()) AppendAttribute(out, "panose", s.panose.view());
            out += "/>";
        }
        out += "</a:rPr>";
    }

    if (text.empty()) {
        out += "<a:t/></a:r>";
    } else {
        out += "<a:t>";
        AppendEscapedText(out, text);
        out += "</a:t></a:r>";
    }
}

void AddMarkupNode(xmlNodePtr parent, std::string_view markup) {
    if (markup.empty()) return;
    xmlNodePtr node =
        xmlNewDocTextLen(parent->doc, reinterpret_cast<const xmlChar*>(markup.data()), static_cast<int>(markup.size()));
    if (node == nullptr || node->content == nullptr) {
        if (node != nullptr) xmlFreeNode(node);
        throw std::bad_alloc();
    }
    node->name = xmlStringTextNoenc;  // written as it is
    // Linked by hand: adding a text node next to another merges the two, copying both.
    node->parent = parent;
    node->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = node;
    } else {
        parent->children = node;
    }
    parent->last = node;
}

}  // namespace pptx
