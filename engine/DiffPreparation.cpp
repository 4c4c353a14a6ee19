/*
 * Prepares the comparison of one snapshot file with the file on disk or with the same file in the
 * next older snapshot. BuildDiffData guards Build, which reads the stored object through ReadSide
 * and Decode, splits its text into lines and hands them to DiffWithDisk or DiffWithPrevious for
 * the other side. A step that can't go on leaves a sentence in the diff's note and ends there, so
 * a missing or unreadable file still gives a finished result. The plan is only read, and nothing
 * is kept between calls.
 */
#include "engine/DiffPreparation.h"

#include <windows.h>

#include <new>
#include <string>

#include "engine/ObjectHash.h"
#include "engine/ObjectStore.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

namespace {

const wchar_t kIdenticalToDisk[] = L"The file is identical to current disk version";
const wchar_t kIdenticalToPrevious[] = L"The file is identical to previous snapshot";

// One side of the diff: its bytes and decoded text, or the note that says why not.
struct DiffSide {
    // Kept after decoding because DiffWithDisk compares the raw bytes before the texts.
    std::string bytes;
    CString text;
    CString note;
    // Stays false until Decode succeeds, so an early return only has to set the note. An empty
    // file is ok with an empty text.
    bool ok = false;
};

// Tries the encodings in a fixed order: UTF-16 little-endian by its mark, then UTF-8 with or
// without a mark, then the system's ANSI code page. A zero byte outside marked UTF-16 means
// binary.
void Decode(DiffSide& side) {
    const std::string& bytes = side.bytes;
    const size_t size = bytes.size();
    if (size == 0) {
        side.ok = true;
        return;
    }
    // This test must come before the search for zero bytes, because plain Latin text in UTF-16 is
    // full of them and would be taken for binary.
    if (size > 1 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The two mark bytes don't count, and an odd last byte is dropped. FF FE 41 00 has size 4,
        // so one unit, 0x41 | 0x00 << 8, the letter A.
        const size_t units = (size - 2) / 2;
        std::wstring text(units, L'\0');
        for (size_t i = 0; i < units; ++i) {
            text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
        }
        side.text = CString(std::move(text));
        side.ok = true;
        return;
    }
    if (bytes.find('\0') != std::string::npos) {
        side.note = L"Binary files are not supported by the V1 diff view.";
        return;
    }
    size_t offset = 0;
    if (size > 2 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF) {
        offset = 3;
    }
    // A file of only the byte-order mark holds an empty text.
    if (offset == size) {
        // MultiByteToWideChar treats a length of 0 as an error, so without this exit such a file
        // would be reported as undecodable.
        side.ok = true;
        return;
    }
    const char* data = bytes.data() + offset;
    const int length = static_cast<int>(size - offset);
    UINT codePage = CP_UTF8;
    // With this flag invalid UTF-8 fails instead of turning into replacement characters, and that
    // failure is what leads to the ANSI attempt below.
    DWORD flags = MB_ERR_INVALID_CHARS;
    // The first call only measures. As the length is given explicitly, no closing null is counted
    // in the result.
    int needed = MultiByteToWideChar(codePage, flags, data, length, nullptr, 0);
    if (needed <= 0) {
        codePage = CP_ACP;
        flags = 0;
        needed = MultiByteToWideChar(codePage, flags, data, length, nullptr, 0);
    }
    if (needed <= 0) {
        side.note = L"Failed to decode the selected text file.";
        return;
    }
    std::wstring text(static_cast<size_t>(needed), L'\0');
    const int converted = MultiByteToWideChar(codePage, flags, data, length, text.data(), needed);
    if (converted <= 0) {
        side.note = L"Failed to decode the selected text file.";
        return;
    }
    text.resize(static_cast<size_t>(converted));
    side.text = CString(std::move(text));
    side.ok = true;
}

// Reads a whole file, a stored object or a live one, and decodes it. Problems with opening, size,
// reading or decoding end up in the note; other exceptions, such as memory running out, pass
// through to BuildDiffData.
DiffSide ReadSide(const CString& path) {
    DiffSide side;
    const CString openFailed = FormatString(L"Failed to open '%s'.", path.GetString());
    CFile file;
    CFileException openError(0, CString(), "");
    // The extended form keeps a name that ends in a dot or a blank as it is.
    if (!file.Open(ToExtendedLengthPath(path).GetString(), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary,
                   &openError)) {
        side.note = WithWindowsErrorText(openFailed, openError.m_lOsError);
        return side;
    }
    try {
        const ULONGLONG length = file.GetLength();
        // Checked before the buffer is sized, so a huge file costs no memory.
        if (length > kDiffMaxFileBytes) {
            side.note = L"Diff is only available for text files up to 2 MB in V1.";
            return side;
        }
        side.bytes.resize(static_cast<size_t>(length));
        size_t done = 0;
        while (done < side.bytes.size()) {
            const UINT read = file.Read(side.bytes.data() + done, static_cast<UINT>(side.bytes.size() - done));
            // The file may have become shorter since its length was taken; the buffer is then cut
            // to what was really read.
            if (read == 0) break;
            done += read;
        }
        side.bytes.resize(done);
    } catch (const CFileException& e) {
        // A read error part-way through (a network drop, a locked range) is shown like a failed open.
        side.bytes.clear();
        side.note = WithWindowsErrorText(openFailed, e.m_lOsError);
        return side;
    }
    Decode(side);
    return side;
}

void AppendOutcome(CString& compareLine, const wchar_t* text) {
    if (!compareLine.IsEmpty()) compareLine += L" - ";
    compareLine += text;
}

bool HasChanges(const std::vector<DiffLine>& lines) {
    for (const DiffLine& line : lines) {
        if (line.op != DiffOp::Equal) return true;
    }
    return false;
}

// The diff of two differing texts, or the identical outcome when only line breaks differ.
void FinishWithDiff(DiffData& diff, const std::vector<CString>& oldLines, const std::vector<CString>& newLines,
                    const wchar_t* identicalText) {
    diff.lines = ComputeLineDiff(oldLines, newLines);
    // Texts can differ and still split into the same lines: "a\r\nb" and "a\nb" both give a and b,
    // so every line is equal and the identical sentence is shown instead of counts.
    if (HasChanges(diff.lines)) {
        diff.AppendChangeCounts(diff.lines);
    } else {
        AppendOutcome(diff.compareLine, identicalText);
    }
}

// The name of the browsed snapshot and the one listed after it (the next older one), if any.
const SnapshotSummary* FindPreviousSnapshot(const BackupPlan& plan, CString& currentName) {
    currentName = FormatSnapshotId(plan.currentSnapshotId);
    for (size_t i = 0; i < plan.snapshots.size(); ++i) {
        if (plan.snapshots[i].id != plan.currentSnapshotId) continue;
        currentName = GetSnapshotDisplayName(plan.snapshots[i].label, plan.snapshots[i].id);
        // The list runs from newest to oldest, so the next index is the older neighbour.
        if (i + 1 < plan.snapshots.size()) return &plan.snapshots[i + 1];
        break;
    }
    return nullptr;
}

// The snapshot's file (already read) against the file on disk.
void DiffWithDisk(const BackupPlan& plan, const SnapshotEntry& entry, const DiffSide& snapshot,
                  const std::vector<CString>& snapshotLines, const CString& currentName, DiffData& diff) {
    diff.compareLine = FormatString(L"%s  <->  current disk version", currentName.GetString());
    const CString diskPath = GetLiveFilePath(plan, entry);
    if (diskPath.IsEmpty()) {
        diff.note = L"The selected file is not mapped to a watched root on disk.";
        return;
    }
    if (GetFileAttributesW(ToExtendedLengthPath(diskPath).GetString()) == INVALID_FILE_ATTRIBUTES) {
        diff.note = FormatString(L"Current disk file not found:\r\n%s", diskPath.GetString());
        // An empty list stands for no file at all, which makes each snapshot line a removed one.
        // SplitLines would give one empty line even for an empty text.
        diff.lines = ComputeLineDiff(snapshotLines, std::vector<CString>());
        diff.AppendChangeCounts(diff.lines);
        return;
    }
    const DiffSide disk = ReadSide(diskPath);
    if (!disk.ok) {
        diff.note = disk.note;
        return;
    }
    diff.pathsText = FormatString(L"%s\r\n%s", entry.relativePath.GetString(), diskPath.GetString());
    // Equal bytes settle it at once. Equal texts also count as identical, as when the same text is
    // saved once with a UTF-8 mark and once without. The full line comparison is skipped in both
    // cases.
    if (snapshot.bytes == disk.bytes || snapshot.text == disk.text) {
        AppendOutcome(diff.compareLine, kIdenticalToDisk);
        diff.lines = MakeEqualDiff(snapshotLines);
        return;
    }
    FinishWithDiff(diff, snapshotLines, SplitLines(disk.text), kIdenticalToDisk);
}

// The snapshot's file (already read) against the same file in the previous snapshot.
void DiffWithPrevious(const BackupPlan& plan, const SnapshotEntry& entry, const SnapshotSummary* previous,
                      const DiffSide& snapshot, const std::vector<CString>& snapshotLines,
                      const CString& currentName, DiffData& diff) {
    // Here the snapshot is the new side, and added lines are those it gained over the previous
    // one.
    if (!previous) {
        diff.compareLine = currentName;
        diff.note = L"This is the oldest snapshot - there is no previous snapshot to compare against.";
        return;
    }
    const CString previousName = GetSnapshotDisplayName(previous->label, previous->id);
    diff.compareLine = FormatString(L"%s  <->  %s", previousName.GetString(), currentName.GetString());
    std::vector<SnapshotEntry> previousEntries;
    CString error;
    if (!ReadSnapshotEntries(plan, previous->id, previousEntries, error)) {
        diff.note = FormatString(L"Failed to load the previous snapshot: %s", error.GetString());
        return;
    }
    // Points into previousEntries, which must stay unchanged while it is in use.
    const SnapshotEntry* before = nullptr;
    for (const SnapshotEntry& candidate : previousEntries) {
        if (candidate.type == L"file" && candidate.rootId == entry.rootId && candidate.relativePath == entry.relativePath) {
            before = &candidate;
            break;
        }
    }
    if (!before) {
        diff.note = L"File did not exist in the previous snapshot - shown as added.";
        diff.lines = ComputeLineDiff(std::vector<CString>(), snapshotLines);
        diff.AppendChangeCounts(diff.lines);
        return;
    }
    // Equal hashes mean equal contents, so the older object need not be read. An empty hash proves
    // nothing and goes on to the path check below.
    if (!before->hash.IsEmpty() && before->hash == entry.hash) {
        AppendOutcome(diff.compareLine, kIdenticalToPrevious);
        diff.lines = MakeEqualDiff(snapshotLines);
        return;
    }
    const CString previousObject = GetEntryObjectPath(plan, *before);
    if (previousObject.IsEmpty()) {
        diff.note = L"The previous snapshot's entry does not have a readable object payload.";
        return;
    }
    const DiffSide older = ReadSide(previousObject);
    if (!older.ok) {
        diff.note = older.note;
        return;
    }
    if (older.text == snapshot.text) {
        AppendOutcome(diff.compareLine, kIdenticalToPrevious);
        diff.lines = MakeEqualDiff(snapshotLines);
        return;
    }
    FinishWithDiff(diff, SplitLines(older.text), snapshotLines, kIdenticalToPrevious);
}

// Starts from a fresh DiffData, so nothing of an earlier result survives. Each early return has
// filled compareLine with at least the snapshot's name, and valid is true even when only a note
// can be shown.
void Build(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, DiffData& diff) {
    diff = DiffData();
    diff.valid = true;
    diff.mode = mode;
    diff.title = FormatString(L"Diff - %s", entry.relativePath.GetString());
    diff.pathsText = entry.relativePath;

    CString currentName;
    const SnapshotSummary* previous = FindPreviousSnapshot(plan, currentName);

    if (entry.type != L"file") {
        diff.compareLine = currentName;
        diff.note = L"Diff is only available for snapshot files.";
        return;
    }
    // The contents come from the repository's object for this hash, not from the watched folder.
    const CString objectPath = GetEntryObjectPath(plan, entry);
    if (objectPath.IsEmpty()) {
        diff.compareLine = currentName;
        diff.note = L"The selected snapshot file does not have a readable object payload.";
        return;
    }
    const DiffSide snapshot = ReadSide(objectPath);
    if (!snapshot.ok) {
        diff.compareLine = currentName;
        diff.note = snapshot.note;
        return;
    }
    const std::vector<CString> snapshotLines = SplitLines(snapshot.text);

    if (mode == DiffMode::CurrentDisk) DiffWithDisk(plan, entry, snapshot, snapshotLines, currentName, diff);
    else DiffWithPrevious(plan, entry, previous, snapshot, snapshotLines, currentName, diff);
}

}  // namespace

