// The calendar view's layout: the month grid and its markers, the narrow-pane rules, the
// day panel's time slots with their squares, and paging through months.
#include <gtest/gtest.h>

#include "tests/timeline/TimelineFixture.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineTheme.h"

using namespace tltest;

namespace {

// The snapshot id of a local time (the run's zone).
CString IdAtLocal(int year, int month, int day, int hour, int minute, int second = 0) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    local.wHour = static_cast<WORD>(hour);
    local.wMinute = static_cast<WORD>(minute);
    local.wSecond = static_cast<WORD>(second);
    SYSTEMTIME utc{};
    // The null zone means the machine's current one, with the daylight rule of that date. Ids hold
    // UTC while the calendar places snapshots by local time, so starting from local times keeps
    // the expected days and hours the same wherever the tests run.
    EXPECT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    return FormatSnapshotIdFromTime(utc);
}

// Keeps the ids in the order given and sorts nothing; everything but the id stays at its default,
// so a test sets labels or the current id afterwards.
Snapshots WithIds(std::initializer_list<CString> newestFirst) {
    Snapshots s;
    for (const CString& id : newestFirst) {
        s.list.push_back({});
        s.list.back().id = id;
    }
    return s;
}

// Day 0 means that no day is selected, and then the selected year and month are zeroed too.
CalendarInput Month(int year, int month, int day = 0) {
    CalendarInput input;
    input.year = year;
    input.month = month;
    input.selectedYear = day ? year : 0;
    input.selectedMonth = day ? month : 0;
    input.selectedDay = day;
    input.today.wYear = 2030;  // no cell is today
    input.today.wMonth = 1;
    input.today.wDay = 1;
    return input;
}

// Needs the month as well as the day, because a six-week grid can show the same day number twice:
// with February 2026, both 1 February and 1 March. The position written to 'index' also addresses
// cellStyles; it is left alone when nothing matches. The pointer is into the layout, which must
// outlive it.
const CalendarDayCell* Cell(const CalendarLayout& layout, int month, int day, size_t* index = nullptr) {
    for (size_t i = 0; i < layout.cells.size(); ++i) {
        if (layout.cells[i].month == month && layout.cells[i].day == day) {
            if (index) *index = i;
            return &layout.cells[i];
        }
    }
    return nullptr;
}

TEST(TimelineCalendarGrid, MonthOnASundayStartsOnItsFirstAndShowsSixWeeks) {
    // February 2026 begins on a Sunday; one snapshot on the 10th, three on the 11th, one on
    // 2 March, which the grid shows greyed and unmarked.
    const Snapshots s = WithIds({IdAtLocal(2026, 3, 2, 9, 0), IdAtLocal(2026, 2, 11, 18, 0), IdAtLocal(2026, 2, 11, 12, 0),
                                 IdAtLocal(2026, 2, 11, 8, 0), IdAtLocal(2026, 2, 10, 9, 0)});
    const CalendarLayout layout = ComputeCalendarLayout({0, 0, 700, 300}, Pane(), s.Model(), Month(2026, 2));
    ASSERT_FALSE(layout.tooSmall);
    ASSERT_EQ(layout.cells.size(), 42u);
    EXPECT_EQ(layout.titleText, CString(L"February 2026"));
    EXPECT_EQ(layout.cells.front().month, 2);
    EXPECT_EQ(layout.cells.front().day, 1);
    // 42 cells from 1 February take in its 28 days and then 14 of March.
    EXPECT_EQ(layout.cells.back().month, 3);
    EXPECT_EQ(layout.cells.back().day, 14);

    struct Row {
        int month, day, count;
        CalendarMarker marker;
        uint32_t text;
    };
    const Row rows[] = {
        {2, 10, 1, CalendarMarker::Dot, timeline_theme::kCalDayText},
        {2, 11, 3, CalendarMarker::Number, timeline_theme::kCalDayText},
        {2, 12, 0, CalendarMarker::None, timeline_theme::kCalDayText},
        {3, 2, 1, CalendarMarker::None, timeline_theme::kCalOtherMonthText},
    };
    for (const Row& row : rows) {
        size_t index = 0;
        const CalendarDayCell* cell = Cell(layout, row.month, row.day, &index);
        ASSERT_NE(cell, nullptr);
        // The count is kept even where no marker is drawn: 2 March has one snapshot but the marker
        // None.
        EXPECT_EQ(cell->snapshotCount, row.count) << row.day;
        EXPECT_EQ(layout.cellStyles[index].marker, row.marker) << row.day;
        EXPECT_EQ(layout.cellStyles[index].text, row.text) << row.day;
    }
    // The grid's geometry: seven columns of (700 - 16) / 7 from x 8, rows from y 56.
    EXPECT_EQ(layout.monthPanel.right, 315);  // 45 % of the width
    const CalendarDayCell& first = layout.cells.front();
    // The cell's rectangle is inset by 2 pixels from its column and row.
    EXPECT_EQ(first.rect.left, 8 + 2);
    EXPECT_EQ(first.rect.top, 56 + 2);
}

