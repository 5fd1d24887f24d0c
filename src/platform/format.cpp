// Locale-independent number formatting on std::to_chars.
#include "platform/format.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace pptx::platform {
namespace {

// Longest texts to_chars can produce, so the space reserved in the string is always enough.
constexpr std::size_t kMaxSignedChars = std::numeric_limits<std::int64_t>::digits10 + 2;  // sign
constexpr std::size_t kMaxUnsignedChars = std::numeric_limits<std::uint64_t>::digits10 + 1;
// Sign, integer digits of the largest double, '.', two decimals; also covers "-nan"/"-inf".
constexpr std::size_t kMaxFixed2Chars = 1 + (std::numeric_limits<double>::max_exponent10 + 1) + 1 + 2;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends through to_chars into a local buffer of the longest possible result, so formatting
// never truncates and never makes the string grow past what is finally written.
template <std::size_t Bound, typename Format>
void AppendFormatted(std::string& out, Format format) {
    char buffer[Bound];
    const std::to_chars_result result = format(buffer, buffer + Bound);
    if (result.ec == std::errc()) out.append(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

}  // namespace

std::string FormatInt(std::int64_t value) {
    std::string out;
    AppendInt(out, value);
    return out;
}

void AppendInt(std::string& out, std::int64_t value) {
    AppendFormatted<kMaxSignedChars>(out,
                                     [value](char* first, char* last) { return std::to_chars(first, last, value); });
}

std::string FormatUnsigned(std::uint64_t value) {
    std::string out;
    AppendUnsigned(out, value);
    return out;
}

void AppendUnsigned(std::string& out, std::uint64_t value) {
    AppendFormatted<kMaxUnsignedChars>(out,
                                       [value](char* first, char* last) { return std::to_chars(first, last, value); });
}

std::string FormatHex6(std::uint32_t rgb) {
    std::string out;
    AppendHex6(out, rgb);
    return out;
}

void AppendHex6(std::string& out, std::uint32_t rgb) {
    AppendHex2(out, static_cast<std::uint8_t>(rgb >> 16));
    AppendHex2(out, static_cast<std::uint8_t>(rgb >> 8));
    AppendHex2(out, static_cast<std::uint8_t>(rgb));
}

void AppendHex2(std::string& out, std::uint8_t byte) {
    const char digits[2] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
    out.append(digits, 2);
}

std::string FormatFixed2(double value) {
    std::string out;
    AppendFixed2(out, value);
    return out;
}

void AppendFixed2(std::string& out, double value) {
    // to_chars in fixed notation with a precision rounds the exact binary value to nearest,
    // ties to even, as glibc's printf does; NaN and infinities come out as "nan", "-nan",
    // "inf", "-inf", also as glibc's printf writes them.
    AppendFormatted<kMaxFixed2Chars>(out, [value](char* first, char* last) {
        return std::to_chars(first, last, value, std::chars_format::fixed, 2);
    });
}

std::string FormatDecimal(double value) {
    std::string text = FormatFixed2(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace pptx::platform