// Adds to whatever compareLine already holds: "A  <->  B" with 3 added and 1 removed lines becomes
// "A  <->  B - 3 added, 1 removed".
void DiffData::AppendChangeCounts(const std::vector<DiffLine>& diffLines) {
    int added = 0;
    int removed = 0;
    for (const DiffLine& line : diffLines) {
        if (line.op == DiffOp::Added) ++added;
        else if (line.op == DiffOp::Removed) ++removed;
    }
    if (!compareLine.IsEmpty()) compareLine += L" - ";
    compareLine.AppendFormat(L"%d added, %d removed", added, removed);
}

// True says that the build ran to its end, not that there are lines to show: a binary or missing
// file also gives true, with the reason in the note.
bool BuildDiffData(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, DiffData& diff) {
    try {
        Build(plan, entry, mode, diff);
        return true;
    } catch (...) {
        // Memory ran out (two 2 MB sides and their diff) or similar: a failed build that the
        // diff window reports, rather than a task that never posts its result.
        try {
            // Drops a half-built result. The assignment has its own guard because an exception
            // leaving this handler would reach the caller.
            diff = DiffData();
        } catch (...) {
        }
        return false;
    }
}

// Turns CR LF, lone CR and lone LF into one kind of break, then cuts there: "a\r\nb\rc" gives a, b
// and c. An empty text gives one empty line, not an empty list.
std::vector<CString> SplitLines(const CString& text) {
    std::wstring normalized;
    const std::wstring& source = text.Str();
    normalized.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const wchar_t ch = source[i];
        if (ch == L'\r') {
            normalized += L'\n';
            // Skips the LF of a pair so that it counts as one break; without this, each Windows
            // line would be followed by an empty one.
            if (i + 1 < source.size() && source[i + 1] == L'\n') ++i;
        } else {
            normalized += ch;
        }
    }
    std::vector<CString> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = normalized.find(L'\n', start);
        if (end == std::wstring::npos) {
            lines.emplace_back(normalized.substr(start));
            break;
        }
        lines.emplace_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    if (!source.empty() && (source.back() == L'\n' || source.back() == L'\r')) lines.emplace_back();
    return lines;
}

