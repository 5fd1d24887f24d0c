// Reading the layout file: JSON parsing with positions for messages, and typed field readers that
// reject unknown keys, wrong types and out-of-range numbers with one message naming the JSON
// path of the offending value and what was expected there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace pptx::replay {

// Keys keep the order of the file, so that the first problem reported is the first in the file.
using Json = nlohmann::ordered_json;

// A position in the layout file: a chain of object keys and array indexes living on the stack of
// the reader, rendered as a JSON Pointer ("/sections/0/content/3") only when a message needs it.
class JsonPath {
public:
    JsonPath() = default;  // the top-level value
    JsonPath(const JsonPath& parent, std::string_view key) : parent_(&parent), key_(key) {}
    JsonPath(const JsonPath& parent, std::size_t index) : parent_(&parent), index_(index), isIndex_(true) {}

    // The JSON Pointer of this position; "/" for the top-level value.
    std::string str() const;

private:
    void Append(std::string& out) const;

    const JsonPath* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isIndex_ = false;
};

// A problem with the layout file: where it is and what was expected there.
class InputError : public std::exception {
public:
    InputError(std::string path, std::string message);
    const std::string& path() const { return path_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string path_;
    std::string message_;
};

[[noreturn]] void Fail(const JsonPath& path, std::string message);

// A problem found in the layout file, or a warning about it.
struct Problem {
    std::string path;
    std::string message;
};

// Thrown when a collector has recorded as many errors as it takes.
struct TooManyProblems {};

// While it lives, collects the problems of one layout file on this thread: a reader that finds a
// problem records it and goes on (with the field's default, or with the next element), so that one
// run reports every problem of the file up to `limit` errors. Without a collector, the first
// problem throws InputError.
class ProblemCollector {
public:
    explicit ProblemCollector(std::size_t limit);
    ~ProblemCollector();
    ProblemCollector(const ProblemCollector&) = delete;
    ProblemCollector& operator=(const ProblemCollector&) = delete;

    static ProblemCollector* Current();

    // Records an error (once for each path and message); the one that reaches the limit throws
    // TooManyProblems.
    void Error(const InputError& error);
    // Records a warning, once for each path and message; beyond the limit only their number is kept.
    void Warning(std::string path, std::string message);
    // Records a warning only the first time a warning of this kind is given.
    void WarningOnce(std::string_view kind, std::string path, std::string message);

    const std::vector<Problem>& errors() const { return errors_; }
    const std::vector<Problem>& warnings() const { return warnings_; }
    std::size_t warningsLeftOut() const { return warningsLeftOut_; }

private:
    std::size_t limit_;
    std::vector<Problem> errors_, warnings_;
    std::size_t warningsLeftOut_ = 0;
    std::unordered_set<std::string> warned_;  // each problem and warning given, and the kinds given once
    ProblemCollector* previous_;
};

// Records `error` in the current collector, or throws it when there is none.
void Report(const InputError& error);

// Runs `body`; an InputError it throws is recorded in the current collector (or propagates when
// there is none). True when `body` finished.
template <class Body>
bool Recover(Body&& body) {
    try {
        body();
        return true;
    } catch (const InputError& e) {
        Report(e);
        return false;
    }
}

// Parses the whole text in time linear in its size. Malformed JSON, a NUL byte and numbers beyond
// the range of a double fail with the position (line, column) and the path of the enclosing value;
// a key given twice in one object is reported (its second value is dropped).
Json ParseJson(std::string_view text);

// A short rendering of a value for messages: strings quoted (long ones cut), numbers as written,
// "an object" / "an array" for containers.
std::string Describe(const Json& value);

// A name accepted in place of a numeric code.
struct NamedCode {
    std::string_view name;
    std::int32_t code;
};

// Value readers. Integers are JSON integers or "0x..." strings of at most eight hexadecimal
// digits; a hexadecimal string gives the 32-bit pattern unchanged (so "0x80000000" fills a
// signed field with its smallest value). `meaning` names what the value is, for messages.
std::int32_t ReadInt32(const Json& value, const JsonPath& path, std::string_view meaning);
std::uint32_t ReadUInt32(const Json& value, const JsonPath& path, std::string_view meaning);
// true, false, or an integer (copied unchanged).
std::int32_t ReadFlag(const Json& value, const JsonPath& path, std::string_view meaning);
// A name of `names` or an integer code (passed unchanged).
std::int32_t ReadCode(const Json& value, const JsonPath& path, std::span<const NamedCode> names,
                      std::string_view meaning);
// A colour: "#RRGGBB" (converted to a COLORREF), a number or "0x..." string (a COLORREF, passed
// unchanged), or, when allowed, "none" (0xFF000002, no fill).
std::uint32_t ReadColor(const Json& value, const JsonPath& path, bool allowNone);
// Text: a JSON string (UTF-8, converted to UTF-16) or an array of UTF-16 code units 1 to 65535,
// which may hold unpaired surrogates. U+0000 is refused: the library reads up to the first NUL.
std::u16string ReadText(const Json& value, const JsonPath& path);
const Json& ReadArray(const Json& value, const JsonPath& path, std::string_view meaning);

// An object of the layout file whose keys must all be among `fields`; "comment" is accepted
// everywhere and ignored. `what` names the object in messages ("a run"). A field the object
// leaves out is looked up in `defaults` when given (the "defaults" of the layout file), and
// messages about it name the path of the default.
class JsonObject {
public:
    JsonObject(const Json& value, const JsonPath& path, std::string_view what, std::span<const std::string_view> fields,
               const JsonObject* defaults = nullptr);

    const JsonPath& path() const { return path_; }
    const Json& value() const { return value_; }
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    // True when the object itself gives the field (not its defaults).
    bool HasOwn(std::string_view key) const { return value_.find(key) != value_.end(); }
    const Json* Find(std::string_view key) const;
    [[noreturn]] void Missing(std::string_view key, std::string_view meaning) const;

    // Typed access to one field: nothing when the key is absent.
    std::optional<std::int32_t> Int32(std::string_view key, std::string_view meaning) const;
    std::optional<std::uint32_t> UInt32(std::string_view key, std::string_view meaning) const;
    std::optional<std::int32_t> Flag(std::string_view key, std::string_view meaning) const;
    std::optional<std::int32_t> Code(std::string_view key, std::span<const NamedCode> names,
                                     std::string_view meaning) const;
    std::optional<std::uint32_t> Color(std::string_view key, bool allowNone) const;
    std::optional<std::u16string> Text(std::string_view key) const;
    // A text field that may also be null (a null pointer for the library).
    std::optional<std::optional<std::u16string>> NullableText(std::string_view key) const;

    std::int32_t RequiredInt32(std::string_view key, std::string_view meaning) const;

    // The path of a field: in this object, or in the defaults when it comes from there.
    JsonPath PathOf(std::string_view key) const;

private:
    // The object that holds `key` (this one or the defaults), or null.
    const JsonObject* Owner(std::string_view key) const;

    const Json& value_;
    const JsonPath& path_;
    const JsonObject* defaults_;
};

}  // namespace pptx::replay
