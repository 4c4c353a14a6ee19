// Paints the timeline pane from its layout: header, lane and axis, bars with their
// markers and cluster badges, ticks and labels, the overview with its thumb, the hover
// card, the file history lane, the calendar, the message cards and the rubber band.
// Nothing here decides where anything goes; the layout functions do.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <vector>

#include "app/DocumentHints.h"
#include "views/timeline/FileHistory.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineModel.h"

struct TimelinePaintData {
    const TimelineModel* model = nullptr;
    const TimelineViewState* state = nullptr;
    const TimelineGeometry* geometry = nullptr;
    DocLoadState loadState = DocLoadState::Idle;
    // The current snapshot's file changes: files "new", files "modified", deleted files.
    int newCount = 0;
    int modifiedCount = 0;
    int deletedCount = 0;
    CString selectedItemPath;
    const std::vector<FileHistoryMark>* historyMarks = nullptr;
    bool thumbDragging = false;
    bool viewTabHot = false;
    bool bandActive = false;
    POINT bandStart{};
    POINT bandEnd{};
    CalendarInput calendar;
};

// What the mouse handlers test against afterwards.
struct TimelinePaintResult {
    RECT viewTabRect{};
    bool calendarPainted = false;
    CalendarLayout calendar;
    CString hoverCardText;  // the hover card as shown (empty: none)
    CString headerSummary;  // the current snapshot's summary in the header (empty: none)
};

void PaintTimeline(Gdiplus::Graphics& graphics, const TimelinePaintData& data, TimelinePaintResult& result);

// The rounded-rectangle path shared by every rounded shape; false (nothing added) for a
// rectangle without width or height.
bool AddRoundedRectPath(Gdiplus::GraphicsPath& path, const RECT& rect, int radius);
