/*
 * Prepares a fixed script of exported calls and plays it back one call at a time. The constructor
 * fills every record, string and picture buffer the calls need, keeps them in the object's deques,
 * and queues closures holding pointers to them. Run then makes the calls in queue order, with a
 * hook around each, and depends on the first step being the creation and the last the generation.
 * The object must therefore outlive its steps and stay at one address. Separately,
 * LiveCompressionWorkers counts threads by name, so that a test can tell whether any outlived a
 * call.
 */
#include "realistic_document.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "calls/document_calls.h"

namespace pptx::faults {

namespace {

// A dark outline, insets not written, no fill.
_BOX MakeBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return calls::Box({left, top, width, height}, {0, 20, 0x00404040u}, PPTXEXPORT_INSET_NOT_WRITTEN,
                      PPTXEXPORT_INSET_NOT_WRITTEN, PPTXEXPORT_NO_FILL);
}

// Centred on a light grey fill, a hairline on every side.
TableCellRecord MakeCell(std::int32_t firstRow, std::int32_t lastRow, std::int32_t firstColumn,
                         std::int32_t lastColumn) {
    // Both ends of each range are included: (0, 1, 2, 2) covers rows 0 and 1 of column 2.
    return calls::Cell(firstRow, lastRow, firstColumn, lastColumn, {0, 10, 0}, 0x00F0F0F0u, 1);
}

}  // namespace

// The returned pointer stays valid for the object's life because push_back on a deque never moves
// the elements already there. In a vector, growth would move short strings together with their
// characters and leave earlier pointers dangling.
const char16_t* RealisticDocument::Text(const std::u16string& s) {
    texts_.push_back(s);
    return texts_.back().c_str();
}

// Only the pointer to the name is kept, so it must outlive the steps; the callers here pass
// literals.
void RealisticDocument::Add(const char* name, std::function<bool()> call) {
    steps_.push_back({name, std::move(call)});
}

// Plain functions returning void land here, since they cannot convert to std::function<bool()>.
// The wrapper returns true once the call comes back, so only an exception marks such a step as
// failed.
void RealisticDocument::Add(const char* name, void (*call)()) {
    Add(name, std::function<bool()>([call] {
            call();
            return true;
        }));
}

