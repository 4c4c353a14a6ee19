// The file list of the browsed snapshot's current folder: each item with its status colours,
// sortable by column, with the ".." row below a root's top. The view options turn it into a flat
// list of changes against the previous snapshot or against the live folder (compared on the
// read queue). From here a folder is opened, a file's diff is asked for, items are dragged into
// the shell and one item is exported or restored; the restore commands read its selection.
// The control holds no texts of its own (a virtual list): it asks for the cells of the rows it
// draws, so a folder of 100,000 files shows at once, and a document hint that leaves the rows
// as they are refills nothing.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/TaskQueue.h"
#include "framework/FwCtrlView.h"
#include "framework/FwImageList.h"
#include "framework/FwString.h"
#include "views/browser/BrowserModel.h"

class CZelborinDoc;

// The answer of one live compare, posted to the list's window with WM_LIVE_COMPARE_READY (lParam;
// the message owns it).
struct LiveCompareJobResult {
    int generation = 0;
    bool flat = true;
    bool ok = false;         // the compare ran; else error holds its sentence
    bool truncated = false;  // the engine stopped at its row limit
    std::vector<SnapshotEntry> rows;
    CString error;
    EntryKey selected;
    EntryKey top;
};

class CFileListView : public CListView {
public:
    CFileListView() = default;
    ~CFileListView() override;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
    const MessageTable* GetMessageTable() const override;

    // The file list among the document's views, or null.
    static CFileListView* FromDocument(CDocument* document);

    // Rebuilds the list from the document.
    void Populate();
    // Shows prepared entries, sorted, keeping the selected item and the topmost entry in place
    // (rows that are not the document's: the next hint rebuilds from the document).
    void FillRows(std::vector<SnapshotEntry> list, const EntryKey& selected, const EntryKey& top, bool flat,
                  bool truncated);
    // The entry of the first selected item; none when nothing is selected or it is a message row
    // or a watched root of the plan level.
    std::optional<SnapshotEntry> GetSelectedEntry() const;
    // The entries of all selected items in list order, without the ".." row.
    std::vector<SnapshotEntry> GetSelectedEntries() const;
    // Exports the selected item (or restores it when it is a deleted one) to a place the user
    // picks; true when something was written.
    bool RestoreSelectedItem();
    // Copies the selected file to the document's selected item (a folder or nothing clears it).
    void SyncSelectedItem();
    // Double-click: opens a folder, goes up, asks for a file's diff, restores a deleted folder.
    void ActivateSelectedRow();
    // The popup of the context menu for the selected entry (none: only the view options); the
    // caller destroys it.
    HMENU BuildContextMenu() const;

    // Queues the compare of the candidates with the live folder (the waiting row meanwhile).
    void StartLiveCompare(const BackupPlan& plan, const CString& rootId, const CString& folderPath,
                          std::vector<SnapshotEntry> candidates, const EntryKey& selected, const EntryKey& top);

    // What the list shows now (tests and the views that follow it).
    const std::vector<SnapshotEntry>& GetRows() const { return rows; }
    bool IsShowingMessage() const { return showingMessage; }
    int GetSortColumn() const { return sortColumn; }
    bool IsSortAscending() const { return sortAscending; }
    int GetCompareGeneration() const { return compareGeneration; }
    // The entry behind a list item; null for message rows and the plan level's roots.
    const SnapshotEntry* EntryAt(int item) const;

    void OnDoubleClick(NMHDR* header, LRESULT* result);
    void OnGetDispInfo(NMHDR* header, LRESULT* result);
    void OnItemChanged(NMHDR* header, LRESULT* result);
    void OnRangeStateChanged(NMHDR* header, LRESULT* result);
    void OnCustomDraw(NMHDR* header, LRESULT* result);
    void OnColumnClick(NMHDR* header, LRESULT* result);
    void OnBeginDrag(NMHDR* header, LRESULT* result);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnLiveCompareReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    void OnRestoreItem();
    void UpdateSortArrows();

private:
    CZelborinDoc* GetZelborinDoc() const;
    // Empties the control and rows with redrawing off; item changes are not reported meanwhile.
    void BeginRefill();
    void EndRefill(bool erase);
    // Gives the control its number of items: the rows, or the text rows.
    void SetItemCountFromRows();
    void ShowMessageRow(const CString& text);
    void PaintMessageRow(HDC dc);
    void ShowRows(std::vector<SnapshotEntry> list, const EntryKey& selected, const EntryKey& top, bool flat,
                  bool truncated);
    // The cells of one list item, as the control asks for them.
    ListCells CellsOf(int item) const;
    bool ExportFolder(CZelborinDoc& doc, const SnapshotEntry& entry, const CString& name, const CString& suffix,
                      bool deleted);
    bool ExportFile(CZelborinDoc& doc, const SnapshotEntry& entry, const CString& name, const CString& suffix,
                    bool deleted);

    int sortColumn = 0;
    bool sortAscending = true;
    CImageList m_images;
    std::vector<SnapshotEntry> rows;
    // The items that stand for no entry: the one message row, or the plan level's watched roots.
    std::vector<ListCells> m_textRows;
    bool showingMessage = false;
    // What the last rebuild from the document showed (with the sort order it used); none after
    // rows were put in from outside.
    std::optional<ListSource> m_shownSource;
    int m_shownSortColumn = -1;
    bool m_shownSortAscending = true;
    int compareGeneration = 0;
    CancelToken compareCancel;
    bool m_refilling = false;
};
