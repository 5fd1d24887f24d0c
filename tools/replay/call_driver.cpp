// Replaying the call-level form (calls.h): every call in order, whatever the library answers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "calls.h"
#include "text.h"

namespace pptx::replay {

namespace {

// Copies the value, because the pointer getenv() returns may not outlive a later change of the
// variable. nullopt means unset, which stays distinct from set but empty.
std::optional<std::string> GetEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// nullopt removes the variable, so one that was unset before the replay is unset again afterwards
// and not left behind with an empty value.
void SetEnvironment(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value->c_str() : "");  // an empty value removes the variable
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// The settings and the stamped time the calls ran under, for as long as it lives; the
// environment as it was afterwards.
class ReplayEnvironment {
public:
    // Both variables are saved in the initializer list, before the body changes the first of them.
    // SOURCE_DATE_EPOCH is not touched here; StampedTime() sets it call by call.
    explicit ReplayEnvironment(const CallList& list)
        : settings_(GetEnvironment("PPTXEXPORT_SETTINGS")), epoch_(GetEnvironment("SOURCE_DATE_EPOCH")) {
        std::string text;
        if (list.settings) {
            // One KEY=VALUE line for each setting, in the order of the list. A key with '=' or a
            // value with a line break would read back as something else, which is why ReadCalls()
            // refuses them.
            for (const auto& [key, value] : *list.settings) text += key + "=" + value + "\n";
        }
        // Always a file of the list's own: settings of the caller's (a recording folder among
        // them) never reach the replay.
        path_ = WriteTemporary(text);
        // When no file could be written the variable is removed, so the caller's settings stay out
        // of the replay in that case too.
        SetEnvironment("PPTXEXPORT_SETTINGS", path_.empty() ? std::optional<std::string>() : path_);
    }
    // Puts the caller's values back before the file is deleted, so the variable does not name a
    // file that is already gone.
    ~ReplayEnvironment() {
        SetEnvironment("PPTXEXPORT_SETTINGS", settings_);
        SetEnvironment("SOURCE_DATE_EPOCH", epoch_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // A copy would restore the environment and delete the file a second time, the first time while
    // the other object is still in use.
    ReplayEnvironment(const ReplayEnvironment&) = delete;
    ReplayEnvironment& operator=(const ReplayEnvironment&) = delete;

    // A call without a time runs under the caller's own SOURCE_DATE_EPOCH. The time of an earlier
    // call does not carry over to it.
    void StampedTime(const std::optional<std::int64_t>& time) {
        if (time) SetEnvironment("SOURCE_DATE_EPOCH", std::to_string(*time));
        else SetEnvironment("SOURCE_DATE_EPOCH", epoch_);
    }

private:
    // Returns the path of a new file that holds the text, or an empty string on failure, which the
    // constructor takes as having no settings file.
    static std::string WriteTemporary(const std::string& text) {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec) return std::string();
#if defined(_WIN32)
        std::random_device random;
        const std::string path =
            (folder / ("pptx-replay-settings-" + std::to_string(random()) + std::to_string(random()))).string();
        std::ofstream out(path, std::ios::binary);
        out << text;
        return out ? path : std::string();
#else
        std::string pattern = (folder / "pptx-replay-settings-XXXXXX").string();
        // mkstemp() replaces the six X in place and creates the file, so `pattern` must be
        // writable and holds the real name from here on.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return std::string();
        // A short write counts as a failure, since half the settings would replay the calls under
        // different conditions. An empty text passes: write() returns 0, which equals its size.
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        if (!written) {
            std::remove(pattern.c_str());
            return std::string();
        }
        return pattern;
#endif
    }

    std::optional<std::string> settings_, epoch_;
    // Empty when no file was written; the destructor then has nothing to delete.
    std::string path_;
};

// Runs one exported function: its outcome, whatever it is.
template <class Body>
CallOutcome Outcome(Body&& body) {
    // Only ZATERR becomes an outcome. Any other exception passes through and ends the replay.
    try {
        // The two forms must be separated at compile time, because a void expression cannot be the
        // condition of the ?: below.
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return CallOutcome::kReturned;
        } else {
            return body() ? CallOutcome::kTrue : CallOutcome::kFalse;
        }
    } catch (ZATERR) {
        return CallOutcome::kError;
    }
}

// Points into the string the arguments own, so it is valid only while they live. nullopt gives a
// null pointer, while an empty string gives a pointer to its terminator.
const char16_t* Pointer(const std::optional<std::u16string>& text) {
    return text ? text->c_str() : nullptr;
}

// The visitor that turns recorded arguments into a library call. The argument type picks the
// overload; `function` is needed where one type serves several functions, as NoArguments and
// WhereArguments do. Records with pointers in them are copied first, and the pointers of the copy
// are set to the strings and arrays the arguments own.
struct Caller {
    std::u16string target;  // the path of the CreateOOXMLDocument to come

