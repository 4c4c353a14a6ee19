/*
 * Connects the timeline pane to its document: it creates the toolbar, repaints, navigates, runs
 * the context menu and shows the history of the selected file. The model and geometry are built
 * afresh from the document and the window whenever they are needed, while view mode, range and
 * scroll persist in state. OnDraw corrects that state and stores the rectangles it painted, which
 * the mouse handlers and the context menu then test against. Document changes arrive through
 * OnUpdate, whose hint decides how much is refreshed. File history comes from a cache or from a
 * queued task that answers with a posted message, and stale answers are told apart by a generation
 * number.
 */
#include "views/timeline/TimelinePaneView.h"

#include <windowsx.h>
#include <gdiplus.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "framework/FwFrame.h"
#include "resource.h"
#include "views/DrawingHelpers.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelinePainter.h"
#include "views/timeline/TimelineTime.h"

namespace {

// Takes the place of TrackPopupMenu in OnContextMenu when set; null means the real menu. One value
// serves every pane in the process.
CTimelinePaneView::MenuTracker g_menuTracker = nullptr;

bool InRect(const RECT& r, POINT p) { return !::IsRectEmpty(&r) && ::PtInRect(&r, p); }

POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// StartFileHistoryJob compares these lists element by element, so a snapshot added, removed or
// moved counts as a change.
std::vector<CString> SnapshotIds(const std::vector<SnapshotSummary>& snapshots) {
    std::vector<CString> ids;
    ids.reserve(snapshots.size());
    for (const SnapshotSummary& s : snapshots) ids.push_back(s.id);
    return ids;
}

}  // namespace

CTimelinePaneView::~CTimelinePaneView() = default;

void CTimelinePaneView::SetMenuTracker(MenuTracker tracker) { g_menuTracker = tracker; }

const MessageTable* CTimelinePaneView::GetMessageTable() const {
    // Built on the first call and shared by all panes; being static, it outlives every pointer
    // returned. The CView table is passed in as the base.
    static const MessageTable table(CView::GetMessageTable(), {
        MapMessage(WM_CREATE, &CTimelinePaneView::OnCreate),
        MapMessage(WM_SIZE, &CTimelinePaneView::OnSize),
        MapEraseBkgndNoErase(),
        MapMessage(WM_LBUTTONDOWN, &CTimelinePaneView::OnLButtonDown),
        MapMessage(WM_LBUTTONUP, &CTimelinePaneView::OnLButtonUp),
        MapMessage(WM_MOUSEMOVE, &CTimelinePaneView::OnMouseMove),
        MapMessage(WM_MOUSELEAVE, &CTimelinePaneView::OnMouseLeave),
        MapMessage(WM_MOUSEWHEEL, &CTimelinePaneView::OnMouseWheel),
        MapMessage(WM_LBUTTONDBLCLK, &CTimelinePaneView::OnLButtonDblClk),
        MapMessage(WM_CAPTURECHANGED, &CTimelinePaneView::OnCaptureChanged),
        MapMessage(WM_SETCURSOR, &CTimelinePaneView::OnSetCursor),
        MapMessage(WM_TIMER, &CTimelinePaneView::OnTimer),
        MapMessage(WM_DESTROY, &CTimelinePaneView::OnDestroy),
        MapCommand(ID_TIMELINE_FULL_RANGE, &CTimelinePaneView::OnFullRange),
        MapCommand(ID_TIMELINE_FIRST_SNAPSHOT, &CTimelinePaneView::OnFirstSnapshot),
        MapCommand(ID_TIMELINE_PREVIOUS_SNAPSHOT, &CTimelinePaneView::OnPreviousSnapshot),
        MapCommand(ID_TIMELINE_NEXT_SNAPSHOT, &CTimelinePaneView::OnNextSnapshot),
        MapCommand(ID_TIMELINE_LAST_SNAPSHOT, &CTimelinePaneView::OnLastSnapshot),
        MapCommand(ID_TIMELINE_CHANGE_VIEW, &CTimelinePaneView::OnChangeView),
        MapCommand(ID_DIFF_WITH_CURRENT_FILE, &CTimelinePaneView::OnDiffWithCurrentFile),
        MapCommand(ID_BACKUP_RENAME_SNAPSHOT, &CTimelinePaneView::OnRenameSnapshot),
        MapCommand(ID_TIMELINE_HELP, &CTimelinePaneView::OnHelp),
        MapMessage(WM_CONTEXTMENU, &CTimelinePaneView::OnContextMenu),
        MapUpdateCommandRange(ID_TIMELINE_FULL_RANGE, ID_TIMELINE_CHANGE_VIEW, &CTimelinePaneView::OnUpdateTimelineCommand),
        MapMessage(WM_FILE_HISTORY_READY, &CTimelinePaneView::OnFileHistoryReady),
        MapMessage(WM_PRINTCLIENT, &CTimelinePaneView::OnPrintClient),
    });
    return &table;
}

