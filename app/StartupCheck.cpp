/*
 * Loads a plan from its definition file on a queue worker, asks it for changes and posts one
 * heap-allocated result, whether the check succeeded or failed, unless the task was already
 * cancelled.
 */
#include "app/StartupCheck.h"

#include <exception>

#include "engine/BackupPlan.h"
#include "engine/SnapshotCreate.h"

void CheckPlanForStartupChanges(const CString& definitionPath, StartupCheckResult& result) {
    result.ok = false;
    result.changed = false;
    result.reason.Empty();
    // A standard exception ends here as a reason with ok still false, so the caller still has a
    // result to post.
    try {
        BackupPlan plan;
        CString error;
        if (!LoadBackupDefinition(definitionPath, plan, error)) {
            result.reason = error;
            return;
        }
        bool changed = false;
        if (!plan.CheckForChanges(changed, error, false)) {
            result.reason = error;
            return;
        }
        // Set only after both steps succeeded: a failed load or check leaves both fields false, so
        // changed means something only together with ok.
        result.ok = true;
        result.changed = changed;
    } catch (const std::exception& e) {
        result.reason = FormatString(L"The change check failed: %hs", e.what());
    }
}

bool PostStartupCheckResult(HWND window, StartupCheckResult* result) {
    return PostJobResult(window, JobResultKind::StartupCheckFinished, result);
}

void RunStartupChangeCheck(const CancelToken& token, const CString& planId, const CString& name,
                           const CString& definitionPath, HWND window) {
    if (token && token->load()) return;
    auto* result = new StartupCheckResult();
    result->planId = planId;
    result->name = name;
    CheckPlanForStartupChanges(definitionPath, *result);
    PostStartupCheckResult(window, result);
}
