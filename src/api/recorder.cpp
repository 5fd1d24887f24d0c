// The recording of the calls (recorder.h). One recording is one JSON file of the call-level
// replay form:
//
//   {"recording": {"settings": {...}},
//   "calls": [
//   {"call": "CreateOOXMLDocument", "path": "out.pptx", "unused": 0, "time": 1766431800, "outcome": true},
//   ...
//   {"end": "complete"}
//   ]}
//
// A call's line is written before the call runs, up to its "outcome" key, and the outcome after:
// a process that ends during a call leaves that call with its outcome missing, which the reader
// takes as unknown. The file is written through a shared mapping of a window of it, so that
// every byte copied there is in the file even when the process is killed, at the cost of a
// copy per call (a system call per call would cost W1 a tenth of its time). A killed process
// leaves the file longer than its text, filled with zero bytes, which the reader drops. Where the
// system allows, a thread of the recorder's own brings the window's pages in, and maps the next
// window, ahead of the calls (Recorder::StartAhead), so that the calling thread never waits for
// a page of the file; all the formatting stays on the calling thread, before the call runs.
#include "api/recorder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "api/document.h"
#include "platform/clock.h"
#include "platform/os.h"
#include "platform/settings.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace pptx::api::recording {

bool active = true;

namespace {

namespace os = platform::os;

// Bytes written through one mapping; each mapping is one granule longer than the window, so
// that the end of the recording always fits, also when the next window cannot be had.
constexpr std::size_t kWindow = std::size_t{64} * os::kMapGranularity;  // 4 MiB
constexpr std::size_t kMapped = kWindow + os::kMapGranularity;
constexpr long long kMaxLimitMiB = 1LL << 20;  // 1 TiB

enum class State { kUndecided, kOff, kWriting, kDropped };  // of the recorder

// Text pieces joined (instead of a chain of operator+, in which GCC 12 at -O3 sees a false
// overlap of the temporaries' buffers, its bug 105329).
std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (const std::string_view piece : pieces) out.append(piece);
    return out;
}

// Lowercase hexadecimal digits of a digest: the content name of a picture's file.
std::string HexOf(const platform::Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    return out;
}

// ---- JSON text ----------------------------------------------------------------------------------

// The text of the line being noted: a buffer that only grows, written through a pointer into
// room asked for beforehand, so that the common field costs a few stores and no call.
class Line {
public:
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    const char* data() const { return data_.get(); }
    // At least `n` bytes of room after the text, filled by the caller and taken with Commit.
    char* Room(std::size_t n) {
        if (capacity_ - size_ < n) Grow(n);
        return data_.get() + size_;
    }
    void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
    void push_back(char c) { *Room(1) = c, ++size_; }
    void append(const char* s, std::size_t n) {
        std::memcpy(Room(n), s, n);
        size_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(const char* s) { append(std::string_view(s)); }

private:
    void Grow(std::size_t n) {
        const std::size_t capacity = std::max({capacity_ * 2, size_ + n, std::size_t{4096}});
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

void AppendInt(Line& out, long long value) {
    char* p = out.Room(24);
    out.Commit(std::to_chars(p, p + 24, value).ptr);
}

void AppendUnsigned(Line& out, unsigned long long value) {
    char* p = out.Room(24);
    out.Commit(std::to_chars(p, p + 24, value).ptr);
}

// A JSON string of well-formed UTF-8 (into a Line or a std::string).
template <class Out>
void AppendJsonString(Out& out, std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// True when the unit stands for itself in a JSON string (printable ASCII but '"' and '\').
constexpr bool Plain(char16_t u) {
    return static_cast<std::uint16_t>(u - 0x20) < 0x60 && u != u'"' && u != u'\\';
}

// Four units at once, as the lanes of a 64-bit word: the bytes of the four when every one is
// Plain, through `out`; false otherwise. Each lane of `v` below 0x80 leaves room for the carries
// of the sums, so that no lane spills into the next.
inline bool PlainQuad(const char16_t* units, char* out) {
    constexpr std::uint64_t kLanes = 0x0001000100010001;
    std::uint64_t v;
    std::memcpy(&v, units, sizeof v);
    if constexpr (std::endian::native != std::endian::little) {
        for (int k = 0; k < 4; ++k) {
            if (!Plain(units[k])) return false;
            out[k] = static_cast<char>(units[k]);
        }
        return true;
    } else {
        if ((v & (0xFF80 * kLanes)) != 0) return false;  // a unit of 0x80 or more
        const std::uint64_t atLeastSpace = v + 0x60 * kLanes;           // bit 7 set: 0x20 or more
        const std::uint64_t notQuote = (v ^ (0x22 * kLanes)) + 0x7F * kLanes;      // bit 7 set: not '"'
        const std::uint64_t notBackslash = (v ^ (0x5C * kLanes)) + 0x7F * kLanes;  // bit 7 set: not '\'
        if ((atLeastSpace & notQuote & notBackslash & (0x80 * kLanes)) != 0x80 * kLanes) return false;
        const std::uint64_t pairs = v | (v >> 8);  // bytes 0-1: units 0 and 1; bytes 4-5: units 2 and 3
        const auto bytes = static_cast<std::uint32_t>((pairs & 0xFFFF) | ((pairs >> 16) & 0xFFFF0000));
        std::memcpy(out, &bytes, sizeof bytes);
        return true;
    }
}

// The number of units before the NUL. Eight units are looked at at once where their 16 bytes lie
// in one page (which holds the NUL too, or is the text's: such a read can never fault, though it
// may read past the NUL within that page, which the address and thread sanitizers are told).
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread"))) std::size_t UnitsBeforeNul(const char16_t* text) {
    constexpr std::uintptr_t kPage = 4096;
    std::size_t n = 0;
    for (;;) {
        const char16_t* at = text + n;
        if ((reinterpret_cast<std::uintptr_t>(at) & (kPage - 1)) <= kPage - 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const int nul = _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128()));
            if (nul == 0) {
                n += 8;
                continue;
            }
            return n + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(nul))) / 2;
        }
        if (*at == u'\0') return n;
        ++n;
    }
}
#else
std::size_t UnitsBeforeNul(const char16_t* text) {
    std::size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}
