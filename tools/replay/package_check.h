// Checks a written package: the ZIP archive reads cleanly, every part has a content type, every
// relationship target exists, every part is reached by a relationship, image parts hold what
// their content type says, and every XML part is valid against the ECMA-376 schemas with the
// root element its content type requires.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pptx::replay {

struct PackageReport {
    std::vector<std::string> problems;  // "part: what is wrong"; empty when the package is sound
    std::size_t parts = 0;              // parts in the archive
    std::size_t xmlPartsValidated = 0;
};

// `schemaDirectory` holds pptx.xsd and catalog.xml (the bundled schema set). A schema set that
// does not compile is reported as a problem.
PackageReport CheckPackage(const std::filesystem::path& package, const std::filesystem::path& schemaDirectory);

}  // namespace pptx::replay
