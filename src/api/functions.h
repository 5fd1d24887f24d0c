// The 24 exported functions, in the order of the public header: one list for everything that
// names a call by its place. The order is part of two formats and must never change: the journal
// of the calls numbers a call's entry by its place here from 1 (api/journal_format.h), and the
// fuzzer's inputs name a call by its place from 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pptx::api {

enum class Function : std::uint8_t {
    kCreateOOXMLDocument,
    kGenerateOOXMLDocument,
    kAddSection,
    kExitSection,
    kSetPageColor,
    kAddHeader,
    kAddFooter,
    kExitHeader,
    kExitFooter,
    kSetEndSection,
    kSetHeaderEvenOdd,
    kAddDocInfo,
    kAddTextBox,
    kAddTextBoxFinished,
    kAddParagraph,
    kExitParagraph,
    kAddTextRun,
    kAddTable,
    kAddTableRow,
    kExitCell,
    kExitTable,
    kAddPicture,
    kAddPictureStream,
    kAddRuleLine,
};

inline constexpr std::size_t kFunctionCount = static_cast<std::size_t>(Function::kAddRuleLine) + 1;

}  // namespace pptx::api