// Null when the pane has no document or one of another type, which is why callers test the result
// before using it.
CZelborinDoc* CTimelinePaneView::GetZelborinDocument() const { return dynamic_cast<CZelborinDoc*>(GetDocument()); }

// ---- Geometry and model ---------------------------------------------------------------------

int CTimelinePaneView::ToolbarBottom() const {
    // With no toolbar the answer is -1, which lies above the client area, so
    // InvalidateTimelineArea then covers the pane from its top.
    if (!m_hWnd || !toolbar.IsWindow()) return -1;
    RECT r;
    // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points to get
    // the bottom edge in this pane's client coordinates.
    toolbar.GetWindowRect(&r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r.bottom;
}

void CTimelinePaneView::PlaceToolbar(int width) {
    if (!toolbar.IsWindow()) return;
    // The height follows the toolbar's own DPI. Layout code gets the real bottom edge from
    // ToolbarBottom instead of working it out again, so the two cannot drift apart.
    const int height = ScaleForDpi(42, toolbar.GetWindowDpi());
    toolbar.SetWindowPos(nullptr, 0, 0, std::max(0, width), height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Rename and diff are carried out by the application, so their enabled state is asked of it too,
// but only after the base class has left the command unanswered.
bool CTimelinePaneView::OnUpdateCmdMsg(CCmdUI* ui) {
    if (CView::OnUpdateCmdMsg(ui)) return true;
    if (ui->m_nID == ID_BACKUP_RENAME_SNAPSHOT || ui->m_nID == ID_DIFF_WITH_CURRENT_FILE) {
        if (CWinApp* app = AfxGetApp()) return app->OnUpdateCmdMsg(ui);
    }
    return false;
}

// Turns a fixed table into toolbar items, in display order. Adding a button takes one row; a row
// with command 0 becomes a gap and leaves the button fields at their defaults.
std::vector<ToolbarItemSpec> BuildTimelineToolbarItems() {
    struct Row {
        int command;  // 0: a separator of this width
        int width;
        const wchar_t* icon;
        const wchar_t* title;
        const wchar_t* text;
    };
    static const Row kRows[] = {
        {ID_TIMELINE_FULL_RANGE, 0, L"zoomall", L"Full Range", L"Show the full timeline range."},
        {0, 10, nullptr, nullptr, nullptr},
        {ID_TIMELINE_FIRST_SNAPSHOT, 0, L"first", L"First Snapshot", L"Jump to the oldest snapshot."},
        {ID_TIMELINE_PREVIOUS_SNAPSHOT, 0, L"prev", L"Previous Snapshot", L"Select the previous older snapshot."},
        {ID_TIMELINE_NEXT_SNAPSHOT, 0, L"next", L"Next Snapshot", L"Select the next newer snapshot."},
        {ID_TIMELINE_LAST_SNAPSHOT, 0, L"last", L"Last Snapshot", L"Jump to the newest snapshot."},
        {0, 12, nullptr, nullptr, nullptr},
        {ID_TIMELINE_CHANGE_VIEW, 0, L"scale", L"Change View", L"Switch between different timeline views."},
        {0, 18, nullptr, nullptr, nullptr},
        {ID_VIEW_CHANGES_VS_PREVIOUS, 0, L"compare1", L"Show Changes vs Previous",
         L"Toggle the file list to show only items that differ from the previous snapshot."},
        {ID_VIEW_CHANGES_VS_SOURCE, 0, L"compare2", L"Show Changes vs Current Source",
         L"Toggle the file list to show only items that differ from the current source on disk."},
        {ID_DIFF_WITH_CURRENT_FILE, 0, L"diff", L"Diff With Current",
         L"Compare the selected snapshot file with the current file on disk."},
        {ID_BACKUP_RENAME_SNAPSHOT, 0, L"editname", L"Rename Snapshot", L"Rename the currently selected snapshot."},
        {0, 18, nullptr, nullptr, nullptr},
        {ID_TIMELINE_HELP, 0, L"help", L"Help", L"Open help for the timeline view."},
    };
    std::vector<ToolbarItemSpec> items;
    for (const Row& row : kRows) {
        ToolbarItemSpec item;
        if (row.command == 0) {
            item.kind = ToolbarItemKind::Separator;
            item.separatorWidth = row.width;
        } else {
            item.kind = ToolbarItemKind::Button;
            item.button.commandId = row.command;
            item.button.iconName = row.icon;
            item.button.imageSource = ToolbarImageSource::File;
            item.button.displayMode = ToolbarDisplayMode::IconOnly;
            item.button.tooltipTitle = row.title;
            item.button.tooltipText = row.text;
        }
        items.push_back(item);
    }
    return items;
}

// Measured anew on each call, so it cannot lag behind a resize. Without a window the client
// rectangle is empty.
TimelineGeometry CTimelinePaneView::GetGeometry() const {
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    return ComputeTimelineGeometry(client, GetSystemDpi(), ToolbarBottom());
}

// Each call builds a new model. A handler should keep one in a local while it works with an index,
// so that the hit test and the lookup speak of the same list. Without a document the model is
// empty.
TimelineModel CTimelinePaneView::GetModel() const {
    const CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return TimelineModel();
    return BuildTimelineModel(doc->plan.snapshots, doc->plan.currentSnapshotId, doc->selectedSnapshotIds);
}

// The :: reaches the free layout function; the bare name would find this member instead.
int CTimelinePaneView::GetVisibleSlotCount() const { return ::GetVisibleSlotCount(GetGeometry()); }

// Linear search for the first match. -1 means no document or an id that is not in the list.
int CTimelinePaneView::FindSnapshotIndex(const CString& id) const {
    const CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return -1;
    for (size_t i = 0; i < doc->plan.snapshots.size(); ++i)
        if (doc->plan.snapshots[i].id == id) return static_cast<int>(i);
    return -1;
}

int CTimelinePaneView::GetCurrentSnapshotIndex() const {
    const CZelborinDoc* doc = GetZelborinDocument();
    if (!doc || doc->plan.snapshots.empty()) return -1;
    const int index = FindSnapshotIndex(doc->plan.currentSnapshotId);
    // A current id missing from a list that has snapshots falls back to the first one, so -1 here
    // means there is nothing to point at. Callers that must notice a missing id use
    // FindSnapshotIndex.
    return index >= 0 ? index : 0;
}

void CTimelinePaneView::InvalidateTimelineArea() {
    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    // Keeps the toolbar strip out of the repaint: with a client height of 600 and the toolbar
    // ending at 42, rows 42 to 599 are invalidated.
    client.top = std::max<LONG>(client.top, ToolbarBottom());
    ::InvalidateRect(m_hWnd, &client, FALSE);
}

// ---- Creation and document updates -------------------------------------------------------------

LRESULT CTimelinePaneView::OnCreate(WPARAM, LPARAM) {
    // The base class has to finish its part first. Returning -1 from WM_CREATE makes the window
    // creation fail, and a toolbar that cannot be created ends it the same way.
    if (Default() == -1) return -1;
    // Keeps the pane's own painting from drawing over the toolbar, which is a child window.
    ModifyStyle(0, WS_CLIPCHILDREN);
    if (!toolbar.Create(this, IDC_TIMELINE_TOOLBAR)) return -1;
    toolbar.SetOwner(this);
    toolbar.ShowWindow(SW_SHOW);
    toolbar.SetHeight(42);
    toolbar.SetPadding(6);
    toolbar.SetTheme(0);
    toolbar.SetResourceFolder(L"resources");
    toolbar.SetResolveRelativeFolder(true);
    // The check marks of the view options follow the document whichever view is active.
    toolbar.SetCommandStateSource(this);
    toolbar.SetItems(BuildTimelineToolbarItems());
    // Comes last, when both the items and the source of their state are in place.
    toolbar.UpdateCommandUI();
    return 0;
}

LRESULT CTimelinePaneView::OnSize(WPARAM, LPARAM lParam) {
    Default();
    // The low word of lParam is the new client width.
    PlaceToolbar(LOWORD(lParam));
    // Every rectangle follows the size: what is still on screen from before is wrong.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return 0;
}

void CTimelinePaneView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    RefreshFileHistory();
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    PlaceToolbar(client.right - client.left);
}

void CTimelinePaneView::OnUpdate(CView*, LPARAM hint, CObject*) {
    const UpdateHint h = static_cast<UpdateHint>(hint);
    // The cache survives the other hints, so choosing another file can reuse manifests already
    // read. Only a full update discards them.
    if (h == UpdateHint::All) manifestCache.Clear();
    CZelborinDoc* doc = GetZelborinDocument();
    if (doc && m_hWnd) {
        const bool loading =
            doc->loadState == DocLoadState::LoadingCatalog || doc->loadState == DocLoadState::LoadingSnapshot;
        if (loading && !loadingTimerOn) {
            // The flag records whether the timer really started, so after a failed SetTimer the
            // next update during loading tries again.
            loadingTimerOn = SetTimer(kLoadingTimerId, kLoadingTimerMs) != 0;
        } else if (!loading && loadingTimerOn) {
            KillTimer(kLoadingTimerId);
            loadingTimerOn = false;
        }
    }
    // Stands before the early returns because a menu command may be waiting for a load, and news
    // of that load can come with a hint that returns below.
    if (doc) CheckPendingMenuCommand();
    if (h == UpdateHint::LoadState) {
        InvalidateTimelineArea();
        return;
    }
    if (h == UpdateHint::ViewOptions) {
        if (toolbar.IsWindow()) toolbar.UpdateCommandUI();
        return;
    }
    if (h == UpdateHint::Folder) {
        // A folder opened in the browser clears the selected file: its marks go too.
        RefreshFileHistory();
        if (toolbar.IsWindow()) toolbar.UpdateCommandUI();
        InvalidateTimelineArea();
        return;
    }
    if (doc) {
        // A catalog update brings the first snapshot into view, a full update the current one. An
        // empty list or an unknown current id leaves the view where it is.
        if (h == UpdateHint::Catalog && !doc->plan.snapshots.empty()) EnsureSnapshotVisible(0);
        if (h == UpdateHint::All && !doc->plan.currentSnapshotId.IsEmpty()) {
            const int index = FindSnapshotIndex(doc->plan.currentSnapshotId);
            if (index >= 0) EnsureSnapshotVisible(index);
        }
    }
    RefreshFileHistory();
    if (toolbar.IsWindow()) toolbar.UpdateCommandUI();
    InvalidateTimelineArea();
}

LRESULT CTimelinePaneView::OnDestroy(WPARAM, LPARAM) {
    // Released while the press state is still set; the clearing below then covers whatever is
    // left.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ClearPressState();
    calendarItems.clear();
    dayCells.clear();
    historyMarks.clear();
    manifestCache.Clear();
    pendingMenuCommand = PendingSnapshotCommand();
    // Answers already queued die with the window unread: free them here.
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, WM_FILE_HISTORY_READY, WM_FILE_HISTORY_READY, PM_REMOVE))
        delete reinterpret_cast<FileHistoryResult*>(msg.lParam);
    // A running task finishes, finds no window and frees its own answer.
    historyToken.reset();
    KillTimer(kAnimationTimerId);
    KillTimer(kLoadingTimerId);
    animation.animating = false;
    loadingTimerOn = false;
    return Default();
}

