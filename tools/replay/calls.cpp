// Reading the call-level form (calls.h).
#include "calls.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "json_input.h"
#include "text.h"

namespace pptx::replay {

namespace {

// What the reader has to know about an exported function: its name in the JSON and the kind of
// result it can have, which decides the outcomes ReadOutcome() accepts for it.
struct FunctionInfo {
    std::string_view name;
    enum Result { kBool, kVoid, kNothing } result;  // kNothing: accepted and ignored by the library
};

// The position is the function's number. Info() indexes the table with a Function and ReadCalls()
// casts a found position back to one, so the order here must follow the enum; a swapped pair would
// replay the wrong calls without any message.
constexpr FunctionInfo kFunctions[] = {
    {"CreateOOXMLDocument", FunctionInfo::kBool}, {"GenerateOOXMLDocument", FunctionInfo::kBool},
    {"AddSection", FunctionInfo::kBool},          {"ExitSection", FunctionInfo::kVoid},
    {"SetPageColor", FunctionInfo::kVoid},        {"AddHeader", FunctionInfo::kNothing},
    {"AddFooter", FunctionInfo::kNothing},        {"ExitHeader", FunctionInfo::kNothing},
    {"ExitFooter", FunctionInfo::kNothing},       {"SetEndSection", FunctionInfo::kNothing},
    {"SetHeaderEvenOdd", FunctionInfo::kNothing}, {"AddDocInfo", FunctionInfo::kVoid},
    {"AddTextBox", FunctionInfo::kBool},          {"AddTextBoxFinished", FunctionInfo::kVoid},
    {"AddParagraph", FunctionInfo::kBool},        {"ExitParagraph", FunctionInfo::kVoid},
    {"AddTextRun", FunctionInfo::kBool},          {"AddTable", FunctionInfo::kVoid},
    {"AddTableRow", FunctionInfo::kVoid},         {"ExitCell", FunctionInfo::kVoid},
    {"ExitTable", FunctionInfo::kVoid},           {"AddPicture", FunctionInfo::kVoid},
    {"AddPictureStream", FunctionInfo::kVoid},    {"AddRuleLine", FunctionInfo::kVoid}};

// No range check: `f` must be one of the enumerators that have a row in the table.
const FunctionInfo& Info(Function f) {
    return kFunctions[static_cast<std::size_t>(f)];
}

// ---- known fields ----

constexpr std::string_view kTopFields[] = {"recording", "calls"};
// The field lists below are handed to JsonObject together with the value they describe. A new
// field therefore has to be entered here as well as read in Reader.
constexpr std::string_view kRecordingFields[] = {"settings"};
constexpr std::string_view kEndFields[] = {"end"};
// For functions without arguments, such as ExitCell; ReadCalls() starts from this list and
// replaces it for the others.
constexpr std::string_view kNoFields[] = {"call", "outcome"};
constexpr std::string_view kCreateFields[] = {"call", "path", "unused", "time", "outcome", "target"};
constexpr std::string_view kGenerateFields[] = {"call", "time", "outcome"};
constexpr std::string_view kSectionFields[] = {"call", "format", "outcome"};
constexpr std::string_view kColorFields[] = {"call", "color", "outcome"};
constexpr std::string_view kWhereFields[] = {"call", "where", "outcome"};
constexpr std::string_view kEvenOddFields[] = {"call", "evenOdd", "outcome"};
constexpr std::string_view kDocInfoFields[] = {"call", "properties", "outcome"};
constexpr std::string_view kBoxFields[] = {"call", "box", "outcome"};
// Shared by AddParagraph, AddTable, AddTableRow and AddPicture. Their calls look alike on the
// outside; the record inside "format" has its own list for each.
constexpr std::string_view kFormatFields[] = {"call", "format", "outcome"};
constexpr std::string_view kRunFields[] = {"call", "text", "format", "outcome"};
constexpr std::string_view kStreamFields[] = {"call", "data", "size", "format", "outcome"};
constexpr std::string_view kRuleLineFields[] = {"call", "line", "outcome"};

constexpr std::string_view kSectionRecordFields[] = {"pageWidth", "pageHeight"};
constexpr std::string_view kBorderFields[] = {"style", "width", "color"};
constexpr std::string_view kBoxRecordFields[] = {"border", "topInset", "bottomInset", "rightInset",  "leftInset", "left",
                                                 "top",    "width",    "height",      "orientation", "fillColor"};
// The order matters here: Reader::Arguments() stores field i in properties[i], and the replay
// passes the six on by position.
constexpr std::string_view kDocumentFields[] = {"title", "subject", "creator", "keywords", "description", "category"};
// A reference to an earlier record has this one field, so it can neither change a value of that
// record nor give itself a new id.
constexpr std::string_view kLikeFields[] = {"like"};
// "id" is not part of the library's record. It only names the record for later ones that refer to
// it with "like"; the same holds for the character record.
constexpr std::string_view kParagraphRecordFields[] = {
    "id", "flags",       "alignment",          "firstIndent", "leftIndent", "rightIndent",    "spaceBefore",
    "spaceAfter",  "lineSpacingRule",    "lineSpacing", "lineSpacingPercent", "bulletType", "level",
    "numberingStart", "bulletIndent",    "tabStops",    "tabCount",   "bullet"};
constexpr std::string_view kTabFields[] = {"position", "alignment"};
constexpr std::string_view kBulletFields[] = {"fontName", "character", "fontNamePointer"};
constexpr std::string_view kCharRecordFields[] = {
    "id", "flags",     "size",           "style",  "underline", "strike", "baselineShift", "color",    "spacing",
    "horizontalScale", "direction", "faceName", "pitchAndFamily", "effects", "localeId", "panose", "hasPanose"};
constexpr std::string_view kTableRecordFields[] = {"columnCount", "columnWidths"};
constexpr std::string_view kRowRecordFields[] = {"rowIndex", "rowHeight", "cellCount", "cellRecords"};
constexpr std::string_view kCellRecordFields[] = {
    "firstRow",     "lastRow",    "firstColumn", "lastColumn",  "column",    "cellAnchor",
    "topBorder",    "bottomBorder", "leftBorder", "rightBorder", "fillColor", "textDirection",
    "marginTop",    "marginBottom", "marginRight", "marginLeft"};
constexpr std::string_view kPictureRecordFields[] = {"left", "top", "width", "height"};
constexpr std::string_view kRuleLineRecordFields[] = {"lineStyle", "thickness", "lineColor", "horizontal",
                                                      "left",      "top",       "length"};

// Two spellings lead to the same JPEG code.
constexpr NamedCode kImageFormats[] = {
    {"jpeg", IMF_FORMAT_JPEG}, {"jpg", IMF_FORMAT_JPEG}, {"png", IMF_FORMAT_PNG}, {"bmp", IMF_FORMAT_BMP}};

// Every field of a record may be left out: it is then 0.
std::int32_t I(const JsonObject& o, std::string_view key) {
    return o.Int32(key, "a 32-bit integer").value_or(0);
}

std::uint32_t U(const JsonObject& o, std::string_view key) {
    return o.UInt32(key, "an unsigned 32-bit integer").value_or(0);
}

// A record field: an object, or null for a null pointer. Nothing when it is null or absent.
const Json* Record(const JsonObject& call, std::string_view key, bool required) {
    // A null pointer is a legitimate argument in a recording, so null is accepted even where
    // `required` is set; that flag concerns only a field that is absent.
    const Json* v = call.Find(key);
    if (v == nullptr) {
        if (required) call.Missing(key, "the record (an object, or null for a null pointer)");
        return nullptr;
    }
    return v->is_null() ? nullptr : v;
}

// An absent border is the zero-initialized record. The fields are assigned one by one, so if
// reading stops at "width", the style read before it is kept and the rest stays 0.
BorderRecord ReadBorder(const JsonObject& parent, std::string_view key) {
    BorderRecord b{};
    const Json* v = parent.Find(key);
    if (v == nullptr) return b;
    const JsonPath path(parent.path(), key);
    Recover([&] {
        const JsonObject o(*v, path, "a border", kBorderFields);
        b.style = I(o, "style");
        b.width = I(o, "width");
        b.color = U(o, "color");
    });
    return b;
}

// A count that goes with an array: the array's size when left out; more than it holds is an
// error (the library reads as many entries as the count says).
std::int32_t ReadCount(const JsonObject& o, std::string_view key, std::size_t entries, bool hasArray,
                       std::string_view arrayKey) {
    // With three entries: no count gives 3, a count of 2 gives 2, and a count of 5 is reported and
    // replaced by 3. Zero and negative counts pass unchanged, and so does a count that comes
    // without an array, because the replay should hand over what was recorded.
    const std::optional<std::int32_t> count = o.Int32(key, "the number of entries");
    if (!count) return static_cast<std::int32_t>(entries);
    if (hasArray && *count > 0 && static_cast<std::size_t>(*count) > entries) {
        Report(InputError(o.PathOf(key).str(), std::string(key) + " is " + std::to_string(*count) + " but " +
                                                   std::string(arrayKey) + " holds " + std::to_string(entries) +
                                                   " (the library reads as many as the count says)"));
        return static_cast<std::int32_t>(entries);
    }
    return *count;
}

// nullopt stands for no stamped time, and ReplayEnvironment::StampedTime() then falls back to the
// caller's environment.
std::optional<std::int64_t> ReadTime(const JsonObject& o) {
    const Json* v = o.Find("time");
    if (v == nullptr) return std::nullopt;
    const JsonPath path(o.path(), "time");
    // The unsigned case is tested before the value is fetched as a signed one: 9223372036854775808
    // is an integer to the JSON parser but one more than INT64_MAX, and would turn negative in the
    // conversion below.
    if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<std::uint64_t>() > INT64_MAX)) {
        Report(InputError(path.str(), "expected an integer (the stamped time, seconds since 1970), got " +
                                          Describe(*v)));
        return std::nullopt;
    }
    const std::int64_t t = v->get<std::int64_t>();
    if (t < 0) {
        Report(InputError(path.str(), "expected a time from 1970 on (SOURCE_DATE_EPOCH takes no sign), got " +
                                          Describe(*v)));
        return std::nullopt;
    }
    return t;
}

