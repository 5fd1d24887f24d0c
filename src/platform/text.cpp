// Text conversion to XML-safe UTF-8.
#include "platform/text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/os.h"

namespace pptx::platform {
namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// ASCII that may go straight into XML: everything from space upwards, plus tab, LF and CR.
constexpr bool IsXmlAscii(std::uint32_t c) {
    return (c >= 0x20 && c < 0x80) || c == 0x09 || c == 0x0A || c == 0x0D;
}

constexpr bool IsHighSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xD800;
}
constexpr bool IsLowSurrogate(char16_t u) {
    return (u & 0xFC00) == 0xDC00;
}

// Number of UTF-8 bytes of a code point that has already been made XML-safe.
constexpr std::size_t Utf8Length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of a valid code point; returns the position after it.
inline char* EncodeUtf8(char* p, char32_t c) {
    if (c < 0x80) {
        *p++ = static_cast<char>(c);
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
    return p;
}

inline char32_t XmlSafe(char32_t c) {
    return IsXmlChar(c) ? c : kReplacementCharacter;
}

// Decodes the UTF-16 code unit at text[i] (joining a surrogate pair), already made XML-safe.
// Advances i past what was consumed.
inline char32_t NextXmlSafeCodePoint(const char16_t* text, std::size_t size, std::size_t& i) {
    const char16_t u = text[i++];
    if (IsHighSurrogate(u)) {
        if (i < size && IsLowSurrogate(text[i])) {
            const char16_t low = text[i++];
            // Every supplementary-plane code point is an XML character.
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacementCharacter;
    }
    return XmlSafe(u);  // a lone low surrogate is not an XML character either
}

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control of the same value, as the system conversion does.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t CodePointFromWindows1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte};
}

void AppendReplacement(std::string& out) {
    out.append("\xEF\xBF\xBD", 3);
}

}  // namespace

bool IsXmlChar(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c < 0xD800) return true;
    if (c < 0xE000) return false;  // surrogates
    if (c < 0x10000) return c != 0xFFFE && c != 0xFFFF;
    return c <= 0x10FFFF;
}

void AppendXmlSafeUtf8(std::string& out, char32_t c) {
    char buffer[4];
    const char* end = EncodeUtf8(buffer, XmlSafe(c));
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// Units one at a time up to a 16-byte boundary, then eight at a time by aligned loads. An
// aligned load of 16 bytes never reaches into the next page, so reading the bytes after the NUL
// within its block can never fault; the address and thread sanitizers, which would see them as
// read, are told.
#if defined(__SSE2__)
__attribute__((no_sanitize("address", "thread"))) std::size_t Utf16Units(const char16_t* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    if ((address & 1) == 0) {
        for (; ((address + 2 * n) & 15) != 0; ++n) {
            if (text[n] == u'\0') return n;
        }
        const __m128i zero = _mm_setzero_si128();
        for (;; n += 8) {
            const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(text + n));
            const int nul = _mm_movemask_epi8(_mm_cmpeq_epi16(v, zero));
            if (nul != 0) return n + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(nul))) / 2;
        }
    }
    while (text[n] != u'\0') ++n;
    return n;
}
#else
std::size_t Utf16Units(const char16_t* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}
#endif

// Sixteen units at a time where the processor can: a text of 16 units or more ends with the
// last 16 of them, packed again (the same bytes) where they overlap the blocks before.
bool PackLatin1(const char16_t* text, std::size_t units, unsigned char* out) {
#if defined(__SSE2__)
    if (units >= 16) {
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
        const auto pack = [&](std::size_t i) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
            const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())) != 0xFFFF) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
            return true;
        };
        for (std::size_t i = 0; i + 16 <= units; i += 16) {
            if (!pack(i)) return false;
        }
        return (units & 15) == 0 || pack(units - 16);
    }
#endif
    // Four units at a time (a face name's few), the last four overlapping.
    if (std::endian::native == std::endian::little && units >= 4) {
        const auto pack = [&](std::size_t i) {
            std::uint64_t v;
            std::memcpy(&v, text + i, sizeof v);
            if ((v & 0xFF00FF00FF00FF00u) != 0) return false;
            const std::uint32_t bytes = static_cast<std::uint32_t>((v & 0xFF) | (v >> 8 & 0xFF00) | (v >> 16 & 0xFF0000) |
                                                                   (v >> 24 & 0xFF000000));
            std::memcpy(out + i, &bytes, sizeof bytes);
            return true;
        };
        for (std::size_t i = 0; i + 4 < units; i += 4) {
            if (!pack(i)) return false;
        }
        return pack(units - 4);
    }
    for (std::size_t i = 0; i < units; ++i) {
        if (text[i] > 0xFF) return false;
        out[i] = static_cast<unsigned char>(text[i]);
    }
    return true;
}

std::string Utf8FromUtf16(const char16_t* text) {
    if (text == nullptr) return std::string();
    return Utf8FromUtf16(std::u16string_view(text, Utf16Units(text)));
}

