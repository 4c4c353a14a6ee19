/*
 * Carries out the rename, details, remove, squash and combine commands on the open document's
 * snapshots. A command that changes the repository checks the selection, asks the user through a
 * dialog, copies what it needs by value and queues a task. The task works from those copies alone,
 * fills a heap-allocated result and posts it to the window the command chose. The two routes at
 * the end of the code hand that result to the application's handlers, which set the status and
 * request a new catalog if the same plan is still open. The code relies on snapshot lists being
 * ordered newest first.
 */
#include "app/SnapshotCommands.h"

#include <algorithm>

#include "app/CommandTasks.h"
#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/SnapshotNameDialog.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"
#include "engine/SnapshotRemoval.h"
#include "framework/FwApp.h"

namespace {

const wchar_t kOldestProtectedText[] =
    L"The first (oldest) snapshot is protected.\n\nIt anchors the plan's history and can't be deleted, squashed, or "
    L"combined with other snapshots. You can still inspect it - just click on it without holding shift and without "
    L"including it in a marquee.";

// Returns a pointer into the given list, so it is good only while that list stays unchanged; null
// when the id is not listed.
const SnapshotSummary* FindSummary(const std::vector<SnapshotSummary>& snapshots, const CString& id) {
    for (const SnapshotSummary& summary : snapshots)
        if (summary.id == id) return &summary;
    return nullptr;
}

bool Confirm(const CString& question) {
    // No is the default button, so pressing Enter without reading does not start a deletion. Any
    // answer but Yes counts as a refusal.
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The oldest snapshot anchors the history: no removal, squash or combine may take it.
bool RefuseOldest(const CZelborinDoc& document) {
    // Returns true when the command must stop, and has then already told the user why. An empty
    // list has no oldest snapshot, so nothing is refused.
    const CString oldest = GetOldestSnapshotId(document.plan.snapshots);
    if (oldest.IsEmpty()) return false;
    // The browsed snapshot is part of the selection even when the shift-selected set does not hold
    // it, so both places are looked at.
    if (oldest != document.plan.currentSnapshotId && document.selectedSnapshotIds.count(oldest) == 0) return false;
    AfxMessageBox(kOldestProtectedText, MB_ICONINFORMATION);
    return true;
}

// Deletes the ids in order; the successes go to deleted, the last failure's text to lastError.
void DeleteInOrder(const BackupPlan& plan, const std::vector<CString>& ids, SnapshotRemovalResult& result,
                   CString& lastError) {
    // A failure does not end the loop. With ids A, B, C where only B fails, deletedIds becomes A,
    // C and lastError holds B's text; callers compare the number of deleted ids with the number
    // requested to see whether all went.
    for (const CString& id : ids) {
        // Set before the attempt, so that even a failed deletion makes the result handler reload
        // the views. An empty list leaves the flag as it was.
        result.touchedRepository = true;
        CString error;
        if (DeleteSnapshot(plan, id, error)) result.deletedIds.push_back(id);
        else lastError = error;
    }
}

// Keeps the result type tied to the one kind its route listens for. Callers do not touch the
// result after this call.
void PostRemoval(HWND window, SnapshotRemovalResult* result) {
    PostJobResult(window, JobResultKind::SnapshotsRemoved, result);
}

}  // namespace

// ---- Pure helpers ---------------------------------------------------------------------------

CString GetSnapshotOriginText(const CString& originKey) {
    struct Row {
        const wchar_t* key;
        const wchar_t* text;
    };
    static const Row rows[] = {
        {L"", L"Unknown (predates origin tracking)"},
        {L"manual", L"Manual snapshot"},
        {L"schedule", L"Scheduled"},
        {L"filechange", L"File change (automatic)"},
        {L"pre-restore", L"Safety checkpoint before restore"},
        {L"post-restore", L"Restore record"},
        {L"cli", L"Command line"},
        {L"union", L"Combined from other snapshots"},
        {L"mcp", L"AI checkpoint"},
    };
    // The empty key has a row of its own, so a summary without an origin gets a readable text too.
    for (const Row& row : rows)
        if (originKey == row.key) return row.text;
    // A key without a row is shown as it is rather than hidden behind a general text.
    return originKey;
}

CString GetOldestSnapshotId(const std::vector<SnapshotSummary>& snapshots) {
    // The back of a newest-first list is the oldest snapshot. An empty list gives an empty id,
    // which callers must test before comparing.
    return snapshots.empty() ? CString() : snapshots.back().id;
}

// Chooses the snapshot to show once the removed ones are gone, from the list as it was before the
// removal. The next newer neighbour is preferred, then the one just older than the last removed,
// then any survivor. For S5 S4 S3 S2 S1, removing S4 and S2 gives S5, and removing S5 and S4 gives
// S3. The result is empty when no removed id is listed or nothing survives.
CString PickSelectionAfterRemoval(const std::vector<SnapshotSummary>& snapshots, const std::set<CString>& removed) {
    const auto isRemoved = [&removed](const SnapshotSummary& summary) { return removed.count(summary.id) != 0; };
    const auto first = std::find_if(snapshots.begin(), snapshots.end(), isRemoved);
    if (first == snapshots.end()) return CString();
    const size_t a = static_cast<size_t>(first - snapshots.begin());
    // Ends as the index of the last removed entry, not as the end of the first unbroken run:
    // removing S5 and S3 from S5 S4 S3 S2 S1 gives a = 0 and b = 2, so S2 is chosen.
    size_t b = a;
    for (size_t i = a; i < snapshots.size(); ++i)
        if (isRemoved(snapshots[i])) b = i;
    // The entry before the first removed one is a survivor by the definition of a, so it needs no
    // test.
    if (a > 0) return snapshots[a - 1].id;
    if (b + 1 < snapshots.size() && !isRemoved(snapshots[b + 1])) return snapshots[b + 1].id;
    // Reached when the removed entries include both ends of the list. Removing S5 and S1 from S5
    // S4 S3 S2 S1 leaves S4 as the newest survivor.
    const auto survivor = std::find_if_not(snapshots.begin(), snapshots.end(), isRemoved);
    return survivor == snapshots.end() ? CString() : survivor->id;
}

CString FormatSnapshotDetails(const SnapshotSummary& summary, const CString& manifestFolder) {
    // The name is tested first, so a pre-restore snapshot that also has a label gives its name as
    // the reason.
    const wchar_t* protectedText = !summary.label.IsEmpty()          ? L"Yes - it has a name"
                                   : summary.source == L"pre-restore" ? L"Yes - safety checkpoint before a restore"
                                                                      : L"No - give it a name to protect it";
    // The arguments must stay in the order and type of the format's fields, which the compiler
    // does not match up for a variadic call. The temporary origin text lives until the whole
    // expression ends, so its pointer is valid while the text is built.
    return FormatString(
        L"Snapshot ID:    %s\r\nLabel:          %s\r\nCreated by:     %s\r\nProtected:      %s\r\n\r\n"
        L"Files:          %d\r\nDirectories:    %d\r\nStored objects: %d\r\n"
        L"Changed:        %d  (%d new, %d modified, %d deleted)\r\n\r\nManifest folder:\r\n%s",
        summary.id.GetString(), summary.label.IsEmpty() ? L"(none)" : summary.label.GetString(),
        GetSnapshotOriginText(summary.source).GetString(), protectedText, summary.files, summary.directories,
        summary.storedObjects, summary.changed, summary.newFiles, summary.modifiedFiles, summary.deletedFiles,
        manifestFolder.GetString());
}

// ---- Tasks ------------------------------------------------------------------------------------

void RunRenameTask(HWND window, const BackupPlan& plan, const CString& snapshotId, const CString& label,
                   const CString& planId) {
    // The result is posted on failure as well, since the handler reports both outcomes. It carries
    // the plan id because another plan may be open by the time it arrives.
    auto* result = new RenameResult();
    result->planId = planId;
    result->snapshotId = snapshotId;
    result->label = label;
    result->ok = SetSnapshotLabel(plan, snapshotId, label, result->error);
    PostJobResult(window, JobResultKind::SnapshotRenamed, result);
}

void RunRemoveSnapshotTask(HWND window, const BackupPlan& plan, const CString& snapshotId, const CString& planId,
                           const CString& displayName, const CString& label, const CString& selectAfterId) {
    // The label and display name travel with the result because the success message needs them
    // after the snapshot is gone. selectAfterId was worked out by the command while the snapshot
    // was still in the list.
    auto* result = new SnapshotRemovalResult();
    result->planId = planId;
    result->snapshotId = snapshotId;
    result->displayName = displayName;
    result->label = label;
    result->selectAfterId = selectAfterId;
    result->touchedRepository = true;
    result->ok = DeleteSnapshot(plan, snapshotId, result->error);
    if (result->ok) result->deletedIds.push_back(snapshotId);
    PostRemoval(window, result);
}

void RunRemoveSnapshotsTask(HWND window, const BackupPlan& plan, const std::vector<CString>& ids,
                            const CString& planId, const CString& selectAfterId) {
    auto* result = new SnapshotRemovalResult();
    result->planId = planId;
    result->snapshotId = ids.empty() ? CString() : ids.back();
    result->selectAfterId = selectAfterId;
    CString lastError;
    DeleteInOrder(plan, ids, *result, lastError);
    const int deleted = static_cast<int>(result->deletedIds.size());
    const int total = static_cast<int>(ids.size());
    result->displayName = FormatString(L"%d snapshots", deleted);
    // Success means that every id went, so an empty list counts as success (0 == 0). If one of
    // three fails, the result is a failure reading "Deleted 2 of 3 snapshots", with the two
    // deleted ids still listed for the handler.
    result->ok = deleted == total;
    if (!result->ok)
        result->error = FormatString(L"Deleted %d of %d snapshots; last error: %s", deleted, total, lastError.GetString());
    PostRemoval(window, result);
}

void RunSquashTask(HWND window, const BackupPlan& plan, const std::vector<CString>& ids, const CString& planId,
                   const CString& keptId) {
    // Squashing moves no content: the kept snapshot is complete by itself.
    auto* result = new SnapshotRemovalResult();
    // The ids hold only the snapshots to delete; the kept one must not be among them, as it is the
    // one selected afterwards.
    result->planId = planId;
    result->snapshotId = ids.empty() ? CString() : ids.back();
    result->selectAfterId = keptId;
    CString lastError;
    DeleteInOrder(plan, ids, *result, lastError);
    const int deleted = static_cast<int>(result->deletedIds.size());
    const int total = static_cast<int>(ids.size());
    result->displayName = FormatString(L"%d snapshots squashed", deleted);
    result->ok = deleted == total;
    if (!result->ok)
        result->error = FormatString(L"Squashed %d of %d; last error: %s", deleted, total, lastError.GetString());
    PostRemoval(window, result);
}

void RunCombineTask(HWND window, const BackupPlan& plan, const std::vector<CString>& sourceIds,
                    const CString& planId) {
    auto* result = new SnapshotRemovalResult();
    result->planId = planId;
    const int total = static_cast<int>(sourceIds.size());
    CString newId;
    CString error;
    // The combined snapshot must exist before any source is deleted. If building it fails, the
    // task posts the error and returns here with all sources still in place.
    if (!CombineSnapshots(plan, sourceIds, FormatString(L"combined (%d)", total), newId, error)) {
        result->error = L"Combine failed: " + error;
        PostRemoval(window, result);
        return;
    }
    // Tells the handler that there is a new snapshot to select, even if deleting some sources
    // fails below.
    result->created = true;
    result->touchedRepository = true;
    CString lastError;
    DeleteInOrder(plan, sourceIds, *result, lastError);
    const int deleted = static_cast<int>(result->deletedIds.size());
    result->snapshotId = newId;
    result->displayName = FormatString(L"%d snapshots combined into %s", total, newId.GetString());
    result->selectAfterId = newId;
    // The combined snapshot stays when a source cannot be deleted. With three sources and one
    // failure, the result is not ok and its error says 2 of 3, but created is set and
    // selectAfterId names the new snapshot.
    result->ok = deleted == total;
    if (!result->ok)
        result->error = FormatString(
            L"Combined snapshot created, but only %d of %d source snapshots could be removed. Last error: %s", deleted,
            total, lastError.GetString());
    PostRemoval(window, result);
}

// ---- Commands ---------------------------------------------------------------------------------

void CZelborinApp::OnRenameSnapshot() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    const CString id = document->plan.currentSnapshotId;
    if (id.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot first.", MB_ICONINFORMATION);
        return;
    }
    // Taken before the dialog: its message loop may let a reload change the document.
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    // Points into the document's own list, so it is read only before the dialog opens. An id that
    // is not listed gives an empty name to edit.
    const SnapshotSummary* current = FindSummary(document->plan.snapshots, id);

