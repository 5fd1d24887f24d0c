// Runs external programs (unzip -t, python3, file, soffice, the project's tools) without a
// shell, and small file helpers for tests that hand files to them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace pptx::test {

struct CommandResult {
    int exitCode = -1;  // exit status; 128 + signal number when killed; 127 when it could not start
    std::string out;    // standard output
    std::string err;    // standard error
    std::string Output() const { return out + err; }
};

// argv[0] is looked up in PATH. stdinData is written to the program's standard input
// (closed at once when empty).
CommandResult RunCommand(const std::vector<std::string>& argv, std::string_view stdinData = {});

// True when an executable of that name is found in PATH.
bool HaveCommand(std::string_view name);

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Both throw std::runtime_error on failure.
void WriteFile(const std::filesystem::path& path, ByteView bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace pptx::test
