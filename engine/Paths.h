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
bool IsSafeRelativePath(const CString& relativePath);
bool IsPathUnderPrefix(const CString& path, const CString& prefix);

// True when the folder exists afterwards; otherwise false with a sentence in 'error'.
bool CreateDirectoryRecursive(const CString& path, CString& error);
