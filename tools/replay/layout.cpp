/*
 * Turns the JSON text of a layout into the records the library takes, filling what the text leaves
 * out from its "defaults" objects or from built-in values. ParseLayout sets up a ProblemCollector
 * and runs ReadLayout under it; that walks sections, content items, table rows, cells, paragraphs
 * and runs, mostly through ForEach, which records a bad element and moves on. The readers share
 * the Defaults pointers, the ImageSet and the running LayoutCounts. Half-read data can stay in the
 * Layout after an error, because ParseLayout returns it only when no error was recorded. Checks
 * that compare finished values, such as WarnAboutTable, must run after those values are final.
 */
#include "layout.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <iterator>
#include <map>

#include "elements/merged_blocks.h"
#include "json_input.h"
#include "text.h"

namespace pptx::replay {

namespace {

using std::string_view_literals::operator""sv;

// ---- names accepted in place of codes ----

constexpr NamedCode kBorderStyles[] = {{"none", 2}, {"solid", 1}, {"double", 4}, {"dash", 5}, {"dot", 6}};
// Codes 3, 5 and 6 make the text vertical. DefaultSpacedInset tests for the range 3 to 6, so a new
// vertical code outside it needs a change there too.
constexpr NamedCode kOrientations[] = {{"horizontal", 0}, {"flipped", 2}, {"eaVert", 3}, {"vert", 5}, {"vert270", 6}};
// In a right-to-left paragraph the library writes code 1 as right and code 3 as left: "start" and
// "end" name them by that meaning; "left" (0) is left in both directions.
constexpr NamedCode kAlignments[] = {{"left", 0}, {"start", 1},   {"center", 2}, {"right", 3},
                                     {"end", 3},  {"justify", 4}, {"decimal", 5}};
// ReadParagraph picks codes 4 and 5 itself when the file gives a spacing value without a rule, so
// these two must stay in step with the literals there.
constexpr NamedCode kLineSpacingRules[] = {{"single", 0},  {"double", 1},  {"oneAndHalf", 2},
                                           {"atLeast", 3}, {"exactly", 4}, {"percent", 5}};
// Code 0 means no bullet. ReadParagraph builds a bullet record for any other code, even when the
// paragraph has no "bullet" object.
constexpr NamedCode kBulletTypes[] = {{"none", 0},          {"bullet", 1},        {"arabicPeriod", 2},
                                      {"romanLcPeriod", 3}, {"romanUcPeriod", 4}, {"alphaLcPeriod", 5},
                                      {"alphaUcPeriod", 6}, {"arabicPlain", 7}};
constexpr NamedCode kStyles[] = {{"regular", 0}, {"bold", 1}, {"italic", 2}, {"boldItalic", 3}};
constexpr NamedCode kUnderlines[] = {{"none", 0}, {"single", 1}, {"double", 2}, {"dash", 3}, {"dotted", 4}};
constexpr NamedCode kBaselineShifts[] = {{"normal", 0}, {"subscript", 2}, {"superscript", 3}};
constexpr NamedCode kDirections[] = {{"ltr", 0}, {"rtl", 2}};
// "none" is -1, the same value ReadCell uses when the field is left out, because 0 already means
// top.
constexpr NamedCode kCellAnchors[] = {{"none", -1}, {"top", 0}, {"center", 1}, {"bottom", 2}};
constexpr NamedCode kTextDirections[] = {{"horizontal", 0}, {"eaVert", 3}, {"vert", 5}, {"vert270", 6}};
// These codes are not those of kBorderStyles: "solid" is 0 here and 1 there, so the two tables
// cannot be swapped.
constexpr NamedCode kRuleLineStyles[] = {{"solid", 0}, {"single", 3}, {"double", 4}, {"dash", 5}, {"dot", 6}};
// "jpeg" and "jpg" give one code. ReadPicture turns a named code back into an ImageKind and takes
// whatever is neither PNG nor BMP as JPEG, so a new format name here needs a branch there.
constexpr NamedCode kImageFormats[] = {
    {"jpeg", IMF_FORMAT_JPEG}, {"jpg", IMF_FORMAT_JPEG}, {"png", IMF_FORMAT_PNG}, {"bmp", IMF_FORMAT_BMP}};
// Windows locale identifiers of common languages; any other LCID is given as a number.
constexpr NamedCode kLocales[] = {
    {"ar-SA", 0x0401}, {"cs-CZ", 0x0405}, {"da-DK", 0x0406}, {"de-DE", 0x0407}, {"el-GR", 0x0408},
    {"en-GB", 0x0809}, {"en-US", 0x0409}, {"es-ES", 0x0C0A}, {"fi-FI", 0x040B}, {"fr-FR", 0x040C},
    {"he-IL", 0x040D}, {"hu-HU", 0x040E}, {"it-IT", 0x0410}, {"ja-JP", 0x0411}, {"ko-KR", 0x0412},
    {"nl-NL", 0x0413}, {"nb-NO", 0x0414}, {"pl-PL", 0x0415}, {"pt-BR", 0x0416}, {"pt-PT", 0x0816},
    {"ru-RU", 0x0419}, {"sv-SE", 0x041D}, {"tr-TR", 0x041F}, {"zh-CN", 0x0804}, {"zh-TW", 0x0404}};

// ---- known fields of each object ----

constexpr std::string_view kTopFields[] = {"defaults", "document", "sections"};
constexpr std::string_view kDefaultsFields[] = {"run", "paragraph", "cellRecord"};
// The order matters: ReadLayout stores the value of entry i in properties[i], so moving a name
// here moves its text into another property.
constexpr std::string_view kDocumentFields[] = {"title", "subject", "creator", "keywords", "description", "category"};
constexpr std::string_view kSectionFields[] = {"pageWidth", "pageHeight", "pageColor", "content"};
constexpr std::string_view kBorderFields[] = {"style", "width", "color"};
constexpr std::string_view kTextBoxFields[] = {"type",        "left",      "top",         "width",     "height",
                                               "border",      "topInset",  "bottomInset", "leftInset", "rightInset",
                                               "orientation", "fillColor", "paragraphs"};
constexpr std::string_view kTableFields[] = {"type",        "left",      "top",          "width",     "height",
                                             "border",      "topInset",  "bottomInset",  "leftInset", "rightInset",
                                             "orientation", "fillColor", "columnWidths", "rows"};
constexpr std::string_view kPictureFields[] = {"type", "left", "top", "width", "height", "image", "format"};
constexpr std::string_view kRuleLineFields[] = {"type",       "lineStyle", "thickness", "lineColor",
                                                "horizontal", "left",      "top",       "length"};
constexpr std::string_view kParagraphFields[] = {
    "flags",          "alignment",       "firstIndent", "leftIndent",         "rightIndent", "spaceBefore",
    "spaceAfter",     "lineSpacingRule", "lineSpacing", "lineSpacingPercent", "bulletType",  "level",
    "numberingStart", "bulletIndent",    "bullet",      "tabStops",           "runs"};
constexpr std::string_view kBulletFields[] = {"fontName", "character", "fontNamePointer"};
constexpr std::string_view kTabStopFields[] = {"position", "alignment"};
// A field that "defaults" may also give has to be listed in kRunDefaultFields as well. A key
// missing from the list that applies is refused as unknown.
constexpr std::string_view kRunFields[] = {"text",      "flags",         "size",           "style",   "underline",
                                           "strike",    "baselineShift", "color",          "spacing", "horizontalScale",
                                           "direction", "faceName",      "pitchAndFamily", "effects", "lineBreak",
                                           "localeId",  "panose",        "hasPanose"};
// Fields that "defaults" may give: all but the text and the structure.
constexpr std::string_view kRunDefaultFields[] = {
    "flags",   "size",      "style",           "underline", "strike",   "baselineShift",
    "color",   "spacing",   "horizontalScale", "direction", "faceName", "pitchAndFamily",
    "effects", "lineBreak", "localeId",        "panose",    "hasPanose"};
constexpr std::string_view kParagraphDefaultFields[] = {
    "flags",          "alignment",          "firstIndent", "leftIndent",
    "rightIndent",    "spaceBefore",        "spaceAfter",  "lineSpacingRule",
    "lineSpacing",    "lineSpacingPercent", "bulletType",  "level",
    "numberingStart", "bulletIndent",       "bullet",      "tabStops"};
// The row and column numbers and the paragraphs are absent, since they belong to one cell. A range
// given in the defaults is therefore refused instead of being repeated in every record.
constexpr std::string_view kCellDefaultFields[] = {"cellAnchor", "borders",      "topBorder",   "bottomBorder",
                                                   "leftBorder", "rightBorder",  "fillColor",   "textDirection",
                                                   "marginTop",  "marginBottom", "marginRight", "marginLeft"};
constexpr std::string_view kRowFields[] = {"rowIndex", "rowHeight", "cellRecords"};
constexpr std::string_view kCellFields[] = {
    "firstRow",      "lastRow",   "firstColumn",  "lastColumn",  "column",      "cellAnchor",
    "borders",       "topBorder", "bottomBorder", "leftBorder",  "rightBorder", "fillColor",
    "textDirection", "marginTop", "marginBottom", "marginRight", "marginLeft",  "paragraphs"};

// Passed as the `meaning` of plain measurements, so it only shapes messages and converts nothing.
constexpr auto kTwips = "twips"sv;

// The "defaults" of the layout file: objects whose fields stand in for fields a run, paragraph
// or cell record leaves out.
struct Defaults {
    // Each pointer is null when the layout gives no such object. They point into optionals on the
    // stack of ReadLayout and must not be kept beyond that call.
    const JsonObject* run = nullptr;
    const JsonObject* paragraph = nullptr;
    const JsonObject* cellRecord = nullptr;
};

// The image files of a layout: where they may come from, and each file read once.
struct ImageSet {
    // Fixed before the first picture is read and the same for all pictures of the layout.
    ImagePolicy policy;
    // Filled by ReadPicture through ReadImageFileOnce, so pictures that name one file share its
    // contents. ReadLayout copies the entries to the layout at the end.
    ImageFiles files;
};

// ---- pieces shared by several objects ----

// Runs `body` for each element of an optional array field.
template <class Body>
void ForEach(const JsonObject& object, std::string_view key, std::string_view meaning, Body&& body) {
    // Find also looks in the defaults, so an array such as "tabStops" can come from there as a
    // whole. It is never joined with the object's own array, and PathOf makes messages point to
    // the place it came from.
    const Json* value = object.Find(key);
    if (value == nullptr) return;
    const JsonPath arrayPath = object.PathOf(key);
    const Json& array = ReadArray(*value, arrayPath, meaning);
    for (std::size_t i = 0; i < array.size(); ++i) {
        const JsonPath elementPath(arrayPath, i);
        // When `body` throws before storing its element, the output vector ends up shorter than
        // the JSON array. Positions in the two then differ, but only in a run that has an error.
        // Without a collector, Recover throws on and the loop ends at the first bad element.
        Recover([&] { body(array[i], elementPath, i); });  // a bad element is reported; the next one is read
    }
}

// An empty object is a visible border: style 1 (solid), 20 twips (1 pt) and colour 0 (black). This
// differs from leaving the border out, which callers turn into NoBorder. The border gets no
// defaults object, so its fields do not inherit one by one.
BorderRecord ReadBorder(const Json& value, const JsonPath& path) {
    const JsonObject o(value, path, "a border", kBorderFields);
    BorderRecord b{};
    b.style = o.Code("style", kBorderStyles, "border style").value_or(1);
    b.width = o.Int32("width", "border width in twips").value_or(20);
    b.color = o.Color("color", false).value_or(0);
    return b;
}

// Style 2 is "none" in kBorderStyles. A zeroed record would carry style 0, which is not one of the
// named styles.
BorderRecord NoBorder() {
    return BorderRecord{2, 0, 0};
}

// Distinguishes a border left out from one that is given, so that the caller can choose the
// fallback. A border from the defaults is taken whole: a cell that gives only {"width": 40} gets
// solid and black, not the style and colour of the default border.
std::optional<BorderRecord> OptionalBorder(const JsonObject& o, std::string_view key) {
    const Json* v = o.Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadBorder(*v, o.PathOf(key));
}

// The fields of _BOX that text boxes and tables share; width and height are filled by the caller.
void ReadBoxFields(const JsonObject& o, _BOX& box) {
    box.left = o.Int32("left", kTwips).value_or(0);
    box.top = o.Int32("top", kTwips).value_or(0);
    box.border = OptionalBorder(o, "border").value_or(NoBorder());
    // DefaultSpacedInset reads this value later to decide which inset counts as the top one, so it
    // has to be set before that call.
    box.orientation = o.Code("orientation", kOrientations, "text orientation").value_or(0);
    box.fillColor = o.Color("fillColor", true).value_or(PPTXEXPORT_NO_FILL);
    // A marker instead of 0 keeps "left out" apart from a real inset of zero. For text boxes
    // DefaultSpacedInset may still replace one of the markers with 0.
    box.topInset = o.Int32("topInset", "EMU").value_or(PPTXEXPORT_INSET_NOT_WRITTEN);
    box.bottomInset = o.Int32("bottomInset", "EMU").value_or(PPTXEXPORT_INSET_NOT_WRITTEN);
    box.leftInset = o.Int32("leftInset", "EMU").value_or(PPTXEXPORT_INSET_NOT_WRITTEN);
    box.rightInset = o.Int32("rightInset", "EMU").value_or(PPTXEXPORT_INSET_NOT_WRITTEN);
}

// Returns an empty name when the field is absent. ReadParagraph copies the result into a fixed
// array without checking its length, so the limit here is what keeps that copy inside the record.
// The limit counts UTF-16 units, so a character outside the basic plane uses two of the 255.
std::u16string ReadFontName(const JsonObject& o, std::string_view key) {
    std::u16string name = o.Text(key).value_or(u"");
    if (name.size() > 255) {
        Fail(o.PathOf(key), "expected at most 255 UTF-16 code units (the record holds 256 with the NUL), got " +
                                std::to_string(name.size()));
    }
    return name;
}

// ---- runs and paragraphs ----

// A run of one space beside other runs (["bold"][" "]["value"]) is written at 1 pt by the library,
// whatever size it gives; said once per file, at the first such run.
void WarnAboutSpaceRuns(const JsonObject& paragraph, const std::vector<LayoutRun>& runs) {
    // A paragraph with a single run is left alone, because there is no neighbouring run to move
    // the space into.
    ProblemCollector* collector = ProblemCollector::Current();
    if (collector == nullptr || runs.size() < 2) return;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LayoutRun& run = runs[i];
        // Skips null text, any text other than one plain space, runs whose size flag is off, and
        // runs already at size 100, for which 1 pt is what was asked.
        if (!run.text || *run.text != u" " || (run.format.flags & PPTX_CF_SIZE) == 0 || run.format.size == 100)
            continue;
        // The place in `runs` serves as the index in the JSON array. The two agree as long as no
        // run failed to read, and when one did, ParseLayout throws the errors and the warnings are
        // not delivered.
        const JsonPath runs_(paragraph.path(), "runs");
        collector->WarningOnce("one-space run", JsonPath(runs_, i).str(),
                               "a run of exactly one space is written at 1 pt (size 100), not at its size " +
                                   std::to_string(run.format.size) +
                                   "; put the space into a neighbouring run to keep the gap (said once per file)");
        return;
    }
}

// Values a run may give that are valid but almost certainly not what was meant.
void WarnAboutRun(const JsonObject& o, const LayoutRun& run) {
    // Must run after the run's flags are final: "flags" in the file can switch PPTX_CF_SIZE off,
    // and then the size is not worth a warning.
    ProblemCollector* collector = ProblemCollector::Current();
    if (collector == nullptr || (run.format.flags & PPTX_CF_SIZE) == 0) return;
    const std::int32_t size = run.format.size;
    // The flag alone does not prove that a size was given, since a file can set the bit through
    // "flags". Has makes sure there is a field for the path to name. When the size comes from the
    // defaults the path is that of the default, so many runs sharing it give one warning.
    if (size < 100 && o.Has("size")) {
        const std::string given = std::to_string(size);
        // For size 12 the message says 0.12 pt and suggests 1200. For size 5 the padding zero
        // makes it 0.05 and not 0.5.
        if (size > 0) {
            collector->Warning(o.PathOf("size").str(),
                               "size is in hundredths of a point: " + given + " gives " + std::to_string(size / 100) +
                                   "." + (size % 100 < 10 ? "0" : "") + std::to_string(size % 100) +
                                   " pt; did you mean " + std::to_string(std::int64_t{size} * 100) + "?");
        } else {
            collector->Warning(o.PathOf("size").str(), "size is in hundredths of a point: " + given +
                                                           " is below 1 pt, so the library writes 1 pt");
        }
    }
}

// Each optional field that is present sets both its value and its PPTX_CF_ bit, so a given 0 still
// counts as given. The bits are gathered in a local variable because "flags" in the file, when
// present, replaces the whole set at the end.
LayoutRun ReadRun(const Json& value, const JsonPath& path, const Defaults& defaults, LayoutCounts& counts) {
    const JsonObject o(value, path, "a run", kRunFields, defaults.run);
    LayoutRun run;
    _CHARFORMAT& f = run.format;
    std::uint32_t flags = 0;

    // The outer optional is empty when the key is absent, the inner one when the value is null.
    // Only the first is an error. The run defaults may not contain "text", so it has to come from
    // the run itself.
    const auto text = o.NullableText("text");
    if (!text) o.Missing("text", "the run's text: a string, an array of UTF-16 code units, or null");
    run.text = *text;

    // The comma joins both assignments into the one statement the `if` controls. Written as two
    // statements without braces, the flag would be set even for an absent size.
    if (auto v = o.Int32("size", "font size in hundredths of a point")) f.size = *v, flags |= PPTX_CF_SIZE;
    if (auto v = o.Code("style", kStyles, "font style")) f.style = *v, flags |= PPTX_CF_STYLE;
    if (auto v = o.Code("underline", kUnderlines, "underline")) f.underline = *v, flags |= PPTX_CF_UNDERLINE;
    if (auto v = o.Flag("strike", "strike-through")) f.strike = *v, flags |= PPTX_CF_STRIKE;
    if (auto v = o.Code("baselineShift", kBaselineShifts, "baseline shift"))
        f.baselineShift = *v, flags |= PPTX_CF_BASELINE;
    if (auto v = o.Color("color", false)) f.color = *v, flags |= PPTX_CF_COLOR;
    if (auto v = o.Code("localeId", kLocales, "Windows locale identifier")) {
        f.localeId = static_cast<std::uint32_t>(*v);
        flags |= PPTX_CF_LOCALE;
    }
    if (auto v = o.Int32("spacing", "character spacing in twips")) f.spacing = *v, flags |= PPTX_CF_SPACING;
    if (auto v = o.Int32("horizontalScale", "tenths of a percent, 1000 = 100 %")) {
        f.horizontalScale = *v;
        flags |= PPTX_CF_FONTSCALE;
    } else {
        // Without the field the value is 100 % and the PPTX_CF_FONTSCALE bit stays off.
        f.horizontalScale = 1000;
    }
    // Direction, pitch and family, and effects add no bit to `flags`; they are set in every run,
    // with these fallbacks when the file leaves them out.
    f.direction = o.Code("direction", kDirections, "text direction").value_or(0);
    if (auto v = o.NullableText("faceName")) run.faceName = *v;
    f.pitchAndFamily = o.Int32("pitchAndFamily", "pitch and family").value_or(-1);
    f.effects = o.Int32("effects", "effect bits").value_or(0);
    // Comes after "effects" because it changes one bit of that value and leaves the others:
    // effects 1 with lineBreak true gives 3, and effects 3 with lineBreak false gives 1. A
    // lineBreak from the defaults also overrides bit 0x02 of effects given by the run itself.
    if (auto v = o.Flag("lineBreak", "a line break follows the run")) {
        f.effects = *v ? (f.effects | 0x02) : (f.effects & ~0x02);
    }
    if (const Json* p = o.Find("panose")) {
        const JsonPath panosePath = o.PathOf("panose");
        // Built before the checks because each failure about the overall shape uses the same text.
        const std::string expected =
            "expected 20 hexadecimal digits or an array of 10 bytes (PANOSE), got " + Describe(*p);
        if (p->is_string()) {
            const auto& s = p->get_ref<const std::string&>();
            // The exact length also keeps the pairs taken below inside the string: the last one is
            // at positions 18 and 19.
            if (s.size() != 20) Fail(panosePath, expected);
            for (std::size_t i = 0; i < 10; ++i) {
                const Json digits = "0x" + s.substr(2 * i, 2);
                // Checked here so that a bad digit is reported with the whole PANOSE string and
                // not with one made-up "0x.." piece. The cast matters because isxdigit is
                // undefined for negative values, which bytes of UTF-8 text become where char is
                // signed.
                if (!std::isxdigit(static_cast<unsigned char>(s[2 * i])) ||
                    !std::isxdigit(static_cast<unsigned char>(s[2 * i + 1]))) {
                    Fail(panosePath, expected);
                }
                // Two digits cannot exceed 255, so the narrowing loses nothing. A string starting
                // "020B" gives 2 and then 11.
                f.panose[i] = static_cast<std::uint8_t>(ReadUInt32(digits, panosePath, "PANOSE byte"));
            }
        } else if (p->is_array()) {
            if (p->size() != 10) Fail(panosePath, expected);
            for (std::size_t i = 0; i < 10; ++i) {
                const JsonPath bytePath(panosePath, i);
                const std::uint32_t b = ReadUInt32((*p)[i], bytePath, "PANOSE byte");
                // Only the upper bound needs a test, as the value is unsigned. Without it 256
                // would be stored as 0.
                if (b > 255) Fail(bytePath, "expected a byte from 0 to 255, got " + Describe((*p)[i]));
                f.panose[i] = static_cast<std::uint8_t>(b);
            }
        } else {
            Fail(panosePath, expected);
        }
        // Set before "hasPanose" is read, so an explicit value there wins, even a 0 beside valid
        // bytes.
        f.hasPanose = 1;
    }
    if (auto v = o.UInt32("hasPanose", "non-zero when panose is valid")) {
        // Checked before the cast: 256 would otherwise become 0 and turn "valid" into "not valid".
        if (*v > 255) Fail(o.PathOf("hasPanose"), "expected a byte from 0 to 255, got " + std::to_string(*v));
        f.hasPanose = static_cast<std::uint8_t>(*v);
    }
    // Given flags are used as they are, even where they disagree with the fields: a size whose bit
    // is missing is stored but not flagged.
    f.flags = o.UInt32("flags", "PPTX_CF_ flag bits").value_or(flags);
    WarnAboutRun(o, run);
    // Counted last, so a run whose reading was broken off by an exception is not counted.
    ++counts.runs;
    return run;
}

// Works like ReadRun: present fields set their PF_ bits, and "flags" replaces them all. It also
// rejects combinations that leave the meaning open, and owns the bullet record that goes with the
// format.
LayoutParagraph ReadParagraph(const Json& value, const JsonPath& path, const Defaults& defaults, LayoutCounts& counts) {
    const JsonObject o(value, path, "a paragraph", kParagraphFields, defaults.paragraph);
    LayoutParagraph para;
    _PARAGRAPHFORMAT& f = para.format;
    std::uint32_t flags = 0;
    // Flags given by hand, here or in the defaults, mark a paragraph meant to reach the library as
    // written. The two checks on combinations below are then skipped.
    const bool raw = o.Has("flags");

    if (auto v = o.Code("alignment", kAlignments, "paragraph alignment")) f.alignment = *v, flags |= PF_ALIGNMENT;
    if (auto v = o.Int32("firstIndent", kTwips)) f.firstIndent = *v, flags |= PF_FIRSTINDENT;
    if (auto v = o.Int32("leftIndent", kTwips)) f.leftIndent = *v, flags |= PF_LEFTINDENT;
    if (auto v = o.Int32("rightIndent", kTwips)) f.rightIndent = *v, flags |= PF_RIGHTINDENT;
    if (auto v = o.Int32("spaceBefore", kTwips)) f.spaceBefore = *v, flags |= PF_SPACEBEFORE;
    if (auto v = o.Int32("spaceAfter", kTwips)) f.spaceAfter = *v, flags |= PF_SPACEAFTER;

    const auto rule = o.Code("lineSpacingRule", kLineSpacingRules, "line spacing rule");
    const auto spacing = o.Int32("lineSpacing", "line spacing in twips");
    const auto percent = o.Int32("lineSpacingPercent", "line spacing in percent");
    // The three fields share one flag bit, so giving any of them sets it and the values not given
    // become 0.
    if (rule || spacing || percent) {
        flags |= PF_LINESPACING;
        f.lineSpacing = spacing.value_or(0);
        f.lineSpacingPercent = percent.value_or(0);
        if (rule) {
            f.lineSpacingRule = *rule;
        } else if (spacing && percent) {
            // With both values and no rule there is no telling which one counts. With flags given
            // by hand this passes, and the rule keeps the initial value of the record.
            if (!raw)
                Fail(path,
                     "both \"lineSpacing\" and \"lineSpacingPercent\" are given: add \"lineSpacingRule\" to say which "
                     "counts");
        } else {
            // A lineSpacing of 240 alone gives rule 4, and a lineSpacingPercent of 150 alone gives
            // rule 5.
            f.lineSpacingRule = spacing ? 4 : 5;  // "exactly" or "percent"
        }
    }

    const auto bulletType = o.Code("bulletType", kBulletTypes, "bullet or numbering scheme");
    const auto level = o.Int32("level", "outline level");
    const auto start = o.Int32("numberingStart", "first number");
    const auto bulletIndent = o.Int32("bulletIndent", kTwips);
    const Json* bullet = o.Find("bullet");
    // The optionals are tested for presence, so level 0 or a bulletType of "none" also sets
    // PF_BULLET. That lets a paragraph switch off a bullet type which the defaults give.
    if (bulletType || level || start || bulletIndent || bullet) {
        flags |= PF_BULLET;
        if (!bulletType && !raw) {
            // The list is in order of importance, as only the first field found is named. When the
            // bullet fields all come from the defaults, the loop finds nothing, bulletType stays 0
            // and no error is raised.
            for (const char* given : {"bullet", "level", "numberingStart", "bulletIndent"}) {
                if (!o.HasOwn(given)) continue;  // defaults may give bullet fields for paragraphs without bullets
                Fail(path, std::string("\"") + given +
                               "\" needs \"bulletType\": the library reads the bullet fields "
                               "only with a bulletType other than \"none\"");
            }
        }
        f.bulletType = bulletType.value_or(0);
        f.level = level.value_or(0);
        f.numberingStart = start.value_or(0);
        f.bulletIndent = bulletIndent.value_or(0);
    }
    // The record the library reads whenever bullets are on: the given one, or a plain bullet.
    if (bullet != nullptr || f.bulletType != 0) {
        // Also created for a "bullet" object without a bulletType, which can come from the
        // defaults. With a bulletType alone the record holds the bullet character and an empty
        // font name.
        para.bullet = std::make_unique<BulletRecord>();
        BulletRecord& b = *para.bullet;
        b.character = 0x95;  // Windows-1252 bullet
        std::u16string fontName;
        if (bullet != nullptr) {
            const JsonPath bulletPath = o.PathOf("bullet");
            // No defaults are passed, so a paragraph's own "bullet" replaces the default one
            // whole; a font name given only in the default bullet is not carried over.
            const JsonObject bo(*bullet, bulletPath, "a bullet", kBulletFields);
            fontName = ReadFontName(bo, "fontName");
            if (const Json* c = bo.Find("character")) {
                const JsonPath charPath(bulletPath, "character");
                // A string is read as a character unless it begins with "0x". The character "•",
                // the string "0x95" and the number 149 all give the same byte.
                if (c->is_string() && !c->get_ref<const std::string&>().starts_with("0x")) {
                    const auto& s = c->get_ref<const std::string&>();
                    const auto [cp, length] = FirstCodePoint(s);
                    const auto byte = Windows1252Byte(cp);
                    // Refuses an empty or undecodable string, one with more than a single
                    // character, and a character the code page lacks. "ab" fails because its first
                    // character has length 1 and the string has 2.
                    if (length == 0 || length != s.size() || !byte) {
                        Fail(charPath,
                             "expected one character of the Windows-1252 code page or a byte from 0 to 255, got " +
                                 Describe(*c));
                    }
                    b.character = *byte;
                } else {
                    // Takes both JSON integers and "0x.." strings. Negative numbers are refused by
                    // the unsigned reader, so only the upper bound is left to check.
                    const std::uint32_t byte = ReadUInt32(*c, charPath, "Windows-1252 byte");
                    if (byte > 255) Fail(charPath, "expected a byte from 0 to 255, got " + Describe(*c));
                    b.character = static_cast<std::uint8_t>(byte);
                }
            }
            // Three outcomes: a missing key repeats fontName, null stays a null pointer, and a
            // string is used as given, so the pointer may name another font than the record does.
            para.bulletFontNamePointer = bo.NullableText("fontNamePointer").value_or(fontName);
        } else {
            para.bulletFontNamePointer = fontName;
        }
        // No NUL is copied. The name ends properly because the record was value-initialised and
        // ReadFontName allows at most 255 of its 256 units.
        std::copy(fontName.begin(), fontName.end(), b.fontName);
    }

    ForEach(o, "tabStops", "tab stops", [&](const Json& v, const JsonPath& p, std::size_t) {
        const JsonObject t(v, p, "a tab stop", kTabStopFields);
        TabStopRecord tab{};
        tab.position = t.RequiredInt32("position", "twips from the left edge of the text");
        // Uses the names of paragraph alignments, so "decimal" is available. A tab stop without an
        // alignment is a left one.
        tab.alignment = t.Code("alignment", kAlignments, "tab alignment").value_or(0);
        para.tabStops.push_back(tab);
    });
    // Taken from the vector after the loop, so the count in the record always matches the tab
    // stops really stored.
    f.tabCount = static_cast<std::int32_t>(para.tabStops.size());

    ForEach(o, "runs", "the paragraph's runs", [&](const Json& v, const JsonPath& p, std::size_t) {
        para.runs.push_back(ReadRun(v, p, defaults, counts));
    });
    // Needs all runs of the paragraph, since it warns only when a space stands beside others.
    WarnAboutSpaceRuns(o, para.runs);
    f.flags = o.UInt32("flags", "PF_ flag bits").value_or(flags);
    ++counts.paragraphs;
    return para;
}

// A missing "paragraphs" field gives an empty list, not an error. A caller that must tell it from
// an empty array has to ask Has, as ReadCell does.
std::vector<LayoutParagraph> ReadParagraphs(const JsonObject& o, const Defaults& defaults, LayoutCounts& counts) {
    std::vector<LayoutParagraph> paragraphs;
    ForEach(o, "paragraphs", "paragraphs", [&](const Json& v, const JsonPath& p, std::size_t) {
        paragraphs.push_back(ReadParagraph(v, p, defaults, counts));
    });
    return paragraphs;
}

// An inset left out of the file is not written, except the one the library adds the first
// paragraph's space before to (the top inset, or the right one in vertical text), which starts
// from 0 so that the sum is a real inset.
void DefaultSpacedInset(const JsonObject& o, _BOX& box, const std::vector<LayoutParagraph>& paragraphs) {
    // Only the first paragraph matters, and the test is on its final flags. With flags given by
    // hand, a spaceBefore whose bit is off changes nothing here.
    if (paragraphs.empty() || (paragraphs.front().format.flags & PF_SPACEBEFORE) == 0) return;
    // Covers the named codes 3, 5 and 6, and also 4 when it is given as a number.
    const bool vertical = box.orientation >= 3 && box.orientation <= 6;
    // Asks whether the file gave the inset, not what it holds, so an explicit value is kept
    // whatever it is.
    if (vertical && !o.Has("rightInset")) box.rightInset = 0;
    if (!vertical && !o.Has("topInset")) box.topInset = 0;
}

// ---- content items ----

LayoutTextBox ReadTextBox(const JsonObject& o, const Defaults& defaults, LayoutCounts& counts) {
    LayoutTextBox item;
    ReadBoxFields(o, item.box);
    // Required here, while a table can fall back on the sums of its columns and rows.
    item.box.width = o.RequiredInt32("width", "text box width in twips");
    item.box.height = o.RequiredInt32("height", "text box height in twips");
    item.paragraphs = ReadParagraphs(o, defaults, counts);
    // Has to follow both ReadBoxFields, which sets the orientation and the markers, and
    // ReadParagraphs, which supplies the first paragraph's flags.
    DefaultSpacedInset(o, item.box, item.paragraphs);
    ++counts.textBoxes;
    return item;
}

// Ranges default to a single cell that follows the previous record. With nextColumn 2 and only
// "lastColumn": 3 given, the record covers columns 2 to 3 and its column is 2. `paragraphs` and
// `hasParagraphs` are outputs; whether the record may hold text is decided by ReadTable.
TableCellRecord ReadCell(const Json& value, const JsonPath& path, std::int32_t rowIndex, std::int64_t nextColumn,
                         const Defaults& defaults, std::vector<LayoutParagraph>& paragraphs, bool& hasParagraphs,
                         LayoutCounts& counts) {
    const JsonObject o(value, path, "a cell record", kCellFields, defaults.cellRecord);
    TableCellRecord c{};
    c.firstRow = o.Int32("firstRow", "first row of the merged range").value_or(rowIndex);
    // Falls back on firstRow and not on the current row: a record in row 3 that gives only
    // firstRow 1 gets the range 1 to 1.
    c.lastRow = o.Int32("lastRow", "last row of the merged range").value_or(c.firstRow);
    const auto firstColumn = o.Int32("firstColumn", "first grid column of the range");
    // nextColumn is 64 bits wide so that the column after INT32_MAX can be represented. It matters
    // only when the file leaves firstColumn out, because a given value starts afresh.
    if (!firstColumn && nextColumn > INT32_MAX) {
        Fail(path, "missing field \"firstColumn\": the previous record's range ends at column " +
                       std::to_string(INT32_MAX) + ", so no column follows it");
    }
    c.firstColumn = firstColumn.value_or(static_cast<std::int32_t>(nextColumn));
    c.lastColumn = o.Int32("lastColumn", "last grid column of the range").value_or(c.firstColumn);
    // Equal to firstColumn by default, which is one of the two conditions for the record to
    // receive text in ReadTable.
    c.column = o.Int32("column", "grid column of the record").value_or(c.firstColumn);
    c.cellAnchor = o.Code("cellAnchor", kCellAnchors, "vertical anchor").value_or(-1);
    // A side takes its own field first, then "borders", then no border. Each lookup includes the
    // defaults, so a topBorder in the defaults wins over "borders" given by the cell itself.
    const BorderRecord all = OptionalBorder(o, "borders").value_or(NoBorder());
    c.topBorder = OptionalBorder(o, "topBorder").value_or(all);
    c.bottomBorder = OptionalBorder(o, "bottomBorder").value_or(all);
    c.leftBorder = OptionalBorder(o, "leftBorder").value_or(all);
    c.rightBorder = OptionalBorder(o, "rightBorder").value_or(all);
    c.fillColor = o.Color("fillColor", true).value_or(PPTXEXPORT_NO_FILL);
    c.textDirection = o.Code("textDirection", kTextDirections, "text direction").value_or(0);
    c.marginTop = o.Int32("marginTop", "EMU").value_or(kDefaultCellMarginTopBottom);
    c.marginBottom = o.Int32("marginBottom", "EMU").value_or(kDefaultCellMarginTopBottom);
    c.marginRight = o.Int32("marginRight", "EMU").value_or(kDefaultCellMarginLeftRight);
    c.marginLeft = o.Int32("marginLeft", "EMU").value_or(kDefaultCellMarginLeftRight);
    // Recorded apart from the list because ReadTable rejects the field in a record that takes no
    // text, even when its array is empty.
    hasParagraphs = o.Has("paragraphs");
    paragraphs = ReadParagraphs(o, defaults, counts);
    return c;
}

namespace {
// Gives "1 row" but "0 rows" and "3 rows".
std::string Count(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

// What the library writes differently from what a table's records ask: a row whose records do
// not add exactly one cell per grid column (written as given; stricter office software asks to
// repair such a file), a merged range written smaller than it asks (clipped to the grid or to
// the table's last row, or cut short where it meets another range, by the rule of
// elements/merged_blocks.h, which the library lays its blocks with), and a record continuing a
// range that no merged block reaches (written as an ordinary empty cell).
void WarnAboutTable(const JsonObject& o, const LayoutTable& table) {
    // Works in three passes: expand the records of each row into cells, lay the merged blocks over
    // them, then compare what each record asked with what it got. Without a collector there is
    // nowhere to put a warning, so all of this is skipped.
    ProblemCollector* collector = ProblemCollector::Current();
    if (collector == nullptr) return;
    const std::string rowsPath = o.path().str() + "/rows/";
    const auto grid = static_cast<std::int64_t>(table.columnWidths.size());
    // The cells the library adds, with their requests, as its AddTableRow does.
    std::vector<std::vector<pptx::MergeRequest>> requests(table.rows.size());
    std::vector<std::vector<std::size_t>> firstCells(table.rows.size());  // per record, its first cell's place
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const LayoutRow& row = table.rows[r];
        for (const TableCellRecord& c : row.cellRecords) {
            // The column where the cell lands is the number of cells already in the row, whatever
            // firstColumn says. A gap between two records therefore moves the later ones to the
            // left.
            const auto place = static_cast<std::int64_t>(requests[r].size());
            const std::int32_t cells = pptx::CellsOfRecord(c.firstColumn, c.lastColumn, place, grid);
            firstCells[r].push_back(requests[r].size());
            // The first cell carries the request for the whole record. It opens a range only in
            // the row that is the range's firstRow; in later rows the record merely continues it.
            requests[r].push_back({pptx::RowsOfRecord(c.firstRow, c.lastRow), cells, c.firstRow == row.format.rowIndex});
            // The further cells of the record ask for nothing themselves. A record of three cells
            // adds its own request and two of {1, 1, false}, which keeps the places of the
            // following records right.
            for (std::int32_t k = 1; k < cells; ++k) requests[r].push_back({1, 1, false});
        }
        if (static_cast<std::int64_t>(requests[r].size()) != grid) {
            collector->Warning(rowsPath + std::to_string(r) + "/cellRecords",
                               "the row's records make " + std::to_string(requests[r].size()) +
                                   " cells for a grid of " + std::to_string(grid) +
                                   " columns; office software that checks tables asks to repair such a file");
        }
    }
    std::vector<std::vector<pptx::CellMerge>> merges(requests.size());
    // Sized in advance because the last callback below assigns by row and column. Each row has its
    // own length, as rows need not match the grid.
    for (std::size_t r = 0; r < requests.size(); ++r) merges[r].resize(requests[r].size());
    // The callbacks give the cell count of a row, hand out one request, and receive the merge
    // worked out for one cell.
    pptx::LayMergedBlocks(
        table.columnWidths.size(), requests.size(), [&](std::size_t r) { return requests[r].size(); },
        [&](std::size_t r, std::size_t c) -> const pptx::MergeRequest& { return requests[r][c]; },
        [&](std::size_t r, std::size_t c, const pptx::CellMerge& merge) { merges[r][c] = merge; });
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const LayoutRow& row = table.rows[r];
        for (std::size_t i = 0; i < row.cellRecords.size(); ++i) {
            const TableCellRecord& c = row.cellRecords[i];
            const std::size_t place = firstCells[r][i];
            const pptx::MergeRequest& request = requests[r][place];
            const pptx::CellMerge& merge = merges[r][place];
            const std::string path = rowsPath + std::to_string(r) + "/cellRecords/" + std::to_string(i);
            // A continuing record asks for no size of its own, so only the case where no block
            // covers its first cell is reported; the size comparison below does not apply to it.
            if (!request.opens) {
                if (!merge.hMerge && !merge.vMerge) {
                    collector->Warning(path, "the record continues the range of rows " + std::to_string(c.firstRow) +
                                                 " to " + std::to_string(c.lastRow) +
                                                 ", but no merged block reaches its cell: it is written as an "
                                                 "ordinary empty cell");
                }
                continue;
            }
            // Columns 2 to 4 ask for 3. A range whose last column lies before its first counts as
            // 1. The subtraction is done in 64 bits because the two ends can be further apart than
            // 32 bits hold.
            const std::int64_t askedColumns = std::max<std::int64_t>(1, std::int64_t{c.lastColumn} - c.firstColumn + 1);
            const std::int64_t askedRows = request.rows;
            if (askedColumns == merge.gridSpan && askedRows == merge.rowSpan) continue;
            std::string why;
            // The first reason that fits is given, columns before rows. Each test also asks that
            // its own direction was really cut. In a grid of 3, a record at place 2 asking for 2
            // columns reaches 4 and is written with a gridSpan of 1, so the grid is the reason.
            if (static_cast<std::int64_t>(place) + askedColumns > grid && merge.gridSpan < askedColumns) {
                why = "it reaches past the grid of " + Count(grid, "column", "columns");
            } else if (static_cast<std::int64_t>(r) + askedRows > static_cast<std::int64_t>(table.rows.size()) &&
                       merge.rowSpan < askedRows) {
                why = "it reaches past the table's last row";
            } else {
                why = "it meets a cell that opens a range of its own, belongs to an earlier block or is missing";
            }
            collector->Warning(path, "the range asks for " + Count(askedRows, "row", "rows") + " and " +
                                         Count(askedColumns, "column", "columns") + " from row " + std::to_string(r) +
                                         ", column " + std::to_string(place) + "; it is written as " +
                                         Count(merge.rowSpan, "row", "rows") + " and " +
                                         Count(merge.gridSpan, "column", "columns") + ": " + why);
        }
    }
}

// Columns and rows are read first, because the table's size falls back on their sums and
// WarnAboutTable needs the finished rows.
LayoutTable ReadTable(const JsonObject& o, const Defaults& defaults, LayoutCounts& counts) {
    LayoutTable item;
    ReadBoxFields(o, item.box);
    const Json* widths = o.Find("columnWidths");
    if (widths == nullptr) o.Missing("columnWidths", "the grid column widths in twips");
    // Built from the table's own path, since a table is read without defaults and the field can
    // only be its own.
    const JsonPath widthsPath(o.path(), "columnWidths");
    std::int64_t totalWidth = 0;
    // ReadArray runs before the first element is touched, so a value that is not an array is
    // refused before it is indexed.
    for (std::size_t i = 0; i < ReadArray(*widths, widthsPath, "column widths in twips").size(); ++i) {
        item.columnWidths.push_back(ReadInt32((*widths)[i], JsonPath(widthsPath, i), "column width in twips"));
        totalWidth += item.columnWidths.back();
    }

    std::int64_t totalHeight = 0;
    ForEach(o, "rows", "table rows", [&](const Json& v, const JsonPath& p, std::size_t index) {
        const JsonObject r(v, p, "a table row", kRowFields);
        LayoutRow row;
        // The default is the place in the array, counted from 0. Records compare their firstRow
        // with this number, so a file that numbers its rows otherwise must number its ranges the
        // same way.
        row.format.rowIndex = r.Int32("rowIndex", "row number").value_or(static_cast<std::int32_t>(index));
        row.format.rowHeight = r.RequiredInt32("rowHeight", "row height in twips");
        totalHeight += row.format.rowHeight;
        // The grid column after the previous record's range; beyond INT32_MAX after a record ending there.
        std::int64_t nextColumn = 0;
        ForEach(r, "cellRecords", "cell records", [&](const Json& cv, const JsonPath& cp, std::size_t cellIndex) {
            std::vector<LayoutParagraph> paragraphs;
            bool hasParagraphs = false;
            const TableCellRecord c =
                ReadCell(cv, cp, row.format.rowIndex, nextColumn, defaults, paragraphs, hasParagraphs, counts);
            // Widened before adding, so a range ending at INT32_MAX gives 2147483648 and not an
            // overflow. Set before the text check below, so a record refused there still moves the
            // following ones to the right column.
            nextColumn = std::int64_t{c.lastColumn} + 1;
            row.cellRecords.push_back(c);
            // The library opens a record for text only when it starts both its column range and its row range.
            if (c.column == c.firstColumn && row.format.rowIndex == c.firstRow) {
                // Added even when there are no paragraphs, because the library opens the record
                // all the same. cellIndex is the place in the JSON array, which equals the place
                // in cellRecords when every earlier record was read.
                row.openCells.push_back(LayoutOpenCell{cellIndex, std::move(paragraphs)});
            } else if (hasParagraphs) {
                Fail(JsonPath(cp, "paragraphs"),
                     "this cell record receives no text (its column differs from firstColumn, or the row is not "
                     "its firstRow), so the library would drop these paragraphs; put them in the record that "
                     "starts the merged range");
            }
        });
        // Taken after the loop, so it equals the number of records kept in the row.
        row.format.cellCount = static_cast<std::int32_t>(row.cellRecords.size());
        item.rows.push_back(std::move(row));
    });
    // The sums are kept in 64 bits and limited to the 32-bit range only here, so very large widths
    // saturate at INT32_MAX instead of wrapping to a negative size.
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    item.box.width =
        o.Int32("width", "twips; the library takes the width from the columns").value_or(clamp(totalWidth));
    item.box.height = o.Int32("height", "table frame height in twips").value_or(clamp(totalHeight));
    WarnAboutTable(o, item);
    ++counts.tables;
    return item;
}

// The image is read before anything else about the picture, because both the format and a missing
// width or height are worked out from the file itself.
LayoutPicture ReadPicture(const JsonObject& o, const std::filesystem::path& baseDirectory, ImageSet& images,
                          LayoutCounts& counts) {
    LayoutPicture item;
    const Json* image = o.Find("image");
    if (image == nullptr) o.Missing("image", "path of the image file, relative to the layout file");
    const JsonPath imagePath(o.path(), "image");
    if (!image->is_string() || image->get_ref<const std::string&>().empty()) {
        Fail(imagePath, "expected a file name (relative to the layout file), got " + Describe(*image));
    }
    const std::string& name = image->get_ref<const std::string&>();
    // An absolute name replaces baseDirectory altogether. Normalising works on the text alone, so
    // "a/../b.png" and "b.png" become one path and share one entry in images.files.
    const std::filesystem::path resolved = (baseDirectory / name).lexically_normal();
    std::string error;
    // Keeps to images.policy and gives an empty result with the reason in `error` when the file
    // cannot be had.
    item.image = ReadImageFileOnce(images.files, resolved, images.policy, error);
    if (!item.image) {
        // The resolved path is added only when it differs from the name, so the message does not
        // show the same path twice.
        const std::string where = resolved == std::filesystem::path(name).lexically_normal()
                                      ? std::string()
                                      : " (" + Printable(resolved.string(), 200) + ")";
        Fail(imagePath, "cannot read the image \"" + Printable(name, 200) + "\"" + where + ": " + error);
    }

    if (const Json* format = o.Find("format")) {
        const JsonPath formatPath(o.path(), "format");
        item.imageFormat = static_cast<IMF_FORMAT>(ReadCode(*format, formatPath, kImageFormats, "IMF_FORMAT"));
        // A name is a promise about the file; a number is passed unchanged, whatever the file holds.
        if (format->is_string() && !format->get_ref<const std::string&>().starts_with("0x")) {
            // Only the names of kImageFormats get this far, so what is neither PNG nor BMP must be
            // JPEG.
            const ImageKind named = item.imageFormat == IMF_FORMAT_PNG   ? ImageKind::kPng
                                    : item.imageFormat == IMF_FORMAT_BMP ? ImageKind::kBmp
                                                                         : ImageKind::kJpeg;
            if (item.image->kind != named) {
                Fail(formatPath, "the image \"" + Printable(name, 200) + "\" is " +
                                     (item.image->kind == ImageKind::kUnknown
                                          ? std::string("not a PNG, BMP or JPEG file")
                                          : std::string("a ") + ImageKindName(item.image->kind) + " file") +
                                     ", not " + ImageKindName(named) +
                                     "; give the numeric IMF_FORMAT code to store it anyway");
            }
        }
    } else {
        switch (item.image->kind) {
            case ImageKind::kPng: item.imageFormat = IMF_FORMAT_PNG; break;
            case ImageKind::kBmp: item.imageFormat = IMF_FORMAT_BMP; break;
            case ImageKind::kJpeg: item.imageFormat = IMF_FORMAT_JPEG; break;
            // Needs an explicit format, as nothing in the file says which one to write.
            case ImageKind::kUnknown:
                Fail(imagePath, "the image \"" + Printable(name, 200) +
                                    "\" is not a PNG, BMP or JPEG file; give \"format\" to store it anyway");
        }
    }

    item.format.left = o.Int32("left", kTwips).value_or(0);
    item.format.top = o.Int32("top", kTwips).value_or(0);
    auto width = o.Int32("width", "picture width in twips");
    auto height = o.Int32("height", "picture height in twips");
    if (!width || !height) {
        // The pixel size matters only when a dimension is missing. A picture that gives both can
        // use a file whose size cannot be read.
        if (!item.image->pixels) {
            o.Missing(!width ? "width" : "height", "twips; the size of this image cannot be read from the file");
        }
        // Doubles keep the products below from overflowing and keep the fraction until the final
        // rounding.
        const double w = item.image->pixels->first, h = item.image->pixels->second;
        // Rounds to the nearest twip and caps large results at INT32_MAX.
        const auto toTwips = [](double v) {
            return static_cast<std::int32_t>(std::min(std::llround(v), static_cast<long long>(INT32_MAX)));
        };
        if (!width && !height) {
            width = toTwips(w * kTwipsPerPixel);
            height = toTwips(h * kTwipsPerPixel);
        } else if (!width) {
            // Keeps the proportions: an image of 400 by 200 pixels with a height of 1000 twips
            // gets a width of 2000.
            width = toTwips(*height * w / h);
        } else {
            height = toTwips(*width * h / w);
        }
    }
    item.format.width = *width;
    item.format.height = *height;
    // The announcing text box sits where the picture goes.
    item.box.left = item.format.left;
    item.box.top = item.format.top;
    item.box.width = item.format.width;
    item.box.height = item.format.height;
    item.box.border = NoBorder();
    item.box.fillColor = PPTXEXPORT_NO_FILL;
    item.box.topInset = item.box.bottomInset = item.box.leftInset = item.box.rightInset = PPTXEXPORT_INSET_NOT_WRITTEN;
    ++counts.pictures;
    return item;
}

// Only the length is required. The rest defaults to a solid, black, horizontal line of 20 twips (1
// pt) at the origin of the page.
LayoutRuleLine ReadRuleLine(const JsonObject& o, LayoutCounts& counts) {
    LayoutRuleLine item;
    _RuleLine& l = item.line;
    l.lineStyle = o.Code("lineStyle", kRuleLineStyles, "line style").value_or(0);
    l.thickness = o.Int32("thickness", "line width in twips").value_or(20);
    l.lineColor = o.Color("lineColor", false).value_or(0);
    l.horizontal = o.Flag("horizontal", "true: horizontal, false: vertical").value_or(1);
    l.left = o.Int32("left", kTwips).value_or(0);
    l.top = o.Int32("top", kTwips).value_or(0);
    l.length = o.RequiredInt32("length", "line length in twips");
    ++counts.ruleLines;
    return item;
}

// The type is looked up on the bare value before a JsonObject is built, because the set of known
// keys depends on it. The objects are built without defaults; these are handed on for the
// paragraphs, runs and cells inside.
LayoutContent ReadContent(const Json& value, const JsonPath& path, const std::filesystem::path& baseDirectory,
                          ImageSet& images, const Defaults& defaults, LayoutCounts& counts) {
    // Looking up a key in something that is not an object simply finds nothing, so without this
    // test a number or string would be reported as lacking "type".
    if (!value.is_object())
        Fail(path, "expected an object (a text box, table, picture or rule line), got " + Describe(value));
    const auto it = value.find("type");
    const JsonPath typePath(path, "type");
    if (it == value.end()) {
        Fail(path, "missing field \"type\" (one of \"textBox\", \"table\", \"picture\", \"ruleLine\")");
    }
    // A type that is not a string becomes an empty one, matches none of the names and ends at the
    // last message, which describes the value given.
    const std::string type = it->is_string() ? it->get<std::string>() : std::string();
    if (type == "textBox") return ReadTextBox(JsonObject(value, path, "a text box", kTextBoxFields), defaults, counts);
    if (type == "table") return ReadTable(JsonObject(value, path, "a table", kTableFields), defaults, counts);
    if (type == "picture") {
        return ReadPicture(JsonObject(value, path, "a picture", kPictureFields), baseDirectory, images, counts);
    }
    if (type == "ruleLine") return ReadRuleLine(JsonObject(value, path, "a rule line", kRuleLineFields), counts);
    Fail(typePath, "expected one of \"textBox\", \"table\", \"picture\", \"ruleLine\", got " + Describe(*it));
}

}  // namespace

