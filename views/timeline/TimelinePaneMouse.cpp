// The mouse handling of the timeline pane (members of CTimelinePaneView): press, drag and
// release on the events view and the time scale (click and Shift selection, rubber band,
// thumb and track, cluster zoom), the calendar's clicks and hover, hover and leave, the
// wheel zoom, the double-click to the full range, the hand cursor, and the end of a press
// when the capture goes elsewhere. The hit tests and range arithmetic they call live in
// the layout and range files beside this one.
#include "views/timeline/TimelinePaneView.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>

#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineTime.h"

namespace {

// PtInRect counts the left and top edges in and the right and bottom edges out: in a rectangle
// from 10 to 20, x = 10 hits and x = 20 misses.
bool InRect(const RECT& r, POINT p) { return !::IsRectEmpty(&r) && ::PtInRect(&r, p); }

// The macros keep the sign. Under capture the pointer may lie left of or above the client area,
// and a low word of 0xFFFB must read as -5, not 65531.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// Ends a press without releasing the capture or touching bandStart, bandEnd and thumbGrabOffset.
// Callers that still need the pressed id or the Shift state copy them first.
void CTimelinePaneView::ClearPressState() {
    snapshotPressed = false;
    pressedSnapshotId.Empty();
    shiftAtPress = false;
    bandActive = false;
    buttonDown = false;
    thumbDragging = false;
}

LRESULT CTimelinePaneView::OnCaptureChanged(WPARAM, LPARAM lParam) {
    // lParam is the window that gains the capture. When it is this one, the press goes on.
    if (reinterpret_cast<HWND>(lParam) == m_hWnd) return Default();
    // The capture went elsewhere (a message box, Alt+Tab): no release will come, so no press,
    // band or thumb drag may outlive it.
    const bool wasActive = bandActive || thumbDragging || buttonDown || snapshotPressed;
    ClearPressState();
    if (wasActive) InvalidateTimelineArea();
    return Default();
}

LRESULT CTimelinePaneView::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    PressAt(wParam, PointOf(lParam));
    return 0;
}

// The tests run in order of priority and the first hit ends the method: view tab, calendar,
// cluster badge, snapshot, thumb, track, empty plot. Selection waits for OnLButtonUp, so a press
// can still turn into a drag.
void CTimelinePaneView::PressAt(WPARAM flags, POINT point) {
    // OnMouseMove starts a rubber band only from a press with buttonDown set, so presses that
    // leave it false, such as those on the thumb or a badge, cannot grow into one.
    bandActive = buttonDown = false;
    bandStart = bandEnd = point;
    if (InRect(viewTabRect, point)) {
        OnChangeView();
        return;
    }
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) {
        Default();
        return;
    }
    if (state.viewMode == TimelineViewMode::Calendar) {
        CalendarClick(flags, point);
        return;
    }
    const TimelineModel model = GetModel();
    const TimelineGeometry g = GetGeometry();
    // A badge takes the press even when no zoom target comes back. No capture is taken, so the
    // release that follows finds no pressed snapshot and selects nothing.
    if (const auto cluster = HitTestCluster(model, state, g, point)) {
        if (const auto target = ZoomToClusterTarget(model, state, cluster->lo, cluster->hi))
            AnimateToRange(target->first, target->second);
        return;
    }
    const int index = HitTestSnapshot(model, state, g, point);
    if (index >= 0) {
        snapshotPressed = true;
        // The id is kept rather than the index: the model is built again at release, and by then
        // the index could name another snapshot.
        pressedSnapshotId = model.IdAt(index);
        shiftAtPress = (flags & MK_SHIFT) != 0;
        buttonDown = true;
        ::SetCapture(m_hWnd);
        return;
    }
    const RECT thumb = GetThumbRect(model, state, g);
    if (::PtInRect(&thumb, point)) {
        // A tick of a running animation would otherwise move the range away from under the drag.
        StopAnimation();
        // The distance from the pointer to the thumb's left edge stays fixed while dragging:
        // grabbed at 112 with the edge at 100, it is 12, and a move to 150 asks for a left edge of
        // 138.
        thumbGrabOffset = point.x - thumb.left;
        thumbDragging = true;
        ::SetCapture(m_hWnd);
        return;
    }
    if (::PtInRect(&g.track, point)) {
        StopAnimation();
        const int w = thumb.right - thumb.left;
        // A press beside the thumb centres it on the pointer and drags on from there. With a width
        // of 40 and a press at 300, the left edge goes to 280, held between TL and TR - w; if the
        // lane is narrower than the thumb, TL wins.
        thumbGrabOffset = w / 2;
        thumbDragging = true;
        if (model.HasAnyTime()) {
            const auto [TL, TR] = GetThumbLane(g);
            SetThumbPosition(model, state, g, std::max(TL, std::min(static_cast<int>(point.x) - thumbGrabOffset, TR - w)), w);
            InvalidateTimelineArea();
        }
        ::SetCapture(m_hWnd);
        return;
    }
    // A press on empty plot sets buttonDown alone. It becomes a rubber band once the pointer moves
    // far enough; released before that, it leaves the selection as it was.
    if (::PtInRect(&g.plot, point)) {
        StopAnimation();
        buttonDown = true;
        ::SetCapture(m_hWnd);
        return;
    }
    Default();
}

