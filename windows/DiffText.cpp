/*
 * Turns a finished diff into the texts its window needs and writes the saved copy to disk.
 * BuildDiffRtf, CountDiffHeaderLines and MakeMinimapContent read the same note and must break it
 * into lines in the same way, or the minimap and the text drift apart. A save passes through
 * ComposeDiffSaveText, then EncodeDiffTextFile, then a temporary file that is moved over the
 * target.
 */
#include "windows/DiffText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The colour table opens with an empty entry, number 0, so \cf1 is the light grey, \cf2 the green
// and \cf3 the red. The outer group stays open here; BuildDiffRtf closes it after the last line.
const char kRtfPrologue[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Consolas;}}"
    "{\\colortbl;\\red220\\green220\\blue220;\\red152\\green195\\blue121;\\red224\\green108\\blue117;"
    "\\red180\\green180\\blue180;}\\f0\\fs19 ";

// CR LF, lone CR and lone LF all become CR LF.
std::wstring NormaliseLineEnds(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (ch == L'\n') {
            out += L"\r\n";
        } else {
            out += ch;
        }
    }
    return out;
}

// A free name beside the target for the bytes in progress, created empty; the handle or
// INVALID_HANDLE_VALUE.
HANDLE CreateSiblingTemp(const CString& path, CString& tempPath) {
    // For "a.txt" the names run "a.txt.tmp", "a.txt.1.tmp" and so on up to "a.txt.99.tmp".
    // CREATE_NEW tests and creates in one step, so an existing file is neither opened nor emptied.
    for (int n = 0; n < 100; ++n) {
        tempPath = n == 0 ? path + L".tmp" : FormatString(L"%s.%d.tmp", path.GetString(), n);
        HANDLE file = ::CreateFileW(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = ::GetLastError();
        // Only a taken name is worth another number; an error such as a missing folder ends the
        // search.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    tempPath.Empty();
    return INVALID_HANDLE_VALUE;
}

CString WriteFailed(const CString& path, DWORD code) {
    return FormatString(L"Failed to write '%s' (error %lu).", path.GetString(), code);
}

}  // namespace

const char kDiffPlaceholderRtf[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Consolas;}}{\\colortbl;\\red180\\green180\\blue180;}"
    "\\f0\\fs19\\cf1 Building diff, please wait...\\par}";

void EscapeRtfText(const CString& text, std::string& rtf) {
    for (const wchar_t unit : text.Str()) {
        if (unit == L'\\') {
            rtf += "\\\\";
        } else if (unit == L'{') {
            rtf += "\\{";
        } else if (unit == L'}') {
            rtf += "\\}";
        } else if (unit == L'\t') {
            // The trailing space ends the control word and is not shown; without it a following
            // letter would join the word, as in "\tabx".
            rtf += "\\tab ";
        } else if (unit == L'\n') {
            rtf += "\\line ";
        } else if (unit < 32 || unit == 127) {
            // Carriage returns and other control characters have no place in a line.
        } else if (unit <= 126) {
            rtf += static_cast<char>(unit);
        } else {
            char code[16];
            std::snprintf(code, sizeof(code), "\\u%d?", static_cast<int>(static_cast<int16_t>(unit)));
            rtf += code;
        }
    }
}

std::string BuildDiffRtf(const DiffData& diff) {
    std::string rtf;
    rtf.reserve((diff.lines.size() + 16) * 64);
    rtf += kRtfPrologue;
    if (!diff.note.IsEmpty()) {
        rtf += "\\cf1 ";
        EscapeRtfText(diff.note, rtf);
        rtf += "\\par ";
        // This empty paragraph is the extra line that CountDiffHeaderLines adds; change both
        // together.
        if (!diff.lines.empty()) rtf += "\\par ";
    }
    for (const DiffLine& line : diff.lines) {
        // The first space after a colour word only ends that word, so each prefix shows two
        // characters and the texts line up: "\cf1" with three spaces shows two.
        switch (line.op) {
        case DiffOp::Added: rtf += "\\cf2 + "; break;
        case DiffOp::Removed: rtf += "\\cf3 - "; break;
        default: rtf += "\\cf1   "; break;
        }
        EscapeRtfText(line.text, rtf);
        rtf += "\\par ";
    }
    rtf += "}";
    return rtf;
}

