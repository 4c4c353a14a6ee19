// Restore All and Restore Selected: the commands check what a restore needs, read the two
// manifests it compares off the UI thread (the restored snapshot and the plan's newest), and
// the prepared result opens the restore dialog modally. Restore Item hands the file list's one
// selected item to the list's own export and restore.
#pragma once

#include <windows.h>

#include <vector>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// Kind 9. The dialog that the handler opens works on this payload's plan until it closes.
struct RestorePreparation : JobPayload {
    BackupPlan plan;
    CString snapshotId;
    CString label;
    CString countsText;
    std::vector<SnapshotEntry> entries;
    std::vector<SnapshotEntry> comparisonEntries;  // the newest snapshot's; a copy of entries when it is that one
    std::vector<SnapshotEntry> selectedItems;
    bool isSelection = false;
    bool ok = false;
    CString error;
};

// The read-queue task of both commands (selectedItems empty and isSelection false for
// Restore All); posts the preparation to window, or frees it when that fails.
void RunPrepareRestoreTask(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                           const CString& countsText, const CString& newestId,
                           const std::vector<SnapshotEntry>& selectedItems, bool isSelection, HWND window);
inline void RunPrepareRestoreAllTask(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                                     const CString& countsText, const CString& newestId, HWND window) {
    RunPrepareRestoreTask(plan, snapshotId, label, countsText, newestId, {}, false, window);
}
inline void RunPrepareRestoreSelectionTask(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                                           const CString& countsText, const CString& newestId,
                                           const std::vector<SnapshotEntry>& selectedItems, HWND window) {
    RunPrepareRestoreTask(plan, snapshotId, label, countsText, newestId, selectedItems, true, window);
}
