// Restoring single items of a snapshot from the object store: one file, or a folder with
// everything below it. Objects are checked against their hash before they are copied and
// every copy is checked afterwards.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"

// Restores one "file" entry to the full path targetPath (its folder must exist). With overwrite
// an existing file is replaced only by a copy that passed its check.
bool RestoreFileEntry(const BackupPlan& plan, const SnapshotEntry& entry, const CString& targetPath, bool overwrite,
                      CString& error);

// Restores the entries of folderEntry's root that lie in folderPrefix (relative to the root,
// empty for the whole root) into destination, keeping the structure below the folder.
// progress: (files restored, files to restore, "Restoring files") before the first file and
// after each one. A set cancel token stops before the next file with kRestoreCancelled; what
// was restored before stays.
bool RestoreFolderEntries(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                          const SnapshotEntry& folderEntry, const CString& folderPrefix, const CString& destination,
                          bool overwrite, CString& error, const ProgressCallback& progress = ProgressCallback(),
                          const CancelToken& cancel = CancelToken());
extern const wchar_t kRestoreCancelled[];

// Hashes the file and compares it with "sha256:<hex>"; a file that fails is deleted.
// A hash without the "sha256:" prefix is accepted unchecked.
bool VerifyRestoredFile(const CString& path, const CString& hash, CString& error);

// Sets only the last-write time from "YYYY-MM-DDTHH:MM:SS[.mmm]Z"; an empty text is true.
bool SetLastWriteFromUtc(const CString& path, const CString& lastWriteUtc);
