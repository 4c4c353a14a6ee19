// The backup plan record, its snapshot list and snapshot items, and the definition file.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/CancelToken.h"
#include "framework/FwString.h"

struct ScanEntry;
struct SnapshotCreateResult;
struct ScanCounts;
enum class SnapshotOrigin : int;
struct LiveCompareResult;
class SnapshotFileIndex;
struct CompactResult;
// (done, total, stage text); total 0 means no total is known. May be empty.
using ProgressCallback = std::function<void(int done, int total, const CString& stage)>;

struct WatchedRoot {
    CString id;           // "root-%02u"
    CString displayName;
    CString path;         // absolute folder path
    bool recursive = true;
};

struct SnapshotSummary {
    CString id;
    CString label;
    CString countsText;  // "%d files, %d dirs"
    int directories = 0;
    int files = 0;
    int storedObjects = 0;
    int changed = 0;
    int newFiles = 0;
    int modifiedFiles = 0;
    int deletedFiles = 0;
    CString origin;  // "user", "automatic", "ai"; empty when not read
    CString source;  // stored SnapshotOrigin name; empty when not read
};

struct SnapshotEntry {
    CString rootId;
    CString relativePath;  // "\" separators
    CString type;          // "file" or "directory"
    CString status;
    CString hash;          // "sha256:" + 64 hex digits for files; empty for folders
    CString lastWriteUtc;
    int64_t size = 0;
};

struct BackupPlan {
    // Definition part (saved).
    CString planId;
    CString name;
    CString definitionPath;
    CString repositoryFolder;
    CString includePatterns;
    CString excludePatterns;
    bool skipLargeFilesEnabled = false;
    int64_t skipLargeFilesThresholdBytes = 0;
    std::vector<WatchedRoot> watchedRoots;

    // Browse state.
    std::vector<SnapshotSummary> snapshots;  // newest first
    CString currentSnapshotId;
    std::vector<SnapshotEntry> entries;
    std::vector<SnapshotEntry> deletedEntries;

    void Reset(const CString& definitionPath, const CString& repositoryFolder);
    void ClearSnapshotState();
    void SetSnapshotContents(const CString& snapshotId, const std::vector<SnapshotEntry>& entries,
                             const std::vector<SnapshotEntry>& deletedEntries);
    bool SaveDefinition(const CString& path, CString& error) const;
    bool UpdateDefinitionBackup(CString& error) const;

    // Operations of the snapshot engine are declared below, each group beside the others.

    // The first item of entries, then of deletedEntries, whose three fields equal the arguments
    // exactly; null when any argument is empty (DiffPreparation.cpp).
    const SnapshotEntry* FindEntry(const CString& rootId, const CString& relativePath, const CString& type) const;

    // Snapshot creation and change checks (SnapshotCreate.cpp).
    bool CreateSnapshot(const CString& label, SnapshotOrigin origin, SnapshotCreateResult& result, CString& error,
                        const ProgressCallback& progress = ProgressCallback()) const;
    bool CompareWithNewestSnapshot(std::vector<ScanEntry>& entries, SnapshotCreateResult& result, CString& error) const;
    // refreshDefinitionBackup false leaves the definition backup copy alone, for a check that runs
    // beside the write queue (whose snapshot job refreshes that copy itself).
    bool CheckForChanges(bool& hasChanges, CString& error, bool refreshDefinitionBackup = true) const;
    // progress: (files so far, 0, "Counting files"); a set cancel token ends it as failed.
    bool CountFiles(ScanCounts& counts, CString& error, const ProgressCallback& progress = ProgressCallback(),
                    const CancelToken& cancel = CancelToken()) const;
    // The watchers' test of one changed path: patterns only, no size cap (ScanFilter.cpp).
    bool IsPathIncluded(const CString& relativePath, bool isDirectory) const;
    // Scans every watched root; hashMode also hashes and stores file contents (Scanner.cpp).
    // previous (optional): the newest snapshot's files, which the scan stores against. A set
    // cancel token stops the walk at the next folder, as a failure.
    bool ScanRoots(const CString& repositoryDataFolder, bool hashMode, SnapshotCreateResult& result,
                   std::vector<ScanEntry>& entries, CString& error,
                   const ProgressCallback& progress = ProgressCallback(),
                   const SnapshotFileIndex* previous = nullptr, const CancelToken& cancel = CancelToken()) const;
    // Writes a new snapshot's manifest; may move result.snapshotId forward to a free folder (Manifest.cpp).
    bool WriteManifest(const CString& repositoryDataFolder, SnapshotCreateResult& result,
                       const std::vector<ScanEntry>& entries, SnapshotOrigin origin, CString& error) const;

    // Differences between one folder of a watched root on disk and snapshot file entries (LiveCompare.cpp).
    bool CompareWithLiveFolder(const CString& rootId, const CString& folderPrefix,
                               const std::vector<SnapshotEntry>& entries, int rowLimit, LiveCompareResult& result,
                               CString& error) const;
    // Deletes the objects no snapshot refers to (Maintenance.cpp).
    bool CompactRepository(CompactResult& result, CString& error,
                           const ProgressCallback& progress = ProgressCallback()) const;
};

struct JsonNodeRef;
// The "watchedRoots" array of a definition file or a manager copy.
void WriteWatchedRoots(const JsonNodeRef& parent, const std::vector<WatchedRoot>& watchedRoots);

CString NewPlanId();
// A failed load leaves the plan untouched.
bool LoadBackupDefinition(const CString& path, BackupPlan& plan, CString& error);
