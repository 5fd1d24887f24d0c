/*
 * Replay walks the layout's sections and their content, and Driver turns each item into nested
 * open, fill and close calls on the library. Where is the state they share: both move it to the
 * value about to be replayed before they make a call, and Driver::Call renders it when that call
 * throws. Exceptions become CallFailure in Call, while a false return from creating or generating
 * the document is tested in Replay. The library calls take no document handle, so their order is
 * what places a run in its paragraph, a paragraph in its box and a box in its section.
 */
#include "driver.h"

#include <new>
#include <utility>
#include <variant>

#include "text.h"

namespace pptx::replay {

// The base class is initialised before the members, so what() is built from `call` and `reason`
// while they still hold their text. The path is left out of what() and has to be asked for with
// path().
CallFailure::CallFailure(std::string call, std::string path, std::string reason)
    : std::runtime_error(call + ": " + reason),
      call_(std::move(call)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

namespace {

// The JSON path of what is being replayed, kept as indexes and rendered only for a message.
struct Where {
    std::size_t section = 0, content = 0, row = 0, cell = 0, paragraph = 0, run = 0;
    // The order matters: str() compares depths with >=, so a deeper level must come later. Indexes
    // below the current depth may be stale, and the depth hides them.
    enum Depth { kDocument, kSection, kContent, kRow, kCell, kParagraph, kRun } depth = kDocument;
    // Separates a paragraph in a table cell from one directly in a text box, as both have the
    // depth kParagraph.
    bool inCell = false;

    // For section 0, content 2, row 1, cell 3 and paragraph 0 in a cell, the result is
    // /sections/0/content/2/rows/1/cellRecords/3/paragraphs/0. With inCell false the row and cell
    // parts drop out, whatever their indexes hold.
    std::string str() const {
        if (depth == kDocument) return "/";
        std::string s = "/sections/" + std::to_string(section);
        if (depth >= kContent) s += "/content/" + std::to_string(content);
        if (inCell && depth >= kRow) s += "/rows/" + std::to_string(row);
        if (inCell && depth >= kCell) s += "/cellRecords/" + std::to_string(cell);
        if (depth >= kParagraph) s += "/paragraphs/" + std::to_string(paragraph);
        if (depth >= kRun) s += "/runs/" + std::to_string(run);
        return s;
    }
};

class Driver {
public:
    explicit Driver(Where& where) : where_(where) {}

    // Runs one exported function; its error value becomes a CallFailure naming the call and the
    // JSON path.
    template <class Body>
    auto Call(const char* name, Body&& body) {
        // The body's result is passed on unexamined, so a caller that cares about a false return
        // must test it. The path is rendered at the moment of the throw, which is why `where_` has
        // to be set before Call.
        try {
            return body();
        } catch (ZATERR error) {
            // std::bad_alloc derives from std::exception, so its handler must stand before the
            // general one to keep its own message.
            throw CallFailure(name, where_.str(), "the library threw its error value 0x" + Hex(error));
        } catch (const std::bad_alloc&) {
            throw CallFailure(name, where_.str(), "out of memory");
        } catch (const std::exception& e) {
            throw CallFailure(name, where_.str(), std::string("unexpected exception: ") + e.what());
        } catch (...) {
            throw CallFailure(name, where_.str(), "unexpected exception");
        }
    }

    // Used for text boxes and for cells; `containerDepth` says which of them the paragraphs belong
    // to.
    void Paragraphs(const std::vector<LayoutParagraph>& paragraphs, Where::Depth containerDepth) {
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const LayoutParagraph& p = paragraphs[i];
            where_.depth = Where::kParagraph;
            where_.paragraph = i;
            // The format is copied so that its pointers can be set to the layout's own arrays
            // without changing the const layout. Those arrays and the local `bullet` outlive the
            // AddParagraph call.
            _PARAGRAPHFORMAT format = p.format;
            format.tabStops = p.tabStops.empty() ? nullptr : p.tabStops.data();
            BulletRecord bullet{};
            if (p.bullet) {
                bullet = *p.bullet;
                bullet.fontNamePointer = p.bulletFontNamePointer ? p.bulletFontNamePointer->c_str() : nullptr;
                format.bullet = &bullet;
            }
            Call("AddParagraph", [&] { return AddParagraph(&format); });
            for (std::size_t r = 0; r < p.runs.size(); ++r) {
                const LayoutRun& run = p.runs[r];
                where_.depth = Where::kRun;
                where_.run = r;
                _CHARFORMAT charFormat = run.format;
                charFormat.faceName = run.faceName ? run.faceName->c_str() : nullptr;
                const char16_t* text = run.text ? run.text->c_str() : nullptr;
                Call("AddTextRun", [&] { return AddTextRun(text, &charFormat); });
            }
            // The runs left the depth at kRun; without this step a failing ExitParagraph would be
            // reported at the last run.
            where_.depth = Where::kParagraph;
            Call("ExitParagraph", [] { ExitParagraph(); });
        }
        // The caller's closing call, AddTextBoxFinished or ExitCell, is then reported at the
        // container and not at its last paragraph.
        where_.depth = containerDepth;
    }

    void Content(const LayoutTextBox& item) {
        _BOX box = item.box;
        Call("AddTextBox", [&] { return AddTextBox(&box); });
        Paragraphs(item.paragraphs, Where::kContent);
        Call("AddTextBoxFinished", [] { AddTextBoxFinished(); });
    }

    void Content(const LayoutTable& item) {
        _BOX box = item.box;
        Call("AddTextBox", [&] { return AddTextBox(&box); });
        _TABLEFORMAT format{};
        // The count is taken from the widths themselves, so it agrees with the array passed beside
        // it; a table without widths passes 0 and a null pointer.
        format.columnCount = static_cast<std::int32_t>(item.columnWidths.size());
        format.columnWidths = item.columnWidths.empty() ? nullptr : item.columnWidths.data();
        Call("AddTable", [&] { AddTable(&format); });
        // Stays set for all rows, so that failures in AddTableRow and in the cells' paragraphs
        // name their row.
        where_.inCell = true;
        for (std::size_t r = 0; r < item.rows.size(); ++r) {
            const LayoutRow& row = item.rows[r];
            where_.depth = Where::kRow;
            where_.row = r;
            _TABLEROWFORMAT rowFormat = row.format;
            rowFormat.cellRecords = row.cellRecords.empty() ? nullptr : row.cellRecords.data();
            Call("AddTableRow", [&] { AddTableRow(&rowFormat); });
            // The opened cells stand on the stack with the first one innermost: fill them in order.
            for (const LayoutOpenCell& cell : row.openCells) {
                where_.depth = Where::kCell;
                // The index in the row's cellRecords, not the position in openCells: if records 0
                // and 2 are opened, the second one is reported as cellRecords/2.
                where_.cell = cell.record;
                Paragraphs(cell.paragraphs, Where::kCell);
                Call("ExitCell", [] { ExitCell(); });
            }
        }
        // Both are reset before the closing calls, which belong to the content item and not to the
        // last cell.
        where_.inCell = false;
        where_.depth = Where::kContent;
        Call("ExitTable", [] { ExitTable(); });
        Call("AddTextBoxFinished", [] { AddTextBoxFinished(); });
    }

    // `item.image` is dereferenced without a test, so the layout must hold a loaded image for each
    // picture. The stream follows AddPicture, inside the same text box.
    void Content(const LayoutPicture& item) {
        _BOX box = item.box;
        Call("AddTextBox", [&] { return AddTextBox(&box); });
        _PICTUREFORMAT format = item.format;
        Call("AddPicture", [&] { AddPicture(&format); });
        // The library stores the bytes unchanged and does not keep the pointer.
        auto* bytes = const_cast<unsigned char*>(item.image->bytes.data());
        const auto size = static_cast<unsigned long>(item.image->bytes.size());
        Call("AddPictureStream", [&] { AddPictureStream(bytes, size, item.imageFormat); });
        Call("AddTextBoxFinished", [] { AddTextBoxFinished(); });
    }

    // Unlike the other content, a rule line is a single call with no text box around it.
    void Content(const LayoutRuleLine& item) {
        _RuleLine line = item.line;
        Call("AddRuleLine", [&] { AddRuleLine(&line); });
    }

private:
    static std::string Hex(ZATERR error) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string s(8, '0');
        auto v = static_cast<std::uint32_t>(error);
        // Fills the digits from the right, four bits at a time: 0x1F puts F at index 7 and 1 at
        // index 6, giving 0000001F. The unsigned type makes the shift bring in zeros for a
        // negative value too.
        for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        return s;
    }

    Where& where_;
};

}  // namespace