    CCreateSnapshotDialog dialog(m_pMainWnd);
    dialog.caption = L"Rename Snapshot";
    dialog.okText = L"Rename";
    dialog.name = current ? current->label : CString();
    if (dialog.DoModal() != IDOK) return;

    SetBusy(L"Renaming snapshot...");
    const HWND window = CommandResultWindow();
    const CString label = dialog.name;
    const CString planId = plan.planId;
    // The lambda captures by value, so the task does not depend on the document, which may be
    // reloaded or closed before it runs.
    QueueCommandTask([window, plan, id, label, planId] { RunRenameTask(window, plan, id, label, planId); });
}

void CZelborinApp::OnSnapshotRenamed(const RenameResult& result) {
    if (!result.ok) {
        SetStatus(result.error, LogLevel::Error);
        if (!result.error.IsEmpty()) AfxMessageBox(result.error, MB_ICONERROR);
        return;
    }
    SetStatus(L"Snapshot renamed.", LogLevel::Success);
    CZelborinDoc* document = GetOpenDocument();
    // The user may have opened another plan since the task was queued; only the plan that was
    // renamed in is reloaded, with the renamed snapshot selected.
    if (document && document->plan.planId == result.planId) document->RequestCatalog(result.snapshotId);
}

void CZelborinApp::OnSnapshotDetails() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    const BackupPlan& plan = document->plan;
    if (plan.currentSnapshotId.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot first.", MB_ICONINFORMATION);
        return;
    }
    const SnapshotSummary* summary = FindSummary(plan.snapshots, plan.currentSnapshotId);
    if (!summary) return;
    // The folder is only composed from the repository path and the id for display; its existence
    // is not checked.
    const CString folder = FormatString(L"%s\\snapshots\\%s", GetRepositoryDataFolder(plan.repositoryFolder).GetString(),
                                        summary->id.GetString());
    AfxMessageBox(FormatSnapshotDetails(*summary, folder), MB_ICONINFORMATION);
}