// Each char of path becomes one char16_t without decoding, so only an ASCII path arrives
// unchanged. The order of the Add calls below is the order of the exported calls.
RealisticDocument::RealisticDocument(const std::string& path, std::size_t pictureBytes, int pictures)
    : path_(path.begin(), path.end()) {
    // Formats shared by several runs.
    _CHARFORMAT& body = chars_.emplace_back();
    // The reference holds while chars_ grows, as with the other deques. Most runs point at this
    // one record, and spaceRun and rtl start as copies of it, so a change here reaches them too.
    body.flags = PPTX_CF_SIZE | PPTX_CF_COLOR | PPTX_CF_LOCALE;
    body.size = 1800;
    body.color = 0x00202020u;
    body.faceName = Text(u"Calibri");
    body.pitchAndFamily = 34;
    body.localeId = 0x0409;
    _CHARFORMAT& fancy = chars_.emplace_back();
    fancy.flags = PPTX_CF_SIZE | PPTX_CF_STYLE | PPTX_CF_UNDERLINE | PPTX_CF_STRIKE | PPTX_CF_BASELINE |
                  PPTX_CF_SPACING | PPTX_CF_LOCALE;
    fancy.size = 2400;
    fancy.style = 3;
    fancy.underline = 2;
    fancy.strike = 1;
    fancy.baselineShift = 3;
    fancy.spacing = -20;
    fancy.horizontalScale = 1100;
    fancy.faceName = Text(u"Times New Roman");
    fancy.pitchAndFamily = -1;
    fancy.effects = 0x02;
    fancy.localeId = 0x040C;
    fancy.hasPanose = 1;
    const std::uint8_t panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
    // Copies exactly ten bytes, the size of the local array, so the record's field must have at
    // least that many.
    std::memcpy(fancy.panose, panose, sizeof panose);

    // Must stay the first step, because Run takes index 0 for the creation. path_ is read through
    // this when the step runs, one reason why the object cannot be copied.
    Add("CreateOOXMLDocument", [this] { return CreateOOXMLDocument(path_.c_str(), 0); });
    docProps_ = {Text(u"Quarterly report"),     Text(u"Results"), Text(u"Engine"), Text(u"report; q3"),
                 Text(u"A realistic document"), Text(u"Reports")};
    Add("AddDocInfo", [this] {
        AddDocInfo(&docProps_);
        return true;
    });

    // Page 1: a heading box, a bulleted list with tabs, a table with merged cells, a picture,
    // two rule lines.
    _SECTIONFORMAT* page1 = &sections_.emplace_back(calls::Page(15840, 12240));
    // The pointer is captured by value; a captured reference to the local variable would dangle
    // once the constructor returns.
    Add("AddSection", [page1] { return AddSection(page1); });
    Add("SetPageColor", [] {
        SetPageColor(0x00FFF8F0u);
        return true;
    });

    _BOX* heading = &boxes_.emplace_back(MakeBox(720, 360, 14400, 1080));
    // Replaces the "no fill" that MakeBox put in. The step reads the record only when it runs, so
    // fields may be set at any point before that.
    heading->fillColor = 0x00E0F0FFu;
    _PARAGRAPHFORMAT* centred = &paragraphs_.emplace_back();
    centred->flags = PF_ALIGNMENT | PF_SPACEBEFORE | PF_SPACEAFTER | PF_LINESPACING;
    centred->alignment = 2;
    centred->spaceBefore = 120;
    centred->spaceAfter = 240;
    centred->lineSpacingRule = 5;
    centred->lineSpacingPercent = 110;
    // Pointers for the lambdas to capture: capturing fancy or body by value would copy the whole
    // record into each closure.
    _CHARFORMAT* fancyRun = &fancy;
    _CHARFORMAT* bodyRun = &body;
    Add("AddTextBox", [heading] { return AddTextBox(heading); });
    Add("AddParagraph", [centred] { return AddParagraph(centred); });
    // Covers characters that XML must escape, accented letters, and U+1F4C8, which takes two
    // UTF-16 units (D83D DCC8).
    const char16_t* title = Text(u"Quarterly report & <summary> \u00e9\u00e8 \U0001F4C8");
    Add("AddTextRun", [title, fancyRun] { return AddTextRun(title, fancyRun); });
    const char16_t* space = Text(u" ");
    _CHARFORMAT* spaceRun = &chars_.emplace_back(body);
    Add("AddTextRun", [space, spaceRun] { return AddTextRun(space, spaceRun); });
    const char16_t* subtitle = Text(u"third quarter");
    Add("AddTextRun", [subtitle, bodyRun] { return AddTextRun(subtitle, bodyRun); });
    Add("ExitParagraph", ExitParagraph);
    Add("AddTextBoxFinished", AddTextBoxFinished);

    _BOX* list = &boxes_.emplace_back(MakeBox(720, 1800, 6480, 4320));
    list->orientation = 0;
    std::vector<TabStopRecord>& tabs = tabs_.emplace_back(std::vector<TabStopRecord>{{1440, 0, 0}, {4320, 3, 0}});
    // The inline name is left empty; the font is named through fontNamePointer below. All three
    // items share this one record.
    bullet_.fontName[0] = u'\0';
    bullet_.character = 0xB7;
    bullet_.fontNamePointer = Text(u"Symbol");
    for (int i = 0; i < 3; ++i) {
        _PARAGRAPHFORMAT* item = &paragraphs_.emplace_back();
        item->flags = PF_BULLET | PF_LEFTINDENT | PF_FIRSTINDENT | PF_SPACEBEFORE;
        // Items 0 and 1 use type 1 and item 2 uses type 2, while the level rises 0, 1, 2.
        // numberingStart is set on all three alike.
        item->bulletType = i == 2 ? 2 : 1;
        item->numberingStart = 3;
        item->level = i;
        item->leftIndent = 720;
        item->firstIndent = -360;
        item->bulletIndent = -360;
        item->spaceBefore = 60;
        // Points into the vector held by tabs_, so that vector must not be resized after this.
        item->tabStops = tabs.data();
        item->tabCount = static_cast<std::int32_t>(tabs.size());
        item->bullet = &bullet_;
        // The box is opened before the first item only and closed after the loop, so all three
        // paragraphs share it.
        if (i == 0) Add("AddTextBox", [list] { return AddTextBox(list); });
        Add("AddParagraph", [item] { return AddParagraph(item); });
        const char16_t* text = Text(i == 1 ? u"Revenue\t12.4\tup" : u"Costs line with a break");
        Add("AddTextRun", [text, bodyRun] { return AddTextRun(text, bodyRun); });
        Add("AddTextRun", [text, fancyRun] { return AddTextRun(text, fancyRun); });
        Add("ExitParagraph", ExitParagraph);
    }
    Add("AddTextBoxFinished", AddTextBoxFinished);

    // A 3 x 3 table: row 0 has a cell spanning two columns and one spanning two rows.
    _BOX* tableBox = &boxes_.emplace_back(MakeBox(7920, 1800, 7200, 2880));
    std::vector<std::int32_t>& widths = widths_.emplace_back(std::vector<std::int32_t>{2400, 2400, 2400});
    _TABLEFORMAT* table = &tables_.emplace_back(calls::Table(widths));
    Add("AddTextBox", [tableBox] { return AddTextBox(tableBox); });
    Add("AddTable", [table] {
        AddTable(table);
        return true;
    });
    std::vector<TableCellRecord>& row0 =
        cells_.emplace_back(std::vector<TableCellRecord>{MakeCell(0, 0, 0, 1), MakeCell(0, 1, 2, 2)});
    // The last record repeats the cell that row 0 began, with the same range, so the row still
    // describes all three columns.
    std::vector<TableCellRecord>& row1 = cells_.emplace_back(
        std::vector<TableCellRecord>{MakeCell(1, 1, 0, 0), MakeCell(1, 1, 1, 1), MakeCell(0, 1, 2, 2)});
    std::vector<TableCellRecord>& row2 = cells_.emplace_back(
        std::vector<TableCellRecord>{MakeCell(2, 2, 0, 0), MakeCell(2, 2, 1, 1), MakeCell(2, 2, 2, 2)});
    row1[1].fillColor = PPTXEXPORT_NO_FILL;
    row2[0].textDirection = 5;
    const std::vector<TableCellRecord>* rows[] = {&row0, &row1, &row2};
    // Cells that get text in each row. Row 1 has three records but only two are filled, as its
    // third continues the cell from row 0; that makes seven ExitCell steps in all.
    const int opened[] = {2, 2, 3};
    _PARAGRAPHFORMAT* cellPara = &paragraphs_.emplace_back();
    for (int r = 0; r < 3; ++r) {
        _TABLEROWFORMAT* row = &rows_.emplace_back(calls::Row(r, r == 2 ? 0 : 600, *rows[r]));
        Add("AddTableRow", [row] {
            AddTableRow(row);
            return true;
        });
        for (int c = 0; c < opened[r]; ++c) {
            // The letter follows the grid position, not the count of cells: row 0 gives A and B,
            // row 1 D and E, row 2 G, H and I.
            const char16_t* text = Text(u"cell " + std::u16string(1, static_cast<char16_t>(u'A' + r * 3 + c)));
            Add("AddParagraph", [cellPara] { return AddParagraph(cellPara); });
            Add("AddTextRun", [text, bodyRun] { return AddTextRun(text, bodyRun); });
            Add("ExitParagraph", ExitParagraph);
            // No step opens a cell; this call alone marks where one ends and the next begins.
            Add("ExitCell", ExitCell);
        }
    }
    Add("ExitTable", ExitTable);
    Add("AddTextBoxFinished", AddTextBoxFinished);

    // The state must not start at zero, which xorshift would never leave. It runs on from picture
    // to picture, since starting again would make them identical, and the fixed start gives the
    // same bytes in every run.
    std::uint32_t state = 0x9E3779B9u;  // xorshift: incompressible picture bytes
    for (int p = 0; p < pictures; ++p) {
        std::vector<unsigned char>& bytes = pictures_.emplace_back(pictureBytes);
        for (unsigned char& b : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            b = static_cast<unsigned char>(state);
        }
        // Pictures stand 2000 apart. Seven fit the page width of 15840 (720 + 2000 * 6 + 1440 =
        // 14160); an eighth would end at 16160.
        _BOX* pictureBox = &boxes_.emplace_back(MakeBox(720 + 2000 * p, 6480, 1440, 1440));
        _PICTUREFORMAT* picture = &pictureFormats_.emplace_back(calls::Picture({720 + 2000 * p, 6480, 1440, 1440}));
        // The format goes by index, PNG, JPEG, BMP and round again, while the bytes are noise in
        // each case. The default two pictures never reach BMP.
        const IMF_FORMAT format = p % 3 == 0 ? IMF_FORMAT_PNG : (p % 3 == 1 ? IMF_FORMAT_JPEG : IMF_FORMAT_BMP);
        unsigned char* data = bytes.data();
        const unsigned long size = static_cast<unsigned long>(bytes.size());
        Add("AddTextBox", [pictureBox] { return AddTextBox(pictureBox); });
        Add("AddPicture", [picture] {
            AddPicture(picture);
            return true;
        });
        Add("AddPictureStream", [data, size, format] {
            AddPictureStream(data, size, format);
            return true;
        });
        Add("AddTextBoxFinished", AddTextBoxFinished);
    }
    // The first picture once more: the same bytes share its media part.
    if (pictures > 0) {
        // Placed outside any text box, unlike those in the loop, and passed as PNG because picture
        // 0 was. The check above is needed since front() on an empty deque is undefined.
        _PICTUREFORMAT* again = &pictureFormats_.emplace_back(calls::Picture({720, 8640, 1440, 1440}));
        unsigned char* data = pictures_.front().data();
        const unsigned long size = static_cast<unsigned long>(pictures_.front().size());
        Add("AddPicture", [again] {
            AddPicture(again);
            return true;
        });
        Add("AddPictureStream", [data, size] {
            AddPictureStream(data, size, IMF_FORMAT_PNG);
            return true;
        });
    }

    _RuleLine* across = &rules_.emplace_back(calls::RuleLine(3, 20, PPTXEXPORT_LINE_BLACK, true, 720, 1620, 14400));
    _RuleLine* down = &rules_.emplace_back(calls::RuleLine(5, 10, 0x000000FFu, false, 7560, 1800, 4320));
    Add("AddRuleLine", [across] {
        AddRuleLine(across);
        return true;
    });
    Add("AddRuleLine", [down] {
        AddRuleLine(down);
        return true;
    });
    Add("ExitSection", ExitSection);

    // Page 2: a vertical text box and a header call that does nothing.
    _SECTIONFORMAT* page2 = &sections_.emplace_back(calls::Page(12240, 15840));
    Add("AddSection", [page2] { return AddSection(page2); });
    Add("AddHeader", [] {
        AddHeader(LE_WHEREVISIBLE_ALL);
        return true;
    });
    Add("ExitHeader", ExitHeader);
    _BOX* vertical = &boxes_.emplace_back(MakeBox(1440, 1440, 2880, 7200));
    vertical->orientation = 5;
    _PARAGRAPHFORMAT* plain = &paragraphs_.emplace_back();
    const char16_t* last = Text(u"Page two, right to left: \u05e9\u05dc\u05d5\u05dd");
    _CHARFORMAT* rtl = &chars_.emplace_back(body);
    rtl->direction = 2;
    // Adds to the size, colour and locale flags copied from body; a plain assignment would drop
    // them.
    rtl->flags |= PPTX_CF_FONTSCALE;
    rtl->horizontalScale = 900;
    Add("AddTextBox", [vertical] { return AddTextBox(vertical); });
    Add("AddParagraph", [plain] { return AddParagraph(plain); });
    Add("AddTextRun", [last, rtl] { return AddTextRun(last, rtl); });
    Add("ExitParagraph", ExitParagraph);
    Add("AddTextBoxFinished", AddTextBoxFinished);
    Add("ExitSection", ExitSection);
    // Must stay the last step: Run finds the generation by its position, not by its name.
    Add("GenerateOOXMLDocument", [] { return GenerateOOXMLDocument(); });
}

