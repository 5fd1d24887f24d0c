/*
 * Decodes a byte string into calls of the exported functions and tests each result against a small
 * model of the document's state. A Runner takes one function byte at a time from Input, builds the
 * arguments in an Arena that lives for that call, and passes the call through Invoke, which counts
 * it, runs the hook and sorts exceptions. Create and Generate move the state between no document,
 * a document without a package and an open one, and remember the destination to check at the end.
 * A Workspace must exist first, since its constructor sets the environment variables and the
 * output folder.
 */
#include "call_decoder.h"

#include <pptxexport/pptxexport.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "api/functions.h"
#include "check/package_check.h"

namespace pptx::fuzz {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Workspace

Workspace::Workspace() {
    // An empty TMPDIR is treated like an unset one; otherwise the pattern would start at the root
    // folder.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pptx-calls-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place and needs a writable, terminated string, hence
    // the copy. The real folder name is read back from the buffer below, not from the pattern.
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = buffer.data();
    outputDir_ = root_ + "/out";
    fs::create_directory(outputDir_);
    const std::string settings = root_ + "/settings.txt";
    {
        // Compression workers by default, so that the calls meet the threaded path; the caller's
        // settings then stay in force (the golden bytes write the seeds with each setting of the
        // container); the capacity line comes last and wins.
        std::ofstream out(settings);
        out << "Global.OOXMLCompressionWorkers=" << kCompressionWorkers << "\n";
        // Read before setenv below replaces the variable with this workspace's own file;
        // afterwards the caller's path could no longer be found.
        const char* previous = std::getenv("PPTXEXPORT_SETTINGS");
        if (previous != nullptr && *previous != '\0') {
            std::ifstream in(previous);
            // The peek matters: inserting an empty stream buffer writes no characters and so sets
            // failbit on the output, and the capacity line below would then be lost without a
            // message. The added newline keeps that line apart from a last line that has no end.
            if (in && in.peek() != std::ifstream::traits_type::eof()) out << in.rdbuf() << "\n";
        }
        // The stream closes with this block, so the settings are complete on disk before the
        // environment names the file.
        out << "Global.MaxOOXMLMemFileSizeGB=" << kMemoryImageMiB << "\n";
    }
    ::setenv("PPTXEXPORT_SETTINGS", settings.c_str(), 1);
    ::setenv("SOURCE_DATE_EPOCH", "1766431800", 1);
}

Workspace::~Workspace() {
    // The overload with an error code is used because an exception leaving a destructor would end
    // the process; a folder that cannot be removed is left behind.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

// Empties the output folder but keeps the folder itself, as the destinations are built from its
// path. If it cannot be opened, the iterator starts at its end and the loop does nothing.
void Workspace::Clear() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(outputDir_, ec)) fs::remove_all(entry.path(), ec);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Reading the input

constexpr std::int32_t kSpecialInts[] = {
    INT_MIN,
    INT_MAX,
    -1,
    INT_MIN + 1,
    INT_MAX - 1,
    static_cast<std::int32_t>(0xFF000002u),
    3381867,
    3381868,
    -3381867,
    -3381868,
    65535,
    65536,
    1000,
    999,
    1001,
    1440,
    12240,
    15840,
    -32768,
    32767,
    0x00FFFFFF,
    -2,
    -40,
    -41,
    INT_MAX / 100,
    INT_MIN / 100,
    2,
    3,
    4,
    5,
    6,
    0x7FFF0000,
};

// A cursor over the input bytes that never fails: reads past the end give 0 and do not move it, so
// a call cut short still gets all its arguments. It does not own the bytes, which must outlive it.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return pos_ >= size_; }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint16_t U16() {
        // The two reads are separate statements because the order of evaluation inside one
        // expression is not fixed. Bytes 34 12 give 0x1234.
        std::uint16_t lo = Byte();
        std::uint16_t hi = Byte();
        return static_cast<std::uint16_t>(lo | (hi << 8));
    }

    std::uint32_t U32() {
        std::uint32_t v = 0;
        // The lowest byte comes first: 01 02 00 00 gives 0x201, which is 513.
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return v;
    }

    // Small values cost one byte and extreme ones are one byte away as well, so a mutation of a
    // single byte can jump from 5 to INT_MIN.
    std::int32_t Int() {
        const std::uint8_t tag = Byte();
        if (tag < 0x80) return tag;
        switch (tag) {
            case 0x80: return U16();
            case 0x81: return static_cast<std::int16_t>(U16());
            case 0x82: return static_cast<std::int32_t>(U32());
            default: break;
        }
        constexpr std::size_t n = sizeof kSpecialInts / sizeof kSpecialInts[0];
        // The table has 32 entries, so the tags wrap: 0x83 gives entry 0 (INT_MIN), 0x85 gives -1,
        // and 0xA3 is entry 32 modulo 32, INT_MIN again. Adding, removing or moving entries
        // changes what existing inputs mean.
        return kSpecialInts[static_cast<std::size_t>(tag - 0x83) % n];
    }

    std::uint32_t UInt() { return static_cast<std::uint32_t>(Int()); }

    // A string (see the format in the header); nullopt for a null pointer.
    std::optional<std::u16string> String() {
        const std::uint8_t tag = Byte();
        if (tag == 0xFF) return std::nullopt;
        std::u16string s;
        if (tag == 0xFE) {
            // The length is taken in its own statement so that it is read before the repeated
            // unit. FE 00 20 41 00 asks for 0x2000 = 8192 units and gives 4096 times 'A'.
            const std::size_t length = std::min<std::size_t>(static_cast<std::uint16_t>(U16()), kMaxLongString);
            s.assign(length, static_cast<char16_t>(U16()));
        } else if (tag >= 0xF0) {
            // F0 03 61 62 63 gives "abc". Any tag from 0xF0 to 0xFD does the same, and bytes above
            // 0x7F are widened as they are, not rejected.
            const std::size_t length = Byte();
            s.reserve(length);
            for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char16_t>(Byte()));
        } else {
            // Here the tag itself is the length, at most 0xEF = 239 units: 02 61 00 62 00 gives
            // "ab". Units are not checked, so lone surrogates and embedded zeros can reach the
            // library.
            s.reserve(tag);
            for (std::size_t i = 0; i < tag; ++i) s.push_back(static_cast<char16_t>(U16()));
        }
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Everything the caller hands over for one call; released right after it, so a pointer that
// the library kept would be caught by the address sanitizer on its next use.
class Arena {
public:
    template <class T>
    T* Record(std::uint8_t mode) {
        // Only 0xFF gives a null record; any other odd mode fills with 0xFF and any even one with
        // 0. The fill covers the whole record, padding included, and the caller then overwrites
        // the named fields.
        if (mode == 0xFF) return nullptr;
        auto* record = static_cast<T*>(Keep(sizeof(T)));
        std::memset(static_cast<void*>(record), (mode & 1) != 0 ? 0xFF : 0x00, sizeof(T));
        return record;
    }

