/*
 * Verifying and compacting a repository take the same path. The command checks the open document
 * on the UI thread, copies its plan and queues a task; the task does the work and posts its result
 * to a window. The routes at the end bring that result back to theApp, where the formatting
 * functions turn it into log and status text. The two sides share no state: the task has its own
 * copies, and the result belongs to the message.
 */
#include "app/MaintenanceCommands.h"

#include "app/CommandTasks.h"
#include "app/SnapshotJob.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "framework/FwApp.h"

// Builds the detail lines first and the summary last. OnVerifyFinished relies on that order and on
// the list never being empty: the last line becomes the status, the others go to the log.
std::vector<std::pair<LogLevel, CString>> FormatVerifyReport(const CString& planName, const VerifyResult& result) {
    std::vector<std::pair<LogLevel, CString>> lines;
    // Leftovers of interrupted writes are no damage, but the user may wonder what they are.
    for (const CString& id : result.leftoverSnapshotFolders)
        lines.emplace_back(LogLevel::Info, FormatString(L"Leftover of an interrupted write: snapshot folder %s", id.GetString()));
    for (const CString& path : result.leftoverTemporaryFiles)
        lines.emplace_back(LogLevel::Info, FormatString(L"Leftover of an interrupted write: %s", path.GetString()));

    CString total =
        planName.IsEmpty()
            ? FormatString(L"Verified %d of %d objects.", result.objectsOk, result.objectsChecked)
            : FormatString(L"Verified plan '%s': %d of %d objects.", planName.GetString(), result.objectsOk,
                           result.objectsChecked);
    // Success holds unless problems are found. With 8 of 10 objects good, one corrupted and one
    // missing, the summary reads "Verified 8 of 10 objects. 1 corrupted, 1 missing, 0 unreadable."
    // at level Error.
    LogLevel level = LogLevel::Success;
    if (result.HasProblems()) {
        for (const CString& path : result.corruptedObjects)
            lines.emplace_back(LogLevel::Error, FormatString(L"Corrupted object: %s", path.GetString()));
        for (const CString& item : result.missingObjects)
            lines.emplace_back(LogLevel::Error, FormatString(L"Missing blob for %s", item.GetString()));
        for (const CString& path : result.unreadableObjects)
            lines.emplace_back(LogLevel::Warning, FormatString(L"Unreadable object: %s", path.GetString()));
        // A snapshot whose manifest cannot be read cannot be restored: as serious as a lost object.
        for (const CString& item : result.unreadableManifests)
            lines.emplace_back(LogLevel::Error, FormatString(L"Unreadable manifest: %s", item.GetString()));
        // The snapshot is kept for its good entries; the item of a damaged one cannot come back.
        for (const CString& item : result.damagedEntries)
            lines.emplace_back(LogLevel::Error, FormatString(L"Damaged manifest entry: %s", item.GetString()));
        for (const CString& path : result.movedAsideObjects)
            lines.emplace_back(LogLevel::Warning,
                               FormatString(L"Corrupted object moved aside: %s (the next snapshot of this content stores "
                                            L"it afresh)",
                                            path.GetString()));

        total.AppendFormat(L" %d corrupted, %d missing, %d unreadable.", static_cast<int>(result.corruptedObjects.size()),
                           static_cast<int>(result.missingObjects.size()),
                           static_cast<int>(result.unreadableObjects.size()));
        if (!result.unreadableManifests.empty())
            total.AppendFormat(L" %d snapshot manifest(s) could not be read.",
                               static_cast<int>(result.unreadableManifests.size()));
        if (!result.damagedEntries.empty())
            total.AppendFormat(L" %d damaged manifest entr%s left out.", static_cast<int>(result.damagedEntries.size()),
                               result.damagedEntries.size() == 1 ? L"y" : L"ies");
        if (!result.movedAsideObjects.empty())
            total.AppendFormat(L" %d corrupted object(s) moved aside.",
                               static_cast<int>(result.movedAsideObjects.size()));
        // Corrupted or missing objects and manifest damage mean lost data and give Error. Objects
        // that merely could not be read give Warning, because their content may still be intact.
        const bool serious = !result.corruptedObjects.empty() || !result.missingObjects.empty() ||
                             !result.unreadableManifests.empty() || !result.damagedEntries.empty();
        level = serious ? LogLevel::Error : LogLevel::Warning;
    }
    // Counted outside the problem block, so a result without problems also mentions its leftovers.
    // They do not change the level.
    const size_t leftovers = result.leftoverSnapshotFolders.size() + result.leftoverTemporaryFiles.size();
    if (leftovers > 0)
        total.AppendFormat(L" %d leftover(s) of interrupted writes; Compact Repository removes them.",
                           static_cast<int>(leftovers));
    lines.emplace_back(level, total);
    return lines;
}

CString FormatCompactMessage(const CString& planName, const CompactResult& result) {
    // 1048576 bytes are one MiB. Dividing as double keeps the fraction: 1572864 bytes are shown as
    // 1.50 MiB.
    const double mib = static_cast<double>(result.bytesReclaimed) / 1048576.0;
    CString message =
        planName.IsEmpty()
            ? FormatString(L"Compact finished: %d live blob(s); reclaimed %d orphan blob(s) (%.2f MiB).",
                           result.liveObjects, result.deletedObjects, mib)
            : FormatString(L"Compact for plan '%s' finished: %d live blob(s); reclaimed %d orphan blob(s) (%.2f MiB).",
                           planName.GetString(), result.liveObjects, result.deletedObjects, mib);
    const size_t leftovers = result.removedSnapshotFolders.size() + result.removedTemporaryFiles.size();
    if (leftovers > 0)
        message.AppendFormat(L" Removed %d leftover(s) of interrupted writes.", static_cast<int>(leftovers));
    return message;
}

