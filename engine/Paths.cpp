/*
 * Builds and takes apart the paths of plans, repositories and stored objects, and judges whether a
 * name or a relative path can be used on Windows. Much of it is plain text work; the environment,
 * the Documents folder, existence tests, path completion and folder creation ask the system.
 * Separators are made backslashes before a path is split into components or given the
 * extended-length prefix. Folder creation joins these parts: it settles an absolute form, adds the
 * prefix, and climbs to the parents only when the direct attempt finds no path.
 */
#include "engine/Paths.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>

#include "engine/BackupPlan.h"
#include "engine/WindowsError.h"

namespace {

// Compared as whole names without regard to case. A caller that holds a name with an extension
// must cut it off first, as IsReservedDeviceName does.
const wchar_t* const kReservedNames[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM1", L"COM2", L"COM3", L"COM4",
                                         L"COM5", L"COM6", L"COM7", L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3",
                                         L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};

bool IsReservedName(const CString& text) {
    for (const wchar_t* name : kReservedNames) {
        if (text.CompareNoCase(name) == 0) return true;
    }
    return false;
}

// Removes a single backslash, so that appending one never doubles it: "D:\Backups\" and
// "D:\Backups" both give "D:\Backups", and "D:\" gives "D:".
CString WithoutOneTrailingBackslash(const CString& path) {
    if (!path.IsEmpty() && path[path.GetLength() - 1] == L'\\') return path.Left(path.GetLength() - 1);
    return path;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// ReverseFind gives -1 for a separator that does not occur, so the larger value is the last one of
// either kind, or -1 when the path has neither.
int LastSeparator(const CString& path) { return (std::max)(path.ReverseFind(L'\\'), path.ReverseFind(L'/')); }

// A base of blanks counts as none and falls back to the repositories root. The result has no
// trailing backslash, since both callers append one themselves.
CString RepositoryBase(const CString& baseFolder) {
    CString base = baseFolder;
    base.Trim();
    if (base.IsEmpty()) base = GetRepositoriesRoot();
    return WithoutOneTrailingBackslash(base);
}

// Every failure to read the attributes counts as absent, including a refusal of access.
bool Exists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

CString GetRepositoriesDirOverride() {
    // With no buffer the call returns the size including the terminator, and 0 when the variable
    // is not set. The second call returns the length without it: a value of 5 characters gives 6
    // here and 5 there, hence the test length < needed.
    const DWORD needed = GetEnvironmentVariableW(L"TERVANE_REPOSITORIES_DIR", nullptr, 0);
    if (needed == 0) return CString();
    CString value;
    const DWORD length = GetEnvironmentVariableW(L"TERVANE_REPOSITORIES_DIR", value.GetBuffer(static_cast<int>(needed)), needed);
    value.ReleaseBuffer(length < needed ? static_cast<int>(length) : -1);
    value.Trim();
    return value;
}

// Returns an empty text when the Documents folder cannot be found. The folder itself is created on
// the way, but 'tail' is only appended, so it may name something that does not exist. A failed
// creation is not reported here; the caller meets it when it uses the path.
CString GetDocumentsAppFolder(const CString& tail, const CString& subFolder) {
    PWSTR known = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known)) || !known) {
        if (known) CoTaskMemFree(known);
        return CString();
    }
    CString folder(known);
    // The shell allocates this text and the caller must free it; the CString above holds its own
    // copy by then.
    CoTaskMemFree(known);
    if (folder.IsEmpty()) return CString();
    if (folder[folder.GetLength() - 1] != L'\\') folder += L'\\';
    folder += L"Tervane";
    if (!subFolder.IsEmpty()) folder += L"\\" + subFolder;
    CString ignored;
    CreateDirectoryRecursive(folder, ignored);
    if (!tail.IsEmpty()) return folder + L"\\" + tail;
    return folder;
}

// The override wins and is returned without being created. The current folder is the last resort,
// so the result is never empty.
CString GetRepositoriesRoot() {
    const CString overridePath = GetRepositoriesDirOverride();
    if (!overridePath.IsEmpty()) return overridePath;
    const CString folder = GetDocumentsAppFolder(CString(), L"Repositories");
    return folder.IsEmpty() ? CString(L".") : folder;
}

CString MakeRepositoryFolderPath(const CString& baseFolder, const CString& planName) {
    return RepositoryBase(baseFolder) + L"\\" + SanitizeFileName(planName);
}