namespace {

// A folder as images are compared against it: absolute, ".." and symbolic links resolved.
std::optional<std::filesystem::path> CanonicalFolder(const std::filesystem::path& folder) {
    // With the error code, a folder that is missing or cannot be reached gives no result instead
    // of an exception. An empty path stands for the current folder, as happens when the layout
    // file is named without a folder.
    std::error_code ec;
    auto canonical = std::filesystem::canonical(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) return std::nullopt;
    return canonical;
}

std::vector<LayoutProblem> Converted(const std::vector<Problem>& problems) {
    std::vector<LayoutProblem> out;
    out.reserve(problems.size());
    for (const Problem& p : problems) out.push_back(LayoutProblem{p.path, p.message});
    return out;
}

// Fills `layout` step by step, so what was read before an exception stays in it. The parsed JSON
// and the paths are locals here because every JsonObject and JsonPath below refers to them without
// owning them.
void ReadLayout(std::string_view jsonText, const std::filesystem::path& baseDirectory, const LayoutOptions& options,
                Layout& layout) {
    const Json root = ParseJson(jsonText);
    const JsonPath rootPath;
    const JsonObject top(root, rootPath, "the layout", kTopFields);

    // Each default object is checked once, with the fields it may give.
    Defaults defaults;
    const JsonPath defaultsPath(rootPath, "defaults");
    const JsonPath runDefaultsPath(defaultsPath, "run"), paragraphDefaultsPath(defaultsPath, "paragraph"),
        cellDefaultsPath(defaultsPath, "cellRecord");
    // Declared outside the `if` because `defaults` keeps pointers to the objects inside. In a
    // narrower scope they would be gone before the sections are read.
    std::optional<JsonObject> defaultsObject, runDefaults, paragraphDefaults, cellDefaults;
    if (const Json* d = top.Find("defaults")) {
        defaultsObject.emplace(*d, defaultsPath, "the defaults", kDefaultsFields);
        if (const Json* v = defaultsObject->Find("run")) {
            defaults.run = &runDefaults.emplace(*v, runDefaultsPath, "the run defaults", kRunDefaultFields);
        }
        if (const Json* v = defaultsObject->Find("paragraph")) {
            defaults.paragraph = &paragraphDefaults.emplace(*v, paragraphDefaultsPath, "the paragraph defaults",
                                                            kParagraphDefaultFields);
        }
        if (const Json* v = defaultsObject->Find("cellRecord")) {
            defaults.cellRecord =
                &cellDefaults.emplace(*v, cellDefaultsPath, "the cell record defaults", kCellDefaultFields);
        }
    }

    if (const Json* doc = top.Find("document")) {
        const JsonPath docPath(rootPath, "document");
        const JsonObject d(*doc, docPath, "the document properties", kDocumentFields);
        // Set by the mere presence of the object, so an empty "document" still counts as present,
        // with no properties filled in.
        layout.document.present = true;
        for (std::size_t i = 0; i < std::size(kDocumentFields); ++i) {
            // A property given as null and one left out both end up empty here.
            if (auto v = d.NullableText(kDocumentFields[i])) layout.document.properties[i] = *v;
        }
    }

    ImageSet images;
    images.policy = ImagePolicyOf(baseDirectory, options);
    // ForEach passes over a missing array in silence, so the required field needs its own check.
    // An empty array is accepted.
    if (!top.Has("sections")) top.Missing("sections", "an array of pages");
    ForEach(top, "sections", "an array of pages", [&](const Json& v, const JsonPath& p, std::size_t) {
        const JsonObject s(v, p, "a section", kSectionFields);
        LayoutSection section;
        section.format.pageWidth = s.Int32("pageWidth", "page width in twips").value_or(kDefaultPageWidth);
        section.format.pageHeight = s.Int32("pageHeight", "page height in twips").value_or(kDefaultPageHeight);
        // Stays empty when the file gives no colour, so that can be told from any colour given.
        section.pageColor = s.Color("pageColor", false);
        ForEach(s, "content", "the page's text boxes, tables, pictures and rule lines",
                [&](const Json& cv, const JsonPath& cp, std::size_t) {
                    // ForEach stores the item only if its reader returned, so a faulty item is
                    // left out while the rest of the page is still checked.
                    section.content.push_back(ReadContent(cv, cp, baseDirectory, images, defaults, layout.counts));
                });
        layout.sections.push_back(std::move(section));
    });
    // Done after all sections, when every picture has added its file. A file used by several
    // pictures appears once.
    for (const auto& [path, file] : images.files) layout.images.push_back(file);
}

}  // namespace