// Tells three things apart: no field is kNone (nothing known, success assumed), null is kUnknown
// (the recording ended during the call), and any other value must be one this function can
// produce.
CallOutcome ReadOutcome(const JsonObject& o, Function function) {
    const Json* v = o.Find("outcome");
    if (v == nullptr) return CallOutcome::kNone;
    if (v->is_null()) return CallOutcome::kUnknown;
    const FunctionInfo& info = Info(function);
    const JsonPath path(o.path(), "outcome");
    // kNone doubles as the mark for "nothing matched". The branches below never assign it, so
    // finding it afterwards means the value does not suit the function: "returned" for AddTextRun,
    // say, or true for AddTable.
    CallOutcome outcome = CallOutcome::kNone;
    if (info.result == FunctionInfo::kBool && v->is_boolean()) {
        outcome = v->get<bool>() ? CallOutcome::kTrue : CallOutcome::kFalse;
    } else if (v->is_string() && v->get_ref<const std::string&>() == "ZATERR_EXPORT" &&
               info.result != FunctionInfo::kNothing) {
        // The functions marked kNothing are excluded here: for them only "returned" is accepted,
        // as the message below says too.
        outcome = CallOutcome::kError;
    } else if (v->is_string() && v->get_ref<const std::string&>() == "returned" && info.result != FunctionInfo::kBool) {
        outcome = CallOutcome::kReturned;
    }
    if (outcome == CallOutcome::kNone) {
        const std::string expected = info.result == FunctionInfo::kBool     ? "true, false or \"ZATERR_EXPORT\""
                                     : info.result == FunctionInfo::kVoid ? "\"returned\" or \"ZATERR_EXPORT\""
                                                                          : "\"returned\"";
        Report(InputError(path.str(), "expected " + expected + " (what " + std::string(info.name) +
                                          " did), or null, got " + Describe(*v)));
    }
    return outcome;
}