// ---- Tasks ------------------------------------------------------------------------------------

void RunVerifyTask(HWND window, const BackupPlan& plan, const CString& planId, const CString& planName,
                   const ProgressCallback& progress) {
    // The payload is allocated here and handed over by PostJobResult, which frees it if the post
    // fails. It must not be touched after that call.
    auto* result = new VerifyJobResult();
    result->planId = planId;
    result->planName = planName;
    result->ok = VerifyRepository(plan, result->result, progress);
    PostJobResult(window, JobResultKind::VerifyFinished, result);
}

void RunCompactTask(HWND window, const BackupPlan& plan, const CString& planId, const CString& planName,
                    const ProgressCallback& progress) {
    auto* result = new CompactJobResult();
    result->planId = planId;
    result->planName = planName;
    // The counts and the error text are written straight into the payload, so both outcomes travel
    // in one message and OnCompactFinished chooses by ok.
    result->ok = plan.CompactRepository(result->result, result->error, progress);
    PostJobResult(window, JobResultKind::CompactFinished, result);
}

// ---- Commands ---------------------------------------------------------------------------------

void CZelborinApp::OnVerifyRepository() {
    CZelborinDoc* document = GetPlanDocument();
    if (!document) {
        LogActivity(LogLevel::Warning, L"Verify: no backup is open.");
        return;
    }
    // The task works on this copy, so the document can be edited or closed while the task waits or
    // runs.
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    if (plan.repositoryFolder.IsEmpty()) {
        LogActivity(LogLevel::Warning, L"Verify: this backup has no repository folder configured.");
        return;
    }
    SetBusy(L"Verifying repository...");
    LogActivity(LogLevel::Info, L"Verifying repository objects...");
    const HWND window = CommandResultWindow();
    const ProgressCallback progress = MakeProgressCallback(window);
    const CString planId = plan.planId;
    const CString planName = plan.name;
    // Everything is captured by value, because this function's locals may be gone when the task
    // runs.
    QueueCommandTask([window, plan, planId, planName, progress] { RunVerifyTask(window, plan, planId, planName, progress); });
}

void CZelborinApp::OnVerifyFinished(const VerifyJobResult& result) {
    // ok tells whether the check itself could be carried out, not whether the repository is sound:
    // damage found arrives with ok set and is reported through the lines below.
    if (!result.ok) {
        SetStatus(result.error, LogLevel::Error);
        return;
    }
    const auto lines = FormatVerifyReport(result.planName, result.result);
    for (size_t i = 0; i + 1 < lines.size(); ++i) LogActivity(lines[i].first, lines[i].second);
    SetStatus(lines.back().second, lines.back().first);
}

void CZelborinApp::OnCompactRepository() {
    CZelborinDoc* document = GetPlanDocument();
    if (!document) {
        LogActivity(LogLevel::Warning, L"Compact: no backup is open.");
        return;
    }
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    if (plan.repositoryFolder.IsEmpty()) {
        LogActivity(LogLevel::Warning, L"Compact: this backup has no repository folder configured.");
        return;
    }
    // Asked after the checks, so the user confirms only a compact that can start, and before
    // SetBusy, so any answer but Yes leaves no busy state behind. The plan was copied earlier and
    // stays the same while the question is open.
    if (AfxMessageBox(L"Compact Repository will permanently delete blobs that are not referenced by any snapshot "
                      L"manifest. This is safe under normal circumstances, but cannot be undone.\n\nProceed?",
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SetBusy(L"Compacting repository...");
    LogActivity(LogLevel::Info, L"Compacting repository...");
    const HWND window = CommandResultWindow();
    const ProgressCallback progress = MakeProgressCallback(window);
    const CString planId = plan.planId;
    const CString planName = plan.name;
    QueueCommandTask(
        [window, plan, planId, planName, progress] { RunCompactTask(window, plan, planId, planName, progress); });
}

void CZelborinApp::OnCompactFinished(const CompactJobResult& result) {
    if (!result.ok) {
        SetStatus(result.error, LogLevel::Error);
        return;
    }
    // The deleted blobs and removed leftovers go into one status line; there is no list of single
    // items as there is after a verify.
    SetStatus(FormatCompactMessage(result.planName, result.result), LogLevel::Success);
}

namespace {

// JobResultRoute takes a plain function pointer, which a member function of theApp cannot be, so
// these two pass the result on.
void OnVerified(const VerifyJobResult& result) { theApp.OnVerifyFinished(result); }
void OnCompacted(const CompactJobResult& result) { theApp.OnCompactFinished(result); }

// These constants exist for their constructors, which register the handlers during static
// initialization. Without them the results would be freed unread. The type named here must be the
// one the task posts, since the route ignores a payload of another type.
const JobResultRoute<VerifyJobResult> kVerifyRoute(JobResultKind::VerifyFinished, &OnVerified);
const JobResultRoute<CompactJobResult> kCompactRoute(JobResultKind::CompactFinished, &OnCompacted);

}  // namespace