    template <class T>
    T* Array(std::size_t count) {
        // At least one entry is allocated, so a count of 0 still gives a valid pointer that is not
        // null and differs from the null array case.
        auto* array = static_cast<T*>(Keep(sizeof(T) * std::max<std::size_t>(count, 1)));
        std::memset(static_cast<void*>(array), 0, sizeof(T) * std::max<std::size_t>(count, 1));
        return array;
    }

    const char16_t* Text(const std::optional<std::u16string>& s) {
        if (!s) return nullptr;
        // The copy stays in the arena, so the returned pointer is good until the arena goes. Null
        // stays null, which is not the same argument as an empty string.
        strings_.push_back(*s);
        return strings_.back().c_str();
    }

    unsigned char* Bytes(std::size_t count) {
        // Unlike Record and Array, this leaves the memory uninitialized; the caller must fill the
        // bytes it passes on.
        return static_cast<unsigned char*>(Keep(std::max<std::size_t>(count, 1)));
    }

private:
    void* Keep(std::size_t bytes) {
        // Each block has exactly the requested size and its own allocation, so the address
        // sanitizer can see a read just past a record or array.
        blocks_.emplace_back(new unsigned char[bytes]);
        return blocks_.back().get();
    }

    // A deque, because push_back leaves existing elements where they are. In a vector, growth
    // would move the strings, and a short one held inside its object would leave the pointers from
    // Text dangling.
    std::deque<std::u16string> strings_;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
};