// Tries the plain name, then "name-2" up to "name-9999". It only looks and creates nothing, so the
// name is free just at the moment of the test. When every candidate is taken the plain path comes
// back, and the caller gets a folder that exists.
CString MakeUniqueRepositoryFolderPath(const CString& baseFolder, const CString& planName) {
    const CString base = RepositoryBase(baseFolder);
    const CString name = SanitizeFileName(planName);
    const CString plain = base + L"\\" + name;
    if (!Exists(plain)) return plain;
    for (int n = 2; n <= 9999; ++n) {
        CString candidate;
        candidate.Format(L"%s\\%s-%d", base.GetString(), name.GetString(), n);
        if (!Exists(candidate)) return candidate;
    }
    return plain;
}

CString MakeDefinitionFilePath(const CString& folder, const CString& planName) {
    return WithoutOneTrailingBackslash(folder) + L"\\" + SanitizeFileName(planName) + L".zbd.json";
}

CString GetRepositoryDataFolder(const CString& repositoryFolder) {
    return WithoutOneTrailingBackslash(repositoryFolder) + L"\\.tervane";
}

CString GetObjectPath(const BackupPlan& plan, const CString& hexDigest) {
    return JoinPath(JoinPath(JoinPath(GetRepositoryDataFolder(plan.repositoryFolder), L"objects"), hexDigest.Left(2)),
                    hexDigest);
}

// Completes a path against the current folder. On failure the path comes back as it was given, so
// a caller cannot take the result to be absolute without testing it.
CString GetFullPath(const CString& path) {
    const DWORD needed = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (needed == 0) return path;
    CString full;
    const DWORD length = GetFullPathNameW(path, needed, full.GetBuffer(static_cast<int>(needed)), nullptr);
    // On success the length leaves out the terminator and is below 'needed'. A larger one means
    // the result did not fit, for example because the current folder changed between the two
    // calls.
    if (length == 0 || length >= needed) return path;
    full.ReleaseBuffer(static_cast<int>(length));
    return full;
}

// Trailing separators are ignored, so "D:\a\b\" gives "b". A text without any separator is its own
// leaf.
CString GetLeafName(const CString& path) {
    CString stripped = path;
    stripped.TrimRight(L"\\/");
    const int separator = LastSeparator(stripped);
    return separator >= 0 ? stripped.Mid(separator + 1) : stripped;
}

// Unlike GetLeafName this does not trim first: "D:\a\b\" gives "D:\a\b", and "D:\a" gives "D:"
// without its backslash. Without a separator the result is empty.
CString GetParentPath(const CString& path) {
    const int separator = LastSeparator(path);
    return separator >= 0 ? path.Left(separator) : CString();
}

// An empty side adds no separator, so joining to an empty folder leaves the other part relative.
CString JoinPath(const CString& first, const CString& second) {
    if (first.IsEmpty()) return second;
    if (second.IsEmpty()) return first;
    if (first[first.GetLength() - 1] == L'\\') return first + second;
    return first + L"\\" + second;
}

// The root id comes first so that equal relative paths below two watched roots get different keys.
CString MakeEntryKey(const SnapshotEntry& entry, const CString& relativePath) {
    return entry.rootId + L"|" + relativePath;
}

// Windows takes a prefixed path literally, without completing it or converting slashes, so the
// slashes are changed here first. "D:/a" becomes "\\?\D:\a" and "\\server\share" becomes
// "\\?\UNC\server\share". A relative path cannot carry the prefix and only has its slashes
// changed.
CString ToExtendedLengthPath(const CString& path) {
    if (path.IsEmpty() || path.Left(4) == L"\\\\?\\") return path;
    CString converted = path;
    converted.Replace(L'/', L'\\');
    if (converted.Left(2) == L"\\\\") return L"\\\\?\\UNC\\" + converted.Mid(2);
    if (converted.GetLength() >= 3 && IsAsciiLetter(converted[0]) && converted[1] == L':' && converted[2] == L'\\') {
        return L"\\\\?\\" + converted;
    }
    return converted;
}

CString FromExtendedLengthPath(const CString& path) {
    // Tested before the shorter prefix, which this one also starts with; the other order would
    // leave "UNC\server\share".
    if (path.Left(8) == L"\\\\?\\UNC\\") return L"\\\\" + path.Mid(8);
    if (path.Left(4) == L"\\\\?\\") return path.Mid(4);
    return path;
}

