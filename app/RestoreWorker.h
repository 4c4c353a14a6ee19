// The restore job: one task on the write queue that carries out a restore the restore dialog
// has confirmed. To the original locations it takes a safety snapshot first ("pre-restore")
// and a record snapshot last ("post-restore"); into another folder it only writes files there.
// It talks to the dialog only by posting WM_RESTORE_PROGRESS and WM_RESTORE_FINISHED to the
// dialog's window, and leaves its outcome in a shared record as well, so the dialog learns of
// the end even when the finished message is lost.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/RestorePlanning.h"
#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// Payload of WM_RESTORE_PROGRESS; belongs to the receiver.
struct RestoreProgress {
    int position = 0;
    int total = 0;
    int restored = 0;
    int overwritten = 0;
    int deleted = 0;
    int deleteFailures = 0;
    CString statusText;
};

// Payload of WM_RESTORE_FINISHED; belongs to the receiver.
struct RestoreResult {
    int restored = 0;
    int overwritten = 0;
    int deleted = 0;
    int deleteFailures = 0;
    CString error;  // empty: success
    // Files left as they are, with the reason (a root no longer watched, a name Windows cannot
    // use, a name taken by another file apart from letter case, no copy in the safety snapshot).
    std::vector<RestoreSkippedFile> skippedFiles;
};

// The job's outcome as the dialog can read it without any message.
struct RestoreCompletion {
    std::mutex mutex;
    bool done = false;
    RestoreResult result;
};

struct RestoreJob {
    BackupPlan plan;
    std::vector<SnapshotEntry> entries;
    std::vector<SnapshotEntry> comparisonEntries;
    std::vector<SnapshotEntry> selectedItems;
    bool isSelection = false;
    bool useOriginalLocations = true;
    bool deleteRemovedFiles = false;
    CString destinationFolder;
    int filesToRestore = 0;
    int filesToDelete = 0;
    HWND dialogWindow = nullptr;  // null: no reports
    CString preRestoreLabel;
    CString postRestoreLabel;
    std::shared_ptr<RestoreCompletion> completion;  // may be null

    // Posts a progress report, at most one per kProgressIntervalMs unless it is the last step
    // (position >= total) or force is set (a new stage).
    void PostProgress(int position, int total, int restored, int overwritten, int deleted, int deleteFailures,
                      const CString& text, bool force = false);
    // Fills the completion record, then posts the result.
    void PostFinished(RestoreResult result);

    uint32_t lastProgressTick = 0;
    bool progressPosted = false;
};

// The task body (its cancel token is not consulted: a started restore runs to its end).
void RunRestoreJob(RestoreJob& job);

// The two labels of the job's snapshots, from the restored snapshot's display name.
CString MakePreRestoreLabel(const CString& displayName);
CString MakePostRestoreLabel(const CString& displayName);
