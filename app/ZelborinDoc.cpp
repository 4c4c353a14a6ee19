// The document's plan, browse state, saving and the synchronous snapshot reads. The
// background loads are in ZelborinDocLoad.cpp.
#include "app/ZelborinDoc.h"

#include <unordered_map>
#include <unordered_set>

#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"
#include "framework/FwApp.h"

// ---- Shared helpers -------------------------------------------------------------------------

CString MakeTypedEntryKey(const SnapshotEntry& entry) {
    // The type is part of the key, so a path that was a file and is now a directory gives two
    // different keys, such as r1|docs\a|file and r1|docs\a|directory. It then shows up both as new
    // and as deleted, not as modified.
    return entry.rootId + L"|" + entry.relativePath + L"|" + entry.type;
}

void MarkBrowseStatuses(std::vector<SnapshotEntry>& entries, const std::vector<SnapshotEntry>& comparison) {
    std::unordered_map<CString, const SnapshotEntry*> index;
    index.reserve(comparison.size());
    // The index points into comparison, which stays unchanged for the whole call. If a key occurs
    // twice, emplace keeps the first entry.
    for (const SnapshotEntry& entry : comparison) index.emplace(MakeTypedEntryKey(entry), &entry);
    for (SnapshotEntry& entry : entries) {
        const auto found = index.find(MakeTypedEntryKey(entry));
        if (found == index.end()) {
            entry.status = L"new";
        } else if (entry.type != L"file") {
            // Only files are compared by content, so a directory present in both snapshots stays
            // unchanged even when files below it differ.
            entry.status = L"unchanged";
        } else {
            // The hash alone decides; a file whose other fields differ but whose hash is equal
            // counts as unchanged.
            entry.status = entry.hash != found->second->hash ? L"modified" : L"unchanged";
        }
    }
}

// Works in the opposite direction to MarkBrowseStatuses: with a and b in comparison and a and c in
// current, it returns b, while c is marked new over there. The results are copies in comparison's
// order, so they describe the items as they last existed.
std::vector<SnapshotEntry> CollectDeletedEntries(const std::vector<SnapshotEntry>& current,
                                                 const std::vector<SnapshotEntry>& comparison) {
    std::unordered_set<CString> keys;
    keys.reserve(current.size());
    for (const SnapshotEntry& entry : current) keys.insert(MakeTypedEntryKey(entry));
    std::vector<SnapshotEntry> deleted;
    for (const SnapshotEntry& entry : comparison) {
        if (keys.count(MakeTypedEntryKey(entry)) != 0) continue;
        SnapshotEntry copy = entry;
        copy.status = L"deleted";
        deleted.push_back(std::move(copy));
    }
    return deleted;
}

// Relies on the list being newest first, so the next index is the next older snapshot. With ids
// s3, s2, s1, asking for s2 gives s1. The oldest snapshot and an unknown id both give an empty
// string, which callers take as nothing to compare with.
CString GetComparisonSnapshotId(const BackupPlan& plan, const CString& snapshotId) {
    for (size_t i = 0; i < plan.snapshots.size(); ++i) {
        if (plan.snapshots[i].id != snapshotId) continue;
        return i + 1 < plan.snapshots.size() ? plan.snapshots[i + 1].id : CString();
    }
    return CString();
}

BrowsedManifests StampBrowsedManifests(const BackupPlan& plan, const CString& snapshotId, const CString& comparisonId) {
    BrowsedManifests source;
    source.repositoryFolder = plan.repositoryFolder;
    source.snapshotId = snapshotId;
    source.comparisonId = comparisonId;
    source.valid = ReadManifestStamp(GetManifestPath(plan, snapshotId), source.snapshot) &&
                   (comparisonId.IsEmpty() || ReadManifestStamp(GetManifestPath(plan, comparisonId), source.comparison));
    return source;
}

// ---- Document -------------------------------------------------------------------------------

