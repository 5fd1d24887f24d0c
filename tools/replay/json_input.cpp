/*
 * Parses JSON text into a tree and reads typed values out of it, giving each problem the path of
 * the value at fault. ParseJson feeds the parser's events to DocumentBuilder; a JsonObject then
 * checks the fields of one object and passes single members to the Read functions. Those throw
 * InputError through Fail, whereas Report records an error with the thread's current
 * ProblemCollector and throws only when there is none. To gather several problems in one run, a
 * collector must therefore exist before the reading starts.
 */
#include "json_input.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pptxexport/pptxexport.h>

#include "text.h"

namespace pptx::replay {

// ---- paths and errors ----

namespace {

// One key of a JSON Pointer, escaped ("~0", "~1") and made printable; long keys are cut.
void AppendPointerKey(std::string& out, std::string_view key) {
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped.push_back(c);
    }
    out += Printable(escaped);
}

}  // namespace

// Recurses to the root first, so that the keys come out from the outermost to the innermost. The
// root itself has no parent and adds nothing.
void JsonPath::Append(std::string& out) const {
    if (parent_ == nullptr) return;
    parent_->Append(out);
    out.push_back('/');
    if (isIndex_) {
        out += std::to_string(index_);
        return;
    }
    AppendPointerKey(out, key_);
}

std::string JsonPath::str() const {
    std::string out;
    Append(out);
    return out.empty() ? std::string("/") : out;
}

InputError::InputError(std::string path, std::string message) : path_(std::move(path)), message_(std::move(message)) {}

// Always throws, so functions that return a value can end in a call to it without a return
// statement.
void Fail(const JsonPath& path, std::string message) {
    throw InputError(path.str(), std::move(message));
}

namespace {
// The innermost collector of this thread. Each collector remembers the one before it, which makes
// them a stack.
thread_local ProblemCollector* currentCollector = nullptr;
}  // namespace

// A limit of 0 is raised to 1, so at least one warning can be kept. Collectors may nest, but they
// must be destroyed on the same thread in the reverse order of their construction, or the
// destructor puts back the wrong one.
ProblemCollector::ProblemCollector(std::size_t limit) : limit_(limit == 0 ? 1 : limit), previous_(currentCollector) {
    currentCollector = this;
}

ProblemCollector::~ProblemCollector() {
    currentCollector = previous_;
}

ProblemCollector* ProblemCollector::Current() {
    return currentCollector;
}

// The error that reaches the limit is stored before TooManyProblems is thrown: with a limit of 3,
// the third distinct error is recorded and ends the run. Repeats return early and do not count.
void ProblemCollector::Error(const InputError& error) {
    // A problem in a default is met by every object that uses it: it is reported once.
    if (!warned_.insert("error\n" + error.path() + "\n" + error.message()).second) return;
    errors_.push_back(Problem{error.path(), error.message()});
    if (errors_.size() >= limit_) throw TooManyProblems{};
}

// The kind alone decides: once one is used, later warnings of that kind are dropped whatever their
// path or text. The "kind" and "error" prefixes keep these entries apart in the set that all three
// methods share.
void ProblemCollector::WarningOnce(std::string_view kind, std::string path, std::string message) {
    if (!warned_.insert("kind\n" + std::string(kind)).second) return;
    Warning(std::move(path), std::move(message));
}

// Unlike errors, warnings past the limit do not stop the run; they are only counted. The set is
// updated before the limit is checked, so a warning that was left out and comes again is counted
// once.
void ProblemCollector::Warning(std::string path, std::string message) {
    if (!warned_.insert(path + "\n" + message).second) return;
    if (warnings_.size() >= limit_) {
        ++warningsLeftOut_;
        return;
    }
    warnings_.push_back(Problem{std::move(path), std::move(message)});
}

// Returns normally when a collector takes the error, so the caller must be able to go on with a
// fallback value or by skipping the item.
void Report(const InputError& error) {
    ProblemCollector* collector = ProblemCollector::Current();
    if (collector == nullptr) throw error;
    collector->Error(error);
}

std::string Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            constexpr std::size_t kLimit = 40;
            if (s.size() <= kLimit) return Json(s).dump();
            // Steps back over UTF-8 continuation bytes so that no character is split, since dump()
            // throws on invalid UTF-8. If a three-byte character fills bytes 39 to 41, s[40] is a
            // continuation byte, cut becomes 39 and the whole character is left out.
            std::size_t cut = kLimit;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
            return Json(s.substr(0, cut)).dump() + "...";
        }
        default: return value.dump();
    }
}