// Only an exception ends the run early. A step that returns false does not stop it, and the value
// is kept only for the first and last steps. failedStep means something only when threw is true.
RealisticDocument::Result RealisticDocument::Run(const std::function<void(bool)>& hook) const {
    Result result;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const Step& step = steps_[i];
        const bool isCreate = i == 0;
        const bool isGenerate = i + 1 == steps_.size();
        bool value = false;
        // The hook's window holds just the exported call, so the bookkeeping of this loop stays
        // outside it.
        if (hook) hook(true);
        try {
            value = step.call();
        } catch (ZATERR e) {
            // The window is closed before anything else happens, here and in the handler below, so
            // an armed hook never stays armed while an exception travels on or the result is
            // returned.
            if (hook) hook(false);
            if (e != ZATERR_EXPORT) throw;
            result.threw = true;
            result.failedStep = i;
            return result;
        } catch (...) {
            if (hook) hook(false);
            throw;
        }
        if (hook) hook(false);
        if (isCreate) result.createResult = value;
        if (isGenerate) {
            result.generated = true;
            result.generateResult = value;
        }
    }
    return result;
}

namespace {

// If the folder cannot be opened, ec takes the error and the count is 0. A thread that ends
// between the listing and the read leaves name empty and is not counted. The name's 12 characters
// fit Linux's limit of 15, so it is not cut.
int CompressionWorkersInProc() {
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "pptx-deflate") ++count;
    }
    return count;
}

}  // namespace

// A joined thread can still be listed for a moment: pthread_join returns when the kernel clears
// the thread's id, a little before it removes the task. A worker that was not joined stays.
int LiveCompressionWorkers() {
    int count = CompressionWorkersInProc();
    // Returns at once when no worker is listed; otherwise looks again up to 500 times, a
    // millisecond apart, so a worker that really stays costs at least half a second before it is
    // reported.
    for (int attempt = 0; count != 0 && attempt < 500; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = CompressionWorkersInProc();
    }
    return count;
}

}  // namespace pptx::faults
