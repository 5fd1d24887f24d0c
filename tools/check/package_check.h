// Checks a written package, read back with libzip and libxml2 (readers independent of the
// library's ZIP and XML writers). Each problem is one line, "part: what is wrong".
//
// Always, cheaply enough for every run of the fuzzers:
//  - the archive: it opens with consistency checks (local headers against the directory),
//    every entry reads back with a correct CRC, no folder entries, no entry name starting with
//    '/', no two entries naming the same part (part names compare case-insensitively);
//  - "[Content_Types].xml" exists and is the first entry in the file; its root is Types, each
//    Default has an Extension and a ContentType, each Override a PartName starting with '/' and
//    a ContentType, none is listed twice, every Override names an existing part, and every
//    other part has a content type (an Override, or a Default for its extension);
//  - relationships: "_rels/.rels" exists and holds an officeDocument relationship to an existing
//    part; every relationship part lies in a "_rels" folder beside an existing source part, has
//    the root Relationships and only Relationship children, each with an Id (unique within the
//    part), a Type and a Target; every internal Target resolves to an existing part; every part
//    but "[Content_Types].xml" and relationship parts is the target of a relationship;
//  - every XML part (by name, *.xml and *.rels, or by an XML content type) is well-formed,
//    namespaces included, has no document type declaration, and has the root element that both
//    its content type and its part name require (an XML content type or an *.xml name with no
//    known root element is a problem);
// With a schema set: every XML part is also valid against the ECMA-376 schemas.
// With image signatures: every image part holds what its content type says (PNG, JPEG or BMP).
// The library embeds picture bytes as the engine sends them, so this is a check of the input
// (pptx-replay reads real image files); tests and fuzzers that send arbitrary bytes leave it off.
// With table rules: the tables follow the rules office software enforces beyond the schemas (it
// asks to repair a file that breaks them): every row has one cell per grid column (a cell
// spanning k columns is followed by the k - 1 cells it covers), no cell spans past the grid, and a
// cell spanning n rows has the cells it covers in the n - 1 rows below; and, with the strict
// profile, that the covered cells carry hMerge / vMerge as PowerPoint writes them. The library
// writes the tables the caller describes, so fuzzers, which describe any, leave it off.
// With the strict profile (on unless turned off): the rules of check/strict_profile.h, which
// PowerPoint enforces beyond the schemas, each finding marked with its rule id; errors among the
// problems, warnings (and the findings of rules held back, kRulesAwaitingLibraryOutput) apart.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/schema_set.h"
#include "check/strict_profile.h"
#include "check/zip_reader.h"

namespace pptx::check {

struct PackageReport {
    std::vector<std::string> problems;  // "part: what is wrong"; empty when the package is sound
    std::vector<std::string> warnings;  // strict findings that are not errors, same form
    std::vector<Finding> findings;      // every finding of an identified rule (strict_profile.h)
    std::size_t parts = 0;              // parts in the archive
    std::size_t xmlPartsValidated = 0;  // XML parts checked against the schema set
};

struct CheckOptions {
    const SchemaSet* schemas = nullptr;  // null: no schema validation
    bool imageSignatures = false;
    bool tableRules = false;
    bool strict = true;  // the strict profile (check/strict_profile.h)
};

PackageReport CheckPackage(const PackageReader& package, const CheckOptions& options);
// An archive that cannot be opened is one problem, naming the file (or "<package in memory>").
PackageReport CheckPackageBytes(std::string_view archive, const CheckOptions& options);
PackageReport CheckPackageFile(const std::filesystem::path& path, const CheckOptions& options);
// Everything, as pptx-replay --check does: compiles the schema set of `schemaDirectory`
// (pptx.xsd and catalog.xml) first, and checks image signatures. A schema set that does not
// compile is one problem, and the other checks still run.
PackageReport CheckPackageFully(const std::filesystem::path& path, const std::filesystem::path& schemaDirectory);

// Resolves a relationship Target against its source part ("" for the package itself):
// "ppt/slides/slide1.xml" + "../media/image1.png" -> "ppt/media/image1.png". Handles
// "/absolute", "." and "..", %XX escapes, a "#fragment" and a "?query"; nothing when ".."
// climbs above the package root or the result is empty.
std::optional<std::string> ResolveTarget(std::string_view sourcePart, std::string_view target);

}  // namespace pptx::check