// Keeps ASCII letters, digits, "-" and "_", turns blanks and tabs into "_" and drops the rest: "My
// Plan: (v2)" becomes "My_Plan_v2". Different texts can give the same name, so a caller that needs
// a free name has to test for it.
CString SanitizeFileName(const CString& text) {
    const CString source = text.IsEmpty() ? CString(L"UntitledBackup") : text;
    CString result;
    for (int i = 0; i < source.GetLength(); ++i) {
        const wchar_t c = source[i];
        if (IsAsciiLetter(c) || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_') {
            result += c;
        } else if (c == L' ' || c == L'\t') {
            result += L'_';
        }
    }
    // One pass only halves a long run, as "____" becomes "__", so it repeats until nothing is
    // replaced.
    while (result.Replace(L"__", L"_") > 0) {
    }
    result.Trim(L"_-");
    // A text made only of dropped characters, or of "_" and "-", ends up empty here and gets the
    // default name.
    if (result.IsEmpty()) result = L"UntitledBackup";
    if (IsReservedName(result)) result += L"_backup";
    return result;
}

// Windows reserves a device name whatever extension follows it, so only the part before the first
// dot counts: "nul.txt" and "CON .log" are both reserved, "console" is not.
bool IsReservedDeviceName(const CString& component) {
    CString stem = component;
    const int dot = stem.Find(L'.');
    if (dot >= 0) stem = stem.Left(dot);
    stem.TrimRight(L" .");
    return IsReservedName(stem);
}

bool IsUnusableNameCharacter(wchar_t ch) { return ch < 0x20 || wcschr(L":*?\"<>|", ch) != nullptr; }

namespace {

// Calls visit(component) for each component between backslashes, empty ones included.
template <typename Visit>
void ForEachComponent(const CString& path, Visit visit) {
    // "a\\b" gives "a", "" and "b", and a trailing backslash gives a last empty component.
    // ClassifyRelativePath relies on the empty ones to refuse such paths.
    int start = 0;
    for (;;) {
        const int separator = path.Find(L'\\', start);
        visit(separator >= 0 ? path.Mid(start, separator - start) : path.Mid(start));
        if (separator < 0) return;
        start = separator + 1;
    }
}

}  // namespace

RelativePathKind ClassifyRelativePath(const CString& relativePath) {
    if (relativePath.IsEmpty()) return RelativePathKind::Unsafe;
    CString path = relativePath;
    path.Replace(L'/', L'\\');
    // A colon in second place is read as a drive, so "C:x" is Unsafe, while "ab:c" passes this
    // test and becomes UnusableName below. The empty path was refused above, which makes path[0]
    // valid.
    if ((path.GetLength() >= 2 && path[1] == L':') || path[0] == L'\\') return RelativePathKind::Unsafe;
    bool unsafe = false;
    bool unusable = false;
    ForEachComponent(path, [&](const CString& component) {
        if (component.IsEmpty() || component == L"." || component == L"..") {
            unsafe = true;
            // Leaves only the visit of this component; the others are still visited.
            return;
        }
        if (IsReservedDeviceName(component)) unusable = true;
        for (int i = 0; i < component.GetLength(); ++i)
            if (IsUnusableNameCharacter(component[i])) unusable = true;
    });
    // Unsafe outranks UnusableName: "..\nul" has both faults and must be reported as the one that
    // leaves the folder.
    if (unsafe) return RelativePathKind::Unsafe;
    return unusable ? RelativePathKind::UnusableName : RelativePathKind::Safe;
}

bool IsSafeRelativePath(const CString& relativePath) {
    return ClassifyRelativePath(relativePath) == RelativePathKind::Safe;
}

bool HasComponentEndingInDotOrSpace(const CString& relativePath) {
    CString path = relativePath;
    path.Replace(L'/', L'\\');
    bool found = false;
    ForEachComponent(path, [&](const CString& component) {
        if (component.IsEmpty()) return;
        const wchar_t last = component[component.GetLength() - 1];
        // "." and ".." end in a dot too but are steps in the path, not names. So "a.\b" gives true
        // and "..\b" gives false.
        if (last == L'.' || last == L' ') found = found || (component != L"." && component != L"..");
    });
    return found;
}