void Replay(const Layout& layout, const std::filesystem::path& target, const std::filesystem::path& shownTarget,
            const ProgressCallback& progress) {
    Where where;
    Driver driver(where);
    const std::u16string path = Utf16FromPath(target);
    if (!driver.Call("CreateOOXMLDocument", [&] { return CreateOOXMLDocument(path.c_str(), 0); })) {
        throw CallFailure("CreateOOXMLDocument", "/",
                          "returned false: cannot open " + shownTarget.string() + " for writing");
    }
    if (layout.document.present) {
        const auto& p = layout.document.properties;
        // Takes the optional by reference, so the pointer leads into the layout and stays valid
        // for AddDocInfo. An absent property becomes a null pointer, an empty one a pointer to an
        // empty string.
        auto pointer = [](const std::optional<std::u16string>& s) { return s ? s->c_str() : nullptr; };
        _DOCPROPS props{pointer(p[0]), pointer(p[1]), pointer(p[2]), pointer(p[3]), pointer(p[4]), pointer(p[5])};
        driver.Call("AddDocInfo", [&] { AddDocInfo(&props); });
    }
    for (std::size_t s = 0; s < layout.sections.size(); ++s) {
        const LayoutSection& section = layout.sections[s];
        where.section = s;
        where.depth = Where::kSection;
        _SECTIONFORMAT format = section.format;
        driver.Call("AddSection", [&] { return AddSection(&format); });
        if (section.pageColor) driver.Call("SetPageColor", [&] { SetPageColor(*section.pageColor); });
        for (std::size_t c = 0; c < section.content.size(); ++c) {
            where.content = c;
            where.depth = Where::kContent;
            // The type held by the variant selects the Content overload, so a new kind of content
            // needs an overload before this compiles.
            std::visit([&](const auto& item) { driver.Content(item); }, section.content[c]);
        }
        where.depth = Where::kSection;
        driver.Call("ExitSection", [] { ExitSection(); });
        // Runs outside Call, so an exception from the callback leaves Replay unchanged. With three
        // sections it receives 1, 2 and 3; an empty function is skipped.
        if (progress) progress(s + 1);
    }
    where.depth = Where::kDocument;
    if (!driver.Call("GenerateOOXMLDocument", [] { return GenerateOOXMLDocument(); })) {
        throw CallFailure("GenerateOOXMLDocument", "/",
                          "returned false: the package could not be delivered to " + shownTarget.string());
    }
}

}  // namespace pptx::replay
