// The whole-package check of the package checker (check/package_check.h lists what it checks),
// with schema validation against data/schemas, the table rules and the strict profile, without
// image signatures (tests send arbitrary picture bytes), for tests. Each problem is one line that
// names the part. A package the library writes must meet every rule: errors and warnings both
// count, except the findings of the rules held back until the library's output meets them
// (check::kRulesAwaitingLibraryOutput).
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

// The problems of a report, then the warnings of the rules not held back.
std::vector<std::string> Unmet(const check::PackageReport& report);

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
