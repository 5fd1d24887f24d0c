// Every record field through its extremes: each value of each field is sent in a document that
// uses every kind of content (a text box with bullets and tab stops, a table, a picture, a rule
// line, document properties), and the written package must still validate against the schemas
// and the package rules. A value that reaches a part unchanged where the schema does not allow
// it shows up here with the part, the line and the schema's message.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api_test_util.h"
#include "support/package_check.h"

namespace pptx::test {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();

// Signed fields: the ends of the range, the neighbours of every small code the records use,
// and lengths far beyond any page.
const std::vector<std::int64_t> kSigned = {
    kMin, kMin + 1, -1000000, -32768, -129, -128, -2,  -1,  0,   1,   2,    3,     4,       5,        6,   7,
    8,    9,        10,       15,     16,   17,   127, 128, 255, 256, 1000, 32767, 1000000, kMax - 1, kMax};
// Unsigned fields (flags, colours, locale ids): the ends, the marker values, single top bits.
const std::vector<std::int64_t> kUnsigned = {0,          1,          0x7F,       0xFF,       0x0401,
                                             0x0409,     0x040D,     0x0411,     0xFFFF,     0x00FFFFFF,
                                             0x01000000, 0x7FFFFFFF, 0x80000000, 0xFF000002, 0xFFFFFFFF};
const std::vector<std::int64_t> kByte = {0, 1, '?', 0x7F, 0x80, 0x81, 0x8D, 0x95, 0x9F, 0xA0, 0xFE, 0xFF};
// Element counts that go with the two-element arrays of the fixture.
const std::vector<std::int64_t> kCount = {kMin, -1, 0, 1, 2};

const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};

// Everything one slide is built from, with values an engine sends for a full-featured page.
struct Records {
    _SECTIONFORMAT page = Page();
    std::uint32_t pageColor = 0x00F0F0F0u;
    _BOX box = Box(720, 720, 5000, 2000);
    TabStopRecord tabs[2] = {{720, 1, 0}, {2880, 5, 0}};
    BulletRecord bullet{};
    _PARAGRAPHFORMAT para = Para(0xFFu);
    _CHARFORMAT run = Char(0x3FFu);
    _BOX tableBox = Box(720, 3600, 6000, 1200);
    std::int32_t widths[2] = {3000, 3000};
    _TABLEFORMAT table{};
    TableCellRecord cells[2]{};
    _TABLEROWFORMAT row{};
    _BOX pictureBox = Box(720, 5400, 1440, 1440);
    _PICTUREFORMAT picture{};
    IMF_FORMAT imageFormat = IMF_FORMAT_PNG;
    _RuleLine line{};
    _DOCPROPS properties{};

    std::u16string face = u"Arial";
    std::u16string bulletFace = u"Symbol";
    bool nullFace = false;  // the run's face name pointer is null

    Records() {
        box.border = Border(1, 20, 0x00336699u);
        box.fillColor = 0x00FFFFFFu;
        box.topInset = box.bottomInset = box.leftInset = box.rightInset = 45720;

        bullet.character = 0x95;
        para.alignment = 1;
        para.firstIndent = -360;
        para.leftIndent = 720;
        para.rightIndent = 0;
        para.spaceBefore = 120;
        para.spaceAfter = 120;
        para.lineSpacingRule = 5;
        para.lineSpacing = 240;
        para.lineSpacingPercent = 110;
        para.bulletType = 1;
        para.level = 1;
        para.numberingStart = 1;
        para.bulletIndent = -360;
        para.tabStops = tabs;
        para.tabCount = 2;
        para.bullet = &bullet;

        run.size = 1200;
        run.style = 3;
        run.underline = 1;
        run.strike = 1;
        run.baselineShift = 3;
        run.color = 0x00202020u;
        run.spacing = 10;
        run.horizontalScale = 900;
        run.direction = 0;
        run.pitchAndFamily = 0x22;
        run.effects = 0;
        run.localeId = 0x0409;
        run.hasPanose = 1;
        for (std::uint8_t i = 0; i < 10; ++i) run.panose[i] = i;

        table.columnCount = 2;
        table.columnWidths = widths;
        for (std::int32_t c = 0; c < 2; ++c) {
            TableCellRecord& cell = cells[c];
            cell.firstColumn = cell.lastColumn = cell.column = c;
            cell.cellAnchor = 1;
            cell.topBorder = cell.bottomBorder = cell.leftBorder = cell.rightBorder = Border(1, 10, 0);
            cell.fillColor = 0x00EEEEEEu;
            cell.textDirection = 0;
            cell.marginTop = cell.marginBottom = cell.marginLeft = cell.marginRight = 45720;
        }
        row.rowHeight = 400;
        row.cellCount = 2;
        row.cellRecords = cells;

        picture.left = 720;
        picture.top = 5400;
        picture.width = 1440;
        picture.height = 1440;

        line.lineStyle = 3;
        line.thickness = 20;
        line.lineColor = 0x00000000u;
        line.horizontal = 1;
        line.left = 720;
        line.top = 7200;
        line.length = 5000;

        properties.title = u"Extremes";
    }
};

