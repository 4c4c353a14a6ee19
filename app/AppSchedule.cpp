// The application object's side of schedules and file-change watchers: the scheduler tick,
// the start of scheduled snapshots, the schedule commands, arming watchers, the debounce
// updates and the start-up change check. All of it runs on the UI thread.
#include "app/AppSchedule.h"

#include <exception>

#include "app/FileWatcher.h"
#include "app/JobResults.h"
#include "app/MainFrame.h"
#include "app/PlanManagerLink.h"
#include "app/Schedule.h"
#include "app/StartupCheck.h"
#include "app/ZelborinApp.h"
#include "engine/TaskQueue.h"

namespace {

// The result points into the catalog's own entries, so it must not be kept across a change to that
// list. An unknown id gives null.
const PlanCatalogEntry* FindCatalogEntry(const PlanCatalog& catalog, const CString& planId) {
    for (const PlanCatalogEntry& entry : catalog.entries) {
        if (entry.planId == planId) return &entry;
    }
    return nullptr;
}

// Takes null as well, so a lookup can be passed straight in. A paused or stopped schedule, or one
// of another mode, gives false.
bool IsRunningFileChangeSchedule(const PlanCatalogEntry* entry) {
    return entry && entry->schedule.exists && entry->schedule.mode == ScheduleMode::FileChange &&
           entry->schedule.runState == ScheduleRunState::Running;
}

void RefreshPlans() {
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->RefreshPlanPane();
}

}  // namespace

// The order of the tests decides: a cancelled run is never reported as failed, and unchanged
// counts only for a run that succeeded, so (false, false, true) gives "failed".
CString ScheduleRunResultText(bool cancelled, bool ok, bool unchanged) {
    if (cancelled) return L"cancelled";
    if (!ok) return L"failed";
    return unchanged ? L"no-changes" : L"ok";
}

// Needs nothing but a window handle and an id, so a watcher's callback can call it without
// touching the application's state. The debounce is updated later, when the posted notice reaches
// OnFileChanged.
bool PostFileChanged(HWND window, const CString& planId) {
    auto* notice = new FileChangedNotice();
    notice->planId = planId;
    return PostJobResult(window, JobResultKind::FileChanged, notice);
}

std::vector<CString> CZelborinApp::FindDuePlans(const FILETIME& utcNow, DWORD tick) {
    RetryCatalogLoad();
    std::vector<CString> planIds;
    FindDuePlansIn(catalog, utcNow, static_cast<uint32_t>(tick), snapshotJobs.runningPlans, debounce, planIds);
    return planIds;
}

void CZelborinApp::RunScheduledSnapshot(const CString& planId) {
    const PlanCatalogEntry* entry = FindCatalogEntry(catalog, planId);
    if (!entry) return;
    const CString displayName = entry->name.IsEmpty() ? planId : entry->name;
    if (snapshotJobs.runningPlans.count(planId) != 0) {
        LogActivity(LogLevel::Info, FormatString(L"Skipped scheduled snapshot for '%s' - previous snapshot still running.",
                                                 displayName.GetString()));
        return;
    }

    AutomaticSnapshotRequest request;
    request.planId = planId;
    request.definitionPath = entry->definitionPath;
    request.origin =
        entry->schedule.mode == ScheduleMode::FileChange ? SnapshotOrigin::FileChange : SnapshotOrigin::Schedule;
    request.utcStamp = FormatUtcStamp();
    request.displayName = displayName;

    auto markQueued = [&planId](bool on) {
        if (PlanManagerLink* plans = FindPlanManager()) plans->SetPlanQueued(planId, on);
    };
    markQueued(true);
    if (request.planId.IsEmpty() || request.definitionPath.IsEmpty()) {
        markQueued(false);
        return;
    }
    // The job snapshots the plan as its definition file stands on disk, not the open document.
    BackupPlan plan;
    CString error;
    if (!LoadBackupDefinition(request.definitionPath, plan, error)) {
        markQueued(false);
        catalog.RecordScheduleRun(planId, request.utcStamp, L"failed: load definition");
        LogActivity(LogLevel::Error, FormatString(L"Scheduled snapshot for '%s' failed: %s", displayName.GetString(),
                                                  error.GetString()));
        return;
    }
    if (!QueueAutomaticSnapshot(request, plan)) {
        markQueued(false);
        catalog.RecordScheduleRun(planId, request.utcStamp, L"failed");
        LogActivity(LogLevel::Error, FormatString(L"Scheduled snapshot for '%s' failed: %s", displayName.GetString(),
                                                  L"the snapshot job could not be started."));
    }
}

