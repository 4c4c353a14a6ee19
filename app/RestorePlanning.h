// What a restore of a snapshot (or of a selection of it) will do, worked out before anything
// is written: which files are copied where, which folders are created, which tracked files
// would be deleted, and whether the restore may start at all. The restore dialogs count with
// it and the restore worker carries out exactly what it lists. No window code here; only the
// counting helpers at the end read the disk.
#pragma once

#include <map>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

enum class RestoreItemType { File, Directory, Other };
RestoreItemType GetRestoreItemType(const SnapshotEntry& entry);

// Every entry when isSelection is false; otherwise an entry that a selected item names: the
// same file of the same root, or anything below a selected folder (an empty folder path takes
// the whole root). Letter case counts.
bool IsEntryInSelection(const SnapshotEntry& entry, bool isSelection, const std::vector<SnapshotEntry>& selectedItems);

// "1 selected file", "1 selected folder" or "%d selected item(s): %d file(s), %d folder(s)".
CString FormatSelectionText(const std::vector<SnapshotEntry>& selectedItems);

// The folder each watched root gets inside another destination folder, by root id. The name
// is the root's display name (its id when that is empty) made into one plain folder name, so
// a name such as "..\.." cannot leave the destination; roots whose names would collide (letter
// case ignored) each get their id added, "src (root-02)".
std::map<CString, CString> MakeRootFolderNames(const std::vector<WatchedRoot>& roots);

// The key under which a restored file and a deletion candidate are matched: root id and
// relative path with letter case folded, because the file system ignores case and a file
// renamed only in case is still the same file on disk.
CString MakeFoldedEntryKey(const SnapshotEntry& entry);

struct RestoreOptions {
    bool isSelection = false;
    bool useOriginalLocations = true;
    bool deleteRemovedFiles = false;  // honoured only with the original locations
    CString destinationFolder;        // the other folder
};

struct RestoreFileItem {
    SnapshotEntry entry;
    CString target;  // empty when no destination folder is chosen yet
};

struct RestoreWork {
    std::vector<RestoreFileItem> files;             // to copy, in manifest order
    std::vector<CString> folders;                   // folder targets to create, in manifest order
    std::vector<RestoreFileItem> deletions;         // tracked files the snapshot lacks, original locations
    std::vector<SnapshotEntry> missingRootFiles;    // files of a root the plan no longer watches
    int filesToRestore = 0;                         // files counted: those to copy and those of missing roots
    std::vector<CString> receivingRootIds;          // roots that get at least one file or folder
    // The first reason the restore must not start (empty: it may): an unsafe path, a hash that
    // names no object, or another folder that overlaps the backup's own folders.
    CString error;
};

// Reads only the entries and the plan's roots and repository folder, never the disk.
RestoreWork PlanRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                            const std::vector<SnapshotEntry>& comparisonEntries,
                            const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options);

// Another folder must keep clear of the originals: every root's folder inside it (only the
// roots that receive something, rootIds) must not equal, contain or lie inside a watched root
// or the repository folder. False with the reason in 'error'.
bool CheckDestinationOutsideBackup(const BackupPlan& plan, const CString& destinationFolder,
                                   const std::vector<CString>& rootIds, CString& error);

// Items whose target is an existing file (not a folder).
int CountExistingFiles(const std::vector<RestoreFileItem>& items);