// ---------------------------------------------------------------------------------------------
// Running the calls

// A call is named by its function's place in the header's order (api/functions.h): the byte
// modulo the count of functions.
using api::Function;

// What the harness knows about the document in progress.
enum class Doc { kNone, kNoPackage, kOpen };

// The destination of the last CreateOOXMLDocument.
struct Destination {
    std::string path;             // UTF-8; empty for none
    bool memory = false;          // a memory image copied at the end
    bool verify = false;          // a successful generation leaves a checkable package there
    bool mustNotSucceed = false;  // the destination cannot receive a package
};

class Runner {
public:
    // Keeps references to the input and the workspace, so both must outlive the Runner. One object
    // runs one sequence: Run moves the outcome out, and the state is not reset.
    Runner(const std::uint8_t* data, std::size_t size, const Workspace& workspace, CallHook hook)
        : in_(data, size), workspace_(workspace), hook_(hook) {}

    Outcome Run() {
        // The limits are tested between calls, so the last call may pass the work budget. Each
        // Step makes one exported call, which means at most 400 from the loop plus up to two
        // closing ones.
        workspace_.Clear();
        while (!in_.AtEnd() && outcome_.calls < kMaxCalls && work_ <= kWorkBudget) Step();
        // Ends a document the input left in progress, so that its result is checked too and the
        // library starts the next sequence without one.
        if (doc_ != Doc::kNone) Generate();
        // Nothing may be left behind for the next sequence.
        if (Invoke("GenerateOOXMLDocument after the end", [] { GenerateOOXMLDocument(); })) {
            Violation("GenerateOOXMLDocument", "returned with no document in progress at the end");
        }
        return std::move(outcome_);
    }

private:
    void Violation(const char* call, const std::string& what) {
        // Invoke counts a call before running it, so the number is that of the call just made, the
        // same one the trace prints.
        outcome_.violations.push_back(std::string(call) + " (call " + std::to_string(outcome_.calls) + "): " + what);
    }

    // Runs one exported call: true when it returned, false when it failed with the error value.
    template <class F>
    bool Invoke(const char* name, F&& call) {
        // The hook is switched off on each way out before anything else is done, so that the
        // harness's own strings and messages are not built while a hook such as the allocation
        // injector is armed.
        ++outcome_.calls;
        try {
            Hook(true);
            call();
            Hook(false);
            Trace(name, "returned");
            return true;
        } catch (ZATERR e) {
            Hook(false);
            // Another ZATERR value is a violation, yet the sequence goes on as after any other
            // failure.
            if (e != ZATERR_EXPORT) Violation(name, "threw ZATERR value " + std::to_string(static_cast<unsigned>(e)));
            ++outcome_.errors;
            Trace(name, "ZATERR");
        } catch (...) {
            Hook(false);
            Violation(name, "threw an exception other than ZATERR");
        }
        // A failure in any exported call ends the document, so from here on the model expects
        // functions with a body to fail until the next successful Create.
        doc_ = Doc::kNone;
        return false;
    }

    void Hook(bool entering) const {
        // The hook is optional; RunCallSequence passes null by default.
        if (hook_ != nullptr) hook_(entering);
    }

