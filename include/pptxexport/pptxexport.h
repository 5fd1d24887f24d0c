/*
 * pptxexport: presentation (.pptx) export back end of a document-conversion engine.
 *
 * The engine calls these 24 functions in document order: CreateOOXMLDocument, AddDocInfo at
 * any time, one AddSection ... ExitSection per page with its text boxes, paragraphs, runs,
 * tables, pictures and rule lines inside, and finally GenerateOOXMLDocument, which writes the
 * package. Each page becomes one slide.
 *
 * Error convention: every function with a body catches every failure inside it, discards the
 * document in progress and throws the enumeration value ZATERR_EXPORT (0x8004DA14). The caller
 * must therefore be C++ built with exceptions. CreateOOXMLDocument and GenerateOOXMLDocument
 * report an unusable destination by returning false.
 *
 * Records keep the engine's byte layout on a 32-bit target: every field named here sits at the
 * offset the engine's headers give it, and the bytes between named fields are reserved. On
 * 64-bit targets pointers widen and the natural layout follows; always fill records by field
 * name. Text is UTF-16 (char16_t; the path wchar_t on Windows), NUL-terminated. Lengths are in twips (1/20 pt), colours are
 * COLORREF values (red in the low byte).
 *
 * One document at a time, driven by one thread.
 *
 * On Windows the library is pptxexport.dll (32-bit), which needs Windows Vista or later; it
 * raises ZATERR as a Microsoft C++ exception, and refuses a path with '*' (no Windows file name
 * holds one: CreateOOXMLDocument returns false).
 *
 * This header is self-contained and compiles as C++17 or later.
 */
#ifndef PPTXEXPORT_PPTXEXPORT_H
#define PPTXEXPORT_PPTXEXPORT_H

#include <cstddef>
#include <cstdint>

/* A host that provides the functions itself (a forwarding layer) may define PPTXEXPORT_API. */
#if !defined(PPTXEXPORT_API)
#if defined(_WIN32)
#if defined(PPTXEXPORT_BUILDING)
#define PPTXEXPORT_API __declspec(dllexport)
#else
#define PPTXEXPORT_API __declspec(dllimport)
#endif
#else
#define PPTXEXPORT_API __attribute__((visibility("default")))
#endif
#endif

/* The path's character type, UTF-16 either way: wchar_t on Windows, as the engine (built with
 * Microsoft's compiler) declares it, char16_t elsewhere. A forwarding layer whose callers pass
 * char16_t may define PPTXEXPORT_PATH_CHAR itself. */
#if !defined(PPTXEXPORT_PATH_CHAR)
#if defined(_WIN32)
#define PPTXEXPORT_PATH_CHAR wchar_t
#else
#define PPTXEXPORT_PATH_CHAR char16_t
#endif
#endif
static_assert(sizeof(PPTXEXPORT_PATH_CHAR) == 2, "the path is UTF-16");

/* The calling convention is pinned on Windows, so that a host compiled with another default
 * (/Gz, /Gr, /Gv) imports the same undecorated __cdecl functions. */
#if defined(_WIN32)
#define PPTXEXPORT_CALL __cdecl
#else
#define PPTXEXPORT_CALL
#endif

/* The one error value thrown by every exported function with a body. */
enum ZATERR : std::uint32_t { ZATERR_EXPORT = 0x8004DA14u };

/* Image format of AddPictureStream: 10 is stored as BMP, 18 as PNG, any other value as JPEG. */
enum IMF_FORMAT : int { IMF_FORMAT_JPEG = 0, IMF_FORMAT_BMP = 10, IMF_FORMAT_PNG = 18 };

/* Where a header or footer is visible (AddHeader, AddFooter; both do nothing). */
enum _LE_WHEREVISIBLE : int {
    LE_WHEREVISIBLE_ALL = 0,
    LE_WHEREVISIBLE_FIRST = 1,
    LE_WHEREVISIBLE_ODD = 2,
    LE_WHEREVISIBLE_EVEN = 3
};

/* Values of the records that stand for something other than a number or a colour. */
/* _BOX.fillColor: the box has no fill. _RuleLine.lineColor: a white line. */
inline constexpr std::uint32_t PPTXEXPORT_NO_FILL = 0xFF000002u;
/* _RuleLine.lineColor: a black line. */
inline constexpr std::uint32_t PPTXEXPORT_LINE_BLACK = 0x80000000u;
/* _BOX topInset, bottomInset, rightInset, leftInset: the inset is not written (0x80000000). */
inline constexpr std::int32_t PPTXEXPORT_INSET_NOT_WRITTEN = -2147483647 - 1;

