// Compares XML as text with the expected XML laid out in the test source, one tag per line:
//
//   pptx::test::ExpectXmlEquals(bytes, R"(
//     <a:p>
//       <a:r>
//         <a:rPr lang="en-US" sz="1800"/>
//         <a:t>Hello</a:t>
//       </a:r>
//     </a:p>
//   )");
//
// Both sides are split into tokens: tags (start, end, empty-element, declaration,
// comment, CDATA) and text. Whitespace-only text that contains a line break is layout and
// dropped; any other text is significant, exactly. Inside a tag, whitespace between
// attributes collapses to one space and disappears before ">" and "/>", so
// `<a:off x="1"  y="2" />` equals `<a:off x="1" y="2"/>`; attribute order, quoting, escapes,
// `<a/>` versus `<a></a>` are significant. When the expected text does not start with an
// XML declaration, a declaration at the start of the actual bytes is ignored.
// On a mismatch the message names the first differing token, the element path to it and a
// few tokens of context on each side.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace pptx::test {

struct XmlToken {
    std::string text;  // normalised as described above
    int line = 0;      // 1-based line in the input where the token starts
    bool isText = false;
};

std::vector<XmlToken> TokenizeXml(std::string_view xml);

testing::AssertionResult XmlEquals(ByteView actual, std::string_view expected);

// Compares the one element that xpath selects in the actual document (parsed with
// libxml2, prefixes as in xml_doc.h) and its subtree, as libxml2 serialises it.
testing::AssertionResult XmlElementEquals(ByteView actualDocument, std::string_view xpath, std::string_view expected);

// Non-fatal failures reported at the caller's line (the defaults take the call site; GCC
// and Clang builtins, as std::source_location is missing with Clang 14 and libstdc++ 12).
void ExpectXmlEquals(ByteView actual, std::string_view expected, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());
void ExpectXmlElementEquals(ByteView actualDocument, std::string_view xpath, std::string_view expected,
                            const char* file = __builtin_FILE(), int line = __builtin_LINE());

}  // namespace pptx::test
