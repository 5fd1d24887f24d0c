// Reading a journal of the calls (calls.h, ParseJournal), the binary recording the library
// writes (src/api/recorder.cpp; docs/replay-format.md, "The journal of the calls"). A journal
// from the field is untrusted input: every count and length is held against the bytes its entry
// holds before anything is allocated for it, and the first problem ends the reading with the
// call, the field and the entry's byte offset.
#include <cstring>
#include <map>

#include "api/journal_format.h"
#include "calls.h"
#include "text.h"

namespace pptx::replay {

namespace {

using journal::kEndEntry;
using journal::kEntryHead;
using journal::kHeader;
using journal::kMagic;
using journal::kOutcomeEntry;
using journal::kSettingsEntry;
using journal::kVersion;

// A problem of the journal: where (a JSON-like path of the call and field, as --print-calls
// shows it) and what.
struct JournalProblem {
    std::string path;
    std::string message;
};

// The fields of one entry, read in order; every read is held against what the entry holds.
class Fields {
public:
    // `bytes` is the entry's payload without its kind and length, and is kept as a view, so the
    // journal's bytes must outlive this object. `entryOffset` serves the messages alone.
    Fields(std::string_view bytes, std::size_t entryOffset, std::string path)
        : bytes_(bytes), entry_(entryOffset), path_(std::move(path)) {}

    // Cannot wrap below zero: the reads call Need before they move `at_`, so it stays within the
    // size.
    std::size_t left() const { return bytes_.size() - at_; }
    bool done() const { return at_ == bytes_.size(); }

    // Appends the field to the entry's path: /calls/3 and format/size become /calls/3/format/size.
    // An empty field reports the entry itself. It does not return, so the code after a failed
    // check may rely on the condition.
    [[noreturn]] void Fail(std::string_view field, const std::string& what) const {
        std::string path = path_;
        if (!field.empty()) path += "/" + std::string(field);
        throw JournalProblem{path, what + " (the entry at byte " + std::to_string(entry_) + ")"};
    }

    // Compares with what is left and does not add to `at_`, so a huge count cannot wrap around and
    // pass. It takes 64 bits because callers multiply 32-bit counts by an element size. It checks
    // without consuming.
    void Need(std::uint64_t bytes, std::string_view field, std::string_view what) const {
        if (bytes > left()) {
            Fail(field, "the entry ends inside " + std::string(what) + ": " + std::to_string(bytes) + " bytes needed, " +
                            std::to_string(left()) + " left");
        }
    }