void CZelborinApp::OnRemoveSnapshot() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    // Taken before the confirmation: its message loop may let a reload change the document.
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    // The list and the id are copied for the same reason: the question, the deletion and the
    // choice of the next selection must all speak of the same snapshots.
    const std::vector<SnapshotSummary> snapshots = document->plan.snapshots;
    const CString id = document->plan.currentSnapshotId;
    if (id.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot first.", MB_ICONINFORMATION);
        return;
    }
    if (RefuseOldest(*document)) return;
    const HWND window = CommandResultWindow();
    const CString planId = plan.planId;

    if (!document->selectedSnapshotIds.empty()) {
        // The browsed snapshot goes first and is skipped in the set, so it is not deleted or
        // counted twice: browsing S4 with S2 and S4 selected gives S4, S2.
        std::vector<CString> ids{id};
        for (const CString& selected : document->selectedSnapshotIds)
            if (selected != id) ids.push_back(selected);
        if (!Confirm(FormatString(L"Permanently delete %d snapshots?\n\nFiles referenced only by these snapshots will "
                                  L"become orphans in the object store. Run Compact Repository afterward to reclaim "
                                  L"space.",
                                  static_cast<int>(ids.size()))))
            return;
        SetBusy(L"Removing snapshots...");
        const CString selectAfter = PickSelectionAfterRemoval(snapshots, std::set<CString>(ids.begin(), ids.end()));
        QueueCommandTask(
            [window, plan, ids, planId, selectAfter] { RunRemoveSnapshotsTask(window, plan, ids, planId, selectAfter); });
        return;
    }

    // If the list does not hold the id, the question still names the snapshot by its id, with the
    // counts left blank.
    const SnapshotSummary* current = FindSummary(snapshots, id);
    const CString label = current ? current->label : CString();
    const CString counts = current ? FormatString(L"%d files, %d dirs", current->files, current->directories) : CString();
    const CString displayName = FormatSnapshotId(id);
    const wchar_t kTail[] = L"\n\nFiles referenced only by this snapshot will become orphans in the object store. Run "
                            L"Compact Repository afterward to reclaim space.";
    // A label equal to the id would only show the same thing twice, so the shorter question is
    // used for it as for an empty label.
    const CString question =
        !label.IsEmpty() && label != id
            ? FormatString(L"Permanently delete this snapshot?\n\n  %s\n  %s\n  (%s)%s", label.GetString(),
                           displayName.GetString(), counts.GetString(), kTail)
            : FormatString(L"Permanently delete this snapshot?\n\n  %s\n  (%s)%s", displayName.GetString(),
                           counts.GetString(), kTail);
    if (!Confirm(question)) return;
    SetBusy(L"Removing snapshot...");
    const CString selectAfter = PickSelectionAfterRemoval(snapshots, {id});
    QueueCommandTask([window, plan, id, planId, displayName, label, selectAfter] {
        RunRemoveSnapshotTask(window, plan, id, planId, displayName, label, selectAfter);
    });
}