TEST(TimelineCalendarGrid, NarrowOrLowPanesDropTheDayPanelAndThenTheCalendar) {
    const Snapshots none;
    struct Case {
        int width, height;
        bool tooSmall, dayPanel;
        int dayPanelWidth;
    };
    const Case cases[] = {
        {239, 300, true, false, 0},  {240, 300, false, false, 0},  {300, 183, true, false, 0},
        {300, 184, false, false, 0}, {419, 300, false, false, 0},  {420, 300, false, true, 168},
        {1000, 300, false, true, 538},
    };
    for (const Case& c : cases) {
        const CalendarLayout layout = ComputeCalendarLayout({0, 0, c.width, c.height}, Pane(), none.Model(), Month(2026, 2, 3));
        EXPECT_EQ(layout.tooSmall, c.tooSmall) << c.width << "x" << c.height;
        EXPECT_EQ(layout.hasDayPanel, c.dayPanel) << c.width;
        if (c.dayPanel) {
            EXPECT_EQ(layout.dayPanel.right - layout.dayPanel.left, c.dayPanelWidth) << c.width;
            EXPECT_TRUE(layout.noSnapshots);
            EXPECT_EQ(layout.dayTitleText, CString(L"February 3, 2026"));
        }
    }
}

TEST(TimelineCalendarDay, SnapshotsOfOneSlotStandSideBySideUpToTheRowsEnd) {
    // A tall pane gives the day axis 1,728 pixels, so its slots are 15 minutes.
    const Snapshots s = WithIds({IdAtLocal(2026, 2, 3, 10, 14), IdAtLocal(2026, 2, 3, 10, 12), IdAtLocal(2026, 2, 3, 10, 9),
                                 IdAtLocal(2026, 2, 3, 10, 5), IdAtLocal(2026, 2, 3, 10, 1), IdAtLocal(2026, 2, 3, 16, 0)});
    const CalendarLayout wide = ComputeCalendarLayout({0, 0, 1000, 1774}, Pane(), s.Model(), Month(2026, 2, 3));
    EXPECT_EQ(wide.stepMinutes, 15);
    ASSERT_EQ(wide.squares.size(), 6u);
    // Sorted by time: 10:01, 10:05, 10:09, 10:12, 10:14 in slot 40, then 16:00 in slot 64.
    const int top = 34 + 40 * 15 * 1728 / 1440 + 9 - 7;
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(wide.squares[static_cast<size_t>(j)].square.left, 520 + 15 * j) << j;
        EXPECT_EQ(wide.squares[static_cast<size_t>(j)].square.top, top) << j;
        EXPECT_EQ(wide.squares[static_cast<size_t>(j)].snapshotId, s.Id(4 - j)) << j;
    }
    EXPECT_EQ(wide.squares[5].square.top, 34 + 64 * 15 * 1728 / 1440 + 9 - 7);
    EXPECT_TRUE(wide.moreLabels.empty());
    EXPECT_EQ(wide.items[0].rect.left, 519);  // grown by one for the hit test

    // A narrow day panel holds four squares in a row; the fifth is "+1", without a square.
    const CalendarLayout narrow = ComputeCalendarLayout({0, 0, 420, 1774}, Pane(), s.Model(), Month(2026, 2, 3));
    EXPECT_EQ(narrow.squares.size(), 5u);
    ASSERT_EQ(narrow.moreLabels.size(), 1u);
    EXPECT_EQ(narrow.moreLabels[0].second, CString(L"+1"));
    for (const CalendarItem& item : narrow.items) EXPECT_NE(item.snapshotId, s.Id(0));  // 10:14 is hidden

    // The least height gives an axis of 138 pixels, in 4-hour steps.
    const CalendarLayout low = ComputeCalendarLayout({0, 0, 700, 184}, Pane(), s.Model(), Month(2026, 2, 3));
    EXPECT_EQ(low.axisHeight, 138);
    EXPECT_EQ(low.stepMinutes, 240);
    EXPECT_EQ(low.gridLines.size(), 7u);
    EXPECT_EQ(low.gridLines[1].label, CString(L"04:00"));
}