    // PPTX_FUZZ_TRACE=1 lists the calls on standard error (for reading a crash input).
    void Trace(const char* name, const char* what) const {
        if (trace_) std::fprintf(stderr, "call %d: %s %s\n", outcome_.calls, name, what);
    }

    // A function with a body: without a document it must fail. For the bool functions that
    // report success, a normal return must be true.
    template <class F>
    void Body(const char* name, F&& call) {
        const Doc before = doc_;
        // Only returning without a document is a violation. Failing with one is allowed, since the
        // arguments may be bad, and so is returning while the document has no package.
        if (Invoke(name, call) && before == Doc::kNone) Violation(name, "returned with no document in progress");
    }

    template <class F>
    void BoolBody(const char* name, F&& call) {
        // Starts as true so that a call that throws, and never assigns it, is not reported a
        // second time as returning false.
        bool result = true;
        Body(name, [&] { result = call(); });
        if (!result) Violation(name, "returned false");
    }

    void Spend(long units) { work_ += units; }

    const char16_t* Text(Arena& arena) {
        std::optional<std::u16string> s = in_.String();
        // Strings shorter than 64 units cost nothing here; the longest, 4096 units, costs 64.
        if (s) Spend(static_cast<long>(s->size() / 64));
        return arena.Text(s);
    }

    BorderRecord Border() {
        BorderRecord b;
        // The reads follow the input format field by field. Changing their order, here or in the
        // record builders below, gives existing inputs another meaning.
        b.style = in_.Int();
        b.width = in_.Int();
        b.color = in_.UInt();
        return b;
    }

    // An array argument: the count to pass and the entries (null pointer when mode is 0).
    template <class T>
    std::pair<std::int32_t, T*> ArrayArg(Arena& arena) {
        const std::int32_t count = in_.Int();
        const std::uint8_t mode = in_.Byte();
        // The count is not capped with a null pointer, so 200 arrives as 200. Callers therefore
        // test the pointer before looping over the entries.
        if (mode == 0) return {count, nullptr};
        // A count of 0 or less is passed as it is, with a valid pointer to no entries.
        const std::int32_t passed = std::min(count, kMaxArrayEntries);
        // A count of 200 passes 64 with 64 entries; a count of -5 passes -5 with no entries to
        // fill. The size must not come from the negative value, which would turn into a huge
        // unsigned one.
        const std::size_t n = static_cast<std::size_t>(std::max(passed, 0));
        Spend(static_cast<long>(n));
        return {passed, arena.Array<T>(n)};
    }