// One slide with everything of r, sent as the engine sends it.
void SendSlide(Records& r) {
    // Pointers into r are set here, so that a copied Records points at its own arrays.
    r.para.tabStops = r.para.tabStops != nullptr ? r.tabs : nullptr;
    r.para.bullet = r.para.bullet != nullptr ? &r.bullet : nullptr;
    r.table.columnWidths = r.widths;
    r.row.cellRecords = r.cells;
    r.run.faceName = r.nullFace ? nullptr : r.face.c_str();
    r.bullet.fontNamePointer = r.bulletFace.c_str();

    AddDocInfo(&r.properties);
    AddSection(&r.page);
    SetPageColor(r.pageColor);

    AddTextBox(&r.box);
    for (const char16_t* text : {u"First paragraph", u"Second paragraph"}) {
        _PARAGRAPHFORMAT p = r.para;
        AddParagraph(&p);
        _CHARFORMAT c = r.run;
        AddTextRun(text, &c);
        AddTextRun(u" ", &c);
        ExitParagraph();
    }
    AddTextBoxFinished();

    AddTextBox(&r.tableBox);
    AddTable(&r.table);
    for (std::int32_t index = 0; index < 2; ++index) {
        _TABLEROWFORMAT row = r.row;
        row.rowIndex = index;
        // Every cell announced at its first row and column opens for text.
        std::int32_t opened = 0;
        for (std::int32_t i = 0; i < row.cellCount; ++i) {
            const TableCellRecord& cell = r.cells[i];
            if (cell.column == cell.firstColumn && index == cell.firstRow) ++opened;
        }
        AddTableRow(&row);
        for (std::int32_t i = 0; i < opened; ++i) {
            _PARAGRAPHFORMAT p = r.para;
            AddParagraph(&p);
            _CHARFORMAT c = r.run;
            AddTextRun(u"Cell", &c);
            ExitParagraph();
            ExitCell();
        }
    }
    ExitTable();
    AddTextBoxFinished();

    AddTextBox(&r.pictureBox);
    AddPicture(&r.picture);
    AddPictureStream(const_cast<unsigned char*>(kPng), sizeof kPng, r.imageFormat);
    AddTextBoxFinished();

    AddRuleLine(&r.line);
    ExitSection();
}

struct Field {
    const char* name;
    const std::vector<std::int64_t>* values;
    std::function<void(Records&, std::int64_t)> set;
};

#define SIGNED(expr)                                                                                \
    Field {                                                                                         \
#expr, &kSigned, [](Records & r, std::int64_t v) { r.expr = static_cast<std::int32_t>(v); } \
    }
#define UNSIGNED(expr)                                                                                 \
    Field {                                                                                            \
#expr, &kUnsigned, [](Records & r, std::int64_t v) { r.expr = static_cast<std::uint32_t>(v); } \
    }
#define BYTE(expr)                                                                                \
    Field {                                                                                       \
#expr, &kByte, [](Records & r, std::int64_t v) { r.expr = static_cast<std::uint8_t>(v); } \
    }
#define COUNT(expr)                                                                                \
    Field {                                                                                        \
#expr, &kCount, [](Records & r, std::int64_t v) { r.expr = static_cast<std::int32_t>(v); } \
    }

class ExtremesTest : public ApiTest {
protected:
    // One document per field, one slide per value; the package must be valid. Extreme counts and
    // ranges make tables that office software would repair, which the library writes as given:
    // the table rules do not apply here.
    void Sweep(const std::vector<Field>& fields) {
        for (const Field& field : fields) {
            SCOPED_TRACE(field.name);
            Create();
            for (std::int64_t value : *field.values) {
                Records records;
                field.set(records, value);
                SendSlide(records);
            }
            PackageReader package = Generate();
            EXPECT_TRUE(PackageIsValidApartFromTables(package.Bytes())) << field.name;
        }
    }
};

TEST_F(ExtremesTest, PageAndTextBoxFields) {
    Sweep({
        SIGNED(page.pageWidth),
        SIGNED(page.pageHeight),
        UNSIGNED(pageColor),
        SIGNED(box.border.style),
        SIGNED(box.border.width),
        UNSIGNED(box.border.color),
        SIGNED(box.topInset),
        SIGNED(box.bottomInset),
        SIGNED(box.rightInset),
        SIGNED(box.leftInset),
        SIGNED(box.left),
        SIGNED(box.top),
        SIGNED(box.width),
        SIGNED(box.height),
        SIGNED(box.orientation),
        UNSIGNED(box.fillColor),
    });
}

