// The file list: filling it from the document, selection, sorting, colours, the context menu,
// the double-click and the drag-out. The live compare is in FileListLiveCompare.cpp, the export
// of one item in FileListExport.cpp.
#include "views/browser/FileListView.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/Paths.h"
#include "framework/FwApp.h"
#include "resources/resource.h"
#include "views/DrawingHelpers.h"
#include "views/browser/BrowserPane.h"
#include "views/browser/BrowserTheme.h"
#include "views/browser/SnapshotDrag.h"

namespace {

// One column of the header. Its place in kColumns is also the sub-item index, so the order there
// has to agree with the cells InsertRow writes.
struct ColumnSpec {
    const wchar_t* heading;
    int width;  // pixels at any DPI
};
// The index of a column serves three times: InsertRow puts path, type and status at 1, 2 and 3,
// OnColumnClick stores the clicked index as sortColumn, and SortRows gets it from there. Moving a
// column here means changing those too.
constexpr ColumnSpec kColumns[kListColumnCount] = {{L"Name", 160}, {L"Path", 290}, {L"Type", 110}, {L"Status", 180}};

}  // namespace

CFileListView::~CFileListView() {
    // A compare still running finishes, finds no window and frees its answer.
    compareCancel.reset();
}

const MessageTable* CFileListView::GetMessageTable() const {
    static const MessageTable table(CListView::GetMessageTable(), {
        MapNotifyReflect(NM_DBLCLK, &CFileListView::OnDoubleClick),
        MapNotifyReflect(LVN_GETDISPINFOW, &CFileListView::OnGetDispInfo),
        MapNotifyReflect(LVN_ITEMCHANGED, &CFileListView::OnItemChanged),
        MapNotifyReflect(LVN_ODSTATECHANGED, &CFileListView::OnRangeStateChanged),
        MapNotifyReflect(NM_CUSTOMDRAW, &CFileListView::OnCustomDraw),
        MapNotifyReflect(LVN_COLUMNCLICK, &CFileListView::OnColumnClick),
        MapNotifyReflect(LVN_BEGINDRAG, &CFileListView::OnBeginDrag),
        MapMessage(WM_CONTEXTMENU, &CFileListView::OnContextMenu),
        MapMessage(WM_LIVE_COMPARE_READY, &CFileListView::OnLiveCompareReady),
        MapMessage(WM_DESTROY, &CFileListView::OnDestroy),
        // Reaches the list while it is the active view; the view options live on the document.
        MapCommand(ID_RESTORE_ITEM, &CFileListView::OnRestoreItem),
    });
    return &table;
}

// Null when the view has no document or one of another class; callers test for it before they
// touch the plan.
CZelborinDoc* CFileListView::GetZelborinDoc() const { return dynamic_cast<CZelborinDoc*>(GetDocument()); }

CFileListView* CFileListView::FromDocument(CDocument* document) {
    if (!document) return nullptr;
    for (CView* view : document->GetViews()) {
        if (auto* list = dynamic_cast<CFileListView*>(view)) return list;
    }
    return nullptr;
}

BOOL CFileListView::PreCreateWindow(CREATESTRUCTW& cs) {
    PrepareBrowserPaneStyle(cs);
    // A virtual list: the style can only be given at creation.
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA;
    return CListView::PreCreateWindow(cs);
}

void CFileListView::OnInitialUpdate() {
    CListView::OnInitialUpdate();
    ModifyStyle(LVS_TYPEMASK, LVS_REPORT | LVS_SHOWSELALWAYS);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    if (!m_images.GetSafeHandle()) {
        const int size = ScaleToSystemDpi(16);
        if (m_images.Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 1)) {
            AddShellStockIcon(m_images, SIID_FOLDER);
            AddShellStockIcon(m_images, SIID_DOCNOASSOC);
        }
    }
    SetImageList(m_images.GetSafeHandle(), LVSIL_SMALL);
    if (GetColumnCount() == 0) {
        for (int i = 0; i < kListColumnCount; ++i) InsertColumn(i, kColumns[i].heading, LVCFMT_LEFT, kColumns[i].width);
        UpdateSortArrows();
    }
    Populate();
}

