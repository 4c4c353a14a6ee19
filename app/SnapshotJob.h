// The snapshot job: one snapshot on the write queue, for a manual request (the open plan)
// or a scheduled / file-change run (the plan as its definition file stands on disk).
// The job works on its own copy of the plan and reports by posting results to the frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/SnapshotCreate.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"

struct SnapshotRequest {
    CString planId;
    CString definitionPath;
    CString label;
    SnapshotOrigin origin = SnapshotOrigin::Manual;
    bool unattended = false;
    CString utcStamp;     // scheduled runs: "%04u-%02u-%02uT%02u:%02u:%02uZ"
    CString displayName;  // scheduled runs: the plan's name for the messages
    ProgressCallback progress;
};

// Kind 4.
struct SnapshotJobResult : JobPayload {
    CString planId;
    CString definitionPath;
    bool ok = false;
    bool cancelled = false;  // the token was set before the job ran; the engine was not called
    bool unattended = false;
    CString utcStamp;
    CString displayName;
    SnapshotCreateResult createResult;
    CString error;
};

// Progress posts are throttled to one per this many milliseconds per job.
constexpr uint32_t kProgressIntervalMs = 80;

// The throttle of ReportProgress: whether a step at tick now is posted, and if so the new
// last-post tick. The last step of a counted stage (total >= 1, done >= total) always is.
bool ShouldPostProgress(uint32_t& lastPostTick, uint32_t now, int done, int total);
// "stage: done of total" with its percent, "stage: done", or the stage alone (percent -1).
ProgressUpdate MakeProgressUpdate(int done, int total, const CString& stage);
// A callback that posts throttled Progress results to window (snapshot, verify, compact).
ProgressCallback MakeProgressCallback(HWND window);

bool PostSnapshotFinished(HWND window, SnapshotJobResult* result);
bool PostSnapshotStarted(HWND window, const CString& planId);
bool PostProgressUpdate(HWND window, const ProgressUpdate& update);

// The job body on the write queue's worker.
void RunSnapshotJob(const CancelToken& token, HWND window, const SnapshotRequest& request, const BackupPlan& plan);

// What the finished handler logs for the skipped lines of a created snapshot: the first 20
// lines one by one, then "...and N more"; and the status text's suffix counting all of them.
std::vector<CString> FormatSkippedLogLines(const std::vector<CString>& skippedPaths);
CString FormatSkippedStatusSuffix(const std::vector<CString>& skippedPaths);