// Flattens the two levels of o.NullableText() into one, after which an absent field and a null one
// look the same. Where the difference matters, as for "path" and "text", the caller asks o.Has()
// first.
std::optional<std::u16string> NullableText(const JsonObject& o, std::string_view key) {
    const auto text = o.NullableText(key);
    return text ? *text : std::nullopt;
}

// Turns the fields of one call into its argument record. One Reader serves the whole list, because
// it carries state from call to call: the picture files read so far and the records that later
// ones may refer to. The calls must therefore be read in their recorded order.
struct Reader {
    // A reference: the directory must outlive the Reader. ParseCalls() keeps both within one call.
    const std::filesystem::path& baseDirectory;
    ImagePolicy policy;
    ImageFiles files;
    // The records given an "id", for the later records {"like": id}.
    std::map<std::uint32_t, ParagraphArguments> paragraphs;
    std::map<std::uint32_t, RunArguments> runs;

    // A record {"like": id}: the earlier record of that id, or nothing when this is no such
    // record. `what` names the kind in messages.
    template <class Arguments>
    const Arguments* Like(const Json& value, const JsonPath& path, const std::map<std::uint32_t, Arguments>& known,
                          std::string_view what) {
        // nullptr means the value is an ordinary record, which the caller then reads field by
        // field.
        if (!value.is_object() || !value.contains("like")) return nullptr;
        const JsonObject o(value, path, std::string("a ") + std::string(what) + " like an earlier one", kLikeFields);
        const std::uint32_t id = o.UInt32("like", "the id of an earlier record").value_or(0);
        const auto it = known.find(id);
        if (it == known.end()) {
            Fail(JsonPath(path, "like"), "no earlier " + std::string(what) + " has the id " + std::to_string(id));
        }
        // Points into the map. Nodes of a std::map do not move when others are added, and the
        // callers copy the record at once anyway.
        return &it->second;
    }

    // Keeps a record that gives itself an id.
    template <class Arguments>
    void Keep(const JsonObject& r, std::map<std::uint32_t, Arguments>& known, const Arguments& arguments) {
        // emplace() does not replace an entry, so when an id is given twice the first record keeps
        // it and the second is reported.
        if (const auto id = r.UInt32("id", "the record's id, for later records like it")) {
            if (!known.emplace(*id, arguments).second) {
                Report(InputError(r.PathOf("id").str(), "the id " + std::to_string(*id) + " is given twice"));
            }
        }
    }

    // The type put into the returned variant is what Caller's overloads select on during the
    // replay, so both sides have to agree for each function.
    CallArguments Arguments(Function function, const JsonObject& o) {
        switch (function) {
            case Function::kCreateOOXMLDocument: {
                CreateArguments a;
                // Asked separately because NullableText() returns nullopt for null as well, and
                // null is a valid path to record.
                if (!o.Has("path")) o.Missing("path", "the destination as given (a string, or null)");
                a.path = NullableText(o, "path");
                a.unused = I(o, "unused");
                a.time = ReadTime(o);
                // Without "target" memoryImage stays unset, and ReplayCalls() decides by looking
                // for a '*' in the path.
                if (const Json* target = o.Find("target")) {
                    if (target->is_string() && target->get_ref<const std::string&>() == "file") {
                        a.memoryImage = false;
                    } else if (target->is_string() && target->get_ref<const std::string&>() == "memory image") {
                        a.memoryImage = true;
                    } else {
                        Report(InputError(o.PathOf("target").str(),
                                          "expected \"file\" or \"memory image\", got " + Describe(*target)));
                    }
                }
                return a;
            }
            case Function::kGenerateOOXMLDocument: return GenerateArguments{ReadTime(o)};
            case Function::kAddSection: {
                SectionArguments a;
                // With null, `format` stays empty and the replay passes a null pointer. The box,
                // picture and rule line records below work the same way.
                if (const Json* v = Record(o, "format", true)) {
                    const JsonPath path(o.path(), "format");
                    const JsonObject r(*v, path, "a section record", kSectionRecordFields);
                    _SECTIONFORMAT f{};
                    f.pageWidth = I(r, "pageWidth");
                    f.pageHeight = I(r, "pageHeight");
                    a.format = f;
                }
                return a;
            }
            case Function::kSetPageColor: return ColorArguments{U(o, "color")};
            case Function::kAddHeader:
            case Function::kAddFooter: return WhereArguments{I(o, "where")};
            case Function::kSetHeaderEvenOdd: {
                EvenOddArguments a;
                if (const Json* v = o.Find("evenOdd")) {
                    if (v->is_boolean()) {
                        a.evenOdd = v->get<bool>();
                    } else {
                        Report(InputError(o.PathOf("evenOdd").str(), "expected true or false, got " + Describe(*v)));
                    }
                }
                return a;
            }
            case Function::kAddDocInfo: {
                DocInfoArguments a;
                if (const Json* v = Record(o, "properties", true)) {
                    const JsonPath path(o.path(), "properties");
                    const JsonObject r(*v, path, "the document properties", kDocumentFields);
                    a.present = true;
                    // The index ties the field name to its place in the library's record, so the
                    // loop relies on `properties` having a place for each name in kDocumentFields.
                    for (std::size_t i = 0; i < std::size(kDocumentFields); ++i) {
                        a.properties[i] = NullableText(r, kDocumentFields[i]);
                    }
                }
                return a;
            }
            case Function::kAddTextBox: {
                BoxArguments a;
                if (const Json* v = Record(o, "box", true)) {
                    const JsonPath path(o.path(), "box");
                    const JsonObject r(*v, path, "a box record", kBoxRecordFields);
                    // Zero-initialized, and every number is then read with I() or U(), so a box
                    // given as {} is a record full of zeros and not a null pointer.
                    _BOX b{};
                    b.border = ReadBorder(r, "border");
                    b.topInset = I(r, "topInset");
                    b.bottomInset = I(r, "bottomInset");
                    b.rightInset = I(r, "rightInset");
                    b.leftInset = I(r, "leftInset");
                    b.left = I(r, "left");
                    b.top = I(r, "top");
                    b.width = I(r, "width");
                    b.height = I(r, "height");
                    b.orientation = I(r, "orientation");
                    b.fillColor = U(r, "fillColor");
                    a.box = b;
                }
                return a;
            }
            case Function::kAddParagraph: return Paragraph(o);
            case Function::kAddTextRun: return Run(o);
            case Function::kAddTable: return Table(o);
            case Function::kAddTableRow: return Row(o);
            case Function::kAddPicture: {
                PictureArguments a;
                if (const Json* v = Record(o, "format", true)) {
                    const JsonPath path(o.path(), "format");
                    const JsonObject r(*v, path, "a picture record", kPictureRecordFields);
                    _PICTUREFORMAT f{};
                    f.left = I(r, "left");
                    f.top = I(r, "top");
                    f.width = I(r, "width");
                    f.height = I(r, "height");
                    a.format = f;
                }
                return a;
            }
            case Function::kAddPictureStream: return Stream(o);
            case Function::kAddRuleLine: {
                RuleLineArguments a;
                if (const Json* v = Record(o, "line", true)) {
                    const JsonPath path(o.path(), "line");
                    const JsonObject r(*v, path, "a rule line record", kRuleLineRecordFields);
                    _RuleLine l{};
                    l.lineStyle = I(r, "lineStyle");
                    l.thickness = I(r, "thickness");
                    l.lineColor = U(r, "lineColor");
                    l.horizontal = I(r, "horizontal");
                    l.left = I(r, "left");
                    l.top = I(r, "top");
                    l.length = I(r, "length");
                    a.line = l;
                }
                return a;
            }
            // The functions that take no arguments, such as ExitSection or ExitTable. For them
            // `function` alone tells the replay what to call.
            default: return NoArguments{};
        }
    }

