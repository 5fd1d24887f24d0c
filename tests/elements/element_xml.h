// Writes one element into memory, for comparison with expected XML text laid out one tag per
// line in the test source (support/xml_compare.h).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

#include "support/xml_compare.h"
#include "xml/element.h"
#include "xml/markup_writer.h"

namespace pptx::test {

// The reference: calls write(root) under the root of a fresh libxml2 document and returns the
// nodes it appended, serialised by libxml2 as a part is (empty when it wrote nothing). Prefixed
// names are written literally.
std::string WriteNodes(const std::function<void(xmlNodePtr root)>& write);

// Calls write(root) under the root of a part streamed by xml::MarkupWriter into memory and
// returns the markup it wrote inside the root (empty when it wrote nothing).
std::string WriteMarkup(const std::function<void(xml::Node root)>& write);

// The same for element.WriteXml: an Element, or a value that writes itself the same way
// (a fill, paragraph properties, a tab stop).
template <class T>
std::string WriteElement(const T& element) {
    return WriteMarkup([&element](xml::Node root) { element.WriteXml(root); });
}

inline testing::AssertionResult SameXml(std::string_view expected, const std::string& actual) {
    return XmlEquals(actual, expected);
}

}  // namespace pptx::test

#define EXPECT_WRITES(element, expected) \
    EXPECT_TRUE(::pptx::test::SameXml((expected), ::pptx::test::WriteElement(element)))
