// Turns a byte string into a sequence of calls of the 24 exported functions, runs them against
// the library and checks what the caller is promised. Shared by the libFuzzer harness (which
// aborts on a violation) and by the regression replay test (which reports them).
//
// Input format: a sequence of calls, each a byte naming the function (taken modulo 24, in the
// order of the header: src/api/functions.h) followed by its arguments. Missing bytes at the end
// read as 0.
//   int      tag byte t: 0x00..0x7F the value t; 0x80 uint16 LE follows; 0x81 int16 LE
//            follows; 0x82 int32 LE follows; 0x83.. a special value (kSpecialInts[t - 0x83],
//            modulo its size: INT_MIN, INT_MAX, -1, the "unset" and "no fill" markers, the
//            limits of twips x 635 ...). Unsigned fields take the same bits.
//   string   tag byte L: 0xFF null pointer; 0xFE a long string: int16 length (capped) and one
//            UTF-16 unit repeated; 0xF0..0xFD ASCII: a length byte, then that many bytes, one
//            character each; otherwise L raw UTF-16 units (2 bytes LE each) follow.
//   record   mode byte: 0xFF null record pointer; otherwise bit 0 fills the reserved bytes with
//            0xFF instead of 0; then the named fields in declaration order (see the decoder).
//   array    a count (int) and a mode byte: 0 null pointer (the count is passed as it is),
//            otherwise min(count, cap) entries follow and that many are passed.
// CreateOOXMLDocument takes a target byte (memory image "out*.pptx", the file "out.pptx", null,
// empty, a file in a missing folder, the folder itself, /dev/null, or a file named by an
// ASCII string) and an int.
//
// Checks (each failure is one violation):
//  - only ZATERR_EXPORT escapes an exported function;
//  - without a document in progress every function with a body fails with it;
//  - AddSection, AddTextBox, AddParagraph and AddTextRun return true when they return;
//  - CreateOOXMLDocument returns false for a null, empty or unopenable destination;
//  - GenerateOOXMLDocument is never true without an open package; when true, the destination
//    holds a package that passes the package checker (check/package_check.h, without the
//    schemas); a memory image that is not delivered leaves
//    its destination absent;
//  - after the sequence (which ends with GenerateOOXMLDocument when a document is left) no
//    document remains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pptx::fuzz {

// A private temporary folder for the destinations of one process, with a settings file that
// gives the memory image a small capacity (so overflows are reachable), named by
// PPTXEXPORT_SETTINGS; SOURCE_DATE_EPOCH is set too. Both are set in the environment by the
// constructor.
class Workspace {
public:
    static constexpr int kMemoryImageMiB = 2;
    static constexpr int kCompressionWorkers = 2;

    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The folder that receives the destinations; emptied before every sequence.
    const std::string& outputDir() const { return outputDir_; }
    void Clear() const;

private:
    std::string root_;
    std::string outputDir_;
};

struct Outcome {
    std::vector<std::string> violations;
    int calls = 0;             // exported calls made
    int errors = 0;            // ZATERR_EXPORT caught
    int packagesVerified = 0;  // GenerateOOXMLDocument true and the package checked
    int generateFailures = 0;  // GenerateOOXMLDocument false or ZATERR with a document
};

// Caps that bound the work of one input.
inline constexpr int kMaxCalls = 400;
inline constexpr int kMaxArrayEntries = 64;
inline constexpr std::size_t kMaxPictureBytes = 256 * 1024;
inline constexpr std::size_t kMaxLongString = 4096;
inline constexpr long kWorkBudget = 40000;  // cells, tabs, string units/64, picture KiB

// Called with true right before each exported call and with false right after it (the
// allocation-failure fuzzer arms its injector there).
using CallHook = void (*)(bool entering);

Outcome RunCallSequence(const std::uint8_t* data, std::size_t size, const Workspace& workspace,
                        CallHook hook = nullptr);

}  // namespace pptx::fuzz
