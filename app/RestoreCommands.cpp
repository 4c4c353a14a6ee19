/*
 * Carries a restore command from its handler to the restore dialog by way of the read queue.
 * OnRestoreAll and OnRestoreSelected check the open document, then QueueRestorePreparation hands
 * copies of the plan and the ids to a task. The task reads the manifests into a heap payload and
 * posts it to the main window, and the registered route passes it to OnRestorePrepared. The
 * payload's ok flag decides there between a dialog and an error message. Since the task works on
 * its own copies, a change to the document meanwhile does not reach it.
 */
#include "app/RestoreCommands.h"

#include <exception>

#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/RestoreDialog.h"
#include "engine/SnapshotReader.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "views/browser/FileListView.h"

namespace {

// The pointer refers into plan.snapshots and is valid as long as that vector is not changed. Null
// when no summary has the id.
const SnapshotSummary* FindSummary(const BackupPlan& plan, const CString& id) {
    for (const SnapshotSummary& summary : plan.snapshots)
        if (summary.id == id) return &summary;
    return nullptr;
}

void OnPrepared(const RestorePreparation& preparation) { theApp.OnRestorePrepared(preparation); }

// Constructing this object ties the result kind to OnPrepared; the task names just the kind and
// never calls the handler itself.
const JobResultRoute<RestorePreparation> kPreparedRoute(JobResultKind::RestorePrepared, &OnPrepared);

}  // namespace

void RunPrepareRestoreTask(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                           const CString& countsText, const CString& newestId,
                           const std::vector<SnapshotEntry>& selectedItems, bool isSelection, HWND window) {
    // Allocated before the try block so that the catch can still fill in the error and the one
    // post at the end covers success and failure alike.
    auto* preparation = new RestorePreparation();
    try {
        preparation->plan = plan;
        preparation->snapshotId = snapshotId;
        preparation->label = label;
        preparation->countsText = countsText;
        preparation->selectedItems = selectedItems;
        preparation->isSelection = isSelection;
        preparation->ok = ReadSnapshotEntries(plan, snapshotId, preparation->entries, preparation->error);
        if (preparation->ok) {
            // When the newest snapshot is the one being restored, a copy saves reading the same
            // manifest twice. Otherwise a failed second read turns ok back to false, although
            // entries is already filled.
            if (snapshotId == newestId)
                preparation->comparisonEntries = preparation->entries;
            else
                preparation->ok =
                    ReadSnapshotEntries(plan, newestId, preparation->comparisonEntries, preparation->error);
        }
    } catch (const std::exception&) {
        // The busy state waits for this result: it must come even when the reading threw.
        preparation->ok = false;
        preparation->error = FormatString(L"The snapshot '%s' could not be read.", snapshotId.GetString());
    }
    PostJobResult(window, JobResultKind::RestorePrepared, preparation);
}

void CZelborinApp::OnRestoreAll() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) {
        AfxMessageBox(L"No backup document is open.", MB_ICONERROR);
        return;
    }
    const BackupPlan& plan = document->plan;
    if (plan.currentSnapshotId.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot to restore first.", MB_ICONINFORMATION);
        return;
    }
    if (plan.watchedRoots.empty()) {
        AfxMessageBox(L"This backup has no watched roots to restore into.", MB_ICONERROR);
        return;
    }
    // QueueRestorePreparation takes the first element of this list without a test, so an empty
    // list has to stop here.
    if (plan.snapshots.empty()) {
        AfxMessageBox(L"This backup has no snapshots.", MB_ICONERROR);
        return;
    }
    QueueRestorePreparation(plan, {}, false);
}