    CallOutcome operator()(const NoArguments&, Function function) const {
        switch (function) {
            case Function::kExitSection: return Outcome([] { ExitSection(); });
            case Function::kExitHeader: return Outcome([] { ExitHeader(); });
            case Function::kExitFooter: return Outcome([] { ExitFooter(); });
            case Function::kSetEndSection: return Outcome([] { SetEndSection(); });
            case Function::kAddTextBoxFinished: return Outcome([] { AddTextBoxFinished(); });
            case Function::kExitParagraph: return Outcome([] { ExitParagraph(); });
            case Function::kExitCell: return Outcome([] { ExitCell(); });
            case Function::kExitTable: return Outcome([] { ExitTable(); });
            default: return CallOutcome::kNone;
        }
    }
    // The recorded path is never used as a destination. A null path, or an empty `target`, is
    // passed as null; an empty path is passed as u""; any other path is replaced by `target`.
    CallOutcome operator()(const CreateArguments& a, Function) const {
        // A destination that could not be opened fails as a null path does.
        const char16_t* path = !a.path || target.empty() ? nullptr : a.path->empty() ? u"" : target.c_str();
        return Outcome([&] { return CreateOOXMLDocument(path, a.unused); });
    }
    CallOutcome operator()(const GenerateArguments&, Function) const {
        return Outcome([] { return GenerateOOXMLDocument(); });
    }
    CallOutcome operator()(const SectionArguments& a, Function) const {
        std::optional<_SECTIONFORMAT> format = a.format;
        return Outcome([&] { return AddSection(format ? &*format : nullptr); });
    }
    CallOutcome operator()(const ColorArguments& a, Function) const {
        return Outcome([&] { SetPageColor(a.color); });
    }
    CallOutcome operator()(const WhereArguments& a, Function function) const {
        const auto where = static_cast<_LE_WHEREVISIBLE>(a.where);
        if (function == Function::kAddHeader) return Outcome([&] { AddHeader(where); });
        return Outcome([&] { AddFooter(where); });
    }
    CallOutcome operator()(const EvenOddArguments& a, Function) const {
        return Outcome([&] { SetHeaderEvenOdd(a.evenOdd); });
    }
    CallOutcome operator()(const DocInfoArguments& a, Function) const {
        const auto& p = a.properties;
        // Passed by position: the JSON reader fills `properties` in the order of kDocumentFields,
        // from title to category.
        _DOCPROPS props{Pointer(p[0]), Pointer(p[1]), Pointer(p[2]), Pointer(p[3]), Pointer(p[4]), Pointer(p[5])};
        return Outcome([&] { AddDocInfo(a.present ? &props : nullptr); });
    }
    CallOutcome operator()(const BoxArguments& a, Function) const {
        std::optional<_BOX> box = a.box;
        return Outcome([&] { return AddTextBox(box ? &*box : nullptr); });
    }
    CallOutcome operator()(const ParagraphArguments& a, Function) const {
        _PARAGRAPHFORMAT format = a.format;
        // Only the pointer is replaced; tabCount goes to the library as it was read. An absent
        // list becomes null, an empty one the address of kNoTab.
        format.tabStops = !a.tabStops ? nullptr : a.tabStops->empty() ? &kNoTab : a.tabStops->data();
        // Declared outside the `if` because format.bullet points to it until AddParagraph() has
        // returned.
        BulletRecord bullet{};
        if (a.bullet) {
            bullet = *a.bullet;
            bullet.fontNamePointer = Pointer(a.bulletFontNamePointer);
            format.bullet = &bullet;
        } else {
            format.bullet = nullptr;
        }
        return Outcome([&] { return AddParagraph(a.present ? &format : nullptr); });
    }
    CallOutcome operator()(const RunArguments& a, Function) const {
        _CHARFORMAT format = a.format;
        format.faceName = Pointer(a.faceName);
        return Outcome([&] { return AddTextRun(Pointer(a.text), a.present ? &format : nullptr); });
    }
    CallOutcome operator()(const TableArguments& a, Function) const {
        _TABLEFORMAT format = a.format;
        format.columnWidths = !a.columnWidths ? nullptr : a.columnWidths->empty() ? &kNoWidth : a.columnWidths->data();
        return Outcome([&] { AddTable(a.present ? &format : nullptr); });
    }
    CallOutcome operator()(const RowArguments& a, Function) const {
        _TABLEROWFORMAT format = a.format;
        format.cellRecords = !a.cellRecords ? nullptr : a.cellRecords->empty() ? &kNoCell : a.cellRecords->data();
        return Outcome([&] { AddTableRow(a.present ? &format : nullptr); });
    }
    CallOutcome operator()(const PictureArguments& a, Function) const {
        std::optional<_PICTUREFORMAT> format = a.format;
        return Outcome([&] { AddPicture(format ? &*format : nullptr); });
    }
    CallOutcome operator()(const StreamArguments& a, Function) const {
        // Gives Data::kEmpty an address that is not null, so the library sees the same difference
        // from Data::kNull that the recording made.
        unsigned char none = 0;
        // The library stores the bytes unchanged and does not keep the pointer.
        unsigned char* data = a.data == StreamArguments::Data::kNull    ? nullptr
                              : a.data == StreamArguments::Data::kEmpty ? &none
                                                                        : const_cast<unsigned char*>(a.file->bytes.data());
        const auto size = static_cast<unsigned long>(a.size);
        const auto format = static_cast<IMF_FORMAT>(a.format);
        return Outcome([&] { AddPictureStream(data, size, format); });
    }
    CallOutcome operator()(const RuleLineArguments& a, Function) const {
        std::optional<_RuleLine> line = a.line;
        return Outcome([&] { AddRuleLine(line ? &*line : nullptr); });
    }

