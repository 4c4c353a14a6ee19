/*
 * Turns the document's plan data into plain values that the folder tree and file list can show,
 * without touching a window. The tree is a flat vector whose nodes refer to their parent by index.
 * The list goes through collecting candidate entries, sorting them and turning each into cell
 * texts, with a single message in place of a flat list that is too long. The two source snapshots
 * hold what those results depend on, so that comparing an old one with a new one tells whether a
 * rebuild is needed. The last part finds the stored entry behind a row and picks the name it is
 * exported under.
 */
#include "views/browser/BrowserModel.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>

#include "app/ZelborinDoc.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"

const wchar_t* GetLoadingText(DocLoadState state) {
    switch (state) {
    case DocLoadState::LoadingCatalog:
        return L"Loading catalog...";
    case DocLoadState::LoadingSnapshot:
        return L"Loading snapshot...";
    default:
        return nullptr;
    }
}

// ---- Folder tree ---------------------------------------------------------------------------

namespace {

// The folders of one root while the tree is built: each path's node, found by ordinal lookup.
class RootFolderIndex {
public:
    // Keeps a reference to the caller's vector and appends to it, so the vector must outlive the
    // index. One index serves one root: the same relative path in two roots gets two separate
    // nodes.
    RootFolderIndex(std::vector<FolderTreeNode>& nodes, const CString& rootId, int rootNode)
        : m_nodes(nodes), m_rootId(rootId) {
        // The empty path stands for the root itself. This entry is what ends the upward walk in
        // EnsureFolder, since a path whose ancestors are all new climbs until its parent is empty.
        m_index[CString()] = rootNode;
    }

    // The node of a folder, created with any missing ancestors (top-down, so that siblings keep
    // the order in which they were first named). Iterative: a manifest path may be very deep.
    int EnsureFolder(const CString& path) {
        // Filled deepest first and then read backwards. With "a" known and "a\b\c" asked for, it
        // holds "a\b\c" and "a\b"; the second loop creates "a\b" under "a", then "a\b\c" under
        // that.
        std::vector<CString> missing;
        CString cursor = path;
        auto found = m_index.find(cursor);
        while (found == m_index.end()) {
            missing.push_back(cursor);
            cursor = GetParentPath(cursor);
            found = m_index.find(cursor);
        }
        int parent = found->second;
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            FolderTreeNode node;
            node.parent = parent;
            node.text = GetLeafName(*it);
            node.isFolder = true;
            node.rootId = m_rootId;
            node.relativePath = *it;
            m_nodes.push_back(std::move(node));
            // An index rather than a pointer, because push_back may move the whole vector. Nodes
            // are only appended, so a stored index stays valid.
            parent = static_cast<int>(m_nodes.size()) - 1;
            m_index[*it] = parent;
        }
        return parent;
    }

    bool Has(const CString& path) const { return m_index.count(path) != 0; }

private:
    std::vector<FolderTreeNode>& m_nodes;
    CString m_rootId;
    // Relative path to position in m_nodes, with letter case significant, unlike the list's sort
    // order.
    std::map<CString, int> m_index;
};

}  // namespace

// Node 0 is the plan and the roots follow directly; with two roots they are nodes 1 and 2 and the
// first folder is node 3. Creating every root before any folder keeps each parent ahead of its
// children.
std::vector<FolderTreeNode> BuildFolderTreeNodes(const BackupPlan& plan) {
    std::vector<FolderTreeNode> nodes;
    FolderTreeNode top;
    top.text = plan.name;
    nodes.push_back(top);

    std::vector<int> rootNodes;
    for (const WatchedRoot& root : plan.watchedRoots) {
        FolderTreeNode node;
        node.parent = 0;
        node.text = root.displayName;
        node.isFolder = true;
        node.rootId = root.id;
        nodes.push_back(node);
        rootNodes.push_back(static_cast<int>(nodes.size()) - 1);
    }
    // Without a loaded snapshot the tree ends at the watched roots.
    if (plan.currentSnapshotId.IsEmpty()) return nodes;

    for (size_t r = 0; r < plan.watchedRoots.size(); ++r) {
        const WatchedRoot& root = plan.watchedRoots[r];
        RootFolderIndex index(nodes, root.id, rootNodes[r]);
        for (const SnapshotEntry& entry : plan.entries) {
            // An entry with an empty path is the root's own, and its node already exists.
            if (entry.rootId != root.id || entry.relativePath.IsEmpty()) continue;
            if (entry.type == L"directory") {
                index.EnsureFolder(entry.relativePath);
                continue;
            }
            // A file adds no node itself but makes sure its folder has one, even if the manifest
            // has no directory entry for that folder. A file at the root's top has no parent path
            // and needs nothing.
            const CString parent = GetParentPath(entry.relativePath);
            if (!parent.IsEmpty()) index.EnsureFolder(parent);
        }
    }
    return nodes;
}