void CZelborinApp::OnSquashToLatest() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    // A reference is enough because the list is read for the last time before the confirmation
    // opens its message loop; keptId and ids are copies.
    const std::vector<SnapshotSummary>& snapshots = document->plan.snapshots;
    if (document->plan.currentSnapshotId.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot range first (shift-click to multi-select).", MB_ICONINFORMATION);
        return;
    }
    if (document->selectedSnapshotIds.empty()) {
        AfxMessageBox(L"Squash to latest needs more than one selected snapshot. Shift-click another snapshot in the "
                      L"timeline first.",
                      MB_ICONINFORMATION);
        return;
    }
    if (RefuseOldest(*document)) return;

    std::set<CString> squashSet = document->selectedSnapshotIds;
    squashSet.insert(document->plan.currentSnapshotId);
    // The list runs newest first, so the first match is the newest selected snapshot. Searching
    // the set itself would give its sort order, not the order of the timeline.
    const auto kept = std::find_if(snapshots.begin(), snapshots.end(),
                                   [&squashSet](const SnapshotSummary& s) { return squashSet.count(s.id) != 0; });
    if (kept == snapshots.end()) return;
    const CString keptId = kept->id;
    // With S4 browsed and S3 and S2 selected, S4 is kept and these two are deleted, so the
    // question speaks of 3 snapshots and 2 older ones.
    std::vector<CString> ids;
    for (const CString& id : squashSet)
        if (id != keptId) ids.push_back(id);
    // Happens when the selected set holds nothing but the browsed snapshot.
    if (ids.empty()) return;

    if (!Confirm(FormatString(L"Squash %d snapshots into the most recent one?\n\nThe newest selected snapshot will be "
                              L"kept; %d older one(s) will be permanently deleted. Files referenced only by the deleted "
                              L"snapshots become orphans - run Compact Repository afterward to reclaim space.",
                              static_cast<int>(squashSet.size()), static_cast<int>(ids.size()))))
        return;
    SetBusy(L"Squashing snapshots...");
    const HWND window = CommandResultWindow();
    const CString planId = plan.planId;
    QueueCommandTask([window, plan, ids, planId, keptId] { RunSquashTask(window, plan, ids, planId, keptId); });
}