void CFileListView::OnUpdate(CView*, LPARAM hint, CObject*) {
    // The list is where the selection comes from.
    const UpdateHint kind = static_cast<UpdateHint>(hint);
    if (kind == UpdateHint::Selection) return;
    // The snapshot list reloaded, the timeline's selection changed, a load ended as it began:
    // the rows stay as they are. The other hints ask for the rows anew (the view options also
    // for another look at the disk).
    const bool mayBeUnchanged =
        kind == UpdateHint::Snapshot || kind == UpdateHint::LoadState || kind == UpdateHint::Catalog;
    if (mayBeUnchanged && m_shownSource && m_shownSortColumn == sortColumn && m_shownSortAscending == sortAscending) {
        if (CZelborinDoc* doc = GetZelborinDoc(); doc && *m_shownSource == ListSource::Of(*doc)) return;
    }
    Populate();
}

// Item numbers and indexes into rows are the same, which holds because both are emptied and filled
// together. An index of -1, as GetNextItem returns when it finds nothing, gives null. The pointer
// is good until rows next changes.
const SnapshotEntry* CFileListView::EntryAt(int item) const {
    if (showingMessage || item < 0 || static_cast<size_t>(item) >= rows.size()) return nullptr;
    return &rows[static_cast<size_t>(item)];
}

ListCells CFileListView::CellsOf(int item) const {
    if (item < 0) return ListCells();
    const size_t index = static_cast<size_t>(item);
    if (!m_textRows.empty()) return index < m_textRows.size() ? m_textRows[index] : ListCells();
    if (index >= rows.size()) return ListCells();
    if (rows[index].type == L"parent") {
        ListCells parent;
        parent.name = L"..";
        return parent;
    }
    return GetEntryCells(rows[index]);
}

void CFileListView::OnGetDispInfo(NMHDR* header, LRESULT* result) {
    *result = 0;
    LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(header)->item;
    const ListCells cells = CellsOf(item.iItem);
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        const CString* texts[kListColumnCount] = {&cells.name, &cells.path, &cells.type, &cells.status};
        const CString* text = item.iSubItem >= 0 && item.iSubItem < kListColumnCount ? texts[item.iSubItem] : nullptr;
        ::lstrcpynW(item.pszText, text ? text->GetString() : L"", item.cchTextMax);
    }
    if (item.mask & LVIF_IMAGE) item.iImage = cells.image;
}

// ---- Filling ---------------------------------------------------------------------------------

void CFileListView::BeginRefill() {
    m_refilling = true;
    SendMessage(WM_SETREDRAW, FALSE);
    DeleteAllItems();
    rows.clear();
    m_textRows.clear();
    showingMessage = false;
}

void CFileListView::SetItemCountFromRows() {
    const size_t count = m_textRows.empty() ? rows.size() : m_textRows.size();
    SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
}

// Turning redrawing on does not paint what changed meanwhile, so a repaint is asked for here. With
// erase the background is cleared and painting waits for the next paint message; without it the
// list is painted at once over the old picture, which flickers less.
void CFileListView::EndRefill(bool erase) {
    m_refilling = false;
    SendMessage(WM_SETREDRAW, TRUE);
    if (erase) Invalidate(TRUE);
    else ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_UPDATENOW);
}

void CFileListView::ShowMessageRow(const CString& text) {
    showingMessage = true;
    ListCells row;
    row.name = text;
    row.image = I_IMAGENONE;
    m_textRows.push_back(row);
    SetItemCountFromRows();
}

