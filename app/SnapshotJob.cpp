#include "app/SnapshotJob.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "app/AppSchedule.h"
#include "app/MainFrame.h"
#include "app/PlanManagerLink.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/SnapshotNameDialog.h"
#include "engine/Scanner.h"
#include "engine/SnapshotReader.h"
#include "framework/FwApp.h"

namespace {

constexpr size_t kSkippedLinesListed = 20;

bool HasPrefix(const CString& line, const wchar_t* prefix) {
    const int length = static_cast<int>(wcslen(prefix));
    return line.GetLength() > length && line.Left(length) == prefix;
}

bool IsSizeCapLine(const CString& line) { return HasPrefix(line, kSizeCapLinePrefix); }
bool IsUnreadableLine(const CString& line) { return HasPrefix(line, kUnreadableLinePrefix); }

}  // namespace

// ---- Progress -------------------------------------------------------------------------------

bool ShouldPostProgress(uint32_t& lastPostTick, uint32_t now, int done, int total) {
    const bool lastStep = total >= 1 && done >= total;
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x00000040
    // gives 80, which is no longer below the interval, so the step is posted.
    if (!lastStep && static_cast<uint32_t>(now - lastPostTick) < kProgressIntervalMs) return false;
    // Moves only when a step is posted. If suppressed steps moved it too, a fast stage would keep
    // pushing the next post away and show nothing until its last step.
    lastPostTick = now;
    return true;
}

ProgressUpdate MakeProgressUpdate(int done, int total, const CString& stage) {
    ProgressUpdate update;
    // This test also guards the division below: a total of 0 or less means that the stage has no
    // known size.
    if (total >= 1) {
        update.text = FormatString(L"%s: %d of %d", stage.GetString(), done, total);
        // Multiplied in 64 bits: 30,000,000 of 40,000,000 passes through 3,000,000,000, too much
        // for an int, before it becomes 75. The division truncates, so 199 of 200 shows 99 and 100
        // appears only when done reaches the total.
        update.percent = static_cast<int>(static_cast<int64_t>(done) * 100 / total);
    } else {
        update.text = done < 1 ? stage : FormatString(L"%s: %d", stage.GetString(), done);
        update.percent = -1;
    }
    return update;
}

ProgressCallback MakeProgressCallback(HWND window) {
    // Shared by the copies of the callback that the job's engine calls hold.
    auto lastPostTick = std::make_shared<uint32_t>(0);
    // Captures by value, because the callback runs on the worker long after the command that made
    // it has returned. The shared tick is not atomic, so copies of one callback must not run at
    // the same time on different threads.
    return [window, lastPostTick](int done, int total, const CString& stage) {
        if (!ShouldPostProgress(*lastPostTick, ::GetTickCount(), done, total)) return;
        PostProgressUpdate(window, MakeProgressUpdate(done, total, stage));
    };
}

bool PostProgressUpdate(HWND window, const ProgressUpdate& update) {
    // Posts a heap copy: the caller's update is usually a temporary that is gone before the UI
    // thread handles the message.
    return PostJobResult(window, JobResultKind::Progress, new ProgressUpdate(update));
}

bool PostSnapshotStarted(HWND window, const CString& planId) {
    auto* notice = new SnapshotStartedNotice();
    notice->planId = planId;
    notice->started = true;
    return PostJobResult(window, JobResultKind::SnapshotStarted, notice);
}

// The result must come from the heap, and the caller must not touch it after this call: the UI
// thread may already be reading it.
bool PostSnapshotFinished(HWND window, SnapshotJobResult* result) {
    return PostJobResult(window, JobResultKind::SnapshotFinished, result);
}

// ---- The job --------------------------------------------------------------------------------

void RunSnapshotJob(const CancelToken& token, HWND window, const SnapshotRequest& request, const BackupPlan& plan) {
    auto* result = new SnapshotJobResult();
    // The finished handler sees the result alone, never the request, so whatever it needs to
    // identify and report the run is copied over here.
    result->planId = request.planId;
    result->definitionPath = request.definitionPath;
    result->unattended = request.unattended;
    result->utcStamp = request.utcStamp;
    result->displayName = request.displayName;
    // A job cancelled while it waited posts a finished result without a started one. The plan's
    // card is then still "Queued", which is why the finished handler clears both card states.
    if (token && token->load()) {
        result->cancelled = true;
        result->ok = false;
        PostSnapshotFinished(window, result);
        return;
    }
    PostSnapshotStarted(window, request.planId);
    result->ok = plan.CreateSnapshot(request.label, request.origin, result->createResult, result->error, request.progress);
    PostSnapshotFinished(window, result);
}