// The rich edit calls this repeatedly, and offset remembers how far the string has gone. With a
// buffer of 4096 a string of 10,000 bytes goes out as 4096, 4096 and 1808, then 0, which ends the
// stream. The return value 0 means no error.
DWORD CALLBACK RtfStreamCallback(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
    auto* source = reinterpret_cast<RtfStreamSource*>(cookie);
    *done = 0;
    if (!source || !source->rtf || count <= 0) return 0;
    const size_t left = source->rtf->size() - std::min(source->offset, source->rtf->size());
    const size_t n = std::min(left, static_cast<size_t>(count));
    if (n > 0) std::memcpy(buffer, source->rtf->data() + source->offset, n);
    source->offset += n;
    *done = static_cast<LONG>(n);
    return 0;
}

namespace {

// The note's lines as the text control shows them: a line feed breaks the line (carriage
// returns are dropped from the text), so "Current disk file not found:" and its path take two.
std::vector<CString> SplitNoteLines(const CString& note) {
    std::vector<CString> lines;
    if (note.IsEmpty()) return lines;
    CString line;
    for (const wchar_t unit : note.Str()) {
        if (unit == L'\n') {
            lines.push_back(line);
            line.Empty();
        } else if (unit != L'\r') {
            line += unit;
        }
    }
    // The rest after the last line feed is a line too, even when empty: "a\n" gives "a" and "".
    lines.push_back(line);
    return lines;
}

}  // namespace

int CountDiffHeaderLines(const DiffData& diff) {
    if (diff.note.IsEmpty()) return 0;
    const int noteLines = static_cast<int>(SplitNoteLines(diff.note).size());
    // A two-line note gives 2 on its own and 3 when diff lines follow, so the first diff line then
    // has the zero-based index 3.
    return diff.lines.empty() ? noteLines : noteLines + 1;
}

CString BuildDiffHeaderMarkdown(const DiffData& diff) {
    CString text;
    if (!diff.compareLine.IsEmpty()) text = L"**" + diff.compareLine + L"**";
    if (!diff.pathsText.IsEmpty()) {
        if (!text.IsEmpty()) text += L"\n";
        // Inside a code block every line shows as it is: "my_file_name.txt" keeps its underscores.
        CString paths = diff.pathsText;
        // Pairs go first: replacing the single CRs first would turn each CR LF into two line
        // feeds.
        paths.Replace(L"\r\n", L"\n");
        paths.Replace(L'\r', L'\n');
        text += L"```\n" + paths + L"\n```";
    }
    return text;
}

MinimapContent MakeMinimapContent(const DiffData& diff) {
    MinimapContent content;
    content.noteLines = SplitNoteLines(diff.note);
    content.lines.reserve(diff.lines.size());
    for (const DiffLine& line : diff.lines) {
        MinimapLine row;
        row.kind = line.op == DiffOp::Added     ? MinimapLineKind::Added
                   : line.op == DiffOp::Removed ? MinimapLineKind::Removed
                                                : MinimapLineKind::Unchanged;
        row.text = line.text;
        content.lines.push_back(std::move(row));
    }
    return content;
}

// Only the first line of the paths counts, and only the last dot splits the name:
// "C:\work\a.tar.gz" gives "a.tar_diff.gz".
CString MakeDiffSaveName(const DiffData& diff) {
    CString first = diff.pathsText;
    const int lineEnd = first.FindOneOf(L"\r\n");
    if (lineEnd >= 0) first = first.Left(lineEnd);
    first.Trim();
    // ReverseFind returns -1 when it finds nothing, so the larger value is the last separator of
    // either kind, or -1 for a bare name.
    const int slash = std::max(first.ReverseFind(L'\\'), first.ReverseFind(L'/'));
    const CString name = slash >= 0 ? first.Mid(slash + 1) : first;
    if (name.IsEmpty()) return L"snapshot_diff.txt";
    const int dot = name.ReverseFind(L'.');
    if (dot > 0) return name.Left(dot) + L"_diff" + name.Mid(dot);
    return name + L"_diff.txt";
}

