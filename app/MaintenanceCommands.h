// Verify Repository and Compact Repository: the open plan's object store re-hashed and its
// snapshots' references checked, or the objects no snapshot refers to deleted. Each command
// queues one task on the write queue that reports progress and then its result.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "app/ActivityLog.h"
#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/Maintenance.h"
#include "framework/FwString.h"

// Kind 6.
struct VerifyJobResult : JobPayload {
    CString planId;
    CString planName;
    bool ok = false;
    VerifyResult result;
    CString error;
};

// Kind 7.
struct CompactJobResult : JobPayload {
    CString planId;
    CString planName;
    bool ok = false;
    CompactResult result;
    CString error;
};

// The log lines of a verify report in order, each with its level; the last one is the
// summary that also becomes the status text.
std::vector<std::pair<LogLevel, CString>> FormatVerifyReport(const CString& planName, const VerifyResult& result);
// The message of a finished compaction ("... (%.2f MiB).").
CString FormatCompactMessage(const CString& planName, const CompactResult& result);

void RunVerifyTask(HWND window, const BackupPlan& plan, const CString& planId, const CString& planName,
                   const ProgressCallback& progress);
void RunCompactTask(HWND window, const BackupPlan& plan, const CString& planId, const CString& planName,
                    const ProgressCallback& progress);
