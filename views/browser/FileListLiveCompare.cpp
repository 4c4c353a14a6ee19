// The file list's compare with the live folder. Reading the disk can take long, so the compare
// runs on the read queue while the list shows a waiting row; the answer comes back as the list's
// own message. Only the latest request counts: a newer one sets the older task's token and
// raises the generation, and every rebuild without a compare raises it too.
#include <exception>
#include <utility>

#include "app/ZelborinApp.h"
#include "engine/LiveCompare.h"
#include "resources/resource.h"
#include "views/browser/FileListView.h"

namespace {

// Runs on the read queue with copies of everything it reads; touches no window but to post.
void RunLiveCompareTask(const CancelToken& token, const BackupPlan& plan, const CString& rootId,
                        const CString& folderPath, const std::vector<SnapshotEntry>& candidates, int generation,
                        const EntryKey& selected, const EntryKey& top, HWND window) {
    auto* result = new LiveCompareJobResult();
    result->generation = generation;
    result->flat = true;
    result->selected = selected;
    result->top = top;
    LiveCompareResult compare;
    result->ok = plan.CompareWithLiveFolder(rootId, folderPath, candidates, kFlatRowLimit, compare, result->error);
    if (result->ok) {
        result->rows = std::move(compare.rows);
        result->truncated = compare.truncated;
    }
    if (token && token->load()) {
        delete result;
        return;
    }
    if (window && ::IsWindow(window) &&
        ::PostMessageW(window, WM_LIVE_COMPARE_READY, 0, reinterpret_cast<LPARAM>(result)))
        return;
    delete result;
}

}  // namespace

void CFileListView::StartLiveCompare(const BackupPlan& plan, const CString& rootId, const CString& folderPath,
                                     std::vector<SnapshotEntry> candidates, const EntryKey& selected,
                                     const EntryKey& top) {
    if (compareCancel) compareCancel->store(true);
    const int generation = ++compareGeneration;

    BeginRefill();
    ShowMessageRow(L"Comparing with current source...");
    EndRefill(true);

    // The compare needs the plan's roots and patterns, not the snapshot it browses.
    BackupPlan copy = plan;
    copy.entries.clear();
    copy.deletedEntries.clear();
    const HWND window = m_hWnd;
    try {
        CancelToken token = GetReadQueue().Enqueue(
            [copy = std::move(copy), rootId, folderPath, candidates = std::move(candidates), generation, selected, top,
             window](CancelToken token) {
                RunLiveCompareTask(token, copy, rootId, folderPath, candidates, generation, selected, top, window);
            });
        compareCancel = std::move(token);
    } catch (const std::exception&) {
        compareCancel.reset();
        const CString error = L"The compare with the current source could not start: the read queue did not start.";
        BeginRefill();
        ShowMessageRow(error);
        EndRefill(true);
        theApp.LogActivity(LogLevel::Warning, error);
    }
}

LRESULT CFileListView::OnLiveCompareReady(WPARAM, LPARAM lParam) {
    auto* result = reinterpret_cast<LiveCompareJobResult*>(lParam);
    if (result && result->generation == compareGeneration) {
        if (result->ok) {
            ShowRows(std::move(result->rows), result->selected, result->top, result->flat, result->truncated);
        } else {
            // A failed compare says why instead of passing the snapshot's rows off as a match.
            BeginRefill();
            ShowMessageRow(result->error);
            EndRefill(false);
            theApp.LogActivity(LogLevel::Warning, result->error);
        }
    }
    delete result;
    return 0;
}
