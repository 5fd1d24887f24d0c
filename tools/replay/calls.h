// The call-level form of the replay format: the calls themselves, in the order they were made
// (any order, also one the library refuses), each with every field of its records and, in a
// recording, its outcome. The library writes its recordings in this form (Global.OOXMLRecordCalls);
// docs/replay-format.md describes it.
//
// As for the layout form, the whole file is read and checked before any call is made, and every
// problem names its JSON path.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <pptxexport/pptxexport.h>

#include "api/functions.h"
#include "image.h"
#include "layout.h"

namespace pptx::replay {

// True when the text is a JSON object with a top-level key "calls": the call-level form. Only
// the top level is looked at (nested values are skipped), so the test costs one pass and no
// allocation; a text that is no JSON object is the layout form's to report.
bool IsCallForm(std::string_view jsonText);

// What a call did: returned true or false (the functions with a result), returned (the others),
// raised the library's error value. kNone: the file gives no outcome (the call is expected to
// succeed); kUnknown: the outcome is null (the recording ended during the call).
enum class CallOutcome { kNone, kUnknown, kTrue, kFalse, kReturned, kError };

// "true", "false", "returned", "ZATERR_EXPORT", "unknown", "none".
std::string_view OutcomeName(CallOutcome outcome);

// The 24 functions, in the order of the header (api/functions.h).
using Function = api::Function;

std::string_view FunctionName(Function function);

// What a function gives back: true or false, nothing (it returns), or nothing at all (accepted
// and ignored by the library, never raising the error value).
enum class FunctionResult { kBool, kVoid, kNothing };
FunctionResult ResultOf(Function function);

// The arguments of each kind of call. A record that is absent (nothing) is a null pointer.
struct NoArguments {};
struct CreateArguments {
    std::optional<std::u16string> path;  // nothing: a null pointer
    std::int32_t unused = 0;
    std::optional<std::int64_t> time;  // the stamped time, reproduced through SOURCE_DATE_EPOCH
    // Where the package was built: in place ("file") or in the memory image ("memory image");
    // nothing: as the path says (a '*' in it: the memory image).
    std::optional<bool> memoryImage;
};
struct GenerateArguments {
    std::optional<std::int64_t> time;
};
struct SectionArguments {
    std::optional<_SECTIONFORMAT> format;
};
struct ColorArguments {
    std::uint32_t color = 0;
};
struct WhereArguments {
    std::int32_t where = 0;
};
struct EvenOddArguments {
    bool evenOdd = false;
};
struct DocInfoArguments {
    bool present = false;
    std::array<std::optional<std::u16string>, 6> properties;  // title ... category
};
struct BoxArguments {
    std::optional<_BOX> box;
};
struct ParagraphArguments {
    bool present = false;
    _PARAGRAPHFORMAT format{};
    std::optional<std::vector<TabStopRecord>> tabStops;  // nothing: a null pointer
    std::shared_ptr<const BulletRecord> bullet;
    std::optional<std::u16string> bulletFontNamePointer;
};
struct RunArguments {
    std::optional<std::u16string> text;
    bool present = false;
    _CHARFORMAT format{};
    std::optional<std::u16string> faceName;
};
struct TableArguments {
    bool present = false;
    _TABLEFORMAT format{};
    std::optional<std::vector<std::int32_t>> columnWidths;
};
struct RowArguments {
    bool present = false;
    _TABLEROWFORMAT format{};
    std::optional<std::vector<TableCellRecord>> cellRecords;
};
struct PictureArguments {
    std::optional<_PICTUREFORMAT> format;
};
struct StreamArguments {
    enum class Data { kNull, kEmpty, kFile } data = Data::kNull;
    std::shared_ptr<const ImageFile> file;  // kFile: the bytes (at least `size` of them)
    std::string name;                       // kFile: the file's name as the recording gives it
    std::uint64_t size = 0;
    std::int32_t format = 0;
};
struct RuleLineArguments {
    std::optional<_RuleLine> line;
};

using CallArguments =
    std::variant<NoArguments, CreateArguments, GenerateArguments, SectionArguments, ColorArguments, WhereArguments,
                 EvenOddArguments, DocInfoArguments, BoxArguments, ParagraphArguments, RunArguments, TableArguments,
                 RowArguments, PictureArguments, StreamArguments, RuleLineArguments>;

struct Call {
    Function function = Function::kCreateOOXMLDocument;
    CallArguments arguments;
    CallOutcome outcome = CallOutcome::kNone;
};

struct CallList {
    // The settings the calls ran under (a recording's "settings"); nothing: the file gives none.
    std::optional<std::vector<std::pair<std::string, std::string>>> settings;
    std::vector<Call> calls;
    // Why the recording ended (its "end" entry), when it says.
    std::optional<std::string> end;
    // The recording was cut off (the process that wrote it ended first): the calls up to there.
    bool cutOff = false;
    std::vector<LayoutProblem> warnings;
    std::vector<std::shared_ptr<const ImageFile>> images;  // every picture file read, once each
};

// True when the bytes begin with the journal's magic (the recording the library writes).
bool IsJournal(std::string_view bytes);

// Reads and checks the call-level form, or a journal of the calls (IsJournal). Picture files are named relative to `baseDirectory`
// (the recording's folder) and read under the same rules as the layout form's images. Throws
// LayoutErrors naming the JSON path of every problem, up to the options' limit.
CallList ParseCalls(std::string_view jsonText, const std::filesystem::path& baseDirectory,
                    const LayoutOptions& options = {});

// Reads and checks a journal of the calls (docs/replay-format.md, "The journal of the calls"):
// the same list as the call-level form gives. Every count and length is held against the bytes
// there are; the first problem ends the reading (a LayoutErrors naming the call, its field and
// the entry's byte offset). A journal whose writer ended first (its last entry torn, no end) is
// read up to its last whole entry, with a warning. Without `readPictures` the picture files are
// named but not read (StreamArguments::file stays null; for printing).
CallList ParseJournal(std::string_view bytes, const std::filesystem::path& baseDirectory,
                      const LayoutOptions& options = {}, bool readPictures = true);

// The list in the call-level form (JSON), one call a line, every field of every record given:
// what ParseCalls reads back into the same list. Picture files are named as the list names them
// (relative to the recording's folder).
std::string PrintCalls(const CallList& list);

// A replayed call whose outcome is not the recorded one.
struct OutcomeDifference {
    std::size_t index = 0;  // in "calls"
    Function function = Function::kCreateOOXMLDocument;
    CallOutcome recorded = CallOutcome::kNone;
    CallOutcome replayed = CallOutcome::kNone;
};

struct CallReplay {
    std::vector<OutcomeDifference> differences;
    std::vector<CallOutcome> outcomes;  // of every call, in order
    bool packageWritten = false;         // the last GenerateOOXMLDocument returned true
    std::filesystem::path packagePath;   // where it was written: `target`, or beside it
    std::size_t documents = 0;           // CreateOOXMLDocument calls that returned true
};

// Makes the calls in order, whatever the library answers: the settings are the list's (a
// private settings file named by PPTXEXPORT_SETTINGS while the calls run; none when the list
// gives none), the stamped times its own (SOURCE_DATE_EPOCH for the calls that stamp). The
// recorded destination is not this machine's: a CreateOOXMLDocument with a non-empty path writes
// to `target`, in place or, when the recording built the package in the memory image, through a
// memory image of its own (the path `target` followed by '*', or a path in a missing folder
// when the recorded GenerateOOXMLDocument did not deliver); one whose recorded outcome is false
// gets a null path, which fails the same way; a null or empty path is passed as it is. The
// environment is restored afterwards, and no file but packagePath is left.
CallReplay ReplayCalls(const CallList& list, const std::filesystem::path& target);

// "/calls/17: AddTextRun: recorded true, replayed ZATERR_EXPORT" (without the file name).
std::string DescribeDifference(const OutcomeDifference& difference);

}  // namespace pptx::replay