// Either returns a complete layout with its warnings or throws LayoutErrors with every error
// recorded; a partly read layout never leaves this function.
Layout ParseLayout(std::string_view jsonText, const std::filesystem::path& baseDirectory,
                   const LayoutOptions& options) {
    Layout layout;
    // Must exist before reading starts, because the readers find it through
    // ProblemCollector::Current. Without it the first problem would be thrown and the rest never
    // seen.
    ProblemCollector problems(options.errorLimit);
    bool stopped = false;
    try {
        // Catches problems outside any element, such as malformed JSON or missing sections.
        // TooManyProblems is not an InputError, so it passes through each nested Recover and ends
        // the whole reading. It can also come from recording an error in this Recover, which is
        // why the try encloses it.
        Recover([&] { ReadLayout(jsonText, baseDirectory, options, layout); });
    } catch (const TooManyProblems&) {
        stopped = true;
    }
    // Errors take precedence: warnings gathered in the same run are dropped. `stopped` tells that
    // the limit ended the reading, so the list may be incomplete.
    if (!problems.errors().empty()) throw LayoutErrors(Converted(problems.errors()), stopped);
    layout.warnings = Converted(problems.warnings());
    layout.warningsLeftOut = problems.warningsLeftOut();
    return layout;
}

// The layout's own folder comes first, then the extra ones in the order given. A folder that
// cannot be resolved is left out without a message, so the list can be shorter than the options
// suggest, or empty.
ImagePolicy ImagePolicyOf(const std::filesystem::path& baseDirectory, const LayoutOptions& options) {
    ImagePolicy policy;
    policy.maxBytes = options.maxImageBytes;
    if (auto base = CanonicalFolder(baseDirectory)) policy.directories.push_back(*base);
    for (const auto& folder : options.imageDirectories) {
        if (auto canonical = CanonicalFolder(folder)) policy.directories.push_back(*canonical);
    }
    return policy;
}

}  // namespace pptx::replay
