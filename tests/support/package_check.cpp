/*
 * Turns the package checker's reports into what tests assert on: a list of problem lines, or a
 * gtest result that prints them. Every entry point runs the checker with the shared schema set and
 * passes the report through Unmet; an empty list means success.
 */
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

std::vector<std::string> Unmet(const check::PackageReport& report) {
    std::vector<std::string> unmet = report.problems;
    // Other findings are not added here: they count only if the report also lists them in
    // problems. A deferred warning is dropped.
    for (const check::Finding& f : report.findings) {
        if (f.severity == check::Severity::kWarning && !f.deferred) unmet.push_back(f.text);
    }
    return unmet;
}

std::vector<std::string> CheckPackage(const PackageReader& package) {
    return Unmet(check::CheckPackage(package, {&Schemas(), false, true}));
}

std::vector<std::string> CheckPackage(ByteView packageBytes) {
    return Unmet(check::CheckPackageBytes(packageBytes.view(), {&Schemas(), false, true}));
}

std::vector<std::string> CheckPackageFile(const std::filesystem::path& path) {
    return Unmet(check::CheckPackageFile(path, {&Schemas(), false, true}));
}

testing::AssertionResult PackageIsValid(ByteView packageBytes) {
    return AsAssertion(CheckPackage(packageBytes));
}

testing::AssertionResult PackageIsValidApartFromTables(ByteView packageBytes) {
    // Calls the checker directly instead of CheckPackage, because only the schema set is given
    // here and the other options keep their defaults.
    return AsAssertion(Unmet(check::CheckPackageBytes(packageBytes.view(), {&Schemas()})));
}

testing::AssertionResult PackageFileIsValid(const std::filesystem::path& path) {
    return AsAssertion(CheckPackageFile(path));
}

}  // namespace pptx::test
