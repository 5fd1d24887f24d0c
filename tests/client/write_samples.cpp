// Writes realistic documents through the exported calls, the way the engine sends them, and
// checks each package against the schemas. The packages are then opened by a real client
// (LibreOffice, see CMakeLists.txt): right slide count, text in place, images rendered.
//
//   pptx-write-samples OUTDIR FIXTUREDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include <pptxexport/pptxexport.h>

#include "calls/document_calls.h"
#include "check/package_check.h"
#include "support/schema.h"

namespace fs = std::filesystem;

namespace {

std::u16string U(const char16_t* s) {
    return s;
}

// The run owns its text, but its format only points at the font name, so that string must outlive
// the run.
struct Run {
    std::u16string text;
    _CHARFORMAT format;
};

// These strings live as long as the program because Font stores a bare pointer to their
// characters, and copies of a format share that pointer.
std::u16string kArial = u"Arial";
std::u16string kCalibri = u"Calibri";
std::u16string kTimes = u"Times New Roman";
std::u16string kSymbol = u"Symbol";

// Sets each value together with its flag bit. The face is taken by reference and kept as a
// pointer, so passing a temporary string would leave faceName dangling.
_CHARFORMAT Font(std::int32_t size, const std::u16string& face = kCalibri, std::uint32_t color = 0x00262626u) {
    _CHARFORMAT c{};
    c.flags = PPTX_CF_SIZE | PPTX_CF_COLOR | PPTX_CF_LOCALE;
    c.size = size;
    c.color = color;
    c.localeId = 0x0409;
    c.faceName = face.c_str();
    c.pitchAndFamily = 34;
    return c;
}

// Works on a copy and adds its flag to those already set, so the size, colour and locale from Font
// survive. The style value is replaced, not combined.
_CHARFORMAT Bold(_CHARFORMAT c) {
    c.flags |= PPTX_CF_STYLE;
    c.style = 1;
    return c;
}

// No outline, the default insets, no fill.
_BOX Box(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    // The insets are in EMU while the rectangle is in twips. At 635 EMU to a twip, 45720 is 72
    // twips and 91440 is 144.
    return pptx::calls::Box({left, top, width, height}, {2, 0, 0}, 45720, 91440, PPTXEXPORT_NO_FILL);
}

// Every other field starts at zero or null, so a caller has to pass the flags for the fields it
// fills in afterwards.
_PARAGRAPHFORMAT Para(std::uint32_t flags = 0) {
    _PARAGRAPHFORMAT p{};
    p.flags = flags;
    return p;
}

// Space after is in twips, 20 to a point, so 120 gives 6 pt below the paragraph.
_PARAGRAPHFORMAT Aligned(std::int32_t alignment) {
    _PARAGRAPHFORMAT p = Para(PF_ALIGNMENT | PF_SPACEAFTER);
    p.alignment = alignment;
    p.spaceAfter = 120;
    return p;
}

// Runs belong to the open paragraph, so they go between AddParagraph and ExitParagraph. An empty
// run list still writes a paragraph, which is how a table cell without text is filled.
void Paragraph(_PARAGRAPHFORMAT p, std::vector<Run> runs) {
    AddParagraph(&p);
    for (Run& r : runs) AddTextRun(r.text.c_str(), &r.format);
    ExitParagraph();
}

// Keeps the box open while its paragraphs are written, then closes it. An empty coloured box or a
// box that holds a table makes the opening and closing calls itself.
void TextBox(_BOX box, const std::vector<std::pair<_PARAGRAPHFORMAT, std::vector<Run>>>& paragraphs) {
    AddTextBox(&box);
    for (const auto& [p, runs] : paragraphs) Paragraph(p, runs);
    AddTextBoxFinished();
}

// Leaves the section open. The caller adds its boxes and pictures and then calls ExitSection,
// before the next Section or the end of the sample.
void Section(std::int32_t width, std::int32_t height, std::uint32_t color) {
    _SECTIONFORMAT s = pptx::calls::Page(width, height);
    AddSection(&s);
    SetPageColor(color);
}

// Opened in binary mode so that image bytes arrive unchanged on every platform. A file that cannot
// be opened yields an empty vector.
std::vector<unsigned char> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The box and the picture get the same rectangle, so the image fills its box.
void Picture(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
             std::vector<unsigned char> bytes, IMF_FORMAT format) {
    pptx::calls::AddPictureInBox(Box(left, top, width, height), pptx::calls::Picture({left, top, width, height}), bytes,
                                 format);
}

// left and top give the starting point, and length runs right for a horizontal rule or down for a
// vertical one.
void Rule(std::int32_t style, std::int32_t thickness, std::uint32_t color, bool horizontal, std::int32_t left,
          std::int32_t top, std::int32_t length) {
    pptx::calls::AddRule(pptx::calls::RuleLine(style, thickness, color, horizontal, left, top, length));
}

// Centred, a thin grey border on every side.
TableCellRecord CellRecord(int row, int col, int lastRow, int lastCol, std::uint32_t fill) {
    // The argument order changes here: this helper takes row, column, last row, last column, while
    // Cell takes row, last row, column, last column. CellRecord(0, 1, 0, 2, fill) is therefore one
    // cell in row 0 across columns 1 and 2.
    return pptx::calls::Cell(row, lastRow, col, lastCol, {1, 10, 0x00595959u}, fill, 1);
}

// One row: the records, then text for every cell the row opens (first record innermost).
void TableRow(int rowIndex, std::int32_t height, std::vector<TableCellRecord> cells,
              const std::vector<std::vector<Run>>& texts, _PARAGRAPHFORMAT p = Aligned(2)) {
    _TABLEROWFORMAT r = pptx::calls::Row(rowIndex, height, cells);
    AddTableRow(&r);
    // Each text list closes one cell, so there must be as many lists as cells the row opens, not
    // as many as records. Row 1 of the first table has six records but four lists, because two of
    // its records continue cells from row 0.
    for (const auto& runs : texts) {
        Paragraph(p, runs);
        ExitCell();
    }
}

// Starts a document and leaves it open; main finishes it with GenerateOOXMLDocument once the
// sample has written its sections. A failed create throws, and main counts it as a failure of that
// sample.
void Document(const fs::path& out, const std::u16string& title) {
    std::u16string path = out.u16string();
    if (!CreateOOXMLDocument(path.c_str(), 0)) throw std::runtime_error("cannot create " + out.string());
    std::u16string author = u"pptxexport samples";
    // The strings are passed as pointers, so title and author must stay alive until AddDocInfo
    // returns. The null fields have no value to give.
    _DOCPROPS props{title.c_str(), nullptr, author.c_str(), nullptr, nullptr, nullptr};
    AddDocInfo(&props);
}

void WriteText(const fs::path& out) {
    Document(out, u"Text sample");
    // Slide 1: a small page with a scaled font and a line break.
    Section(7200, 5400, 0x00FFFFFFu);
    _BOX scaled = Box(360, 360, 6480, 720);
    AddTextBox(&scaled);
    _PARAGRAPHFORMAT p = Para();
    AddParagraph(&p);
    _CHARFORMAT narrow = Font(1600);
    narrow.flags |= PPTX_CF_FONTSCALE;
    // The scale counts in tenths of a percent: 800 is the eighty percent that the text names.
    narrow.horizontalScale = 800;
    // Neither text holds a newline, so the break between the two runs comes from this bit on the
    // first one.
    narrow.effects = 0x02;
    std::u16string line1 = u"Scaled to eighty percent";
    AddTextRun(line1.c_str(), &narrow);
    _CHARFORMAT plain = Font(1600);
    std::u16string line2 = u"after a line break";
    AddTextRun(line2.c_str(), &plain);
    ExitParagraph();
    AddTextBoxFinished();
    ExitSection();
    // Slide 2: a letter page.
    Section(12240, 15840, 0x00E7F8FFu);
    // Spans the full page width from the very top. The title box that follows reaches from 360 to
    // 1080, inside the band's height of 1440.
    _BOX band = Box(0, 0, 12240, 1440);
    band.fillColor = 0x007D491Fu;  // an empty coloured box: a background frame
    AddTextBox(&band);
    AddTextBoxFinished();
    TextBox(Box(720, 360, 10800, 720),
            {{Aligned(2), {{U(u"Quarterly Report"), Bold(Font(3200, kCalibri, 0x00FFFFFFu))}}}});

    // The left and right indents are flagged although their value is 0, so the paragraph states a
    // zero indent instead of leaving it unset.
    _PARAGRAPHFORMAT justified = Para(PF_ALIGNMENT | PF_FIRSTINDENT | PF_LEFTINDENT | PF_RIGHTINDENT | PF_SPACEBEFORE |
                                      PF_SPACEAFTER | PF_LINESPACING);
    justified.alignment = 4;
    // 360 twips are 18 pt, a quarter of an inch.
    justified.firstIndent = 360;
    justified.leftIndent = 0;
    justified.rightIndent = 0;
    justified.spaceBefore = 120;
    justified.spaceAfter = 120;
    justified.lineSpacingRule = 2;
    // Each variant starts from a new Font and adds one flag of its own, so underline, strike and
    // the baseline shifts are exercised separately.
    _CHARFORMAT under = Font(1200);
    under.flags |= PPTX_CF_UNDERLINE;
    under.underline = 1;
    _CHARFORMAT struck = Font(1200);
    struck.flags |= PPTX_CF_STRIKE;
    struck.strike = 1;
    _CHARFORMAT super = Font(1200);
    super.flags |= PPTX_CF_BASELINE;
    // Shift 3 raises the 2 in E = mc2, and shift 2 further down lowers the 2 in H2O.
    super.baselineShift = 3;
    _CHARFORMAT sub = Font(1200);
    sub.flags |= PPTX_CF_BASELINE;
    sub.baselineShift = 2;
    // Combines a different face, colour, locale, style and spacing in one run, so that a format
    // far from the defaults is written in the middle of a paragraph.
    _CHARFORMAT german = Font(1200, kTimes, 0x000000C0u);
    german.localeId = 0x0407;
    german.flags |= PPTX_CF_STYLE | PPTX_CF_SPACING;
    german.style = 2;
    german.spacing = 20;
    german.hasPanose = 1;
    const unsigned char panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
    // The ten bytes are copied into the format itself, so unlike the face name they travel with
    // every copy of it.
    std::copy(std::begin(panose), std::end(panose), german.panose);

    // The paragraph formats below hold a pointer to this record, so it has to live until the text
    // box that uses them is written.
    BulletRecord dot{};
    dot.character = 0x95;
    dot.fontNamePointer = kArial.c_str();
    _PARAGRAPHFORMAT bullet = Para(PF_BULLET | PF_LEFTINDENT);
    bullet.bulletType = 1;
    bullet.leftIndent = 720;
    // The bullet's indent is an offset from the left indent: it hangs at 720 - 360 = 360 twips
    // while the text starts at 720.
    bullet.bulletIndent = -360;
    bullet.bullet = &dot;
    // The copy takes over the flags, the hanging offset and the pointer to the same bullet record.
    // With a left indent of 1440 its bullet stands at 1080.
    _PARAGRAPHFORMAT subBullet = bullet;
    subBullet.level = 1;
    subBullet.leftIndent = 1440;
    _PARAGRAPHFORMAT numbered = Para(PF_BULLET | PF_LEFTINDENT);
    numbered.bulletType = 2;
    numbered.numberingStart = 1;
    numbered.leftIndent = 720;
    numbered.bulletIndent = -360;
    numbered.bullet = &dot;
    // The two stops, at 2 and 5 inches, match the two tab characters in the "Region" line. They
    // are passed as a pointer and a count, so the array must outlive the formats that use it and
    // the count must match it.
    const TabStopRecord tabs[] = {{2880, 0, 0}, {7200, 3, 0}};
    _PARAGRAPHFORMAT tabbed = Para(PF_SPACEBEFORE);
    tabbed.spaceBefore = 240;
    tabbed.tabStops = tabs;
    tabbed.tabCount = 2;

    // The last run of the first paragraph contains an ampersand, angle brackets and a non-ASCII
    // letter, so the package stays well-formed only if text is escaped and encoded properly.
    TextBox(Box(720, 1800, 10800, 7200), {{justified,
                                           {{U(u"Revenue grew in every region. "), Font(1200)},
                                            {U(u"Underlined"), under},
                                            {U(u" and "), Font(1200)},
                                            {U(u"struck"), struck},
                                            {U(u" text, E = mc"), Font(1200)},
                                            {U(u"2"), super},
                                            {U(u", H"), Font(1200)},
                                            {U(u"2"), sub},
                                            {U(u"O, and Umsatz & Ertrag <vorl\u00E4ufig>."), german}}},
                                          {bullet, {{U(u"First bullet point"), Font(1200)}}},
                                          {subBullet, {{U(u"Second level point"), Font(1100)}}},
                                          {numbered, {{U(u"Numbered item one"), Font(1200)}}},
                                          {numbered, {{U(u"Numbered item two"), Font(1200)}}},
                                          {tabbed, {{U(u"Region\tNorth\t1,234"), Font(1200)}}}});

    // Starts 360 twips below the previous box, which ends at 1800 + 7200 = 9000.
    _BOX flipped = Box(720, 9360, 5040, 1440);
    flipped.orientation = 2;
    flipped.fillColor = 0x00F2E6DCu;
    flipped.border = {4, 30, 0x007D491Fu};
    TextBox(flipped, {{Aligned(0), {{U(u"Flipped box with a double border"), Font(1400)}}}});
    ExitSection();

    // Slide 3: vertical and right-to-left text. A presentation has one slide size, that of the
    // last page, so the last page is large enough for the others.
    Section(16838, 15840, 0x00F7EBDDu);
    // std::tuple deduces a plain pointer for each literal, whatever its length, which gives the
    // three entries one common type to loop over. The columns are 1440 wide and start 2160 apart,
    // so the last ends at 6480, clear of the box at 7920.
    for (auto [orientation, text, left] :
         {std::tuple{5, u"Vertical text", 720}, std::tuple{6, u"Rotated the other way", 2880},
          std::tuple{4, u"East Asian vertical", 5040}}) {
        _BOX vertical = Box(left, 720, 1440, 7200);
        vertical.orientation = orientation;
        vertical.border = {1, 15, 0x00404040u};
        TextBox(vertical, {{Aligned(0), {{std::u16string(text), Font(1800)}}}});
    }
    // The locale and the direction are set separately: 0x040D is Hebrew and 0x0401 Arabic, and
    // each run is also marked right-to-left.
    _CHARFORMAT hebrew = Font(2400, kArial);
    hebrew.localeId = 0x040D;
    hebrew.direction = 2;
    _CHARFORMAT arabic = Font(2400, kArial);
    arabic.localeId = 0x0401;
    arabic.direction = 2;
    TextBox(
        Box(7920, 720, 7920, 2880),
        {{Aligned(1), {{U(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"), hebrew}}},
         {Aligned(1), {{U(u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"), arabic}}}});
    ExitSection();

    // Slide 4: the first paragraph's space before belongs to its own box only. Neither box
    // writes its insets: the left one starts at the default top inset (72 twips), the right
    // one's top inset is its space before, 30 pt.
    Section(16838, 15840, 0x00FFFFFFu);
    _PARAGRAPHFORMAT lower = Para(PF_SPACEBEFORE);
    lower.spaceBefore = 600;
    _BOX left = Box(720, 720, 5760, 1440);
    _BOX right = Box(7200, 720, 5760, 1440);
    // Loops over pointers so that the two boxes themselves change. Box has already filled in the
    // default insets, and all four must be replaced for a box to count as having none written.
    for (_BOX* box : {&left, &right}) {
        box->topInset = box->bottomInset = box->leftInset = box->rightInset = PPTXEXPORT_INSET_NOT_WRITTEN;
    }
    TextBox(left, {{Para(), {{U(u"Starts at the inset"), Font(1400)}}}});
    TextBox(right, {{lower, {{U(u"Starts thirty points lower"), Font(1400)}}}});
    ExitSection();
}

void WriteTables(const fs::path& out) {
    Document(out, u"Table sample");
    Section(15840, 12240, 0x00FFFFFFu);
    TextBox(Box(720, 360, 14400, 720), {{Aligned(0), {{U(u"Regional sales"), Bold(Font(2800))}}}});

    _BOX announce = Box(720, 1440, 14400, 4320);
    AddTextBox(&announce);
    // The widths add up to 2880 + 4 * 2160 + 2880 = 14400 twips, the width of the box that holds
    // the table.
    const std::int32_t widths[] = {2880, 2160, 2160, 2160, 2160, 2880};
    _TABLEFORMAT t = pptx::calls::Table(widths);
    AddTable(&t);
    const std::uint32_t header = 0x007D491Fu, band = 0x00F2E6DCu, white = 0x00FFFFFFu;
    _CHARFORMAT head = Bold(Font(1400, kCalibri, 0x00FFFFFFu));
    // Row 0: "Region" spans rows 0-1, "2025" spans columns 1-2, "2026" columns 3-4, "Notes" rows 0-1.
    TableRow(0, 432,
             {CellRecord(0, 0, 1, 0, header), CellRecord(0, 1, 0, 2, header), CellRecord(0, 3, 0, 4, header),
              CellRecord(0, 5, 1, 5, header)},
             {{{U(u"Region"), head}}, {{U(u"2025"), head}}, {{U(u"2026"), head}}, {{U(u"Notes"), head}}});
    // Row 1: the vertical ranges continue (their records open no cell).
    TableRow(1, 432,
             {CellRecord(0, 0, 1, 0, header), CellRecord(1, 1, 1, 1, header), CellRecord(1, 2, 1, 2, header),
              CellRecord(1, 3, 1, 3, header), CellRecord(1, 4, 1, 4, header), CellRecord(0, 5, 1, 5, header)},
             {{{U(u"H1"), head}}, {{U(u"H2"), head}}, {{U(u"H1"), head}}, {{U(u"H2"), head}}});
    const char16_t* regions[] = {u"North", u"South", u"East", u"West"};
    for (int i = 0; i < 4; ++i) {
        // Rows alternate from white, so North and East are white, South and West banded.
        std::uint32_t fill = i % 2 ? band : white;
        std::vector<TableCellRecord> cells;
        for (int c = 0; c < 6; ++c) cells.push_back(CellRecord(2 + i, c, 2 + i, c, fill));
        cells[5].textDirection = 0;
        // The region name, four figures and a note make six texts for the six cells. The figures
        // are built from single digits, the row's and then the column's: North starts with "1,100"
        // and West ends with "4,400".
        std::vector<std::vector<Run>> texts = {{{regions[i], Bold(Font(1200))}}};
        for (int c = 1; c < 5; ++c)
            texts.push_back(
                {{std::u16string(u"") + char16_t(u'1' + i) + u"," + char16_t(u'0' + c) + u"00", Font(1200)}});
        texts.push_back({{U(i == 0 ? u"Best quarter" : u"\u2014"), Font(1100)}});
        TableRow(2 + i, 432, cells, texts);
    }
    // The table is closed before its box, in the reverse of the order in which they were opened.
    ExitTable();
    AddTextBoxFinished();

    // A second table in a flipped (right-to-left) box with a vertical-text cell and narrow
    // columns that receive spacer paragraphs.
    _BOX second = Box(720, 6480, 7200, 2880);
    second.orientation = 2;
    AddTextBox(&second);
    const std::int32_t narrow[] = {2880, 100, 2880};
    _TABLEFORMAT t2 = pptx::calls::Table(narrow);
    AddTable(&t2);
    TableCellRecord vertical = CellRecord(0, 0, 0, 0, 0x00D9D9D9u);
    vertical.textDirection = 5;
    // The middle column is only 100 twips wide and its text list is empty. The list still has to
    // be there, so that a paragraph is written and the cell is closed before the third text
    // arrives.
    TableRow(0, 1440, {vertical, CellRecord(0, 1, 0, 1, white), CellRecord(0, 2, 0, 2, 0x00DDEBF7u)},
             {{{U(u"Upward"), Font(1200)}}, {}, {{U(u"Right to left table"), Font(1200)}}});
    ExitTable();
    AddTextBoxFinished();
    ExitSection();
}

void WritePictures(const fs::path& out, const fs::path& fixtures) {
    Document(out, u"Picture sample");
    Section(12240, 15840, 0x00FFFFFFu);
    TextBox(Box(720, 360, 10800, 720), {{Aligned(0), {{U(u"Pictures and rules"), Bold(Font(2800))}}}});
    // Lies between the title box, which ends at 1080, and the first pictures at 1440.
    Rule(3, 20, PPTXEXPORT_LINE_BLACK, true, 720, 1224, 10800);
    Picture(720, 1440, 4800, 3000, ReadFile(fixtures / "photo.jpg"), IMF_FORMAT_JPEG);
    Picture(6480, 1440, 4800, 2400, ReadFile(fixtures / "chart.png"), IMF_FORMAT_PNG);
    Picture(6480, 4320, 4800, 1440, ReadFile(fixtures / "logo.bmp"), IMF_FORMAT_BMP);
    Rule(4, 40, 0x00C0504Du, true, 720, 6120, 10800);
    Rule(5, 20, 0x00404040u, true, 720, 6480, 10800);
    Rule(6, 20, 0x0000B050u, true, 720, 6840, 10800);
    // Runs down from 1440 to 6480 in the gap between the left picture, which ends at 5520, and the
    // right ones, which start at 6480.
    Rule(1, 30, 0x00000000u, false, 6120, 1440, 5040);
    TextBox(Box(720, 7200, 10800, 720), {{Aligned(0), {{U(u"Text lies above the pictures"), Font(1400)}}}});
    ExitSection();
}

// The same three images placed again and again, within a slide and on the next one: each
// image is one media part that every slide relates.
void WriteSharedPictures(const fs::path& out, const fs::path& fixtures) {
    Document(out, u"Shared pictures");
    // Each file is read once, but Picture takes its bytes by value, so every placement hands over
    // its own copy. What repeats is the content, not the buffer.
    const std::vector<unsigned char> photo = ReadFile(fixtures / "photo.jpg");
    const std::vector<unsigned char> chart = ReadFile(fixtures / "chart.png");
    const std::vector<unsigned char> logo = ReadFile(fixtures / "logo.bmp");
    Section(12240, 15840, 0x00FFFFFFu);
    TextBox(Box(720, 360, 10800, 720), {{Aligned(0), {{U(u"Repeated pictures"), Bold(Font(2800))}}}});
    Picture(720, 1440, 4800, 3000, photo, IMF_FORMAT_JPEG);
    Picture(6480, 1440, 4800, 2400, chart, IMF_FORMAT_PNG);
    Picture(720, 5040, 4800, 2400, chart, IMF_FORMAT_PNG);
    Picture(6480, 5040, 4800, 1440, logo, IMF_FORMAT_BMP);
    Picture(6480, 7200, 4800, 1440, logo, IMF_FORMAT_BMP);
    ExitSection();
    Section(12240, 15840, 0x00FFFFFFu);
    TextBox(Box(720, 360, 10800, 720), {{Aligned(0), {{U(u"The same images again"), Bold(Font(2800))}}}});
    // The second slide places the images in another order and the photo at another position, so a
    // shared image still needs its own placement on each slide.
    Picture(720, 1440, 4800, 1440, logo, IMF_FORMAT_BMP);
    Picture(6480, 1440, 4800, 3000, photo, IMF_FORMAT_JPEG);
    Picture(720, 5040, 4800, 2400, chart, IMF_FORMAT_PNG);
    ExitSection();
}

}  // namespace

// Runs the samples one after the other and goes on after a failure, so one run reports them all.
// The exit status is 2 for wrong usage, 1 if at least one sample failed and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pptx-write-samples OUTDIR FIXTUREDIR\n";
        return 2;
    }
    fs::path outDir = argv[1];
    fs::create_directories(outDir);
    int failures = 0;
    struct Sample {
        const char* name;
        std::function<void(const fs::path&)> write;
    } samples[] = {
        {"empty.pptx", [](const fs::path& p) { Document(p, u"Empty"); }},
        {"text.pptx", WriteText},
        {"tables.pptx", WriteTables},
        {"pictures.pptx", [&](const fs::path& p) { WritePictures(p, argv[2]); }},
        {"shared-pictures.pptx", [&](const fs::path& p) { WriteSharedPictures(p, argv[2]); }},
    };
    for (const Sample& s : samples) {
        fs::path out = outDir / s.name;
        try {
            s.write(out);
            // The package is checked only after this call has finished the document.
            if (!GenerateOOXMLDocument()) throw std::runtime_error("GenerateOOXMLDocument returned false");
        } catch (ZATERR) {
            std::cerr << s.name << ": a call failed with ZATERR\n";
            ++failures;
            // Skips the check, since a sample that failed midway may have left no complete package
            // to read.
            continue;
        } catch (const std::exception& e) {
            std::cerr << s.name << ": " << e.what() << "\n";
            ++failures;
            continue;
        }
        // The pictures are real image files, so their signatures are checked too.
        std::vector<std::string> problems = pptx::check::CheckPackageFile(out, {&pptx::test::Schemas(), true}).problems;
        for (const auto& problem : problems) std::cerr << s.name << ": " << problem << "\n";
        // A sample counts as one failure, however many problems its package has.
        failures += problems.empty() ? 0 : 1;
        std::cout << (problems.empty() ? "valid  " : "INVALID ") << out.string() << "\n";
    }
    return failures == 0 ? 0 : 1;
}
