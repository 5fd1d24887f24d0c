// Stands in for the call decoder's package verification (libzip, libxml2) when it is built with
// MinGW: it checks only that a package was delivered (a ZIP archive from its first local header
// to its end-of-central-directory record); the bytes are then held against the SHA-256s of the
// packages that the Linux suite verifies in full.
#include <fstream>
#include <iterator>

#include "package_verify.h"

namespace pptx::fuzz {

std::vector<std::string> VerifyPackage(std::string_view archive) {
    std::vector<std::string> problems;
    if (archive.substr(0, 4) != std::string_view("PK\x03\x04", 4)) problems.push_back("no ZIP local header first");
    if (archive.size() < 22 || archive.substr(archive.size() - 22, 4) != std::string_view("PK\x05\x06", 4)) {
        problems.push_back("no end-of-central-directory record at the end");
    }
    return problems;
}

std::vector<std::string> VerifyPackageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {"no package at " + path};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return VerifyPackage(bytes);
}

}  // namespace pptx::fuzz