TEST_F(ExtremesTest, ParagraphFields) {
    Sweep({
        UNSIGNED(para.flags),
        SIGNED(para.alignment),
        SIGNED(para.firstIndent),
        SIGNED(para.leftIndent),
        SIGNED(para.rightIndent),
        SIGNED(para.spaceBefore),
        SIGNED(para.spaceAfter),
        SIGNED(para.lineSpacingRule),
        SIGNED(para.lineSpacing),
        SIGNED(para.lineSpacingPercent),
        SIGNED(para.bulletType),
        SIGNED(para.level),
        SIGNED(para.numberingStart),
        SIGNED(para.bulletIndent),
        COUNT(para.tabCount),
        SIGNED(tabs[0].position),
        SIGNED(tabs[0].alignment),
        BYTE(bullet.character),
    });
}

TEST_F(ExtremesTest, ParagraphFieldsUnderEachBulletType) {
    // The numbering schemes change what the bullet fields write.
    for (std::int32_t type : {0, 1, 2, 5, 8, 9, -1}) {
        SCOPED_TRACE(type);
        std::vector<Field> fields = {
            SIGNED(para.numberingStart),
            SIGNED(para.level),
            BYTE(bullet.character),
        };
        for (Field& field : fields) {
            auto set = field.set;
            field.set = [set, type](Records& r, std::int64_t v) {
                r.para.bulletType = type;
                set(r, v);
            };
        }
        Sweep(fields);
    }
}

TEST_F(ExtremesTest, RunFields) {
    Sweep({
        UNSIGNED(run.flags),
        SIGNED(run.size),
        SIGNED(run.style),
        SIGNED(run.underline),
        SIGNED(run.strike),
        SIGNED(run.baselineShift),
        UNSIGNED(run.color),
        SIGNED(run.spacing),
        SIGNED(run.horizontalScale),
        SIGNED(run.direction),
        SIGNED(run.pitchAndFamily),
        SIGNED(run.effects),
        UNSIGNED(run.localeId),
        BYTE(run.panose[0]),
        BYTE(run.panose[9]),
        BYTE(run.hasPanose),
    });
}

TEST_F(ExtremesTest, TableFields) {
    Sweep({
        COUNT(table.columnCount),
        SIGNED(widths[0]),
        SIGNED(widths[1]),
        SIGNED(row.rowHeight),
        COUNT(row.cellCount),
        SIGNED(cells[0].firstRow),
        SIGNED(cells[0].lastRow),
        SIGNED(cells[0].firstColumn),
        SIGNED(cells[0].lastColumn),
        SIGNED(cells[0].column),
        SIGNED(cells[0].cellAnchor),
        SIGNED(cells[0].topBorder.style),
        SIGNED(cells[0].topBorder.width),
        UNSIGNED(cells[0].topBorder.color),
        SIGNED(cells[1].leftBorder.style),
        SIGNED(cells[1].rightBorder.width),
        UNSIGNED(cells[0].fillColor),
        SIGNED(cells[0].textDirection),
        SIGNED(cells[0].marginTop),
        SIGNED(cells[0].marginBottom),
        SIGNED(cells[0].marginRight),
        SIGNED(cells[0].marginLeft),
        SIGNED(tableBox.orientation),
        SIGNED(tableBox.left),
        SIGNED(tableBox.height),
    });
}

TEST_F(ExtremesTest, PictureAndRuleLineFields) {
    Sweep({
        SIGNED(picture.left),
        SIGNED(picture.top),
        SIGNED(picture.width),
        SIGNED(picture.height),
        Field{"imageFormat", &kSigned, [](Records& r, std::int64_t v) { r.imageFormat = static_cast<IMF_FORMAT>(v); }},
        SIGNED(line.lineStyle),
        SIGNED(line.thickness),
        UNSIGNED(line.lineColor),
        SIGNED(line.horizontal),
        SIGNED(line.left),
        SIGNED(line.top),
        SIGNED(line.length),
    });
}

TEST_F(ExtremesTest, TextFields) {
    // Face names and document properties: empty, absent, control characters, unpaired
    // surrogates, very long.
    const std::u16string controls =
        std::u16string(u"A") + char16_t(0x0001) + char16_t(0xDC00) + char16_t(0xFFFF) + u"Z";
    const std::u16string longName(2000, u'W');
    const std::vector<std::u16string> texts = {u"", controls, longName, u"R&D <\"'>"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        Create();
        for (int part = 0; part < 3; ++part) {
            Records r;
            if (part == 0) r.face = texts[i];
            if (part == 1) {
                r.bulletFace = texts[i];
                r.para.bulletType = 2;  // a numbering scheme takes its font through the pointer
            }
            if (part == 2) {
                r.properties.title = r.properties.subject = r.properties.creator = texts[i].c_str();
                r.properties.keywords = r.properties.description = r.properties.category = texts[i].c_str();
            }
            SendSlide(r);
        }
        Records nullFace;
        nullFace.nullFace = true;
        SendSlide(nullFace);
        Records inPlace;  // a bullet font name that fills its field without a terminator
        for (char16_t& c : inPlace.bullet.fontName) c = u'X';
        SendSlide(inPlace);
        PackageReader package = Generate();
        EXPECT_TRUE(PackageIsValid(package.Bytes()));
    }
}

}  // namespace
}  // namespace pptx::test
