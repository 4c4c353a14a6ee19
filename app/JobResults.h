// Result messages of background work. Tasks and watcher threads never touch windows: each
// posts one WM_JOB_RESULT to the main frame, whose handler runs on the UI thread.
//
// wParam is the JobResultKind; lParam a heap payload that belongs to the message. Every
// payload type derives from JobPayload, so whoever ends up holding it (the dispatcher, the
// exit drain, a poster whose post failed) frees it the same way. The message numbers are
// in resources/resource.h, with every other id.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/FwString.h"
#include "resources/resource.h"

enum class JobResultKind : int {
    CatalogLoaded = 1,
    SnapshotLoaded = 2,
    PlanSummaryReady = 3,
    SnapshotFinished = 4,
    SnapshotsRemoved = 5,
    VerifyFinished = 6,
    CompactFinished = 7,
    SnapshotRenamed = 8,
    RestorePrepared = 9,
    DiffReady = 10,
    Progress = 11,
    FileChanged = 12,
    StartupCheckFinished = 13,
    SnapshotStarted = 14,
    CleanupFinished = 15,
};

inline bool IsJobResultKind(WPARAM kind) { return kind >= 1 && kind <= 15; }

struct JobPayload {
    virtual ~JobPayload() = default;
};

// Kind 11: progress of a snapshot, verify or compact task.
struct ProgressUpdate : JobPayload {
    CString text;
    int percent = -1;  // -1: no percent
};

// Kind 12: a watcher saw a relevant change in a plan's folders.
struct FileChangedNotice : JobPayload {
    CString planId;
};

// Kind 14: a snapshot job left the queue and runs.
struct SnapshotStartedNotice : JobPayload {
    CString planId;
    bool started = false;
};

// WM_ENGINE_WARNING's payload.
struct EngineWarningNotice : JobPayload {
    CString text;
};

// The UI-thread handler of each kind lives beside the job that posts it and registers itself
// with a JobResultRoute at namespace scope:
//
//   const JobResultRoute<SnapshotJobResult> kFinishedRoute(JobResultKind::SnapshotFinished, &OnFinished);
//
// The route calls the handler only for a payload of that type: one posted under the wrong
// kind is freed unread instead of being read as something it is not.
using JobResultHandler = std::function<void(JobPayload& payload)>;
void RegisterJobResultHandler(JobResultKind kind, JobResultHandler handler);
// Runs the handler of kind for payload (none registered: nothing); the caller frees it.
void DispatchJobResult(WPARAM kind, JobPayload* payload);

template <class Payload>
struct JobResultRoute {
    JobResultRoute(JobResultKind kind, void (*handler)(const Payload&)) {
        RegisterJobResultHandler(kind, [handler](JobPayload& payload) {
            if (const auto* typed = dynamic_cast<const Payload*>(&payload)) handler(*typed);
        });
    }
};

// Posts a result to window. On any failure (no window, a window that is gone, a full queue)
// the payload is freed here and false comes back; on success it belongs to the message.
bool PostJobResult(HWND window, JobResultKind kind, JobPayload* payload);
// Frees a payload taken off a message of the given kind; unknown kinds are not touched.
void FreeJobPayload(WPARAM kind, LPARAM payload);
// Removes every result message (and engine warning) still queued for this thread and frees
// their payloads without running any handler. Called at exit after the queues have stopped.
void DrainJobResults();