bool SnapshotJobManager::Start(const SnapshotRequest& request, const BackupPlan& plan) {
    const HWND window = frameWindow;
    // A job whose result cannot be posted would keep its plan running for ever, and every later
    // request for it ignored.
    if (!window || !::IsWindow(window)) return false;
    runningPlans.insert(request.planId);
    // The job needs the definition only; the browsed snapshot's entries would double the memory
    // a large plan takes while it runs.
    BackupPlan definition = plan;
    definition.ClearSnapshotState();
    try {
        // A queued snapshot is cancelled only by the queue's shutdown: the token is not kept.
        GetWriteQueue().Enqueue(
            [window, request, definition](CancelToken token) { RunSnapshotJob(token, window, request, definition); });
    } catch (const std::exception&) {
        // No worker thread: nothing will ever finish this plan's job, so it must not stay running.
        runningPlans.erase(request.planId);
        return false;
    }
    return true;
}

std::vector<CString> FormatSkippedLogLines(const std::vector<CString>& skippedPaths) {
    std::vector<CString> lines;
    const size_t listed = std::min(skippedPaths.size(), kSkippedLinesListed);
    for (size_t i = 0; i < listed; ++i) {
        const CString& line = skippedPaths[i];
        if (IsSizeCapLine(line))
            lines.push_back(FormatString(L"Skipped (over size cap): %s",
                                         line.Mid(static_cast<int>(wcslen(kSizeCapLinePrefix))).GetString()));
        else if (IsUnreadableLine(line))
            lines.push_back(FormatString(L"Skipped (cannot be read): %s",
                                         line.Mid(static_cast<int>(wcslen(kUnreadableLinePrefix))).GetString()));
        else
            lines.push_back(FormatString(L"Skipped (in flight): %s", line.GetString()));
    }
    if (skippedPaths.size() > kSkippedLinesListed)
        lines.push_back(FormatString(L"...and %d more skipped file(s).",
                                     static_cast<int>(skippedPaths.size() - kSkippedLinesListed)));
    return lines;
}

CString FormatSkippedStatusSuffix(const std::vector<CString>& skippedPaths) {
    int sizeCap = 0;
    int unreadable = 0;
    int inFlight = 0;
    for (const CString& line : skippedPaths) (IsSizeCapLine(line) ? sizeCap : IsUnreadableLine(line) ? unreadable : inFlight) += 1;
    CString suffix;
    if (inFlight > 0)
        suffix.AppendFormat(L" Skipped %d file(s) that were being modified - re-run the snapshot when they settle.",
                            inFlight);
    // Re-running does not help these: the log says why each one cannot be read.
    if (unreadable > 0) suffix.AppendFormat(L" Skipped %d file(s) that cannot be read (see the log).", unreadable);
    if (sizeCap > 0) suffix.AppendFormat(L" Skipped %d file(s) over the size cap (not backed up).", sizeCap);
    return suffix;
}

// ---- The application's side (UI thread) ---------------------------------------------------

void CZelborinApp::OnCreateSnapshot() { StartSnapshot(GetOpenDocument(), CString(), true); }