void CFileListView::Populate() {
    CZelborinDoc* doc = GetZelborinDoc();
    if (!doc || !IsWindow()) return;

    // Both keys are taken before anything is deleted: the control may report the deselection
    // while its items go, and the document's selected item must survive the rebuild.
    EntryKey top;
    if (const SnapshotEntry* entry = EntryAt(GetTopIndex())) top = EntryKey::Of(*entry);
    const EntryKey selected = {doc->selectedItemRootId, doc->selectedItemPath, doc->selectedItemType};
    m_shownSource = ListSource::Of(*doc);
    m_shownSortColumn = sortColumn;
    m_shownSortAscending = sortAscending;

    const auto noLiveCompare = [this] {
        // A compare still running must not replace what this rebuild shows.
        ++compareGeneration;
        if (compareCancel) compareCancel->store(true);
    };

    if (const wchar_t* loading = GetLoadingText(doc->loadState)) {
        noLiveCompare();
        BeginRefill();
        ShowMessageRow(loading);
        EndRefill(true);
        return;
    }

    if (doc->plan.currentSnapshotId.IsEmpty()) {
        noLiveCompare();
        BeginRefill();
        for (const WatchedRoot& root : doc->plan.watchedRoots) m_textRows.push_back(GetWatchedRootCells(root));
        SetItemCountFromRows();
        m_refilling = false;
        SyncSelectedItem();
        EndRefill(false);
        return;
    }

    const ListOptions options = ListOptions::Of(*doc);
    std::vector<SnapshotEntry> candidates =
        CollectListCandidates(doc->plan, doc->currentRootId, doc->currentFolderPath, options);
    if (options.Live()) {
        StartLiveCompare(doc->plan, doc->currentRootId, doc->currentFolderPath, std::move(candidates), selected, top);
        return;
    }
    noLiveCompare();
    ShowRows(std::move(candidates), selected, top, options.Flat(), false);
}

void CFileListView::FillRows(std::vector<SnapshotEntry> list, const EntryKey& selected, const EntryKey& top, bool flat,
                             bool truncated) {
    m_shownSource.reset();
    ShowRows(std::move(list), selected, top, flat, truncated);
}

