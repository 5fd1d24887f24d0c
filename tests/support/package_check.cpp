#include "support/package_check.h"

#include "support/schema.h"

namespace pptx::test {

namespace {

testing::AssertionResult AsAssertion(const std::vector<std::string>& problems) {
    if (problems.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << problems.size() << " package problem(s):";
    for (const std::string& p : problems) failure << "\n  " << p;
    return failure;
}

}  // namespace

std::vector<std::string> CheckPackage(const PackageReader& package) {
    return check::CheckPackage(package, {&Schemas(), false, true}).problems;
}

std::vector<std::string> CheckPackage(ByteView packageBytes) {
    return check::CheckPackageBytes(packageBytes.view(), {&Schemas(), false, true}).problems;
}

std::vector<std::string> CheckPackageFile(const std::filesystem::path& path) {
    return check::CheckPackageFile(path, {&Schemas(), false, true}).problems;
}

testing::AssertionResult PackageIsValid(ByteView packageBytes) {
    return AsAssertion(CheckPackage(packageBytes));
}

testing::AssertionResult PackageIsValidApartFromTables(ByteView packageBytes) {
    return AsAssertion(check::CheckPackageBytes(packageBytes.view(), {&Schemas()}).problems);
}

testing::AssertionResult PackageFileIsValid(const std::filesystem::path& path) {
    return AsAssertion(CheckPackageFile(path));
}

}  // namespace pptx::test