/* An outline: style code, width in twips, COLORREF (top byte ignored). 12 bytes. */
struct BorderRecord {
    std::int32_t style;
    std::int32_t width;
    std::uint32_t color;
};

/* A page: only the page size is read. */
struct _SECTIONFORMAT {
    std::int32_t reserved0;
    std::int32_t pageWidth;  /* twips */
    std::int32_t pageHeight; /* twips */
};

/* A text box (also the announcement of a table or a picture). */
struct _BOX {
    std::uint8_t reserved0[28];
    BorderRecord border; /* outline of the box */
    std::uint8_t reserved40[12];
    std::int32_t topInset; /* EMU, written unchanged; PPTXEXPORT_INSET_NOT_WRITTEN: not written */
    std::int32_t bottomInset;
    std::int32_t rightInset;
    std::int32_t leftInset;
    std::int32_t left; /* twips */
    std::int32_t top;  /* twips */
    std::uint8_t reserved76[8];
    std::int32_t width;  /* twips */
    std::int32_t height; /* twips */
    std::uint8_t reserved92[16];
    std::int32_t orientation; /* 2 flip, 3/4 eaVert, 5 vert, 6 vert270 */
    std::uint8_t reserved112[4];
    std::uint32_t fillColor; /* COLORREF; PPTXEXPORT_NO_FILL: no fill */
};

/* One tab stop. 12 bytes. */
struct TabStopRecord {
    std::int32_t position;  /* twips from the left edge of the text */
    std::int32_t alignment; /* 0..5 as paragraph alignment */
    std::int32_t reserved8;
};

/* A bullet: font name in place (or through fontNamePointer) and one ANSI character. */
struct BulletRecord {
    char16_t fontName[256]; /* NUL-terminated; empty: fontNamePointer is used */
    std::uint8_t character; /* Windows-1252 byte; 0 or '?' becomes '.' */
    std::uint8_t reserved513[55];
    const char16_t* fontNamePointer;
};

/* Paragraph flag bits of _PARAGRAPHFORMAT::flags. */
enum : std::uint32_t {
    PF_ALIGNMENT = 0x01,
    PF_FIRSTINDENT = 0x02,
    PF_LEFTINDENT = 0x04,
    PF_RIGHTINDENT = 0x08,
    PF_SPACEBEFORE = 0x10,
    PF_SPACEAFTER = 0x20,
    PF_LINESPACING = 0x40,
    PF_BULLET = 0x80
};

struct _PARAGRAPHFORMAT {
    std::uint32_t flags;             /* PF_ bits; only the low byte is tested */
    std::int32_t alignment;          /* 0 l, 1 l, 2 ctr, 3 r, 4 just, 5 dec */
    std::int32_t firstIndent;        /* twips */
    std::int32_t leftIndent;         /* twips */
    std::int32_t rightIndent;        /* twips */
    std::int32_t spaceBefore;        /* twips */
    std::int32_t spaceAfter;         /* twips */
    std::int32_t lineSpacingRule;    /* 0 single, 1 double, 2 one and a half, 3/4 exact, 5 percent */
    std::int32_t lineSpacing;        /* twips (rules 3 and 4) */
    std::int32_t lineSpacingPercent; /* percent (rule 5) */
    std::int32_t reserved40;
    std::int32_t bulletType; /* 0 none, 1 character, 2..8 numbering scheme */
    std::uint8_t reserved48[28];
    std::int32_t level;
    std::int32_t numberingStart;
    std::uint8_t reserved84[16];
    std::int32_t bulletIndent; /* twips */
    std::uint8_t reserved104[32];
    const TabStopRecord* tabStops; /* tabCount entries */
    std::int32_t tabCount;
    std::uint8_t reserved144[8];
    const BulletRecord* bullet;
};

/* Character flag bits of _CHARFORMAT::flags. Prefixed, since Windows' headers define CF_ macros
 * (clipboard formats, CF_LOCALE among them) that a host may have included first. */