// Tests the rectangles stored by the last OnDraw. Items come before day cells, so a click on a
// snapshot inside a day picks the snapshot and not the day.
void CTimelinePaneView::CalendarClick(WPARAM flags, POINT point) {
    if (InRect(prevMonthRect, point)) {
        StepCalendarMonth(calendarYear, calendarMonth, -1);
        InvalidateTimelineArea();
        return;
    }
    if (InRect(nextMonthRect, point)) {
        StepCalendarMonth(calendarYear, calendarMonth, 1);
        InvalidateTimelineArea();
        return;
    }
    if (InRect(todayRect, point)) {
        SYSTEMTIME today{};
        ::GetLocalTime(&today);
        calendarYear = selectedYear = today.wYear;
        calendarMonth = selectedMonth = today.wMonth;
        selectedDay = today.wDay;
        InvalidateTimelineArea();
        return;
    }
    for (const CalendarItem& item : calendarItems) {
        if (!InRect(item.rect, point)) continue;
        // Same press state as in the events view, so OnLButtonUp completes both kinds of click.
        snapshotPressed = true;
        pressedSnapshotId = item.snapshotId;
        shiftAtPress = (flags & MK_SHIFT) != 0;
        buttonDown = true;
        ::SetCapture(m_hWnd);
        return;
    }
    for (const CalendarDayCell& cell : dayCells) {
        if (!InRect(cell.rect, point)) continue;
        selectedYear = cell.year;
        selectedMonth = cell.month;
        selectedDay = cell.day;
        // A cell of a neighbouring month also turns the page: with March shown, a click on the
        // cell for 1 April selects that day and displays April.
        if (!cell.inDisplayedMonth) {
            calendarYear = cell.year;
            calendarMonth = cell.month;
        }
        InvalidateTimelineArea();
        return;
    }
}

LRESULT CTimelinePaneView::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    const auto release = [this] {
        // Another window of this thread may hold the capture by now, and it must keep it.
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    };
    if (bandActive) {
        bandEnd = point;
        // The drag may run in any direction, so the corners are sorted: from (200, 80) to (120,
        // 140) gives left 120, top 80, right 200, bottom 140.
        const RECT band = {std::min(bandStart.x, bandEnd.x), std::min(bandStart.y, bandEnd.y),
                           std::max(bandStart.x, bandEnd.x), std::max(bandStart.y, bandEnd.y)};
        // State is cleared before the release because ReleaseCapture sends WM_CAPTURECHANGED at
        // once, and OnCaptureChanged must find no press left to cancel.
        ClearPressState();
        release();
        if (GetZelborinDocument()) ApplySelection(RubberBandSelection(GetModel(), state, GetGeometry(), band));
        InvalidateTimelineArea();
        return 0;
    }
    if (buttonDown) {
        buttonDown = false;
        if (!snapshotPressed) release();
    }
    if (!snapshotPressed) {
        thumbDragging = false;
        release();
        return Default();
    }
    const CString id = pressedSnapshotId;
    const bool shift = shiftAtPress;
    ClearPressState();
    release();
    if (!GetZelborinDocument() || id.IsEmpty()) return 0;
    ApplySelection(ClickSelection(GetModel(), id, shift));
    return 0;
}

