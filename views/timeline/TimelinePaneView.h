// The timeline pane below the snapshot browser: the open plan's snapshots as evenly spaced
// events, on a zoomable time scale, or in a month calendar; the current, oldest and named
// snapshots marked; click, Shift and rubber-band selection; wheel zoom with a short
// animation; a context menu of snapshot commands; and the history of the file selected in
// the browser. The geometry, hit tests and painting live in the files beside this one, and
// so do this class's mouse handlers (TimelinePaneMouse.cpp); this class keeps the display
// state and turns messages into calls on them.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "controls/ToolbarHostWnd.h"
#include "framework/FwDoc.h"
#include "views/timeline/FileHistory.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineContextMenu.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineModel.h"
#include "views/timeline/TimelineRange.h"

class CZelborinDoc;

class CTimelinePaneView : public CView {
public:
    static constexpr UINT_PTR kAnimationTimerId = 1;
    static constexpr UINT kAnimationTimerMs = 30;
    static constexpr UINT_PTR kLoadingTimerId = 2;
    static constexpr UINT kLoadingTimerMs = 120;

    CTimelinePaneView() = default;
    ~CTimelinePaneView() override;

    const MessageTable* GetMessageTable() const override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
    void OnDraw(HDC dc) override;

    CZelborinDoc* GetZelborinDocument() const;
    // The toolbar's states come from here: this view's handlers, its document's, and the
    // application's for the commands this view forwards to it.
    bool OnUpdateCmdMsg(CCmdUI* ui) override;

    CToolbarHostWnd toolbar;
    // The display state (mode, shown range, events scroll, hover) and the range animation.
    TimelineViewState state;
    RangeAnimation animation;
    bool thumbDragging = false;
    bool snapshotPressed = false;
    CString pressedSnapshotId;
    bool shiftAtPress = false;
    bool bandActive = false;
    bool buttonDown = false;
    POINT bandStart{};
    POINT bandEnd{};
    int thumbGrabOffset = 0;
    int calendarYear = 0;
    int calendarMonth = 0;
    int selectedYear = 0;
    int selectedMonth = 0;
    int selectedDay = 0;
    RECT prevMonthRect{};
    RECT nextMonthRect{};
    RECT todayRect{};
    std::vector<CalendarDayCell> dayCells;
    std::vector<CalendarItem> calendarItems;
    int64_t hoverDayKey = 0;
    CString hoverCalendarId;
    bool mouseTracking = false;
    RECT viewTabRect{};
    bool viewTabHot = false;
    CString historyRootId;
    CString historyRelativePath;
    std::vector<FileHistoryMark> historyMarks;
    FileHistoryIndex manifestCache;
    bool loadingTimerOn = false;
    int historyGeneration = 0;
    CancelToken historyToken;
    std::shared_ptr<std::atomic<bool>> historyTaskDone;  // set when that task has ended
    // The file and snapshots the running history task was started for.
    CString historyTaskRootId;
    CString historyTaskPath;
    std::vector<CString> historyTaskSnapshots;
    PendingSnapshotCommand pendingMenuCommand;
    // The hover card's text as last painted (empty: none).
    CString shownHoverCardText;
    // The header's summary of the current snapshot as last painted (empty: none).
    CString shownHeaderSummary;

    // Mappings and geometry for the current client size.
    TimelineGeometry GetGeometry() const;
    TimelineModel GetModel() const;
    int GetVisibleSlotCount() const;
    int FindSnapshotIndex(const CString& id) const;
    int GetCurrentSnapshotIndex() const;
    void InvalidateTimelineArea();

    void SelectSnapshotAt(int index);
    void EnsureSnapshotVisible(int index);
    void AnimateToRange(uint64_t start, uint64_t end);
    void StopAnimation();
    void ResetCalendarToCurrent();

    void RefreshFileHistory();
    void StartFileHistoryJob(const CString& rootId, const CString& relativePath);

    // Commands.
    void OnFullRange();
    void OnFirstSnapshot();
    void OnPreviousSnapshot();
    void OnNextSnapshot();
    void OnLastSnapshot();
    void OnChangeView();
    void OnRenameSnapshot();
    void OnDiffWithCurrentFile();
    void OnHelp();
    void OnUpdateTimelineCommand(CCmdUI* ui);

    // Messages.
    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnFileHistoryReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);

    // How the context menu is shown: TrackPopupMenu unless a test replaces it. Returns the
    // chosen command (0: none).
    using MenuTracker = UINT (*)(HMENU popup, POINT screen, HWND owner);
    static void SetMenuTracker(MenuTracker tracker);

private:
    void PressAt(WPARAM flags, POINT point);
    void CalendarClick(WPARAM flags, POINT point);
    void CalendarHover(POINT point);
    void ApplySelection(const SelectionChange& change);
    void ClearPressState();
    void RunMenuCommand(UINT command);
    void CheckPendingMenuCommand();
    int ToolbarBottom() const;
    void PlaceToolbar(int width);
};

// The buttons of the timeline's toolbar, in their order.
std::vector<ToolbarItemSpec> BuildTimelineToolbarItems();
