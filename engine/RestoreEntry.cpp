/*
 * Restores backed-up files from the object store to disk, either one file or a folder with what
 * lies below it. Both routes check the entry's hash text first, then hash the stored object, and
 * only then copy it, hash the copy and set its last write time. The folder route selects and
 * checks its entries before it creates anything, makes the folders next and copies files last.
 * Functions return false with a message in the caller's error string, and no state is kept between
 * calls.
 */
#include "engine/RestoreEntry.h"

#include <windows.h>

#include <cwchar>

#include "engine/ObjectHash.h"
#include "engine/Paths.h"
#include "engine/Scanner.h"
#include "engine/WindowsError.h"

namespace {

bool IsExistingFolder(const CString& path) {
    const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(path));
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled out
    // first or a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The part of the object check that needs only the entry: a hash that names an object file.
bool CheckEntryHash(const SnapshotEntry& entry, CString& hex, CString& error) {
    // The prefix is seven characters long and compared with case, so "SHA256:" is refused here.
    if (entry.hash.Left(7) != L"sha256:") {
        error = L"Snapshot entry is missing a supported object hash.";
        return false;
    }
    if (!GetObjectHex(entry.hash, hex)) {
        error = L"Snapshot entry hash is invalid.";
        return false;
    }
    return true;
}

// The part that reads the store: the object must be there and hold what its name says.
bool CheckObject(const BackupPlan& plan, const CString& hex, CString& objectPath, CString& error) {
    // Hashing the whole object before the copy means a damaged object is reported as such and
    // never reaches the target.
    objectPath = GetObjectPath(plan, hex);
    if (GetFileAttributesW(ToExtendedLengthPath(objectPath)) == INVALID_FILE_ATTRIBUTES) {
        error.Format(L"Object file '%s' was not found in the repository.", objectPath.GetString());
        return false;
    }
    CString computed, hashError;
    bool unavailable = false;
    if (!HashFileSha256(objectPath, computed, hashError, unavailable)) {
        // The error code is read straight after the failed call, because building the message
        // could change it. It is used only when the hash function reports the file as unavailable;
        // otherwise hashError already carries the reason.
        const DWORD code = GetLastError();
        if (unavailable)
            error = WithWindowsErrorText(
                FormatString(L"Object file '%s' is unavailable for verification.", objectPath.GetString()), code);
        else
            error = hashError;
        return false;
    }
    // The comparison below is exact, so the computed digits are brought to lower case first.
    computed.MakeLower();
    if (computed != hex) {
        error.Format(L"Object '%s' is corrupted: stored content does not match its hash.", objectPath.GetString());
        return false;
    }
    return true;
}

// Checks the copy at 'path' and deletes it when it does not match; messages name shownPath.
bool VerifyCopy(const CString& path, const CString& shownPath, const CString& hash, CString& error) {
    // A hash without this prefix gives nothing to compare with, so the file is left alone and
    // counts as passed. The restore functions below have already refused such entries through
    // CheckEntryHash.
    if (hash.Left(7) != L"sha256:") return true;
    CString computed, hashError;
    bool unavailable = false;
    if (!HashFileSha256(path, computed, hashError, unavailable)) {
        // The copy could not be opened again: the reason is the system's.
        if (unavailable) hashError = GetWindowsErrorText(GetLastError());
        DeleteFileW(ToExtendedLengthPath(path));
        error.Format(L"Failed to verify restored file '%s': %s", shownPath.GetString(), hashError.GetString());
        return false;
    }
    // Mid(7) drops "sha256:", so for "sha256:ab12..." the computed digits are compared with
    // "ab12...", without regard to case.
    if (computed.CompareNoCase(hash.Mid(7)) != 0) {
        DeleteFileW(ToExtendedLengthPath(path));
        error.Format(L"Restored file '%s' failed integrity check (hash mismatch).", shownPath.GetString());
        return false;
    }
    return true;
}

// "Failed to restore file to '%s' (error %lu)." with the system's text of the error, so that a
// full disk and access denied read apart.
CString RestoreFailure(const CString& target, DWORD code) {
    return WithWindowsErrorText(FormatString(L"Failed to restore file to '%s' (error %lu).", target.GetString(),
                                             static_cast<unsigned long>(code)),
                                code);
}

// A name beside the target that nothing holds yet; the copy is made there with "fail if exists".
// The name is short of its own: the target's name and a suffix could pass the 255 characters a
// file name may have. False with the error of the failed copy in 'code'.
bool CopyToTemporaryBeside(const CString& objectPath, const CString& target, CString& temporary, DWORD& code) {
    const DWORD process = GetCurrentProcessId();
    code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // The name changes with process, tick count and attempt: process 4321 at tick 1234567
        // first tries ".tervane-restore-4321-34567.tmp". Staying in the target's folder keeps the
        // later move a rename on the same volume.
        temporary = JoinPath(GetParentPath(target),
                             FormatString(L".tervane-restore-%lu-%u.tmp", static_cast<unsigned long>(process),
                                          attempt + GetTickCount() % 100000u));
        if (CopyFileW(ToExtendedLengthPath(objectPath), ToExtendedLengthPath(temporary), TRUE)) return true;
        // Only a name already taken leads to another attempt. After 100 taken names the loop ends
        // and the caller gets that last error.
        code = GetLastError();
        // A copy that failed part-way (a full disk) may leave what it wrote.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            DeleteFileW(ToExtendedLengthPath(temporary));
            return false;
        }
    }
    return false;
}