void CFileListView::ShowRows(std::vector<SnapshotEntry> list, const EntryKey& selected, const EntryKey& top, bool flat,
                             bool truncated) {
    if (!IsWindow()) return;
    CZelborinDoc* doc = GetZelborinDoc();
    BeginRefill();

    const CString tooMany = GetTooManyRowsMessage(list.size(), flat, truncated);
    if (!tooMany.IsEmpty()) {
        ShowMessageRow(tooMany);
        EndRefill(false);
        return;
    }

    SortRows(list, sortColumn, sortAscending);
    rows.reserve(list.size() + 1);
    if (doc && !doc->currentFolderPath.IsEmpty()) rows.push_back(MakeParentRow(doc->currentRootId));
    int selectedItem = -1;
    int topItem = -1;
    for (SnapshotEntry& entry : list) {
        const int index = static_cast<int>(rows.size());
        if (selected.Matches(entry)) selectedItem = index;
        if (top.Matches(entry)) topItem = index;
        rows.push_back(std::move(entry));
    }
    SetItemCountFromRows();
    if (selectedItem >= 0) SetItemState(selectedItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (topItem >= 0) EnsureVisible(topItem, FALSE);

    m_refilling = false;
    if (doc && !showingMessage) SyncSelectedItem();
    EndRefill(false);
}

// ---- Selection -------------------------------------------------------------------------------

std::optional<SnapshotEntry> CFileListView::GetSelectedEntry() const {
    // Returns a copy, so the caller's entry survives a rebuild that clears rows. Unlike
    // GetSelectedEntries, this can be the ".." row, with type "parent".
    if (const SnapshotEntry* entry = EntryAt(GetNextItem(-1, LVNI_SELECTED))) return *entry;
    return std::nullopt;
}

std::vector<SnapshotEntry> CFileListView::GetSelectedEntries() const {
    std::vector<SnapshotEntry> selection;
    for (int item = GetNextItem(-1, LVNI_SELECTED); item >= 0; item = GetNextItem(item, LVNI_SELECTED)) {
        const SnapshotEntry* entry = EntryAt(item);
        if (entry && entry->type != L"parent") selection.push_back(*entry);
    }
    return selection;
}

void CFileListView::SyncSelectedItem() {
    CZelborinDoc* doc = GetZelborinDoc();
    if (!doc || showingMessage) return;
    const std::optional<SnapshotEntry> entry = GetSelectedEntry();
    if (entry && entry->type == L"file") {
        // An unchanged key ends here without a notification, so a rebuild that finds the same file
        // again does not disturb the other views.
        if (doc->selectedItemRootId == entry->rootId && doc->selectedItemPath == entry->relativePath &&
            doc->selectedItemType == entry->type)
            return;
        doc->selectedItemRootId = entry->rootId;
        doc->selectedItemPath = entry->relativePath;
        doc->selectedItemType = entry->type;
        doc->NotifyViews(UpdateHint::Selection);
        return;
    }
    // Whoever follows the selected file (the diff window, the timeline's marks) must hear that
    // it is no longer selected.
    const bool hadItem = !doc->selectedItemRootId.IsEmpty() || !doc->selectedItemPath.IsEmpty() ||
                         !doc->selectedItemType.IsEmpty();
    // hadItem has to be worked out before this call, which empties the fields it looks at.
    doc->ClearSelectedItem();
    if (hadItem) doc->NotifyViews(UpdateHint::Selection);
}

void CFileListView::OnItemChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (m_refilling) return;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if (!(change->uChanged & LVIF_STATE)) return;
    // A virtual list reports a change of every item at once as item -1, without the old states.
    if (change->iItem < 0 || ((change->uOldState ^ change->uNewState) & LVIS_SELECTED)) SyncSelectedItem();
}

void CFileListView::OnRangeStateChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    if (m_refilling) return;
    // A range of rows (Shift+click) selected at once.
    const auto* change = reinterpret_cast<const NMLVODSTATECHANGE*>(header);
    if ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) SyncSelectedItem();
}

// ---- Activation ------------------------------------------------------------------------------

void CFileListView::OnDoubleClick(NMHDR*, LRESULT* result) {
    *result = 0;
    ActivateSelectedRow();
}

// Works on the first selected row, whichever way it was reached, and lets the entry's type decide.
// Plan level rows have no entry and stop at the second test.
void CFileListView::ActivateSelectedRow() {
    CZelborinDoc* doc = GetZelborinDoc();
    if (showingMessage || !doc) return;
    const std::optional<SnapshotEntry> entry = GetSelectedEntry();
    if (!entry) return;
    if (entry->type == L"file") {
        // The diff compares the document's selected file, which the selection has just set,
        // with the file on disk.
        theApp.DiffSelectedFile(DiffMode::CurrentDisk);
    } else if (entry->type == L"directory") {
        if (entry->status == L"deleted") RestoreSelectedItem();
        else doc->SetCurrentFolder(entry->rootId, entry->relativePath);
    } else if (entry->type == L"parent") {
        // The target comes from the document's current folder, not from the ".." entry.
        if (!doc->currentFolderPath.IsEmpty())
            doc->SetCurrentFolder(doc->currentRootId, GetParentPath(doc->currentFolderPath));
    }
}

void CFileListView::OnRestoreItem() { RestoreSelectedItem(); }

// ---- Colours and sorting ---------------------------------------------------------------------

