// The journal of the calls: the constants its writer (the recorder, api/recorder.cpp) and its
// reader (pptx-replay, tools/replay/journal.cpp) share. docs/replay-format.md, "The journal of
// the calls", gives every entry and field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "api/functions.h"

namespace pptx::journal {

// The header: the magic, then the version as a 32-bit little-endian integer.
inline constexpr unsigned char kMagic[8] = {0x89, 'P', 'P', 'T', 'X', 'C', 0x0D, 0x0A};
inline constexpr std::uint32_t kVersion = 2;
inline constexpr std::size_t kHeader = sizeof kMagic + 4;

// Every entry starts with its kind (one byte) and its length (four). A call's fields start with
// its outcome (one byte, 0 until the call ran; CreateOOXMLDocument's with its target, another).
inline constexpr std::size_t kEntryHead = 5;
// Kinds 1 to 24 are the calls (KindOf); these follow a call (the outcome of one whose own field
// could not be written) or stand alone.
inline constexpr std::uint8_t kOutcomeEntry = 0x40;
inline constexpr std::uint8_t kSettingsEntry = 0x41;
inline constexpr std::uint8_t kEndEntry = 0x42;

constexpr std::uint8_t KindOf(api::Function function) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(function) + 1);
}
constexpr bool IsCallKind(std::uint8_t kind) {
    return kind >= 1 && kind <= api::kFunctionCount;
}
// For a call kind (IsCallKind).
constexpr api::Function FunctionOf(std::uint8_t kind) {
    return static_cast<api::Function>(kind - 1);
}

// An outcome (0: none yet), and the target of a CreateOOXMLDocument that returned true.
inline constexpr std::uint8_t kNoOutcome = 0, kTrue = 1, kFalse = 2, kReturned = 3, kError = 4;
inline constexpr std::uint8_t kNoTarget = 0, kFileTarget = 1, kMemoryTarget = 2;

}  // namespace pptx::journal
