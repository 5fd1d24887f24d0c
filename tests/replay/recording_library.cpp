/*
 * Takes the place of the export library in the replay tests: each exported function turns its
 * arguments into one line of text and passes it to Record, which appends it to the list behind
 * Calls(). The functions that return bool report success, so the one failure a test can cause is
 * the throw armed with FailCall. The log, the armed function and its counter are shared by the
 * whole process, so a test calls Reset first and arms a failure after that.
 */
#include "recording_library.h"

#include <map>
#include <string>

#include <pptxexport/pptxexport.h>

namespace replay_test {

namespace {
std::string failFunction;
// Counts are raised before they are compared, so the starting value 0 matches no call.
int failOccurrence = 0;
std::map<std::string, int> counts;

std::string Utf8(const char16_t* text) {
    if (text == nullptr) return "(null)";
    std::string out;
    for (; *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

void Record(const std::string& function, const std::string& details = {}) {
    Calls().push_back(details.empty() ? function : function + " " + details);
    // The line is logged before the throw, so the failing call is the last entry. The counter
    // moves only for the armed function: calls made before FailCall do not count.
    if (function == failFunction && ++counts[function] == failOccurrence) throw ZATERR_EXPORT;
}
}  // namespace

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void FailCall(const std::string& function, int occurrence) {
    failFunction = function;
    failOccurrence = occurrence;
}

void Reset() {
    Calls().clear();
    // An empty name matches no recorded function, which disarms the failure even though
    // failOccurrence keeps its value.
    failFunction.clear();
    counts.clear();
}

}  // namespace replay_test

using replay_test::Record;
using replay_test::Utf8;

extern "C" {

bool CreateOOXMLDocument(const char16_t* path, int) {
    Record("CreateOOXMLDocument", Utf8(path));
    return true;
}
bool GenerateOOXMLDocument() {
    Record("GenerateOOXMLDocument");
    return true;
}
bool AddSection(_SECTIONFORMAT* f) {
    Record("AddSection", std::to_string(f->pageWidth) + "x" + std::to_string(f->pageHeight));
    return true;
}
void ExitSection() {
    Record("ExitSection");
}
void SetPageColor(unsigned int color) {
    Record("SetPageColor", std::to_string(color));
}
void AddHeader(_LE_WHEREVISIBLE) {
    Record("AddHeader");
}
void AddFooter(_LE_WHEREVISIBLE) {
    Record("AddFooter");
}
void ExitHeader() {
    Record("ExitHeader");
}
void ExitFooter() {
    Record("ExitFooter");
}
void SetEndSection() {
    Record("SetEndSection");
}
void SetHeaderEvenOdd(bool) {
    Record("SetHeaderEvenOdd");
}
void AddDocInfo(_DOCPROPS* p) {
    Record("AddDocInfo", Utf8(p->title) + "|" + Utf8(p->subject));
}
bool AddTextBox(_BOX* b) {
    Record("AddTextBox", std::to_string(b->left) + "," + std::to_string(b->top) + " " + std::to_string(b->width) + "x" +
                             std::to_string(b->height));
    return true;
}
void AddTextBoxFinished() {
    Record("AddTextBoxFinished");
}
bool AddParagraph(_PARAGRAPHFORMAT* f) {
    std::string details = "flags=" + std::to_string(f->flags);
    for (int i = 0; i < f->tabCount; ++i) details += " tab=" + std::to_string(f->tabStops[i].position);
    if (f->bullet != nullptr) details += " bulletFont=" + Utf8(f->bullet->fontNamePointer);
    Record("AddParagraph", details);
    return true;
}
void ExitParagraph() {
    Record("ExitParagraph");
}
bool AddTextRun(const char16_t* text, _CHARFORMAT* f) {
    Record("AddTextRun", Utf8(text) + " face=" + Utf8(f->faceName));
    return true;
}
void AddTable(_TABLEFORMAT* f) {
    std::string widths;
    for (int i = 0; i < f->columnCount; ++i) widths += " " + std::to_string(f->columnWidths[i]);
    Record("AddTable", "columns" + widths);
}
void AddTableRow(_TABLEROWFORMAT* f) {
    std::string cells;
    for (int i = 0; i < f->cellCount; ++i) {
        // Each cell adds its column range: row 1 with a plain cell and one over two columns logs
        // "row=1 0-0 1-2".
        cells +=
            " " + std::to_string(f->cellRecords[i].firstColumn) + "-" + std::to_string(f->cellRecords[i].lastColumn);
    }
    Record("AddTableRow", "row=" + std::to_string(f->rowIndex) + cells);
}
void ExitCell() {
    Record("ExitCell");
}
void ExitTable() {
    Record("ExitTable");
}
void AddPicture(_PICTUREFORMAT* f) {
    Record("AddPicture", std::to_string(f->width) + "x" + std::to_string(f->height));
}
void AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format) {
    // The size test comes first, so data[1] is not read from a shorter stream.
    Record("AddPictureStream", std::to_string(size) + " bytes, format " + std::to_string(format) +
                                   (size >= 4 && data[1] == 'P' ? " (PNG)" : ""));
}
void AddRuleLine(_RuleLine* l) {
    Record("AddRuleLine", std::to_string(l->length));
}

}  // extern "C"
