// One plan card as the card list shows it, and the card list's geometry: where each card,
// its schedule buttons and its "Configure Schedule" link lie, what a point hits, how far the
// list scrolls, where the activity bars stand and which badge a card wears. Everything here
// is pure over its arguments (the DPI is passed in), so the layout is checked as tables.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "app/Debounce.h"
#include "engine/PlanCatalog.h"
#include "framework/FwString.h"
#include "views/plans/PlanCardTheme.h"

// The card list's eight metrics; the program scales them once at start (GetPlanCardLayout).
struct PlanCardLayout {
    int margin = 10;
    int cardHeight = 104;        // title to activity bars
    int scheduleRowHeight = 48;  // below it, on every card
    int cardGap = 8;
    int cornerRadius = 12;
    int buttonSize = 32;
    int buttonGap = 8;
    int iconInset = 4;

    // The 96-DPI values, each scaled with ScaleForDpi.
    static PlanCardLayout ForDpi(int dpi);
    int IconSize() const { return buttonSize - 2 * iconInset; }
};

// The program's layout, scaled with the system DPI on first use.
const PlanCardLayout& GetPlanCardLayout();

struct PlanCard {
    CString key;  // the plan's planKey
    CString title;
    CString folderLine;
    CString lastRunText;
    CString statusText;
    COLORREF statusColor = plantheme::kCardDefaultStatus;
    std::vector<int> activity;  // one bar per value, oldest first
    int animationFrame = 0;
    bool hasSchedule = false;
    PlanSchedule schedule;
};

// What a click in a card's schedule row hits.
enum class CardButton : int {
    None = -1,
    Start = 0,
    PauseResume = 1,
    Stop = 2,
    ConfigureLink = 100,
};

// Start is greyed while the schedule runs; pause and stop while it is stopped.
bool IsScheduleButtonEnabled(const PlanCard& card, CardButton button);

// Rectangles of the list for a client size and scroll position. Most metrics come from the
// layout; the few the list scales where it uses them are scaled with the given DPI.
struct PlanCardGeometry {
    PlanCardLayout layout;
    int dpi = 96;
    int clientWidth = 0;
    int clientHeight = 0;
    int scrollPos = 0;

    // One card with its schedule row, and the distance from one card's top to the next.
    int CardStride() const { return layout.cardHeight + layout.scheduleRowHeight + layout.cardGap; }

    int ContentHeight(size_t cardCount) const;
    // The largest scroll position for that many cards (0 when everything fits).
    int MaxScroll(size_t cardCount) const;
    int ClampScroll(int position, size_t cardCount) const;
    RECT CardRect(int index) const;
    RECT ScheduleRowRect(int index) const;
    // Button 0..2 of the row: a square left to right; empty for any other button.
    RECT ScheduleButtonRect(int index, int button) const;
    RECT ConfigureLinkRect(int index) const;

    // The first card containing the point, or -1.
    int HitTestCard(const std::vector<PlanCard>& cards, POINT point) const;
    // The schedule button (or the link of a card without a schedule) under the point, with
    // its card; None for nothing and for a greyed button.
    CardButton HitTestButton(const std::vector<PlanCard>& cards, POINT point, int& cardIndex) const;
};

// The scroll target of a WM_VSCROLL code (page: the scroll bar's page; thumb: the position the
// message carries), before clamping; false for codes that do nothing. Lines are 24 pixels.
bool VScrollTarget(int code, int current, int page, int thumb, int maxScroll, int& target);
// The wheel moves 36 pixels per message, whatever the size of the delta.
int WheelScrollTarget(int current, int wheelDelta);
// How far to scroll so that card lies inside the client rows [0, clientHeight): 0 when it does.
int ScrollDeltaToShow(const RECT& card, int clientHeight);

// The text rectangles of a card's upper part, and where its activity strip stands.
struct CardRectF {
    float x = 0, y = 0, width = 0, height = 0;
};
struct CardTextLayout {
    float textLeft = 0;
    CardRectF title, badge, folderLine, lastRun;
    float activityLeft = 0, activityWidth = 0, activityBaseline = 0;
};
CardTextLayout LayoutCardText(const RECT& card, bool selected, int dpi);

// The activity bars on a strip: one per value, the tallest 18 high, none below 4.
std::vector<CardRectF> LayoutActivityBars(const std::vector<int>& values, float left, float width, float baseline);

// The badge a card wears: "Snapshotting", "Queued" and "Missing" always show; otherwise a
// running file-change schedule's debounce state, else the status, with the pulse of the
// animation frame while settling or running.
struct CardBadge {
    CString text;
    COLORREF color = 0;
};
CardBadge ChooseCardBadge(const PlanCard& card, DebounceState debounce);
// {0, -12, 0, +12}[frame mod 4] added to each channel, clamped.
COLORREF PulseColor(COLORREF color, int frame);
// The next animation frame of a card whose schedule runs: it walks the activity bars and
// wraps; with one bar or none it alternates between 0 and 1.
int NextAnimationFrame(const PlanCard& card);