    // A null "format" returns early without setting `present`, and the replay passes a null
    // pointer for it. For a record, `present` is set and the fields are read in full or taken from
    // an earlier record.
    ParagraphArguments Paragraph(const JsonObject& o) {
        ParagraphArguments a;
        const Json* v = Record(o, "format", true);
        if (v == nullptr) return a;
        const JsonPath path(o.path(), "format");
        // The copy takes over everything, including tab stops, bullet and the bullet's font name.
        // It is not kept again, as a "like" record has no id of its own.
        if (const ParagraphArguments* like = Like(*v, path, paragraphs, "paragraph record")) return *like;
        const JsonObject r(*v, path, "a paragraph record", kParagraphRecordFields);
        a.present = true;
        _PARAGRAPHFORMAT& f = a.format;
        f.flags = U(r, "flags");
        f.alignment = I(r, "alignment");
        f.firstIndent = I(r, "firstIndent");
        f.leftIndent = I(r, "leftIndent");
        f.rightIndent = I(r, "rightIndent");
        f.spaceBefore = I(r, "spaceBefore");
        f.spaceAfter = I(r, "spaceAfter");
        f.lineSpacingRule = I(r, "lineSpacingRule");
        f.lineSpacing = I(r, "lineSpacing");
        f.lineSpacingPercent = I(r, "lineSpacingPercent");
        f.bulletType = I(r, "bulletType");
        f.level = I(r, "level");
        f.numberingStart = I(r, "numberingStart");
        f.bulletIndent = I(r, "bulletIndent");
        // Absent and null leave the optional empty, which replays as a null pointer. An empty
        // array goes on and gives an empty vector, which replays as a pointer that is not null.
        if (const Json* tabs = r.Find("tabStops"); tabs != nullptr && !tabs->is_null()) {
            const JsonPath tabsPath(path, "tabStops");
            a.tabStops.emplace();
            const Json& array = ReadArray(*tabs, tabsPath, "the tab stops");
            for (std::size_t i = 0; i < array.size(); ++i) {
                const JsonPath tabPath(tabsPath, i);
                // The push_back comes last in the body, so a tab stop whose reading ends in an
                // exception adds no half-filled entry. Each element also has its own path, so a
                // message can name its index.
                Recover([&] {
                    const JsonObject t(array[i], tabPath, "a tab stop", kTabFields);
                    TabStopRecord tab{};
                    tab.position = I(t, "position");
                    tab.alignment = I(t, "alignment");
                    a.tabStops->push_back(tab);
                });
            }
        }
        // Comes after the array is read, since the number of entries is both the default for the
        // count and its upper bound.
        f.tabCount = ReadCount(r, "tabCount", a.tabStops ? a.tabStops->size() : 0, a.tabStops.has_value(), "tabStops");
        if (const Json* b = r.Find("bullet"); b != nullptr && !b->is_null()) {
            const JsonPath bulletPath(path, "bullet");
            const JsonObject br(*b, bulletPath, "a bullet record", kBulletFields);
            auto bullet = std::make_shared<BulletRecord>();
            // Both pointers own the same record, so what is written through `bullet` below is seen
            // through a.bullet. Copies of these arguments made by "like" share the record too; the
            // replay copies it before setting a pointer in it.
            a.bullet = bullet;
            if (const auto name = br.Text("fontName")) {
                // The length is compared before the copy, which has no bound of its own. A shorter
                // name leaves the rest of the array as make_shared() value-initialized it; copy()
                // adds no terminator.
                if (name->size() > 256) {
                    Report(InputError(br.PathOf("fontName").str(),
                                      "at most 256 UTF-16 code units fit the record's font name, got " +
                                          std::to_string(name->size())));
                } else {
                    std::copy(name->begin(), name->end(), bullet->fontName);
                }
            }
            if (const auto c = br.Int32("character", "a byte 0 to 255")) {
                // Tested on the 32-bit value, because the cast below would turn 300 into 44
                // without notice.
                if (*c < 0 || *c > 255) {
                    Report(InputError(br.PathOf("character").str(), "expected a byte 0 to 255, got " + std::to_string(*c)));
                } else {
                    bullet->character = static_cast<std::uint8_t>(*c);
                }
            }
            // The text is kept beside the record, because the record itself holds only a pointer.
            // The replay sets that pointer in its own copy, just before the call.
            a.bulletFontNamePointer = NullableText(br, "fontNamePointer");
        }
        // Last, so that the copy stored under the id has its tab stops, count and bullet in place.
        Keep(r, paragraphs, a);
        return a;
    }