enum : std::uint32_t {
    PPTX_CF_SIZE = 0x001,
    PPTX_CF_STYLE = 0x002,
    PPTX_CF_UNDERLINE = 0x004,
    PPTX_CF_STRIKE = 0x008,
    PPTX_CF_BASELINE = 0x010,
    PPTX_CF_COLOR = 0x020,
    PPTX_CF_LOCALE = 0x080,
    PPTX_CF_SPACING = 0x100,
    PPTX_CF_FONTSCALE = 0x200
};

struct _CHARFORMAT {
    std::uint32_t flags;        /* PPTX_CF_ bits */
    std::int32_t size;          /* hundredths of a point; a one-space run sets it to 100 */
    std::int32_t style;         /* 1 bold, 2 italic, 3 both */
    std::int32_t underline;     /* 1 sng, 2 dbl, 3 dash, 4 dotted; 0 none */
    std::int32_t strike;        /* 1 single */
    std::int32_t baselineShift; /* 2 subscript, 3 superscript */
    std::uint32_t color;        /* COLORREF */
    std::uint8_t reserved28[8];
    std::int32_t spacing;         /* twips */
    std::int32_t horizontalScale; /* tenths of a percent, 1000 = 100 % */
    std::int32_t direction;       /* 2 = right-to-left (always read) */
    std::int32_t reserved48;
    const char16_t* faceName;    /* always read; may be null */
    std::int32_t pitchAndFamily; /* always read; -1 none */
    std::int32_t reserved60;
    std::int32_t effects;   /* bit 0x02: a line break follows the run */
    std::uint32_t localeId; /* LCID */
    std::uint8_t reserved72[12];
    std::uint8_t panose[10];
    std::uint8_t hasPanose;
};

struct _TABLEFORMAT {
    std::int32_t reserved0;
    std::int32_t columnCount;
    std::uint8_t reserved8[32];
    const std::int32_t* columnWidths; /* columnCount widths in twips */
};

/* One cell of a table row. 104 bytes. */
struct TableCellRecord {
    std::int32_t firstRow;
    std::int32_t lastRow;
    std::int32_t firstColumn;
    std::int32_t lastColumn;
    std::int32_t column; /* the cell opens for text only when it equals firstColumn */
    std::int32_t reserved20;
    std::int32_t cellAnchor; /* 0 t, 1 ctr, 2 b, -1 none */
    BorderRecord topBorder;
    BorderRecord bottomBorder;
    BorderRecord leftBorder;
    BorderRecord rightBorder;
    std::uint32_t fillColor; /* COLORREF, used only when the top byte is 0 */
    std::int32_t reserved80;
    std::int32_t textDirection; /* 3/4 eaVert, 5 vert, 6 vert270 */
    std::int32_t marginTop;     /* copied unchanged */
    std::int32_t marginBottom;
    std::int32_t marginRight;
    std::int32_t marginLeft;
};

struct _TABLEROWFORMAT {
    std::int32_t rowIndex;
    std::int32_t rowHeight; /* twips */
    std::int32_t cellCount;
    const TableCellRecord* cellRecords;
};

struct _PICTUREFORMAT {
    std::int32_t left; /* twips */
    std::int32_t top;
    std::uint8_t reserved8[48];
    std::int32_t width;
    std::int32_t height;
};

struct _RuleLine {
    std::int32_t lineStyle;  /* 3 sng, 4 dbl, 5 sysDash, 6 sysDot */
    std::int32_t thickness;  /* twips */
    std::uint32_t lineColor; /* COLORREF; PPTXEXPORT_LINE_BLACK black, PPTXEXPORT_NO_FILL white */
    std::int32_t reserved12;
    std::int32_t horizontal; /* 0 vertical, otherwise horizontal */
    std::int32_t left;       /* twips */
    std::int32_t top;
    std::uint8_t reserved28[8];
    std::int32_t length; /* twips */
};

/* Document properties; each pointer may be null (the stored value is then kept). */
struct _DOCPROPS {
    const char16_t* title;
    const char16_t* subject;
    const char16_t* creator;
    const char16_t* keywords;
    const char16_t* description;
    const char16_t* category;
};

