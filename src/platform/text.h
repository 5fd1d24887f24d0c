// Text conversion for everything the caller hands us as text.
//
// Every string that reaches an XML part goes through these functions, so the package stays
// well-formed whatever the caller sends: unpaired UTF-16 surrogates and characters that XML 1.0
// forbids (C0 controls other than tab, line feed and carriage return; U+FFFE, U+FFFF) become
// U+FFFD REPLACEMENT CHARACTER. This is the one replacement rule of the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pptx::platform {

// True when the code point may appear in an XML 1.0 document.
bool IsXmlChar(char32_t c);

// Appends the UTF-8 form of c, or of U+FFFD when c is not an XML character.
void AppendXmlSafeUtf8(std::string& out, char32_t c);

// The units of a NUL-terminated UTF-16 text before its NUL; 0 for a null pointer. Eight units
// at a time where the processor can.
std::size_t Utf16Units(const char16_t* text);

// Stores the `units` units of `text` one byte each into `out` and returns true when every one of
// them is below 0x100; false when one is not (`out` then holds some of them). Eight units at a
// time where the processor can.
bool PackLatin1(const char16_t* text, std::size_t units, unsigned char* out);

// NUL-terminated UTF-16 to UTF-8 (XML-safe). A null pointer gives the empty string.
std::string Utf8FromUtf16(const char16_t* text);
std::string Utf8FromUtf16(std::u16string_view text);

// A UTF-16 file name to UTF-8. Unlike text for the package, controls are kept (they are legal
// in file names); only unpaired surrogates, which have no UTF-8 form, become U+FFFD.
std::string Utf8PathFromUtf16(const char16_t* path);

// NUL-terminated text in the system ANSI code page (Windows: the code page GetACP names;
// elsewhere Windows-1252) to UTF-8 (XML-safe).
// A null pointer gives the empty string.
std::string Utf8FromAnsi(const char* text);
// One byte in the system ANSI code page to UTF-8 (XML-safe).
std::string Utf8FromAnsiByte(unsigned char byte);

// Makes arbitrary bytes fit for XML: invalid UTF-8 sequences and forbidden characters become
// U+FFFD. Valid, allowed text is returned unchanged.
std::string XmlSafeUtf8(std::string_view utf8);

}  // namespace pptx::platform
