// Writes one element into memory and compares the result with expected XML text.
//
// Expected text is laid out one tag per line in the test source; whitespace between tags that
// holds a line break is layout and is ignored, whitespace on one line is content and counts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parts/element.h"

namespace pptx::test {

// Calls element.WriteXml under the root of a fresh document and returns the serialised nodes
// it appended (empty when it wrote nothing). Prefixed names are written literally.
std::string WriteElement(Element& element);

// The text without layout whitespace.
std::string CompactXml(std::string_view text);

// Tags and texts of compact XML, in order ("<a:p>", "text", "</a:p>").
std::vector<std::string> XmlTokens(std::string_view compact);

// Success when both texts are the same XML text once layout whitespace is removed; otherwise
// names the first differing tag with the tags before it.
testing::AssertionResult SameXml(std::string_view expected, std::string_view actual);

}  // namespace pptx::test

#define EXPECT_WRITES(element, expected) EXPECT_TRUE(::pptx::test::SameXml((expected), ::pptx::test::WriteElement(element)))