#endif

// UTF-16 text as the caller passed it, up to its NUL or `maxUnits` units: a JSON string when it
// is well-formed UTF-16, otherwise the array of its code units (which keeps unpaired surrogates
// the string form cannot hold). A null pointer is null.
void AppendText(Line& out, const char16_t* text, std::size_t maxUnits = SIZE_MAX) {
    if (text == nullptr) {
        out.append("null", 4);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t n = 0;
    if (maxUnits == SIZE_MAX) {
        n = UnitsBeforeNul(text);
    } else {
        while (n < maxUnits && text[n] != u'\0') ++n;
    }
    // Room for the longest form: six bytes a unit (an escape, or a unit of the array form) and
    // the quotes or brackets.
    char* const start = out.Room(6 * n + 2);
    char* p = start;
    *p++ = '"';
    std::size_t i = 0;
    while (i < n) {
        // The common case, plain ASCII, eight or four units at a time.
#if defined(__SSE2__)
        if (n - i >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            // Units of 0x8000 and more are negative lanes, below the space.
            const __m128i other = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F))),
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
            if (_mm_movemask_epi8(other) == 0) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
                p += 8;
                i += 8;
                continue;
            }
        }
#endif
        if (n - i >= 4 && PlainQuad(text + i, p)) {
            p += 4;
            i += 4;
            continue;
        }
        char32_t c = text[i++];
        if (Plain(static_cast<char16_t>(c))) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c > 0xDBFF || i >= n || text[i] < 0xDC00 || text[i] > 0xDFFF) {
                // An unpaired surrogate: the array of the units instead.
                p = start;
                *p++ = '[';
                for (std::size_t k = 0; k < n; ++k) {
                    if (k > 0) *p++ = ',';
                    p = std::to_chars(p, p + 5, static_cast<unsigned>(text[k])).ptr;
                }
                *p++ = ']';
                out.Commit(p);
                return;
            }
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i] - 0xDC00);
            ++i;
        }
        if (c == '"' || c == '\\') {
            *p++ = '\\';
            *p++ = static_cast<char>(c);
        } else if (c < 0x20) {
            std::memcpy(p, "\\u00", 4);
            p[4] = kHex[c >> 4];
            p[5] = kHex[c & 0xF];
            p += 6;
        } else if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    out.Commit(p);
}

// Writes `"key": value` pairs of one object.
class Fields {
public:
    explicit Fields(Line& out) : out_(out) { out_.push_back('{'); }
    // Continues an object already begun in `out` with at least one field.
    struct Continue {};
    Fields(Line& out, Continue) : out_(out), first_(false) {}
    void Close() { out_.push_back('}'); }

    // `, "key": ` (the key a literal, its length known).
    template <std::size_t N>
    Fields& Key(const char (&key)[N]) {
        char* p = out_.Room(N + 4);
        if (!first_) {
            *p++ = ',';
            *p++ = ' ';
        }
        first_ = false;
        *p++ = '"';
        std::memcpy(p, key, N - 1);
        p += N - 1;
        *p++ = '"';
        *p++ = ':';
        *p++ = ' ';
        out_.Commit(p);
        return *this;
    }
    template <std::size_t N>
    void Int(const char (&key)[N], long long value) {
        Key(key), AppendInt(out_, value);
    }
    template <std::size_t N>
    void UInt(const char (&key)[N], unsigned long long value) {
        Key(key), AppendUnsigned(out_, value);
    }
    template <std::size_t N>
    void Text(const char (&key)[N], const char16_t* text, std::size_t maxUnits = SIZE_MAX) {
        Key(key), AppendText(out_, text, maxUnits);
    }
    Line& out() { return out_; }

private:
    Line& out_;
    bool first_ = true;
};

template <std::size_t N>
void AppendBorder(Fields& parent, const char (&key)[N], const BorderRecord& b) {
    Fields f(parent.Key(key).out());
    f.Int("style", b.style);
    f.Int("width", b.width);
    f.UInt("color", b.color);
    f.Close();
}

