// The document's background loads: the snapshot list and the browsed snapshot are read on
// the read queue so the window stays responsive. Each request gets a number and sets the
// previous load's token; a result whose number is no longer current is dropped.
#include <exception>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/SnapshotReader.h"
#include "framework/FwApp.h"

namespace {

// A null token counts as not set, so a task started without one runs to its end.
bool IsSet(const CancelToken& token) { return token && token->load(); }

// The tasks read with a plan that knows only its repository folder: the document may
// change while they run, so they take nothing else from it.
BackupPlan RepositoryOnly(const CString& repositoryFolder) {
    BackupPlan plan;
    plan.repositoryFolder = repositoryFolder;
    return plan;
}

}  // namespace

bool PostCatalogLoaded(HWND window, CatalogLoadResult* result) {
    return PostJobResult(window, JobResultKind::CatalogLoaded, result);
}

bool PostSnapshotLoaded(HWND window, SnapshotLoadResult* result) {
    return PostJobResult(window, JobResultKind::SnapshotLoaded, result);
}

// The result lives on the heap because it outlasts this task: once posted it is no longer touched
// here, and if the load is cancelled first it is deleted here. The request number goes in before
// the read, so a failed read can be matched to its request as well.
void LoadCatalogTask(const CancelToken& token, const CString& repositoryFolder, uint32_t requestId, HWND window) {
    if (IsSet(token)) return;
    auto* result = new CatalogLoadResult();
    result->requestId = requestId;
    result->ok = ListSnapshots(RepositoryOnly(repositoryFolder), result->snapshots, result->error);
    // Listing can take long, so the token is looked at again before posting. A token set just
    // after this check still lets the result through; the number check in OnCatalogLoaded then
    // drops it.
    if (IsSet(token)) {
        delete result;
        return;
    }
    PostCatalogLoaded(window, result);
}

void LoadSnapshotTask(const CancelToken& token, const CString& repositoryFolder, const CString& snapshotId,
                      const CString& comparisonId, uint32_t requestId, HWND window) {
    if (IsSet(token)) return;
    auto* result = new SnapshotLoadResult();
    result->requestId = requestId;
    result->snapshotId = snapshotId;
    const BackupPlan plan = RepositoryOnly(repositoryFolder);
    result->source = StampBrowsedManifests(plan, snapshotId, comparisonId);
    result->ok = ReadSnapshotEntries(plan, snapshotId, result->entries, result->error);
    if (!result->ok) {
        PostSnapshotLoaded(window, result);
        return;
    }
    if (IsSet(token)) {
        delete result;
        return;
    }
    if (!comparisonId.IsEmpty()) {
        // An unreadable comparison still shows the snapshot, with its manifest's own statuses.
        std::vector<SnapshotEntry> comparison;
        CString ignored;
        if (ReadSnapshotEntries(plan, comparisonId, comparison, ignored) && !IsSet(token)) {
            MarkBrowseStatuses(result->entries, comparison);
            result->deletedEntries = CollectDeletedEntries(result->entries, comparison);
        } else {
            result->source.valid = false;  // not the statuses a comparison gives
        }
    } else {
        for (SnapshotEntry& entry : result->entries) entry.status = L"new";
    }
    if (IsSet(token)) {
        delete result;
        return;
    }
    PostSnapshotLoaded(window, result);
}

