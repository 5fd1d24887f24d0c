// Text conversions of the replay tool: the layout file holds UTF-8, the library takes UTF-16.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pptx::replay {

// Well-formed UTF-8 (as the JSON parser guarantees) to UTF-16.
std::u16string Utf16FromUtf8(std::string_view utf8);

// The first code point of well-formed UTF-8 and the number of bytes it takes; {0, 0} when empty.
std::pair<char32_t, std::size_t> FirstCodePoint(std::string_view utf8);

// The Windows-1252 byte of a character, or nothing when the code page has no such character.
std::optional<std::uint8_t> Windows1252Byte(char32_t c);

// Text from the input as it may appear in a one-line message: control characters, DEL and bytes
// that are not well-formed UTF-8 become escapes (\n, \t, \x1B), and text longer than `limit`
// bytes is cut at a character boundary and ends in "...".
std::string Printable(std::string_view text, std::size_t limit = 64);

// A JSON path as a message shows it: whole when it is short; otherwise each component cut to
// 40 bytes and, beyond eight components, the first four and the last four around "..." with the
// count ("/0/0/0/0/.../0/0/0/0 (1000000 components)"). A deep document cannot push what is
// wrong out of its line.
std::string ShortJsonPath(std::string_view path);

// One line about a problem of the layout: "<what is wrong> (at <path>)" for malformed JSON, whose
// path says only how far the parser got; "<path>: <what is wrong>" otherwise. Paths shortened.
std::string ProblemLine(std::string_view path, std::string_view message);

// A file-system path as the UTF-16 string CreateOOXMLDocument takes.
std::u16string Utf16FromPath(const std::filesystem::path& path);

}  // namespace pptx::replay