CZelborinDoc::~CZelborinDoc() {
    // A load still queued has nobody to report to.
    CancelPreviousLoad();
}

// Call this only once the document's state is complete, because the views, the frame's status and
// the diff window are all refreshed from here. The null sender means that no view is left out, not
// even the one that caused the change.
void CZelborinDoc::NotifyViews(UpdateHint hint) {
    UpdateAllViews(nullptr, static_cast<LPARAM>(hint));
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->UpdateDocumentStatus(this);
    theApp.RefreshDiffForSelection();
}

void CZelborinDoc::DeleteContents() {
    CancelPreviousLoad();
    retainedBrowse = RetainedBrowse();
    RememberBrowsedSource(BrowsedManifests());
    plan = BackupPlan();
    loadState = DocLoadState::Idle;
    pendingSelectId.Empty();
    catalogJustLoaded = false;
}

BOOL CZelborinDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return FALSE;
    plan.Reset(CString(), GetRepositoriesRoot());
    showDeleted = changesVsPrevious = changesVsSource = false;
    // Must follow plan.Reset, since the starting root is taken from the plan's watched roots.
    ResetBrowseState();
    SetTitle(plan.name);
    NotifyViews(UpdateHint::All);
    return TRUE;
}

BOOL CZelborinDoc::OnOpenDocument(const wchar_t* path) {
    // Loaded aside first: a definition that does not load leaves the open plan as it was.
    BackupPlan loaded;
    CString error;
    if (!LoadBackupDefinition(path ? CString(path) : CString(), loaded, error)) {
        AfxMessageBox(error, MB_ICONERROR);
        return FALSE;
    }
    CancelPreviousLoad();
    RememberBrowsedSource(BrowsedManifests());
    plan = loaded;
    if (!AdoptSavedPath(path)) return FALSE;
    KeepCurrentFolderValid();
    NotifyViews(UpdateHint::All);
    return TRUE;
}

// The plan now stands at 'path' as on disk: path, title, clean state and its snapshot list.
bool CZelborinDoc::AdoptSavedPath(const wchar_t* path) {
    SetPathName(path);
    SetTitle(plan.name);
    SetModifiedFlag(FALSE);
    CString error;
    if (!LoadCatalogSync(error)) {
        AfxMessageBox(error, MB_ICONERROR);
        return false;
    }
    return true;
}

BOOL CZelborinDoc::OnSaveDocument(const wchar_t* pathArgument) {
    CString path = pathArgument ? CString(pathArgument) : CString();
    if (path.IsEmpty()) path = plan.definitionPath;
    CString trimmed = path;
    trimmed.Trim();
    const CString parent = GetParentPath(trimmed);
    // The repository folder follows the definition's location, and is set before SaveDefinition so
    // that the plan being written already has the new folder.
    if (!parent.IsEmpty()) plan.repositoryFolder = parent;

    CString error;
    if (!plan.SaveDefinition(path, error)) {
        AfxMessageBox(error, MB_ICONERROR);
        return FALSE;
    }
    // Set only after the write succeeded, so a failed save leaves the plan pointing at its
    // previous definition. If the backup step below fails, the document keeps its modified flag,
    // because only AdoptSavedPath clears it.
    plan.definitionPath = path;
    if (!plan.UpdateDefinitionBackup(error)) {
        AfxMessageBox(error, MB_ICONERROR);
        return FALSE;
    }
    if (!AdoptSavedPath(path)) return FALSE;
    if (currentRootId.IsEmpty()) ResetBrowseState();
    NotifyViews(UpdateHint::All);
    return TRUE;
}

void CZelborinDoc::SetPlan(const BackupPlan& newPlan) {
    CancelPreviousLoad();
    retainedBrowse = RetainedBrowse();
    if (BrowsedEntriesAsRead() && newPlan.repositoryFolder == plan.repositoryFolder) {
        retainedBrowse.source = browsedSource;
        retainedBrowse.entries = std::move(plan.entries);
        retainedBrowse.deletedEntries = std::move(plan.deletedEntries);
    }
    RememberBrowsedSource(BrowsedManifests());
    plan = newPlan;
    showDeleted = changesVsPrevious = changesVsSource = false;
    SetPathName(plan.definitionPath);
    SetTitle(plan.name);
    SetModifiedFlag(FALSE);
    plan.ClearSnapshotState();
    ResetBrowseState();
    RequestCatalog(CString());
}

