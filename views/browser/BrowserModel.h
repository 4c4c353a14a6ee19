// What the snapshot browser shows, as pure functions over the document's data: the folder
// tree's items, the file list's rows for a folder and the view options, their order, their
// cells and message texts, and the names an export of one item writes. No window is needed;
// the two views only put these results into their controls.
#pragma once

#include <utility>
#include <vector>

#include "app/DocumentHints.h"
#include "engine/BackupPlan.h"
#include "framework/FwString.h"

class CZelborinDoc;

// (root id, relative path, type): how a rebuild finds the selected and the topmost entry again.
struct EntryKey {
    CString rootId;
    CString relativePath;
    CString type;

    static EntryKey Of(const SnapshotEntry& entry) { return {entry.rootId, entry.relativePath, entry.type}; }
    bool IsEmpty() const { return rootId.IsEmpty() && relativePath.IsEmpty() && type.IsEmpty(); }
    // Exact comparison of all three texts.
    bool Matches(const SnapshotEntry& entry) const {
        return entry.rootId == rootId && entry.relativePath == relativePath && entry.type == type;
    }
};

// "Loading catalog..." or "Loading snapshot..." while the document loads; null otherwise.
const wchar_t* GetLoadingText(DocLoadState state);

// ---- Folder tree ---------------------------------------------------------------------------

struct FolderTreeNode {
    int parent = -1;        // index of the parent node, -1 at the top
    CString text;
    bool isFolder = false;  // a watched root or a folder: selecting it browses (rootId, relativePath)
    CString rootId;
    CString relativePath;   // empty for a watched root
};

// The tree of a plan, parents before their children and siblings in the order of creation: the
// plan's item, one item per watched root, and (with a loaded snapshot) every folder the snapshot
// names, as a directory entry or on the path of a file, in the order the manifest first names it.
std::vector<FolderTreeNode> BuildFolderTreeNodes(const BackupPlan& plan);

// What decides the tree's items: a hint that leaves this unchanged (the snapshot list reloaded,
// the timeline's selection changed) needs no rebuild, which would also fold up what the user
// has opened.
struct FolderTreeSource {
    CString loadingText;  // the loading item; nothing else counts then
    CString planName;
    std::vector<std::pair<CString, CString>> roots;  // id, display name
    CString snapshotId;
    size_t entryCount = 0;

    static FolderTreeSource Of(const CZelborinDoc& doc);
    bool operator==(const FolderTreeSource& other) const = default;
};

// ---- File list -----------------------------------------------------------------------------

// Columns of the list; the sort column is one of these.
enum class ListColumn : int { Name = 0, Path = 1, Type = 2, Status = 3 };
constexpr int kListColumnCount = 4;
// A flat list of more entries than this shows one message row instead.
constexpr int kFlatRowLimit = 1000;

struct ListOptions {
    bool showDeleted = false;
    bool changesVsPrevious = false;
    bool changesVsSource = false;

    static ListOptions Of(const CZelborinDoc& doc);
    bool operator==(const ListOptions& other) const = default;
    bool Live() const { return changesVsSource; }
    // Every changes option lists the files below the folder at any depth.
    bool Flat() const { return changesVsSource || changesVsPrevious; }
};

// True when the path is the folder or lies below it (letter case ignored; "\" or "/" after it).
bool IsPathInFolder(const CString& path, const CString& folder);

// The entries the list shows for one folder (rootId, folder) of the loaded snapshot, in stored
// order: the folder's own items, or with a changes option every file below it; with the deleted
// entries added when the options ask for them. With the live option these are the snapshot's
// files that the live compare checks.
std::vector<SnapshotEntry> CollectListCandidates(const BackupPlan& plan, const CString& rootId, const CString& folder,
                                                 const ListOptions& options);

// Whether a goes before b for the column and direction: folders first by name in either direction,
// case-insensitive texts, ties by relative path ascending.
bool CompareRows(const SnapshotEntry& a, const SnapshotEntry& b, int column, bool ascending);
void SortRows(std::vector<SnapshotEntry>& rows, int column, bool ascending);

// What decides the file list's rows, besides the view's own sort order: a hint that leaves this
// unchanged needs no refill (and starts no live compare over).
struct ListSource {
    CString loadingText;  // the loading row; nothing else counts then
    bool planLevel = false;
    std::vector<WatchedRoot> roots;  // what the plan level lists
    CString snapshotId;
    size_t entryCount = 0;
    size_t deletedCount = 0;
    CString rootId;
    CString folder;
    ListOptions options;

    static ListSource Of(const CZelborinDoc& doc);
    bool operator==(const ListSource& other) const;
};

// The single grey row that replaces a list too long to show; empty when the rows are shown.
CString GetTooManyRowsMessage(size_t count, bool flat, bool truncated);

struct ListCells {
    CString name;
    CString path;
    CString type;
    CString status;
    int image = 0;  // 0 folder, 1 file
};
ListCells GetEntryCells(const SnapshotEntry& entry);
ListCells GetWatchedRootCells(const WatchedRoot& root);
// The ".." row of a folder below a root's top.
SnapshotEntry MakeParentRow(const CString& rootId);

// ---- Export and restore of one item ----------------------------------------------------------

// The snapshot's own entry behind a list row: a row of the live compare carries the file's size
// and time on disk beside the snapshot's hash, while an export writes the snapshot's content
// with its recorded time. The entry of the same root, path, type and hash (entries first, then
// the deleted ones); the row itself when there is none.
SnapshotEntry ResolveSnapshotEntry(const BackupPlan& plan, const SnapshotEntry& row);

// "\nSnapshot: <display name>" of the browsed snapshot, or empty.
CString FormatSnapshotSuffix(const BackupPlan& plan);
// The name an exported item is written under: its leaf name, or for a root's own entry (empty
// path) the root's display name. False with a sentence when the entry's path could lead outside
// the chosen place (a "..", a drive, a leading "\"), so nothing is written.
bool GetExportName(const BackupPlan& plan, const SnapshotEntry& entry, CString& name, CString& error);