    RunArguments Run(const JsonObject& o) {
        RunArguments a;
        if (!o.Has("text")) o.Missing("text", "the run's text (a string, an array of code units, or null)");
        a.text = NullableText(o, "text");
        // The record may be left out only when the text is null or absent. With a text, even an
        // empty one, a missing "format" is an error, while an explicit null still stands for a
        // null pointer.
        const Json* v = Record(o, "format", !a.text.has_value() ? false : true);
        if (v == nullptr) return a;
        const JsonPath path(o.path(), "format");
        if (const RunArguments* like = Like(*v, path, runs, "character record")) {
            // Only the formatting comes from the earlier record; the text belongs to this call.
            // The copy is needed because the stored record must stay as it is for further
            // references.
            RunArguments same = *like;
            same.text = std::move(a.text);
            return same;
        }
        const JsonObject r(*v, path, "a character record", kCharRecordFields);
        a.present = true;
        _CHARFORMAT& f = a.format;
        f.flags = U(r, "flags");
        f.size = I(r, "size");
        f.style = I(r, "style");
        f.underline = I(r, "underline");
        f.strike = I(r, "strike");
        f.baselineShift = I(r, "baselineShift");
        f.color = U(r, "color");
        f.spacing = I(r, "spacing");
        f.horizontalScale = I(r, "horizontalScale");
        f.direction = I(r, "direction");
        a.faceName = NullableText(r, "faceName");
        f.pitchAndFamily = I(r, "pitchAndFamily");
        f.effects = I(r, "effects");
        f.localeId = U(r, "localeId");
        // Only an absent field is passed over. The ten bytes are read inside Recover(), so the
        // fields after them are read independently.
        if (const Json* panose = r.Find("panose")) {
            const JsonPath panosePath(path, "panose");
            Recover([&] {
                const Json& array = ReadArray(*panose, panosePath, "the 10 bytes of the PANOSE number");
                // Must come before the loop, which runs to the size of the JSON array and uses the
                // same index for f.panose.
                if (array.size() != sizeof f.panose) {
                    Fail(panosePath, "expected 10 bytes, got " + std::to_string(array.size()));
                }
                for (std::size_t i = 0; i < array.size(); ++i) {
                    const JsonPath element(panosePath, i);
                    // Read as a 32-bit integer first, so that the range can be tested before the
                    // value is narrowed to a byte.
                    const std::int32_t byte = ReadInt32(array[i], element, "a byte 0 to 255");
                    if (byte < 0 || byte > 255) Fail(element, "expected a byte 0 to 255, got " + std::to_string(byte));
                    f.panose[i] = static_cast<std::uint8_t>(byte);
                }
            });
        }
        // A byte in the library's record but read through the 32-bit helper, hence the separate
        // range test. Absent means 0, like the other numbers.
        const std::uint32_t hasPanose = U(r, "hasPanose");
        if (hasPanose > 255) {
            Report(InputError(r.PathOf("hasPanose").str(), "expected a byte 0 to 255, got " + std::to_string(hasPanose)));
        }
        f.hasPanose = static_cast<std::uint8_t>(hasPanose);
        // The stored copy includes this run's text as well; a later "like" replaces it with its
        // own.
        Keep(r, runs, a);
        return a;
    }

    // Reads the widths before the count. With "columnWidths": [1440, 2880] and no "columnCount",
    // the table gets two columns; a "columnCount" of 3 would be reported, because the library
    // would read one width too many.
    TableArguments Table(const JsonObject& o) {
        TableArguments a;
        const Json* v = Record(o, "format", true);
        if (v == nullptr) return a;
        const JsonPath path(o.path(), "format");
        const JsonObject r(*v, path, "a table record", kTableRecordFields);
        a.present = true;
        // As with tab stops, null or absent becomes a null pointer, and [] becomes an empty list
        // with an address of its own.
        if (const Json* widths = r.Find("columnWidths"); widths != nullptr && !widths->is_null()) {
            const JsonPath widthsPath(path, "columnWidths");
            a.columnWidths.emplace();
            const Json& array = ReadArray(*widths, widthsPath, "the column widths");
            for (std::size_t i = 0; i < array.size(); ++i) {
                const JsonPath element(widthsPath, i);
                Recover([&] { a.columnWidths->push_back(ReadInt32(array[i], element, "a width in twips")); });
            }
        }
        a.format.columnCount = ReadCount(r, "columnCount", a.columnWidths ? a.columnWidths->size() : 0,
                                         a.columnWidths.has_value(), "columnWidths");
        return a;
    }

