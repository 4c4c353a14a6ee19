/*
 * Lays out the month grid and the day panel as rectangles, texts and colours in a CalendarLayout,
 * drawing nothing itself. ComputeCalendarLayout first sorts the model's snapshots into local days,
 * then fills the month panel, the day axis and the day's squares, in that order, because each step
 * reads rectangles or axis values the one before it stored. Days are matched by the key from
 * TimelineDayKey, so the cells, today, the hovered day and the selected day must all use it. The
 * remaining functions choose the calendar's area, step the displayed month and make the tooltip of
 * a square.
 */
#include "views/timeline/TimelineCalendar.h"

#include <algorithm>
#include <map>

#include "views/timeline/TimelineTheme.h"
#include "views/timeline/TimelineTime.h"

namespace tt = timeline_theme;

namespace {

const wchar_t* const kMonthNames[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                      L"July",    L"August",   L"September", L"October", L"November", L"December"};

// Returns false for a date that does not exist. The range test covers what SYSTEMTIME can hold and
// keeps the WORD casts lossless; a day such as 31 April passes it and is refused by
// SystemTimeToFileTime.
bool ToFileTime(int year, int month, int day, FILETIME& ft) {
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    return ::SystemTimeToFileTime(&st, &ft) != FALSE;
}

// Moves a time by whole days, counted in FILETIME's units of 100 ns (864,000,000,000 to a day). A
// negative count becomes a huge unsigned number, and the wrapping addition then subtracts. No time
// zone is involved, so a day here is exactly 24 hours and no date is skipped or repeated at a
// clock change.
FILETIME AddDays(FILETIME ft, int64_t days) {
    ULARGE_INTEGER value;
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    value.QuadPart += static_cast<uint64_t>(days * 864000000000ll);
    ft.dwLowDateTime = value.LowPart;
    ft.dwHighDateTime = value.HighPart;
    return ft;
}

// The first matching state decides the fill and border: selected, then today, then busy, then
// plain. A selected cell looks the same whether hovered or not.
CalendarCellStyle StyleOf(const CalendarDayCell& cell, bool hovered, bool today, bool selected) {
    CalendarCellStyle style;
    // Days of the neighbouring months that fill up the grid get no marker and no busy colour, even
    // when they hold snapshots.
    const bool busy = cell.snapshotCount > 0 && cell.inDisplayedMonth;
    if (selected) {
        style.fill = tt::kCalSelectedFill;
        style.border = tt::kCalSelectedBorder;
    } else if (today) {
        style.fill = hovered ? tt::kCalTodayFillHot : tt::kCalTodayFill;
        style.border = tt::kCalTodayBorder;
    } else if (busy) {
        style.fill = hovered ? tt::kCalBusyFillHot : tt::kCalBusyFill;
        style.border = hovered ? tt::kCalBusyBorderHot : 0;
    } else {
        style.fill = hovered ? tt::kCalDayFillHot : tt::kCalDayFill;
        style.border = hovered ? tt::kCalDayBorderHot : 0;
    }
    style.text = selected ? tt::kWhite : cell.inDisplayedMonth ? tt::kCalDayText : tt::kCalOtherMonthText;
    // Tested apart from the fill, so that a selected day or today still shows its marker: a dot
    // for one snapshot, the count for two or more.
    if (busy) {
        style.marker = cell.snapshotCount == 1 ? CalendarMarker::Dot : CalendarMarker::Number;
        style.markerColor = selected ? tt::kCalMarkerSelected : tt::kCalMarker;
    }
    return style;
}

// Above the month grid stand the header row with the buttons (6 + 28 + 4) and the weekday
// row (16 + 2); below it a margin of 8.
constexpr int kGridBottomMargin = 8;
// A week row holds the day number's line (a 7.8 pt text from 2 below the cell's top) within
// its cell, which is the row less 2 on each side.
constexpr int kLeastRowHeight = 20;
// The day panel's axis runs from 26 + 8 below the top to 12 above the bottom; with labels 14
// high, its lines need 18 between them, and at least the 00:00 and 12:00 ones.
constexpr int kAxisBottomMargin = 12;
constexpr int kLeastStepHeight = 18;

// Where the number and the marker of a cell go: the number top-left, the marker at the
// bottom right (on the number's line when the row is low).
void PlaceCellTexts(const CalendarDayCell& cell, const TimelineGeometry& g, CalendarCellStyle& style) {
    const RECT& r = cell.rect;
    // The bottom is cut to the cell's own, since a cell in the lowest permitted row is less than
    // 18 high.
    style.numberRect = {r.left + g.S(4), r.top + g.S(2), r.right - g.S(4), std::min<LONG>(r.bottom, r.top + g.S(18))};
    if (style.marker == CalendarMarker::Dot)
        style.markerRect = {r.right - g.S(10), r.bottom - g.S(9), r.right - g.S(10) + g.S(5), r.bottom - g.S(9) + g.S(5)};
    else if (style.marker == CalendarMarker::Number)
        style.markerRect = {r.left + g.S(4), r.bottom - g.S(14), r.right - g.S(4), r.bottom - g.S(2)};
}

}  // namespace

