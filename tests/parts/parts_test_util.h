// Small helpers for the part tests: environment variables set for one test, UTF-16 paths, and
// writing a presentation to a file and reading the package back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "parts/presentation.h"
#include "support/package_reader.h"
#include "support/scoped_env.h"

namespace pptx::partstest {

using test::ScopedEnv;

// The epoch the tests fix as the time of writing, and its W3CDTF text.
inline constexpr const char* kEpoch = "1766431800";
inline constexpr const char* kEpochText = "2025-12-22T19:30:00Z";

// The five namespace declarations every part carries, as they are written.
inline constexpr const char* kFiveNs =
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties")";

// Widens a UTF-8 path (test paths are ASCII or valid UTF-8) to UTF-16.
std::u16string U16(std::string_view utf8);

// OpenPackage on path, then WritePackage; both must succeed. Returns the package read back.
test::PackageReader Generate(PresentationMLPresentation& presentation, const std::filesystem::path& path);

// (Id, Type, Target) of every relationship in a relationship part, sorted.
using Relationship = std::tuple<std::string, std::string, std::string>;
std::vector<Relationship> Relationships(const test::PackageReader& package, std::string_view relsPart);

}  // namespace pptx::partstest