    // Has the structure of Table(), with cell records in place of widths. Neither kind of record
    // takes an "id", so each row is written out in full.
    RowArguments Row(const JsonObject& o) {
        RowArguments a;
        const Json* v = Record(o, "format", true);
        if (v == nullptr) return a;
        const JsonPath path(o.path(), "format");
        const JsonObject r(*v, path, "a table row record", kRowRecordFields);
        a.present = true;
        a.format.rowIndex = I(r, "rowIndex");
        a.format.rowHeight = I(r, "rowHeight");
        if (const Json* cells = r.Find("cellRecords"); cells != nullptr && !cells->is_null()) {
            const JsonPath cellsPath(path, "cellRecords");
            // Created before the elements are read, because its mere presence marks the array as
            // given, even if it ends up empty.
            a.cellRecords.emplace();
            const Json& array = ReadArray(*cells, cellsPath, "the cell records");
            for (std::size_t i = 0; i < array.size(); ++i) {
                const JsonPath cellPath(cellsPath, i);
                // One cell for each Recover(). The cell is a local value that joins the list only
                // in the last statement, after its four borders and all its numbers have been
                // read.
                Recover([&] {
                    const JsonObject c(array[i], cellPath, "a cell record", kCellRecordFields);
                    TableCellRecord cell{};
                    cell.firstRow = I(c, "firstRow");
                    cell.lastRow = I(c, "lastRow");
                    cell.firstColumn = I(c, "firstColumn");
                    cell.lastColumn = I(c, "lastColumn");
                    cell.column = I(c, "column");
                    cell.cellAnchor = I(c, "cellAnchor");
                    cell.topBorder = ReadBorder(c, "topBorder");
                    cell.bottomBorder = ReadBorder(c, "bottomBorder");
                    cell.leftBorder = ReadBorder(c, "leftBorder");
                    cell.rightBorder = ReadBorder(c, "rightBorder");
                    cell.fillColor = U(c, "fillColor");
                    cell.textDirection = I(c, "textDirection");
                    cell.marginTop = I(c, "marginTop");
                    cell.marginBottom = I(c, "marginBottom");
                    cell.marginRight = I(c, "marginRight");
                    cell.marginLeft = I(c, "marginLeft");
                    a.cellRecords->push_back(cell);
                });
            }
        }
        // The bound is the number of cells actually stored in a.cellRecords, since that is the
        // array the replay points the library to.
        a.format.cellCount = ReadCount(r, "cellCount", a.cellRecords ? a.cellRecords->size() : 0,
                                       a.cellRecords.has_value(), "cellRecords");
        return a;
    }

    // Reads the data first, then the size, then the format, because the last two take their
    // default from the picture file, and the size is also checked against it.
    StreamArguments Stream(const JsonObject& o) {
        StreamArguments a;
        const Json* data = o.Find("data");
        if (data == nullptr) o.Missing("data", "the picture file beside the recording, \"\" or null");
        const JsonPath dataPath(o.path(), "data");
        // "" stands for a pointer to no bytes and must not reach the branch below, where it would
        // be joined to the base directory and treated as a file name.
        if (data->is_string() && data->get_ref<const std::string&>().empty()) {
            a.data = StreamArguments::Data::kEmpty;
        } else if (data->is_string()) {
            const std::string& name = data->get_ref<const std::string&>();
            // Normalized as text only, without looking at the disk, so that logos/../a.png and
            // a.png lead to the same path and thus to the same key in `files`.
            const std::filesystem::path resolved = (baseDirectory / name).lexically_normal();
            std::string error;
            a.file = ReadImageFileOnce(files, resolved, policy, error);
            if (!a.file) Fail(dataPath, "cannot read the picture file \"" + Printable(name, 200) + "\": " + error);
            a.data = StreamArguments::Data::kFile;
            a.name = name;
        } else if (!data->is_null()) {
            Fail(dataPath, "expected the name of a picture file beside the recording, \"\" (no bytes) or null (a "
                           "null pointer), got " +
                               Describe(*data));
        }
        if (const Json* size = o.Find("size")) {
            const JsonPath sizePath(o.path(), "size");
            // The second test covers an integer held as a signed value. Negative numbers,
            // fractions and strings are refused before the value is fetched as unsigned.
            if (!size->is_number_unsigned() && !(size->is_number_integer() && size->get<std::int64_t>() >= 0)) {
                Fail(sizePath, "expected a byte count, got " + Describe(*size));
            }
            a.size = size->get<std::uint64_t>();
            // Matters where unsigned long has 4 bytes, as on Windows: the cast in the replay would
            // turn 4294967296 into 0. On systems with 8 bytes the second condition is false.
            if (a.size > 0xFFFFFFFFu && sizeof(unsigned long) < 8) {
                Fail(sizePath, "a byte count above 4294967295 does not fit this system's unsigned long");
            }
            // The library reads as many bytes as the size says, from a buffer that holds only the
            // file. A smaller size is allowed and hands over just the beginning of the file.
            if (a.file && a.size > a.file->bytes.size()) {
                Fail(sizePath, "the picture file holds " + std::to_string(a.file->bytes.size()) + " bytes, fewer than " +
                                   std::to_string(a.size));
            }
        } else {
            // Without a file, meaning for "" and null, the size defaults to 0.
            a.size = a.file ? a.file->bytes.size() : 0;
        }
        // A given format is used as it stands, even if the file is of another kind, since the
        // recorded call may have made the same mismatch. Only when it is left out does the kind of
        // the file decide.
        if (const Json* format = o.Find("format")) {
            const JsonPath formatPath(o.path(), "format");
            a.format = ReadCode(*format, formatPath, kImageFormats, "IMF_FORMAT");
        } else if (a.file) {
            a.format = a.file->kind == ImageKind::kPng   ? IMF_FORMAT_PNG
                       : a.file->kind == ImageKind::kBmp ? IMF_FORMAT_BMP
                                                         : IMF_FORMAT_JPEG;
        }
        return a;
    }
};

// A recording the process that wrote it left unfinished ends with zero bytes (the rest of its
// last window), with a call whose outcome never came, or inside a call's line. Completes it
// after its last whole call; false when the text is complete (or no recording).
bool CompleteCutOff(std::string& text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // `end` is the last character that is not white space. The text itself is not trimmed, because
    // the space after "outcome": is needed for the comparison further down.
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return false;
    // The exact first 14 characters of a recording. A call list laid out differently is left
    // alone, and its errors are reported as they are.
    if (text.compare(0, 14, "{\"recording\": ") != 0) return false;
    // A text that ends with the closing brackets is complete. The test of `end` keeps the position
    // from going below zero.
    if (end >= 1 && text.compare(end - 1, 2, "]}") == 0) return false;
    // Where the last line begins. After a final line break this is the end of the text, so `last`
    // is empty and all the lines before it count as whole.
    const std::size_t lineStart = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    std::string last = text.substr(lineStart);
    text.resize(lineStart);
    constexpr std::string_view kOpenOutcome = "\"outcome\": ";
    // The line of a call whose arguments are complete but whose outcome is not: {"call":
    // "ExitCell", "outcome": becomes {"call": "ExitCell", "outcome": null}, and is read as
    // kUnknown. The call is kept, since it may be the very one that ended the process.
    if (last.size() >= kOpenOutcome.size() && last.rfind("{\"call\": ", 0) == 0 &&
        last.compare(last.size() - kOpenOutcome.size(), kOpenOutcome.size(), kOpenOutcome) == 0) {
        text += last + "null},\n";  // the process ended during this call
    } else if (lineStart == 0 || text.find("\"calls\": [\n") == std::string::npos) {
        text += last;  // not even the head is whole: left to the JSON reader to report
        return false;
    }
    // Whole call lines end with a comma, so one more entry must follow to keep the JSON valid. The
    // end entry serves as that and closes the array and the object. Any other unfinished last line
    // has been dropped by now.
    text += "{\"end\": null}\n]}\n";
    return true;
}

