// The geometry of the events and time-scale views as pure functions of the model, the
// display state and the pane's rectangles: where a snapshot stands, which snapshots share a
// bar, how high a bar is, what a point hits, what a click or a rubber band selects, the
// axis ticks, the overview histogram and the header's pieces. Painting, hit tests and the
// rubber band all use the same functions, so what is hit is what was drawn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "views/timeline/TimelineModel.h"

// ---- Coordinate mappings ---------------------------------------------------------------

// Events slots across the inner plot (at least 1).
int GetVisibleSlotCount(const TimelineGeometry& g);
// x of a time on the shown range; far-off times are held a long way outside the plot so
// that the value always fits an int.
int TimeToX(const TimelineViewState& s, const TimelineGeometry& g, uint64_t time);
int IndexToX(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, int index);
bool IsIndexVisible(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, int index);

// ---- Bars ------------------------------------------------------------------------------

struct BarGroup {
    int x = 0;  // the x of the last member added
    int total = 0;
    std::vector<int> indices;  // list order (newest first)
    bool oldest = false;
    bool current = false;
    bool multiSelected = false;
    bool hovered = false;
    bool named = false;
};

struct BarLayout {
    int barWidth = 0;
    int baseline = 0;
    int maxHeight = 0;
    int minHeight = 0;
    double logScale = 0.0;
    int overhang = 2;  // how far a bar reaches below the axis line
};

// The one grouping of visible snapshots into bars: one per snapshot in the events view,
// by 6-pixel columns elsewhere.
std::map<int, BarGroup> BuildBarGroups(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g);
BarLayout ComputeBarLayout(const std::map<int, BarGroup>& groups, const TimelineViewState& s, const TimelineGeometry& g);
int BarHeight(const BarGroup& group, const BarLayout& layout);
RECT BarRect(const BarGroup& group, const BarLayout& layout);
// The named marker's centre, above the bar.
POINT NamedMarkerCentre(const BarGroup& group, const BarLayout& layout, const TimelineGeometry& g);
// The cluster badge beside a bar of two or more snapshots.
RECT ClusterBadgeRect(const BarGroup& group, const BarLayout& layout, const TimelineGeometry& g);

// ---- Hit tests -------------------------------------------------------------------------

int HitTestSnapshot(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, POINT point);

struct ClusterHit {
    uint64_t lo = 0;
    uint64_t hi = 0;
    int count = 0;
    int x = 0;  // the group's x, where its badge is drawn
};
std::optional<ClusterHit> HitTestCluster(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                         POINT point);

// ---- Selection ---------------------------------------------------------------------------

// What a selection gesture asks of the document: load a snapshot (empty: none), then
// replace the multi-selection (when set).
struct SelectionChange {
    CString requestId;
    std::optional<std::set<CString>> selectedIds;
    bool IsEmpty() const { return requestId.IsEmpty() && !selectedIds; }
};

// A release on a pressed snapshot: a plain click loads it; Shift extends from the current
// snapshot, never reaching the oldest.
SelectionChange ClickSelection(const TimelineModel& m, const CString& pressedId, bool shift);
// The rubber band: the whole range between the outermost bars it touches.
SelectionChange RubberBandSelection(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                    const RECT& band);

// ---- Axis, labels, overview --------------------------------------------------------------

// The first of the tick steps (1 minute to 365 days) giving at most 8 ticks over the span.
uint64_t ChooseTickStep(uint64_t span);
// The tick times of the time scale: multiples of the step from the 1601 epoch inside the range.
std::vector<uint64_t> TickTimes(const TimelineViewState& s, uint64_t step);
// Reversed indices labelled in the events view: first, middle and last of the window.
std::vector<int> EventLabelIndices(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g);

struct HistogramBar {
    RECT rect{};
    int alpha = 0;
};
struct OverviewMark {
    int x = 0;
    bool current = false;
};
struct Overview {
    std::vector<HistogramBar> bars;
    std::vector<OverviewMark> marks;
    int top = 0;
    int bottom = 0;
};
Overview ComputeOverview(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                         uint64_t fullStart, uint64_t fullEnd);

// ---- Header and cards --------------------------------------------------------------------

struct HeaderLayout {
    RECT title{};
    RECT dot{};
    RECT count{};
    RECT viewTab{};
    bool hasSummary = false;
    RECT pill{};         // empty when it has no width left
    RECT summaryText{};  // empty when it has no width left
    RECT badge{};        // empty when it has no width
};
// summaryWidth and numberWidth are the measured texts (0 without a current snapshot).
HeaderLayout ComputeHeaderLayout(const RECT& band, const TimelineGeometry& g, bool hasSummary, int summaryWidth,
                                 int numberWidth);

// The text as it fits into 'width' by the given measure: whole, or cut and ended with an
// ellipsis ("\u2026" alone when not even one character fits).
CString FitTextToWidth(const CString& text, int width, const std::function<int(const CString&)>& measure);

struct HoverCardLayout {
    RECT card{};
    RECT text{};
    POINT leaderTop{};
    POINT leaderBottom{};
};
HoverCardLayout ComputeHoverCard(const TimelineGeometry& g, int x, int textWidth);
// The centred card of a load-state message.
RECT ComputeMessageCard(const RECT& area, const TimelineGeometry& g, int textWidth);

// ---- Commands ----------------------------------------------------------------------------

enum class TimelineNavigation { First, Previous, Next, Last };
// The index to select, or -1 for nothing.
int NavigationTarget(const TimelineModel& m, TimelineNavigation step);

// The events scroll that centres the current snapshot (leaving the calendar).
int CentredEventsScroll(const TimelineModel& m, const TimelineGeometry& g);

struct TimelineMenuItem {
    bool separator = false;
    UINT id = 0;
    CString text;
    bool enabled = true;
};
// The context menu for k other selected snapshots (k = 0: one snapshot).
std::vector<TimelineMenuItem> BuildTimelineContextMenu(int k);