// ---- Painting ---------------------------------------------------------------------------------

void CTimelinePaneView::OnDraw(HDC paintDc) {
    // Drawing also settles the view state: a missing range is computed, bounds are clamped and an
    // unset calendar gets its date. WM_PRINTCLIENT comes through here too and has the same
    // effects.
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc || !paintDc) return;
    const TimelineModel model = GetModel();
    const TimelineGeometry geometry = GetGeometry();
    if (!state.rangeValid) ComputeFullRange(model, state);
    if (state.rangeValid) {
        // An empty or reversed range would leave the time scale without width, so it is widened by
        // kOneHourMs before it is clamped.
        if (state.viewStart >= state.viewEnd) state.viewEnd = state.viewStart + kOneHourMs;
        ClampViewRange(model, state);
    }
    const int n = model.Count();
    // The list may have shrunk or the pane grown since the last scroll. With 50 snapshots and 12
    // slots the highest offset is 38; with 5 snapshots the inner max turns -7 into 0.
    if (state.viewMode == TimelineViewMode::Events && n > 0)
        state.eventsScroll = std::max(0, std::min(state.eventsScroll, std::max(0, n - ::GetVisibleSlotCount(geometry))));
    // Year 0 marks a calendar that has not been given a date yet.
    if (state.viewMode == TimelineViewMode::Calendar && calendarYear == 0) ResetCalendarToCurrent();

    TimelinePaintData data;
    data.model = &model;
    data.state = &state;
    data.geometry = &geometry;
    data.loadState = doc->loadState;
    // The entries belong to the current snapshot. If it is not in the list, the three counts stay
    // at 0.
    if (model.IsCurrentListed()) {
        // Files only, as the snapshot's own summary (and Snapshot Details) counts its changes:
        // a folder made or removed is no change.
        for (const SnapshotEntry& entry : doc->plan.entries) {
            if (entry.type != L"file") continue;
            if (entry.status == L"new") ++data.newCount;
            if (entry.status == L"modified") ++data.modifiedCount;
        }
        for (const SnapshotEntry& entry : doc->plan.deletedEntries)
            if (entry.type == L"file") ++data.deletedCount;
    }
    data.selectedItemPath = doc->selectedItemPath;
    data.historyMarks = &historyMarks;
    data.thumbDragging = thumbDragging;
    data.viewTabHot = viewTabHot;
    data.bandActive = bandActive;
    data.bandStart = bandStart;
    data.bandEnd = bandEnd;
    data.calendar.year = calendarYear;
    data.calendar.month = calendarMonth;
    data.calendar.selectedYear = selectedYear;
    data.calendar.selectedMonth = selectedMonth;
    data.calendar.selectedDay = selectedDay;
    ::GetLocalTime(&data.calendar.today);
    data.calendar.hoverDayKey = hoverDayKey;
    data.calendar.hoverId = hoverCalendarId;

    TimelinePaintResult result;
    CBorrowedDC target(paintDc);
    {
        CMemDC2 memory(&target);
        // GDI+ draws in client coordinates through its own transform, whatever the window
        // origin of the memory DC; the origin is put back for the copy to the window.
        const RECT area = memory.GetRect();
        memory.SetWindowOrg(0, 0);
        {
            // The inner braces destroy the Graphics object before the origin is put back and the
            // bitmap is copied, so GDI+ has finished with the DC by then.
            Gdiplus::Graphics graphics(memory.GetSafeHdc());
            // Shifts client coordinates into the bitmap: if the area starts at row 42, a shape at
            // client y = 100 lands on row 58.
            graphics.TranslateTransform(static_cast<Gdiplus::REAL>(-area.left), static_cast<Gdiplus::REAL>(-area.top));
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintClearTypeGridFit);
            PaintTimeline(graphics, data, result);
        }
        memory.SetWindowOrg(area.left, area.top);
    }
    // From here until the next paint, clicks and hover are tested against exactly what was drawn.
    viewTabRect = result.viewTabRect;
    shownHoverCardText = result.hoverCardText;
    shownHeaderSummary = result.headerSummary;
    if (result.calendarPainted) {
        prevMonthRect = result.calendar.prevMonth;
        nextMonthRect = result.calendar.nextMonth;
        todayRect = result.calendar.today;
        dayCells = std::move(result.calendar.cells);
        calendarItems = std::move(result.calendar.items);
    } else {
        // Outside the calendar its rectangles are emptied and its lists cleared, so no click or
        // cursor test can hit a button or day that is no longer on screen.
        prevMonthRect = nextMonthRect = todayRect = RECT{};
        dayCells.clear();
        calendarItems.clear();
    }
}