LRESULT CTimelinePaneView::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    // Windows drops the tracking request once it has sent WM_MOUSELEAVE. OnMouseLeave resets the
    // flag, so the next move asks again.
    if (!mouseTracking) {
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        mouseTracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    const bool leftDown = (wParam & MK_LBUTTON) != 0;
    if (!leftDown && (bandActive || thumbDragging || buttonDown || snapshotPressed)) {
        // The release went elsewhere: a drag lasts only while the button is held.
        const bool repaint = bandActive || thumbDragging;
        ClearPressState();
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
        if (repaint) InvalidateTimelineArea();
    }
    if (leftDown && (buttonDown || bandActive)) {
        if (bandActive) {
            bandEnd = point;
            InvalidateTimelineArea();
            return 0;
        }
        // The larger of the two system drag sizes serves both axes: if it is 4, a move of 3 pixels
        // is still a click and 4 starts the band.
        const int threshold = std::max(::GetSystemMetrics(SM_CXDRAG), ::GetSystemMetrics(SM_CYDRAG));
        if (std::abs(point.x - bandStart.x) >= threshold || std::abs(point.y - bandStart.y) >= threshold) {
            bandActive = true;
            // The press now belongs to the band. Forgetting the snapshot keeps the release from
            // treating it as a click as well.
            snapshotPressed = false;
            pressedSnapshotId.Empty();
            shiftAtPress = false;
            bandEnd = point;
            InvalidateTimelineArea();
            return 0;
        }
        // Below the threshold the press stays a click, and the hover follows the pointer.
    }
    const bool hot = InRect(viewTabRect, point);
    if (hot != viewTabHot) {
        viewTabHot = hot;
        RECT tab = viewTabRect;
        ::InflateRect(&tab, 2, 2);
        ::InvalidateRect(m_hWnd, &tab, FALSE);
    }
    CZelborinDoc* doc = GetZelborinDocument();
    if (!doc) return Default();
    if (state.viewMode == TimelineViewMode::Calendar) {
        CalendarHover(point);
        return 0;
    }
    const TimelineModel model = GetModel();
    const TimelineGeometry g = GetGeometry();
    int index = -1;
    int count = 0;
    int x = -1;
    if (const auto cluster = HitTestCluster(model, state, g, point)) {
        count = cluster->count;
        x = cluster->x;  // where the badge is drawn, so that it lights up
    } else {
        index = HitTestSnapshot(model, state, g, point);
    }
    // The badge position is compared too, since two clusters can hold the same number of
    // snapshots.
    if (index != state.hoverSnapshotIndex || count != state.hoverClusterCount || x != state.hoverClusterX) {
        state.hoverSnapshotIndex = index;
        state.hoverClusterCount = count;
        state.hoverClusterX = x;
        InvalidateTimelineArea();
    } else if (state.hoverSnapshotIndex >= 0 || state.hoverClusterCount > 0) {
        InvalidateTimelineArea();
    }
    // A thumb drag leaves buttonDown false, so it passes the band code above and arrives here
    // after the hover update.
    if (thumbDragging && leftDown && state.rangeValid && model.HasAnyTime()) {
        const RECT thumb = GetThumbRect(model, state, g);
        const int w = thumb.right - thumb.left;
        const auto [TL, TR] = GetThumbLane(g);
        SetThumbPosition(model, state, g, std::max(TL, std::min(static_cast<int>(point.x) - thumbGrabOffset, TR - w)), w);
        InvalidateTimelineArea();
        return 0;
    }
    return Default();
}

