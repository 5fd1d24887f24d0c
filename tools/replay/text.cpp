/*
 * Converts text between encodings and shortens it for one-line messages. UTF-8 is decoded one code
 * point at a time by FirstCodePoint, and Utf16FromUtf8 loops over it to build UTF-16, which
 * Utf16FromPath reuses for file names. That decoder does not validate, whereas Printable checks
 * each sequence itself because its input may be arbitrary bytes. ProblemLine joins a message with
 * a path that ShortJsonPath has bounded. The functions keep no state between calls.
 */
#include "text.h"

#include <array>
#include <vector>

namespace pptx::replay {

std::pair<char32_t, std::size_t> FirstCodePoint(std::string_view utf8) {
    if (utf8.empty()) return {0, 0};
    const auto b0 = static_cast<unsigned char>(utf8[0]);
    std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // Keeps the loop below inside the view when the last sequence is cut short. The length stays
    // at least 1 for non-empty input, so callers that advance by it always finish.
    if (length > utf8.size()) length = utf8.size();
    // Strips the length bits from the lead byte; each later byte adds six bits. E2 82 AC starts as
    // 0x02, becomes 0x82, then 0x20AC.
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return {c, length};
}

std::u16string Utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any result: sequences of one to three bytes give one unit and four bytes give
    // two.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto [c, length] = FirstCodePoint(utf8);
        utf8.remove_prefix(length);
        if (c >= 0x10000) {
            // Splits the 20-bit offset into a surrogate pair: U+1F600 gives v = 0xF600, hence
            // 0xD83D and 0xDE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::optional<std::uint8_t> Windows1252Byte(char32_t c) {
    // Bytes 0x80 to 0x9F; 0 marks the five bytes the code page leaves undefined.
    static constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // These ranges map to themselves. U+0080 to U+009F fall through to the table, match nothing
    // there and yield no byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

std::string Printable(std::string_view text, std::size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The length of a well-formed UTF-8 sequence starting here, or 0.
        std::size_t length = 0;
        if (b >= 0x20 && b < 0x7F) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xF4) {
            const std::size_t want = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (i + want <= text.size()) {
                length = want;
                for (std::size_t k = 1; k < want; ++k) {
                    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
                }
                const auto b1 = want > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
                if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
                    (b == 0xF4 && b1 >= 0x90)) {
                    length = 0;  // overlong, surrogate or beyond U+10FFFF
                }
            }
        }
        std::string piece;
        if (length > 0) {
            piece.assign(text.substr(i, length));
        } else {
            // Consumes just the offending byte, so scanning resumes at the next one: E2 82 41
            // prints as \xE2\x82A.
            length = 1;
            switch (b) {
                case '\n': piece = "\\n"; break;
                case '\r': piece = "\\r"; break;
                case '\t': piece = "\\t"; break;
                default: piece = {'\\', 'x', kHex[b >> 4], kHex[b & 0xF]};
            }
        }
        // Tested before appending, so an escape or character is never split. The dots come on top
        // of the limit: up to 67 bytes for a limit of 64.
        if (out.size() + piece.size() > limit) return out + "...";
        out += piece;
        i += length;
    }
    return out;
}

std::string ShortJsonPath(std::string_view path) {
    constexpr std::size_t kShortPath = 160;  // bytes shown whole
    constexpr std::size_t kEnds = 4;          // components kept at each end
    constexpr std::size_t kComponent = 40;    // bytes of each component kept
    if (path.size() <= kShortPath) return std::string(path);
    std::vector<std::string_view> components;
    // The <= keeps the empty component after a trailing slash, so it is counted too.
    for (std::size_t at = path.starts_with('/') ? 1 : 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        components.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    auto shown = [&](std::string_view c) {
        if (c.size() <= kComponent) return std::string(c);
        // Steps back to a lead byte: a three-byte character starting at 39 moves the cut from 40
        // to 39.
        std::size_t cut = kComponent;
        while (cut > 0 && (static_cast<unsigned char>(c[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        return std::string(c.substr(0, cut)) + "...";
    };
    std::string out;
    // With eight or fewer, the two ends would overlap or leave nothing out.
    if (components.size() <= 2 * kEnds) {
        for (std::string_view c : components) out += "/" + shown(c);
        return out;
    }
    for (std::size_t i = 0; i < kEnds; ++i) out += "/" + shown(components[i]);
    out += "/...";
    for (std::size_t i = components.size() - kEnds; i < components.size(); ++i) out += "/" + shown(components[i]);
    return out + " (" + std::to_string(components.size()) + " components)";
}

std::string ProblemLine(std::string_view path, std::string_view message) {
    // The layout hinges on this exact prefix, so rewording the parser's message would change it.
    if (message.starts_with("malformed JSON")) return std::string(message) + " (at " + ShortJsonPath(path) + ")";
    return ShortJsonPath(path) + ": " + std::string(message);
}

std::u16string Utf16FromPath(const std::filesystem::path& path) {
    // Takes the narrow string as UTF-8; on POSIX these are the path's native bytes, unchanged.
    return Utf16FromUtf8(path.string());
}

}  // namespace pptx::replay