    void Step() {
        Arena arena;
        Spend(1);
        // Byte 24 selects the same function as byte 0, so every byte is a valid call. The arena
        // above is destroyed when Step returns, after the call has finished.
        switch (static_cast<Function>(in_.Byte() % api::kFunctionCount)) {
            case Function::kCreateOOXMLDocument: Create(); break;
            case Function::kGenerateOOXMLDocument: Generate(); break;
            case Function::kAddSection: {
                auto* f = arena.Record<_SECTIONFORMAT>(in_.Byte());
                // A null record takes no field bytes from the input; the next byte starts the next
                // call. The other record builders work the same way.
                if (f != nullptr) {
                    f->pageWidth = in_.Int();
                    f->pageHeight = in_.Int();
                }
                Spend(20);  // a slide and its layout
                BoolBody("AddSection", [&] { return AddSection(f); });
                break;
            }
            case Function::kExitSection: Body("ExitSection", [] { ExitSection(); }); break;
            case Function::kSetPageColor: {
                const unsigned int color = in_.UInt();
                Body("SetPageColor", [&] { SetPageColor(color); });
                break;
            }
            case Function::kAddHeader: {
                const auto where = static_cast<_LE_WHEREVISIBLE>(in_.Int());
                // Called through Invoke and not Body, so returning without a document is accepted.
                // The same holds for the footer, exit, end-section and even/odd calls below.
                Invoke("AddHeader", [&] { AddHeader(where); });
                break;
            }
            case Function::kAddFooter: {
                const auto where = static_cast<_LE_WHEREVISIBLE>(in_.Int());
                Invoke("AddFooter", [&] { AddFooter(where); });
                break;
            }
            case Function::kExitHeader: Invoke("ExitHeader", [] { ExitHeader(); }); break;
            case Function::kExitFooter: Invoke("ExitFooter", [] { ExitFooter(); }); break;
            case Function::kSetEndSection: Invoke("SetEndSection", [] { SetEndSection(); }); break;
            case Function::kSetHeaderEvenOdd: {
                const bool evenOdd = (in_.Byte() & 1) != 0;
                Invoke("SetHeaderEvenOdd", [&] { SetHeaderEvenOdd(evenOdd); });
                break;
            }
            case Function::kAddDocInfo: {
                auto* p = arena.Record<_DOCPROPS>(in_.Byte());
                if (p != nullptr) {
                    p->title = Text(arena);
                    p->subject = Text(arena);
                    p->creator = Text(arena);
                    p->keywords = Text(arena);
                    p->description = Text(arena);
                    p->category = Text(arena);
                }
                Body("AddDocInfo", [&] { AddDocInfo(p); });
                break;
            }
            case Function::kAddTextBox: {
                auto* b = arena.Record<_BOX>(in_.Byte());
                if (b != nullptr) {
                    b->border = Border();
                    b->topInset = in_.Int();
                    b->bottomInset = in_.Int();
                    b->rightInset = in_.Int();
                    b->leftInset = in_.Int();
                    b->left = in_.Int();
                    b->top = in_.Int();
                    b->width = in_.Int();
                    b->height = in_.Int();
                    b->orientation = in_.Int();
                    b->fillColor = in_.UInt();
                }
                BoolBody("AddTextBox", [&] { return AddTextBox(b); });
                break;
            }
            case Function::kAddTextBoxFinished: Body("AddTextBoxFinished", [] { AddTextBoxFinished(); }); break;
            case Function::kAddParagraph: {
                auto* p = ParagraphFormat(arena);
                BoolBody("AddParagraph", [&] { return AddParagraph(p); });
                break;
            }
            case Function::kExitParagraph: Body("ExitParagraph", [] { ExitParagraph(); }); break;
            case Function::kAddTextRun: {
                // The text is decoded before the format, each in its own statement, which fixes
                // the order of their bytes in the input.
                const char16_t* text = Text(arena);
                auto* f = CharFormat(arena);
                BoolBody("AddTextRun", [&] { return AddTextRun(text, f); });
                break;
            }
            case Function::kAddTable: {
                auto* f = arena.Record<_TABLEFORMAT>(in_.Byte());
                if (f != nullptr) {
                    auto [count, widths] = ArrayArg<std::int32_t>(arena);
                    for (std::int32_t i = 0; widths != nullptr && i < count; ++i) widths[i] = in_.Int();
                    f->columnCount = count;
                    f->columnWidths = widths;
                }
                Body("AddTable", [&] { AddTable(f); });
                break;
            }
            case Function::kAddTableRow: {
                auto* f = RowFormat(arena);
                Body("AddTableRow", [&] { AddTableRow(f); });
                break;
            }
            case Function::kExitCell: Body("ExitCell", [] { ExitCell(); }); break;
            case Function::kExitTable: Body("ExitTable", [] { ExitTable(); }); break;
            case Function::kAddPicture: {
                auto* f = arena.Record<_PICTUREFORMAT>(in_.Byte());
                if (f != nullptr) {
                    f->left = in_.Int();
                    f->top = in_.Int();
                    f->width = in_.Int();
                    f->height = in_.Int();
                }
                Body("AddPicture", [&] { AddPicture(f); });
                break;
            }
            case Function::kAddPictureStream: PictureStream(arena); break;
            case Function::kAddRuleLine: {
                auto* r = arena.Record<_RuleLine>(in_.Byte());
                if (r != nullptr) {
                    r->lineStyle = in_.Int();
                    r->thickness = in_.Int();
                    r->lineColor = in_.UInt();
                    r->horizontal = in_.Int();
                    r->left = in_.Int();
                    r->top = in_.Int();
                    r->length = in_.Int();
                }
                Body("AddRuleLine", [&] { AddRuleLine(r); });
                break;
            }
        }
    }