void CZelborinApp::OnCombineSnapshots() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    const BackupPlan plan = CopyPlanDefinition(document->plan);
    const CString currentId = document->plan.currentSnapshotId;
    if (currentId.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot range first (shift-click to multi-select).", MB_ICONINFORMATION);
        return;
    }
    if (document->selectedSnapshotIds.empty()) {
        AfxMessageBox(L"Combine needs more than one selected snapshot. Shift-click another snapshot in the timeline "
                      L"first.",
                      MB_ICONINFORMATION);
        return;
    }
    if (RefuseOldest(*document)) return;

    // Newest first, so that every item is taken at its most recent version.
    std::vector<CString> sources;
    // Walking the list rather than the set gives the timeline's order, takes a snapshot that is
    // both browsed and selected once, and drops ids that are no longer listed.
    for (const SnapshotSummary& summary : document->plan.snapshots)
        if (summary.id == currentId || document->selectedSnapshotIds.count(summary.id) != 0)
            sources.push_back(summary.id);
    // Two selected ids can still yield one source when one of them is not in the list.
    if (sources.size() < 2) return;

    const int count = static_cast<int>(sources.size());
    if (!Confirm(FormatString(
            L"Combine %d snapshots into a single new snapshot?\n\nEvery file ever present across the selected snapshots "
            L"will appear in the combined snapshot \x2014 each at its most recent version. The %d source snapshots will "
            L"then be permanently deleted. Run Compact Repository afterward to reclaim space taken by intermediate "
            L"versions that no longer have any references.",
            count, count)))
        return;
    SetBusy(L"Building combined snapshot...");
    const HWND window = CommandResultWindow();
    const CString planId = plan.planId;
    QueueCommandTask([window, plan, sources, planId] { RunCombineTask(window, plan, sources, planId); });
}

