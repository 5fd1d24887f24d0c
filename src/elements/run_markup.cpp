#include "elements/run_markup.h"

#include <cstdint>
#include <optional>

#include "elements/text_run.h"
#include "platform/format.h"
#include "platform/scripts.h"
#include "platform/xml_escape.h"

namespace pptx {

namespace {

using platform::AppendAttribute;

// One attribute of an element of the run's properties: its name and its value for a style, or
// nothing when the style does not write it. A number is formatted into scratch.
struct Attribute {
    const char* name;
    std::optional<std::string_view> (*value)(const RunStyle& style, std::string& scratch);
};
using Value = std::optional<std::string_view>;

Value Number(std::int64_t value, std::string& scratch) {
    scratch = platform::FormatInt(value);
    return scratch;
}

// "a:rPr", in the order of writing.
constexpr Attribute kRunProperties[] = {
    {"lang", [](const RunStyle& s, std::string&) -> Value { return s.language.empty() ? "en-US" : s.language.view(); }},
    {"sz", [](const RunStyle& s, std::string& n) -> Value { return s.size == kUnset ? Value() : Number(s.size, n); }},
    {"b", [](const RunStyle& s, std::string&) -> Value { return s.bold ? Value("1") : Value(); }},
    {"i", [](const RunStyle& s, std::string&) -> Value { return s.italic ? Value("1") : Value(); }},
    {"u",
     [](const RunStyle& s, std::string&) -> Value {
         const char* name = NameAt(UnderlineNames, s.underline);
         return name == nullptr ? Value() : Value(name);
     }},
    {"strike", [](const RunStyle& s, std::string&) -> Value { return s.strike ? Value("sngStrike") : Value(); }},
    {"baseline",
     [](const RunStyle& s, std::string& n) -> Value { return s.baseline == kUnset ? Value() : Number(s.baseline, n); }},
    {"spc",
     [](const RunStyle& s, std::string& n) -> Value {
         return s.spacing == kUnsetWide ? Value() : Number(s.spacing, n);
     }},
};

// "a:srgbClr" of the text colour.
constexpr Attribute kColour[] = {
    {"val",
     [](const RunStyle& s, std::string& n) -> Value {
         n = platform::FormatHex6(s.fill.color & 0xFFFFFFu);
         return n;
     }},
};

// The run's face: "a:latin" when the style names a face or a PANOSE value, and "a:ea" and "a:cs"
// with the same attributes when it names a face and its text holds East Asian or complex-script
// characters (platform/scripts.h). "typeface" is required: a run with a PANOSE value but no face
// name writes it empty.
constexpr Attribute kFont[] = {
    {"typeface", [](const RunStyle& s, std::string&) -> Value { return s.typeface.view(); }},
    {"pitchFamily",
     [](const RunStyle& s, std::string& n) -> Value {
         const std::int32_t value = PitchFamilyValue(s.pitchFamily);
         return value == kUnset ? Value() : Number(value, n);
     }},
    {"panose", [](const RunStyle& s, std::string&) -> Value { return s.panose.empty() ? Value() : s.panose.view(); }},
};

template <std::size_t N>
void AppendAttributes(std::string& out, const Attribute (&attributes)[N], const RunStyle& style, std::string& scratch) {
    for (const Attribute& attribute : attributes) {
        if (const Value value = attribute.value(style, scratch)) AppendAttribute(out, attribute.name, *value);
    }
}

}  // namespace

void AppendRunMarkup(std::string& out, const RunStyle& style, std::string_view text) {
    AppendRunStart(out, style, text);
    if (text.empty()) {
        out += "<a:t/></a:r>";
    } else {
        out += kRunTextStart;
        platform::AppendEscapedText(out, text);
        out += kRunEnd;
    }
}

void AppendRunStart(std::string& out, const RunStyle& s, std::string_view text) {
    std::string scratch;
    out += "<a:r><a:rPr";
    AppendAttributes(out, kRunProperties, s, scratch);

    const bool colour = s.fill.IsSet();
    const bool latin = !s.typeface.empty() || !s.panose.empty();
    if (!colour && !latin) {
        out += "/>";
    } else {
        out += '>';
        if (colour) {
            out += "<a:solidFill><a:srgbClr";
            AppendAttributes(out, kColour, s, scratch);
            out += "/></a:solidFill>";
        }
        const auto font = [&](const char* start) {
            out += start;
            AppendAttributes(out, kFont, s, scratch);
            out += "/>";
        };
        if (latin) font("<a:latin");
        if (!s.typeface.empty()) {
            const platform::TextScripts scripts = platform::ScriptsOf(text);
            if (scripts.eastAsian) font("<a:ea");
            if (scripts.complexScript) font("<a:cs");
        }
        out += "</a:rPr>";
    }
}

}  // namespace pptx
