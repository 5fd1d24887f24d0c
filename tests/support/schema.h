// Validates package parts against the ECMA-376 schemas in tests/schemas, offline.
// pptx.xsd (every part type at once) is compiled once per process, on first use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace pptx::test {

// tests/schemas (absolute), where pptx.xsd, catalog.xml and samples/ are.
std::filesystem::path SchemaDir();

// The root element a part name requires.
struct RootElement {
    std::string_view namespaceUri;
    std::string_view localName;
    std::string_view display;  // "p:sld"
};

// Part names are matched case-insensitively, a leading '/' is allowed; nullopt when no
// schema is mapped to the name (media, unknown XML parts). "ppt/slides/*.xml" means a part
// directly in ppt/slides.
std::optional<RootElement> ExpectedRoot(std::string_view partName);

// Error messages for one part ("line 12: Element '...': ..."), empty when the part is
// well-formed, has no DTD, validates and has the root element its name requires.
// A part name without a mapped schema gives one error.
std::vector<std::string> ValidatePart(std::string_view partName, ByteView bytes);

// EXPECT_TRUE(pptx::test::PartIsValid("ppt/slides/slide1.xml", bytes)) prints each error.
testing::AssertionResult PartIsValid(std::string_view partName, ByteView bytes);

}  // namespace pptx::test