void CTimelinePaneView::CalendarHover(POINT point) {
    CString id;
    for (const CalendarItem& item : calendarItems) {
        if (InRect(item.rect, point)) {
            id = item.snapshotId;
            break;
        }
    }
    // Key 0 means no day. A day is looked up only when no item was hit, so at most one of the two
    // hover values is set.
    int64_t key = 0;
    if (id.IsEmpty()) {
        for (const CalendarDayCell& cell : dayCells) {
            if (InRect(cell.rect, point)) {
                key = TimelineDayKey(cell.year, cell.month, cell.day);
                break;
            }
        }
    }
    if (key == hoverDayKey && id == hoverCalendarId) return;
    hoverDayKey = key;
    hoverCalendarId = id;
    InvalidateTimelineArea();
}

LRESULT CTimelinePaneView::OnMouseLeave(WPARAM, LPARAM) {
    mouseTracking = false;
    // -1, 0 and -1 are the values OnMouseMove stores when nothing is hit.
    if (state.hoverSnapshotIndex != -1 || state.hoverClusterCount != 0 || state.hoverClusterX != -1) {
        state.hoverSnapshotIndex = -1;
        state.hoverClusterCount = 0;
        state.hoverClusterX = -1;
        InvalidateTimelineArea();
    }
    if (viewTabHot) {
        viewTabHot = false;
        RECT tab = viewTabRect;
        ::InflateRect(&tab, 2, 2);
        ::InvalidateRect(m_hWnd, &tab, FALSE);
    }
    if (hoverDayKey != 0 || !hoverCalendarId.IsEmpty()) {
        hoverDayKey = 0;
        hoverCalendarId.Empty();
        InvalidateTimelineArea();
    }
    return Default();
}

LRESULT CTimelinePaneView::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    if (state.viewMode == TimelineViewMode::Events || !GetZelborinDocument()) return TRUE;
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the point
    // must be converted before it is used.
    POINT point = PointOf(lParam);
    ::ScreenToClient(m_hWnd, &point);
    StopAnimation();
    if (ZoomAtPoint(GetModel(), state, GetGeometry(), GET_WHEEL_DELTA_WPARAM(wParam), point)) InvalidateTimelineArea();
    return TRUE;
}

LRESULT CTimelinePaneView::OnLButtonDblClk(WPARAM wParam, LPARAM lParam) {
    if (state.viewMode == TimelineViewMode::Calendar) {
        // The second click of a fast pair: paging through months must not skip it.
        PressAt(wParam, PointOf(lParam));
        return 0;
    }
    // The calendar has returned above, so this is the time scale. The range jumps to full at once,
    // where OnFullRange animates.
    if (state.viewMode != TimelineViewMode::Events && GetZelborinDocument()) {
        StopAnimation();
        ComputeFullRange(GetModel(), state);
        InvalidateTimelineArea();
    }
    return Default();
}

LRESULT CTimelinePaneView::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // wParam is the window under the pointer: over the toolbar it differs from m_hWnd, and the
    // default handling picks the cursor.
    if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == m_hWnd) {
        POINT point;
        ::GetCursorPos(&point);
        ::ScreenToClient(m_hWnd, &point);
        bool hand = InRect(viewTabRect, point);
        if (!hand && state.viewMode == TimelineViewMode::Calendar) {
            hand = InRect(prevMonthRect, point) || InRect(nextMonthRect, point) || InRect(todayRect, point);
            for (const CalendarItem& item : calendarItems) hand = hand || InRect(item.rect, point);
            for (const CalendarDayCell& cell : dayCells) hand = hand || InRect(cell.rect, point);
        }
        if (hand) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
    }
    return Default();
}