bool CZelborinApp::StartSnapshot(CZelborinDoc* document, const CString& label, bool interactive) {
    if (!document) return false;
    // The empty start-up document has no definition to save and nothing to snapshot: saving
    // it would ask for a path or write a plan without folders.
    if (document->plan.definitionPath.IsEmpty()) {
        const wchar_t* text = L"No backup plan is open. Open or create a backup plan before creating a snapshot.";
        if (interactive) AfxMessageBox(text, MB_ICONINFORMATION);
        else LogActivity(LogLevel::Warning, text);
        return false;
    }
    if (IsExitPending()) {
        LogActivity(LogLevel::Info, L"Exit is pending - the snapshot was not started.");
        return false;
    }
    const CString planId = document->plan.planId;
    if (!planId.IsEmpty() && snapshotJobs.runningPlans.count(planId) != 0) {
        LogActivity(LogLevel::Info, L"Snapshot already in progress for this plan - request ignored.");
        if (interactive)
            AfxMessageBox(L"A snapshot for this plan is already running. Wait for it to finish before starting another.",
                          MB_ICONINFORMATION);
        return false;
    }
    if (!document->DoFileSave()) return false;
    LogActivity(LogLevel::Info, L"Snapshot requested.");
    // The plan this request is for, taken before the name dialog: its message loop runs command
    // lines forwarded meanwhile, and one of them may open another plan.
    const CString definitionPath = document->plan.definitionPath;

    CString name = label;
    if (interactive) {
        CCreateSnapshotDialog dialog(m_pMainWnd);
        if (label.IsEmpty()) {
            SYSTEMTIME now;
            ::GetLocalTime(&now);
            dialog.name.Format(L"%04u-%02u-%02u %02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
        } else {
            dialog.name = label;
        }
        if (dialog.DoModal() != IDOK) {
            LogActivity(LogLevel::Info, L"Snapshot cancelled.");
            return false;
        }
        name = dialog.name;
        if (GetOpenDocument() != document || document->plan.planId != planId ||
            document->plan.definitionPath.CompareNoCase(definitionPath) != 0) {
            LogActivity(LogLevel::Warning,
                        L"Another backup plan was opened while the snapshot name was asked - no snapshot was started.");
            return false;
        }
    }

    SetBusy(L"Creating snapshot...");

    // The document's plan after the save: still the one the request was made for.
    const BackupPlan& plan = document->plan;
    SnapshotRequest request;
    request.planId = plan.planId;
    request.definitionPath = plan.definitionPath;
    request.label = name;
    request.origin = SnapshotOrigin::Manual;
    request.progress = MakeProgressCallback(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr);

    PlanManagerLink* plans = FindPlanManager();
    if (plans) plans->SetPlanQueued(request.planId, true);
    const bool started = !request.planId.IsEmpty() && snapshotJobs.runningPlans.count(request.planId) == 0 &&
                         snapshotJobs.Start(request, plan);
    if (!started) {
        if ((plans = FindPlanManager()) != nullptr) plans->SetPlanQueued(request.planId, false);
        SetStatus(L"Snapshot could not be started.", LogLevel::Error);
        return false;
    }
    return true;
}

bool QueueAutomaticSnapshot(const AutomaticSnapshotRequest& automatic, const BackupPlan& plan) {
    if (automatic.planId.IsEmpty() || theApp.snapshotJobs.runningPlans.count(automatic.planId) != 0) return false;
    // No progress callback is set: OnProgress applies any update while the application is busy, so
    // an automatic run would overwrite the progress of the user's own command.
    SnapshotRequest request;
    request.planId = automatic.planId;
    request.definitionPath = automatic.definitionPath;
    request.origin = automatic.origin;
    request.unattended = true;
    request.utcStamp = automatic.utcStamp;
    request.displayName = automatic.displayName;
    return theApp.snapshotJobs.Start(request, plan);
}

void CZelborinApp::RecordSnapshotActivity(const SnapshotJobResult& result) {
    if (result.planId.IsEmpty() || !result.createResult.created || result.createResult.unchanged) return;
    std::vector<int32_t> activity;
    for (const PlanCatalogEntry& entry : catalog.entries) {
        if (entry.planId == result.planId) {
            activity = entry.recentActivity;
            break;
        }
    }
    // The whole history is passed on with the new count at its end: 4, 0 and then 7 changed files
    // give 4, 0, 7. A plan without earlier activity starts with this one value.
    activity.push_back(std::max(result.createResult.changed, 0));
    catalog.UpdateRecentActivity(result.planId, activity);
}

void CZelborinApp::OnSnapshotFinished(const SnapshotJobResult& result) {
    if (!result.planId.IsEmpty()) snapshotJobs.runningPlans.erase(result.planId);
    if (PlanManagerLink* plans = FindPlanManager()) {
        plans->SetPlanQueued(result.planId, false);
        plans->SetPlanSnapshotting(result.planId, false);
    }
    // A silent command-line start waits for this outcome: its exit code.
    if (!result.unattended) NoteCommandLineSnapshotFinished(result.planId, result.ok && !result.cancelled);

    if (exitWhenIdle && snapshotJobs.runningPlans.empty() && m_pMainWnd && m_pMainWnd->IsWindow())
        m_pMainWnd->PostMessage(WM_CLOSE);

    debounce.RecordSnapshotFinished(result.planId, ::GetTickCount());

    CZelborinDoc* document = GetOpenDocument();
    const bool isOpenPlan = document && !result.planId.IsEmpty() && document->plan.planId == result.planId;
    // Damaged or missing objects that the job stored again.
    for (const CString& warning : result.createResult.warnings) LogActivity(LogLevel::Warning, warning);

    if (result.unattended) OnUnattendedSnapshotFinished(result, isOpenPlan ? document : nullptr);
    else OnManualSnapshotFinished(result, isOpenPlan ? document : nullptr);
}

void CZelborinApp::OnUnattendedSnapshotFinished(const SnapshotJobResult& result, CZelborinDoc* openPlan) {
    // The status line and the busy state belong to manual work: they are not touched here.
    const SnapshotCreateResult& created = result.createResult;
    const wchar_t* name = result.displayName.GetString();
    catalog.RecordScheduleRun(result.planId, result.utcStamp,
                              ScheduleRunResultText(result.cancelled, result.ok, created.unchanged));
    if (result.cancelled) {
        LogActivity(LogLevel::Info, FormatString(L"Scheduled snapshot for '%s' cancelled.", name));
    } else if (result.ok) {
        RecordSnapshotActivity(result);
        if (openPlan && !created.unchanged) openPlan->RequestCatalog(created.snapshotId);
        if (created.unchanged)
            LogActivity(LogLevel::Info, FormatString(L"Scheduled snapshot for '%s': no changes.", name));
        else if (created.created)
            LogActivity(LogLevel::Info, FormatString(L"Scheduled snapshot for '%s' created (%d files, %d folders).",
                                                     name, created.files, created.directories));
        else
            LogActivity(LogLevel::Info, FormatString(L"Scheduled snapshot for '%s' completed.", name));
        // Files that could not be read are told on every run, whether or not it wrote a snapshot.
        for (const CString& line : FormatSkippedLogLines(created.skippedPaths)) LogActivity(LogLevel::Warning, line);
    } else {
        LogActivity(LogLevel::Error,
                    FormatString(L"Scheduled snapshot for '%s' failed: %s", name, result.error.GetString()));
    }
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
}

void CZelborinApp::OnManualSnapshotFinished(const SnapshotJobResult& result, CZelborinDoc* openPlan) {
    const SnapshotCreateResult& created = result.createResult;
    if (result.cancelled) {
        SetStatus(L"Snapshot cancelled.", LogLevel::Info);
        return;
    }
    if (!result.ok) {
        SetStatus(result.error, LogLevel::Error);
        return;
    }
    if (created.unchanged) {
        // Files that could not be read are told on every attempt, also one that found no change.
        if (created.skipped < 1) {
            SetStatus(L"No changes detected since the previous snapshot.", LogLevel::Info);
        } else {
            for (const CString& line : FormatSkippedLogLines(created.skippedPaths)) LogActivity(LogLevel::Warning, line);
            SetStatus(CString(L"No changes detected since the previous snapshot.") +
                          FormatSkippedStatusSuffix(created.skippedPaths),
                      LogLevel::Warning);
        }
        return;
    }
    RecordSnapshotActivity(result);
    if (openPlan) openPlan->RequestCatalog(created.snapshotId);
    const CString message =
        FormatString(L"Snapshot finished: %s, %d file(s), %d folder(s), %d stored object(s).",
                     GetSnapshotDisplayName(created.label, created.snapshotId).GetString(), created.files,
                     created.directories, created.storedObjects);
    if (created.skipped < 1) {
        SetStatus(message, LogLevel::Success);
    } else {
        for (const CString& line : FormatSkippedLogLines(created.skippedPaths)) LogActivity(LogLevel::Warning, line);
        SetStatus(message + FormatSkippedStatusSuffix(created.skippedPaths), LogLevel::Warning);
    }
    // Automatic cleanup runs after a manual snapshot only (when the plan's rules are on);
    // scheduled and file-change snapshots never start it.
    if (created.created) RunCleanupForPlan(result.planId, result.definitionPath, false);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
}

namespace {

// Progress of a snapshot, verify or compact task: applied only while a job is busy.
void OnProgress(const ProgressUpdate& update) {
    // An update that arrives after SetStatus has ended the busy state is dropped and cannot
    // replace the final message.
    if (!theApp.busy) return;
    theApp.busyPercent = update.percent;
    if (!update.text.IsEmpty()) theApp.statusText = update.text;
    theApp.RefreshStatusPane();
}

void OnFinished(const SnapshotJobResult& result) { theApp.OnSnapshotFinished(result); }

// The plan's card goes from "Queued" to "Snapshotting".
void OnStarted(const SnapshotStartedNotice& notice) {
    if (notice.planId.IsEmpty() || !notice.started) return;
    if (PlanManagerLink* plans = FindPlanManager()) {
        plans->SetPlanQueued(notice.planId, false);
        plans->SetPlanSnapshotting(notice.planId, true);
    }
}

// These objects tie each result kind to its handler. The payload type must be the one that the
// matching Post function allocates, such as SnapshotJobResult for SnapshotFinished.
const JobResultRoute<ProgressUpdate> kProgressRoute(JobResultKind::Progress, &OnProgress);
const JobResultRoute<SnapshotJobResult> kFinishedRoute(JobResultKind::SnapshotFinished, &OnFinished);
const JobResultRoute<SnapshotStartedNotice> kStartedRoute(JobResultKind::SnapshotStarted, &OnStarted);

}  // namespace
