#include "app/CleanupCommands.h"

#include <algorithm>
#include <exception>

#include "app/CommandTasks.h"
#include "app/MainFrame.h"
#include "app/Schedule.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/RetentionSettingsDialog.h"
#include "engine/SnapshotReader.h"
#include "framework/FwApp.h"

namespace {

// Keeps the confirmation box from growing with the number of snapshots to be removed.
constexpr size_t kListedRemovals = 8;

// Gives a copy, so settings taken for a task do not follow later edits in the catalog. A plan
// without stored rules gets default ones.
RetentionSettings RulesOf(PlanCatalog& catalog, const CString& planId) {
    const RetentionSettings* found = catalog.FindRetention(planId);
    return found ? *found : RetentionSettings();
}

// The lambda holds its own copy of the input, because the task may run long after the caller has
// returned. False means that no task will run and no result will come, so a caller that has shown
// a busy state must end it itself.
bool Queue(const CleanupTaskInput& input, void (*task)(const CancelToken&, const CleanupTaskInput&)) {
    try {
        GetWriteQueue().Enqueue([input, task](CancelToken token) { task(token, input); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void RunCleanup(const CancelToken& token, const CleanupTaskInput& input, bool dryRun) {
    // The token may be empty. It is tested only here: once ApplyRetention has begun, a later
    // cancel does not stop the run.
    if (token && token->load()) return;
    auto* result = new CleanupJobResult();
    result->planId = input.planId;
    result->planName = input.planName;
    result->dryRun = dryRun;
    // A dry run always exists to be shown to the user, so the two flags go together, and
    // OnCleanupFinished chooses its handler by this one.
    result->interactive = dryRun;
    result->confirmed = input.confirmed;
    if (dryRun) result->definitionPath = input.definitionPath;
    // The error text can be set even when ok is true: RecordCleanupRun reads it to report a
    // compact that failed after the snapshots had been removed.
    result->ok = ApplyRetention(input.plan, input.rules, dryRun, input.protectedIds, result->retention, result->error);
    PostJobResult(input.window, JobResultKind::CleanupFinished, result);
}

}  // namespace

// These two have the signature that Queue takes, and the flag they pass on is the only difference
// between a real run and a dry run.
void RunCleanupTask(const CancelToken& token, const CleanupTaskInput& input) { RunCleanup(token, input, false); }

void RunCleanupPreviewTask(const CancelToken& token, const CleanupTaskInput& input) { RunCleanup(token, input, true); }

// With 11 ids the text has eight id lines and then "... and 3 more"; with exactly eight there is
// no closing line, and an empty list gives an empty text.
CString FormatCleanupRemovalList(const std::vector<CString>& removedIds) {
    CString list;
    for (size_t i = 0; i < removedIds.size() && i < kListedRemovals; ++i)
        list += L"   " + FormatSnapshotId(removedIds[i]) + L"\r\n";
    if (removedIds.size() > kListedRemovals)
        list.AppendFormat(L"   ... and %d more\r\n", static_cast<int>(removedIds.size() - kListedRemovals));
    return list;
}

CString GetCleanupDisplayName(const PlanCatalog& catalog, const CString& planId, const CString& definitionPath) {
    for (const PlanCatalogEntry& entry : catalog.entries) {
        // An entry that has an id is compared by id alone, so a shared path cannot match it to a
        // different plan.
        const bool matches = entry.planId.IsEmpty() ? entry.definitionPath.CompareNoCase(definitionPath) == 0
                                                    : entry.planId == planId;
        if (!matches) continue;
        if (!entry.name.IsEmpty()) return entry.name;
        if (!entry.definitionPath.IsEmpty()) return entry.definitionPath;
        // The first match ends the search even if it has neither name nor path; the plan id is
        // then shown.
        break;
    }
    return planId;
}

// ---- Runs ---------------------------------------------------------------------------------------

bool CZelborinApp::RunCleanupForPlan(const CString& planId, const CString& definitionPath, bool force) {
    // True means only that the task was queued; its outcome arrives later as a result. False
    // covers missing ids, automatic cleanup being off, an unreadable definition and a queue that
    // did not take the task.
    if (planId.IsEmpty() || definitionPath.IsEmpty()) return false;
    const RetentionSettings* found = catalog.FindRetention(planId);
    // A forced run is one the user has just confirmed, so it goes ahead even when automatic
    // cleanup is off or the plan has no stored rules. In the second case the default rules apply.
    if (!force && (!found || !found->enabled)) return false;

    CleanupTaskInput input;
    input.rules = found ? *found : RetentionSettings();
    CString error;
    // The plan as its definition file stands: the real run may be automatic, long after the
    // document last saw the plan.
    if (!LoadBackupDefinition(definitionPath, input.plan, error)) return false;
    // The browsed snapshot is known only to the open document, not to the definition just loaded.
    // It needs protecting only when that document shows this very plan.
    CZelborinDoc* document = GetOpenDocument();
    if (document && document->plan.planId == planId && !document->plan.currentSnapshotId.IsEmpty())
        input.protectedIds.push_back(document->plan.currentSnapshotId);
    input.window = CommandResultWindow();
    input.planId = planId;
    input.planName = GetPlanDisplayName(planId);
    // Carries the user's consent through the task to the result, where RecordCleanupRun ends the
    // busy state for it.
    input.confirmed = force;
    return Queue(input, &RunCleanupTask);
}

// Queues a dry run only. Nothing is removed until the question in ShowCleanupPreview is answered
// with Yes.
void CZelborinApp::OnCleanUpNow() {
    CZelborinDoc* document = GetPlanDocument();
    if (!document) {
        AfxMessageBox(L"Open a backup plan first.", MB_ICONINFORMATION);
        return;
    }
    const BackupPlan& plan = document->plan;
    CleanupTaskInput input;
    // A plan that is not cataloged is checked with the default rules.
    input.rules = RulesOf(catalog, plan.planId);
    if (!plan.currentSnapshotId.IsEmpty()) input.protectedIds.push_back(plan.currentSnapshotId);
    // The busy state begins before the task is queued. It ends in ShowCleanupPreview when the
    // result arrives, or in the last line here when the queue refuses the task.
    SetBusy(L"Checking what can be cleaned up...");
    input.window = CommandResultWindow();
    // The task gets its own copy of the plan, since the document can change or close while the
    // task waits.
    input.plan = CopyPlanDefinition(plan);
    input.planId = plan.planId;
    input.planName = GetCleanupDisplayName(catalog, plan.planId, plan.definitionPath);
    input.definitionPath = plan.definitionPath;
    if (!Queue(input, &RunCleanupPreviewTask)) SetStatus(L"The cleanup check could not be started.", LogLevel::Error);
}

// ---- Result -------------------------------------------------------------------------------------

namespace {

// Each path sets a final status before it opens a message box, so the busy state is over while the
// user reads, and answering No needs no further step.
void ShowCleanupPreview(const CleanupJobResult& result) {
    if (!result.ok) {
        theApp.SetStatus(L"Cleanup check failed.", LogLevel::Error);
        AfxMessageBox(result.error.IsEmpty() ? CString(L"Could not work out what to clean up.") : result.error,
                      MB_ICONERROR);
        return;
    }
    theApp.SetStatus(L"Cleanup check complete.", LogLevel::Success);
    // The rules are looked up again, because they may have been changed since the check was
    // queued. A plan without stored rules is shown as OFF.
    const RetentionSettings* rules = theApp.catalog.FindRetention(result.planId);
    const wchar_t* word = rules && rules->enabled ? L"ON" : L"OFF";
    const RetentionResult& r = result.retention;
    // In a dry run this counts what would go, not what has gone.
    if (r.removed == 0) {
        AfxMessageBox(FormatString(L"Nothing to remove for '%s'.\r\n\r\n%d snapshot(s) examined; all of them fall inside "
                                   L"the cleanup rules or are protected.\r\n\r\nAutomatic cleanup is currently %s.",
                                   result.planName.GetString(), r.examined, word),
                      MB_ICONINFORMATION);
        return;
    }
    const CString question = FormatString(
        L"Clean up '%s'\r\n\r\nExamined:  %d snapshot(s)\r\nWould remove: %d\r\nProtected:  %d\r\n\r\n%s\r\n"
        L"Automatic cleanup is currently %s.\r\n\r\nRemove these %d snapshot(s) now and reclaim their storage?\r\n"
        L"This cannot be undone.",
        result.planName.GetString(), r.examined, r.removed, r.protectedCount,
        FormatCleanupRemovalList(r.removedIds).GetString(), word, r.removed);
    // No is the default button, so pressing Enter by habit does not delete anything.
    if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
    // A second busy state starts for the real run. RecordCleanupRun ends it through the confirmed
    // flag, or the status below does if the run does not start.
    theApp.SetBusy(L"Cleaning up...");
    // The real run recomputes what to remove from the definition file's plan.
    if (!theApp.RunCleanupForPlan(result.planId, result.definitionPath, true))
        theApp.SetStatus(FormatString(L"Cleanup of '%s' did not start: its backup definition could not be loaded.",
                                      result.planName.GetString()),
                         LogLevel::Error);
}

// Sorts a real run into four outcomes, tested in this order: failed as a whole, some removed, none
// removed but some refused, nothing to do. With 5 removed and 2 failed the catalog gets "removed
// 5", and the message names both numbers.
void RecordCleanupRun(const CleanupJobResult& result) {
    const CString stamp = FormatUtcStamp();
    const RetentionResult& r = result.retention;
    const wchar_t* name = result.planName.GetString();
    // Stays empty when there was nothing to remove. An automatic run then leaves no log line,
    // while a confirmed run still gets its own text in the status.
    CString line;
    LogLevel level = LogLevel::Info;
    if (!result.ok) {
        theApp.catalog.RecordRetentionRun(result.planId, stamp, L"failed: " + result.error);
        line = FormatString(L"Cleanup failed for '%s': %s", name, result.error.GetString());
        level = LogLevel::Error;
    } else if (r.removed > 0) {
        theApp.catalog.RecordRetentionRun(result.planId, stamp, FormatString(L"removed %d", r.removed));
        line = FormatString(L"Cleanup on '%s': removed %d snapshot(s), reclaimed %d object(s) (%llu bytes).", name,
                            r.removed, r.compact.deletedObjects, static_cast<unsigned long long>(r.compact.bytesReclaimed));
        if (r.failed > 0)
            line.AppendFormat(L" %d snapshot(s) could not be removed and will be retried next pass.", r.failed);
    } else if (r.failed > 0) {
        // Every chosen snapshot failed to go: that is no "nothing to remove".
        theApp.catalog.RecordRetentionRun(result.planId, stamp,
                                          FormatString(L"failed: %d snapshot(s) could not be removed", r.failed));
        line = FormatString(L"Cleanup on '%s': %d snapshot(s) could not be removed and will be retried next pass.", name,
                            r.failed);
        level = LogLevel::Warning;
    } else {
        theApp.catalog.RecordRetentionRun(result.planId, stamp, L"nothing to remove");
    }

    if (result.confirmed) {
        // The user asked for this run: its outcome ends the busy state the confirmation began.
        theApp.SetStatus(line.IsEmpty() ? FormatString(L"Cleanup of '%s': nothing to remove.", name) : line, level);
    } else if (!line.IsEmpty()) {
        theApp.LogActivity(level, line);
    }
    // Removing snapshots and compacting are reported separately. When only the compact failed, the
    // removals stand and the run keeps its "removed" record; this adds a warning.
    if (result.ok && r.removed > 0 && !r.compactOk && !result.error.IsEmpty())
        theApp.LogActivity(LogLevel::Warning, FormatString(L"Compact after the cleanup of '%s' failed: %s", name,
                                                           result.error.GetString()));

    if (r.removed > 0 || r.failed > 0) {
        // The views must not keep showing removed snapshots; the browsed one was protected.
        // A list still being read keeps the snapshot it was asked to select: after a manual
        // snapshot that is the new one, which as the newest was never removed.
        CZelborinDoc* document = theApp.GetOpenDocument();
        // The id is tested for being empty because two plans without an id would otherwise compare
        // as equal and reload an unrelated document.
        if (document && !result.planId.IsEmpty() && document->plan.planId == result.planId) {
            const CString pending = document->pendingSelectId;
            // If the list is being read in order to select B and only A was removed, B is asked
            // for again. If B itself was removed, or no read is under way, the current snapshot is
            // selected instead.
            const bool headingElsewhere =
                document->loadState == DocLoadState::LoadingCatalog && !pending.IsEmpty() &&
                std::find(r.removedIds.begin(), r.removedIds.end(), pending) == r.removedIds.end();
            document->RequestCatalog(headingElsewhere ? pending : document->plan.currentSnapshotId);
        }
    }
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->RefreshPlanPane();
}

}  // namespace

void CZelborinApp::OnCleanupFinished(const CleanupJobResult& result) {
    // Only a dry run sets this flag, so a preview is never recorded in the catalog as a cleanup.
    if (result.interactive) ShowCleanupPreview(result);
    else RecordCleanupRun(result);
}

// ---- Rules --------------------------------------------------------------------------------------

void CZelborinApp::OnCleanupRules() {
    CZelborinDoc* document = GetPlanDocument();
    if (!document) {
        AfxMessageBox(L"Open a backup plan first.", MB_ICONINFORMATION);
        return;
    }
    // Copied, because the modal dialog below runs its own message loop, during which the document
    // could change.
    const CString planId = document->plan.planId;
    const RetentionSettings* found = planId.IsEmpty() ? nullptr : catalog.FindRetention(planId);
    if (!found) {
        AfxMessageBox(L"This plan is not in the catalog, so cleanup cannot be configured for it.", MB_ICONINFORMATION);
        return;
    }
    // Taken before the dialog opens: found points into the catalog, which changes when the rules
    // are saved, and the old value is needed for the messages after that.
    const bool wasEnabled = found->enabled;
    const CString name = GetCleanupDisplayName(catalog, planId, document->plan.definitionPath);
    CRetentionSettingsDialog dialog(m_pMainWnd);
    dialog.settings = *found;
    dialog.planDisplayName = name;
    if (dialog.DoModal() != IDOK) return;

    bool changed = false;
    // The changed flag is separate from success: saving identical rules succeeds too, but the plan
    // pane is then left alone.
    if (!catalog.SetRetention(planId, dialog.settings, &changed)) {
        AfxMessageBox(L"Failed to save the cleanup rules.", MB_ICONERROR);
        return;
    }
    const bool enabled = dialog.settings.enabled;
    if (enabled == wasEnabled)
        LogActivity(LogLevel::Info, FormatString(L"Cleanup rules saved for '%s'.", name.GetString()));
    else
        LogActivity(LogLevel::Info, FormatString(L"Cleanup rules saved for '%s'; automatic cleanup %s.", name.GetString(),
                                                 enabled ? L"enabled" : L"disabled"));
    if (changed) {
        if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
    }
    // Asked only when automatic cleanup goes from off to on, the moment from which snapshots can
    // disappear without a question. Answering Yes starts just the dry run, which asks again before
    // it removes anything.
    if (!wasEnabled && enabled &&
        AfxMessageBox(L"Automatic cleanup is now on for this plan.\r\n\r\nFrom now on, each time this plan takes a "
                      L"snapshot, older snapshots outside the ladder you set will be deleted permanently and their "
                      L"storage reclaimed.\r\n\r\nNever deleted: snapshots you have named, safety checkpoints taken "
                      L"before a restore, the oldest and newest snapshots, and whichever snapshot you are browsing."
                      L"\r\n\r\nWould you like to see what it would remove from the existing history right now? Nothing "
                      L"is deleted until you confirm.",
                      MB_YESNO | MB_ICONWARNING) == IDYES)
        OnCleanUpNow();
}

namespace {

void OnCleanupResult(const CleanupJobResult& result) { theApp.OnCleanupFinished(result); }

// Ties the result kind that RunCleanup posts to its handler; the template argument must be the
// type allocated there.
const JobResultRoute<CleanupJobResult> kCleanupRoute(JobResultKind::CleanupFinished, &OnCleanupResult);

}  // namespace