// Does nothing for a plan whose schedule is not of the file-change kind, so it can be called for
// any plan. The run state is not tested: callers must use it only for a schedule that is meant to
// be running. Failures end in a log warning and leave the schedule as it is.
void CZelborinApp::ArmFileChangeWatcher(const CString& planId) {
    PlanSchedule* schedule = catalog.FindSchedule(planId);
    if (!schedule || schedule->mode != ScheduleMode::FileChange) return;
    const PlanCatalogEntry* entry = FindCatalogEntry(catalog, planId);
    if (!entry) return;
    BackupPlan plan;
    CString error;
    if (!LoadBackupDefinition(entry->definitionPath, plan, error)) {
        LogActivity(LogLevel::Warning, FormatString(L"File-change watcher: failed to load definition for '%s': %s",
                                                    entry->name.GetString(), error.GetString()));
        return;
    }
    // Resetting before the start lets the new watcher's changes begin a fresh burst instead of
    // adding to one left from an earlier watcher.
    if (!planId.IsEmpty()) debounce.ResetPlan(planId);
    // The callback below captures this handle by value, so it does not depend on the application
    // object when a change arrives.
    const HWND window = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    try {
        FileChangeWatcherRegistry::Instance().Start(
            planId, plan, [window](const CString& changedPlan) { PostFileChanged(window, changedPlan); });
    } catch (const std::exception&) {
        LogActivity(LogLevel::Warning, FormatString(L"File-change watcher: could not start the watcher for '%s'.",
                                                    entry->name.GetString()));
    }
}

void CZelborinApp::StopAllFileChangeWatchers() { FileChangeWatcherRegistry::Instance().StopAll(); }

void CZelborinApp::OnFileChanged(const CString& planId) {
    if (planId.IsEmpty()) return;
    // A change is stamped when its notice is handled, not when the file was written, so the quiet
    // time is counted from here.
    debounce.RecordChange(planId, ::GetTickCount());
}

void CZelborinApp::QueueStartupChangeCheck(const PlanCatalogEntry& entry) {
    if (entry.planId.IsEmpty() || entry.definitionPath.IsEmpty()) return;
    const HWND window = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // The task runs later on the read queue, when the entry behind the reference may have changed
    // or gone, so it gets its own strings.
    const CString planId = entry.planId, name = entry.name, definitionPath = entry.definitionPath;
    try {
        GetReadQueue().Enqueue([planId, name, definitionPath, window](CancelToken token) {
            RunStartupChangeCheck(token, planId, name, definitionPath, window);
        });
    } catch (const std::exception&) {
        LogActivity(LogLevel::Warning, FormatString(L"Startup change check for '%s' skipped: %s", name.GetString(),
                                                    L"the read queue could not be started."));
    }
}

void CZelborinApp::OnStartupCheckResult(const StartupCheckResult& result) {
    if (result.planId.IsEmpty()) return;
    // The plan may have been paused, stopped or removed while the check was waiting or running.
    // Its result is then dropped, so that no burst starts for it.
    if (!IsRunningFileChangeSchedule(FindCatalogEntry(catalog, result.planId))) return;
    if (result.ok) {
        // Changes made while the program was closed start a burst now.
        if (result.changed) debounce.RecordChange(result.planId, ::GetTickCount());
        return;
    }
    // A failed check that gives no reason is passed over without a log line.
    if (!result.reason.IsEmpty())
        LogActivity(LogLevel::Warning, FormatString(L"Startup change check for '%s' skipped: %s", result.name.GetString(),
                                                    result.reason.GetString()));
}

// The catalog is asked first, so a plan that is not running a file-change schedule shows None
// whatever the debounce still holds for it.
DebounceState CZelborinApp::GetDebounceState(const CString& planId) {
    if (planId.IsEmpty() || !IsRunningFileChangeSchedule(FindCatalogEntry(catalog, planId)))
        return DebounceState::None;
    return debounce.StateOf(planId, ::GetTickCount());
}

