// Structural check of a whole .pptx package, read back with libzip:
//  - the archive reads cleanly (CRC, consistent directory), no folder entries, no two
//    entries naming the same part (part names compare case-insensitively);
//  - "[Content_Types].xml" exists and is the first entry in the file, "_rels/.rels" exists;
//  - every XML part (name ending .xml or .rels) passes ValidatePart;
//  - every part but "[Content_Types].xml" has a content type (an Override, or a Default
//    for its extension), no extension or part name is listed twice, and every Override
//    names an existing part;
//  - every relationship part belongs to an existing source part (or "_rels/.rels" to the
//    package); within each, Ids are unique and every internal Target resolves (relative to
//    the source part's folder, "../" handled) to an existing part;
//  - every part other than "[Content_Types].xml" and relationship parts is the target of at
//    least one relationship.
// Each problem is one line that names the part.
//
//   EXPECT_THAT(pptx::test::CheckPackage(bytes), testing::IsEmpty());
//   EXPECT_TRUE(pptx::test::PackageIsValid(bytes));   // prints one problem per line
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"
#include "support/package_reader.h"

namespace pptx::test {

std::vector<std::string> CheckPackage(ByteView packageBytes);
std::vector<std::string> CheckPackage(const PackageReader& package);
std::vector<std::string> CheckPackageFile(const std::filesystem::path& path);

testing::AssertionResult PackageIsValid(ByteView packageBytes);
testing::AssertionResult PackageFileIsValid(const std::filesystem::path& path);

// Resolves a relationship Target against its source part ("" for the package itself):
// "ppt/slides/slide1.xml" + "../media/image1.png" -> "ppt/media/image1.png". Handles
// "/absolute", "." and "..", %XX escapes and a "#fragment"; nullopt when ".." climbs
// above the package root or the result is empty.
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target);

}  // namespace pptx::test