// ---- parsing ----

namespace {

// Where the parser is: one frame per open object or array. Object frames remember their keys so
// that a key given twice is reported; small objects scan a short list, large ones use a set, so
// that each key costs constant time.
struct ParseFrame {
    // Points into the parent's storage. It stays valid because only the innermost open container
    // grows: a parent gets no new element, and so does not move its elements, until this frame is
    // closed.
    Json* container = nullptr;
    bool isObject = false;
    std::size_t index = 0;   // arrays: number of complete elements
    bool hasKey = false;     // objects: `key` names the member being read
    bool dropValue = false;  // objects: the member being read repeats a key and is not kept
    std::string key;
    std::vector<std::string> keys;
    std::unique_ptr<std::unordered_set<std::string>> manyKeys;
    std::unique_ptr<Json> dropped;  // where a repeated key's value is read

    // Returns false if the key was already seen in this object. Either the list or the set is in
    // use, never both.
    bool Insert(const std::string& k) {
        constexpr std::size_t kSmall = 16;
        if (manyKeys) return manyKeys->insert(k).second;
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) return false;
        keys.push_back(k);
        // The 17th distinct key moves all 17 into the set; from then on the list stays empty and
        // is no longer looked at.
        if (keys.size() > kSmall) {
            manyKeys = std::make_unique<std::unordered_set<std::string>>(keys.begin(), keys.end());
            keys.clear();
        }
        return true;
    }
};

// Builds the document from the parser's events. Members are appended in file order without the
// linear search that ordered_json's own insertion makes, since keys are checked here already.
class DocumentBuilder {
public:
    // Keeps only a view of the text, which must outlive the builder. The text is needed again to
    // turn a byte offset into a line and column.
    explicit DocumentBuilder(std::string_view text) : text_(text) {}

    // Moves the tree out, so it is to be called once, after parsing has finished.
    Json Take() { return std::move(root_); }