LRESULT CTimelinePaneView::OnPrintClient(WPARAM wParam, LPARAM) {
    // WM_PRINTCLIENT passes the target DC in wParam.
    OnDraw(reinterpret_cast<HDC>(wParam));
    return 0;
}

// ---- Range, selection and navigation ------------------------------------------------------------

void CTimelinePaneView::StopAnimation() {
    if (m_hWnd) KillTimer(kAnimationTimerId);
    // KillTimer does not remove a WM_TIMER already in the queue. With the flag cleared, OnTimer
    // passes such a late tick to the default handling instead of moving the range.
    animation.animating = false;
}

void CTimelinePaneView::AnimateToRange(uint64_t start, uint64_t end) {
    // When no animation starts, no timer is needed. The tick count is the start time, measured on
    // the same clock that OnTimer passes to each step.
    if (!StartRangeAnimation(GetModel(), state, animation, start, end, ::GetTickCount())) return;
    // Setting a timer under an id already in use replaces it, so a new target during an animation
    // does not add a second timer.
    if (m_hWnd) SetTimer(kAnimationTimerId, kAnimationTimerMs);
}

void CTimelinePaneView::EnsureSnapshotVisible(int index) {
    if (!GetZelborinDocument()) return;
    // The :: calls the free function, which decides; this member carries the decision out by
    // animating to a range, repainting or doing nothing.
    const VisibilityRequest request = ::EnsureSnapshotVisible(GetModel(), state, GetGeometry(), index);
    if (request.animate)
        AnimateToRange(request.start, request.end);
    else if (request.repaint)
        InvalidateTimelineArea();
}