void AppendBox(Fields& parent, const _BOX* box) {
    parent.Key("box");
    if (box == nullptr) {
        parent.out().append("null");
        return;
    }
    Fields f(parent.out());
    AppendBorder(f, "border", box->border);
    f.Int("topInset", box->topInset);
    f.Int("bottomInset", box->bottomInset);
    f.Int("rightInset", box->rightInset);
    f.Int("leftInset", box->leftInset);
    f.Int("left", box->left);
    f.Int("top", box->top);
    f.Int("width", box->width);
    f.Int("height", box->height);
    f.Int("orientation", box->orientation);
    f.UInt("fillColor", box->fillColor);
    f.Close();
}

// The character and paragraph records of the recording by their content: a record like one
// written before is written {"like": id} (a document has a few hundred distinct ones, sent
// hundreds of thousands of times), which keeps the recording small and cheap to write.
class RecordTable {
public:
    // The id of a record written before with this content (`found`), else a new id for it, or 0
    // when the table is full (the record is written in full).
    unsigned FindOrAdd(const std::string& key, bool& found) {
        if (slots_.empty()) slots_.resize(kSlots);
        const std::uint64_t hash = HashOf(key);
        for (std::size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            Slot& slot = slots_[i];
            if (slot.id == 0) {
                found = false;
                if (count_ >= kCapacity) return 0;
                const std::size_t offset = keys_.size();
                keys_.append(key);  // first: out of memory leaves the table as it was
                slot = Slot{hash, offset, key.size(), ++count_};
                return slot.id;
            }
            if (slot.hash == hash && slot.size == key.size() &&
                std::memcmp(keys_.data() + slot.offset, key.data(), key.size()) == 0) {
                found = true;
                return slot.id;
            }
        }
    }
    void Clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        keys_.clear();
        count_ = 0;
    }

private:
    // Open addressing over twice the slots the table may fill; the keys side by side in one
    // string.
    static constexpr unsigned kCapacity = 4096;
    static constexpr std::size_t kSlots = 2 * kCapacity;
    struct Slot {
        std::uint64_t hash = 0;
        std::size_t offset = 0;
        std::size_t size = 0;
        unsigned id = 0;  // 0: empty
    };

    // A multiply-and-mix hash, eight bytes at a time.
    static std::uint64_t HashOf(const std::string& key) {
        constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;
        std::uint64_t hash = key.size() * kMultiplier;
        std::size_t i = 0;
        for (; i + 8 <= key.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, key.data() + i, sizeof word);
            hash = (hash ^ word) * kMultiplier;
            hash ^= hash >> 32;
        }
        if (i < key.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, key.data() + i, key.size() - i);
            hash = (hash ^ word) * kMultiplier;
        }
        return hash ^ (hash >> 29);
    }

    std::vector<Slot> slots_;
    std::string keys_;
    unsigned count_ = 0;
};

RecordTable& Records() {
    static RecordTable* const table = new RecordTable;
    return *table;
}