    std::uint8_t U8(std::string_view field, std::string_view what = "a byte") {
        Need(1, field, what);
        // The cast keeps a byte such as 0xFF at 255 where char is signed; a direct widening could
        // give -1.
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint32_t U32(std::string_view field, std::string_view what = "a 32-bit integer") {
        Need(4, field, what);
        std::uint32_t v = 0;
        // Goes from the last byte to the first, since the least significant one is stored first:
        // 10 27 00 00 gives 0x2710, which is 10000.
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes_[at_ + static_cast<std::size_t>(i)]);
        at_ += 4;
        return v;
    }
    // Takes the same four bytes as a signed number, so FF FF FF FF is -1.
    std::int32_t I32(std::string_view field) { return static_cast<std::int32_t>(U32(field)); }
    std::uint64_t U64(std::string_view field, std::string_view what = "a 64-bit integer") {
        // Asks for all eight bytes at once, so a short entry is reported as ending inside a 64-bit
        // integer and not inside one of its halves.
        Need(8, field, what);
        // The low half is read in a statement of its own, because the two operands of | have no
        // fixed order of evaluation and each read moves `at_`.
        const std::uint64_t low = U32(field);
        return low | (std::uint64_t{U32(field)} << 32);
    }
    // A present mark: 1 the record follows, 0 a null pointer.
    bool Mark(std::string_view field) {
        const std::uint8_t mark = U8(field, "the present mark (1, or 0 for a null pointer)");
        if (mark > 1) Fail(field, "expected the present mark 1, or 0 for a null pointer, got " + std::to_string(mark));
        return mark == 1;
    }
    // A unit count and the units.
    std::u16string Units(std::string_view field) {
        const std::uint32_t count = U32(field, "the text's unit count");
        // The product is formed in 64 bits: a count of 0x80000001 would wrap to 2 bytes in 32 bits
        // and pass. The check also stands before the string is allocated, so a false count costs
        // no memory.
        Need(2 * std::uint64_t{count}, field,
             "the text's " + std::to_string(count) + " UTF-16 code units");
        std::u16string text(count, u'\0');
        for (std::uint32_t i = 0; i < count; ++i) {
            // The low byte comes first, so 41 00 is the letter A. Surrogates are not checked; the
            // units are kept as recorded.
            text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes_[at_]) |
                                            (static_cast<std::uint8_t>(bytes_[at_ + 1]) << 8));
            at_ += 2;
        }
        return text;
    }
    // A text: its mark (0 a null pointer; 1 UTF-16 units follow; 2 units below 0x100 follow, one
    // byte each), then its unit count and units.
    std::optional<std::u16string> Text(std::string_view field) {
        // A null pointer and an empty text stay apart: mark 0 gives nullopt, while mark 1 or 2
        // with a count of 0 gives an empty string.
        const std::uint8_t mark = U8(field, "the present mark (1 or 2, or 0 for a null pointer)");
        if (mark == 0) return std::nullopt;
        if (mark == 1) return Units(field);
        if (mark != 2) {
            Fail(field, "expected the mark of a text, 1 (UTF-16 units) or 2 (one byte a unit), or 0 for a null "
                        "pointer, got " + std::to_string(mark));
        }
        const std::uint32_t count = U32(field, "the text's unit count");
        Need(count, field, "the text's " + std::to_string(count) + " units of one byte");
        std::u16string text(count, u'\0');
        // Widens each byte to the code unit of the same value, so E9 becomes U+00E9. The unsigned
        // cast stops bytes from 0x80 up from turning into units near 0xFFFF.
        for (std::uint32_t i = 0; i < count; ++i) text[i] = static_cast<std::uint8_t>(bytes_[at_ + i]);
        at_ += count;
        return text;
    }
    // Takes the bytes as they are. Whether they are well-formed UTF-8 is for the caller to test
    // with WellFormedUtf8, as the callers in Reader::Stream and ReadJournal do.
    std::string Utf8(std::string_view field, std::string_view what) {
        const std::uint32_t count = U32(field, std::string("the byte count of ") + std::string(what));
        Need(count, field, std::string(what) + " (" + std::to_string(count) + " bytes)");
        std::string s(bytes_.substr(at_, count));
        at_ += count;
        return s;
    }
    // Takes 12 bytes in the order style, width, color. All three report the same field name, so a
    // message points to the border as a whole.
    BorderRecord Border(std::string_view field) {
        BorderRecord b{};
        b.style = I32(field);
        b.width = I32(field);
        b.color = U32(field);
        return b;
    }
    // The entries of an array that goes with a count: as many as the library reads (none for a
    // count below 1), each `bytes` long, all of them within the entry.
    std::size_t Entries(std::int32_t count, std::size_t bytes, std::string_view field, std::string_view what) {
        // A count of -1 becomes 0 entries and needs no bytes; a count of 3 with 8 bytes each needs
        // 24. The widest product, a 31-bit count times 96, fits 64 bits. The bytes are left for
        // the caller to read, and `count` itself stays as recorded.
        const std::uint64_t n = count > 0 ? static_cast<std::uint64_t>(count) : 0;
        Need(n * bytes, field, std::to_string(n) + " " + std::string(what));
        return static_cast<std::size_t>(n);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::size_t entry_;
    std::string path_;
};

// Well-formed UTF-8 (a setting as the library keeps it).
bool WellFormedUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence: 110xxxxx is 2, 1110xxxx is 3 and
        // 11110xxx is 4. A continuation byte in the lead position, or a byte from F8 up, gives 0
        // and is refused.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // Keeps the payload bits of the lead byte, to which each following byte adds six: C3 A9
        // gives 3, then 3 * 64 + 0x29, which is 0xE9.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        // Refuses a code point written longer than needed, a surrogate and a value above 0x10FFFF.
        // C0 80, for example, decodes to 0 and falls under the two-byte minimum of 0x80.
        if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

// Holds what must last from one call entry to the next: the pictures already loaded and the last
// run's record. One Reader therefore serves one journal, with the entries given in their order.
// `baseDirectory` is a reference and must outlive it.
struct Reader {
    const std::filesystem::path& baseDirectory;
    ImagePolicy policy;
    // When false, the picture entries are still parsed and checked, but no file is opened and
    // StreamArguments::file stays empty.
    bool readPictures = true;
    ImageFiles files;
    std::optional<RunArguments> lastRun;  // the last run with a record: the next one's may be a change to it

    std::optional<std::int64_t> Time(Fields& f) {
        const std::uint64_t t = f.U64("time", "the stamped time");
        // The stamp is stored unsigned, so a negative time shows up as a value above INT64_MAX.
        // The message casts it back: eight bytes of FF are reported as -1.
        if (t > static_cast<std::uint64_t>(INT64_MAX)) {
            f.Fail("time", "expected a time from 1970 on (SOURCE_DATE_EPOCH takes no sign), got " +
                               std::to_string(static_cast<std::int64_t>(t)));
        }
        return static_cast<std::int64_t>(t);
    }