int CalendarLeastWidth(const TimelineGeometry& g) { return g.S(240); }

// The terms are scaled one by one, exactly as LayoutMonthPanel and LayoutDayAxis add them up, so
// that rounding cannot leave a row lower than the minimum. With S(n) equal to n the month needs
// 184 and the day panel 82, so the result is 184.
int CalendarLeastHeight(const TimelineGeometry& g) {
    const int month = g.S(6) + g.S(28) + g.S(4) + g.S(16) + g.S(2) + 6 * g.S(kLeastRowHeight) + g.S(kGridBottomMargin);
    const int day = g.S(26) + g.S(8) + 2 * g.S(kLeastStepHeight) + g.S(kAxisBottomMargin);
    return std::max(month, day);
}

bool CalendarFits(const RECT& area, const TimelineGeometry& g) {
    return area.right - area.left >= CalendarLeastWidth(g) && area.bottom - area.top >= CalendarLeastHeight(g);
}

CalendarArea ChooseCalendarArea(const TimelineGeometry& g, bool fileLane) {
    if (fileLane && CalendarFits(g.calendarBelowFileLane, g)) return {g.calendarBelowFileLane, true};
    return {g.calendar, false};
}

const wchar_t* CalendarMonthName(int month) { return month >= 1 && month <= 12 ? kMonthNames[month - 1] : kMonthNames[0]; }

// Today also stands in when the current snapshot is listed but no local time can be had for it.
CalendarDate CalendarDateForCurrent(const TimelineModel& m, const SYSTEMTIME& today) {
    CalendarDate date{today.wYear, today.wMonth, today.wDay};
    SYSTEMTIME local{};
    if (m.IsCurrentListed() && GetSnapshotLocalTime(m.currentId, local)) date = {local.wYear, local.wMonth, local.wDay};
    return date;
}

// The loops carry steps of more than a year too: month 1 with step -14 gives -13, then -1, then
// 11, two years earlier.
void StepCalendarMonth(int& year, int& month, int step) {
    month += step;
    while (month < 1) {
        month += 12;
        --year;
    }
    while (month > 12) {
        month -= 12;
        ++year;
    }
}