// Lets a caller that already knows both sides match show the text without running the comparison.
std::vector<DiffLine> MakeEqualDiff(const std::vector<CString>& lines) {
    std::vector<DiffLine> out;
    out.reserve(lines.size());
    for (const CString& line : lines) out.push_back(DiffLine{DiffOp::Equal, line});
    return out;
}

// An empty result means that the entry's root is not watched by this plan or that its path was
// refused; DiffWithDisk reports both as not mapped.
CString GetLiveFilePath(const BackupPlan& plan, const SnapshotEntry& entry) {
    for (const WatchedRoot& root : plan.watchedRoots) {
        if (root.id != entry.rootId) continue;
        if (entry.relativePath.IsEmpty()) return root.path;
        // A manifest is data from disk: never let its path climb out of the root.
        if (!IsSafeRelativePath(entry.relativePath)) return CString();
        CString path = root.path;
        if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\') path += L'\\';
        return path + entry.relativePath;
    }
    return CString();
}

CString GetEntryObjectPath(const BackupPlan& plan, const SnapshotEntry& entry) {
    CString hex;
    // A hash that yields no hex digits gives an empty path, which callers must test before opening
    // anything.
    if (!GetObjectHex(entry.hash, hex)) return CString();
    return GetObjectPathInDataFolder(GetRepositoryDataFolder(plan.repositoryFolder), hex);
}

const SnapshotEntry* BackupPlan::FindEntry(const CString& rootId, const CString& relativePath,
                                           const CString& type) const {
    if (rootId.IsEmpty() || relativePath.IsEmpty() || type.IsEmpty()) return nullptr;
    // Current entries are searched before deleted ones, so a file present in both lists is found
    // as current. The returned pointer is valid only until the lists are next changed.
    for (const std::vector<SnapshotEntry>* list : {&entries, &deletedEntries}) {
        for (const SnapshotEntry& entry : *list) {
            if (entry.rootId == rootId && entry.relativePath == relativePath && entry.type == type) return &entry;
        }
    }
    return nullptr;
}