    // Reads one call's fields in the order they are stored. The format has no field names, so
    // moving a line here shifts the meaning of what follows it. Bytes left over are not noticed
    // here; ReadJournal tests done() after the return.
    CallArguments Arguments(Function function, Fields& f) {
        switch (function) {
            case Function::kCreateOOXMLDocument: {
                CreateArguments a;
                a.path = f.Text("path");
                a.unused = f.I32("unused");
                a.time = Time(f);
                return a;
            }
            case Function::kGenerateOOXMLDocument: return GenerateArguments{Time(f)};
            case Function::kAddSection: {
                SectionArguments a;
                // With mark 0 `a.format` stays empty, which records that the caller passed a null
                // pointer. That differs from a record whose fields are all zero.
                if (f.Mark("format")) {
                    _SECTIONFORMAT s{};
                    s.pageWidth = f.I32("format/pageWidth");
                    s.pageHeight = f.I32("format/pageHeight");
                    a.format = s;
                }
                return a;
            }
            case Function::kSetPageColor: return ColorArguments{f.U32("color")};
            case Function::kAddHeader:
            case Function::kAddFooter: return WhereArguments{f.I32("where")};
            case Function::kSetHeaderEvenOdd: {
                const std::uint8_t v = f.U8("evenOdd");
                // Other values are refused instead of being taken as true, so a shifted or damaged
                // entry is reported at this field.
                if (v > 1) f.Fail("evenOdd", "expected 1 (true) or 0 (false), got " + std::to_string(v));
                return EvenOddArguments{v == 1};
            }
            case Function::kAddDocInfo: {
                DocInfoArguments a;
                // The order is that of the stored texts and of the indexes in `properties`; Replay
                // passes the same indexes on to _DOCPROPS.
                static constexpr std::string_view kNames[] = {"properties/title",    "properties/subject",
                                                              "properties/creator",  "properties/keywords",
                                                              "properties/description", "properties/category"};
                if (f.Mark("properties")) {
                    a.present = true;
                    for (std::size_t i = 0; i < 6; ++i) a.properties[i] = f.Text(kNames[i]);
                }
                return a;
            }
            case Function::kAddTextBox: {
                BoxArguments a;
                if (f.Mark("box")) {
                    _BOX b{};
                    b.border = f.Border("box/border");
                    b.topInset = f.I32("box/topInset");
                    b.bottomInset = f.I32("box/bottomInset");
                    // The right inset is stored before the left one, and the cell records below
                    // store their margins in that order too.
                    b.rightInset = f.I32("box/rightInset");
                    b.leftInset = f.I32("box/leftInset");
                    b.left = f.I32("box/left");
                    b.top = f.I32("box/top");
                    b.width = f.I32("box/width");
                    b.height = f.I32("box/height");
                    b.orientation = f.I32("box/orientation");
                    b.fillColor = f.U32("box/fillColor");
                    a.box = b;
                }
                return a;
            }
            case Function::kAddParagraph: {
                ParagraphArguments a;
                // A null format ends the entry: `present` stays false, and bytes that still follow
                // are reported by the caller.
                if (!f.Mark("format")) return a;
                a.present = true;
                _PARAGRAPHFORMAT& p = a.format;
                p.flags = f.U32("format/flags");
                p.alignment = f.I32("format/alignment");
                p.firstIndent = f.I32("format/firstIndent");
                p.leftIndent = f.I32("format/leftIndent");
                p.rightIndent = f.I32("format/rightIndent");
                p.spaceBefore = f.I32("format/spaceBefore");
                p.spaceAfter = f.I32("format/spaceAfter");
                p.lineSpacingRule = f.I32("format/lineSpacingRule");
                p.lineSpacing = f.I32("format/lineSpacing");
                p.lineSpacingPercent = f.I32("format/lineSpacingPercent");
                p.bulletType = f.I32("format/bulletType");
                p.level = f.I32("format/level");
                p.numberingStart = f.I32("format/numberingStart");
                p.bulletIndent = f.I32("format/bulletIndent");
                // Kept as recorded, even when it is negative or the array is null. Entries derives
                // the number of stops to read from it.
                p.tabCount = f.I32("format/tabCount");
                if (f.Mark("format/tabStops")) {
                    const std::size_t n = f.Entries(p.tabCount, 8, "format/tabStops", "tab stops of 8 bytes");
                    // The vector is created even for no entries, so a pointer to an empty array is
                    // still told apart from a null pointer, for which `tabStops` stays empty.
                    a.tabStops.emplace();
                    a.tabStops->reserve(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        TabStopRecord tab{};
                        tab.position = f.I32("format/tabStops");
                        tab.alignment = f.I32("format/tabStops");
                        a.tabStops->push_back(tab);
                    }
                }
                if (f.Mark("format/bullet")) {
                    auto bullet = std::make_shared<BulletRecord>();
                    const std::u16string name = f.Units("format/bullet/fontName");
                    // Must stand before the copy: the record's font name is an array of fixed
                    // size, and the copy below does no check of its own.
                    if (name.size() > 256) {
                        f.Fail("format/bullet/fontName", "at most 256 UTF-16 code units fit the record's font name, got " +
                                                             std::to_string(name.size()));
                    }
                    std::copy(name.begin(), name.end(), bullet->fontName);
                    bullet->character = f.U8("format/bullet/character");
                    // Kept beside the record, as a text with an owner. The pointer in the record
                    // has to be set to it when the call is made.
                    a.bulletFontNamePointer = f.Text("format/bullet/fontNamePointer");
                    a.bullet = bullet;
                }
                return a;
            }
            case Function::kAddTextRun: {
                RunArguments a;
                a.text = f.Text("text");
                // 0 a null pointer, 1 the record whole, 2 the fields that differ from the last
                // run's record (a mask of 16 bits, a field each in this order, then those fields).
                const std::uint8_t mark = f.U8("format", "the present mark (1 or 2, or 0 for a null pointer)");
                if (mark == 0) return a;
                // A whole record is read as a change to all sixteen fields, so marks 1 and 2 share
                // the reads below.
                std::uint16_t mask = 0xFFFF;
                if (mark == 2) {
                    // Fail does not return, so `lastRun` holds a value on the next line.
                    if (!lastRun) f.Fail("format", "a record written as a change to the last run's, with no run before it");
                    // Starts from the full last record but keeps this run's own text, which was
                    // read before the mark. Fields whose bit is clear then keep the last run's
                    // values.
                    a = RunArguments{a.text, true, lastRun->format, lastRun->faceName};
                    mask = static_cast<std::uint16_t>(f.U8("format", "the mask of the fields") |
                                                      (f.U8("format", "the mask of the fields") << 8));
                } else if (mark != 1) {
                    f.Fail("format", "expected the present mark 1 (the record), 2 (the fields that differ from the last "
                                     "run's) or 0 for a null pointer, got " + std::to_string(mark));
                }
                a.present = true;
                _CHARFORMAT& c = a.format;
                // Bit n stands for field n in the order below. With the mask 0x0042, bits 1 and 6
                // are set: size and color are read, eight bytes in all, and the other fourteen
                // fields come from the last run.
                const auto has = [&](int bit) { return (mask >> bit & 1) != 0; };
                if (has(0)) c.flags = f.U32("format/flags");
                if (has(1)) c.size = f.I32("format/size");
                if (has(2)) c.style = f.I32("format/style");
                if (has(3)) c.underline = f.I32("format/underline");
                if (has(4)) c.strike = f.I32("format/strike");
                if (has(5)) c.baselineShift = f.I32("format/baselineShift");
                if (has(6)) c.color = f.U32("format/color");
                if (has(7)) c.spacing = f.I32("format/spacing");
                if (has(8)) c.horizontalScale = f.I32("format/horizontalScale");
                if (has(9)) c.direction = f.I32("format/direction");
                // A change can also take the name away: mark 0 inside Text replaces the last run's
                // name with a null pointer.
                if (has(10)) a.faceName = f.Text("format/faceName");
                if (has(11)) c.pitchAndFamily = f.I32("format/pitchAndFamily");
                if (has(12)) c.effects = f.I32("format/effects");
                if (has(13)) c.localeId = f.U32("format/localeId");
                // One bit covers all the bytes of the number; they change together or not at all.
                if (has(14)) {
                    for (std::uint8_t& byte : c.panose) byte = f.U8("format/panose", "the PANOSE number's 10 bytes");
                }
                if (has(15)) c.hasPanose = f.U8("format/hasPanose");
                // Stores the merged record, so a chain of changes builds on full values. A run
                // with a null format returned earlier and leaves the record before it in place.
                lastRun = a;
                return a;
            }
            case Function::kAddTable: {
                TableArguments a;
                if (!f.Mark("format")) return a;
                a.present = true;
                a.format.columnCount = f.I32("format/columnCount");
                if (f.Mark("format/columnWidths")) {
                    // The check covers the whole array before the vector is reserved, so the reads
                    // in the loop cannot run out of bytes.
                    const std::size_t n =
                        f.Entries(a.format.columnCount, 4, "format/columnWidths", "column widths of 4 bytes");
                    a.columnWidths.emplace();
                    a.columnWidths->reserve(n);
                    for (std::size_t i = 0; i < n; ++i) a.columnWidths->push_back(f.I32("format/columnWidths"));
                }
                return a;
            }
            case Function::kAddTableRow: {
                RowArguments a;
                if (!f.Mark("format")) return a;
                a.present = true;
                a.format.rowIndex = f.I32("format/rowIndex");
                a.format.rowHeight = f.I32("format/rowHeight");
                a.format.cellCount = f.I32("format/cellCount");
                if (f.Mark("format/cellRecords")) {
                    const std::size_t n =
                        f.Entries(a.format.cellCount, 96, "format/cellRecords", "cell records of 96 bytes");
                    a.cellRecords.emplace();
                    a.cellRecords->reserve(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        // All fields of all records report this one name, so a message does not
                        // tell which cell it was.
                        constexpr std::string_view k = "format/cellRecords";
                        TableCellRecord cell{};
                        cell.firstRow = f.I32(k);
                        cell.lastRow = f.I32(k);
                        cell.firstColumn = f.I32(k);
                        cell.lastColumn = f.I32(k);
                        cell.column = f.I32(k);
                        cell.cellAnchor = f.I32(k);
                        cell.topBorder = f.Border(k);
                        cell.bottomBorder = f.Border(k);
                        cell.leftBorder = f.Border(k);
                        cell.rightBorder = f.Border(k);
                        cell.fillColor = f.U32(k);
                        cell.textDirection = f.I32(k);
                        cell.marginTop = f.I32(k);
                        cell.marginBottom = f.I32(k);
                        cell.marginRight = f.I32(k);
                        cell.marginLeft = f.I32(k);
                        a.cellRecords->push_back(cell);
                    }
                }
                return a;
            }
            case Function::kAddPicture: {
                PictureArguments a;
                if (f.Mark("format")) {
                    _PICTUREFORMAT p{};
                    p.left = f.I32("format/left");
                    p.top = f.I32("format/top");
                    p.width = f.I32("format/width");
                    p.height = f.I32("format/height");
                    a.format = p;
                }
                return a;
            }
            // Has a function of its own because it is the one call whose arguments may lead to
            // reading another file.
            case Function::kAddPictureStream: return Stream(f);
            case Function::kAddRuleLine: {
                RuleLineArguments a;
                if (f.Mark("line")) {
                    _RuleLine l{};
                    l.lineStyle = f.I32("line/lineStyle");
                    l.thickness = f.I32("line/thickness");
                    l.lineColor = f.U32("line/lineColor");
                    l.horizontal = f.I32("line/horizontal");
                    l.left = f.I32("line/left");
                    l.top = f.I32("line/top");
                    l.length = f.I32("line/length");
                    a.line = l;
                }
                return a;
            }
            // The remaining functions have no fields. If their entry holds bytes all the same, the
            // done() test in ReadJournal reports them.
            default: return NoArguments{};
        }
    }