bool IsFullyQualifiedPath(const CString& path) {
    // "D:x" and "\x" fail both tests, since they depend on the current folder or the current
    // drive.
    if (path.GetLength() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
        return true;
    if (path.GetLength() < 3) return false;
    const bool slashes = (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
    // "\\server\share" needs a server name; "\\?\" and "\\.\" forms are fully qualified by themselves.
    return slashes && path[2] != L'\\' && path[2] != L'/';
}

// Compares whole components: "D:\Data" covers "D:\Data\x" but not "D:\Database". The match is
// exact in case and kind of slash, and a prefix is expected without a trailing separator, as the
// character after it must be one.
bool IsPathUnderPrefix(const CString& path, const CString& prefix) {
    if (prefix.IsEmpty()) return true;
    if (path.GetLength() < prefix.GetLength()) return false;
    if (path.Left(prefix.GetLength()) != prefix) return false;
    if (path.GetLength() == prefix.GetLength()) return true;
    const wchar_t next = path[prefix.GetLength()];
    return next == L'\\' || next == L'/';
}

namespace {

// The absolute form of a folder path for its creation. A path that is fully qualified already is
// taken as it stands (slashes made backslashes), since the system's own completion drops the
// dots and blanks that end a name, and "folder. " would be made as "folder". Only a path with a
// "." or ".." component, or a relative one, goes through the completion.
CString FolderPathToCreate(const CString& path) {
    if (!IsFullyQualifiedPath(path) || path.Left(4) == L"\\\\.\\") return GetFullPath(path);
    CString full = path;
    if (full.Left(4) != L"\\\\?\\") full.Replace(L'/', L'\\');
    // Skips "\\?\", "X:\" or the two leading backslashes of a server path, so that the search for
    // doubled backslashes below does not stop at the start of the path.
    const int start = full.Left(4) == L"\\\\?\\" ? 4 : (full[1] == L':' ? 3 : 2);
    bool plain = true;
    ForEachComponent(full.Mid(start), [&](const CString& component) {
        if (component == L"." || component == L"..") plain = false;
    });
    // The extended-length form would not fold a doubled backslash, so such a path goes through the
    // completion.
    if (full.Find(L"\\\\", start) >= 0) plain = false;
    return plain ? full : GetFullPath(path);
}

}  // namespace

// Tries the folder itself first, since usually only the last level is missing, and makes the
// parents only after ERROR_PATH_NOT_FOUND. A folder that is already there is a success.
bool CreateDirectoryRecursive(const CString& path, CString& error) {
    if (path.IsEmpty()) {
        error = L"Path was empty.";
        return false;
    }
    const CString full = FolderPathToCreate(path);
    const CString extended = ToExtendedLengthPath(full);
    // An existing item of that name counts only when it is a folder.
    auto existsAsFolder = [&]() {
        const DWORD attributes = GetFileAttributesW(extended);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    };
    auto fail = [&](DWORD code) {
        error = WithWindowsErrorText(
            FormatString(L"Failed to create directory '%s' (error %lu).", FromExtendedLengthPath(full).GetString(), code),
            code);
        return false;
    };
    if (CreateDirectoryW(extended, nullptr)) return true;
    DWORD code = GetLastError();
    // The code also comes up when a file has that name, which must remain a failure.
    if (code == ERROR_ALREADY_EXISTS) return existsAsFolder() ? true : fail(ERROR_ALREADY_EXISTS);
    if (code == ERROR_PATH_NOT_FOUND) {
        CString parent = full;
        // Without the trim, the parent of "D:\a\" would be "D:\a", the same folder again, instead
        // of "D:".
        parent.TrimRight(L'\\');
        const int separator = parent.ReverseFind(L'\\');
        parent = separator >= 0 ? parent.Left(separator) : CString();
        if (!parent.IsEmpty()) {
            if (!CreateDirectoryRecursive(parent, error)) return false;
            // Another thread or process may have made the folder in the meantime, hence the second
            // look at ERROR_ALREADY_EXISTS.
            if (CreateDirectoryW(extended, nullptr)) return true;
            code = GetLastError();
            if (code == ERROR_ALREADY_EXISTS) return existsAsFolder() ? true : fail(ERROR_ALREADY_EXISTS);
        }
    }
    // The shell function takes the ordinary form, which is bound to the classic path limit. A
    // longer path fails with the code of the direct attempt.
    if (full.GetLength() >= 260) return fail(code);
    // Returns its error code directly, so GetLastError is not asked.
    const int result = SHCreateDirectoryExW(nullptr, full, nullptr);
    if (result == ERROR_SUCCESS) return true;
    if (result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) {
        return existsAsFolder() ? true : fail(static_cast<DWORD>(result));
    }
    return fail(static_cast<DWORD>(result));
}