void CZelborinApp::OnSnapshotsRemoved(const SnapshotRemovalResult& result) {
    CZelborinDoc* document = GetOpenDocument();
    // The result may arrive after another plan was opened, whose selection must not be changed by
    // it.
    const bool isOpenPlan = document && document->plan.planId == result.planId;
    if (!result.ok) {
        SetStatus(result.error, LogLevel::Error);
        // Part of the work may be done (often the browsed snapshot, which heads a removal
        // list, is gone, or a combined snapshot is new): the views must show what exists.
        if (!result.touchedRepository) return;
        if (isOpenPlan) {
            const CString current = document->plan.currentSnapshotId;
            const bool currentGone =
                std::find(result.deletedIds.begin(), result.deletedIds.end(), current) != result.deletedIds.end();
            // The user's present selection is kept if it still exists and no combined snapshot was
            // made. After a partial removal, a browsed snapshot that was deleted gives way to
            // selectAfterId, while one whose deletion failed stays selected.
            document->RequestCatalog(result.created || currentGone || current.IsEmpty() ? result.selectAfterId : current);
        }
        // The plan pane is refreshed even when the plan is not the open one, provided that there
        // is a frame.
        if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
        return;
    }
    if (isOpenPlan) document->RequestCatalog(result.selectAfterId);
    const CString message =
        !result.label.IsEmpty() && result.label != result.snapshotId
            ? FormatString(L"Snapshot '%s' removed. Run Compact Repository to reclaim space.", result.label.GetString())
            : FormatString(L"Snapshot %s removed. Run Compact Repository to reclaim space.",
                           result.displayName.GetString());
    SetStatus(message, LogLevel::Success);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
}

namespace {

// The routes take plain function pointers, so these two functions pass the result on to the
// application object's methods.
void OnRenamed(const RenameResult& result) { theApp.OnSnapshotRenamed(result); }
void OnRemoved(const SnapshotRemovalResult& result) { theApp.OnSnapshotsRemoved(result); }

// The kind and the result type must agree with what the tasks post: RunRenameTask sends a
// RenameResult as SnapshotRenamed, and PostRemoval sends a SnapshotRemovalResult as
// SnapshotsRemoved.
const JobResultRoute<RenameResult> kRenamedRoute(JobResultKind::SnapshotRenamed, &OnRenamed);
const JobResultRoute<SnapshotRemovalResult> kRemovedRoute(JobResultKind::SnapshotsRemoved, &OnRemoved);

}  // namespace