    // These methods are the event interface that sax_parse expects. Returning true tells the
    // parser to go on; this class stops it by throwing instead.
    bool null() { return Value(Json(nullptr)); }
    bool boolean(bool v) { return Value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return Value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return Value(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return Value(Json(v)); }
    bool string(Json::string_t& v) { return Value(Json(std::move(v))); }
    // JSON text has no binary values, but the event interface requires the method.
    bool binary(Json::binary_t&) { return Value(Json()); }

    bool start_object(std::size_t) { return Open(Json::value_t::object); }
    bool start_array(std::size_t) { return Open(Json::value_t::array); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    // The first value of a repeated key wins. The later one is still parsed, into a spare value,
    // so that problems inside it are found too. The key and hasKey are set before the report
    // because Path() reads them.
    bool key(Json::string_t& k) {
        ParseFrame& top = frames_[depth_ - 1];
        top.key = k;
        top.hasKey = true;
        top.dropValue = !top.Insert(k);
        if (top.dropValue) {
            Report(InputError(Path(), "the key \"" + Printable(k) + "\" is given twice in one object"));
        }
        return true;
    }

    // Throws even when a collector is active, because nothing after a syntax error can be read
    // reliably.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        // The parser counts bytes from 1; report the line and column of the offending byte.
        std::size_t offset = position == 0 ? 0 : std::min<std::size_t>(position - 1, text_.size());
        std::string detail = e.what();
        const auto at = detail.find("] ");
        if (at != std::string::npos) detail.erase(0, at + 2);
        const auto colon = detail.starts_with("parse error") ? detail.find(": ") : std::string::npos;
        if (colon != std::string::npos) detail.erase(0, colon + 2);
        if (e.id == 406) detail = "a number beyond the range of a double: " + detail;
        throw InputError(Path(), "malformed JSON at " + Position(text_, offset) + ": " + Printable(detail, 200));
    }

    // The JSON Pointer of the value being read.
    std::string Path() const {
        std::string out;
        for (std::size_t i = 0; i < depth_; ++i) {
            const ParseFrame& f = frames_[i];
            if (f.isObject) {
                // No member has been started, or the last one is complete, so the path ends at the
                // object itself.
                if (!f.hasKey) break;
                out.push_back('/');
                AppendPointerKey(out, f.key);
            } else {
                // The number of complete elements is also the zero-based index of the one being
                // read: after {"a":[1,2, the path is "/a/2".
                out += "/" + std::to_string(f.index);
            }
        }
        return out.empty() ? std::string("/") : out;
    }

    static std::string Position(std::string_view text, std::size_t offset) {
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
    }

private:
    // Where the next value goes: the root, the end of an array, or the member of the current key.
    Json& Slot() {
        // Only the first event finds no open frame, and its value becomes the whole document.
        if (depth_ == 0) return root_;
        ParseFrame& top = frames_[depth_ - 1];
        // Growing the array may move its earlier elements, but these are complete and no open
        // frame points to them.
        if (!top.isObject) return top.container->get_ref<Json::array_t&>().emplace_back();
        if (top.dropValue) {
            // Allocated apart from the frame, because frames_ may reallocate while an object or
            // array inside the dropped value is open and points here. A later repeated key simply
            // overwrites it.
            if (!top.dropped) top.dropped = std::make_unique<Json>();
            return *top.dropped;
        }
        // ordered_json's object is a vector of members: append without looking the key up.
        auto& members = top.container->get_ref<Json::object_t&>();
        return members.emplace_back(top.key, Json()).second;
    }

    // The slot must be filled before ElementDone, which moves the frame on to its next element or
    // member.
    bool Value(Json&& v) {
        Slot() = std::move(v);
        ElementDone();
        return true;
    }

    // The slot is fetched while the parent is still the top frame; only then is the new frame
    // pushed. Frames are reused, so what an earlier container left in them is reset here. The old
    // key may stay, since hasKey hides it.
    bool Open(Json::value_t type) {
        Json& slot = Slot();
        slot = Json(type);
        if (depth_ == frames_.size()) frames_.emplace_back();
        ParseFrame& f = frames_[depth_++];
        f.container = &slot;
        f.isObject = type == Json::value_t::object;
        f.index = 0;
        f.hasKey = false;
        f.dropValue = false;
        f.keys.clear();
        f.manyKeys.reset();
        return true;
    }

    // The depth drops first, so that ElementDone acts on the parent, for which the closed
    // container is one finished element.
    bool Close() {
        --depth_;
        ElementDone();
        return true;
    }

    void ElementDone() {
        if (depth_ == 0) return;
        ParseFrame& top = frames_[depth_ - 1];
        if (top.isObject)
            top.hasKey = false;
        else
            ++top.index;
    }

    std::string_view text_;
    Json root_;
    std::vector<ParseFrame> frames_;  // frames_[0, depth_) are open; the rest are kept for reuse
    std::size_t depth_ = 0;
};

}  // namespace

// Throws InputError on malformed text. A repeated key throws as well unless a collector is active,
// in which case the tree keeps the first value.
Json ParseJson(std::string_view text) {
    // The parser would take a NUL for the end of the input and ignore what follows.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        throw InputError("/", "malformed JSON at " + DocumentBuilder::Position(text, nul) +
                                  ": a NUL byte (U+0000 must be written as \\u0000 inside a string)");
    }
    DocumentBuilder builder(text);
    // The result can be ignored: the builder's events return true or throw, so a normal return
    // means the whole text was parsed.
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.Take();
}

// ---- value readers ----

namespace {

struct Integer {
    // kNone means the value is no integer at all, while kBadHex is a string that starts with "0x"
    // but does not parse. Callers need the difference to choose between looking up a name and
    // complaining about the digits.
    enum Kind { kNone, kBadHex, kDecimal, kHex } kind = kNone;
    std::int64_t value = 0;  // decimal: clamped to the int64 range; hex: the 32-bit pattern
};

// Numbers written with a fraction or exponent, such as 1.0, are stored as floats and give kNone,
// as do booleans and null.
Integer ToInteger(const Json& v) {
    Integer r;
    // Must come before is_number_integer(), which is also true for unsigned values; there, one
    // above the int64 maximum would not fit.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        r.kind = Integer::kDecimal;
        // Clamping keeps the value far above every upper bound used here, so ReadRanged still
        // refuses it. The error message shows the number as it was written, since it describes the
        // JSON value.
        r.value = u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                      ? std::numeric_limits<std::int64_t>::max()
                      : static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        r.kind = Integer::kDecimal;
        r.value = v.get<std::int64_t>();
    } else if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() < 2 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return r;
        r.kind = Integer::kBadHex;
        // Two characters of prefix plus 1 to 8 digits, so the pattern fits 32 bits.
        if (s.size() < 3 || s.size() > 10) return r;
        std::uint32_t pattern = 0;
        const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), pattern, 16);
        // from_chars stops at the first character that is not a digit, so the end must be checked
        // as well: "0x1G" would otherwise read as 1.
        if (ec != std::errc() || end != s.data() + s.size()) return r;
        r.kind = Integer::kHex;
        r.value = pattern;
    }
    return r;
}