    // Reads what the bytes were, their count and the format, and loads the picture once all fields
    // are read. The fields are consumed in the same way whether or not `readPictures` is set, so
    // the end test in ReadJournal holds for both.
    StreamArguments Stream(Fields& f) {
        StreamArguments a;
        const std::uint8_t data = f.U8("data", "what the bytes are");
        if (data == 1) {
            a.data = StreamArguments::Data::kEmpty;
        } else if (data == 2) {
            a.data = StreamArguments::Data::kFile;
            a.name = f.Utf8("data", "the picture file's name");
            // A zero byte would end the name early once it is passed to the system as a C string,
            // so the file opened would not be the one named.
            if (a.name.empty() || a.name.find('\0') != std::string::npos || !WellFormedUtf8(a.name)) {
                f.Fail("data", "expected the name of a picture file beside the recording, got \"" +
                                   Printable(a.name, 200) + "\"");
            }
        } else if (data != 0) {
            f.Fail("data", "expected 0 (a null pointer), 1 (no bytes) or 2 (a picture file), got " +
                               std::to_string(data));
        }
        a.size = f.U64("size", "the byte count");
        // AddPictureStream takes the size as an unsigned long. Where that has four bytes, a larger
        // count would be cut down silently, so it is refused here.
        if (a.size > 0xFFFFFFFFu && sizeof(unsigned long) < 8) {
            f.Fail("size", "a byte count above 4294967295 does not fit this system's unsigned long");
        }
        a.format = f.I32("format");
        if (a.data == StreamArguments::Data::kFile && readPictures) {
            // Normalising makes a/../b.png and b.png one key, so the file is loaded once. An
            // absolute name replaces the base directory in the join; ReadImageFile then decides by
            // the policy's folders whether the file may be read.
            const std::filesystem::path resolved = (baseDirectory / a.name).lexically_normal();
            std::string error;
            a.file = ReadImageFileOnce(files, resolved, policy, error);
            if (!a.file) f.Fail("data", "cannot read the picture file \"" + Printable(a.name, 200) + "\": " + error);
            // The count may be smaller than the file but not larger, as a replay would then read
            // past the end of the loaded bytes.
            if (a.size > a.file->bytes.size()) {
                f.Fail("size", "the picture file holds " + std::to_string(a.file->bytes.size()) + " bytes, fewer than " +
                                   std::to_string(a.size));
            }
        }
        return a;
    }
};

// Indexed by the stored outcome value. Index 0 has no name, and SetOutcome uses the table for its
// message alone.
constexpr std::string_view kOutcomeNames[] = {"", "true", "false", "returned", "ZATERR_EXPORT"};

// A call's outcome and target, from its entry's first fields or an outcome entry after it.
void SetOutcome(const Fields& f, Call& call, std::uint8_t value, std::uint8_t target) {
    // What the function returns decides which values fit: a bool function takes true, false or the
    // error, a void one returned or the error, and the remaining kind returned alone. A value that
    // does not fit leaves `outcome` at kNone. A 3 for a bool function therefore fails, although 3
    // is a known value.
    const FunctionResult result = ResultOf(call.function);
    CallOutcome outcome = CallOutcome::kNone;
    if (result == FunctionResult::kBool && (value == journal::kTrue || value == journal::kFalse)) {
        outcome = value == journal::kTrue ? CallOutcome::kTrue : CallOutcome::kFalse;
    } else if (value == journal::kReturned && result != FunctionResult::kBool) {
        outcome = CallOutcome::kReturned;
    } else if (value == journal::kError && result != FunctionResult::kNothing) {
        outcome = CallOutcome::kError;
    }
    if (outcome == CallOutcome::kNone) {
        const std::string expected = result == FunctionResult::kBool   ? "1 (true), 2 (false) or 4 (ZATERR_EXPORT)"
                                     : result == FunctionResult::kVoid ? "3 (returned) or 4 (ZATERR_EXPORT)"
                                                                       : "3 (returned)";
        // Names the value when it is in the table and prints the bare number otherwise, so an
        // unknown value is not used as an index.
        const std::string got = value < std::size(kOutcomeNames) && value > 0
                                    ? std::to_string(value) + " (" + std::string(kOutcomeNames[value]) + ")"
                                    : std::to_string(value);
        f.Fail("outcome",
               "expected " + expected + " (what " + std::string(FunctionName(call.function)) + " did), got " + got);
    }
    auto* create = std::get_if<CreateArguments>(&call.arguments);
    // Passing this test with a target means that `create` is not null, which the next statement
    // relies on. The arguments must therefore be in the call before SetOutcome runs.
    if (target != journal::kNoTarget &&
        (create == nullptr || outcome != CallOutcome::kTrue || target > journal::kMemoryTarget)) {
        f.Fail("target", "a target (1 file, 2 memory image) goes only with a CreateOOXMLDocument that returned true; "
                         "got " + std::to_string(target));
    }
    if (target != journal::kNoTarget) create->memoryImage = target == journal::kMemoryTarget;
    call.outcome = outcome;
}

// Walks the entries from the header to the end and fills `list`. There are two ways out without an
// error: an end entry returns with `list.end` set, and running out of entries sets `list.cutOff`.
// Problems are thrown as JournalProblem, and `list` is then half filled.
void ReadJournal(std::string_view bytes, Reader& reader, CallList& list) {
    // Stands first because the comparison of the magic and the read of the version both rely on
    // these bytes being there.
    if (bytes.size() < kHeader) {
        throw JournalProblem{"byte 0", "a journal of the calls begins with " + std::to_string(kHeader) +
                                           " bytes of header; the file holds " + std::to_string(bytes.size())};
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        throw JournalProblem{"byte 0", "not a journal of the calls (its first 8 bytes are not 89 50 50 54 58 43 0D 0A)"};
    }
    // The version is the four bytes after the magic. This small Fields reports offset 0, as the
    // header is no entry.
    Fields header(bytes.substr(sizeof kMagic, 4), 0, "header");
    const std::uint32_t version = header.U32("version");
    // Version 1 (the first recorder's) wrote each outcome as an entry of its own, never in the
    // call's entry; its texts and runs' records are read by the same rules.
    if (version != kVersion && version != 1) {
        throw JournalProblem{"byte 8", "the journal is of version " + std::to_string(version) +
                                           "; this pptx-replay reads versions 1 and " + std::to_string(kVersion)};
    }
    // Decides below whether a call's payload begins with its outcome.
    const bool outcomeFields = version >= 2;
    bool open = false;      // the last call waits for its outcome
    bool settled = false;   // the settings are read, or a call came first
    std::size_t at = kHeader;
    while (at < bytes.size()) {
        const auto kind = static_cast<std::uint8_t>(bytes[at]);
        // The index the next call will get, since calls are appended when their entry is complete.
        // Entries about the previous call use size() - 1 instead.
        const std::string here = "/calls/" + std::to_string(list.calls.size());
        // A zero kind ends the reading without an error. If a byte other than zero follows, the
        // rest is an unfinished entry, which is dropped with a warning; a tail of zeros is passed
        // over in silence.
        if (kind == 0) {
            // Nothing more was written: the rest is zero bytes, or the entry a killed process
            // was writing (its kind is stored last).
            const bool torn = bytes.find_first_not_of('\0', at) != std::string_view::npos;
            if (torn) {
                list.warnings.push_back(LayoutProblem{here, "a torn entry at byte " + std::to_string(at) +
                                                                " (the process that wrote it ended during it) is dropped"});
            }
            list.cutOff = true;
            break;
        }
        // Tested before the length is read, and it also keeps the subtraction in the next check
        // from going below zero.
        if (bytes.size() - at < kEntryHead) {
            throw JournalProblem{here, "the entry at byte " + std::to_string(at) + " ends inside its length: " +
                                           std::to_string(bytes.size() - at) + " bytes left of the file"};
        }
        Fields head(bytes.substr(at + 1, 4), at, here);
        const std::uint32_t length = head.U32("");
        // The length is compared with what is left and not added to `at`, so a very large one
        // cannot wrap around.
        if (length > bytes.size() - at - kEntryHead) {
            throw JournalProblem{here, "the entry at byte " + std::to_string(at) + " holds " + std::to_string(length) +
                                           " bytes, past the end of the file (" +
                                           std::to_string(bytes.size() - at - kEntryHead) + " bytes left)"};
        }
        const std::string_view payload = bytes.substr(at + kEntryHead, length);
        const std::size_t entry = at;
        // Moves on to the next entry before this one is parsed, so the branches below can simply
        // continue. `entry` keeps the start for messages.
        at += kEntryHead + length;
        if (kind == kSettingsEntry) {
            Fields f(payload, entry, "/recording/settings");
            // `settled` is set by the first settings entry and also by the first call, so one test
            // refuses both a second entry and a late one.
            if (settled) f.Fail("", "the settings must come once, before the first call");
            settled = true;
            const std::uint32_t count = f.U32("", "the number of settings");
            // A setting takes at least eight bytes, the two counts of its key and value. A false
            // count is refused here, before the loop starts.
            f.Need(8 * std::uint64_t{count}, "", std::to_string(count) + " settings");
            // Created even for a count of 0, so a journal with empty settings differs from one
            // without a settings entry.
            list.settings.emplace();
            for (std::uint32_t i = 0; i < count; ++i) {
                std::string key = f.Utf8("", "a setting's key");
                std::string value = f.Utf8("", "a setting's value");
                if (!WellFormedUtf8(key) || !WellFormedUtf8(value)) {
                    f.Fail(Printable(key, 80), "a setting's key and value are UTF-8 text");
                }
                // The lengths 5 and 3 are given because the sets contain a zero byte, at which a
                // plain string literal would end. The value may be empty and may hold '=' or '#';
                // the key may not.
                if (key.empty() || key.find_first_of(std::string_view("=\n\r#\0", 5)) != std::string::npos ||
                    value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
                    f.Fail(Printable(key, 80), "a setting is one KEY=VALUE line: no '=', '#' or line break in its key, "
                                               "no line break in its value");
                }
                list.settings->emplace_back(std::move(key), std::move(value));
            }
            if (!f.done()) f.Fail("", std::to_string(f.left()) + " bytes after the settings");
            continue;
        }
        if (kind == kEndEntry) {
            Fields f(payload, entry, here);
            std::string why = f.Utf8("end", "why the recording ends");
            if (!WellFormedUtf8(why)) f.Fail("end", "why the recording ends is UTF-8 text");
            if (!f.done()) f.Fail("end", std::to_string(f.left()) + " bytes after the reason");
            // `at` already points past this entry, so anything left, even zero bytes, is an error.
            if (at != bytes.size()) {
                throw JournalProblem{here, "the end of the recording must be its last entry; " +
                                               std::to_string(bytes.size() - at) + " bytes follow it (the entry at byte " +
                                               std::to_string(entry) + ")"};
            }
            list.end = std::move(why);
            // Returns past the line after the loop that marks the list as cut off.
            return;
        }
        if (kind == kOutcomeEntry) {
            // An outcome belongs to the call directly before it, and `open` says whether that call
            // still lacks one. The path names that call, or the next index if there is no call
            // yet.
            if (!open) {
                const std::string previous = list.calls.empty() ? here : "/calls/" + std::to_string(list.calls.size() - 1);
                throw JournalProblem{previous, "an outcome that follows no call, or a second outcome of one call (the "
                                               "entry at byte " + std::to_string(entry) + ")"};
            }
            Fields f(payload, entry, "/calls/" + std::to_string(list.calls.size() - 1));
            const std::uint8_t value = f.U8("outcome", "the outcome");
            const std::uint8_t target = f.U8("outcome", "the target");
            // A 0 would close the call without telling what it did.
            if (value == journal::kNoOutcome) f.Fail("outcome", "an outcome entry holds an outcome, not 0");
            SetOutcome(f, list.calls.back(), value, target);
            if (!f.done()) f.Fail("outcome", std::to_string(f.left()) + " bytes after the outcome");
            // From here a second outcome entry for the same call is refused.
            open = false;
            continue;
        }
        // Must stand before FunctionOf, so that a kind which is no call is not turned into a
        // function.
        if (!journal::IsCallKind(kind)) {
            throw JournalProblem{here, "unknown entry kind " + std::to_string(kind) + " at byte " + std::to_string(entry)};
        }
        settled = true;
        Call call;
        call.function = journal::FunctionOf(kind);
        Fields f(payload, entry, here);
        // The outcome, written into the entry once the call ran (0: not, or in an entry after it).
        const bool create = call.function == api::Function::kCreateOOXMLDocument;
        const std::uint8_t value = outcomeFields ? f.U8("outcome", "the outcome") : journal::kNoOutcome;
        // The target byte is there for CreateOOXMLDocument alone. For another function it must not
        // be read, or it would swallow the first byte of the arguments.
        const std::uint8_t target = create && outcomeFields ? f.U8("target", "the target") : journal::kNoTarget;
        // Comes before SetOutcome, which looks into the arguments to store whether the target was
        // a memory image.
        call.arguments = reader.Arguments(call.function, f);
        if (!f.done()) {
            f.Fail("", std::to_string(f.left()) + " bytes after the fields of " + std::string(FunctionName(call.function)));
        }
        if (value != journal::kNoOutcome) {
            SetOutcome(f, call, value, target);
        } else if (target != journal::kNoTarget) {
            f.Fail("target", "a target goes only with an outcome; got " + std::to_string(target));
        } else {
            // No outcome (yet): the recording ended during the call, or an outcome entry follows.
            call.outcome = CallOutcome::kUnknown;
        }
        // Replaces the state of the call before. A call may thus stay without an outcome when
        // another call follows; it keeps kUnknown.
        open = value == journal::kNoOutcome;
        list.calls.push_back(std::move(call));
    }
    // Reached when the entries run out, or on a zero kind, without an end entry. A journal of
    // nothing but its header ends here too, with no calls.
    list.cutOff = true;
}

}  // namespace