    _PARAGRAPHFORMAT* ParagraphFormat(Arena& arena) {
        auto* p = arena.Record<_PARAGRAPHFORMAT>(in_.Byte());
        if (p == nullptr) return nullptr;
        p->flags = in_.UInt();
        p->alignment = in_.Int();
        p->firstIndent = in_.Int();
        p->leftIndent = in_.Int();
        p->rightIndent = in_.Int();
        p->spaceBefore = in_.Int();
        p->spaceAfter = in_.Int();
        p->lineSpacingRule = in_.Int();
        p->lineSpacing = in_.Int();
        p->lineSpacingPercent = in_.Int();
        p->bulletType = in_.Int();
        p->level = in_.Int();
        p->numberingStart = in_.Int();
        p->bulletIndent = in_.Int();
        auto [count, tabs] = ArrayArg<TabStopRecord>(arena);
        for (std::int32_t i = 0; tabs != nullptr && i < count; ++i) {
            tabs[i].position = in_.Int();
            tabs[i].alignment = in_.Int();
        }
        p->tabCount = count;
        p->tabStops = tabs;
        p->bullet = nullptr;
        if (in_.Byte() != 0) {
            // The mode is fixed at 0, so the name field is zeroed and a name shorter than 256
            // units ends in a terminator without one being copied.
            auto* bullet = arena.Record<BulletRecord>(0);
            // The in-place name; one of 256 units or more fills the field without a terminator.
            std::optional<std::u16string> name = in_.String();
            if (name) {
                const std::size_t n = std::min<std::size_t>(name->size(), 256);
                std::copy_n(name->begin(), n, bullet->fontName);
            }
            bullet->character = in_.Byte();
            bullet->fontNamePointer = Text(arena);
            p->bullet = bullet;
        }
        return p;
    }

    _CHARFORMAT* CharFormat(Arena& arena) {
        auto* f = arena.Record<_CHARFORMAT>(in_.Byte());
        if (f == nullptr) return nullptr;
        f->flags = in_.UInt();
        f->size = in_.Int();
        f->style = in_.Int();
        f->underline = in_.Int();
        f->strike = in_.Int();
        f->baselineShift = in_.Int();
        f->color = in_.UInt();
        f->spacing = in_.Int();
        f->horizontalScale = in_.Int();
        f->direction = in_.Int();
        f->faceName = Text(arena);
        f->pitchAndFamily = in_.Int();
        f->effects = in_.Int();
        f->localeId = in_.UInt();
        f->hasPanose = in_.Byte();
        // The panose bytes are in the input only when the flag is set; otherwise the field keeps
        // the record's fill, 0 or 0xFF.
        if (f->hasPanose != 0) {
            for (std::uint8_t& b : f->panose) b = in_.Byte();
        }
        return f;
    }