// Wherever the calendar is drawn, its week rows hold their day numbers and never overlap,
// the grid fills the month panel's height, and the day panel holds its whole axis, its
// labels, squares and the "now" line; below its least size only the message is shown.
TEST(TimelineCalendarLegibility, RowsHoldTheirTextAndTheDayPanelHoldsWhatItDraws) {
    // One busy day with snapshots from just after midnight to just before it.
    const int times[][2] = {{0, 5}, {0, 6}, {7, 30}, {9, 0}, {9, 1}, {9, 2}, {12, 0}, {20, 0}, {20, 10}, {23, 40}, {23, 59}};
    Snapshots s;
    for (const auto& t : times) {
        s.list.insert(s.list.begin(), SnapshotSummary());
        s.list.front().id = IdAtLocal(2026, 12, 10, t[0], t[1]);
    }
    s.list.insert(s.list.begin(), SnapshotSummary());
    s.list.front().id = IdAtLocal(2026, 12, 11, 8, 0);
    CalendarInput input = Month(2026, 12, 10);
    input.today = {2026, 12, 0, 10, 23, 59, 0, 0};  // the selected day is today, at its last minute

    struct Case {
        int width, height, dpi;
    };
    const Case cases[] = {
        {700, 183, 96},  {239, 400, 96},  {700, 184, 96},   {240, 184, 96},  {420, 226, 96},  {781, 226, 96},
        {781, 290, 96},  {781, 598, 96},  {1600, 900, 96},  {1050, 275, 144}, {1050, 276, 144}, {1200, 500, 144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dpi);
        const TimelineGeometry g = Pane(800, 300, c.dpi);
        const RECT R = {10, 20, 10 + c.width, 20 + c.height};
        const CalendarLayout layout = ComputeCalendarLayout(R, g, s.Model(), input);
        const bool fits = c.width >= g.S(240) && c.height >= g.S(184);
        ASSERT_EQ(layout.tooSmall, !fits);
        if (!fits) continue;

        // The grid: six rows of seven cells, each cell at least 16 high and inside the panel.
        ASSERT_EQ(layout.cells.size(), 42u);
        const RECT& M = layout.monthPanel;
        for (size_t i = 0; i < layout.cells.size(); ++i) {
            const RECT& cell = layout.cells[i].rect;
            EXPECT_GE(cell.bottom - cell.top, g.S(16)) << i;
            EXPECT_TRUE(cell.left >= M.left && cell.right <= M.right && cell.top >= layout.today.bottom && cell.bottom <= M.bottom) << i;
            const CalendarCellStyle& style = layout.cellStyles[i];
            for (const RECT& inside : {style.numberRect, style.markerRect}) {
                if (::IsRectEmpty(&inside)) continue;
                EXPECT_TRUE(inside.left >= cell.left && inside.right <= cell.right && inside.top >= cell.top &&
                            inside.bottom <= cell.bottom)
                    << i;
            }
            if (i >= 7) {
                EXPECT_GE(cell.top, layout.cells[i - 7].rect.bottom + g.S(2)) << i;  // below the row above, apart
            }
        }
        // The rows share the panel's height: less than a pixel per row is left over.
        EXPECT_GE(layout.cells.back().rect.bottom + g.S(2) + 6, M.bottom - g.S(8));

        // The day panel and all it draws.
        if (c.width < g.S(420)) {
            EXPECT_FALSE(layout.hasDayPanel);  // the month grid takes the whole width
            continue;
        }
        ASSERT_TRUE(layout.hasDayPanel);
        const RECT& D = layout.dayPanel;
        const auto inPanel = [&](const RECT& r) { return r.left >= D.left && r.right <= D.right && r.top >= D.top && r.bottom <= D.bottom; };
        EXPECT_EQ(layout.axisBottom, D.bottom - g.S(12));
        EXPECT_EQ(layout.gridLines.back().y, layout.axisBottom);  // 24:00 at the axis' end
        for (size_t k = 0; k < layout.gridLines.size(); ++k) {
            const CalendarGridLine& line = layout.gridLines[k];
            EXPECT_TRUE(line.y > D.top && line.y < D.bottom) << k;
            if (!line.labelled) continue;
            EXPECT_TRUE(inPanel(line.labelRect)) << k;
            if (k > 0) {
                EXPECT_GE(line.labelRect.top, layout.gridLines[k - 1].labelRect.bottom) << k;  // labels apart
            }
        }
        ASSERT_FALSE(layout.squares.empty());
        for (const CalendarSquare& square : layout.squares) {
            EXPECT_TRUE(inPanel(square.square));
            EXPECT_GE(square.square.top, layout.axisTop - g.S(7));
            EXPECT_LE(square.square.bottom, layout.axisBottom);
        }
        EXPECT_EQ(layout.squares.back().snapshotId, s.Id(1));  // 23:59, the last of the day, has its square
        for (const auto& [rect, text] : layout.moreLabels) EXPECT_TRUE(inPanel(rect)) << text.GetString();
        ASSERT_TRUE(layout.hasNowLine);
        EXPECT_TRUE(layout.nowY + g.S(7) <= D.bottom && layout.nowY - g.S(7) >= D.top);
    }
}

