// The whole-package check of the package checker (check/package_check.h lists what it checks),
// with schema validation against data/schemas and the table rules, without image signatures
// (tests send arbitrary picture bytes), for tests. Each problem is one line that names the part.
//
//   EXPECT_THAT(pptx::test::CheckPackage(bytes), testing::IsEmpty());
//   EXPECT_TRUE(pptx::test::PackageIsValid(bytes));   // prints one problem per line
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "check/package_check.h"
#include "support/bytes.h"
#include "support/package_reader.h"

namespace pptx::test {

std::vector<std::string> CheckPackage(ByteView packageBytes);
std::vector<std::string> CheckPackage(const PackageReader& package);
std::vector<std::string> CheckPackageFile(const std::filesystem::path& path);

testing::AssertionResult PackageIsValid(ByteView packageBytes);
testing::AssertionResult PackageFileIsValid(const std::filesystem::path& path);
// The same without the table rules: for packages of tables that the caller got wrong on purpose
// (the library writes them as given).
testing::AssertionResult PackageIsValidApartFromTables(ByteView packageBytes);

using check::ResolveTarget;

}  // namespace pptx::test
