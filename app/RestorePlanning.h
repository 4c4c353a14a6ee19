// What a restore of a snapshot (or of a selection of it) will do, worked out before anything
// is written: which files are copied where, which folders are created, which tracked files
// would be deleted, and whether the restore may start at all. The restore dialogs count with
// it and the restore worker carries out exactly what it lists. No window code here; only
// PrepareRestoreWork and the counting helpers read the disk.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/CancelToken.h"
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

// Why a file is left as it is by a restore.
enum class RestoreSkipReason {
    RootNotWatched,           // its watched folder is no longer part of the plan
    UnusableName,             // its path holds a name that no Windows file can have (a device name, ":")
    SameNameApartFromCase,    // another file of the snapshot goes to the same place
    NotKeptBySafetySnapshot,  // the safety snapshot could not keep the file now on disk (in use, too large)
};

struct RestoreSkippedFile {
    SnapshotEntry entry;
    CString target;         // where it would have been written or deleted; empty when nowhere
    RestoreSkipReason reason = RestoreSkipReason::RootNotWatched;
    bool deletion = false;  // a tracked file that would have been deleted
};

struct RestoreWork {
    std::vector<RestoreFileItem> files;             // to copy, in manifest order
    std::vector<CString> folders;                   // folder targets to create, in manifest order
    std::vector<RestoreFileItem> deletions;         // tracked files the snapshot lacks, original locations
    std::vector<RestoreSkippedFile> skipped;        // files of the snapshot (or deletions) left alone, in order
    int filesToRestore = 0;                         // the files that will really be copied
    std::vector<CString> receivingRootIds;          // roots that get at least one file or folder
    // The first reason the restore must not start (empty: it may): an unsafe path, a hash that
    // names no object, another folder that is no full path or overlaps the backup's own folders.
    CString error;
};

// Reads only the entries and the plan's roots and repository folder, never the disk. Of files
// that would land on one target (names that differ only in letter case) the first in manifest
// order is restored and the others are skipped; a file whose path holds a name Windows cannot
// use is skipped; a path that no scan produces (a tampered manifest) refuses the whole restore.
// Deletion candidates come only from roots that the restored snapshot holds.
RestoreWork PlanRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                            const std::vector<SnapshotEntry>& comparisonEntries,
                            const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options);

// PlanRestoreWork, then the choices that look at the disk: of files that differ only in letter
// case, the one whose name matches the file on disk exactly is restored, where there is one.
// What the restore dialogs preview and the restore job carries out.
RestoreWork PrepareRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                               const std::vector<SnapshotEntry>& comparisonEntries,
                               const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options);

// Takes out of the work every copy and deletion whose target is a file that the safety snapshot
// skipped (skippedFiles: full paths), so that no file loses its content without a copy.
void SkipFilesNotKeptBySafetySnapshot(RestoreWork& work, const std::vector<CString>& skippedFiles);

// Another folder must be named by a full path: a relative one would be resolved against the
// working folder of the process (a system folder for a start with Windows). False with the reason.
bool CheckDestinationIsFullPath(const CString& destinationFolder, CString& error);

// Another folder must keep clear of the originals: every root's folder inside it (only the
// roots that receive something, rootIds) must not equal, contain or lie inside a watched root
// or the repository folder. False with the reason in 'error'.
bool CheckDestinationOutsideBackup(const BackupPlan& plan, const CString& destinationFolder,
                                   const std::vector<CString>& rootIds, CString& error);

// Items whose target is an existing file (not a folder).
int CountExistingFiles(const std::vector<RestoreFileItem>& items);
// The same, empty when the token is set part-way.
std::optional<int> CountExistingFiles(const std::vector<RestoreFileItem>& items, const CancelToken& cancel);

// Texts of the skipped files. The summary row: "none", or the count and the first path. The
// confirmation's lines: up to 'listed' paths with their reasons and a line for the rest (empty
// when nothing is skipped). The outcome: one "  %d file(s) skipped: ..." per reason. The log:
// one line per skipped file (a root no longer watched: one line per root), up to 'listed'.
CString FormatRestoreSkippedSummary(const std::vector<RestoreSkippedFile>& skipped);
CString FormatRestoreSkippedConfirmation(const std::vector<RestoreSkippedFile>& skipped, size_t listed = 8);
CString FormatRestoreSkippedOutcome(const std::vector<RestoreSkippedFile>& skipped);
std::vector<CString> FormatRestoreSkippedLog(const std::vector<RestoreSkippedFile>& skipped, size_t listed = 50);