FolderTreeSource FolderTreeSource::Of(const CZelborinDoc& doc) {
    FolderTreeSource source;
    // While loading, all other members keep their defaults, so two sources with the same loading
    // text compare equal whatever the plan holds by then.
    if (const wchar_t* loading = GetLoadingText(doc.loadState)) {
        source.loadingText = loading;
        return source;
    }
    source.planName = doc.plan.name;
    for (const WatchedRoot& root : doc.plan.watchedRoots) source.roots.emplace_back(root.id, root.displayName);
    source.snapshotId = doc.plan.currentSnapshotId;
    // The id and the count stand for the entries, so comparing two sources does not walk the
    // manifest.
    source.entryCount = doc.plan.entries.size();
    return source;
}

// ---- File list -----------------------------------------------------------------------------

namespace {

// Folds to lower case, which also decides where the characters between "Z" and "a" go: "_" sorts
// before every letter. Letters outside A to Z are left alone.
wchar_t FoldAsciiLetter(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// CompareNoCase over counted texts, which need not end where they stop.
int CompareFolded(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    const size_t common = (std::min)(aLength, bLength);
    for (size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const wchar_t ca = FoldAsciiLetter(a[i]), cb = FoldAsciiLetter(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // When one text is the start of the other, the shorter goes first: "doc" comes before "docs".
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

// Either separator counts, whichever stands later; -1 when the path has neither.
int LastSeparatorOf(const CString& path) { return (std::max)(path.ReverseFind(L'\\'), path.ReverseFind(L'/')); }

// GetParentPath(path) == folder, without making the parent's text.
bool HasParentFolder(const CString& path, const CString& folder) {
    const int separator = LastSeparatorOf(path);
    // A path without a separator lies directly in the root, whose folder is the empty text. A
    // root's own entry, with its empty path, therefore counts as an item of the top level too.
    if (separator < 0) return folder.IsEmpty();
    // For "docs\a.txt" and "docs" the separator is at 4, the folder's length, and the first four
    // characters agree. "docs\sub\a.txt" has its last separator at 8 and fails on the length
    // alone. Letter case counts here, while IsPathInFolder ignores it.
    return separator == folder.GetLength() && wcsncmp(path.GetString(), folder.GetString(), static_cast<size_t>(separator)) == 0;
}

}  // namespace

// The values are matched to the members by position, so their order must follow the declaration of
// ListOptions.
ListOptions ListOptions::Of(const CZelborinDoc& doc) { return {doc.showDeleted, doc.changesVsPrevious, doc.changesVsSource}; }

bool IsPathInFolder(const CString& path, const CString& folder) {
    if (folder.IsEmpty()) return true;
    // Also keeps the comparison below within the path, as it reads as many characters as the
    // folder has.
    if (path.GetLength() < folder.GetLength()) return false;
    if (CompareFolded(path.GetString(), static_cast<size_t>(folder.GetLength()), folder.GetString(),
                      static_cast<size_t>(folder.GetLength())) != 0)
        return false;
    if (path.GetLength() == folder.GetLength()) return true;
    // The character after the folder's name must be a separator, otherwise "docs2\a.txt" would
    // pass as lying in "docs".
    const wchar_t next = path[folder.GetLength()];
    return next == L'\\' || next == L'/';
}

std::vector<SnapshotEntry> CollectListCandidates(const BackupPlan& plan, const CString& rootId, const CString& folder,
                                                 const ListOptions& options) {
    std::vector<SnapshotEntry> rows;
    const bool flat = options.Flat();
    const bool live = options.Live();
    std::set<CString> folderPaths;
    for (const SnapshotEntry& entry : plan.entries) {
        if (entry.rootId != rootId) continue;
        if (!flat) {
            if (!HasParentFolder(entry.relativePath, folder)) continue;
            // A folder named twice in a manifest is listed once.
            if (entry.type == L"directory" && !folderPaths.insert(entry.relativePath).second) continue;
            rows.push_back(entry);
        } else {
            // A flat list holds no directories, only what lies below the folder at any depth.
            if (entry.type == L"directory" || !IsPathInFolder(entry.relativePath, folder)) continue;
            // With the live option unchanged entries stay in, because their status is relative to
            // the previous snapshot and says nothing about the file on disk now.
            if (options.changesVsPrevious && !live && entry.status == L"unchanged") continue;
            rows.push_back(entry);
        }
    }
    // The live compare checks the snapshot's files, so entries the snapshot no longer has are left
    // out even if showDeleted is set.
    if (!live && (options.showDeleted || options.changesVsPrevious)) {
        for (const SnapshotEntry& entry : plan.deletedEntries) {
            if (entry.rootId != rootId) continue;
            const bool inView = flat ? IsPathInFolder(entry.relativePath, folder) : HasParentFolder(entry.relativePath, folder);
            if (inView) rows.push_back(entry);
        }
    }
    return rows;
}

bool CompareRows(const SnapshotEntry& a, const SnapshotEntry& b, int column, bool ascending) {
    int order = 0;
    switch (static_cast<ListColumn>(column)) {
    case ListColumn::Name: {
        const bool aFolder = a.type == L"directory";
        const bool bFolder = b.type == L"directory";
        // Returns before the direction is applied, so folders stay on top in a descending list as
        // well.
        if (aFolder != bFolder) return aFolder;
        order = GetLeafName(a.relativePath).CompareNoCase(GetLeafName(b.relativePath));
        break;
    }
    case ListColumn::Path:
        order = GetParentPath(a.relativePath).CompareNoCase(GetParentPath(b.relativePath));
        break;
    case ListColumn::Type:
        order = a.type.CompareNoCase(b.type);
        break;
    case ListColumn::Status:
        order = a.status.CompareNoCase(b.status);
        break;
    }
    if (order != 0) return ascending ? order < 0 : order > 0;
    // Ties go by path ascending in both directions. A column number outside the enum leaves the
    // order at 0 and ends up here too.
    return a.relativePath.CompareNoCase(b.relativePath) < 0;
}

void SortRows(std::vector<SnapshotEntry>& rows, int column, bool ascending) {
    // Out-of-range columns go to the nearest one: -1 sorts by Name, 9 by Status.
    column = std::clamp(column, 0, kListColumnCount - 1);
    // The order of CompareRows, with each row's sort text found once (a pointer into the row,
    // not a copy): a folder of 100,000 files is sorted without making a text per comparison.
    struct Key {
        bool folder;
        const wchar_t* text;
        size_t length;
        size_t index;
    };
    // The keys point into the texts of the rows, so the rows must not be changed or moved until
    // the sort is done.
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const SnapshotEntry& row = rows[i];
        Key key = {false, L"", 0, i};
        switch (static_cast<ListColumn>(column)) {
        case ListColumn::Name: {
            key.folder = row.type == L"directory";
            // Finds the leaf name in place. For "docs\sub\" the end steps back from 9 to 8 over
            // the trailing separator and the start stops at 5, which gives "sub" with length 3.
            int end = row.relativePath.GetLength();
            while (end > 0 && (row.relativePath[end - 1] == L'\\' || row.relativePath[end - 1] == L'/')) --end;
            int start = end;
            while (start > 0 && row.relativePath[start - 1] != L'\\' && row.relativePath[start - 1] != L'/') --start;
            key.text = row.relativePath.GetString() + start;
            key.length = static_cast<size_t>(end - start);
            break;
        }
        case ListColumn::Path: {
            const int separator = LastSeparatorOf(row.relativePath);
            // The text starts at the whole path and the length cuts it at the parent: "docs\a.txt"
            // is compared as the 4 characters "docs". Items at the root's top get length 0 and
            // come first when ascending.
            key.text = row.relativePath.GetString();
            key.length = separator >= 0 ? static_cast<size_t>(separator) : 0;
            break;
        }
        case ListColumn::Type:
            key.text = row.type.GetString();
            key.length = static_cast<size_t>(row.type.GetLength());
            break;
        case ListColumn::Status:
            key.text = row.status.GetString();
            key.length = static_cast<size_t>(row.status.GetLength());
            break;
        }
        keys.push_back(key);
    }
    const bool byName = static_cast<ListColumn>(column) == ListColumn::Name;
    // Rows equal in the column and in their path show the same, so the order among them is free.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (byName && a.folder != b.folder) return a.folder;
        const int order = CompareFolded(a.text, a.length, b.text, b.length);
        if (order != 0) return ascending ? order < 0 : order > 0;
        return rows[a.index].relativePath.CompareNoCase(rows[b.index].relativePath) < 0;
    });
    std::vector<SnapshotEntry> sorted;
    sorted.reserve(rows.size());
    // Moving is possible only now, since the comparison reads the rows for ties. Each index occurs
    // once, so no row is taken twice.
    for (const Key& key : keys) sorted.push_back(std::move(rows[key.index]));
    rows = std::move(sorted);
}

ListSource ListSource::Of(const CZelborinDoc& doc) {
    ListSource source;
    if (const wchar_t* loading = GetLoadingText(doc.loadState)) {
        source.loadingText = loading;
        return source;
    }
    // No snapshot is loaded, so the list shows the watched roots themselves. They are copied
    // whole, so that a changed name or path shows up in the comparison.
    if (doc.plan.currentSnapshotId.IsEmpty()) {
        source.planLevel = true;
        source.roots = doc.plan.watchedRoots;
        return source;
    }
    source.snapshotId = doc.plan.currentSnapshotId;
    source.entryCount = doc.plan.entries.size();
    source.deletedCount = doc.plan.deletedEntries.size();
    source.rootId = doc.currentRootId;
    source.folder = doc.currentFolderPath;
    source.options = ListOptions::Of(doc);
    return source;
}

bool ListSource::operator==(const ListSource& other) const {
    const auto sameRoots = [](const std::vector<WatchedRoot>& a, const std::vector<WatchedRoot>& b) {
        // Checked first so that the loop can index both vectors. The order of the roots matters,
        // as it is the order of the rows.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].id != b[i].id || a[i].displayName != b[i].displayName || a[i].path != b[i].path ||
                a[i].recursive != b[i].recursive)
                return false;
        }
        return true;
    };
    return loadingText == other.loadingText && planLevel == other.planLevel && sameRoots(roots, other.roots) &&
           snapshotId == other.snapshotId && entryCount == other.entryCount && deletedCount == other.deletedCount &&
           rootId == other.rootId && folder == other.folder && options == other.options;
}

