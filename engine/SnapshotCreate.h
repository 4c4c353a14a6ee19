// Snapshot creation, the comparison with the newest snapshot, the quick change check and the file count.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/Scanner.h"
#include "framework/FwString.h"

struct SnapshotCreateResult {
    CString snapshotId;  // the new snapshot, or the newest existing one when nothing changed
    CString label;
    int directories = 0;
    int files = 0;
    int skipped = 0;
    std::vector<CString> skippedPaths;
    // The full paths of those files alone: their content on disk now is in no snapshot (a
    // restore must not replace or delete them without the copy a safety snapshot keeps).
    std::vector<CString> skippedFiles;
    int storedObjects = 0;
    int changed = 0;  // newFiles + modifiedFiles + deletedFiles
    int newFiles = 0;
    int modifiedFiles = 0;
    int deletedFiles = 0;
    bool created = false;
    bool unchanged = false;
    // Notes for the activity log: stored objects that were damaged or missing and were written
    // again from the files of this snapshot.
    std::vector<CString> warnings;
};

struct ScanCounts {
    int files = 0;
    int directories = 0;
    int skipped = 0;
};

// File entries only, keyed by "rootId|relativePath" (letter case included).
// CountChanges and MarkEntryStatuses compare type, hash and size; CountQuickChanges type,
// last-write time text and size.
void CountChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                  SnapshotCreateResult& result);
void CountQuickChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                       SnapshotCreateResult& result);
void MarkEntryStatuses(std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous);