    // Non-null pointers for arrays of no entries (a recording tells them from null pointers).
    static inline const TabStopRecord kNoTab{};
    static inline const std::int32_t kNoWidth = 0;
    static inline const TableCellRecord kNoCell{};
};

// An outcome that was not given (kNone) counts as success in either form, so a replay that gives
// false or an error is still listed as a difference.
bool Expected(const Call& call, CallOutcome replayed) {
    switch (call.outcome) {
        case CallOutcome::kUnknown: return true;  // the recording ended during the call
        case CallOutcome::kNone: return replayed == CallOutcome::kTrue || replayed == CallOutcome::kReturned;
        default: return replayed == call.outcome;
    }
}

// The recorded outcome of the GenerateOOXMLDocument that ends the document created by call
// `create` (before the next CreateOOXMLDocument), or kNone.
CallOutcome GenerateOutcome(const CallList& list, std::size_t create) {
    // With the calls Create, AddSection, Generate (false), Create, the first Create yields kFalse
    // and the second kNone, since no Generate follows it.
    for (std::size_t i = create + 1; i < list.calls.size(); ++i) {
        if (list.calls[i].function == Function::kCreateOOXMLDocument) break;
        if (list.calls[i].function == Function::kGenerateOOXMLDocument) return list.calls[i].outcome;
    }
    return CallOutcome::kNone;
}

}  // namespace

CallReplay ReplayCalls(const CallList& list, const std::filesystem::path& target) {
    CallReplay result;
    ReplayEnvironment environment(list);
    // A memory image is chosen by a '*' in the path and delivered to the whole path; one that
    // must not be delivered goes to a folder that does not exist.
    std::filesystem::path memoryTarget = target;
    // Appends to the file name itself: out.pptx becomes out.pptx*.
    memoryTarget += "*";
    const std::filesystem::path undeliverable =
        target.parent_path() / (target.filename().string() + ".missing-folder") / (target.filename().string() + "*");
    std::filesystem::path written;
    Caller caller;
    result.outcomes.reserve(list.calls.size());
    for (std::size_t i = 0; i < list.calls.size(); ++i) {
        const Call& call = list.calls[i];
        if (const auto* create = std::get_if<CreateArguments>(&call.arguments)) {
            environment.StampedTime(create->time);
            // What the recording says about the target decides. Only when it says nothing is the
            // kind taken from the path, where a '*' means a memory image and a null path means
            // none.
            const bool memory = create->memoryImage.value_or(create->path && create->path->find(u'*') != std::u16string::npos);
            const CallOutcome generated = GenerateOutcome(list, i);
            // Looks ahead to the end of this document: a memory image whose recorded Generate
            // returned false or failed is sent to the missing folder, so that the replay can fail
            // at the same call. A document written to a file goes to `target` whatever its
            // Generate did.
            written = !memory ? target
                      : generated == CallOutcome::kFalse || generated == CallOutcome::kError ? undeliverable
                                                                                               : memoryTarget;
            caller.target = Utf16FromPath(written);
            // An empty target makes Caller pass a null path, which reproduces a recorded Create
            // that returned false.
            if (call.outcome == CallOutcome::kFalse) caller.target.clear();
        }
        if (const auto* generate = std::get_if<GenerateArguments>(&call.arguments)) {
            environment.StampedTime(generate->time);
        }
        const CallOutcome replayed =
            std::visit([&](const auto& arguments) { return caller(arguments, call.function); }, call.arguments);
        // One outcome for each call, so the index in `outcomes` is the index in list.calls and the
        // one kept in a difference.
        result.outcomes.push_back(replayed);
        if (!Expected(call, replayed)) result.differences.push_back({i, call.function, call.outcome, replayed});
        if (call.function == Function::kCreateOOXMLDocument) {
            // A new document supersedes the earlier package, even when this Create fails; only a
            // later successful Generate sets the flag again.
            result.packageWritten = false;
            if (replayed == CallOutcome::kTrue) ++result.documents;
        }
        if (call.function == Function::kGenerateOOXMLDocument) {
            result.packageWritten = replayed == CallOutcome::kTrue;
            if (result.packageWritten) result.packagePath = written;
        }
    }
    std::error_code ec;
    // Leaves only the package of the last document, if its Generate succeeded. The error code
    // takes up failures such as a file that was never there.
    for (const auto& left : {target, memoryTarget}) {
        if (!result.packageWritten || left != result.packagePath) std::filesystem::remove(left, ec);
    }
    return result;
}

}  // namespace pptx::replay
