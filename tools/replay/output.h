// Where pptx-replay puts the package: a regular file, replaced only when the whole package is
// written, or standard output. The package is written to a temporary file with an unpredictable
// name, created exclusively (never through a link) in the output's own folder, and renamed over
// the output at the end; the library writes it through the descriptor, so that nothing renamed or
// planted under the temporary name in the meantime receives it. A signal that ends the tool
// (SIGINT, SIGTERM, SIGHUP) removes the temporary file first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pptx::replay {

class Output {
public:
    // Checks the -o argument before any work: "-" is standard output (not a terminal); anything
    // else must be a regular file or an absent name in a folder that may be written. Nothing when
    // it is refused; `problem` then says why.
    static std::unique_ptr<Output> Prepare(const std::string& argument, std::string& problem);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool toStdout() const { return toStdout_; }
    // Whether the output is the existing file (device, inode): writing would replace it.
    bool Is(std::uint64_t device, std::uint64_t inode) const;

    // Creates the temporary file; false with `error` when it cannot be.
    bool Begin(std::string& error);
    // The name the library writes the temporary file through.
    std::string WritePath() const;
    // The package as written, readable after Commit (the output, or the temporary file of stdout).
    std::string ReadPath() const;
    // Moves the package into place (or copies it to standard output); false with `error`.
    bool Commit(std::string& error);
    // Why the temporary file takes no more bytes, after the library failed to write it: the
    // error of a write of the tool's own at its end ("No space left on device", "File too large"
    // with the file-size limit), then cut off again; empty when such a write succeeds.
    std::string WriteCause() const;
    // Removes the temporary file (also done by the destructor when Commit was not reached).
    void Abandon();

private:
    Output() = default;

    std::string argument_;
    bool toStdout_ = false;
    int folder_ = -1;   // the output's folder (or the temporary folder of stdout)
    std::string name_;  // the output's name in it
    bool exists_ = false;
    std::uint64_t device_ = 0, inode_ = 0;
    unsigned mode_ = 0;        // permission bits of the package
    int file_ = -1;            // the temporary file
    std::string partialName_;  // its name in folder_, while it has one
};

}  // namespace pptx::replay