CString GetDiffSaveExtension(const CString& name) {
    const int dot = name.ReverseFind(L'.');
    if (dot >= 0 && dot + 1 < name.GetLength()) return name.Mid(dot + 1);
    return L"txt";
}

CString ComposeDiffSaveText(const DiffData& diff, const CString& windowText) {
    CString text;
    if (!diff.compareLine.IsEmpty()) text += diff.compareLine + L"\r\n";
    if (!diff.pathsText.IsEmpty()) text += diff.pathsText + L"\r\n\r\n";
    CString shown = windowText;
    // A line break inside the note is a soft break of the text control (vertical tab).
    shown.Replace(L"\x000B", L"\r\n");
    text += shown;
    const int n = text.GetLength();
    if (n > 0 && !(n >= 2 && text[n - 2] == L'\r' && text[n - 1] == L'\n')) text += L"\r\n";
    return text;
}

std::string EncodeDiffTextFile(const CString& text) {
    std::string bytes = "\xEF\xBB\xBF";
    const std::wstring normalised = NormaliseLineEnds(text.Str());
    // WideCharToMultiByte fails on a length of 0, so an empty text ends here as the byte-order
    // mark alone.
    if (normalised.empty()) return bytes;
    const int size = static_cast<int>(normalised.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, normalised.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return bytes;
    const size_t start = bytes.size();
    bytes.resize(start + static_cast<size_t>(needed));
    ::WideCharToMultiByte(CP_UTF8, 0, normalised.data(), size, bytes.data() + start, needed, nullptr, nullptr);
    return bytes;
}

DiffFileWriter RealDiffFileWriter() {
    DiffFileWriter writer;
    writer.write = [](HANDLE file, const char* data, DWORD size) {
        DWORD done = 0;
        while (done < size) {
            DWORD written = 0;
            if (!::WriteFile(file, data + done, size - done, &written, nullptr)) return false;
            // A success without any bytes would repeat this loop forever, so it counts as a
            // failure, with an error code set by hand.
            if (written == 0) {
                ::SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            done += written;
        }
        return true;
    };
    writer.close = [](HANDLE file) { return ::CloseHandle(file) != FALSE; };
    return writer;
}

bool WriteDiffTextFile(const CString& path, const CString& text, CString& error) {
    return WriteDiffTextFile(path, text, error, RealDiffFileWriter());
}

bool WriteDiffTextFile(const CString& path, const CString& text, CString& error, const DiffFileWriter& writer) {
    error.Empty();
    const std::string bytes = EncodeDiffTextFile(text);
    CString temp;
    HANDLE file = CreateSiblingTemp(path, temp);
    if (file == INVALID_HANDLE_VALUE) {
        error = FormatString(L"Failed to open '%s' for writing.", path.GetString());
        return false;
    }
    // A full disk can fail the write or only the close: either leaves no file behind.
    const bool written = writer.write(file, bytes.data(), static_cast<DWORD>(bytes.size()));
    // Read at once, because the close below can replace the thread's last error.
    DWORD code = written ? 0 : ::GetLastError();
    // Closed even after a failed write: the temporary file was opened without sharing, so
    // DeleteFileW could not remove it while this handle is open.
    const bool closed = writer.close(file);
    if (written && !closed) code = ::GetLastError();
    if (!written || !closed) {
        ::DeleteFileW(temp);
        error = WriteFailed(path, code);
        return false;
    }
    // The temporary file lies in the target's own folder, so the move is a rename and needs no
    // copy between volumes.
    if (!::MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        code = ::GetLastError();
        ::DeleteFileW(temp);
        error = WriteFailed(path, code);
        return false;
    }
    return true;
}
