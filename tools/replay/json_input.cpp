#include "json_input.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "text.h"

namespace pptx::replay {

// ---- paths and errors ----

void JsonPath::Append(std::string& out) const {
    if (parent_ == nullptr) return;
    parent_->Append(out);
    out.push_back('/');
    if (isIndex_) {
        out += std::to_string(index_);
        return;
    }
    for (char c : key_) {  // JSON Pointer escapes
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out.push_back(c);
    }
}

std::string JsonPath::str() const {
    std::string out;
    Append(out);
    return out.empty() ? std::string("/") : out;
}

InputError::InputError(std::string path, std::string message) : path_(std::move(path)), message_(std::move(message)) {}

void Fail(const JsonPath& path, std::string message) {
    throw InputError(path.str(), std::move(message));
}

std::string Describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: {
            const auto& s = value.get_ref<const std::string&>();
            constexpr std::size_t kLimit = 40;
            if (s.size() <= kLimit) return Json(s).dump();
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
// that a key given twice is reported; small objects scan a short list, large ones use a set.
struct ParseFrame {
    bool isObject = false;
    std::size_t index = 0;  // arrays: number of complete elements
    bool hasKey = false;    // objects: `key` names the member being read
    std::string key;
    std::vector<std::string> keys;
    std::unique_ptr<std::unordered_set<std::string>> manyKeys;

    bool Insert(const std::string& k) {
        constexpr std::size_t kSmall = 16;
        if (manyKeys) return manyKeys->insert(k).second;
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) return false;
        keys.push_back(k);
        if (keys.size() > kSmall) {
            manyKeys = std::make_unique<std::unordered_set<std::string>>(keys.begin(), keys.end());
            keys.clear();
        }
        return true;
    }
};

class ParseTracker {
public:
    bool OnEvent(Json::parse_event_t event, const Json& parsed) {
        using E = Json::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start: Push(event == E::object_start); break;
            case E::key: {
                ParseFrame& top = frames_[depth_ - 1];
                const auto& key = parsed.get_ref<const std::string&>();
                top.key = key;
                top.hasKey = true;
                if (!top.Insert(key)) {
                    throw InputError(Path(), "the key \"" + key + "\" is given twice in one object");
                }
                break;
            }
            case E::object_end:
            case E::array_end:
                --depth_;
                ElementDone();
                break;
            case E::value: ElementDone(); break;
        }
        return true;
    }

    // The JSON Pointer of the value being read.
    std::string Path() const {
        std::string out;
        for (std::size_t i = 0; i < depth_; ++i) {
            const ParseFrame& f = frames_[i];
            if (f.isObject) {
                if (!f.hasKey) break;
                out.push_back('/');
                for (char c : f.key) {
                    if (c == '~')
                        out += "~0";
                    else if (c == '/')
                        out += "~1";
                    else
                        out.push_back(c);
                }
            } else {
                out += "/" + std::to_string(f.index);
            }
        }
        return out.empty() ? std::string("/") : out;
    }

private:
    void Push(bool isObject) {
        if (depth_ == frames_.size()) frames_.emplace_back();
        ParseFrame& f = frames_[depth_++];
        f.isObject = isObject;
        f.index = 0;
        f.hasKey = false;
        f.keys.clear();
        f.manyKeys.reset();
    }

    void ElementDone() {
        if (depth_ == 0) return;
        ParseFrame& top = frames_[depth_ - 1];
        if (top.isObject)
            top.hasKey = false;
        else
            ++top.index;
    }

    std::vector<ParseFrame> frames_;  // frames_[0, depth_) are open; the rest are kept for reuse
    std::size_t depth_ = 0;
};

}  // namespace

