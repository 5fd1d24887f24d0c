// Validates package parts against the ECMA-376 schemas in data/schemas, offline, through the
// package checker (check/schema_set.h). The schema set is compiled once per process, on first use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/schema_set.h"
#include "support/bytes.h"

namespace pptx::test {

// data/schemas (absolute), where pptx.xsd, catalog.xml and samples/ are.
std::filesystem::path SchemaDir();

// The schema set of SchemaDir(), compiled on first use; a set that does not compile throws
// std::runtime_error naming the file.
const check::SchemaSet& Schemas();

using check::RootElement;

// The root element a part name requires (check::RootForPartName).
std::optional<RootElement> ExpectedRoot(std::string_view partName);

// Error messages for one part ("line 12: Element '...': ..."), empty when the part is
// well-formed, has no DTD, validates and has the root element its name requires.
// A part name without a mapped schema gives one error.
std::vector<std::string> ValidatePart(std::string_view partName, ByteView bytes);

// EXPECT_TRUE(pptx::test::PartIsValid("ppt/slides/slide1.xml", bytes)) prints each error.
testing::AssertionResult PartIsValid(std::string_view partName, ByteView bytes);

}  // namespace pptx::test
