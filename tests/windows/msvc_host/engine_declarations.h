// The 24 functions declared again the way the engine's own sources declare them (built with
// Microsoft's compiler, whose wchar_t is UTF-16): after the public header, these compile only if
// they declare the same functions (same types, same calling convention, same linkage).
#pragma once

#include <pptxexport/pptxexport.h>

extern "C" {
__declspec(dllimport) bool __cdecl CreateOOXMLDocument(const wchar_t* path, int unused);
__declspec(dllimport) bool __cdecl GenerateOOXMLDocument();
__declspec(dllimport) bool __cdecl AddSection(_SECTIONFORMAT* format);
__declspec(dllimport) void __cdecl ExitSection();
__declspec(dllimport) void __cdecl SetPageColor(unsigned int color);
__declspec(dllimport) void __cdecl AddHeader(_LE_WHEREVISIBLE where);
__declspec(dllimport) void __cdecl AddFooter(_LE_WHEREVISIBLE where);
__declspec(dllimport) void __cdecl ExitHeader();
__declspec(dllimport) void __cdecl ExitFooter();
__declspec(dllimport) void __cdecl SetEndSection();
__declspec(dllimport) void __cdecl SetHeaderEvenOdd(bool evenOdd);
__declspec(dllimport) void __cdecl AddDocInfo(_DOCPROPS* properties);
__declspec(dllimport) bool __cdecl AddTextBox(_BOX* box);
__declspec(dllimport) void __cdecl AddTextBoxFinished();
__declspec(dllimport) bool __cdecl AddParagraph(_PARAGRAPHFORMAT* format);
__declspec(dllimport) void __cdecl ExitParagraph();
__declspec(dllimport) bool __cdecl AddTextRun(const char16_t* text, _CHARFORMAT* format);
__declspec(dllimport) void __cdecl AddTable(_TABLEFORMAT* format);
__declspec(dllimport) void __cdecl AddTableRow(_TABLEROWFORMAT* format);
__declspec(dllimport) void __cdecl ExitCell();
__declspec(dllimport) void __cdecl ExitTable();
__declspec(dllimport) void __cdecl AddPicture(_PICTUREFORMAT* format);
__declspec(dllimport) void __cdecl AddPictureStream(unsigned char* data, unsigned long size, IMF_FORMAT format);
__declspec(dllimport) void __cdecl AddRuleLine(_RuleLine* line);
}