void CTimelinePaneView::SelectSnapshotAt(int index) {
    CZelborinDoc* doc = GetZelborinDocument();
    // Navigation passes its target here untested, so an index outside the list, -1 included, has
    // to be ignored.
    if (!doc || index < 0 || index >= static_cast<int>(doc->plan.snapshots.size())) return;
    // Copied so that the id stays valid whatever the request does to the snapshot list.
    const CString id = doc->plan.snapshots[static_cast<size_t>(index)].id;
    doc->RequestSnapshot(id);
    EnsureSnapshotVisible(index);
}

void CTimelinePaneView::ApplySelection(const SelectionChange& change) {
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc || change.IsEmpty()) return;
    if (!change.requestId.IsEmpty()) doc->RequestSnapshot(change.requestId);
    // An unset selectedIds leaves the document's selection alone, which is not the same as a set
    // but empty one, which is passed on.
    if (change.selectedIds) doc->SetSelectedSnapshots(*change.selectedIds);
}

void CTimelinePaneView::ResetCalendarToCurrent() {
    SYSTEMTIME today{};
    ::GetLocalTime(&today);
    // The displayed month and the selected day are set together, so the selected day is on the
    // page shown.
    const CalendarDate date = CalendarDateForCurrent(GetModel(), today);
    calendarYear = selectedYear = date.year;
    calendarMonth = selectedMonth = date.month;
    selectedDay = date.day;
}