// The catalog is changed first because ArmFileChangeWatcher reads the schedule back from it. If
// the watcher cannot be armed, that is only logged and the start still counts as done.
bool CZelborinApp::StartSchedule(const CString& planId) {
    const CString name = GetPlanDisplayName(planId);
    if (!catalog.StartSchedule(planId)) {
        LogActivity(LogLevel::Error,
                    FormatString(L"Schedule start failed for '%s' (planId=%s).", name.GetString(), planId.GetString()));
        return false;
    }
    LogActivity(LogLevel::Success, FormatString(L"Schedule started: %s", name.GetString()));
    ArmFileChangeWatcher(planId);
    RefreshPlans();
    return true;
}

// Swaps Running and Paused and refuses a stopped schedule, which has to go through StartSchedule
// instead. The previous state is kept apart because the schedule is altered in place, and the
// later steps need both values.
bool CZelborinApp::TogglePauseSchedule(const CString& planId) {
    const CString name = GetPlanDisplayName(planId);
    PlanSchedule* schedule = planId.IsEmpty() ? nullptr : catalog.FindSchedule(planId);
    const ScheduleRunState previous = schedule ? schedule->runState : ScheduleRunState::Stopped;
    if (!schedule || !FindCatalogEntry(catalog, planId) || !schedule->exists || previous == ScheduleRunState::Stopped) {
        LogActivity(LogLevel::Error, FormatString(L"Schedule pause toggle failed for '%s' (planId=%s).",
                                                  name.GetString(), planId.GetString()));
        return false;
    }
    schedule->runState =
        previous == ScheduleRunState::Running ? ScheduleRunState::Paused : ScheduleRunState::Running;
    const ScheduleRunState now = schedule->runState;
    CString error;
    catalog.Save(error);
    if (now == ScheduleRunState::Paused) {
        // The recorded changes go together with the watcher, so a burst that had begun before the
        // pause is not carried across it.
        FileChangeWatcherRegistry::Instance().Stop(planId);
        debounce.RemovePlan(planId);
        LogActivity(LogLevel::Info, FormatString(previous == ScheduleRunState::Paused ? L"Schedule pause toggled: %s"
                                                                                     : L"Schedule paused: %s",
                                                 name.GetString()));
    } else if (previous == ScheduleRunState::Paused) {
        // Arming reads the definition file again, so a plan that was edited during the pause is
        // watched as it stands now.
        ArmFileChangeWatcher(planId);
        LogActivity(LogLevel::Info, FormatString(L"Schedule resumed: %s", name.GetString()));
    } else {
        LogActivity(LogLevel::Info, FormatString(L"Schedule pause toggled: %s", name.GetString()));
    }
    RefreshPlans();
    return true;
}

// Stopping a schedule that is already stopped succeeds: the catalog is not saved again, but the
// watcher and the debounce entry are still removed.
bool CZelborinApp::StopSchedule(const CString& planId) {
    const CString name = GetPlanDisplayName(planId);
    PlanSchedule* schedule = planId.IsEmpty() ? nullptr : catalog.FindSchedule(planId);
    if (!schedule || !FindCatalogEntry(catalog, planId) || !schedule->exists) {
        LogActivity(LogLevel::Error,
                    FormatString(L"Schedule stop failed for '%s' (planId=%s).", name.GetString(), planId.GetString()));
        return false;
    }
    if (schedule->runState != ScheduleRunState::Stopped) {
        schedule->runState = ScheduleRunState::Stopped;
        // The start time belongs to the run that ends here, so it is cleared in the same save as
        // the state.
        schedule->runStartedUtc.Empty();
        CString error;
        catalog.Save(error);
    }
    FileChangeWatcherRegistry::Instance().Stop(planId);
    debounce.RemovePlan(planId);
    LogActivity(LogLevel::Info, FormatString(L"Schedule stopped: %s", name.GetString()));
    RefreshPlans();
    return true;
}

namespace {

// File-change results are dropped while an exit waits for the running snapshots.
void OnFileChangedResult(const FileChangedNotice& notice) {
    if (!theApp.IsExitPending()) theApp.OnFileChanged(notice.planId);
}

void OnStartupCheckFinished(const StartupCheckResult& result) { theApp.OnStartupCheckResult(result); }

// Each object pairs a result kind with its handler. The template argument must be the type that is
// posted under that kind, here the notice that PostFileChanged allocates.
const JobResultRoute<FileChangedNotice> kFileChangedRoute(JobResultKind::FileChanged, &OnFileChangedResult);
const JobResultRoute<StartupCheckResult> kStartupCheckRoute(JobResultKind::StartupCheckFinished, &OnStartupCheckFinished);

}  // namespace
