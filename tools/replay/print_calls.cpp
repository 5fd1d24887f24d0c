// The call-level form written from a list of calls (calls.h, PrintCalls): how pptx-replay
// --print-calls shows a journal, so that an engineer can read and edit a recording. ParseCalls
// reads the text back into the same list.
#include <string>

#include "calls.h"
#include "json_input.h"

namespace pptx::replay {

namespace {

// Well-formed UTF-16 as a JSON string; otherwise the array of its code units (which keeps
// unpaired surrogates a string cannot hold).
Json TextValue(const std::optional<std::u16string>& text) {
    // An absent text becomes null and an empty one "", so the two stay apart in the printed form.
    if (!text) return nullptr;
    std::string utf8;
    utf8.reserve(text->size());
    for (std::size_t i = 0; i < text->size(); ++i) {
        char32_t c = (*text)[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate is unpaired if it is a low one with no high one before it, a high one at
            // the end of the text, or a high one not followed by a low one.
            if (c > 0xDBFF || i + 1 >= text->size() || (*text)[i + 1] < 0xDC00 || (*text)[i + 1] > 0xDFFF) {
                // Whatever was converted so far is dropped and the whole text is written as
                // numbers: the units 0x0041 0xD800 give [65, 55296].
                Json units = Json::array();
                for (const char16_t u : *text) units.push_back(static_cast<unsigned>(u));
                return units;
            }
            // Joins the pair and steps over its second half. For 0xD83D 0xDE00: 0x3D << 10 is
            // 0xF400, plus 0x200 is 0xF600, plus 0x10000 is 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + ((*text)[++i] - 0xDC00);
        }
        // UTF-8 in one to four bytes, six bits in each following byte. U+00E9 gives C3 A9, U+20AC
        // gives E2 82 AC, and the 0x1F600 from above gives F0 9F 98 80.
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

// Shared by the four sides of a table cell and by the box, so a change of keys here shows in both.
Json BorderValue(const BorderRecord& b) {
    Json o = Json::object();
    o["style"] = b.style;
    o["width"] = b.width;
    o["color"] = b.color;
    return o;
}

// One entry of a row's "cellRecords" array. The values are copied as recorded, with no check that,
// say, firstRow lies before lastRow.
Json CellValue(const TableCellRecord& r) {
    Json o = Json::object();
    o["firstRow"] = r.firstRow;
    o["lastRow"] = r.lastRow;
    o["firstColumn"] = r.firstColumn;
    o["lastColumn"] = r.lastColumn;
    o["column"] = r.column;
    o["cellAnchor"] = r.cellAnchor;
    o["topBorder"] = BorderValue(r.topBorder);
    o["bottomBorder"] = BorderValue(r.bottomBorder);
    o["leftBorder"] = BorderValue(r.leftBorder);
    o["rightBorder"] = BorderValue(r.rightBorder);
    o["fillColor"] = r.fillColor;
    o["textDirection"] = r.textDirection;
    o["marginTop"] = r.marginTop;
    o["marginBottom"] = r.marginBottom;
    o["marginRight"] = r.marginRight;
    o["marginLeft"] = r.marginLeft;
    return o;
}

// The visitor that PrintCalls passes to std::visit, with one overload for each kind of arguments.
// `o` refers to the call's own JSON object, so the overloads add keys beside "call" and can be
// const. std::visit compiles only if each alternative of the variant is accepted by an overload.
// Where a structure was not passed, its key is still written, with null.
struct Printer {
    Json& o;

    // Adds nothing: such a call shows only its name and, if there is one, its outcome.
    void operator()(const NoArguments&) const {}
    void operator()(const CreateArguments& a) const {
        o["path"] = TextValue(a.path);
        o["unused"] = a.unused;
        // An absent time leaves the key out altogether, unlike an absent path, which is written as
        // null.
        if (a.time) o["time"] = *a.time;
    }
    void operator()(const GenerateArguments& a) const {
        if (a.time) o["time"] = *a.time;
    }
    void operator()(const SectionArguments& a) const {
        if (!a.format) {
            o["format"] = nullptr;
            return;
        }
        o["format"] = Json{{"pageWidth", a.format->pageWidth}, {"pageHeight", a.format->pageHeight}};
    }
    void operator()(const ColorArguments& a) const { o["color"] = a.color; }
    void operator()(const WhereArguments& a) const { o["where"] = a.where; }
    void operator()(const EvenOddArguments& a) const { o["evenOdd"] = a.evenOdd; }
    void operator()(const DocInfoArguments& a) const {
        if (!a.present) {
            o["properties"] = nullptr;
            return;
        }
        // Matched to a.properties by position, so the order here must follow the order there, and
        // the 6 in the loop must fit both. A property without text comes out as null.
        static constexpr const char* kNames[] = {"title", "subject", "creator", "keywords", "description", "category"};
        Json p = Json::object();
        for (std::size_t i = 0; i < 6; ++i) p[kNames[i]] = TextValue(a.properties[i]);
        o["properties"] = std::move(p);
    }
    void operator()(const BoxArguments& a) const {
        if (!a.box) {
            o["box"] = nullptr;
            return;
        }
        const _BOX& b = *a.box;
        Json r = Json::object();
        r["border"] = BorderValue(b.border);
        r["topInset"] = b.topInset;
        r["bottomInset"] = b.bottomInset;
        r["rightInset"] = b.rightInset;
        r["leftInset"] = b.leftInset;
        r["left"] = b.left;
        r["top"] = b.top;
        r["width"] = b.width;
        r["height"] = b.height;
        r["orientation"] = b.orientation;
        r["fillColor"] = b.fillColor;
        o["box"] = std::move(r);
    }
    void operator()(const ParagraphArguments& a) const {
        if (!a.present) {
            o["format"] = nullptr;
            return;
        }
        const _PARAGRAPHFORMAT& p = a.format;
        Json r = Json::object();
        r["flags"] = p.flags;
        r["alignment"] = p.alignment;
        r["firstIndent"] = p.firstIndent;
        r["leftIndent"] = p.leftIndent;
        r["rightIndent"] = p.rightIndent;
        r["spaceBefore"] = p.spaceBefore;
        r["spaceAfter"] = p.spaceAfter;
        r["lineSpacingRule"] = p.lineSpacingRule;
        r["lineSpacing"] = p.lineSpacing;
        r["lineSpacingPercent"] = p.lineSpacingPercent;
        r["bulletType"] = p.bulletType;
        r["level"] = p.level;
        r["numberingStart"] = p.numberingStart;
        r["bulletIndent"] = p.bulletIndent;
        // A null tab list and an empty one differ: the first prints null, the second [].
        if (!a.tabStops) {
            r["tabStops"] = nullptr;
        } else {
            Json tabs = Json::array();
            for (const TabStopRecord& t : *a.tabStops) tabs.push_back(Json{{"position", t.position}, {"alignment", t.alignment}});
            r["tabStops"] = std::move(tabs);
        }
        // Taken from the record and not from the length of the array above, so a recording in
        // which the two disagree is shown as it is.
        r["tabCount"] = p.tabCount;
        if (!a.bullet) {
            r["bullet"] = nullptr;
        } else {
            std::u16string name;
            // The name sits in an array of fixed size: reading stops at the first zero unit or
            // after 256, so a name that fills the array without a terminator is still read within
            // bounds.
            for (std::size_t i = 0; i < 256 && a.bullet->fontName[i] != u'\0'; ++i) name.push_back(a.bullet->fontName[i]);
            Json b = Json::object();
            b["fontName"] = TextValue(name);
            b["character"] = a.bullet->character;
            // Printed apart from "fontName" because the two names are held separately and may
            // differ; this one can be null, while the one from the array is at least "".
            b["fontNamePointer"] = TextValue(a.bulletFontNamePointer);
            r["bullet"] = std::move(b);
        }
        o["format"] = std::move(r);
    }
    void operator()(const RunArguments& a) const {
        // Written before the test for the format, so a run with text but no format keeps its text.
        o["text"] = TextValue(a.text);
        if (!a.present) {
            o["format"] = nullptr;
            return;
        }
        const _CHARFORMAT& c = a.format;
        Json r = Json::object();
        r["flags"] = c.flags;
        r["size"] = c.size;
        r["style"] = c.style;
        r["underline"] = c.underline;
        r["strike"] = c.strike;
        r["baselineShift"] = c.baselineShift;
        r["color"] = c.color;
        r["spacing"] = c.spacing;
        r["horizontalScale"] = c.horizontalScale;
        r["direction"] = c.direction;
        // The name comes from the arguments and not from the format record, as `a` holds it as
        // optional text that TextValue can print, null included.
        r["faceName"] = TextValue(a.faceName);
        r["pitchAndFamily"] = c.pitchAndFamily;
        r["effects"] = c.effects;
        r["localeId"] = c.localeId;
        // Written as an array of numbers, one for each byte, since raw bytes need not form valid
        // text.
        Json panose = Json::array();
        for (const std::uint8_t byte : c.panose) panose.push_back(byte);
        r["panose"] = std::move(panose);
        r["hasPanose"] = c.hasPanose;
        o["format"] = std::move(r);
    }
    void operator()(const TableArguments& a) const {
        if (!a.present) {
            o["format"] = nullptr;
            return;
        }
        Json r = Json::object();
        r["columnCount"] = a.format.columnCount;
        // The count and the widths are independent here as well: a count of 3 beside null widths
        // is printed just so.
        if (!a.columnWidths) {
            r["columnWidths"] = nullptr;
        } else {
            r["columnWidths"] = *a.columnWidths;
        }
        o["format"] = std::move(r);
    }
    void operator()(const RowArguments& a) const {
        if (!a.present) {
            o["format"] = nullptr;
            return;
        }
        Json r = Json::object();
        r["rowIndex"] = a.format.rowIndex;
        r["rowHeight"] = a.format.rowHeight;
        r["cellCount"] = a.format.cellCount;
        // As with the tab stops, null means no list was given and [] an empty one; cellCount is
        // printed from the record whichever it is.
        if (!a.cellRecords) {
            r["cellRecords"] = nullptr;
        } else {
            Json cells = Json::array();
            for (const TableCellRecord& cell : *a.cellRecords) cells.push_back(CellValue(cell));
            r["cellRecords"] = std::move(cells);
        }
        o["format"] = std::move(r);
    }
    void operator()(const PictureArguments& a) const {
        if (!a.format) {
            o["format"] = nullptr;
            return;
        }
        const _PICTUREFORMAT& p = *a.format;
        o["format"] = Json{{"left", p.left}, {"top", p.top}, {"width", p.width}, {"height", p.height}};
    }
    void operator()(const StreamArguments& a) const {
        // Three cases share one key: null for no data, "" for empty data, and otherwise the name
        // of the file. The size is written in each case, so a null with a size above zero stays
        // visible.
        switch (a.data) {
            case StreamArguments::Data::kNull: o["data"] = nullptr; break;
            case StreamArguments::Data::kEmpty: o["data"] = ""; break;
            case StreamArguments::Data::kFile: o["data"] = a.name; break;
        }
        o["size"] = a.size;
        o["format"] = a.format;
    }
    void operator()(const RuleLineArguments& a) const {
        if (!a.line) {
            o["line"] = nullptr;
            return;
        }
        const _RuleLine& l = *a.line;
        Json r = Json::object();
        r["lineStyle"] = l.lineStyle;
        r["thickness"] = l.thickness;
        r["lineColor"] = l.lineColor;
        r["horizontal"] = l.horizontal;
        r["left"] = l.left;
        r["top"] = l.top;
        r["length"] = l.length;
        o["line"] = std::move(r);
    }
};

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Builds the outer object by hand and uses the JSON library only for the pieces, which gives each
// call a line of its own while the whole remains a single JSON document.
std::string PrintCalls(const CallList& list) {
    std::string out = "{";
    // Without settings the "recording" key is left out, and the text starts directly with "calls".
    if (list.settings) {
        Json settings = Json::object();
        for (const auto& [key, value] : *list.settings) settings[key] = value;
        out += "\"recording\": {\"settings\": " + Dump(settings) + "},\n";
    }
    out += "\"calls\": [\n";
    for (const Call& call : list.calls) {
        Json o = Json::object();
        o["call"] = std::string(FunctionName(call.function));
        // The printer writes straight into `o`; the outcome and the target are added to the same
        // object afterwards.
        std::visit(Printer{o}, call.arguments);
        // No outcome and an unknown outcome are different things: kNone writes no key, kUnknown
        // writes null. True and false become JSON booleans, the remaining two become strings.
        switch (call.outcome) {
            case CallOutcome::kNone: break;
            case CallOutcome::kUnknown: o["outcome"] = nullptr; break;
            case CallOutcome::kTrue: o["outcome"] = true; break;
            case CallOutcome::kFalse: o["outcome"] = false; break;
            case CallOutcome::kReturned: o["outcome"] = "returned"; break;
            case CallOutcome::kError: o["outcome"] = "ZATERR_EXPORT"; break;
        }
        // Only a create call can have a target, and only when the recording says which kind it
        // was; otherwise the key is absent.
        if (const auto* create = std::get_if<CreateArguments>(&call.arguments); create && create->memoryImage) {
            o["target"] = *create->memoryImage ? "memory image" : "file";
        }
        // The comma can follow every call, the last included, because the "end" entry always
        // closes the array. With no calls at all that entry is the array's only element.
        out += Dump(o) + ",\n";
    }
    // Why the recording ended; null when it was cut off.
    out += "{\"end\": " + (list.end ? Dump(Json(*list.end)) : std::string("null")) + "}\n]}\n";
    return out;
}

}  // namespace pptx::replay
