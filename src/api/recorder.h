// The recording of the calls: with the setting Global.OOXMLRecordCalls naming a folder, every
// document's calls are written there as they arrive, as a binary journal of the calls
// (docs/replay-format.md, "The journal of the calls"), so that the recording replays into the
// same package (pptx-replay reads it, and prints it in the call-level JSON form).
//
// Each exported function tells the recorder about its call before running it (Note*) and its
// outcome after (Returned, Failed). When recording is off, all this costs one test of `active`.
// Nothing the recorder does changes what a call does or returns: a recording that cannot be
// written is dropped (and says why at its end, where it can).
#pragma once

#include <cstddef>

#include <pptxexport/pptxexport.h>

#include "api/journal_format.h"
#include "platform/sha256.h"

namespace pptx::api::recording {

// True while the recorder must see the calls: a recording is open (or dropped until the
// document ends), or whether to record is still to be decided (before the first call, after a
// recording ended). Off, it stays false until the next CreateOOXMLDocument.
extern bool active;

// The settings that drive it.
inline constexpr const char* kFolderSetting = "Global.OOXMLRecordCalls";
inline constexpr const char* kLimitSetting = "Global.OOXMLRecordMaxMB";
inline constexpr long long kDefaultLimitMiB = 512;

// CreateOOXMLDocument is noted whatever `active` says: each document decides afresh.
void NoteCreate(const char16_t* path, int unused);
void NoteGenerate();
void NoteAddSection(const _SECTIONFORMAT* format);
void NoteExitSection();
void NoteSetPageColor(unsigned int color);
void NoteAddHeader(int where);
void NoteAddFooter(int where);
void NoteExitHeader();
void NoteExitFooter();
void NoteSetEndSection();
void NoteSetHeaderEvenOdd(bool evenOdd);
void NoteAddDocInfo(const _DOCPROPS* properties);
void NoteAddTextBox(const _BOX* box);
void NoteAddTextBoxFinished();
void NoteAddParagraph(const _PARAGRAPHFORMAT* format);
void NoteExitParagraph();
// `units`: the text's units before its NUL (counted once for the call and the recorder).
void NoteAddTextRun(const char16_t* text, std::size_t units, const _CHARFORMAT* format);
void NoteAddTable(const _TABLEFORMAT* format);
void NoteAddTableRow(const _TABLEROWFORMAT* format);
void NoteExitCell();
void NoteExitTable();
void NoteAddPicture(const _PICTUREFORMAT* format);
void NoteAddPictureStream(const unsigned char* data, unsigned long size, int format);
void NoteAddRuleLine(const _RuleLine* line);

// Where the calls' entries go while a recording is written: the next entry's place in the
// file's window, the end of the room there (the window's end, or the size limit when that comes
// first), and the outcome field of the call noted last while a plain store sets it (a call other
// than the document's first and last, whose entry lies in the window). All null when no entry
// can be stored this way; the recorder then takes the slower path.
struct Cursor {
    unsigned char* at = nullptr;
    unsigned char* end = nullptr;
    unsigned char* outcome = nullptr;
};
extern Cursor cursor;

void ReturnedSlow(bool value);
void ReturnedSlow();

// The outcome of the call noted last: the value it returns, nothing (a function without a
// result), or the error value it raises. In the common case a byte stored into the call's entry.
inline void Returned(bool value) {
    if (unsigned char* at = cursor.outcome) {
        cursor.outcome = nullptr;
        *at = value ? journal::kTrue : journal::kFalse;
        return;
    }
    ReturnedSlow(value);
}
inline void Returned() {
    if (unsigned char* at = cursor.outcome) {
        cursor.outcome = nullptr;
        *at = journal::kReturned;
        return;
    }
    ReturnedSlow();
}
void Failed();

// The SHA-256 of the picture bytes an AddPictureStream hands over, found by the recorder as it
// notes the call (the digest names the picture's file), for the call to take instead of finding
// it again (the media store's identity of an image). Cleared at the start of every
// AddPictureStream, so that it never outlives the call whose bytes it describes.
struct NotedPicture {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    platform::Sha256Digest digest{};
};
extern NotedPicture notedPicture;

// Ends the recording in progress, saying why (the library is unloaded; tests that replay in the
// same process end the one they made).
void Finish(const char* why) noexcept;

}  // namespace pptx::api::recording
