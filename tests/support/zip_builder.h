// Builds ZIP archives in memory with libzip, for tests that need a package the code under
// test did not write (the sample package, packages with one defect).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pptx::test {

struct ZipInput {
    std::string name;
    std::string data;
};

// Entries are stored in the given order (deflated), both in the file and in the directory.
// Throws std::runtime_error when libzip fails.
std::string BuildZip(const std::vector<ZipInput>& entries);

// Every file under folder, named relative to it with '/' separators: "[Content_Types].xml"
// first, then the others sorted by name.
std::vector<ZipInput> ReadPackageTree(const std::filesystem::path& folder);

// data/schemas/samples/pptx as entries and as a zipped package: a valid one-slide
// presentation as our library writes it.
std::vector<ZipInput> SamplePackageEntries();
std::string SamplePackage();

}  // namespace pptx::test