// The handle is fetched when the request is made and handed to the task by value, so the task
// never asks the framework for the window. It is null while there is no main window.
HWND CZelborinDoc::ResultWindow() const {
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// This only raises the flag and does not wait: the running task goes on until its next check.
void CZelborinDoc::CancelPreviousLoad() {
    if (loadCancel) loadCancel->store(true);
}

void CZelborinDoc::RequestCatalog(const CString& selectId) {
    // Raising the number first makes each earlier result stale at once: after 7 becomes 8, a late
    // result numbered 7 no longer matches, even if its task missed the token.
    ++loadRequestId;
    pendingSelectId = selectId;
    CancelPreviousLoad();
    loadState = DocLoadState::LoadingCatalog;
    NotifyViews(UpdateHint::LoadState);

    // The lambda gets copies of these values and no pointer to the document, which may change or
    // close while the task runs.
    const uint32_t requestId = loadRequestId;
    const CString folder = plan.repositoryFolder;
    theApp.LogActivity(LogLevel::Info,
                       FormatString(L"Requesting catalog [req=%d] from %s", static_cast<int>(requestId), folder.GetString()));
    const HWND window = ResultWindow();
    try {
        loadCancel = GetReadQueue().Enqueue(
            [folder, requestId, window](CancelToken token) { LoadCatalogTask(token, folder, requestId, window); });
    } catch (const std::exception&) {
        // The token still held here belongs to the load cancelled above, so it is let go.
        loadCancel.reset();
        loadState = DocLoadState::Failed;
        theApp.LogActivity(LogLevel::Error, L"The snapshot list could not be loaded: the read queue did not start.");
        NotifyViews(UpdateHint::LoadState);
    }
}

// The comparison is looked up in plan.snapshots, so the list must be up to date before this is
// called; OnCatalogLoaded stores it first for that reason.
void CZelborinDoc::RequestSnapshot(const CString& snapshotId) {
    selectedSnapshotIds.clear();
    ++loadRequestId;
    CancelPreviousLoad();
    loadState = DocLoadState::LoadingSnapshot;
    NotifyViews(UpdateHint::LoadState);

    const uint32_t requestId = loadRequestId;
    const CString comparisonId = GetComparisonSnapshotId(plan, snapshotId);
    if (comparisonId.IsEmpty()) {
        theApp.LogActivity(LogLevel::Info, FormatString(L"Requesting snapshot [req=%d]: %s", static_cast<int>(requestId),
                                                        snapshotId.GetString()));
    } else {
        theApp.LogActivity(LogLevel::Info,
                           FormatString(L"Requesting snapshot [req=%d]: %s (vs %s)", static_cast<int>(requestId),
                                        snapshotId.GetString(), comparisonId.GetString()));
    }
    const CString folder = plan.repositoryFolder;
    const HWND window = ResultWindow();
    try {
        loadCancel = GetReadQueue().Enqueue([folder, snapshotId, comparisonId, requestId, window](CancelToken token) {
            LoadSnapshotTask(token, folder, snapshotId, comparisonId, requestId, window);
        });
    } catch (const std::exception&) {
        loadCancel.reset();
        loadState = DocLoadState::Failed;
        // No result will come to reset this flag, and left set it would make a later snapshot load
        // report All.
        catalogJustLoaded = false;
        theApp.LogActivity(LogLevel::Error, L"The snapshot could not be loaded: the read queue did not start.");
        NotifyViews(UpdateHint::LoadState);
    }
}

void CZelborinDoc::OnCatalogLoaded(const CatalogLoadResult& result) {
    if (result.requestId != loadRequestId) {
        theApp.LogActivity(LogLevel::Info, FormatString(L"Catalog result [req=%d] discarded - superseded by [req=%d].",
                                                        static_cast<int>(result.requestId),
                                                        static_cast<int>(loadRequestId)));
        return;
    }
    if (!result.ok) {
        loadState = DocLoadState::Failed;
        theApp.LogActivity(LogLevel::Error, result.error.IsEmpty() ? CString(L"The snapshot list could not be read.")
                                                                   : result.error);
        NotifyViews(UpdateHint::LoadState);
        return;
    }
    theApp.LogActivity(LogLevel::Info, FormatString(L"Catalog loaded [req=%d]: %zu snapshot(s).",
                                                    static_cast<int>(result.requestId), result.snapshots.size()));
    plan.snapshots = result.snapshots;
    NotifyViews(UpdateHint::Catalog);

    // The browse path ends here, as there is no snapshot to read or none is wanted. The list is
    // assigned again after ClearSnapshotState so that it is in place whatever that call resets.
    if (plan.snapshots.empty() || !loadsBrowseState) {
        plan.ClearSnapshotState();
        plan.snapshots = result.snapshots;
        ResetBrowseState();
        loadState = DocLoadState::Ready;
        KeepCurrentFolderValid();
        NotifyViews(UpdateHint::All);
        return;
    }
    // An explicit request wins over the snapshot shown so far, and the newest is the fallback.
    // With the list C, B, A, wanting B gives B, while wanting a D that is gone gives C.
    const CString wanted = pendingSelectId.IsEmpty() ? plan.currentSnapshotId : pendingSelectId;
    pendingSelectId.Empty();
    CString target = plan.snapshots.front().id;
    for (const SnapshotSummary& summary : plan.snapshots) {
        if (summary.id == wanted) {
            target = wanted;
            break;
        }
    }
    catalogJustLoaded = true;
    // This raises loadRequestId again, so a catalog load numbered 5 is followed by snapshot load
    // 6. The state goes from LoadingCatalog to LoadingSnapshot without passing Ready.
    RequestSnapshot(target);
}

void CZelborinDoc::OnSnapshotLoaded(const SnapshotLoadResult& result) {
    retainedBrowse = RetainedBrowse();  // a save after SetPlan would have taken it by now
    if (result.requestId != loadRequestId) {
        theApp.LogActivity(LogLevel::Info, FormatString(L"Snapshot result [req=%d] discarded - superseded by [req=%d].",
                                                        static_cast<int>(result.requestId),
                                                        static_cast<int>(loadRequestId)));
        catalogJustLoaded = false;
        return;
    }
    UpdateHint hint = UpdateHint::LoadState;
    if (result.ok) {
        theApp.LogActivity(LogLevel::Info,
                           FormatString(L"Snapshot loaded [req=%d]: %s - %zu entries, %zu deleted.",
                                        static_cast<int>(result.requestId), result.snapshotId.GetString(),
                                        result.entries.size(), result.deletedEntries.size()));
        plan.SetSnapshotContents(result.snapshotId, result.entries, result.deletedEntries);
        RememberBrowsedSource(result.source);
        KeepCurrentFolderValid();
        loadState = DocLoadState::Ready;
        hint = catalogJustLoaded ? UpdateHint::All : UpdateHint::Snapshot;
    } else {
        loadState = DocLoadState::Failed;
        theApp.LogActivity(LogLevel::Error, result.error);
    }
    catalogJustLoaded = false;
    NotifyViews(hint);
}

namespace {

// The document is looked up when the result arrives, not when it was requested; with none open,
// the result is ignored.
void OnCatalogResult(const CatalogLoadResult& result) {
    if (CZelborinDoc* document = theApp.GetOpenDocument()) document->OnCatalogLoaded(result);
}

void OnSnapshotResult(const SnapshotLoadResult& result) {
    if (CZelborinDoc* document = theApp.GetOpenDocument()) document->OnSnapshotLoaded(result);
}

// These are built during static initialization and tie each result kind to the handler for its
// payload type. The type here must match the one posted under that kind.
const JobResultRoute<CatalogLoadResult> kCatalogRoute(JobResultKind::CatalogLoaded, &OnCatalogResult);
const JobResultRoute<SnapshotLoadResult> kSnapshotRoute(JobResultKind::SnapshotLoaded, &OnSnapshotResult);

}  // namespace
