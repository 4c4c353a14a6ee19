// Path functions: repository layout, extended-length paths, names and safety tests.
// All are free functions over text; only the noted ones call the operating system.
#pragma once

#include "framework/FwString.h"

struct BackupPlan;
struct SnapshotEntry;

// Locations of a new plan.
CString GetRepositoriesDirOverride();
CString GetDocumentsAppFolder(const CString& tail, const CString& subFolder);
CString GetRepositoriesRoot();
CString MakeRepositoryFolderPath(const CString& baseFolder, const CString& planName);
CString MakeUniqueRepositoryFolderPath(const CString& baseFolder, const CString& planName);
CString MakeDefinitionFilePath(const CString& folder, const CString& planName);
CString GetRepositoryDataFolder(const CString& repositoryFolder);
// hexDigest: the 64 hexadecimal digits without the "sha256:" prefix.
CString GetObjectPath(const BackupPlan& plan, const CString& hexDigest);

// Splitting and joining.
CString GetFullPath(const CString& path);
CString GetLeafName(const CString& path);
CString GetParentPath(const CString& path);
CString JoinPath(const CString& first, const CString& second);
CString MakeEntryKey(const SnapshotEntry& entry, const CString& relativePath);

// Extended-length paths ("\\?\" and "\\?\UNC\").
CString ToExtendedLengthPath(const CString& path);
CString FromExtendedLengthPath(const CString& path);

// Names and safety tests.
CString SanitizeFileName(const CString& text);
bool IsReservedDeviceName(const CString& component);

// A control character or one of : * ? " < > |, which no Windows file name can hold (the
// separators \ and / aside).
bool IsUnusableNameCharacter(wchar_t ch);

// What a relative path read from a manifest is, joined under a folder.
enum class RelativePathKind {
    Safe,
    // Stays below the folder, but a component is a name that no Windows file can have: a device
    // name, a control character or one of : * ? " < > | (a ":" would reach a data stream).
    UnusableName,
    // Could lead out of the folder, and no scan produces it: empty, rooted, drive-qualified, or
    // with an empty, "." or ".." component. A manifest holding one has been tampered with.
    Unsafe,
};
RelativePathKind ClassifyRelativePath(const CString& relativePath);
// True when the path is Safe: it may be joined under a folder and used as it is.
bool IsSafeRelativePath(const CString& relativePath);
// True when a component ends in "." or " ": Windows drops those characters from a name unless
// the path is given in the extended-length form, so only callers that use it keep such names.
bool HasComponentEndingInDotOrSpace(const CString& relativePath);
// True for "X:\..." and "\\server\share..." (either slash, or the extended-length forms): a path
// that names the same place whatever the current folder is.
bool IsFullyQualifiedPath(const CString& path);
bool IsPathUnderPrefix(const CString& path, const CString& prefix);

// True when the folder exists afterwards; otherwise false with a sentence in 'error'.
bool CreateDirectoryRecursive(const CString& path, CString& error);
