// The start-up change check: on the read queue, a quick comparison of a file-change plan's
// folders with its newest snapshot finds changes made while the program was not running.
#pragma once

#include <windows.h>

#include "app/JobResults.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"

// Kind 13: what one start-up change check found.
struct StartupCheckResult : JobPayload {
    CString planId;
    CString name;     // the catalog entry's name
    bool ok = false;
    bool changed = false;
    CString reason;   // the error when ok is false
};

// Fills ok, changed and reason for the plan of definitionPath. The definition backup copy
// is not refreshed here: a snapshot job of the same plan may be copying it on the write
// queue at this moment, and the snapshot that follows the check refreshes it anyway.
void CheckPlanForStartupChanges(const CString& definitionPath, StartupCheckResult& result);

// The read-queue task: nothing is posted once the token is set.
void RunStartupChangeCheck(const CancelToken& token, const CString& planId, const CString& name,
                           const CString& definitionPath, HWND window);
bool PostStartupCheckResult(HWND window, StartupCheckResult* result);