    _TABLEROWFORMAT* RowFormat(Arena& arena) {
        auto* f = arena.Record<_TABLEROWFORMAT>(in_.Byte());
        if (f == nullptr) return nullptr;
        f->rowIndex = in_.Int();
        f->rowHeight = in_.Int();
        auto [count, cells] = ArrayArg<TableCellRecord>(arena);
        for (std::int32_t i = 0; cells != nullptr && i < count; ++i) {
            TableCellRecord& c = cells[i];
            c.firstRow = in_.Int();
            c.lastRow = in_.Int();
            c.firstColumn = in_.Int();
            c.lastColumn = in_.Int();
            c.column = in_.Int();
            c.cellAnchor = in_.Int();
            c.topBorder = Border();
            c.bottomBorder = Border();
            c.leftBorder = Border();
            c.rightBorder = Border();
            c.fillColor = in_.UInt();
            c.textDirection = in_.Int();
            c.marginTop = in_.Int();
            c.marginBottom = in_.Int();
            c.marginRight = in_.Int();
            c.marginLeft = in_.Int();
            // A range adds up to as many cells as it spans (the grid bounds it in the library).
            const long long span = static_cast<long long>(c.lastColumn) - c.firstColumn + 1;
            // Columns 3 to 7 cost 5, a reversed range costs 1, and INT_MIN to INT_MAX costs 64.
            // The span is computed in 64 bits because that last difference does not fit in an int.
            Spend(static_cast<long>(std::clamp<long long>(span, 1, kMaxArrayEntries)));
        }
        f->cellCount = count;
        f->cellRecords = cells;
        return f;
    }