CString GetTooManyRowsMessage(size_t count, bool flat, bool truncated) {
    // Comes first because a cut-off collection has no true total; the text names the limit instead
    // of the count.
    if (truncated) {
        return FormatString(L"More than %d changed files - too many to list. Pick a smaller folder, or refine your filters.",
                            kFlatRowLimit);
    }
    // Exactly 1000 rows are still shown, 1001 give the message. A folder's own items are not
    // limited by their count.
    if (flat && count > static_cast<size_t>(kFlatRowLimit)) {
        return FormatString(L"%d changed files - too many to list. Pick a smaller folder, or refine your filters.",
                            static_cast<int>(count));
    }
    return CString();
}

ListCells GetEntryCells(const SnapshotEntry& entry) {
    ListCells cells;
    cells.name = GetLeafName(entry.relativePath);
    // Happens for a root's own entry, whose path is empty and leaves no name to show.
    if (cells.name.IsEmpty()) cells.name = L"(root)";
    cells.path = GetParentPath(entry.relativePath);
    cells.type = entry.type;
    cells.status = entry.status;
    // Only "file" gets the file image; every other type, the "parent" row among them, gets the
    // folder.
    cells.image = entry.type == L"file" ? 1 : 0;
    return cells;
}

ListCells GetWatchedRootCells(const WatchedRoot& root) {
    ListCells cells;
    cells.name = root.displayName;
    cells.path = root.path;
    cells.type = root.recursive ? L"Recursive" : L"Single Folder";
    cells.status = L"Configured";
    cells.image = 0;
    return cells;
}