void CZelborinApp::OnRestoreSelected() {
    CMainFrame* frame = GetMainFrame();
    if (!frame) return;
    CFileListView* list = frame->FindFileListView();
    if (!list) {
        AfxMessageBox(L"File browser view is not available.", MB_ICONERROR);
        return;
    }
    CZelborinDoc* document = GetOpenDocument();
    if (!document) {
        AfxMessageBox(L"No backup document is open.", MB_ICONERROR);
        return;
    }
    const BackupPlan& plan = document->plan;
    if (plan.currentSnapshotId.IsEmpty()) {
        AfxMessageBox(L"Select a snapshot first.", MB_ICONINFORMATION);
        return;
    }
    if (plan.watchedRoots.empty()) {
        AfxMessageBox(L"This backup has no watched roots to restore into.", MB_ICONERROR);
        return;
    }
    // The local vector is handed on by value to the task, so a later change of selection in the
    // list does not alter this restore.
    const std::vector<SnapshotEntry> selected = list->GetSelectedEntries();
    if (selected.empty()) {
        AfxMessageBox(L"Select at least one file or folder in the snapshot browser first.", MB_ICONINFORMATION);
        return;
    }
    if (plan.snapshots.empty()) {
        AfxMessageBox(L"This backup has no snapshots.", MB_ICONERROR);
        return;
    }
    QueueRestorePreparation(plan, selected, true);
}

void CZelborinApp::OnRestoreItem() {
    // The file list takes this command itself while it is the active view; from anywhere else
    // it still reaches the list of the open plan.
    CMainFrame* frame = GetMainFrame();
    if (!frame) return;
    CFileListView* list = frame->FindFileListView();
    if (!list) {
        AfxMessageBox(L"File browser view is not available.", MB_ICONERROR);
        return;
    }
    list->RestoreSelectedItem();
}

// The caller must have made sure that plan.snapshots is not empty. Its first element is taken as
// the newest snapshot, the one the restored snapshot is compared with.
void CZelborinApp::QueueRestorePreparation(const BackupPlan& plan, const std::vector<SnapshotEntry>& selectedItems,
                                           bool isSelection) {
    CString label, countsText;
    // A current id without a summary leaves both texts empty, and the preparation goes ahead all
    // the same.
    if (const SnapshotSummary* summary = FindSummary(plan, plan.currentSnapshotId)) {
        label = summary->label;
        countsText = summary->countsText;
    }
    SetBusy(L"Preparing restore...");
    const CString snapshotId = plan.currentSnapshotId;
    const CString newestId = plan.snapshots.front().id;
    const HWND window = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    try {
        // Everything is captured by value, because plan refers to the document's own plan and the
        // task runs after this function has returned. The cancel token is not looked at: both
        // reads run to their end.
        GetReadQueue().Enqueue([plan, snapshotId, label, countsText, newestId, selectedItems, isSelection,
                                window](CancelToken) {
            RunPrepareRestoreTask(plan, snapshotId, label, countsText, newestId, selectedItems, isSelection, window);
        });
    } catch (const std::exception&) {
        SetStatus(L"The restore could not be prepared: the read queue did not start.", LogLevel::Error);
    }
}

void CZelborinApp::OnRestorePrepared(const RestorePreparation& preparation) {
    if (!preparation.ok) {
        SetStatus(preparation.error, LogLevel::Error);
        if (!preparation.error.IsEmpty()) AfxMessageBox(preparation.error, MB_ICONERROR);
        return;
    }
    // Set before the dialog opens, since DoModal returns only when the dialog closes and the busy
    // text would stand until then.
    SetStatus(L"Restore dialog ready.", LogLevel::Info);
    if (preparation.isSelection) {
        CRestoreSelectionDialog dialog(preparation.plan, preparation.snapshotId, preparation.label,
                                       preparation.countsText, preparation.entries, preparation.comparisonEntries,
                                       preparation.selectedItems, m_pMainWnd);
        dialog.DoModal();
    } else {
        CRestoreAllDialog dialog(preparation.plan, preparation.snapshotId, preparation.label, preparation.countsText,
                                 preparation.entries, preparation.comparisonEntries, m_pMainWnd);
        dialog.DoModal();
    }
}