void CFileListView::OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // The control asks stage by stage, and this answer decides which stages follow. Without the
    // item flag no row would get its colours; the call after painting is requested just for a
    // message row, which PaintMessageRow then covers.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW | (showingMessage ? CDRF_NOTIFYPOSTPAINT : 0);
        return;
    }
    if (draw->nmcd.dwDrawStage == CDDS_POSTPAINT) {
        if (showingMessage) PaintMessageRow(draw->nmcd.hdc);
        return;
    }
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return;
    if (showingMessage) {
        draw->clrText = BrowserTheme::kMessageRow.text;
        draw->clrTextBk = BrowserTheme::kMessageRow.background;
    } else if (const SnapshotEntry* entry = EntryAt(static_cast<int>(draw->nmcd.dwItemSpec))) {
        // Rows without an entry, such as the watched roots, do not get here and keep the control's
        // default colours.
        const StatusColors colors = BrowserTheme::ForStatus(entry->status);
        draw->clrText = colors.text;
        draw->clrTextBk = colors.background;
    }
}

void CFileListView::PaintMessageRow(HDC dc) {
    // The control cuts an item's text at the first column's edge, and a message row's sentence
    // is longer than that: once the control has painted, the row is painted again as one line
    // across the whole width, in the message row's colours.
    RECT row, label, client;
    // The bounds give the area to fill; the label gives the left edge where the text starts.
    if (!dc || GetItemCount() < 1 || !GetItemRect(0, &row, LVIR_BOUNDS) || !GetItemRect(0, &label, LVIR_LABEL)) return;
    GetClientRect(&client);
    // The columns add up to 740 pixels at their first widths. In a client area of 1000 the row is
    // widened to 1000; in one of 500 it stays 740.
    row.right = (std::max)(row.right, client.right);
    --row.bottom;  // the grid line below the row stays
    const HBRUSH background = ::CreateSolidBrush(BrowserTheme::kMessageRow.background);
    ::FillRect(dc, &row, background);
    ::DeleteObject(background);

    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The device context is the control's, so font, background mode and text colour are put back
    // at the end.
    const HGDIOBJ oldFont = ::SelectObject(dc, font);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, BrowserTheme::kMessageRow.text);
    RECT text = {label.left + ScaleToSystemDpi(2), row.top, row.right - ScaleToSystemDpi(2), row.bottom};
    const CString sentence = GetItemText(0, 0);
    ::DrawTextW(dc, sentence.GetString(), sentence.GetLength(), &text,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
    ::SelectObject(dc, oldFont);
}

void CFileListView::OnColumnClick(NMHDR* header, LRESULT* result) {
    *result = 0;
    const int column = reinterpret_cast<const NMLISTVIEW*>(header)->iSubItem;
    if (column < 0 || column >= kListColumnCount) return;
    // A second click on the same column turns the order round; another column starts ascending.
    if (column == sortColumn) {
        sortAscending = !sortAscending;
    } else {
        sortColumn = column;
        sortAscending = true;
    }
    UpdateSortArrows();
    // Sorting happens in FillRows, so a click collects everything anew. With the live option on,
    // it also queues a new compare with the disk.
    Populate();
}

void CFileListView::UpdateSortArrows() {
    const int count = GetColumnCount();
    for (int i = 0; i < count; ++i) {
        // Both arrow bits are cleared on every column first, so the column sorted before loses its
        // arrow while its alignment stays.
        int format = GetColumnFormat(i) & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == sortColumn) format |= sortAscending ? HDF_SORTUP : HDF_SORTDOWN;
        SetColumnFormat(i, format);
    }
}

// ---- Context menu and drag -------------------------------------------------------------------

