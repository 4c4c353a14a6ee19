// The calendar view of the timeline: a month grid marked with the number of snapshots of
// each local day, and a day panel with a 24-hour axis holding one square per snapshot of
// the selected day. The layout is a pure function of the model, the displayed month, the
// selected day and "today"; painting only draws it, and the mouse handlers test against
// the cells and squares it produced.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/FwString.h"
#include "views/timeline/TimelineModel.h"

struct CalendarDayCell {
    RECT rect{};
    int year = 0;
    int month = 0;
    int day = 0;
    bool inDisplayedMonth = false;
    int snapshotCount = 0;
};

struct CalendarItem {
    RECT rect{};  // the square grown by 1 on each side
    CString snapshotId;
};

// "January" ... "December"; "January" outside 1 to 12.
const wchar_t* CalendarMonthName(int month);

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
// The current snapshot's local date, else today.
CalendarDate CalendarDateForCurrent(const TimelineModel& m, const SYSTEMTIME& today);
// The month before or after, across years.
void StepCalendarMonth(int& year, int& month, int step);

struct CalendarInput {
    int year = 0;  // the displayed month
    int month = 0;
    int selectedYear = 0;
    int selectedMonth = 0;
    int selectedDay = 0;
    SYSTEMTIME today{};  // local time now
    int64_t hoverDayKey = 0;
    CString hoverId;
};

enum class CalendarMarker { None, Dot, Number };

struct CalendarCellStyle {
    uint32_t fill = 0;
    uint32_t border = 0;  // 0: none
    uint32_t text = 0;
    CalendarMarker marker = CalendarMarker::None;
    uint32_t markerColor = 0;
    RECT numberRect{};  // the day's number, top-left in the cell
    RECT markerRect{};  // the dot, or the count's text (bottom-right)
};

struct CalendarSquare {
    RECT square{};  // x, top, z wide and high
    CString snapshotId;
    uint32_t fill = 0;
    uint32_t border = 0;
};

struct CalendarGridLine {
    int y = 0;
    bool labelled = false;
    CString label;
    RECT labelRect{};
};

struct CalendarLayout {
    bool tooSmall = false;  // only the resize message is shown
    RECT monthPanel{};
    RECT dayPanel{};
    RECT prevMonth{};
    RECT nextMonth{};
    RECT today{};
    RECT title{};
    CString titleText;
    std::vector<RECT> weekdayRects;  // Sun to Sat
    std::vector<CalendarDayCell> cells;
    std::vector<CalendarCellStyle> cellStyles;

    bool hasDayPanel = false;
    RECT dayTitle{};
    CString dayTitleText;
    int axisTop = 0;
    int axisBottom = 0;
    int axisHeight = 0;
    int axisLeft = 0;
    int axisRight = 0;
    int stepMinutes = 0;
    std::vector<CalendarGridLine> gridLines;
    bool hasNowLine = false;
    int nowY = 0;
    bool noSnapshots = false;
    RECT noSnapshotsRect{};
    std::vector<CalendarSquare> squares;
    std::vector<CalendarItem> items;
    std::vector<std::pair<RECT, CString>> moreLabels;  // "+%d"
};

// The least room the calendar is drawn in: its header, its weekday row and six week rows
// that hold their day numbers, and the day panel's axis with a labelled line at least every
// twelve hours. In less room only the resize message is shown.
int CalendarLeastWidth(const TimelineGeometry& g);
int CalendarLeastHeight(const TimelineGeometry& g);
bool CalendarFits(const RECT& area, const TimelineGeometry& g);

// The month grid and the day panel laid out in the area: the rows share its height, no row
// lower than its text needs, and everything the day panel draws stays inside it.
CalendarLayout ComputeCalendarLayout(const RECT& area, const TimelineGeometry& g, const TimelineModel& m,
                                     const CalendarInput& input);

// Where the calendar goes in the pane: below the file lane while it is shown and leaves the
// calendar room enough, else in all the room below the header (the lane then not drawn).
struct CalendarArea {
    RECT rect{};
    bool belowFileLane = false;
};
CalendarArea ChooseCalendarArea(const TimelineGeometry& g, bool fileLane);

// The tooltip of a hovered square: its text ("hh:mm:ss" and the label) or empty.
CString CalendarTooltipText(const TimelineModel& m, const CString& snapshotId);
// Where a tooltip box of this size goes beside the item, kept inside the area.
RECT PlaceCalendarTooltip(const RECT& item, int width, int height, const RECT& area, const CalendarLayout& layout,
                          const TimelineGeometry& g);