Json ParseJson(std::string_view text) {
    ParseTracker tracker;
    try {
        return Json::parse(text.begin(), text.end(), [&tracker](int, Json::parse_event_t event, Json& parsed) {
            return tracker.OnEvent(event, parsed);
        });
    } catch (const Json::parse_error& e) {
        // The parser counts bytes from 1; report the line and column of the offending byte.
        std::size_t offset = e.byte == 0 ? 0 : std::min<std::size_t>(e.byte - 1, text.size());
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < offset; ++i) {
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        std::string detail = e.what();
        const auto at = detail.find("parse error");
        const auto colon = at == std::string::npos ? std::string::npos : detail.find(": ", at);
        if (colon != std::string::npos) detail.erase(0, colon + 2);
        throw InputError(tracker.Path(), "malformed JSON at line " + std::to_string(line) + ", column " +
                                             std::to_string(offset - lineStart + 1) + ": " + detail);
    }
}

// ---- value readers ----

namespace {

struct Integer {
    enum Kind { kNone, kBadHex, kDecimal, kHex } kind = kNone;
    std::int64_t value = 0;  // decimal: clamped to the int64 range; hex: the 32-bit pattern
};

Integer ToInteger(const Json& v) {
    Integer r;
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        r.kind = Integer::kDecimal;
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
        if (s.size() < 3 || s.size() > 10) return r;
        std::uint32_t pattern = 0;
        const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), pattern, 16);
        if (ec != std::errc() || end != s.data() + s.size()) return r;
        r.kind = Integer::kHex;
        r.value = pattern;
    }
    return r;
}

std::string Meaning(std::string_view meaning) {
    return meaning.empty() ? std::string() : " (" + std::string(meaning) + ")";
}

std::int64_t ReadRanged(const Json& value, const JsonPath& path, std::string_view meaning, std::int64_t low,
                        std::int64_t high) {
    const Integer n = ToInteger(value);
    switch (n.kind) {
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
    std::vector<std::size_t> prev2(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const char ca = static_cast<char>(a[i - 1] | 0x20), cb = static_cast<char>(b[j - 1] | 0x20);
            const std::size_t cost = ca == cb ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
            }
        }
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

template <class Names>
std::string Suggestion(std::string_view given, const Names& names) {
    if (given.size() > 64) return {};
    std::string_view best;
    std::size_t bestDistance = given.size() < 4 ? 1 : 2;
    for (const auto& candidate : names) {
        const std::string_view name(candidate);
        const std::size_t d = EditDistance(given, name);
        if (d <= bestDistance && (best.empty() || d < bestDistance)) {
            best = name;
            bestDistance = d;
        }
    }
    return best.empty() ? std::string() : " (did you mean \"" + std::string(best) + "\"?)";
}

}  // namespace

std::int32_t ReadInt32(const Json& value, const JsonPath& path, std::string_view meaning) {
    const std::int64_t v = ReadRanged(value, path, meaning, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));  // hex patterns wrap
}

std::uint32_t ReadUInt32(const Json& value, const JsonPath& path, std::string_view meaning) {
    return static_cast<std::uint32_t>(ReadRanged(value, path, meaning, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::int32_t ReadFlag(const Json& value, const JsonPath& path, std::string_view meaning) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (ToInteger(value).kind == Integer::kNone) {
        Fail(path, "expected true, false or an integer" + Meaning(meaning) + ", got " + Describe(value));
    }
    return ReadInt32(value, path, meaning);
}

std::int32_t ReadCode(const Json& value, const JsonPath& path, std::span<const NamedCode> names,
                      std::string_view meaning) {
    if (value.is_string() && ToInteger(value).kind == Integer::kNone) {
        const auto& s = value.get_ref<const std::string&>();
        for (const NamedCode& n : names) {
            if (n.name == s) return n.code;
        }
        std::string list;
        std::vector<std::string_view> plain;
        for (const NamedCode& n : names) {
            list += (list.empty() ? "\"" : ", \"") + std::string(n.name) + "\"";
            plain.push_back(n.name);
        }
        Fail(path, "expected one of " + list + " or an integer code" + Meaning(meaning) + ", got " + Describe(value) +
                       Suggestion(s, plain));
    }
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
        if (allowNone && s == "none") return 0xFF000002u;
        if (!s.empty() && s[0] == '#') {
            std::uint32_t rgb = 0;
            const auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), rgb, 16);
            if (s.size() != 7 || ec != std::errc() || end != s.data() + s.size()) Fail(path, expected);
            // COLORREF: red in the low byte, blue in the third.
            return ((rgb >> 16) & 0xFFu) | (rgb & 0xFF00u) | ((rgb & 0xFFu) << 16);
        }
    }
    if (ToInteger(value).kind == Integer::kNone) Fail(path, expected);
    return ReadUInt32(value, path, "COLORREF");
}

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
            const JsonPath element(path, i);
            out.push_back(static_cast<char16_t>(ReadRanged(value[i], element, "a UTF-16 code unit", 1, 0xFFFF)));
        }
        return out;
    }
    Fail(path, "expected a string (or an array of UTF-16 code units), got " + Describe(value));
}