// The type is neither "directory" nor "file", so RestoreSelectedItem turns this row down. The sort
// gives it no special place: by Name it would rank behind the folders, so it has to be put on top
// after sorting.
SnapshotEntry MakeParentRow(const CString& rootId) {
    SnapshotEntry row;
    row.rootId = rootId;
    row.relativePath = L"..";
    row.type = L"parent";
    return row;
}

// ---- Export and restore of one item ----------------------------------------------------------

SnapshotEntry ResolveSnapshotEntry(const BackupPlan& plan, const SnapshotEntry& row) {
    for (const auto* list : {&plan.entries, &plan.deletedEntries}) {
        for (const SnapshotEntry& entry : *list) {
            // Size, time and status are not compared, since a live row may differ from its stored
            // entry in just these.
            if (entry.rootId == row.rootId && entry.relativePath == row.relativePath && entry.type == row.type &&
                entry.hash == row.hash)
                return entry;
        }
    }
    return row;
}

CString FormatSnapshotSuffix(const BackupPlan& plan) {
    CString name;
    bool listed = false;
    for (const SnapshotSummary& summary : plan.snapshots) {
        if (summary.id == plan.currentSnapshotId) {
            name = GetSnapshotDisplayName(summary.label, summary.id);
            listed = true;
            break;
        }
    }
    // Reached only if the snapshot is not in the plan's list. The flag, not an empty name, decides
    // this, so a listed snapshot keeps whatever its display name gives.
    if (!listed) name = FormatSnapshotId(plan.currentSnapshotId);
    return name.IsEmpty() ? CString() : FormatString(L"\nSnapshot: %s", name.GetString());
}

