// The commands that act on snapshots of the open plan: rename, details, remove (one or
// several), squash a selection into its newest snapshot and combine a selection into one
// new snapshot. The commands run on the UI thread up to queuing one task on the write
// queue; the task works on its own copy of the plan and posts its result to the frame.
#pragma once

#include <windows.h>

#include <set>
#include <vector>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// Kind 8.
struct RenameResult : JobPayload {
    CString planId;
    CString snapshotId;
    CString label;  // empty: the name is removed
    bool ok = false;
    CString error;
};

// Kind 5, shared by remove, squash and combine.
struct SnapshotRemovalResult : JobPayload {
    CString planId;
    CString snapshotId;
    CString displayName;
    CString label;
    bool ok = false;
    CString error;
    CString selectAfterId;
    // What the task did to the repository whatever its outcome: the ids it deleted, and
    // whether it tried a deletion or wrote a combined snapshot at all (a failed deletion may
    // still have taken the manifest), so that a failure can reload what the views show.
    std::vector<CString> deletedIds;
    bool touchedRepository = false;
    bool created = false;
};

// The user text of a snapshot's origin key ("manual", "schedule", ...).
CString GetSnapshotOriginText(const CString& originKey);
// The oldest snapshot of a newest-first list; empty for an empty list.
CString GetOldestSnapshotId(const std::vector<SnapshotSummary>& snapshots);
// The snapshot to select once the removed ones are gone: the newer neighbour of the newest
// removed one, else the older neighbour of the oldest removed one, else any survivor.
CString PickSelectionAfterRemoval(const std::vector<SnapshotSummary>& snapshots, const std::set<CString>& removedIds);
// The text of the Snapshot Details box.
CString FormatSnapshotDetails(const SnapshotSummary& summary, const CString& manifestFolder);

// Task bodies on the write queue's worker; each posts one result to window.
void RunRenameTask(HWND window, const BackupPlan& plan, const CString& snapshotId, const CString& label,
                   const CString& planId);
void RunRemoveSnapshotTask(HWND window, const BackupPlan& plan, const CString& snapshotId, const CString& planId,
                           const CString& displayName, const CString& label, const CString& selectAfterId);
void RunRemoveSnapshotsTask(HWND window, const BackupPlan& plan, const std::vector<CString>& ids,
                            const CString& planId, const CString& selectAfterId);
void RunSquashTask(HWND window, const BackupPlan& plan, const std::vector<CString>& ids, const CString& planId,
                   const CString& keptId);
void RunCombineTask(HWND window, const BackupPlan& plan, const std::vector<CString>& sourceIds,
                    const CString& planId);
