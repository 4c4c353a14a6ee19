// Diff With Previous and Diff With Disk: the document's selected file is compared on the read
// queue and shown in the single diff window, which then follows the browser's selection while
// it is visible. Each request raises the request number; only the latest result is shown.
#include "app/DiffCommands.h"

#include <exception>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "resources/resource.h"
#include "windows/DiffWindow.h"

namespace {

void OnDiffReadyResult(const DiffJobResult& result) { theApp.OnDiffReady(result); }

const JobResultRoute<DiffJobResult> kDiffReadyRoute(JobResultKind::DiffReady, &OnDiffReadyResult);

// What the window shows while the browser has no file selected.
DiffData MakeSelectFileNote() {
    DiffData diff;
    diff.valid = true;
    diff.mode = DiffMode::None;
    diff.title = L"Snapshot Diff";
    diff.compareLine = L"Snapshot file vs current disk version";
    diff.note = L"Select a snapshot file to update the diff.";
    return diff;
}

const SnapshotEntry* FindSelectedFile(const CZelborinDoc& document) {
    const SnapshotEntry* entry =
        document.plan.FindEntry(document.selectedItemRootId, document.selectedItemPath, document.selectedItemType);
    return entry && entry->type == L"file" ? entry : nullptr;
}

}  // namespace

bool PostDiffResult(HWND window, DiffJobResult* result) { return PostJobResult(window, JobResultKind::DiffReady, result); }

void RunDiffBuildTask(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, int requestId, HWND window,
                      const DiffBuildFunction& build) {
    DiffJobResult* result = nullptr;
    try {
        result = new DiffJobResult();
    } catch (const std::exception&) {
        return;  // without memory nothing can be reported
    }
    result->requestId = requestId;
    try {
        result->ok = build && build(plan, entry, mode, result->diff);
    } catch (...) {
        // A read error or exhausted memory must still reach the window, or it waits forever.
        result->ok = false;
    }
    if (!result->ok) {
        result->diff = DiffData();
        result->error = kDiffBuildFailed;
    }
    PostDiffResult(window, result);
}

void CZelborinApp::OnDiffWithCurrentFile() { DiffSelectedFile(DiffMode::CurrentDisk); }
void CZelborinApp::OnDiffWithPreviousSnapshot() { DiffSelectedFile(DiffMode::PreviousSnapshot); }

void CZelborinApp::DiffSelectedFile(DiffMode mode) {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    const SnapshotEntry* entry = FindSelectedFile(*document);
    if (!entry) {
        AfxMessageBox(L"Select a file in the snapshot browser first.", MB_ICONINFORMATION);
        return;
    }
    OpenDiffWindow(document->plan, *entry, mode, true);
}

void CZelborinApp::OpenDiffWindow(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, bool activate) {
    diffPlan = plan;
    diffEntry = entry;
    diffMode = mode;
    hasDiffContext = true;
    diffActivates = activate;
    if (!diffWindow) {
        auto* window = new CDiffWindow();
        if (!window->CreateDiffWindow(m_pMainWnd)) {
            delete window;
            AfxMessageBox(L"Failed to create the diff window.", MB_ICONERROR);
            return;
        }
        diffWindow = window;
    }
    if (activate && diffWindow->IsWindow()) {
        // A closed window comes back at once, with the placeholder until the result is in.
        diffWindow->ShowWindow(SW_SHOW);
        diffWindow->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    StartDiffBuild(diffPlan, diffEntry, mode);
}

void CZelborinApp::StartDiffBuild(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode) {
    const int requestId = ++diffRequestId;
    if (diffWindow) diffWindow->ShowBuildingPlaceholder();
    const HWND window = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    try {
        // No token is kept: a newer request supersedes this one through the request number.
        GetReadQueue().Enqueue([plan, entry, mode, requestId, window](CancelToken) {
            RunDiffBuildTask(plan, entry, mode, requestId, window, &BuildDiffData);
        });
    } catch (const std::exception&) {
        LogActivity(LogLevel::Error, kDiffBuildFailed);
        AfxMessageBox(kDiffBuildFailed, MB_ICONERROR);
    }
}

void CZelborinApp::RefreshDiffForSelection() {
    if (!diffWindow || !diffWindow->IsWindow() || !diffWindow->IsWindowVisible()) return;
    CZelborinDoc* document = GetOpenDocument();
    if (!document) return;
    if (const SnapshotEntry* entry = FindSelectedFile(*document)) {
        OpenDiffWindow(document->plan, *entry, hasDiffContext ? diffMode : DiffMode::CurrentDisk, false);
        return;
    }
    // The list reports a move from one file to the next as a deselection and then a selection.
    // Only a selection that stays without a file drops the diff and its mode, so the check
    // waits until the message that changed the selection is handled.
    diffWindow->PostMessage(WM_DIFF_SELECTION_CHECK);
}

void CZelborinApp::ShowDiffSelectionNote() {
    if (!diffWindow || !diffWindow->IsWindow() || !diffWindow->IsWindowVisible()) return;
    CZelborinDoc* document = GetOpenDocument();
    if (!document || FindSelectedFile(*document)) return;
    ++diffRequestId;  // a diff still being built is dropped
    hasDiffContext = false;
    diffWindow->SetDiffData(MakeSelectFileNote(), false);
}

void CZelborinApp::OnDiffReady(const DiffJobResult& result) {
    if (result.requestId != diffRequestId || !diffWindow || !diffWindow->IsWindow()) return;
    if (result.ok) {
        diffWindow->SetDiffData(result.diff, diffActivates);
        return;
    }
    // The placeholder stays, with Save off: there is no finished diff to save.
    const CString error = result.error.IsEmpty() ? CString(kDiffBuildFailed) : result.error;
    LogActivity(LogLevel::Error, error);
    AfxMessageBox(error, MB_ICONERROR);
}

void CZelborinApp::DestroyDiffWindow() {
    CDiffWindow* window = diffWindow;
    diffWindow = nullptr;
    if (window && window->IsWindow()) window->DestroyWindow();
}
