// The bodies of the exported functions. Each runs inside the shared handler of exports.cpp,
// which turns every exception into the caller's error value.
#pragma once

#include <cstddef>

#include <pptxexport/pptxexport.h>

namespace pptx::api {

bool CreateDocument(const char16_t* path);
bool GenerateDocument();

bool AddSectionCall(_SECTIONFORMAT* format);
void ExitSectionCall();
void SetPageColorCall(unsigned int color);

void AddDocInfoCall(_DOCPROPS* properties);

bool AddTextBoxCall(_BOX* box);
void AddTextBoxFinishedCall();
bool AddParagraphCall(_PARAGRAPHFORMAT* format);
void ExitParagraphCall();
bool AddTextRunCall(const char16_t* text, std::size_t units, _CHARFORMAT* format);

void AddTableCall(_TABLEFORMAT* format);
void AddTableRowCall(_TABLEROWFORMAT* format);
void ExitCellCall();
void ExitTableCall();

void AddPictureCall(_PICTUREFORMAT* format);
void AddPictureStreamCall(unsigned char* data, unsigned long size, IMF_FORMAT format);
void AddRuleLineCall(_RuleLine* line);

}  // namespace pptx::api