void CTimelinePaneView::OnFullRange() {
    if (!GetZelborinDocument()) return;
    // The events view has no time range to widen, so there the command scrolls back to the start.
    // In the other views it animates to the full bounds, or does nothing when there are none.
    if (state.viewMode == TimelineViewMode::Events) {
        state.eventsScroll = 0;
        InvalidateTimelineArea();
        return;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    if (GetFullRangeBounds(GetModel(), start, end)) AnimateToRange(start, end);
}

void CTimelinePaneView::OnFirstSnapshot() {
    if (GetZelborinDocument()) SelectSnapshotAt(NavigationTarget(GetModel(), TimelineNavigation::First));
}
void CTimelinePaneView::OnPreviousSnapshot() {
    if (GetZelborinDocument()) SelectSnapshotAt(NavigationTarget(GetModel(), TimelineNavigation::Previous));
}
void CTimelinePaneView::OnNextSnapshot() {
    if (GetZelborinDocument()) SelectSnapshotAt(NavigationTarget(GetModel(), TimelineNavigation::Next));
}
void CTimelinePaneView::OnLastSnapshot() {
    if (GetZelborinDocument()) SelectSnapshotAt(NavigationTarget(GetModel(), TimelineNavigation::Last));
}

void CTimelinePaneView::OnChangeView() {
    if (!GetZelborinDocument()) return;
    const TimelineModel model = GetModel();
    // Cycles from events to time scale to calendar and back to events. Each case prepares the
    // state of the view about to be shown before switching to it. Both the toolbar command and a
    // press on the view tab come through here.
    switch (state.viewMode) {
    case TimelineViewMode::Events:
        PrepareTimeScale(model, state);
        state.viewMode = TimelineViewMode::TimeScale;
        break;
    case TimelineViewMode::TimeScale:
        ResetCalendarToCurrent();
        state.viewMode = TimelineViewMode::Calendar;
        break;
    case TimelineViewMode::Calendar:
        state.eventsScroll = CentredEventsScroll(model, GetGeometry());
        state.viewMode = TimelineViewMode::Events;
        break;
    }
    InvalidateTimelineArea();
}

void CTimelinePaneView::OnRenameSnapshot() {
    // The application does the renaming; the toolbar's click arrives here first.
    if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(ID_BACKUP_RENAME_SNAPSHOT);
}

void CTimelinePaneView::OnDiffWithCurrentFile() {
    if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(ID_DIFF_WITH_CURRENT_FILE);
}

void CTimelinePaneView::OnHelp() { theApp.ShowHelpTopic(L"timeline_view", this); }

// Enabled even without a document; the handlers test for one themselves. The mapping covers every
// id from ID_TIMELINE_FULL_RANGE to ID_TIMELINE_CHANGE_VIEW, so an id placed between them is
// enabled here too.
void CTimelinePaneView::OnUpdateTimelineCommand(CCmdUI* ui) { ui->Enable(TRUE); }

// ---- Timers ------------------------------------------------------------------------------------

LRESULT CTimelinePaneView::OnTimer(WPARAM wParam, LPARAM) {
    // These ticks only repaint while a load runs; OnUpdate starts and stops the timer.
    if (wParam == kLoadingTimerId) {
        InvalidateTimelineArea();
        return 0;
    }
    if (wParam == kAnimationTimerId && animation.animating) {
        // A true result means the end is reached and the timer can go. The repaint follows in
        // either case, so the last step is drawn as well.
        if (StepRangeAnimation(GetModel(), state, animation, ::GetTickCount())) KillTimer(kAnimationTimerId);
        InvalidateTimelineArea();
        return 0;
    }
    return Default();
}

// ---- Context menu ---------------------------------------------------------------------------------

LRESULT CTimelinePaneView::OnContextMenu(WPARAM, LPARAM lParam) {
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return 0;
    POINT screen = PointOf(lParam);
    POINT client = screen;
    // WM_CONTEXTMENU gives -1, -1 when the menu is opened from the keyboard. The menu then appears
    // near the pane's top left corner, and that point is used for the hit test.
    if (screen.x == -1 && screen.y == -1) {
        client = {ScaleToSystemDpi(16), ScaleToSystemDpi(16)};
        screen = client;
        ::ClientToScreen(m_hWnd, &screen);
    } else {
        ::ScreenToClient(m_hWnd, &client);
    }
    CString clicked;
    if (state.viewMode == TimelineViewMode::Calendar) {
        for (const CalendarItem& item : calendarItems) {
            if (InRect(item.rect, client)) {
                clicked = item.snapshotId;
                break;
            }
        }
    } else {
        const TimelineModel model = GetModel();
        const int index = HitTestSnapshot(model, state, GetGeometry(), client);
        if (index >= 0) clicked = model.IdAt(index);
    }
    bool requested = false;
    // Only a snapshot that is neither current nor selected is loaded first. With A current and A
    // and B selected, a right click on B keeps both for the menu, while one on C requests C.
    if (!clicked.IsEmpty() && clicked != doc->plan.currentSnapshotId && doc->selectedSnapshotIds.count(clicked) == 0) {
        doc->RequestSnapshot(clicked);
        requested = true;
    }
    if (clicked.IsEmpty() && doc->plan.currentSnapshotId.IsEmpty()) return 0;
    // Read before the menu opens, since its message loop may let another load start.
    // DecidePendingCommand later receives this number along with the document's latest one.
    const uint32_t requestId = doc->loadRequestId;

    const TimelineContextMenu menu(static_cast<int>(doc->selectedSnapshotIds.size()));
    if (!menu.Popup()) return 0;
    CWnd* main = AfxGetMainWnd();
    const HWND owner = main ? main->m_hWnd : m_hWnd;
    // TPM_RETURNCMD makes the call return the chosen command instead of sending WM_COMMAND, with 0
    // when nothing was chosen. A tracker set in its place has to answer in the same way.
    const UINT command = g_menuTracker ? g_menuTracker(menu.Popup(), screen, owner)
                                       : static_cast<UINT>(::TrackPopupMenu(menu.Popup(), TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                                                            screen.x, screen.y, 0, owner, nullptr));
    if (command == 0) return 0;
    // The document may be gone by now (the menu's loop runs every message).
    doc = GetZelborinDocument();
    if (!doc) return 0;
    if (requested) {
        // The commands act on the current snapshot: this one, once its load has made it so.
        pendingMenuCommand.command = command;
        pendingMenuCommand.snapshotId = clicked;
        pendingMenuCommand.loadRequestId = requestId;
        // Checked at once because the load may have finished while the menu was open, in which
        // case no further update need come to trigger it.
        CheckPendingMenuCommand();
    } else {
        RunMenuCommand(command);
    }
    return 0;
}

void CTimelinePaneView::RunMenuCommand(UINT command) {
    // Posted rather than sent, so the command runs from the message loop after the menu handler or
    // the document update has returned.
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CTimelinePaneView::CheckPendingMenuCommand() {
    // Command 0 means nothing is waiting, which makes this cheap to call on every update.
    if (pendingMenuCommand.command == 0) return;
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) {
        pendingMenuCommand = PendingSnapshotCommand();
        return;
    }
    switch (DecidePendingCommand(pendingMenuCommand, doc->plan.currentSnapshotId, doc->loadState, doc->loadRequestId)) {
    case PendingCommandStep::Wait: return;
    case PendingCommandStep::Run: {
        const UINT command = pendingMenuCommand.command;
        // Cleared before the command is run, so a later update cannot run it a second time.
        pendingMenuCommand = PendingSnapshotCommand();
        RunMenuCommand(command);
        return;
    }
    case PendingCommandStep::Drop: pendingMenuCommand = PendingSnapshotCommand(); return;
    }
}

// ---- File history -----------------------------------------------------------------------------

void CTimelinePaneView::RefreshFileHistory() {
    // Cleared before anything else, so marks of the file selected before are not shown for the new
    // one. The root id and path name the file the marks belong to, and stay empty while a task is
    // still reading.
    historyMarks.clear();
    historyRootId.Empty();
    historyRelativePath.Empty();
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return;
    if (!doc->selectedItemRootId.IsEmpty() && !doc->selectedItemPath.IsEmpty() && doc->selectedItemType == L"file") {
        // With every manifest cached the marks are computed right here. A task still reading
        // another file is left running on this path; its answer fails the file comparison in
        // OnFileHistoryReady.
        if (!manifestCache.HasAll(doc->plan.snapshots)) {
            StartFileHistoryJob(doc->selectedItemRootId, doc->selectedItemPath);
            return;
        }
        historyRootId = doc->selectedItemRootId;
        historyRelativePath = doc->selectedItemPath;
        historyMarks = manifestCache.ComputeMarks(doc->plan.snapshots, historyRootId, historyRelativePath);
        return;
    }
    // No file selected: a running task stops, and an answer already posted is dropped.
    if (historyToken) historyToken->store(true);
    // An answer already in the queue carries the old number, so OnFileHistoryReady discards it.
    ++historyGeneration;
}

void CTimelinePaneView::StartFileHistoryJob(const CString& rootId, const CString& relativePath) {
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return;
    std::vector<CString> ids = SnapshotIds(doc->plan.snapshots);
    // A task already reading this file over the same snapshots will answer; starting it
    // again on every snapshot click would only read the same manifests once more.
    if (historyToken && !historyToken->load() && !historyTaskDone->load() && historyTaskRootId == rootId &&
        historyTaskPath == relativePath && historyTaskSnapshots == ids)
        return;
    // Raised before the request takes its number. If the earlier task was 4, this one is 5, and a
    // late answer marked 4 no longer matches.
    ++historyGeneration;
    if (historyToken) historyToken->store(true);
    InvalidateTimelineArea();

    FileHistoryRequest request;
    // The task gets its input through the request: of the plan only the repository folder is
    // filled, while the snapshot list has a field of its own. The window handle is where the
    // answer is posted.
    request.plan.repositoryFolder = doc->plan.repositoryFolder;
    request.snapshots = doc->plan.snapshots;
    request.rootId = rootId;
    request.relativePath = relativePath;
    request.generation = historyGeneration;
    request.window = m_hWnd;
    // Shared with the queued task, hence atomic. Once it reads true, the early return above no
    // longer holds back a new read of the same file.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        // It gives way to every other read (the snapshot the user clicks above all).
        historyToken = QueueFileHistory(GetReadQueue(), request, done);
    } catch (const std::exception&) {
        // Without a token there is no task to stop or wait for, so the historyTask fields of an
        // earlier task are not consulted.
        historyToken.reset();
        theApp.LogActivity(LogLevel::Warning, L"The file history could not be read: the read queue did not start.");
        return;
    }
    // Stored only after queueing succeeded, so these fields describe the task behind historyToken.
    // The early return relies on that when it reads historyTaskDone after testing only the token.
    historyTaskDone = done;
    historyTaskRootId = rootId;
    historyTaskPath = relativePath;
    historyTaskSnapshots = std::move(ids);
}