std::vector<LayoutProblem> Converted(const std::vector<Problem>& problems) {
    std::vector<LayoutProblem> out;
    out.reserve(problems.size());
    for (const Problem& p : problems) out.push_back(LayoutProblem{p.path, p.message});
    return out;
}

void ReadCalls(std::string_view jsonText, Reader& reader, CallList& list) {
    // A copy, because CompleteCutOff() edits the text in place and the caller's view must stay as
    // it is.
    std::string text(jsonText);
    list.cutOff = CompleteCutOff(text);
    const Json root = ParseJson(text);
    text.clear();
    const JsonPath rootPath;
    const JsonObject top(root, rootPath, "the call list", kTopFields);
    if (const Json* recording = top.Find("recording")) {
        const JsonPath recordingPath(rootPath, "recording");
        const JsonObject r(*recording, recordingPath, "the recording's description", kRecordingFields);
        if (const Json* settings = r.Find("settings")) {
            const JsonPath settingsPath(recordingPath, "settings");
            if (!settings->is_object()) {
                Fail(settingsPath, "expected an object of settings (\"KEY\": \"VALUE\"), got " + Describe(*settings));
            }
            // Created before the loop, so that "settings": {} counts as given. Both this and
            // absent settings lead to an empty settings file in the replay.
            list.settings.emplace();
            for (const auto& [key, value] : settings->items()) {
                const JsonPath keyPath(settingsPath, key);
                if (!value.is_string()) {
                    Report(InputError(keyPath.str(), "expected the setting's value as a string, got " + Describe(value)));
                    continue;
                }
                const std::string& v = value.get_ref<const std::string&>();
                // ReplayEnvironment writes each pair as one KEY=VALUE line. A value "1\nB=2" would
                // become two settings, and a key "A=B" would be cut at its first '='. An '='
                // inside the value is allowed.
                if (key.empty() || key.find_first_of("=\n\r#") != std::string::npos ||
                    v.find_first_of("\n\r") != std::string::npos) {
                    Report(InputError(keyPath.str(), "a setting is one KEY=VALUE line: no '=', '#' or line break in "
                                                     "its key, no line break in its value"));
                    continue;
                }
                list.settings->emplace_back(key, v);
            }
        }
    }
    if (!top.Has("calls")) top.Missing("calls", "an array of calls");
    const JsonPath callsPath(rootPath, "calls");
    const Json& calls = ReadArray(*top.Find("calls"), callsPath, "the calls, in the order they were made");
    list.calls.reserve(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const JsonPath callPath(callsPath, i);
        // Each entry is read in its own Recover(), with its index in the path, so that a message
        // can point to /calls/12 and the loop can go on to the next entry.
        Recover([&] {
            const Json& value = calls[i];
            if (!value.is_object()) Fail(callPath, "expected an object (a call), got " + Describe(value));
            // Tested before "call", because the end entry is not a call: it is checked and then
            // left, without being added to list.calls.
            if (value.contains("end")) {
                const JsonObject e(value, callPath, "the end of the recording", kEndFields);
                if (i + 1 != calls.size()) Fail(callPath, "the end of the recording must be the last entry of the calls");
                const Json& why = value["end"];
                // null gives no reason and leaves list.end as it was; that is also the form
                // CompleteCutOff() appends.
                if (why.is_string()) {
                    list.end = why.get<std::string>();
                } else if (!why.is_null()) {
                    Fail(JsonPath(callPath, "end"), "expected a string (why the recording ends), got " + Describe(why));
                }
                return;
            }
            const auto it = value.find("call");
            if (it == value.end()) Fail(callPath, "missing field \"call\" (the name of one of the 24 functions)");
            // A name that is not a string becomes "", which is in no row of the table, so one
            // message covers wrong types and unknown names.
            const std::string name = it->is_string() ? it->get<std::string>() : std::string();
            const auto known = std::find_if(std::begin(kFunctions), std::end(kFunctions),
                                            [&](const FunctionInfo& f) { return f.name == name; });
            if (known == std::end(kFunctions)) {
                Fail(JsonPath(callPath, "call"), "expected the name of one of the 24 functions, got " + Describe(*it));
            }
            Call call;
            // The distance from the start of the table is the enumerator, by the order that
            // kFunctions keeps.
            call.function = static_cast<Function>(known - std::begin(kFunctions));
            // Functions not named in the switch keep the list for calls without arguments. A
            // function that gains an argument needs its own case here and one in
            // Reader::Arguments().
            std::span<const std::string_view> fields = kNoFields;
            switch (call.function) {
                case Function::kCreateOOXMLDocument: fields = kCreateFields; break;
                case Function::kGenerateOOXMLDocument: fields = kGenerateFields; break;
                case Function::kAddSection: fields = kSectionFields; break;
                case Function::kSetPageColor: fields = kColorFields; break;
                case Function::kAddHeader:
                case Function::kAddFooter: fields = kWhereFields; break;
                case Function::kSetHeaderEvenOdd: fields = kEvenOddFields; break;
                case Function::kAddDocInfo: fields = kDocInfoFields; break;
                case Function::kAddTextBox: fields = kBoxFields; break;
                case Function::kAddParagraph:
                case Function::kAddTable:
                case Function::kAddTableRow:
                case Function::kAddPicture: fields = kFormatFields; break;
                case Function::kAddTextRun: fields = kRunFields; break;
                case Function::kAddPictureStream: fields = kStreamFields; break;
                case Function::kAddRuleLine: fields = kRuleLineFields; break;
                default: break;
            }
            const JsonObject o(value, callPath, "a call of " + name, fields);
            call.arguments = reader.Arguments(call.function, o);
            call.outcome = ReadOutcome(o, call.function);
            // The last step, so a call is added only when both its arguments and its outcome were
            // read. Since the end entry can only come last, the index in list.calls equals the
            // index in the JSON array, which DescribeDifference() relies on.
            list.calls.push_back(std::move(call));
        });
    }
}

}  // namespace