std::string Meaning(std::string_view meaning) {
    return meaning.empty() ? std::string() : " (" + std::string(meaning) + ")";
}

// The bounds are inclusive and apply to decimal numbers only. Each failing case ends in Fail,
// which throws, so no case runs into the next.
std::int64_t ReadRanged(const Json& value, const JsonPath& path, std::string_view meaning, std::int64_t low,
                        std::int64_t high) {
    const Integer n = ToInteger(value);
    switch (n.kind) {
        // A hex string is a bit pattern, not a quantity, so it skips the range check and the
        // caller casts it to its own type.
        case Integer::kHex: return n.value;
        case Integer::kDecimal:
            if (n.value < low || n.value > high) {
                Fail(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                               Meaning(meaning) + ", got " + Describe(value));
            }
            return n.value;
        case Integer::kBadHex:
            Fail(path, "expected an integer" + Meaning(meaning) +
                           " or a \"0x\" string of 1 to 8 hexadecimal digits, got " + Describe(value));
        case Integer::kNone: break;
    }
    Fail(path, "expected an integer" + Meaning(meaning) + ", got " + Describe(value));
}

// Optimal string alignment distance, for suggesting the field or name a typo meant.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Only three rows of the table are kept: prev2 is row i-2, prev row i-1 and cur the row being
    // filled. Row 0 is the cost of inserting the first j characters of b.
    std::vector<std::size_t> prev2(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Setting bit 0x20 folds the case of ASCII letters, so "Width" and "width" have
            // distance 0.
            const char ca = static_cast<char>(a[i - 1] | 0x20), cb = static_cast<char>(b[j - 1] | 0x20);
            const std::size_t cost = ca == cb ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // Two neighbouring characters that were swapped cost one edit instead of two: "widht"
            // is at distance 1 from "width". This is what row i-2 is needed for.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
            }
        }
        // Rotates the rows: the finished one becomes prev, and the oldest becomes cur to be
        // overwritten. The answer is therefore in prev after the loop.
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

template <class Names>
std::string Suggestion(std::string_view given, const Names& names) {
    // The distance costs time in proportion to the product of both lengths, so very long input
    // gets no suggestion.
    if (given.size() > 64) return {};
    std::string_view best;
    // The most edits a suggestion may need. Names under 4 characters allow one, because with two
    // almost any short name would match.
    std::size_t bestDistance = given.size() < 4 ? 1 : 2;
    for (const auto& candidate : names) {
        const std::string_view name(candidate);
        const std::size_t d = EditDistance(given, name);
        // The first candidate may equal the allowed distance; later ones must be strictly closer,
        // so the earliest name wins a tie.
        if (d <= bestDistance && (best.empty() || d < bestDistance)) {
            best = name;
            bestDistance = d;
        }
    }
    return best.empty() ? std::string() : " (did you mean \"" + std::string(best) + "\"?)";
}

}  // namespace

// Hex strings may set the sign bit: "0xFFFFFFFF" gives -1, whereas the decimal number 4294967295
// is out of range and refused.
std::int32_t ReadInt32(const Json& value, const JsonPath& path, std::string_view meaning) {
    const std::int64_t v = ReadRanged(value, path, meaning, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));  // hex patterns wrap
}