    void PictureStream(Arena& arena) {
        const std::uint32_t requested = in_.UInt();
        // Mode 0 passes a null pointer with the requested size unchanged, 1 takes the bytes from
        // the input, 2 generates noise from a seed and 3 sends zeros. Large pictures thus need
        // only a few input bytes.
        const std::uint8_t mode = in_.Byte() % 4;
        const auto format = static_cast<IMF_FORMAT>(in_.Int());
        unsigned char* data = nullptr;
        unsigned long size = requested;
        if (mode != 0) {
            // The caller's buffer always holds the count it passes.
            const std::size_t n = std::min<std::size_t>(requested, kMaxPictureBytes);
            // An int of -1 becomes 4294967295 as unsigned and is cut to 262144 bytes, which costs
            // 256 work units.
            data = arena.Bytes(n);
            size = static_cast<unsigned long>(n);
            // The low bit is forced on because xorshift never leaves a state of 0. The seed is
            // read in modes 1 and 3 too, so the four bytes are always part of the format.
            std::uint32_t state = in_.U32() | 1u;  // xorshift: incompressible bytes
            for (std::size_t i = 0; i < n; ++i) {
                if (mode == 1) {
                    data[i] = in_.Byte();
                } else if (mode == 2) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    data[i] = static_cast<unsigned char>(state);
                } else {
                    data[i] = 0;
                }
            }
            Spend(static_cast<long>(n / 1024));
        }
        Body("AddPictureStream", [&] { AddPictureStream(data, size, format); });
    }

    void Create() {
        // Picks one of eight destinations and notes what each must lead to: expectFalse is tested
        // right after the call, while the Destination flags wait for Generate.
        const std::uint8_t target = in_.Byte() % 8;
        const int unused = in_.Int();
        const std::string& out = workspace_.outputDir();
        Destination d;
        bool nullPath = false;
        bool expectFalse = false;
        switch (target) {
            case 0: d = {out + "/out*.pptx", true, true, false}; break;
            case 1: d = {out + "/out.pptx", false, true, false}; break;
            case 2: nullPath = expectFalse = true; break;
            case 3: expectFalse = true; break;
            case 4:
                d = {out + "/missing/out.pptx", false, false, false};
                expectFalse = true;
                break;
            // Creating may return true for the folder itself, so the check is made at the end: no
            // generation may report success there.
            case 5: d = {out, true, false, true}; break;
            case 6: d = {"/dev/null", true, false, false}; break;
            default: {
                // A file named by the input: printable ASCII without '/', at most 64 characters.
                std::optional<std::u16string> s = in_.String();
                std::string name;
                for (char16_t c : s.value_or(u"")) {
                    if (name.size() == 64) break;
                    // The replacement of '/' keeps the file inside the output folder: "a/b"
                    // becomes "a_b". Control characters and units outside ASCII become '_' as
                    // well.
                    name.push_back(c >= 0x20 && c < 0x7F && c != '/' ? static_cast<char>(c) : '_');
                }
                const bool folder = name.empty() || name == "." || name == "..";
                // An empty name, "." and ".." all lead to a folder, which cannot receive a package
                // and is not verified. Of the other names, one with '*' counts as a memory image,
                // like "out*.pptx" above.
                d = {out + "/" + name, folder || name.find('*') != std::string::npos, !folder, folder};
                break;
            }
        }
        // An earlier document of the same sequence may have left a package at this path, which
        // would upset the checks in Generate. Only verified targets are removed, so the output
        // folder and /dev/null are not touched.
        if (d.verify) {
            std::error_code ec;
            fs::remove(d.path, ec);
        }
        const std::u16string path16(d.path.begin(), d.path.end());  // ASCII
        const char16_t* path = nullPath ? nullptr : path16.c_str();
        bool result = false;
        if (Invoke("CreateOOXMLDocument", [&] { result = CreateOOXMLDocument(path, unused); })) {
            // A false result still leaves a document in progress, but one without a package. Calls
            // with a body may then return, while a later generation must not return true.
            doc_ = result ? Doc::kOpen : Doc::kNoPackage;
            if (result && expectFalse)
                Violation("CreateOOXMLDocument", "returned true for destination '" + d.path + "'");
        }
        destination_ = d;
    }

    void Generate() {
        // Saved first, because Invoke clears the state when the call throws, and it is cleared
        // below in any case: the document is over whatever the result.
        const Doc before = doc_;
        bool result = false;
        const bool returned = Invoke("GenerateOOXMLDocument", [&] { result = GenerateOOXMLDocument(); });
        doc_ = Doc::kNone;
        if (before == Doc::kNone) {
            if (returned) Violation("GenerateOOXMLDocument", "returned with no document in progress");
            return;
        }
        const Destination& d = destination_;
        if (!returned || !result) {
            ++outcome_.generateFailures;
            std::error_code ec;
            // Create removed any older file, so one that exists now was written by this
            // generation. A destination written directly may hold a partial file after a failure
            // and is not checked.
            if (d.memory && d.verify && fs::exists(d.path, ec)) {
                Violation("GenerateOOXMLDocument", "a memory image that was not delivered touched " + d.path);
            }
            return;
        }
        if (before == Doc::kNoPackage) Violation("GenerateOOXMLDocument", "returned true without an open package");
        if (d.mustNotSucceed) Violation("GenerateOOXMLDocument", "returned true for destination '" + d.path + "'");
        if (!d.verify) return;
        // The package checker with its default options, fast enough for every input: structure,
        // content types, relationships, root elements and the strict profile's errors; no schemas,
        // no image signatures, and no table rules (they depend on the tables the input describes).
        const std::vector<std::string> problems = check::CheckPackageFile(d.path, {}).problems;
        // Each problem becomes its own violation, and the package counts as verified only when
        // there is none.
        for (const std::string& p : problems) Violation("GenerateOOXMLDocument", "returned true, but " + p);
        if (problems.empty()) ++outcome_.packagesVerified;
    }

    Input in_;
    const Workspace& workspace_;
    const CallHook hook_;
    Outcome outcome_;
    Doc doc_ = Doc::kNone;
    Destination destination_;
    long work_ = 0;
    const bool trace_ = std::getenv("PPTX_FUZZ_TRACE") != nullptr;
};

}  // namespace

Outcome RunCallSequence(const std::uint8_t* data, std::size_t size, const Workspace& workspace, CallHook hook) {
    // A new Runner for each sequence starts with fresh state; what carries over is the library's
    // own state, the environment and the workspace folder.
    return Runner(data, size, workspace, hook).Run();
}

}  // namespace pptx::fuzz
