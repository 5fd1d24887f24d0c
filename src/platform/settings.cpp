// Settings store: a text file of KEY=VALUE lines named by PPTXEXPORT_SETTINGS.
//
// Lines end with LF (a CR before it is dropped with the other surrounding whitespace); blank
// lines and lines whose first non-blank character is '#' are comments; a line without '=' is
// ignored. Key and value are trimmed of spaces and tabs. Keys compare exactly. When a key
// appears more than once, its last line decides, also when that line's value is malformed.
#include "platform/settings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/os.h"

namespace pptx::platform {
namespace {

constexpr std::string_view kWhitespace = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

// A decimal integer with an optional sign that fits long long, and nothing else.
std::optional<long long> ParseInteger(std::string_view text) {
    // from_chars takes an optional '-' but no '+': drop a '+' that stands before a digit.
    if (text.size() >= 2 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
    long long value = 0;
    const char* const end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A settings file holds a few short lines; anything larger is not one.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

// The whole content of a regular file of at most kMaxSettingsBytes, or nothing. A FIFO, a device
// or a folder is never read (nor waited for).
std::optional<std::string> ReadFile(const std::string& path) {
    std::FILE* file = os::OpenRegularFileForReading(path);
    if (file == nullptr) return std::nullopt;
    std::string text;
    char chunk[4096];
    std::size_t count;
    bool tooLarge = false;
    while (!tooLarge && (count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        tooLarge = text.size() + count > kMaxSettingsBytes;
        if (!tooLarge) text.append(chunk, count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) return std::nullopt;
    return text;
}

// Calls visit(key, value) for every KEY=VALUE line, in file order.
template <class Visit>
void ForEachSetting(std::string_view fileText, Visit&& visit) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (fileText.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        fileText.remove_prefix(kByteOrderMark.size());
    }
    while (!fileText.empty()) {
        const std::size_t lineEnd = fileText.find('\n');
        const std::string_view line = Trim(fileText.substr(0, lineEnd));
        fileText.remove_prefix(lineEnd == std::string_view::npos ? fileText.size() : lineEnd + 1);

        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        visit(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
    }
}

// The value of the last line of key, or nothing.
std::optional<std::string_view> LastValue(std::string_view fileText, std::string_view key) {
    key = Trim(key);
    if (key.empty()) return std::nullopt;
    std::optional<std::string_view> last;
    ForEachSetting(fileText, [&](std::string_view k, std::string_view value) {
        if (k == key) last = value;
    });
    return last;
}

std::optional<std::string> StoreText() {
    const std::optional<std::string> path = os::Environment("PPTXEXPORT_SETTINGS");
    if (!path || path->empty()) return std::nullopt;
    return ReadFile(*path);
}

}  // namespace

std::optional<long long> SettingGetIntFromText(std::string_view fileText, std::string_view key) {
    const std::optional<std::string_view> value = LastValue(fileText, key);
    if (!value) return std::nullopt;
    return ParseInteger(*value);
}

std::optional<long long> SettingGetInt(std::string_view key) {
    const std::optional<std::string> text = StoreText();
    if (!text) return std::nullopt;
    return SettingGetIntFromText(*text, key);
}

std::optional<std::string> SettingGetTextFromText(std::string_view fileText, std::string_view key) {
    const std::optional<std::string_view> value = LastValue(fileText, key);
    if (!value || value->empty()) return std::nullopt;
    return std::string(*value);
}

std::optional<std::string> SettingGetText(std::string_view key) {
    const std::optional<std::string> text = StoreText();
    if (!text) return std::nullopt;
    return SettingGetTextFromText(*text, key);
}

std::vector<std::pair<std::string, std::string>> SettingsInForceFromText(std::string_view fileText) {
    std::map<std::string, std::string, std::less<>> settings;
    ForEachSetting(fileText, [&](std::string_view key, std::string_view value) {
        if (!key.empty()) settings.insert_or_assign(std::string(key), std::string(value));
    });
    return {settings.begin(), settings.end()};
}

std::vector<std::pair<std::string, std::string>> SettingsInForce() {
    const std::optional<std::string> text = StoreText();
    if (!text) return {};
    return SettingsInForceFromText(*text);
}

}  // namespace pptx::platform