namespace {

// The local time of every snapshot, and the snapshots of each local day (newest first).
struct SnapshotDays {
    // Indexed like the model. An entry whose time could not be read stays zero, but its index is
    // in no day, so it is never looked up through 'days'.
    std::vector<SYSTEMTIME> localTimes;
    std::map<int64_t, std::vector<int>> days;
};

SnapshotDays CollectSnapshotDays(const TimelineModel& m) {
    SnapshotDays out;
    out.localTimes.resize(static_cast<size_t>(m.Count()));
    for (int i = 0; i < m.Count(); ++i) {
        SYSTEMTIME local{};
        if (!GetSnapshotLocalTime(m.IdAt(i), local)) continue;
        out.localTimes[static_cast<size_t>(i)] = local;
        out.days[TimelineDayKey(local)].push_back(i);
    }
    return out;
}

// The month panel: the split of the area, the header with its buttons and title, the weekday
// row and the six week rows of day cells.
void LayoutMonthPanel(const RECT& R, const TimelineGeometry& g, const CalendarInput& in, const SnapshotDays& snapshots,
                      int64_t todayKey, int64_t selectedKey, CalendarLayout& out) {
    const int W = R.right - R.left;
    // The month takes 45% of the width, at least 260, but leaves 180 for the day panel; if that
    // would push it below 240, it takes everything. With S(n) equal to n, a width of 600 gives
    // 270, 430 gives 250, and 400 would give 220 and so becomes 400. In that last case dayPanel
    // gets a negative width, which ComputeCalendarLayout takes as no day panel.
    int N = std::max(g.S(260), W * 45 / 100);
    N = std::min(N, W - g.S(180));
    if (N < g.S(240)) N = W;
    out.monthPanel = {R.left, R.top, R.left + N, R.bottom};
    out.dayPanel = {R.left + N + g.S(12), R.top, R.right, R.bottom};
    const RECT& M = out.monthPanel;

    const int y0 = R.top + g.S(6);
    out.prevMonth = {M.left + g.S(8), y0 + g.S(2), M.left + g.S(8) + g.S(22), y0 + g.S(24)};
    out.nextMonth = {M.left + g.S(8) + g.S(28), y0 + g.S(2), M.left + g.S(8) + g.S(50), y0 + g.S(24)};
    out.today = {M.right - g.S(8) - g.S(56), y0 + g.S(2), M.right - g.S(8), y0 + g.S(24)};
    out.title = {out.nextMonth.right + g.S(8), y0 + g.S(2), out.today.left - g.S(8), y0 + g.S(24)};
    out.titleText = FormatString(L"%s %d", CalendarMonthName(in.month), in.year);

    const int G = M.left + g.S(8);
    const int C = (M.right - g.S(8) - G) / 7;
    const int Y1 = R.top + g.S(6) + g.S(28) + g.S(4);
    for (int i = 0; i < 7; ++i) out.weekdayRects.push_back({G + i * C, Y1, G + (i + 1) * C, Y1 + g.S(16)});

    const int Y2 = Y1 + g.S(16) + g.S(2);
    // Six rows in every month, so the grid keeps its height when the month changes. Six can be
    // needed: 31 days starting on a Friday take 5 + 31 = 36 cells, one more than five rows hold.
    const int H = (R.bottom - Y2 - g.S(kGridBottomMargin)) / 6;
    FILETIME first{};
    int weekday = 0;
    if (ToFileTime(in.year, in.month, 1, first)) {
        SYSTEMTIME st{};
        if (::FileTimeToSystemTime(&first, &st)) weekday = st.wDayOfWeek;
    } else {
        ToFileTime(2000, 1, 1, first);  // a month that cannot be shown still gets a grid
    }
    // wDayOfWeek counts from Sunday as 0, so this steps back to the Sunday that heads the first
    // row. A first of the month on a Wednesday (3) puts three days of the previous month before
    // it.
    FILETIME cellTime = AddDays(first, -weekday);
    for (int r = 0; r < 6; ++r) {
        // cellTime advances with the column and is not reset per row, so the dates run on through
        // the whole grid.
        for (int c = 0; c < 7; ++c, cellTime = AddDays(cellTime, 1)) {
            SYSTEMTIME date{};
            ::FileTimeToSystemTime(&cellTime, &date);
            CalendarDayCell cell;
            cell.rect = {G + c * C + g.S(2), Y2 + r * H + g.S(2), G + (c + 1) * C - g.S(2), Y2 + (r + 1) * H - g.S(2)};
            cell.year = date.wYear;
            cell.month = date.wMonth;
            cell.day = date.wDay;
            const int64_t key = TimelineDayKey(date);
            const auto found = snapshots.days.find(key);
            cell.snapshotCount = found == snapshots.days.end() ? 0 : static_cast<int>(found->second.size());
            // The month number alone is enough: 42 days in a row cannot reach the same month of
            // another year.
            cell.inDisplayedMonth = cell.month == in.month;
            // cells and cellStyles grow together and share an index. The style comes first because
            // PlaceCellTexts reads its marker to decide where that goes.
            out.cellStyles.push_back(StyleOf(cell, key == in.hoverDayKey, key == todayKey, key == selectedKey));
            PlaceCellTexts(cell, g, out.cellStyles.back());
            out.cells.push_back(cell);
        }
    }
}

// The day panel's title and its 24-hour axis: the step between lines, the lines with their
// labels, and the line of the present time when the selected day is today.
void LayoutDayAxis(const RECT& R, const TimelineGeometry& g, const CalendarInput& in, bool selectedIsToday,
                   CalendarLayout& out) {
    const RECT& D = out.dayPanel;
    out.hasDayPanel = true;
    out.dayTitle = {D.left + g.S(12), R.top + g.S(6), R.right - g.S(12), R.top + g.S(26)};
    out.dayTitleText = in.selectedYear >= 1 && in.selectedMonth >= 1 && in.selectedDay >= 1
                           ? FormatString(L"%s %d, %d", CalendarMonthName(in.selectedMonth), in.selectedDay, in.selectedYear)
                           : CString(L"Pick a day");
    // The axis takes the panel's height, never more: its lower hours stay inside the panel.
    const int T = R.top + g.S(26) + g.S(8);
    const int B = R.bottom - g.S(kAxisBottomMargin);
    const int A = B - T;
    const int X = D.left + g.S(12) + g.S(38);
    const int E = R.right - g.S(12);
    out.axisTop = T;
    out.axisBottom = B;
    out.axisHeight = A;
    out.axisLeft = X;
    out.axisRight = E;
    // Takes the finest step whose lines stand at least 18 apart. With S(n) equal to n and an axis
    // 300 high, 60 minutes gives 300 / 24 = 12, too tight, and 120 gives 300 / 12 = 25, so the
    // step is 120. Each step divides 1440, so the last line falls exactly on the end of the day.
    int step = 720;
    for (const int s : {15, 30, 60, 120, 180, 240, 360, 720}) {
        if (A / (1440 / s) >= g.S(kLeastStepHeight)) {
            step = s;
            break;
        }
    }
    out.stepMinutes = step;
    for (int k = 0; k * step <= 1440; ++k) {
        CalendarGridLine line;
        // Computed from the top each time instead of adding a rounded distance, so that errors do
        // not pile up and the 24:00 line, which gets no label, lands on axisBottom.
        line.y = T + (k * step * A) / 1440;
        if (k * step < 1440) {
            line.labelled = true;
            line.label = FormatString(L"%02d:%02d", k * step / 60, k * step % 60);
            line.labelRect = {D.left + g.S(8), line.y - g.S(7), X - g.S(4), line.y + g.S(7)};
        }
        out.gridLines.push_back(line);
    }
    if (selectedIsToday) {
        out.hasNowLine = true;
        // Proportional to the minutes since midnight: 18:00 on an axis 300 high is 1080 * 300 /
        // 1440 = 225 below its top.
        out.nowY = T + (in.today.wHour * 60 + in.today.wMinute) * A / 1440;
    }
}

// One square per snapshot of the selected day on the axis, at most a row's worth per step of
// the axis (the rest counted in a "+N" label), or the note that the day has none.
void LayoutDaySquares(const TimelineGeometry& g, const TimelineModel& m, const CalendarInput& in,
                      const SnapshotDays& snapshots, int64_t selectedKey, CalendarLayout& out) {
    // These values are set by LayoutDayAxis, which must have run before; stepMinutes would
    // otherwise be 0 and is a divisor below.
    const int T = out.axisTop;
    const int B = out.axisBottom;
    const int A = out.axisHeight;
    const int X = out.axisLeft;
    const int E = out.axisRight;
    const int step = out.stepMinutes;
    const auto day = snapshots.days.find(selectedKey);
    if (day == snapshots.days.end()) {
        out.noSnapshots = true;
        out.noSnapshotsRect = {X, T, E, B};
        return;
    }
    // Copied so it can be sorted from earliest to latest. Within a step the earliest snapshots
    // therefore get the squares and the latest fall under the "+N" label.
    std::vector<int> indices = day->second;
    const auto secondsOf = [&](int i) {
        const SYSTEMTIME& t = snapshots.localTimes[static_cast<size_t>(i)];
        return t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    };
    std::sort(indices.begin(), indices.end(), [&](int a, int b) { return secondsOf(a) < secondsOf(b); });

    const int x0 = X + g.S(6);
    const int rowRight = E - g.S(4);
    const int available = std::max(g.S(20), E - g.S(4) - g.S(6) - X);
    // A square fits its step with 4 to spare, between 6 and 14 in size, and 28 of the row is kept
    // free for the "+N" label. With S(n) equal to n, a step 25 high gives squares of 14 at a pitch
    // of 15; a row with 190 available then holds (190 - 28) / 15 = 10. At least one square is
    // always shown.
    const int h = std::max(g.S(8), step * A / 1440);
    const int z = std::max(g.S(6), std::min(g.S(14), h - g.S(4)));
    const int pitch = z + g.S(1);
    const int perRow = std::max(1, (available - g.S(28)) / pitch);
    std::map<int, std::vector<int>> slots;
    for (const int i : indices) {
        const SYSTEMTIME& t = snapshots.localTimes[static_cast<size_t>(i)];
        // The slot is the step the time falls in: with steps of 120 minutes, 13:45 is minute 825
        // and goes to slot 6, which covers 12:00 to 14:00.
        slots[(t.wHour * 60 + t.wMinute) / step].push_back(i);
    }
    for (const auto& [slot, members] : slots) {
        // Squares are centred in their step, not placed at their exact minute, so all those of one
        // slot form a straight row.
        const int yc = T + (slot * step * A) / 1440 + h / 2;
        const int top = yc - z / 2;
        const int q = std::min(static_cast<int>(members.size()), perRow);
        for (int j = 0; j < q; ++j) {
            const int index = members[static_cast<size_t>(j)];
            const CString& id = m.IdAt(index);
            CalendarSquare square;
            const int x = x0 + g.S(2) + j * pitch;
            square.square = {x, top, x + z, top + z};
            square.snapshotId = id;
            // The current snapshot keeps its colours even when hovered or multi-selected, and
            // hovering goes before multi-selection.
            if (id == m.currentId) {
                square.fill = tt::kCalSquareCurrentFill;
                square.border = tt::kCalSquareCurrentBorder;
            } else if (id == in.hoverId) {
                square.fill = tt::kCalSquareHoverFill;
                square.border = tt::kCalSquareHoverBorder;
            } else if (m.IsMultiSelected(id)) {
                square.fill = tt::kCalSquareSelectedFill;
                square.border = tt::kCalSquareSelectedBorder;
            } else {
                square.fill = tt::kCalSquareFill;
                square.border = tt::kCalSquareBorder;
            }
            out.squares.push_back(square);
            // Pushed together with the square, so both lists share an index. The rectangle grown
            // by 1 also covers the narrow gap between neighbours.
            out.items.push_back({{x - 1, top - 1, x + z + 1, top + z + 1}, id});
        }
        if (static_cast<int>(members.size()) > q) {
            const RECT more = {x0 + q * pitch + 2, yc - 7, rowRight, yc + 7};
            out.moreLabels.emplace_back(more, FormatString(L"+%d", static_cast<int>(members.size()) - q));
        }
    }
}

}  // namespace