// The bytes of a record's content: its fields' values and the text it points at.
class Key {
public:
    Key() : key_(std::move(Buffer())) { key_.clear(); }
    ~Key() { Buffer() = std::move(key_); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    template <class T>
    void Put(const T& value) {
        key_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Text(const char16_t* text, std::size_t maxUnits = SIZE_MAX) {
        if (text == nullptr) {
            key_.push_back('\0');
            return;
        }
        key_.push_back('\1');
        std::size_t n = 0;
        if (maxUnits == SIZE_MAX) {
            n = UnitsBeforeNul(text);
        } else {
            while (n < maxUnits && text[n] != u'\0') ++n;
        }
        Put(n);
        key_.append(reinterpret_cast<const char*>(text), n * sizeof(char16_t));
    }
    std::string& str() { return key_; }

private:
    // One buffer for every key (the library runs on one thread), so that building a key
    // allocates nothing once it has grown.
    static std::string& Buffer() {
        static std::string* const buffer = new std::string;
        return *buffer;
    }
    std::string key_;
};

// Writes {"like": id} for a record whose content was written before and returns true; otherwise
// gives the new record its id field (when the table has room) and returns false.
bool LikeOrId(Fields& f, const std::string& key) {
    bool found = false;
    const unsigned id = Records().FindOrAdd(key, found);
    if (found) {
        f.UInt("like", id);
        f.Close();
        return true;
    }
    if (id != 0) f.UInt("id", id);
    return false;
}

void AppendParagraphFormat(Fields& parent, const _PARAGRAPHFORMAT* p) {
    parent.Key("format");
    if (p == nullptr) {
        parent.out().append("null");
        return;
    }
    Key key;
    key.str().push_back('P');
    for (const std::int32_t v : {p->alignment, p->firstIndent, p->leftIndent, p->rightIndent, p->spaceBefore,
                                 p->spaceAfter, p->lineSpacingRule, p->lineSpacing, p->lineSpacingPercent,
                                 p->bulletType, p->level, p->numberingStart, p->bulletIndent, p->tabCount}) {
        key.Put(v);
    }
    key.Put(p->flags);
    key.Put(p->tabStops != nullptr);
    if (p->tabStops != nullptr) {
        for (std::int32_t i = 0; i < p->tabCount; ++i) {
            key.Put(p->tabStops[i].position);
            key.Put(p->tabStops[i].alignment);
        }
    }
    key.Put(p->bullet != nullptr);
    if (p->bullet != nullptr) {
        key.Text(p->bullet->fontName, 256);
        key.Put(p->bullet->character);
        key.Text(p->bullet->fontNamePointer);
    }
    Fields f(parent.out());
    if (LikeOrId(f, key.str())) return;
    f.UInt("flags", p->flags);
    f.Int("alignment", p->alignment);
    f.Int("firstIndent", p->firstIndent);
    f.Int("leftIndent", p->leftIndent);
    f.Int("rightIndent", p->rightIndent);
    f.Int("spaceBefore", p->spaceBefore);
    f.Int("spaceAfter", p->spaceAfter);
    f.Int("lineSpacingRule", p->lineSpacingRule);
    f.Int("lineSpacing", p->lineSpacing);
    f.Int("lineSpacingPercent", p->lineSpacingPercent);
    f.Int("bulletType", p->bulletType);
    f.Int("level", p->level);
    f.Int("numberingStart", p->numberingStart);
    f.Int("bulletIndent", p->bulletIndent);
    f.Key("tabStops");
    if (p->tabStops == nullptr) {
        f.out().append("null");
    } else {
        f.out().push_back('[');
        for (std::int32_t i = 0; i < p->tabCount; ++i) {
            if (i > 0) f.out().append(", ");
            Fields tab(f.out());
            tab.Int("position", p->tabStops[i].position);
            tab.Int("alignment", p->tabStops[i].alignment);
            tab.Close();
        }
        f.out().push_back(']');
    }
    f.Int("tabCount", p->tabCount);
    f.Key("bullet");
    if (p->bullet == nullptr) {
        f.out().append("null");
    } else {
        Fields b(f.out());
        b.Text("fontName", p->bullet->fontName, 256);
        b.UInt("character", p->bullet->character);
        b.Text("fontNamePointer", p->bullet->fontNamePointer);
        b.Close();
    }
    f.Close();
}

void AppendCharFormat(Fields& parent, const _CHARFORMAT* c) {
    parent.Key("format");
    if (c == nullptr) {
        parent.out().append("null");
        return;
    }
    struct CharKey {
        std::int32_t values[13];
        std::uint8_t panose[10];
        std::uint8_t hasPanose;
        char kind;
    } fields{};
    const std::int32_t values[13] = {c->size,          c->style,     c->underline,
                                     c->strike,        c->baselineShift, c->spacing,
                                     c->horizontalScale, c->direction, c->pitchAndFamily,
                                     c->effects,       static_cast<std::int32_t>(c->flags),
                                     static_cast<std::int32_t>(c->color), static_cast<std::int32_t>(c->localeId)};
    std::memcpy(fields.values, values, sizeof values);
    std::memcpy(fields.panose, c->panose, sizeof fields.panose);
    fields.hasPanose = c->hasPanose;
    fields.kind = 'C';
    Key key;
    key.Put(fields);
    key.Text(c->faceName);
    Fields f(parent.out());
    if (LikeOrId(f, key.str())) return;
    f.UInt("flags", c->flags);
    f.Int("size", c->size);
    f.Int("style", c->style);
    f.Int("underline", c->underline);
    f.Int("strike", c->strike);
    f.Int("baselineShift", c->baselineShift);
    f.UInt("color", c->color);
    f.Int("spacing", c->spacing);
    f.Int("horizontalScale", c->horizontalScale);
    f.Int("direction", c->direction);
    f.Text("faceName", c->faceName);
    f.Int("pitchAndFamily", c->pitchAndFamily);
    f.Int("effects", c->effects);
    f.UInt("localeId", c->localeId);
    f.Key("panose");
    f.out().push_back('[');
    for (std::size_t i = 0; i < sizeof c->panose; ++i) {
        if (i > 0) f.out().push_back(',');
        AppendUnsigned(f.out(), c->panose[i]);
    }
    f.out().push_back(']');
    f.UInt("hasPanose", c->hasPanose);
    f.Close();
}

void AppendCellRecord(Line& out, const TableCellRecord& r) {
    Fields f(out);
    f.Int("firstRow", r.firstRow);
    f.Int("lastRow", r.lastRow);
    f.Int("firstColumn", r.firstColumn);
    f.Int("lastColumn", r.lastColumn);
    f.Int("column", r.column);
    f.Int("cellAnchor", r.cellAnchor);
    AppendBorder(f, "topBorder", r.topBorder);
    AppendBorder(f, "bottomBorder", r.bottomBorder);
    AppendBorder(f, "leftBorder", r.leftBorder);
    AppendBorder(f, "rightBorder", r.rightBorder);
    f.UInt("fillColor", r.fillColor);
    f.Int("textDirection", r.textDirection);
    f.Int("marginTop", r.marginTop);
    f.Int("marginBottom", r.marginBottom);
    f.Int("marginRight", r.marginRight);
    f.Int("marginLeft", r.marginLeft);
    f.Close();
}

// ---- The recorder -------------------------------------------------------------------------------

class Recorder {
public:
    // Called at the start of every call but CreateOOXMLDocument: true when its line is to be
    // written. Decides first when that is still to be done.
    bool Begin(std::string_view call) {
        if (state_ == State::kUndecided) Decide();
        if (state_ != State::kWriting) return false;
        StartLine(call);
        return true;
    }

    bool BeginCreate() {
        creating_ = true;
        if (state_ == State::kWriting) Close("a new document was created before this one was generated");
        state_ = State::kUndecided;
        generating_ = false;
        lineOpen_ = false;
        Decide();
        if (state_ != State::kWriting) return false;
        StartLine("CreateOOXMLDocument");
        return true;
    }

    // The call's stamped time: taken once, pinned while the call runs, recorded.
    void PinTime(Fields& f) {
        const std::int64_t now = platform::TimeOfWriting();
        platform::PinTimeOfWriting(now);
        pinned_ = true;
        f.Int("time", now);
    }

    // Ends the line up to its outcome and writes it (or stops at the size limit).
    void EndLine(Fields& f) {
        f.Key("outcome");
        if (written_ + pictureBytes_ + line_.size() > limit_) {
            Stop(Join({"the recording reached its size limit of ", std::to_string(limit_ >> 20), " MiB (",
                       kLimitSetting, "); the calls from here on are not recorded"}));
            return;
        }
        if (!Append(line_.data(), line_.size())) return;
        lineOpen_ = true;
    }

    // True for the outcome of CreateOOXMLDocument (once).
    bool TakeCreating() {
        const bool creating = creating_;
        creating_ = false;
        return creating;
    }

    void Outcome(std::string_view value) noexcept {
        creating_ = false;
        if (pinned_) {
            platform::PinTimeOfWriting(std::nullopt);
            pinned_ = false;
        }
        if (state_ == State::kWriting && lineOpen_) {
            lineOpen_ = false;
            char tail[64];
            const std::size_t size = std::min(value.size(), sizeof tail - 3);
            std::memcpy(tail, value.data(), size);
            std::memcpy(tail + size, "},\n", 3);
            Append(tail, size + 3);
        }
        lineOpen_ = false;
        if (generating_) {
            generating_ = false;
            if (state_ == State::kWriting) Close("complete");
            if (state_ == State::kDropped) state_ = State::kUndecided;
            active = true;  // the next call decides again
        }
    }

    // GenerateOOXMLDocument ends the document, and with it the recording the recorder sees.
    void MarkGenerate() { generating_ = state_ == State::kWriting || state_ == State::kDropped; }

    // The picture's bytes, once per content in the folder; the line names them. An engine
    // sends the same image again and again (a logo on every page): bytes seen before are found
    // by comparing them with a copy, which costs far less than hashing them again.
    bool StorePicture(const unsigned char* data, unsigned long size, std::string& name) {
        const auto bytes = static_cast<std::size_t>(size);
        const auto [first, last] = seen_.equal_range(bytes);
        for (auto it = first; it != last; ++it) {
            if (std::memcmp(it->second.bytes.data(), data, bytes) == 0) {
                name = it->second.name;
                return true;
            }
        }
        name = HexOf(platform::Sha256Of(data, bytes));
        name.append(".bin");
        if (seenBytes_ + bytes <= kSeenLimit) {
            seen_.emplace(bytes, Seen{name, std::vector<unsigned char>(data, data + bytes)});
            seenBytes_ += bytes;
        }
        if (pictures_.count(name) != 0 || os::ExistsInFolder(folder_, name)) {
            pictures_.insert(name);
            return true;
        }
        if (written_ + pictureBytes_ + size > limit_) {
            Stop(Join({"the recording reached its size limit of ", std::to_string(limit_ >> 20), " MiB (",
                       kLimitSetting, ") with a picture of ", std::to_string(size),
                       " bytes; the calls from here on are not recorded"}));
            return false;
        }
        // Written under a temporary name and renamed, so that the content name never holds less.
        const std::string temporary = Join({".part-", std::to_string(os::ProcessId()), "-", name});
        const os::FileHandle file = os::CreatePrivateFile(folder_, temporary);
        if (file == os::kNoFile) {
            Drop(Join({"cannot create the picture file ", name}));
            return false;
        }
        const bool written = os::WriteAll(file, data, static_cast<std::size_t>(size));
        os::CloseFile(file);
        if (!written || !os::RenameInFolder(folder_, temporary, name)) {
            os::RemoveFromFolder(folder_, temporary);
            Drop(Join({"cannot write the picture file ", name}));
            return false;
        }
        pictures_.insert(name);
        pictureBytes_ += size;
        return true;
    }

    Line& line() { return line_; }

    // Memory ran out while a call was noted: the recording would miss the call, so it ends.
    void OutOfMemory() noexcept {
        if (state_ == State::kWriting) EndEarly("the recorder ran out of memory; the calls from here on are not recorded");
    }
    bool writing() const { return state_ == State::kWriting; }

    void Close(const std::string& why) noexcept {
        if (state_ != State::kWriting) return;
        try {
            const std::string end = EndText(why);
            if (!Append(end.data(), end.size())) return;
        } catch (...) {
            // Out of memory: the file ends without its last line, as after a kill.
        }
        Release();
        state_ = State::kUndecided;
    }

private:
    // The last entry of the calls, saying why the recording ends, and the end of the file.
    std::string EndText(const std::string& why) const {
        std::string end;
        if (lineOpen_) end.append("null},\n");  // a call whose outcome never came
        end.append("{\"end\": ");
        AppendJsonString(end, platform::XmlSafeUtf8(why));
        end.append("}\n]}\n");
        return end;
    }

    void StartLine(std::string_view call) {
        static constexpr std::string_view kStart = "{\"call\": \"";
        line_.clear();
        char* p = line_.Room(kStart.size() + call.size() + 1);
        std::memcpy(p, kStart.data(), kStart.size());
        std::memcpy(p + kStart.size(), call.data(), call.size());
        p[kStart.size() + call.size()] = '"';
        line_.Commit(p + kStart.size() + call.size() + 1);
    }

    void Decide() {
        const std::optional<std::string> folder = platform::SettingGetText(kFolderSetting);
        if (!folder) {
            state_ = State::kOff;
            active = false;
            return;
        }
        active = true;
        state_ = Open(*folder) ? State::kWriting : State::kDropped;
    }

    bool Open(const std::string& folderPath) {
        std::string why;
        if (!os::OpenPrivateFolder(folderPath, folder_, why)) return false;
        long long limitMiB = platform::SettingGetInt(kLimitSetting).value_or(kDefaultLimitMiB);
        if (limitMiB < 1) limitMiB = kDefaultLimitMiB;
        limit_ = static_cast<std::uint64_t>(std::min(limitMiB, kMaxLimitMiB)) << 20;
        // calls-<UTC time>-<process>-<n>.json: sorted by time, unique within the folder.
        const std::string stamp = platform::FormatW3cdtf(os::CurrentTime());
        std::string base = "calls-";
        for (const char c : stamp) {
            if (c != '-' && c != ':') base.push_back(c);
        }
        base.append(Join({"-", std::to_string(os::ProcessId()), "-"}));
        for (int attempt = 0; attempt < 1000 && file_ == os::kNoFile; ++attempt) {
            name_ = Join({base, std::to_string(++sequence_), ".json"});
            file_ = os::CreatePrivateFile(folder_, name_);
        }
        if (file_ == os::kNoFile) {
            os::ClosePrivateFolder(folder_);
            return false;
        }
        windowOffset_ = 0;
        used_ = 0;
        written_ = 0;
        pictureBytes_ = 0;
        window_ = static_cast<char*>(os::MapFileWindow(file_, 0, kMapped));
        if (window_ == nullptr) {
            os::CloseFile(file_);
            file_ = os::kNoFile;
            os::RemoveFromFolder(folder_, name_);
            os::ClosePrivateFolder(folder_);
            return false;
        }
        StartAhead();
        std::string head = "{\"recording\": {\"settings\": {";
        bool first = true;
        for (const auto& [key, value] : platform::SettingsInForce()) {
            if (key == kFolderSetting || key == kLimitSetting) continue;
            if (!first) head.append(", ");
            first = false;
            AppendJsonString(head, platform::XmlSafeUtf8(key));
            head.append(": ");
            AppendJsonString(head, platform::XmlSafeUtf8(value));
        }
        head.append("}},\n\"calls\": [\n");
        state_ = State::kWriting;
        return Append(head.data(), head.size());
    }

    // Copies bytes into the file, moving the window on when it is full. False (after dropping
    // the recording) when the next window cannot be had.
    bool Append(const char* data, std::size_t size) {
        while (size > 0) {
            if (used_ >= kWindow) {
                void* next = TakeNextWindow();
                if (next == nullptr) next = os::MapFileWindow(file_, windowOffset_ + kWindow, kMapped);
                if (next == nullptr) {
                    Drop("cannot extend the recording file (is the disk full?)");
                    return false;
                }
                os::UnmapFileWindow(window_, kMapped);
                window_ = static_cast<char*>(next);
                windowOffset_ += kWindow;
                used_ -= kWindow;
                StartAhead();
            }
            const std::size_t chunk = std::min(size, kWindow - used_);
            std::memcpy(window_ + used_, data, chunk);
            used_ += chunk;
            written_ += chunk;
            data += chunk;
            size -= chunk;
        }
        return true;
    }

    // Ends the recording early, saying why in the room the mapping keeps for it.
    void EndEarly(const std::string& why) noexcept {
        try {
            const std::string end = EndText(why);
            if (used_ + end.size() <= kMapped) {
                std::memcpy(window_ + used_, end.data(), end.size());
                used_ += end.size();
                written_ += end.size();
            }
        } catch (...) {
        }
        lineOpen_ = false;
        Release();
        state_ = State::kDropped;
    }

    // The size limit: the recording ends here.
    void Stop(const std::string& why) { EndEarly(why); }
    // A failure to write: the recording is dropped, saying so where it can.
    void Drop(const std::string& why) { EndEarly(why); }

    // The pages of the file's mapping are brought in on a thread of its own, ahead of the calls:
    // the current window's, then the next window is mapped and its pages brought in, so that
    // copying a call's line into the file takes no page fault (on a journalled file system each
    // costs microseconds, which on W1 was a third of the recording's cost). The calling thread
    // waits for it only when it needs the next window; where the system cannot do this, or the
    // thread cannot be had, the calling thread maps each window itself.
    void StartAhead() noexcept {
        if (!os::CanPrefaultFileWindows()) return;
        try {
            ahead_ = std::thread([this, window = window_, file = file_, offset = windowOffset_ + kWindow] {
                os::PrefaultFileWindow(window, kMapped);
                void* next = os::MapFileWindow(file, offset, kMapped);
                if (next != nullptr) os::PrefaultFileWindow(next, kMapped);
                nextWindow_ = next;
            });
        } catch (...) {
            // No thread: the calling thread maps the next window when it needs it.
        }
    }

    // The next window as the thread mapped it (null when it could not), once it is done.
    void* TakeNextWindow() noexcept {
        if (ahead_.joinable()) {
            try {
                ahead_.join();
            } catch (...) {
                ahead_.detach();
                return nullptr;  // unreachable in practice; the window it maps is then lost
            }
        }
        void* next = nextWindow_;
        nextWindow_ = nullptr;
        return next;
    }

    void Release() noexcept {
        os::UnmapFileWindow(TakeNextWindow(), kMapped);
        os::UnmapFileWindow(window_, kMapped);
        window_ = nullptr;
        os::SetFileLength(file_, written_);
        os::CloseFile(file_);
        file_ = os::kNoFile;
        os::ClosePrivateFolder(folder_);
        pictures_.clear();
        Records().Clear();
        seen_.clear();
        seenBytes_ = 0;
    }

    State state_ = State::kUndecided;
    os::PrivateFolder folder_;
    os::FileHandle file_ = os::kNoFile;
    std::string name_;
    unsigned sequence_ = 0;
    char* window_ = nullptr;
    std::uint64_t windowOffset_ = 0;
    std::size_t used_ = 0;          // bytes of the window in use
    std::uint64_t written_ = 0;     // bytes of the recording file
    std::uint64_t pictureBytes_ = 0;  // bytes of the picture files this recording added
    std::uint64_t limit_ = 0;
    std::thread ahead_;            // brings in the pages ahead of the calls (StartAhead)
    void* nextWindow_ = nullptr;   // the window after window_, mapped by ahead_
    Line line_;
    bool lineOpen_ = false;  // the last line waits for its outcome
    bool pinned_ = false;
    bool generating_ = false;
    bool creating_ = false;
    std::unordered_set<std::string> pictures_;  // the picture files of the folder known to exist
    // Copies of the pictures of this recording (the first kSeenLimit bytes of them), by size.
    struct Seen {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    static constexpr std::size_t kSeenLimit = std::size_t{64} << 20;
    std::unordered_multimap<std::size_t, Seen> seen_;
    std::size_t seenBytes_ = 0;
};

Recorder& R() {
    // Never destroyed by the exit handlers (the unload handler ends the recording).
    static Recorder* const recorder = new Recorder;
    return *recorder;
}

// Runs `fill` on the fields of the call's line when the call is recorded. Any failure of the
// recorder itself (out of memory) drops nothing of the call: the line is just not written.
template <std::size_t N, class Fill>
void Note(const char (&call)[N], Fill&& fill) {
    try {
        Recorder& r = R();
        if (!r.Begin(std::string_view(call, N - 1))) return;
        Fields f(r.line(), Fields::Continue{});
        fill(f);
        r.EndLine(f);
    } catch (...) {
        R().OutOfMemory();
    }
}

}  // namespace

void NoteCreate(const char16_t* path, int unused) {
    try {
        Recorder& r = R();
        if (!r.BeginCreate()) return;
        Fields f(r.line(), Fields::Continue{});
        f.Text("path", path);
        f.Int("unused", unused);
        r.PinTime(f);
        r.EndLine(f);
    } catch (...) {
        R().OutOfMemory();
    }
}

void NoteGenerate() {
    Note("GenerateOOXMLDocument", [](Fields& f) { R().PinTime(f); });
    R().MarkGenerate();
}

void NoteAddSection(const _SECTIONFORMAT* format) {
    Note("AddSection", [&](Fields& f) {
        f.Key("format");
        if (format == nullptr) {
            f.out().append("null");
            return;
        }
        Fields s(f.out());
        s.Int("pageWidth", format->pageWidth);
        s.Int("pageHeight", format->pageHeight);
        s.Close();
    });
}

void NoteExitSection() {
    Note("ExitSection", [](Fields&) {});
}

void NoteSetPageColor(unsigned int color) {
    Note("SetPageColor", [&](Fields& f) { f.UInt("color", color); });
}

void NoteAddHeader(int where) {
    Note("AddHeader", [&](Fields& f) { f.Int("where", where); });
}

void NoteAddFooter(int where) {
    Note("AddFooter", [&](Fields& f) { f.Int("where", where); });
}

void NoteExitHeader() {
    Note("ExitHeader", [](Fields&) {});
}

void NoteExitFooter() {
    Note("ExitFooter", [](Fields&) {});
}

void NoteSetEndSection() {
    Note("SetEndSection", [](Fields&) {});
}

void NoteSetHeaderEvenOdd(bool evenOdd) {
    Note("SetHeaderEvenOdd", [&](Fields& f) { f.Key("evenOdd").out().append(evenOdd ? "true" : "false"); });
}

void NoteAddDocInfo(const _DOCPROPS* properties) {
    Note("AddDocInfo", [&](Fields& f) {
        f.Key("properties");
        if (properties == nullptr) {
            f.out().append("null");
            return;
        }
        Fields p(f.out());
        p.Text("title", properties->title);
        p.Text("subject", properties->subject);
        p.Text("creator", properties->creator);
        p.Text("keywords", properties->keywords);
        p.Text("description", properties->description);
        p.Text("category", properties->category);
        p.Close();
    });
}

void NoteAddTextBox(const _BOX* box) {
    Note("AddTextBox", [&](Fields& f) { AppendBox(f, box); });
}

void NoteAddTextBoxFinished() {
    Note("AddTextBoxFinished", [](Fields&) {});
}

void NoteAddParagraph(const _PARAGRAPHFORMAT* format) {
    Note("AddParagraph", [&](Fields& f) { AppendParagraphFormat(f, format); });
}

void NoteExitParagraph() {
    Note("ExitParagraph", [](Fields&) {});
}

void NoteAddTextRun(const char16_t* text, const _CHARFORMAT* format) {
    Note("AddTextRun", [&](Fields& f) {
        f.Text("text", text);
        AppendCharFormat(f, format);
    });
}

void NoteAddTable(const _TABLEFORMAT* format) {
    Note("AddTable", [&](Fields& f) {
        f.Key("format");
        if (format == nullptr) {
            f.out().append("null");
            return;
        }
        Fields t(f.out());
        t.Int("columnCount", format->columnCount);
        t.Key("columnWidths");
        if (format->columnWidths == nullptr) {
            t.out().append("null");
        } else {
            t.out().push_back('[');
            for (std::int32_t i = 0; i < format->columnCount; ++i) {
                if (i > 0) t.out().append(", ");
                AppendInt(t.out(), format->columnWidths[i]);
            }
            t.out().push_back(']');
        }
        t.Close();
    });
}

void NoteAddTableRow(const _TABLEROWFORMAT* format) {
    Note("AddTableRow", [&](Fields& f) {
        f.Key("format");
        if (format == nullptr) {
            f.out().append("null");
            return;
        }
        Fields r(f.out());
        r.Int("rowIndex", format->rowIndex);
        r.Int("rowHeight", format->rowHeight);
        r.Int("cellCount", format->cellCount);
        r.Key("cellRecords");
        if (format->cellRecords == nullptr) {
            r.out().append("null");
        } else {
            r.out().push_back('[');
            for (std::int32_t i = 0; i < format->cellCount; ++i) {
                if (i > 0) r.out().append(", ");
                AppendCellRecord(r.out(), format->cellRecords[i]);
            }
            r.out().push_back(']');
        }
        r.Close();
    });
}

void NoteExitCell() {
    Note("ExitCell", [](Fields&) {});
}

void NoteExitTable() {
    Note("ExitTable", [](Fields&) {});
}

void NoteAddPicture(const _PICTUREFORMAT* format) {
    Note("AddPicture", [&](Fields& f) {
        f.Key("format");
        if (format == nullptr) {
            f.out().append("null");
            return;
        }
        Fields p(f.out());
        p.Int("left", format->left);
        p.Int("top", format->top);
        p.Int("width", format->width);
        p.Int("height", format->height);
        p.Close();
    });
}

void NoteAddPictureStream(const unsigned char* data, unsigned long size, int format) {
    if (data != nullptr && size > 0) {
        try {
            Recorder& r = R();
            if (r.Begin("AddPictureStream")) {
                std::string name;
                if (!r.StorePicture(data, size, name)) return;
                Fields f(r.line(), Fields::Continue{});
                f.Key("data");
                AppendJsonString(f.out(), name);
                f.UInt("size", size);
                f.Int("format", format);
                r.EndLine(f);
            }
        } catch (...) {
            R().OutOfMemory();
        }
        return;
    }
    Note("AddPictureStream", [&](Fields& f) {
        f.Key("data").out().append(data == nullptr ? "null" : "\"\"");
        f.UInt("size", size);
        f.Int("format", format);
    });
}

void NoteAddRuleLine(const _RuleLine* line) {
    Note("AddRuleLine", [&](Fields& f) {
        f.Key("line");
        if (line == nullptr) {
            f.out().append("null");
            return;
        }
        Fields l(f.out());
        l.Int("lineStyle", line->lineStyle);
        l.Int("thickness", line->thickness);
        l.UInt("lineColor", line->lineColor);
        l.Int("horizontal", line->horizontal);
        l.Int("left", line->left);
        l.Int("top", line->top);
        l.Int("length", line->length);
        l.Close();
    });
}

void Returned(bool value) {
    Recorder& r = R();
    // An opened destination is written in place or built in the memory image: the replay takes
    // the same kind of target.
    if (r.TakeCreating() && value) {
        const auto& document = pptx::api::State().currentPresentation;
        const bool memory = document && document->destination.memoryImage() != nullptr;
        r.Outcome(memory ? "true, \"target\": \"memory image\"" : "true, \"target\": \"file\"");
        return;
    }
    r.Outcome(value ? "true" : "false");
}

void Returned() {
    R().Outcome("\"returned\"");
}

void Failed() {
    R().TakeCreating();
    R().Outcome("\"ZATERR_EXPORT\"");
}

void Finish(const char* why) noexcept {
    R().Close(why);
    active = true;
}

}  // namespace pptx::api::recording