namespace {

// One path component that names a place inside the folder it is joined to.
bool IsSafeSingleName(const CString& name) { return IsSafeRelativePath(name) && name.FindOneOf(L"\\/") < 0; }

}  // namespace

// The name is emptied at the start and stays empty on failure; the error is written only when the
// result is false.
bool GetExportName(const BackupPlan& plan, const SnapshotEntry& entry, CString& name, CString& error) {
    name.Empty();
    if (entry.relativePath.IsEmpty() && entry.type == L"directory") {
        // A root's own entry: its folder is named after the root, never the chosen folder itself.
        for (const WatchedRoot& root : plan.watchedRoots) {
            if (root.id != entry.rootId) continue;
            // A display name such as "C:\Data" contains a separator and cannot be one folder name,
            // so the root's id is tried next.
            if (IsSafeSingleName(root.displayName)) name = root.displayName;
            else if (IsSafeSingleName(root.id)) name = root.id;
            break;
        }
        // Also covers an entry whose root is no longer in the plan. The fixed name is the last
        // resort, so a root's own entry always gets a name.
        if (name.IsEmpty()) name = IsSafeSingleName(entry.rootId) ? entry.rootId : CString(L"root");
        return true;
    }
    // The whole path is tested before the leaf is taken, because the leaf hides the problem:
    // "..\..\a.txt" would give a harmless-looking "a.txt".
    if (!IsSafeRelativePath(entry.relativePath)) {
        error.Format(L"Snapshot entry path '%s' is not safe to restore.", entry.relativePath.GetString());
        return false;
    }
    name = GetLeafName(entry.relativePath);
    return true;
}