bool CZelborinDoc::LoadCatalogSync(CString& error) {
    RetainedBrowse retained = std::move(retainedBrowse);
    retainedBrowse = RetainedBrowse();
    std::vector<SnapshotSummary> list;
    if (!ListSnapshots(plan, list, error)) return false;
    plan.snapshots = list;
    if (plan.snapshots.empty() || !loadsBrowseState) {
        plan.ClearSnapshotState();
        plan.snapshots = list;
        ResetBrowseState();
        return true;
    }
    // The browsed snapshot may be gone (removed by a command, by cleanup or outside the
    // program): then browse the newest, as a background reload does, so that the save and
    // the snapshot that follows it do not fail on a manifest that no longer exists.
    CString wanted = plan.currentSnapshotId;
    bool listed = false;
    for (const SnapshotSummary& summary : plan.snapshots) {
        if (summary.id == wanted) {
            listed = true;
            break;
        }
    }
    if (!listed) wanted = plan.snapshots.front().id;
    if (BrowsedEntriesCurrent(wanted) || TakeRetainedBrowse(wanted, std::move(retained))) {
        // Reading the same two manifests again would give the same entries: every save
        // before a snapshot would pay for the browsed snapshot and its comparison.
        KeepCurrentFolderValid();
        NotifyViews(UpdateHint::Snapshot);
        return true;
    }
    return LoadSnapshotSync(wanted, error);
}

bool CZelborinDoc::LoadSnapshotSync(const CString& snapshotId, CString& error) {
    const CString comparisonId = GetComparisonSnapshotId(plan, snapshotId);
    const BrowsedManifests source = StampBrowsedManifests(plan, snapshotId, comparisonId);
    std::vector<SnapshotEntry> entries;
    if (!ReadSnapshotEntries(plan, snapshotId, entries, error)) return false;
    std::vector<SnapshotEntry> deleted;
    if (!comparisonId.IsEmpty()) {
        std::vector<SnapshotEntry> comparison;
        if (!ReadSnapshotEntries(plan, comparisonId, comparison, error)) return false;
        MarkBrowseStatuses(entries, comparison);
        deleted = CollectDeletedEntries(entries, comparison);
    } else {
        for (SnapshotEntry& entry : entries) entry.status = L"new";
    }
    plan.SetSnapshotContents(snapshotId, entries, deleted);
    RememberBrowsedSource(source);
    KeepCurrentFolderValid();
    NotifyViews(UpdateHint::Snapshot);
    return true;
}

void CZelborinDoc::RememberBrowsedSource(const BrowsedManifests& source) {
    browsedSource = source;
    browsedEntriesData = plan.entries.data();
    browsedEntriesCount = plan.entries.size();
    browsedDeletedData = plan.deletedEntries.data();
    browsedDeletedCount = plan.deletedEntries.size();
}

bool CZelborinDoc::BrowsedEntriesAsRead() const {
    // The entries in memory are still the ones read then, not a list put there since.
    return browsedSource.valid && plan.currentSnapshotId == browsedSource.snapshotId &&
           browsedSource.repositoryFolder == plan.repositoryFolder && plan.entries.data() == browsedEntriesData &&
           plan.entries.size() == browsedEntriesCount && plan.deletedEntries.data() == browsedDeletedData &&
           plan.deletedEntries.size() == browsedDeletedCount;
}

