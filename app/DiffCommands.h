// The diff commands' background side: the result of one diff request and the read-queue task
// that builds it. The commands themselves (Diff With Previous, Diff With Disk, the selection
// refresh) are members of CZelborinApp in app/DiffCommands.cpp.
#pragma once

#include <windows.h>

#include <functional>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/DiffPreparation.h"
#include "framework/FwString.h"

// Kind 10: the diff of one request; only the latest request's result reaches the window.
struct DiffJobResult : JobPayload {
    int requestId = 0;
    bool ok = false;
    DiffData diff;  // valid when ok
    CString error;  // "Failed to build diff data." when not ok
};

constexpr wchar_t kDiffBuildFailed[] = L"Failed to build diff data.";

// How a diff is built (BuildDiffData; tests put a failing one in its place).
using DiffBuildFunction = std::function<bool(const BackupPlan&, const SnapshotEntry&, DiffMode, DiffData&)>;

// The task: builds the diff and posts the result to window, as failed when the build fails or
// throws, so the window never waits for a result that does not come.
void RunDiffBuildTask(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, int requestId, HWND window,
                      const DiffBuildFunction& build);
// Posts the result (WM_JOB_RESULT, DiffReady); frees it when there is no window or the post fails.
bool PostDiffResult(HWND window, DiffJobResult* result);
