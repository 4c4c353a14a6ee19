#include "views/browser/FolderTreeView.h"

#include <vector>

#include "app/ZelborinDoc.h"
#include "engine/Paths.h"
#include "views/DrawingHelpers.h"
#include "views/browser/BrowserModel.h"
#include "views/browser/BrowserPane.h"
#include "views/browser/SnapshotDrag.h"

const MessageTable* CFolderTreeView::GetMessageTable() const {
    static const MessageTable table(CTreeView::GetMessageTable(), {
        MapNotifyReflect(TVN_SELCHANGEDW, &CFolderTreeView::OnSelChanged),
        MapNotifyReflect(TVN_BEGINDRAGW, &CFolderTreeView::OnBeginDrag),
    });
    return &table;
}

CZelborinDoc* CFolderTreeView::GetZelborinDoc() const { return dynamic_cast<CZelborinDoc*>(GetDocument()); }

BOOL CFolderTreeView::PreCreateWindow(CREATESTRUCTW& cs) {
    PrepareBrowserPaneStyle(cs);
    return CTreeView::PreCreateWindow(cs);
}

void CFolderTreeView::OnInitialUpdate() {
    CTreeView::OnInitialUpdate();
    ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
    if (!m_images.GetSafeHandle()) {
        const int size = ScaleToSystemDpi(16);
        if (m_images.Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1)) AddShellStockIcon(m_images, SIID_FOLDER);
    }
    SetImageList(m_images.GetSafeHandle(), TVSIL_NORMAL);
    RebuildTree();
}

void CFolderTreeView::OnUpdate(CView*, LPARAM hint, CObject*) {
    switch (static_cast<UpdateHint>(hint)) {
    case UpdateHint::Folder:
    case UpdateHint::Selection:
    case UpdateHint::ViewOptions:
        return;
    case UpdateHint::All:
        RebuildTree();
        return;
    default:
        // Only a new snapshot, a load starting or ending, or another plan changes the items; the
        // snapshot list reloading or the timeline's selection does not.
        if (CZelborinDoc* doc = GetZelborinDoc(); doc && m_builtSource && *m_builtSource == FolderTreeSource::Of(*doc))
            return;
        RebuildTree();
    }
}

// The output strings are left untouched when the item is not found.
bool CFolderTreeView::GetItemFolder(HTREEITEM item, CString& rootId, CString& relativePath) const {
    const auto found = itemFolders.find(item);
    if (found == itemFolders.end()) return false;
    rootId = found->second.first;
    relativePath = found->second.second;
    return true;
}

void CFolderTreeView::RebuildTree() {
    CZelborinDoc* doc = GetZelborinDoc();
    if (!doc || !IsWindow()) return;

    m_builtSource = FolderTreeSource::Of(*doc);
    m_rebuilding = true;
    SendMessage(WM_SETREDRAW, FALSE);
    // The map goes first: deleting items reports selection changes, and no handle of the old
    // items may be looked up then.
    itemFolders.clear();
    DeleteAllItems();

    if (const wchar_t* loading = GetLoadingText(doc->loadState)) {
        InsertItem(loading, 0, 0);
    } else {
        const std::vector<FolderTreeNode> nodes = BuildFolderTreeNodes(doc->plan);
        std::vector<HTREEITEM> items(nodes.size(), nullptr);
        for (size_t i = 0; i < nodes.size(); ++i) {
            const FolderTreeNode& node = nodes[i];
            const HTREEITEM parent = node.parent >= 0 ? items[static_cast<size_t>(node.parent)] : TVI_ROOT;
            items[i] = InsertItem(node.text, 0, 0, parent ? parent : TVI_ROOT, TVI_LAST);
            if (items[i] && node.isFolder) itemFolders[items[i]] = {node.rootId, node.relativePath};
        }
        if (!items.empty() && items.front()) Expand(items.front(), TVE_EXPAND);
        // The document's folder is selected again: found in creation order, so that the first
        // of equal items wins.
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (items[i] && nodes[i].isFolder && nodes[i].rootId == doc->currentRootId &&
                nodes[i].relativePath == doc->currentFolderPath) {
                SelectItem(items[i]);
                break;
            }
        }
    }

    m_rebuilding = false;
    SendMessage(WM_SETREDRAW, TRUE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
}

void CFolderTreeView::OnSelChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (m_rebuilding) return;
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    CString rootId, relativePath;
    if (!GetItemFolder(tree->itemNew.hItem, rootId, relativePath)) return;
    if (CZelborinDoc* doc = GetZelborinDoc()) doc->SetCurrentFolder(rootId, relativePath);
}

void CFolderTreeView::OnBeginDrag(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* tree = reinterpret_cast<const NMTREEVIEWW*>(header);
    CString rootId, relativePath;
    // The dragged item need not be the selected one, so it is taken from the notification. A
    // watched root has an empty path and cannot be dragged.
    if (!GetItemFolder(tree->itemNew.hItem, rootId, relativePath) || relativePath.IsEmpty()) return;
    CZelborinDoc* doc = GetZelborinDoc();
    if (!doc || doc->plan.currentSnapshotId.IsEmpty() || doc->plan.repositoryFolder.IsEmpty()) return;

    // A stand-alone entry naming just the folder, in the form the file list passes for its
    // selected rows. The folder's parent serves as the current folder of the drag.
    SnapshotEntry folder;
    folder.rootId = rootId;
    folder.relativePath = relativePath;
    folder.type = L"directory";
    std::vector<SnapshotDrag::DragFile> files;
    SnapshotDrag::CollectDragFiles(doc->plan.entries, doc->plan.deletedEntries, {folder}, rootId,
                                   GetParentPath(relativePath), false, files);
    if (!files.empty()) SnapshotDrag::StartDrag(files, SnapshotDrag::GetObjectStoreFolder(doc->plan.repositoryFolder));
}
