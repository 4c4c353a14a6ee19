// The document: the open plan with its snapshot list and the browsed snapshot's items, and
// the browse state the views share (current folder, selected item, the timeline's
// multi-selection, view options and the state of the latest background load).
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

#include "app/DocumentHints.h"
#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/SnapshotSummaryCache.h"
#include "engine/TaskQueue.h"
#include "framework/FwDoc.h"
#include "framework/FwString.h"

// Kind 1: the open plan's snapshot list, read on the read queue.
struct CatalogLoadResult : JobPayload {
    uint32_t requestId = 0;
    bool ok = false;
    std::vector<SnapshotSummary> snapshots;  // newest first
    CString error;
};

// The manifests a snapshot's browse entries were read from, with their sizes and times taken
// before reading: while both stand unchanged, reading them again gives the same entries.
struct BrowsedManifests {
    bool valid = false;  // the entries and their statuses came from these two, as stamped
    CString repositoryFolder;
    CString snapshotId;
    CString comparisonId;  // empty: the oldest snapshot, compared with nothing
    ManifestStamp snapshot;
    ManifestStamp comparison;
};
// Stamps the snapshot's manifest and its comparison's in the plan's repository folder (valid
// false when one is missing).
BrowsedManifests StampBrowsedManifests(const BackupPlan& plan, const CString& snapshotId, const CString& comparisonId);

// Kind 2: one snapshot's items with their browse statuses, read on the read queue.
struct SnapshotLoadResult : JobPayload {
    uint32_t requestId = 0;
    CString snapshotId;
    bool ok = false;
    std::vector<SnapshotEntry> entries;
    std::vector<SnapshotEntry> deletedEntries;  // status "deleted"
    CString error;
    BrowsedManifests source;
};

// root id | relative path | type
CString MakeTypedEntryKey(const SnapshotEntry& entry);
// "new" for items the comparison lacks; "modified" for files whose hash differs; else "unchanged".
void MarkBrowseStatuses(std::vector<SnapshotEntry>& entries, const std::vector<SnapshotEntry>& comparison);
// The comparison's items that current lacks, in the comparison's order, with status "deleted".
std::vector<SnapshotEntry> CollectDeletedEntries(const std::vector<SnapshotEntry>& current,
                                                 const std::vector<SnapshotEntry>& comparison);
// The next older snapshot in plan.snapshots; empty when snapshotId is not listed or the oldest.
CString GetComparisonSnapshotId(const BackupPlan& plan, const CString& snapshotId);

// The read-queue bodies of the two loads; window is the one the result goes to.
void LoadCatalogTask(const CancelToken& token, const CString& repositoryFolder, uint32_t requestId, HWND window);
void LoadSnapshotTask(const CancelToken& token, const CString& repositoryFolder, const CString& snapshotId,
                      const CString& comparisonId, uint32_t requestId, HWND window);
bool PostCatalogLoaded(HWND window, CatalogLoadResult* result);
bool PostSnapshotLoaded(HWND window, SnapshotLoadResult* result);

class CZelborinDoc : public CDocument {
public:
    BackupPlan plan;
    CString currentRootId;
    CString currentFolderPath;  // empty: the root's top
    CString selectedItemRootId;
    CString selectedItemPath;
    CString selectedItemType;
    bool showDeleted = false;
    bool changesVsPrevious = false;
    bool changesVsSource = false;
    std::set<CString> selectedSnapshotIds;
    DocLoadState loadState = DocLoadState::Idle;
    // The browsed snapshot's entries are read (with its comparison). A silent run shows nothing
    // and reads the snapshot list only: the entries of a large plan take as much memory again
    // as the snapshot job itself.
    bool loadsBrowseState = true;
    uint32_t loadRequestId = 0;
    CancelToken loadCancel;
    CString pendingSelectId;
    bool catalogJustLoaded = false;

    ~CZelborinDoc() override;

    // Tells every view (in creation order) and the frame's status panes.
    void NotifyViews(UpdateHint hint);
    // Takes a freshly loaded plan as the open one and loads its snapshots in the background.
    void SetPlan(const BackupPlan& newPlan);

    // Synchronous reads on the UI thread (opening and saving).
    bool LoadCatalogSync(CString& error);
    bool LoadSnapshotSync(const CString& snapshotId, CString& error);

    // Background loads on the read queue; only the newest request's result is taken.
    void RequestCatalog(const CString& selectId);
    void RequestSnapshot(const CString& snapshotId);
    void OnCatalogLoaded(const CatalogLoadResult& result);
    void OnSnapshotLoaded(const SnapshotLoadResult& result);

    void SetCurrentFolder(const CString& rootId, const CString& path);
    void ClearSelectedItem();
    void SetSelectedSnapshots(const std::set<CString>& ids);
    void ResetBrowseState();
    void KeepCurrentFolderValid();
    bool AdoptSavedPath(const wchar_t* path);
    bool FolderExists(const CString& rootId, const CString& path) const;
    CString FindExistingParentFolder(const CString& rootId, const CString& path) const;

    // The snapshot browser's view options (commands 59648-59650) with their check marks, here so
    // that every menu and toolbar showing them is right whichever view is active
    // (ZelborinDocViewOptions.cpp).
    void OnToggleShowDeleted();
    void OnToggleChangesVsPrevious();
    void OnToggleChangesVsSource();
    void OnUpdateShowDeleted(CCmdUI* ui);
    void OnUpdateChangesVsPrevious(CCmdUI* ui);
    void OnUpdateChangesVsSource(CCmdUI* ui);
    const MessageTable* GetMessageTable() const override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const wchar_t* path) override;
    BOOL OnSaveDocument(const wchar_t* path) override;
    void DeleteContents() override;

private:
    HWND ResultWindow() const;
    void CancelPreviousLoad();
    // The browsed entries were read from 'source' and are in plan.entries as read.
    void RememberBrowsedSource(const BrowsedManifests& source);
    // plan.entries are those of snapshotId, read from manifests that have not changed since.
    bool BrowsedEntriesCurrent(const CString& snapshotId) const;

    // plan.entries are still those read from browsedSource.
    bool BrowsedEntriesAsRead() const;

    // The browsed entries of the plan that SetPlan replaced by one in the same repository
    // folder (Backup Properties, opening the open plan again): the save that follows takes them
    // instead of reading the same manifests again. Gone with the next load.
    struct RetainedBrowse {
        BrowsedManifests source;
        std::vector<SnapshotEntry> entries;
        std::vector<SnapshotEntry> deletedEntries;
    };
    RetainedBrowse retainedBrowse;
    // Takes entries set aside by SetPlan when they are snapshotId's and its manifests unchanged.
    bool TakeRetainedBrowse(const CString& snapshotId, RetainedBrowse&& retained);

    BrowsedManifests browsedSource;
    const SnapshotEntry* browsedEntriesData = nullptr;
    size_t browsedEntriesCount = 0;
    const SnapshotEntry* browsedDeletedData = nullptr;
    size_t browsedDeletedCount = 0;
};