// Scans for a key "calls" in the outermost object without parsing the JSON, so it also recognizes
// a recording that breaks off later. In {"a": {"calls": 1}, "calls": []} the inner key is passed
// over at depth 1 and the outer one gives true.
bool IsCallForm(std::string_view text) {
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    // A string from its opening quote; the position after it. Its content when asked.
    const auto skipString = [&](std::string* content) {
        ++i;
        while (i < text.size() && text[i] != '"') {
            // Steps over the backslash, and the line after next over the character it escapes, so
            // an escaped quote does not end the string. Escaped characters are left out of the
            // content, so a key spelled with escapes is not recognized as "calls".
            if (text[i] == '\\') ++i;
            else if (content != nullptr) content->push_back(text[i]);
            ++i;
        }
        // Past the closing quote. In a string that is never closed this puts `i` beyond the text,
        // which ends the main loop.
        ++i;
    };
    // Skips a UTF-8 byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    skipSpace();
    if (i >= text.size() || text[i] != '{') return false;
    ++i;
    // Counted from inside the outermost object, whose brace has just been consumed: 0 means
    // directly in it.
    int depth = 0;
    // True at the start and after each comma at depth 0. It separates keys from string values, so
    // that {"form": "calls"} is not taken for a call list.
    bool expectKey = true;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            if (depth == 0 && expectKey) {
                std::string key;
                skipString(&key);
                if (key == "calls") return true;
                expectKey = false;
            } else {
                skipString(nullptr);
            }
            // skipString() has already moved past the string, so the step at the bottom of the
            // loop must not run.
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            // The outermost object closes here without the key; what may follow it does not count.
            if (depth == 0) return false;
            --depth;
        }
        if (c == ',' && depth == 0) expectKey = true;
        ++i;
    }
    // The text ended before the key appeared.
    return false;
}

// The names of the first four are the spellings ReadOutcome() reads; "unknown" and "none" appear
// only in messages.
std::string_view OutcomeName(CallOutcome outcome) {
    switch (outcome) {
        case CallOutcome::kTrue: return "true";
        case CallOutcome::kFalse: return "false";
        case CallOutcome::kReturned: return "returned";
        case CallOutcome::kError: return "ZATERR_EXPORT";
        case CallOutcome::kUnknown: return "unknown";
        case CallOutcome::kNone: break;
    }
    return "none";
}

std::string_view FunctionName(Function function) {
    return Info(function).name;
}

// Translates the kind kept in the table, which is private to this file, into the public enum.
FunctionResult ResultOf(Function function) {
    switch (Info(function).result) {
        case FunctionInfo::kBool: return FunctionResult::kBool;
        case FunctionInfo::kVoid: return FunctionResult::kVoid;
        case FunctionInfo::kNothing: break;
    }
    return FunctionResult::kNothing;
}

// Returns a complete list or throws: once errors have been collected, LayoutErrors carries them
// all and no partly read list reaches the caller.
CallList ParseCalls(std::string_view jsonText, const std::filesystem::path& baseDirectory,
                    const LayoutOptions& options) {
    // The journal is a different form with its own reader; everything below applies to the JSON
    // form only.
    if (IsJournal(jsonText)) return ParseJournal(jsonText, baseDirectory, options);
    CallList list;
    Reader reader{baseDirectory, {}, {}, {}, {}};
    reader.policy = ImagePolicyOf(baseDirectory, options);
    ProblemCollector problems(options.errorLimit);
    bool stopped = false;
    try {
        Recover([&] { ReadCalls(jsonText, reader, list); });
    } catch (const TooManyProblems&) {
        stopped = true;
    }
    if (!problems.errors().empty()) throw LayoutErrors(Converted(problems.errors()), stopped);
    // After the check for errors, so the number in the message is that of a list that was read
    // without any. It counts a last call whose outcome was completed as null.
    if (list.cutOff) {
        problems.Warning("/calls", "the recording was cut off after call " +
                                       std::to_string(list.calls.size()) +
                                       " (the process that wrote it ended first); its calls are replayed up to there");
    }
    // Must follow the warning above, which would otherwise be missing from the list.
    list.warnings = Converted(problems.warnings());
    // One image for each path in the reader's map, however many calls use it.
    for (const auto& [path, file] : reader.files) list.images.push_back(file);
    return list;
}

// The index leads back to the entry in the input, as in /calls/7: AddTextRun: recorded true (no
// outcome given), replayed false.
std::string DescribeDifference(const OutcomeDifference& d) {
    std::string recorded(OutcomeName(d.recorded));
    // When no outcome was recorded, names the success that the replay's comparison assumed: true
    // for functions with a bool result, returned for the others.
    if (d.recorded == CallOutcome::kNone) {
        recorded = Info(d.function).result == FunctionInfo::kBool ? "true (no outcome given)" : "returned (no outcome given)";
    }
    return "/calls/" + std::to_string(d.index) + ": " + std::string(FunctionName(d.function)) + ": recorded " +
           recorded + ", replayed " + std::string(OutcomeName(d.replayed));
}

}  // namespace pptx::replay