// Copies a checked object to the target, verifies the copy and sets its time.
bool CopyVerifyAndDate(const CString& objectPath, const SnapshotEntry& entry, const CString& target, bool overwrite,
                       CString& error) {
    if (!overwrite) {
        // The TRUE argument makes the copy itself refuse an existing file, so no other program can
        // slip one in between a check and the copy. It also means that the file VerifyCopy may
        // delete afterwards is one created here.
        if (!CopyFileW(ToExtendedLengthPath(objectPath), ToExtendedLengthPath(target), TRUE)) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS)
                error.Format(L"A file already exists at '%s'.", target.GetString());
            else
                error = RestoreFailure(target, code);
            return false;
        }
        if (!VerifyCopy(target, target, entry.hash, error)) return false;
    } else {
        // The user's existing file is replaced only by a copy that passed its check.
        CString temporary;
        DWORD code = 0;
        if (!CopyToTemporaryBeside(objectPath, target, temporary, code)) {
            error = RestoreFailure(target, code);
            return false;
        }
        // The temporary file is the one hashed and, on a mismatch, deleted, while the message
        // names the target the user knows.
        if (!VerifyCopy(temporary, target, entry.hash, error)) return false;
        if (!MoveFileExW(ToExtendedLengthPath(temporary), ToExtendedLengthPath(target),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The code is saved before the delete, which could overwrite it. When the move fails,
            // the temporary copy goes and the old target stays.
            code = GetLastError();
            DeleteFileW(ToExtendedLengthPath(temporary));
            error = RestoreFailure(target, code);
            return false;
        }
    }
    // The content is in place and verified by now, so a time that cannot be set does not turn the
    // restore into a failure.
    SetLastWriteFromUtc(target, entry.lastWriteUtc);
    return true;
}