// When the area is too small, only tooSmall is set and the lists stay empty, so there is nothing
// to hit with the mouse.
CalendarLayout ComputeCalendarLayout(const RECT& R, const TimelineGeometry& g, const TimelineModel& m,
                                     const CalendarInput& in) {
    CalendarLayout out;
    if (!CalendarFits(R, g)) {
        out.tooSmall = true;
        return out;
    }
    const SnapshotDays snapshots = CollectSnapshotDays(m);
    const int64_t todayKey = TimelineDayKey(in.today);
    const int64_t selectedKey = TimelineDayKey(in.selectedYear, in.selectedMonth, in.selectedDay);
    LayoutMonthPanel(R, g, in, snapshots, todayKey, selectedKey, out);

    // Happens when the month panel took the whole width; hasDayPanel then stays false.
    if (out.dayPanel.right - out.dayPanel.left < g.S(100)) return out;
    LayoutDayAxis(R, g, in, selectedKey == todayKey, out);
    // With no day selected, the panel keeps its title and axis but gets neither squares nor the
    // note that the day has no snapshots.
    if (in.selectedYear <= 0) return out;
    LayoutDaySquares(g, m, in, snapshots, selectedKey, out);
    return out;
}

CString CalendarTooltipText(const TimelineModel& m, const CString& snapshotId) {
    const int index = m.FindIndex(snapshotId);
    SYSTEMTIME local{};
    if (index < 0 || !GetSnapshotLocalTime(snapshotId, local)) return CString();
    const CString& label = m.At(index).label;
    // A label that merely repeats the id is left out, and the tooltip shows the time alone.
    if (!label.IsEmpty() && label != snapshotId)
        return FormatString(L"%02d:%02d:%02d  %s", local.wHour, local.wMinute, local.wSecond, label.GetString());
    return FormatString(L"%02d:%02d:%02d", local.wHour, local.wMinute, local.wSecond);
}

RECT PlaceCalendarTooltip(const RECT& item, int width, int height, const RECT& area, const CalendarLayout& layout,
                          const TimelineGeometry& g) {
    // Prefers the place to the right of and below the item, and flips to the left or above when
    // the box would pass the area's right edge or the axis's bottom. The limits on the left and
    // top come last, so they win over a flip and keep the box off the hour labels and the day's
    // title.
    int x = item.right + g.S(4);
    if (x + width > area.right - g.S(4)) x = item.left - g.S(4) - width;
    int y = item.bottom + g.S(2);
    if (y + height > layout.axisBottom) y = item.top - g.S(2) - height;
    x = std::max(x, layout.axisLeft);
    y = std::max(y, layout.axisTop);
    return {x, y, x + width, y + height};
}