bool IsJournal(std::string_view bytes) {
    // Looks at the magic alone, so a file with a short header or another version still counts as a
    // journal and gets its exact message from ParseJournal.
    return bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
}

// Reads the whole journal or throws LayoutErrors with the one problem found; the half-filled list
// is then dropped. A recording that was cut off is no error and returns the calls up to that point
// with a warning.
CallList ParseJournal(std::string_view bytes, const std::filesystem::path& baseDirectory,
                      const LayoutOptions& options, bool readPictures) {
    CallList list;
    // The values follow the order of Reader's members, so a member added in between shifts them.
    // The policy is set on the next line, before the first entry is read.
    Reader reader{baseDirectory, {}, readPictures, {}, {}};
    reader.policy = ImagePolicyOf(baseDirectory, options);
    try {
        ReadJournal(bytes, reader, list);
    } catch (const JournalProblem& p) {
        throw LayoutErrors({LayoutProblem{p.path, p.message}}, false);
    }
    if (list.cutOff) {
        // Put in front, so it is read before a warning about a torn entry, which was added during
        // the reading.
        list.warnings.insert(list.warnings.begin(), LayoutProblem{
            "/calls", "the recording was cut off after call " + std::to_string(list.calls.size()) +
                          " (the process that wrote it ended first); its calls are replayed up to there"});
    }
    // Lists each loaded picture once, sorted by its path and not by the order of the calls. The
    // calls share the same objects, so no bytes are copied. Without `readPictures` nothing was
    // loaded and the list stays empty.
    for (const auto& [path, file] : reader.files) list.images.push_back(file);
    return list;
}

}  // namespace pptx::replay
