// A fast structural check of a finished package, used after every successful generation of
// the fuzzer and of the fault-injection tests. It reads the archive with libzip (a reader
// independent of the library's ZIP writer) and parses the parts with libxml2:
//  - the archive opens with consistency checks, every entry reads back with a correct CRC,
//    no name appears twice;
//  - "[Content_Types].xml" and "_rels/.rels" exist;
//  - every part named *.xml or *.rels is well-formed XML, namespaces included;
//  - every Override of the content-type index names an existing part, and every part has a
//    content type (an Override, or a Default for its extension);
//  - every relationship part belongs to an existing source part (or to the package), and
//    every internal relationship target resolves to an existing part;
//  - the package relationships name a main part (officeDocument) that exists.
// Each problem found is one line of text naming the part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pptx::fuzz {

std::vector<std::string> VerifyPackage(std::string_view archive);

// Reads the file and verifies it; a file that cannot be read is one problem.
std::vector<std::string> VerifyPackageFile(const std::string& path);

}  // namespace pptx::fuzz
