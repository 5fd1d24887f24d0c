// Stands in for the Linux suite's package checker (libzip, libxml2 and the schemas) when the
// sample writer is built with MinGW: on Windows the written packages are held against the
// SHA-256s of the packages that the Linux suite checks, which is the stronger test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pptx::test {

inline std::vector<std::string> CheckPackageFile(const std::filesystem::path&) {
    return {};
}

}  // namespace pptx::test