LRESULT CTimelinePaneView::OnFileHistoryReady(WPARAM, LPARAM lParam) {
    // The message hands over ownership of the result. Taking it at once means every return below
    // frees it.
    std::unique_ptr<FileHistoryResult> result(reinterpret_cast<FileHistoryResult*>(lParam));
    CZelborinDoc* doc = GetZelborinDocument();
    // The generation rejects answers from replaced tasks, and the root id and path reject one for
    // a file that is no longer selected. A rejected answer also leaves the cache as it was.
    if (!result || result->generation != historyGeneration || !doc || result->rootId != doc->selectedItemRootId ||
        result->relativePath != doc->selectedItemPath)
        return 0;
    // A failed answer is logged but not dropped: whatever manifests and marks it holds are still
    // taken over below.
    if (result->failed)
        theApp.LogActivity(LogLevel::Warning,
                           FormatString(L"The history of '%s' could not be read: not enough memory.",
                                        result->relativePath.GetString()));
    try {
        // Once the cache covers all snapshots, RefreshFileHistory can compute the marks of any
        // other file without another task.
        manifestCache.MergeFrom(std::move(result->manifests));
    } catch (const std::bad_alloc&) {
        manifestCache.Clear();  // read again next time rather than end the program
    }
    // The marks come from the answer itself, so they are shown even when the merge ran out of
    // memory and the cache was cleared.
    historyMarks = std::move(result->marks);
    historyRootId = result->rootId;
    historyRelativePath = result->relativePath;
    InvalidateTimelineArea();
    return 0;
}