// The cast loses nothing, since decimals are limited to 32 bits by the range and hex strings by
// their digit count.
std::uint32_t ReadUInt32(const Json& value, const JsonPath& path, std::string_view meaning) {
    return static_cast<std::uint32_t>(ReadRanged(value, path, meaning, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Integers pass through unchanged rather than being reduced to 0 or 1, so 2 stays 2.
std::int32_t ReadFlag(const Json& value, const JsonPath& path, std::string_view meaning) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    // Tested here so that the message can mention true and false; a malformed "0x" string goes on
    // to ReadInt32, which describes the digits it expects.
    if (ToInteger(value).kind == Integer::kNone) {
        Fail(path, "expected true, false or an integer" + Meaning(meaning) + ", got " + Describe(value));
    }
    return ReadInt32(value, path, meaning);
}

// Names must match exactly, including case, though the suggestion for a wrong one ignores case. An
// integer is returned as given, without a check that some name has that code.
std::int32_t ReadCode(const Json& value, const JsonPath& path, std::span<const NamedCode> names,
                      std::string_view meaning) {
    // A string that starts with "0x" is never looked up as a name, even if its digits are
    // malformed.
    if (value.is_string() && ToInteger(value).kind == Integer::kNone) {
        const auto& s = value.get_ref<const std::string&>();
        for (const NamedCode& n : names) {
            if (n.name == s) return n.code;
        }
        std::string list;
        // Suggestion makes a string_view of each candidate, so it needs the bare names.
        std::vector<std::string_view> plain;
        for (const NamedCode& n : names) {
            list += (list.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
            plain.push_back(n.name);
        }
        Fail(path, "expected one of " + list + " or an integer code" + Meaning(meaning) + ", got " + Describe(value) +
                       Suggestion(s, plain));
    }
    // Neither a string nor an integer, such as true or 1.5: there is no text to compare, so no
    // suggestion is made.
    if (ToInteger(value).kind == Integer::kNone) {
        std::string list;
        for (const NamedCode& n : names) list += (list.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
        Fail(path, "expected one of " + list + " or an integer code" + Meaning(meaning) + ", got " + Describe(value));
    }
    return ReadInt32(value, path, meaning);
}

std::uint32_t ReadColor(const Json& value, const JsonPath& path, bool allowNone) {
    const std::string expected = std::string("expected a colour: \"#RRGGBB\", a COLORREF number or \"0x...\" string") +
                                 (allowNone ? " or \"none\"" : "") + ", got " + Describe(value);
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        // Where "none" is not allowed it falls through to the checks below and fails like any
        // other word.
        if (allowNone && s == "none") return PPTXEXPORT_NO_FILL;
        if (!s.empty() && s[0] == '#') {
            // The digits are read in the order red, green, blue and then reversed: "#112233" is
            // read as 0x112233 and returned as 0x332211. The size test demands exactly six digits,
            // so short forms such as "#123" fail.
            std::uint32_t rgb = 0;
            const auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), rgb, 16);
            if (s.size() != 7 || ec != std::errc() || end != s.data() + s.size()) Fail(path, expected);
            // COLORREF: red in the low byte, blue in the third.
            return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
        }
    }
    // Turns away whatever is no integer; a malformed "0x" string passes on to ReadUInt32 and gets
    // its more exact message.
    if (ToInteger(value).kind == Integer::kNone) Fail(path, expected);
    return ReadUInt32(value, path, "COLORREF");
}

// Accepts two forms: a JSON string, converted from UTF-8, or an array of code units, where [72,
// 105] gives "Hi". The array can also spell unpaired surrogates, which the parser refuses in a
// string.
std::u16string ReadText(const Json& value, const JsonPath& path) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.find('\0') != std::string::npos) {
            Fail(path, "text cannot hold U+0000: the library reads text only up to the first NUL");
        }
        return Utf16FromUtf8(s);
    }
    if (value.is_array()) {
        std::u16string out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Gives each element its own path, so that an error names the index of the bad code
            // unit.
            const JsonPath element(path, i);
            out.push_back(static_cast<char16_t>(ReadRanged(value[i], element, "a UTF-16 code unit", 1, 0xFFFF)));
        }
        return out;
    }
    Fail(path, "expected a string (or an array of UTF-16 code units), got " + Describe(value));
}

// Returns the argument itself, not a copy, so the result lives only as long as the value passed
// in.
const Json& ReadArray(const Json& value, const JsonPath& path, std::string_view meaning) {
    if (!value.is_array()) Fail(path, "expected an array" + Meaning(meaning) + ", got " + Describe(value));
    return value;
}

// ---- objects ----

namespace {

// The value `read` gives, or nothing when it reported a problem (recorded by the collector).
template <class Read>
auto Recovered(Read&& read) -> std::optional<decltype(read())> {
    // The assignment happens only if read() returns, so a read that throws leaves the result
    // empty.
    std::optional<decltype(read())> result;
    Recover([&] { result = read(); });
    return result;
}

}  // namespace

