// The time range of the time scale: the padded full range of the plan's snapshots, the
// shown range clamped into it, zooming at the pointer and to a cluster, the short eased
// animation between ranges, bringing a snapshot into view, and the overview thumb that
// shows and moves the shown part. Pure functions of the model, the display state and the
// pane's rectangles; the view owns the timer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "views/timeline/TimelineModel.h"

// e - s, but never less than one minute.
uint64_t RangeSpan(uint64_t start, uint64_t end);

// The earliest and latest snapshot time with a margin of a twelfth (at least a minute; an
// hour each side for a single time); false without any time.
bool GetFullRangeBounds(const TimelineModel& m, uint64_t& start, uint64_t& end);
// The shown range becomes the padded full range (invalid without any time).
void ComputeFullRange(const TimelineModel& m, TimelineViewState& s);
// Keeps the shown range inside the full range, no wider than it; invalid when that is gone.
void ClampViewRange(const TimelineModel& m, TimelineViewState& s);
// The same rule applied to any pair.
void ClampRangeInto(uint64_t fullStart, uint64_t fullEnd, uint64_t& start, uint64_t& end);
// A usable range before an operation: computed when invalid, widened when empty, clamped.
bool PrepareViewRange(const TimelineModel& m, TimelineViewState& s);

struct RangeAnimation {
    bool animating = false;
    uint64_t fromStart = 0;
    uint64_t fromEnd = 0;
    uint64_t toStart = 0;
    uint64_t toEnd = 0;
    DWORD startTick = 0;
    int durationMs = 180;
};

// Starts an animation from the shown range to (a, b) clamped; false when there is no range.
bool StartRangeAnimation(const TimelineModel& m, TimelineViewState& s, RangeAnimation& anim, uint64_t a, uint64_t b,
                         DWORD now);
// Moves the shown range to where the animation is at 'now' (ease-out cubic over the
// duration, computed from the elapsed time); true when it has reached its target and ended.
bool StepRangeAnimation(const TimelineModel& m, TimelineViewState& s, RangeAnimation& anim, DWORD now);

// What bringing a snapshot into view needs from the window.
struct VisibilityRequest {
    bool repaint = false;
    bool animate = false;
    uint64_t start = 0;
    uint64_t end = 0;
};
VisibilityRequest EnsureSnapshotVisible(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g,
                                        int index);

// One wheel step at a client point: in by 0.8 for a positive delta, out by 1.25 otherwise,
// the time under the pointer kept in place; the span stays within a minute and 3650 days.
bool ZoomAtPoint(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g, int wheelDelta, POINT point);
// The range a click on a cluster animates to; none without a range.
std::optional<std::pair<uint64_t, uint64_t>> ZoomToClusterTarget(const TimelineModel& m, TimelineViewState& s,
                                                                 uint64_t lo, uint64_t hi);

// The overview thumb for the shown range (time scale, calendar) or events window.
RECT GetThumbRect(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g);
// The thumb lane: the track without its margins (left, right).
std::pair<int, int> GetThumbLane(const TimelineGeometry& g);
// Moves the shown range (or the events window) so that the thumb's left edge is at 'left'.
void SetThumbPosition(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g, int left, int width);

// Change View from the events view to the time scale: a usable range.
void PrepareTimeScale(const TimelineModel& m, TimelineViewState& s);