HMENU CFileListView::BuildContextMenu() const {
    HMENU root = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_FILE_LIST_CONTEXT));
    if (!root) return nullptr;
    // The popup must be taken out of the loaded menu before that is destroyed, since destroying a
    // menu destroys its submenus as well.
    HMENU popup = ::GetSubMenu(root, 0);
    ::RemoveMenu(root, 0, MF_BYPOSITION);
    ::DestroyMenu(root);
    if (!popup) return nullptr;

    // Positions in the resource: 0-2 the restore items and their separator, 3-5 the diff items
    // and theirs, then the three view options.
    const std::optional<SnapshotEntry> entry = GetSelectedEntry();
    const int removeFrom = !entry ? 0 : (entry->type != L"file" ? 3 : 6);
    // Deletes at the same position each time, because the later items move up. With no entry,
    // position 0 goes six times; for a folder, position 3 goes three times; for a file the loop
    // does not run.
    for (int i = removeFrom; i < 6; ++i) ::DeleteMenu(popup, static_cast<UINT>(removeFrom), MF_BYPOSITION);

    const CZelborinDoc* doc = GetZelborinDoc();
    // Finds items by command id, so the deletions above do not matter.
    const auto check = [popup](UINT id, bool on) { ::CheckMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); };
    check(ID_VIEW_CHANGES_VS_PREVIOUS, doc && doc->changesVsPrevious);
    check(ID_VIEW_CHANGES_VS_SOURCE, doc && doc->changesVsSource);
    check(ID_VIEW_SHOW_DELETED, doc && doc->showDeleted);
    return popup;
}

LRESULT CFileListView::OnContextMenu(WPARAM, LPARAM lParam) {
    // Read as signed numbers, since a monitor left of or above the main one has negative
    // coordinates.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (point.x == -1 && point.y == -1) {
        // From the keyboard: at the first selected item's label.
        const int item = GetNextItem(-1, LVNI_SELECTED);
        RECT label;
        // Without a selected row the keyboard opens no menu, whereas a right-click on empty space
        // still offers the view options.
        if (item < 0 || !GetItemRect(item, &label, LVIR_LABEL)) return 0;
        point = {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
        ::ClientToScreen(m_hWnd, &point);
    }
    HMENU menu = BuildContextMenu();
    if (!menu) return 0;
    // Owned by the main window, so the chosen command takes the frame's routing.
    CWnd* main = AfxGetMainWnd();
    HWND owner = main && main->IsWindow() ? main->m_hWnd : m_hWnd;
    ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, 0, owner, nullptr);
    ::DestroyMenu(menu);
    return 0;
}

void CFileListView::OnBeginDrag(NMHDR*, LRESULT* result) {
    *result = 0;
    CZelborinDoc* doc = GetZelborinDoc();
    if (showingMessage || !doc) return;
    const std::vector<SnapshotEntry> selection = GetSelectedEntries();
    // Dragged contents are read from the repository's object store, so a snapshot and a repository
    // folder are both needed.
    if (selection.empty() || doc->plan.currentSnapshotId.IsEmpty() || doc->plan.repositoryFolder.IsEmpty()) return;
    // A flat list puts files of different folders side by side: they land side by side too.
    const bool leafNames = doc->changesVsSource || doc->changesVsPrevious;
    std::vector<SnapshotDrag::DragFile> files;
    SnapshotDrag::CollectDragFiles(doc->plan.entries, doc->plan.deletedEntries, selection, doc->currentRootId,
                                   doc->currentFolderPath, leafNames, files);
    if (!files.empty()) SnapshotDrag::StartDrag(files, SnapshotDrag::GetObjectStoreFolder(doc->plan.repositoryFolder));
}

// ---- Window end ------------------------------------------------------------------------------

LRESULT CFileListView::OnDestroy(WPARAM, LPARAM) {
    // Answers still queued would go with the window unread: free them here.
    MSG msg;
    // The filter takes this one message for this one window and leaves the rest of the queue
    // alone. Each message taken out hands over its result, which OnLiveCompareReady would
    // otherwise have deleted.
    while (::PeekMessageW(&msg, m_hWnd, WM_LIVE_COMPARE_READY, WM_LIVE_COMPARE_READY, PM_REMOVE))
        delete reinterpret_cast<LiveCompareJobResult*>(msg.lParam);
    compareCancel.reset();
    return Default();
}
