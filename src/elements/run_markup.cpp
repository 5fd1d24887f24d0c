#include "elements/run_markup.h"

#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/scripts.h"
#include "xml/text_node.h"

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

namespace {
// "a:latin", "a:ea" or "a:cs" typeface [pitchFamily] [panose], as TextRun writes it.
void AppendFont(std::string& out, const char* start, const TextRun& s) {
    out += start;
    AppendAttribute(out, "typeface", s.typeface.view());
    if (const std::int32_t value = PitchFamilyValue(s.pitchFamily); value != kUnset) {
        AppendAttribute(out, "pitchFamily", platform::FormatInt(value));
    }
    if (!s.panose.empty()) AppendAttribute(out, "panose", s.panose.view());
    out += "/>";
}
}  // namespace

void AppendRunMarkup(std::string& out, const TextRun& s, std::string_view text) {
    AppendRunStart(out, s, text);
    if (text.empty()) {
        out += "<a:t/></a:r>";
    } else {
        out += "<a:t>";
        AppendEscapedText(out, text);
        out += kRunEnd;
    }
}

void AppendRunStart(std::string& out, const TextRun& s, std::string_view text) {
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
        if (latin) AppendFont(out, "<a:latin", s);
        if (!s.typeface.empty()) {
            const platform::TextScripts scripts = platform::ScriptsOf(text);
            if (scripts.eastAsian) AppendFont(out, "<a:ea", s);
            if (scripts.complexScript) AppendFont(out, "<a:cs", s);
        }
        out += "</a:rPr>";
    }
}

void AddMarkupNode(xmlNodePtr parent, std::string_view markup) {
    // In nodes of at most xml::TextNodeLimit() bytes: a run of a few gigabytes of markup would
    // not fit libxml2's int lengths in one.
    xml::AppendTextNodes(parent, markup, true);
}

}  // namespace pptx