std::string Utf8FromUtf16(std::u16string_view text) {
    const char16_t* data = text.data();
    const std::size_t size = text.size();

    // Most run text is plain ASCII: copy it while checking it, into a result sized for ASCII.
    // At the first other unit, size the rest exactly in one counting pass, so the conversion
    // allocates at most twice.
    std::string out(size, '\0');
    char* p = out.data();
    std::size_t i = 0;
    // Four units at a time: all of them below 0x80 (no bit above 0x7F in any lane) and at least
    // 0x20 (adding 0x60 sets bit 0x80 in every lane, without carries between lanes).
    constexpr std::uint64_t kAbove7F = 0xFF80FF80FF80FF80;
    constexpr std::uint64_t kBias = 0x0060006000600060;
    constexpr std::uint64_t kBit80 = 0x0080008000800080;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t units;
        std::memcpy(&units, data + i, sizeof units);
        if ((units & kAbove7F) != 0 || ((units + kBias) & kBit80) != kBit80) break;
        for (std::size_t k = 0; k < 4; ++k) p[i + k] = static_cast<char>(data[i + k]);
    }
    for (; i < size && IsXmlAscii(data[i]); ++i) p[i] = static_cast<char>(data[i]);
    if (i == size) return out;

    std::size_t length = i;
    for (std::size_t j = i; j < size;) length += Utf8Length(NextXmlSafeCodePoint(data, size, j));
    out.resize(length);
    p = out.data() + i;
    while (i < size) p = EncodeUtf8(p, NextXmlSafeCodePoint(data, size, i));
    return out;
}

std::string Utf8PathFromUtf16(const char16_t* path) {
    std::string out;
    if (path == nullptr) return out;
    char buffer[4];
    for (std::size_t i = 0; path[i] != u'\0';) {
        char32_t c = path[i++];
        if (IsHighSurrogate(static_cast<char16_t>(c)) && IsLowSurrogate(path[i])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(path[i++]) - 0xDC00);
        } else if (IsHighSurrogate(static_cast<char16_t>(c)) || IsLowSurrogate(static_cast<char16_t>(c))) {
            c = kReplacementCharacter;
        }
        const char* end = EncodeUtf8(buffer, c);
        out.append(buffer, static_cast<std::size_t>(end - buffer));
    }
    return out;
}

std::string Utf8FromAnsi(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    const std::size_t size = std::strlen(text);
    // Windows: the system's ANSI code page; elsewhere Windows-1252.
    if (const std::optional<std::u16string> wide = os::AnsiToUtf16(std::string_view(text, size))) {
        return Utf8FromUtf16(*wide);
    }
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsXmlAscii(byte)) {
            out.push_back(static_cast<char>(byte));
        } else {
            AppendXmlSafeUtf8(out, CodePointFromWindows1252(byte));
        }
    }
    return out;
}

std::string Utf8FromAnsiByte(unsigned char byte) {
    const char text = static_cast<char>(byte);
    if (const std::optional<std::u16string> wide = os::AnsiToUtf16(std::string_view(&text, 1))) {
        return Utf8FromUtf16(*wide);
    }
    std::string out;
    AppendXmlSafeUtf8(out, CodePointFromWindows1252(byte));
    return out;
}

std::string XmlSafeUtf8(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();

    std::string out;
    std::size_t clean = 0;  // start of the bytes not yet copied to out
    std::size_t i = 0;
    // Replaces bytes [i, i + count) by one U+FFFD.
    auto replace = [&](std::size_t count) {
        if (out.capacity() == 0) out.reserve(size + 2);
        out.append(utf8.data() + clean, i - clean);
        AppendReplacement(out);
        i += count;
        clean = i;
    };

    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if (IsXmlAscii(lead)) {
                ++i;
            } else {
                replace(1);
            }
            continue;
        }
        // Well-formed sequences (Unicode table 3-7): the lead byte fixes the length and the
        // range of the second byte; every further byte is 0x80..0xBF.
        std::size_t length;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) secondLow = 0xA0;   // no overlong forms
            if (lead == 0xED) secondHigh = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) secondLow = 0x90;   // no overlong forms
            if (lead == 0xF4) secondHigh = 0x8F;  // nothing above U+10FFFF
        } else {
            replace(1);
            continue;
        }
        // An ill-formed sequence is replaced by one U+FFFD per maximal subpart: the lead byte
        // and the continuation bytes that still fit, then decoding resumes at the misfit.
        std::size_t valid = 1;
        if (i + 1 < size && bytes[i + 1] >= secondLow && bytes[i + 1] <= secondHigh) {
            valid = 2;
            while (valid < length && i + valid < size && (bytes[i + valid] & 0xC0) == 0x80) {
                ++valid;
            }
        }
        if (valid < length) {
            replace(valid);
            continue;
        }
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are the only well-formed sequences of two or
        // more bytes that are not XML characters.
        if (lead == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] >= 0xBE) {
            replace(3);
            continue;
        }
        i += length;
    }

    if (clean == 0) return std::string(utf8);
    out.append(utf8.data() + clean, size - clean);
    return out;
}

}  // namespace pptx::platform