// Reads times such as "2024-03-05T14:07:09.250Z", or the same without the fraction. In the second
// case the first scan stops after six values, so the text is scanned again with milliseconds at 0.
bool ReadUtcText(const CString& text, SYSTEMTIME& time) {
    int v[7] = {};
    const wchar_t* s = text.GetString();
    if (swscanf(s, L"%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) != 7) {
        v[6] = 0;
        if (swscanf(s, L"%4d-%2d-%2dT%2d:%2d:%2dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
    }
    // The values must fit a WORD before the casts below, or they would wrap to other numbers.
    // Impossible dates such as month 13 pass here and are refused by SystemTimeToFileTime in the
    // caller.
    for (const int value : v) {
        if (value < 0 || value > 0xFFFF) return false;
    }
    time = SYSTEMTIME{};
    time.wYear = static_cast<WORD>(v[0]);
    time.wMonth = static_cast<WORD>(v[1]);
    time.wDay = static_cast<WORD>(v[2]);
    time.wHour = static_cast<WORD>(v[3]);
    time.wMinute = static_cast<WORD>(v[4]);
    time.wSecond = static_cast<WORD>(v[5]);
    time.wMilliseconds = static_cast<WORD>(v[6]);
    return true;
}

}  // namespace

// Deletes the file at path when it cannot be hashed or does not match, so call it only on a copy
// that may be lost.
bool VerifyRestoredFile(const CString& path, const CString& hash, CString& error) {
    return VerifyCopy(path, path, hash, error);
}

// An empty time means there is nothing to set and counts as success. False means the text could
// not be read, or the file could not be opened or changed.
bool SetLastWriteFromUtc(const CString& path, const CString& lastWriteUtc) {
    if (lastWriteUtc.IsEmpty()) return true;
    SYSTEMTIME utc{};
    if (!ReadUtcText(lastWriteUtc, utc)) return false;
    FILETIME time{};
    if (!SystemTimeToFileTime(&utc, &time)) return false;
    // The right to write attributes is enough for SetFileTime, so no access to the content is
    // requested. The two null times in that call leave creation and access time as they are.
    HANDLE file = CreateFileW(ToExtendedLengthPath(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL set = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return set != FALSE;
}

// The target's parent folder must already exist, since nothing here creates it. An existing folder
// at the target is refused even with overwrite set.
bool RestoreFileEntry(const BackupPlan& plan, const SnapshotEntry& entry, const CString& targetPath, bool overwrite,
                      CString& error) {
    if (entry.type != L"file") {
        error = L"Only file entries can be restored with this operation.";
        return false;
    }
    CString hex, objectPath;
    if (!CheckEntryHash(entry, hex, error) || !CheckObject(plan, hex, objectPath, error)) return false;
    if (IsExistingFolder(targetPath)) {
        error.Format(L"Cannot restore file to '%s' because the target path is a directory.", targetPath.GetString());
        return false;
    }
    return CopyVerifyAndDate(objectPath, entry, targetPath, overwrite, error);
}

// A cancelled restore returns false just as a failed one does; this text in the error string tells
// them apart.
const wchar_t kRestoreCancelled[] = L"The restore was cancelled.";

// Of folderEntry only the root id is used; folderPrefix decides which entries lie below the
// folder, and an empty prefix takes the whole root. A failure or cancel during copying leaves the
// files restored so far in place.
bool RestoreFolderEntries(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                          const SnapshotEntry& folderEntry, const CString& folderPrefix, const CString& destination,
                          bool overwrite, CString& error, const ProgressCallback& progress, const CancelToken& cancel) {
    if (destination.IsEmpty()) {
        error = L"A destination path is required.";
        return false;
    }
    const DWORD destinationAttributes = GetFileAttributesW(ToExtendedLengthPath(destination));
    if (destinationAttributes != INVALID_FILE_ATTRIBUTES && !(destinationAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error.Format(L"Cannot restore folder to '%s' because the target path is an existing file.",
                     destination.GetString());
        return false;
    }

    // The entry pointer refers into the caller's vector, so that must stay unchanged during the
    // restore. For entries other than files hex stays empty.
    struct Selected {
        const SnapshotEntry* entry;
        CString target;
        CString hex;
    };
    std::vector<Selected> selected;
    const int prefixLength = folderPrefix.GetLength();
    for (const SnapshotEntry& entry : entries) {
        if (entry.rootId != folderEntry.rootId) continue;
        CString below;
        if (folderPrefix.IsEmpty()) {
            below = entry.relativePath;
        } else if (entry.relativePath == folderPrefix) {
            // The separator must follow the prefix: with "Docs", the entry "Docs\a\b.txt" gives
            // "a\b.txt", while "Docs2\x.txt" is skipped. An entry equal to the prefix maps to the
            // destination itself.
            below = CString();
        } else if (entry.relativePath.GetLength() > prefixLength && entry.relativePath.Left(prefixLength) == folderPrefix &&
                   entry.relativePath[prefixLength] == L'\\') {
            below = entry.relativePath.Mid(prefixLength + 1);
        } else {
            continue;
        }
        selected.push_back({&entry, below.IsEmpty() ? destination : JoinPath(destination, below), CString()});
        // Every path and hash is checked before anything is created or copied, so a manifest with one
        // bad entry restores nothing rather than part of the folder.
        if (!below.IsEmpty() && !IsSafeRelativePath(below)) {
            error.Format(L"Snapshot entry path '%s' is not safe to restore.", entry.relativePath.GetString());
            return false;
        }
        if (entry.type == L"file" && !CheckEntryHash(entry, selected.back().hex, error)) return false;
    }

    // Progress counts files only: three folders and five files run from 0 to 5.
    int total = 0;
    for (const Selected& item : selected) total += item.entry->type == L"file" ? 1 : 0;
    // Sets the error text as well as answering, so callers just return false. It is asked before
    // anything is created and before each file; a copy under way is finished first.
    const auto stopped = [&] {
        if (!IsCancelled(cancel)) return false;
        error = kRestoreCancelled;
        return true;
    };
    if (stopped()) return false;
    if (!CreateDirectoryRecursive(destination, error)) return false;
    // Folders come from their own entries, so empty ones are restored too.
    for (const Selected& item : selected) {
        if (item.entry->type == L"directory" && !CreateDirectoryRecursive(item.target, error)) return false;
    }
    int done = 0;
    if (progress) progress(done, total, L"Restoring files");
    for (const Selected& item : selected) {
        if (item.entry->type != L"file") continue;
        if (stopped()) return false;
        const CString parent = GetParentPath(item.target);
        // A file's parent may have no directory entry of its own in the selection, so it is
        // created here when needed.
        if (!parent.IsEmpty() && !CreateDirectoryRecursive(parent, error)) return false;
        CString objectPath;
        // The object is hashed just before its own copy, not up front for the whole folder, so a
        // missing or damaged object can stop the restore after earlier files were written.
        if (!CheckObject(plan, item.hex, objectPath, error)) return false;
        if (IsExistingFolder(item.target)) {
            error.Format(L"Cannot restore file to '%s' because the path is an existing directory.",
                         item.target.GetString());
            return false;
        }
        if (!CopyVerifyAndDate(objectPath, *item.entry, item.target, overwrite, error)) return false;
        if (progress) progress(++done, total, L"Restoring files");
    }
    return true;
}
