// The texts of the diff window, without a window: the RTF that fills its text control, the
// markdown of its header, the lines above the first diff line, and the saved diff file (its
// suggested name, its text and the writer that puts it on disk).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controls/MinimapLayout.h"
#include "engine/DiffPreparation.h"
#include "framework/FwString.h"

// The RTF of a diff: Consolas 9.5 pt, the note in colour 1 (and an empty line when diff lines
// follow), then each line in colour 2 with "+ " (added), 3 with "- " (removed) or 1 with two
// spaces (unchanged).
std::string BuildDiffRtf(const DiffData& diff);
// Appends text to an RTF string: "\", "{" and "}" escaped, tab and line feed as control words,
// other control characters and DEL dropped, everything past ASCII as "\uN?" (N signed 16-bit).
void EscapeRtfText(const CString& text, std::string& rtf);
// What the text control shows while a diff is being built.
extern const char kDiffPlaceholderRtf[];

// An RTF string streamed into a rich edit (EM_STREAMIN) by RtfStreamCallback.
struct RtfStreamSource {
    const std::string* rtf = nullptr;
    size_t offset = 0;
};
DWORD CALLBACK RtfStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done);

// Lines of the text control above the first diff line: 0 without a note; with a note, one
// per line of it (a line feed in the note breaks the line), and an empty line when diff
// lines follow.
int CountDiffHeaderLines(const DiffData& diff);

// The header's markdown: the compare line in bold, then the paths verbatim in a code block,
// so that no character of a path is taken for markup.
CString BuildDiffHeaderMarkdown(const DiffData& diff);

// The minimap's rows of a diff.
MinimapContent MakeMinimapContent(const DiffData& diff);

// The suggested file name of a saved diff: the file's name with "_diff" before its extension
// ("notes_diff.txt"), "_diff.txt" appended when it has none (or only a leading dot), and
// "snapshot_diff.txt" when the diff names no path.
CString MakeDiffSaveName(const DiffData& diff);
// The save dialog's default extension for that name: the text after its last dot, else "txt".
CString GetDiffSaveExtension(const CString& name);
// The saved text: the compare line, the paths and an empty line, then the text as the window
// shows it, ending in a line break.
CString ComposeDiffSaveText(const DiffData& diff, const CString& windowText);
// The bytes of a saved diff: UTF-8 byte-order mark, every line end CR LF, UTF-8.
std::string EncodeDiffTextFile(const CString& text);

// How the writer puts bytes into its open file and closes it; tests replace these to see what
// a full disk does.
struct DiffFileWriter {
    std::function<bool(HANDLE file, const char* data, DWORD size)> write;  // false with GetLastError set
    std::function<bool(HANDLE file)> close;                                // closes in every case
};
DiffFileWriter RealDiffFileWriter();

// Writes the encoded text beside the target and moves it over the target only once it is all
// on disk: a failed write leaves no partial file and any former file as it was. False with
// one sentence in error.
bool WriteDiffTextFile(const CString& path, const CString& text, CString& error);
bool WriteDiffTextFile(const CString& path, const CString& text, CString& error, const DiffFileWriter& writer);
