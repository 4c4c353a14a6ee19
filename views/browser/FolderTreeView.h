// The folder tree of the browsed snapshot: the open plan, its watched roots and every folder of
// the loaded snapshot. Selecting a folder makes it the document's current folder (which the
// file list shows); dragging a folder copies it with everything below it into the shell. The
// items are built again only when what they show changed, so the folders the user opened stay
// open while the snapshot list reloads.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <optional>
#include <utility>

#include "framework/FwCtrlView.h"
#include "framework/FwImageList.h"
#include "framework/FwString.h"
#include "views/browser/BrowserModel.h"

class CZelborinDoc;

class CFolderTreeView : public CTreeView {
public:
    CFolderTreeView() = default;
    ~CFolderTreeView() override = default;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
    const MessageTable* GetMessageTable() const override;

    // Rebuilds every item from the document (the loading item while a load runs).
    void RebuildTree();

    // The (root id, relative path) an item shows; false for the plan's item and a loading item.
    bool GetItemFolder(HTREEITEM item, CString& rootId, CString& relativePath) const;

    void OnSelChanged(NMHDR* header, LRESULT* result);
    void OnBeginDrag(NMHDR* header, LRESULT* result);

private:
    CZelborinDoc* GetZelborinDoc() const;

    CImageList m_images;
    std::map<HTREEITEM, std::pair<CString, CString>> itemFolders;
    // Selection changes while the items are deleted and inserted are the rebuild's own.
    bool m_rebuilding = false;
    // What the items were last built from.
    std::optional<FolderTreeSource> m_builtSource;
};