namespace {

// The two manifests stand as they were stamped, and the snapshot still has that comparison.
bool ManifestsUnchanged(const BackupPlan& plan, const BrowsedManifests& source, const CString& snapshotId) {
    if (!source.valid || source.snapshotId != snapshotId || source.repositoryFolder != plan.repositoryFolder ||
        source.comparisonId != GetComparisonSnapshotId(plan, snapshotId))
        return false;
    const BrowsedManifests now = StampBrowsedManifests(plan, snapshotId, source.comparisonId);
    return now.valid && now.snapshot == source.snapshot && now.comparison == source.comparison;
}

}  // namespace

bool CZelborinDoc::BrowsedEntriesCurrent(const CString& snapshotId) const {
    return BrowsedEntriesAsRead() && ManifestsUnchanged(plan, browsedSource, snapshotId);
}

bool CZelborinDoc::TakeRetainedBrowse(const CString& snapshotId, RetainedBrowse&& retained) {
    if (!ManifestsUnchanged(plan, retained.source, snapshotId)) return false;
    // Moved, not copied: a large snapshot's entries take a while to copy.
    plan.currentSnapshotId = snapshotId;
    plan.entries = std::move(retained.entries);
    plan.deletedEntries = std::move(retained.deletedEntries);
    RememberBrowsedSource(retained.source);
    return true;
}

// ---- Browse state ---------------------------------------------------------------------------

void CZelborinDoc::SetCurrentFolder(const CString& rootId, const CString& path) {
    // Choosing the same folder again keeps the selected item and sends no notification.
    if (rootId == currentRootId && path == currentFolderPath) return;
    currentRootId = rootId;
    currentFolderPath = path;
    ClearSelectedItem();
    NotifyViews(UpdateHint::Folder);
}

void CZelborinDoc::ClearSelectedItem() {
    selectedItemRootId.Empty();
    selectedItemPath.Empty();
    selectedItemType.Empty();
}

void CZelborinDoc::SetSelectedSnapshots(const std::set<CString>& ids) {
    if (ids == selectedSnapshotIds) return;
    selectedSnapshotIds = ids;
    NotifyViews(UpdateHint::Snapshot);
}

// Sends no notification itself; callers do that once the rest of their state is set.
void CZelborinDoc::ResetBrowseState() {
    selectedSnapshotIds.clear();
    currentRootId = plan.watchedRoots.empty() ? CString() : plan.watchedRoots.front().id;
    currentFolderPath.Empty();
    ClearSelectedItem();
}

void CZelborinDoc::KeepCurrentFolderValid() {
    if (plan.watchedRoots.empty()) {
        currentRootId.Empty();
        currentFolderPath.Empty();
        ClearSelectedItem();
        return;
    }
    bool knownRoot = false;
    for (const WatchedRoot& root : plan.watchedRoots) {
        if (root.id == currentRootId) {
            knownRoot = true;
            break;
        }
    }
    if (!knownRoot) {
        ResetBrowseState();
        return;
    }
    // The root folder is valid even in an empty snapshot, so only subfolders are looked up.
    if (currentFolderPath.IsEmpty() || FolderExists(currentRootId, currentFolderPath)) return;
    currentFolderPath = FindExistingParentFolder(currentRootId, currentFolderPath);
}

bool CZelborinDoc::FolderExists(const CString& rootId, const CString& path) const {
    if (path.IsEmpty()) return true;
    for (const SnapshotEntry& entry : plan.entries) {
        if (entry.rootId == rootId && entry.relativePath == path && entry.type.CompareNoCase(L"directory") == 0)
            return true;
    }
    return false;
}

// Walks up one level at a time: if only a exists, a\b\c becomes a\b and then a. A name without a
// backslash becomes empty, meaning the root, so the loop always ends.
CString CZelborinDoc::FindExistingParentFolder(const CString& rootId, const CString& path) const {
    CString candidate = path;
    while (!candidate.IsEmpty() && !FolderExists(rootId, candidate)) {
        const int cut = candidate.ReverseFind(L'\\');
        candidate = cut < 0 ? CString() : candidate.Left(cut);
    }
    return candidate;
}