#if defined(__ILP32__) || defined(__i386__) || (defined(_WIN32) && !defined(_WIN64))
/* The engine's 32-bit layout. */
static_assert(sizeof(BorderRecord) == 12, "BorderRecord");
static_assert(offsetof(_SECTIONFORMAT, pageWidth) == 4 && offsetof(_SECTIONFORMAT, pageHeight) == 8, "_SECTIONFORMAT");
static_assert(offsetof(_BOX, border) == 28 && offsetof(_BOX, topInset) == 52 && offsetof(_BOX, bottomInset) == 56 &&
                  offsetof(_BOX, rightInset) == 60 && offsetof(_BOX, leftInset) == 64 && offsetof(_BOX, left) == 68 &&
                  offsetof(_BOX, top) == 72 && offsetof(_BOX, width) == 84 && offsetof(_BOX, height) == 88 &&
                  offsetof(_BOX, orientation) == 108 && offsetof(_BOX, fillColor) == 116 && sizeof(_BOX) >= 120,
              "_BOX");
static_assert(sizeof(TabStopRecord) == 12 && offsetof(TabStopRecord, alignment) == 4, "TabStopRecord");
static_assert(offsetof(BulletRecord, character) == 512 && offsetof(BulletRecord, fontNamePointer) == 568 &&
                  sizeof(BulletRecord) >= 572,
              "BulletRecord");
static_assert(offsetof(_PARAGRAPHFORMAT, alignment) == 4 && offsetof(_PARAGRAPHFORMAT, firstIndent) == 8 &&
                  offsetof(_PARAGRAPHFORMAT, leftIndent) == 12 && offsetof(_PARAGRAPHFORMAT, rightIndent) == 16 &&
                  offsetof(_PARAGRAPHFORMAT, spaceBefore) == 20 && offsetof(_PARAGRAPHFORMAT, spaceAfter) == 24 &&
                  offsetof(_PARAGRAPHFORMAT, lineSpacingRule) == 28 && offsetof(_PARAGRAPHFORMAT, lineSpacing) == 32 &&
                  offsetof(_PARAGRAPHFORMAT, lineSpacingPercent) == 36 &&
                  offsetof(_PARAGRAPHFORMAT, bulletType) == 44 && offsetof(_PARAGRAPHFORMAT, level) == 76 &&
                  offsetof(_PARAGRAPHFORMAT, numberingStart) == 80 && offsetof(_PARAGRAPHFORMAT, bulletIndent) == 100 &&
                  offsetof(_PARAGRAPHFORMAT, tabStops) == 136 && offsetof(_PARAGRAPHFORMAT, tabCount) == 140 &&
                  offsetof(_PARAGRAPHFORMAT, bullet) == 152 && sizeof(_PARAGRAPHFORMAT) >= 156,
              "_PARAGRAPHFORMAT");
static_assert(offsetof(_CHARFORMAT, size) == 4 && offsetof(_CHARFORMAT, style) == 8 &&
                  offsetof(_CHARFORMAT, underline) == 12 && offsetof(_CHARFORMAT, strike) == 16 &&
                  offsetof(_CHARFORMAT, baselineShift) == 20 && offsetof(_CHARFORMAT, color) == 24 &&
                  offsetof(_CHARFORMAT, spacing) == 36 && offsetof(_CHARFORMAT, horizontalScale) == 40 &&
                  offsetof(_CHARFORMAT, direction) == 44 && offsetof(_CHARFORMAT, faceName) == 52 &&
                  offsetof(_CHARFORMAT, pitchAndFamily) == 56 && offsetof(_CHARFORMAT, effects) == 64 &&
                  offsetof(_CHARFORMAT, localeId) == 68 && offsetof(_CHARFORMAT, panose) == 84 &&
                  offsetof(_CHARFORMAT, hasPanose) == 94 && sizeof(_CHARFORMAT) >= 95,
              "_CHARFORMAT");
static_assert(offsetof(_TABLEFORMAT, columnCount) == 4 && offsetof(_TABLEFORMAT, columnWidths) == 40, "_TABLEFORMAT");
static_assert(offsetof(_TABLEROWFORMAT, rowHeight) == 4 && offsetof(_TABLEROWFORMAT, cellCount) == 8 &&
                  offsetof(_TABLEROWFORMAT, cellRecords) == 12,
              "_TABLEROWFORMAT");
static_assert(offsetof(_DOCPROPS, subject) == 4 && offsetof(_DOCPROPS, category) == 20, "_DOCPROPS");
static_assert(offsetof(_PICTUREFORMAT, top) == 4 && offsetof(_PICTUREFORMAT, width) == 56 &&
                  offsetof(_PICTUREFORMAT, height) == 60,
              "_PICTUREFORMAT");