TEST(TimelineCalendarDay, SquaresTakeTheCurrentHoveredAndSelectedColours) {
    Snapshots s = WithIds({IdAtLocal(2026, 2, 3, 12, 0), IdAtLocal(2026, 2, 3, 11, 0), IdAtLocal(2026, 2, 3, 10, 0),
                           IdAtLocal(2026, 2, 3, 9, 0)});
    // Ids count from the newest and squares from the oldest, so Id(3) is squares[0]. Each state
    // goes to a different snapshot; which colour wins when states overlap is not covered here.
    s.currentId = s.Id(3);
    s.selected = {s.Id(1)};
    s.list[0].label = L"Release";
    CalendarInput input = Month(2026, 2, 3);
    input.hoverId = s.Id(2);
    const CalendarLayout layout = ComputeCalendarLayout({0, 0, 700, 300}, Pane(), s.Model(), input);
    ASSERT_EQ(layout.squares.size(), 4u);
    EXPECT_EQ(layout.squares[0].fill, timeline_theme::kCalSquareCurrentFill);   // 09:00
    EXPECT_EQ(layout.squares[1].fill, timeline_theme::kCalSquareHoverFill);     // 10:00
    EXPECT_EQ(layout.squares[2].fill, timeline_theme::kCalSquareSelectedFill);  // 11:00
    EXPECT_EQ(layout.squares[3].fill, timeline_theme::kCalSquareFill);          // 12:00
    // A label follows the time after two spaces; without one the text is the time alone.
    EXPECT_EQ(CalendarTooltipText(s.Model(), s.Id(0)), CString(L"12:00:00  Release"));
    EXPECT_EQ(CalendarTooltipText(s.Model(), s.Id(2)), CString(L"10:00:00"));
}

TEST(TimelineCalendarPaging, MonthsWrapAcrossYearsAndTheCurrentSnapshotPicksTheMonth) {
    struct Case {
        int year, month, step, toYear, toMonth;
    };
    const Case cases[] = {{2025, 1, -1, 2024, 12}, {2024, 12, 1, 2025, 1}, {2026, 6, 1, 2026, 7}, {2026, 6, -1, 2026, 5}};
    for (const Case& c : cases) {
        int year = c.year;
        int month = c.month;
        // Year and month are passed by reference and changed in place, hence the copies of the
        // case's values.
        StepCalendarMonth(year, month, c.step);
        EXPECT_EQ(year, c.toYear);
        EXPECT_EQ(month, c.toMonth);
    }
    // A month past December still yields a name.
    EXPECT_STREQ(CalendarMonthName(13), L"January");

    Snapshots s = WithIds({IdAtLocal(2025, 8, 19, 12, 0)});
    SYSTEMTIME today{};
    // Year, month and day all differ from the snapshot's 19 August 2025, so each field checked
    // below shows which of the two dates it came from.
    today.wYear = 2026;
    today.wMonth = 12;
    today.wDay = 26;
    EXPECT_EQ(CalendarDateForCurrent(s.Model(), today).month, 12);  // no current snapshot: today
    s.currentId = s.Id(0);
    const CalendarDate date = CalendarDateForCurrent(s.Model(), today);
    EXPECT_EQ(date.year, 2025);
    EXPECT_EQ(date.month, 8);
    EXPECT_EQ(date.day, 19);
}

}  // namespace
