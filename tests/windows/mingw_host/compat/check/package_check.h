// Stands in for the package checker (libzip, libxml2 and the schemas) when the programs whose
// packages have golden hashes are built with MinGW: it checks only that a package was
// delivered (a ZIP archive from its first local header to its end-of-central-directory
// record). On Windows the written packages are held against the SHA-256s of the packages that
// the Linux suite checks in full, which is the stronger test.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pptx::check {

class SchemaSet {};

struct PackageReport {
    std::vector<std::string> problems;
};

struct CheckOptions {
    const SchemaSet* schemas = nullptr;
    bool imageSignatures = false;
};

inline PackageReport CheckPackageBytes(std::string_view archive, const CheckOptions&) {
    PackageReport report;
    if (archive.substr(0, 4) != std::string_view("PK\x03\x04", 4)) report.problems.push_back("no ZIP local header first");
    if (archive.size() < 22 || archive.substr(archive.size() - 22, 4) != std::string_view("PK\x05\x06", 4)) {
        report.problems.push_back("no end-of-central-directory record at the end");
    }
    return report;
}

inline PackageReport CheckPackageFile(const std::filesystem::path& path, const CheckOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{"no package at " + path.string()}};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CheckPackageBytes(bytes, options);
}

}  // namespace pptx::check