static_assert(offsetof(_RuleLine, thickness) == 4 && offsetof(_RuleLine, lineColor) == 8 &&
                  offsetof(_RuleLine, horizontal) == 16 && offsetof(_RuleLine, left) == 20 &&
                  offsetof(_RuleLine, top) == 24 && offsetof(_RuleLine, length) == 36,
              "_RuleLine");
#endif
/* The cell record holds no pointer: the same layout on every target. */
static_assert(sizeof(TableCellRecord) == 104 && offsetof(TableCellRecord, cellAnchor) == 24 &&
                  offsetof(TableCellRecord, topBorder) == 28 && offsetof(TableCellRecord, bottomBorder) == 40 &&
                  offsetof(TableCellRecord, leftBorder) == 52 && offsetof(TableCellRecord, rightBorder) == 64 &&
                  offsetof(TableCellRecord, fillColor) == 76 && offsetof(TableCellRecord, textDirection) == 84 &&
                  offsetof(TableCellRecord, marginTop) == 88 && offsetof(TableCellRecord, marginBottom) == 92 &&
                  offsetof(TableCellRecord, marginRight) == 96 && offsetof(TableCellRecord, marginLeft) == 100,
              "TableCellRecord");

extern "C" {

/* Lifecycle. The integer argument is not used. */
PPTXEXPORT_API bool PPTXEXPORT_CALL CreateOOXMLDocument(const PPTXEXPORT_PATH_CHAR* path, int unused);
PPTXEXPORT_API bool PPTXEXPORT_CALL GenerateOOXMLDocument();

/* Sections (pages), page colour. */
PPTXEXPORT_API bool PPTXEXPORT_CALL AddSection(_SECTIONFORMAT* format);
PPTXEXPORT_API void PPTXEXPORT_CALL ExitSection();
PPTXEXPORT_API void PPTXEXPORT_CALL SetPageColor(unsigned int color);

/* Accepted and ignored. */
PPTXEXPORT_API void PPTXEXPORT_CALL AddHeader(_LE_WHEREVISIBLE where);
PPTXEXPORT_API void PPTXEXPORT_CALL AddFooter(_LE_WHEREVISIBLE where);
PPTXEXPORT_API void PPTXEXPORT_CALL ExitHeader();
PPTXEXPORT_API void PPTXEXPORT_CALL ExitFooter();
PPTXEXPORT_API void PPTXEXPORT_CALL SetEndSection();
PPTXEXPORT_API void PPTXEXPORT_CALL SetHeaderEvenOdd(bool evenOdd);

/* Document properties. */
PPTXEXPORT_API void PPTXEXPORT_CALL AddDocInfo(_DOCPROPS* properties);

/* Text. AddTextRun writes 100 into format->size when the text is exactly one space. */
PPTXEXPORT_API bool PPTXEXPORT_CALL AddTextBox(_BOX* box);
PPTXEXPORT_API void PPTXEXPORT_CALL AddTextBoxFinished();
PPTXEXPORT_API bool PPTXEXPORT_CALL AddParagraph(_PARAGRAPHFORMAT* format);
PPTXEXPORT_API void PPTXEXPORT_CALL ExitParagraph();
PPTXEXPORT_API bool PPTXEXPORT_CALL AddTextRun(const char16_t* text, _CHARFORMAT* format);

/* Tables. */
PPTXEXPORT_API void PPTXEXPORT_CALL AddTable(_TABLEFORMAT* format);
PPTXEXPORT_API void PPTXEXPORT_CALL AddTableRow(_TABLEROWFORMAT* format);
PPTXEXPORT_API void PPTXEXPORT_CALL ExitCell();
PPTXEXPORT_API void PPTXEXPORT_CALL ExitTable();

/* Pictures and rule lines. */
PPTXEXPORT_API void PPTXEXPORT_CALL AddPicture(_PICTUREFORMAT* format);
PPTXEXPORT_API void PPTXEXPORT_CALL AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format);
PPTXEXPORT_API void PPTXEXPORT_CALL AddRuleLine(_RuleLine* line);

}  // extern "C"

#endif  // PPTXEXPORT_PPTXEXPORT_H