const Json& ReadArray(const Json& value, const JsonPath& path, std::string_view meaning) {
    if (!value.is_array()) Fail(path, "expected an array" + Meaning(meaning) + ", got " + Describe(value));
    return value;
}

// ---- objects ----

JsonObject::JsonObject(const Json& value, const JsonPath& path, std::string_view what,
                       std::span<const std::string_view> fields, const JsonObject* defaults)
    : value_(value), path_(path), defaults_(defaults) {
    if (!value.is_object()) Fail(path, "expected an object (" + std::string(what) + "), got " + Describe(value));
    for (const auto& [key, member] : value.items()) {
        if (key == "comment") {
            if (!member.is_string()) {
                Fail(JsonPath(path, key), "expected a string (a comment), got " + Describe(member));
            }
            continue;
        }
        if (std::find(fields.begin(), fields.end(), key) != fields.end()) continue;
        std::string known;
        for (std::string_view f : fields) known += (known.empty() ? "" : ", ") + std::string(f);
        Fail(JsonPath(path, key), "unknown field \"" + key + "\" in " + std::string(what) + Suggestion(key, fields) +
                                      "; known fields: " + known);
    }
}

const JsonObject* JsonObject::Owner(std::string_view key) const {
    if (value_.find(key) != value_.end()) return this;
    return defaults_ != nullptr ? defaults_->Owner(key) : nullptr;
}

JsonPath JsonObject::PathOf(std::string_view key) const {
    const JsonObject* owner = Owner(key);
    return JsonPath(owner != nullptr ? owner->path_ : path_, key);
}

const Json* JsonObject::Find(std::string_view key) const {
    const JsonObject* owner = Owner(key);
    return owner == nullptr ? nullptr : &*owner->value_.find(key);
}

void JsonObject::Missing(std::string_view key, std::string_view meaning) const {
    Fail(path_, "missing field \"" + std::string(key) + "\"" + Meaning(meaning));
}

std::optional<std::int32_t> JsonObject::Int32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadInt32(*v, PathOf(key), meaning);
}

std::optional<std::uint32_t> JsonObject::UInt32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadUInt32(*v, PathOf(key), meaning);
}

std::optional<std::int32_t> JsonObject::Flag(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadFlag(*v, PathOf(key), meaning);
}

std::optional<std::int32_t> JsonObject::Code(std::string_view key, std::span<const NamedCode> names,
                                             std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadCode(*v, PathOf(key), names, meaning);
}

std::optional<std::uint32_t> JsonObject::Color(std::string_view key, bool allowNone) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadColor(*v, PathOf(key), allowNone);
}

std::optional<std::u16string> JsonObject::Text(std::string_view key) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    return ReadText(*v, PathOf(key));
}

std::optional<std::optional<std::u16string>> JsonObject::NullableText(std::string_view key) const {
    const Json* v = Find(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_null()) return std::optional<std::u16string>();
    return std::optional<std::u16string>(ReadText(*v, PathOf(key)));
}

std::int32_t JsonObject::RequiredInt32(std::string_view key, std::string_view meaning) const {
    const Json* v = Find(key);
    if (v == nullptr) Missing(key, meaning);
    return ReadInt32(*v, PathOf(key), meaning);
}

}  // namespace pptx::replay