// A value that is no object throws at once, since it has no members to read. Bad members are only
// reported, so one pass can find several. The defaults are kept by pointer and must outlive this
// object.
JsonObject::JsonObject(const Json& value, const JsonPath& path, std::string_view what,
                       std::span<const std::string_view> fields, const JsonObject* defaults)
    : value_(value), path_(path), defaults_(defaults) {
    if (!value.is_object()) Fail(path, "expected an object (" + std::string(what) + "), got " + Describe(value));
    for (const auto& [key, member] : value.items()) {
        // Allowed in every object without being listed in its fields, and checked only for being a
        // string.
        if (key == "comment") {
            if (!member.is_string()) {
                Report(InputError(JsonPath(path, key).str(), "expected a string (a comment), got " + Describe(member)));
            }
            continue;
        }
        if (std::find(fields.begin(), fields.end(), key) != fields.end()) continue;
        std::string known;
        for (std::string_view f : fields) known += (known.empty() ? "" : ", ") + std::string(f);
        Report(InputError(JsonPath(path, key).str(), "unknown field \"" + Printable(key) + "\" in " +
                                                         std::string(what) + Suggestion(key, fields) +
                                                         "; known fields: " + known));
    }
}

// Finds the nearest object in the chain that has the key: this one, then its defaults, then
// theirs. A member whose value is null counts as present and so hides a default.
const JsonObject* JsonObject::Owner(std::string_view key) const {
    if (value_.find(key) != value_.end()) return this;
    return defaults_ != nullptr ? defaults_->Owner(key) : nullptr;
}

// A value taken from the defaults gets the path it has there. Objects that share a bad default
// thus produce identical errors, which the collector reduces to one. A key found nowhere is placed
// under this object.
JsonPath JsonObject::PathOf(std::string_view key) const {
    const JsonObject* owner = Owner(key);
    return JsonPath(owner != nullptr ? owner->path_ : path_, key);
}

const Json* JsonObject::Find(std::string_view key) const {
    const JsonObject* owner = Owner(key);
    return owner == nullptr ? nullptr : &*owner->value_.find(key);
}

// Throws even with a collector active, unlike RequiredInt32, which reports a missing field and
// goes on.
void JsonObject::Missing(std::string_view key, std::string_view meaning) const {
    Fail(path_, "missing field \"" + std::string(key) + "\"" + Meaning(meaning));
}

// An empty result means that the key is absent here and in the defaults, or that its value was bad
// and has been reported; the caller cannot tell which. The getters up to Text share this pattern.
std::optional<std::int32_t> JsonObject::Int32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadInt32(*v, PathOf(key), meaning); });
}

std::optional<std::uint32_t> JsonObject::UInt32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadUInt32(*v, PathOf(key), meaning); });
}

std::optional<std::int32_t> JsonObject::Flag(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadFlag(*v, PathOf(key), meaning); });
}

std::optional<std::int32_t> JsonObject::Code(std::string_view key, std::span<const NamedCode> names,
                                             std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadCode(*v, PathOf(key), names, meaning); });
}

std::optional<std::uint32_t> JsonObject::Color(std::string_view key, bool allowNone) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadColor(*v, PathOf(key), allowNone); });
}

std::optional<std::u16string> JsonObject::Text(std::string_view key) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return Recovered([&] { return ReadText(*v, PathOf(key)); });
}

// The outer optional tells whether the key is present, the inner one whether it holds text. Absent
// gives an empty outer value, while null gives a present outer value with an empty inner one.
std::optional<std::optional<std::u16string>> JsonObject::NullableText(std::string_view key) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_null()) return std::optional<std::u16string>();
    // The text is wrapped in an optional inside the lambda, so that Recovered returns the nested
    // type this method needs.
    auto text = Recovered([&] { return std::optional<std::u16string>(ReadText(*v, PathOf(key))); });
    if (!text) return std::optional<std::u16string>();  // reported; read as null
    return text;
}

// Gives 0 both for a missing field and for a bad value once the problem is recorded. The 0 is only
// a placeholder that lets reading continue, so the collector has to be consulted before the result
// is used.
std::int32_t JsonObject::RequiredInt32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) {
        Report(InputError(path_.str(), "missing field \"" + std::string(key) + "\"" + Meaning(meaning)));
        return 0;
    }
    return Recovered([&] { return ReadInt32(*v, PathOf(key), meaning); }).value_or(0);
}

}  // namespace pptx::replay
