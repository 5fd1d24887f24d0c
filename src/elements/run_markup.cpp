#include "elements/run_markup.h"

#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/scripts.h"
#include "platform/xml_escape.h"

namespace pptx {

using platform::AppendAttribute;
using platform::AppendEscapedText;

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

}  // namespace pptx
