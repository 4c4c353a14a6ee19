// The time range of the time scale: the padded full range, clamping, zooming at the
// pointer within its limits, the eased animation, the mappings from time and index to x,
// and the overview thumb.
#include <gtest/gtest.h>

#include "tests/timeline/TimelineFixture.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineRange.h"

using namespace tltest;

namespace {

TEST(TimelineRange, FullRangeIsPaddedByATwelfthOrAnHourForOneSnapshot) {
    struct Case {
        const char* name;
        Snapshots snapshots;
        uint64_t start;
        uint64_t end;
    };
    const Case cases[] = {
        {"one snapshot: an hour each side", Snapshots({kBase}), kBase - kHour, kBase + kHour},
        {"one hour apart: five minutes each side", Snapshots({kBase, kBase + kHour}), kBase - 5 * kMinute,
         kBase + kHour + 5 * kMinute},
        {"two days apart: four hours each side", Snapshots({kBase, kBase + kDay, kBase + 2 * kDay}), kBase - 4 * kHour,
         kBase + 2 * kDay + 4 * kHour},
        {"ten seconds apart: a minute each side", Snapshots({kBase, kBase + 10000}), kBase - kMinute, kBase + 10000 + kMinute},
    };
    for (const Case& c : cases) {
        const TimelineModel model = c.snapshots.Model();
        uint64_t start = 0;
        uint64_t end = 0;
        ASSERT_TRUE(GetFullRangeBounds(model, start, end)) << c.name;
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
        TimelineViewState state;
        ComputeFullRange(model, state);
        EXPECT_TRUE(state.rangeValid) << c.name;
        EXPECT_EQ(state.viewStart, c.start) << c.name;
        EXPECT_EQ(state.viewEnd, c.end) << c.name;
    }
}

TEST(TimelineRange, NoSnapshotTimeGivesNoRange) {
    Snapshots snapshots;
    snapshots.list.push_back({});
    snapshots.list.back().id = L"manual";
    const TimelineModel model = snapshots.Model();
    uint64_t start = 0;
    uint64_t end = 0;
    EXPECT_FALSE(GetFullRangeBounds(model, start, end));
    TimelineViewState state = Shown(TimelineViewMode::TimeScale, 1, 2);
    ClampViewRange(model, state);
    EXPECT_FALSE(state.rangeValid);  // the full range is gone: the shown one is invalid
    EXPECT_FALSE(PrepareViewRange(model, state));
}

TEST(TimelineRange, ShownRangeIsClampedIntoTheFullRange) {
    const Snapshots snapshots({kBase, kBase + kDay});  // full range: base - 2 h .. base + 1 day + 2 h
    const uint64_t fs = kBase - 2 * kHour;
    const uint64_t fe = kBase + kDay + 2 * kHour;
    struct Case {
        const char* name;
        uint64_t start;
        uint64_t end;
        uint64_t expectedStart;
        uint64_t expectedEnd;
    };
    const Case cases[] = {
        {"inside stays", kBase, kBase + kHour, kBase, kBase + kHour},
        {"before the start moves right", fs - 5 * kHour, fs - 4 * kHour, fs, fs + kHour},
        {"past the end moves left", fe + kHour, fe + 2 * kHour, fe - kHour, fe},
        {"wider becomes the full range", fs - kDay, fe + kDay, fs, fe},
        {"shorter than a minute is a minute", kBase, kBase + 10, kBase, kBase + kMinute},
        {"reversed counts as a minute", kBase + kHour, kBase, kBase + kHour, kBase + kHour + kMinute},
    };
    for (const Case& c : cases) {
        TimelineViewState state = Shown(TimelineViewMode::TimeScale, c.start, c.end);
        ClampViewRange(snapshots.Model(), state);
        EXPECT_EQ(state.viewStart, c.expectedStart) << c.name;
        EXPECT_EQ(state.viewEnd, c.expectedEnd) << c.name;
    }
}

TEST(TimelineRange, WheelZoomKeepsTheTimeUnderThePointer) {
    const Snapshots snapshots({kBase, kBase + kDay});
    const TimelineModel model = snapshots.Model();
    const TimelineGeometry g = Pane();
    const uint64_t start = kBase + 6 * kHour;
    const POINT middle = {g.inner.left + g.InnerWidth() / 2, 150};
    const POINT quarter = {g.inner.left + g.InnerWidth() / 4, 150};
    struct Case {
        const char* name;
        POINT point;
        int delta;
        uint64_t span;
    };
    const Case cases[] = {
        {"toward the user: 75 minutes", middle, -120, 75 * kMinute},
        {"away from the user: 48 minutes", middle, 120, 48 * kMinute},
        {"a zero delta zooms out", quarter, 0, 75 * kMinute},
        {"a quarter of the way in", quarter, 120, 48 * kMinute},
    };
    for (const Case& c : cases) {
        TimelineViewState state = Shown(TimelineViewMode::TimeScale, start, start + kHour);
        const uint64_t anchor = start + kHour * static_cast<uint64_t>(c.point.x - g.inner.left) / g.InnerWidth();
        ASSERT_TRUE(ZoomAtPoint(model, state, g, c.delta, c.point)) << c.name;
        EXPECT_EQ(state.viewEnd - state.viewStart, c.span) << c.name;
        EXPECT_NEAR(static_cast<double>(TimeToX(state, g, anchor)), c.point.x, 1.0) << c.name;
    }
}

TEST(TimelineRange, ZoomStopsAtOneMinuteAndAtTenYears) {
    // Twenty years of snapshots, so that the full range is wider than the zoom's limit.
    const Snapshots snapshots({Utc(2006, 1, 1), Utc(2026, 1, 1)});
    const TimelineModel model = snapshots.Model();
    const TimelineGeometry g = Pane();
    TimelineViewState state = Shown(TimelineViewMode::TimeScale, Utc(2016, 1, 1), Utc(2016, 1, 1) + kHour);
    const POINT point = {400, 150};
    for (int i = 0; i < 60; ++i) ZoomAtPoint(model, state, g, 120, point);
    EXPECT_EQ(state.viewEnd - state.viewStart, kMinimumSpanMs);
    for (int i = 0; i < 200; ++i) ZoomAtPoint(model, state, g, -120, point);
    EXPECT_EQ(state.viewEnd - state.viewStart, 3650 * kDay);
}

TEST(TimelineRange, AnimationEasesOutAndEndsExactlyOnItsTarget) {
    const Snapshots snapshots({kBase, kBase + kDay});
    const TimelineModel model = snapshots.Model();
    TimelineViewState state = Shown(TimelineViewMode::TimeScale, kBase, kBase + kHour);
    RangeAnimation animation;
    const DWORD start = 0xFFFFFF00;  // the tick count wraps during the animation
    ASSERT_TRUE(StartRangeAnimation(model, state, animation, kBase + 10 * kHour, kBase + 12 * kHour, start));
    EXPECT_EQ(state.viewStart, kBase);  // the shown range stays until the first step

    EXPECT_FALSE(StepRangeAnimation(model, state, animation, start + 90));
    // Half the time, ease-out cubic: 87.5 % of the way.
    EXPECT_EQ(state.viewStart, kBase + static_cast<uint64_t>(10 * kHour * 0.875));
    EXPECT_EQ(state.viewEnd, kBase + kHour + static_cast<uint64_t>(11 * kHour * 0.875));

    // A late timer still lands on the target, and the animation ends.
    EXPECT_TRUE(StepRangeAnimation(model, state, animation, start + 500));
    EXPECT_FALSE(animation.animating);
    EXPECT_EQ(state.viewStart, kBase + 10 * kHour);
    EXPECT_EQ(state.viewEnd, kBase + 12 * kHour);

    // Backwards (the target before the source) does not wrap, and the target is clamped.
    ASSERT_TRUE(StartRangeAnimation(model, state, animation, 0, kHour, 1000));
    StepRangeAnimation(model, state, animation, 1000 + 60);
    EXPECT_LT(state.viewStart, kBase + 10 * kHour);
    EXPECT_GE(state.viewStart, kBase - 2 * kHour);
    StepRangeAnimation(model, state, animation, 1000 + 180);
    EXPECT_EQ(state.viewStart, kBase - 2 * kHour);
    EXPECT_EQ(state.viewEnd, kBase - kHour);
}

TEST(TimelineRange, ClusterZoomFramesTheClusterWithAFifthOnEachSide) {
    const Snapshots snapshots({kBase, kBase + 10 * kMinute, kBase + 3 * kDay});
    TimelineViewState state = Shown(TimelineViewMode::TimeScale, kBase - 12 * kHour, kBase + 12 * kHour);
    const auto target = ZoomToClusterTarget(snapshots.Model(), state, kBase, kBase + 10 * kMinute);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->first, kBase - 4 * kMinute);
    EXPECT_EQ(target->second, kBase + 14 * kMinute);
}

TEST(TimelineRange, TimeAndIndexMapToX) {
    const TimelineGeometry g = Pane();
    const TimelineViewState shown = Shown(TimelineViewMode::TimeScale, kBase, kBase + kHour);
    struct Case {
        const char* name;
        uint64_t time;
        int x;
    };
    const Case cases[] = {
        {"start", kBase, 30},
        {"middle", kBase + 30 * kMinute, 400},
        {"end", kBase + kHour, 770},
        {"before the range: left of the plot", kBase - 30 * kMinute, 30 - 370},
        {"far before: held far outside", 0, 30 - 1000000},
        {"far after: held far outside", kBase + 100000 * kDay, 770 + 1000000},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeToX(shown, g, c.time), c.x) << c.name;
    EXPECT_EQ(TimeToX(TimelineViewState(), g, kBase), g.plot.left + 20);  // no range

    // Events view, five snapshots in 21 slots: the oldest at the inner left, 37 px apart.
    const Snapshots five = Snapshots::Evenly(5, kHour);
    const TimelineModel model = five.Model();
    TimelineViewState events;
    EXPECT_EQ(IndexToX(model, events, g, 4), 30);
    EXPECT_EQ(IndexToX(model, events, g, 0), 30 + 4 * 740 / 20);
    EXPECT_EQ(IndexToX(model, events, g, 5), g.plot.left);  // outside the list
    events.eventsScroll = 2;
    EXPECT_EQ(IndexToX(model, events, g, 4), 30 - 2 * 740 / 20);  // scrolled out to the left
    EXPECT_FALSE(IsIndexVisible(model, events, g, 4));
    EXPECT_TRUE(IsIndexVisible(model, events, g, 2));
    // One slot: the plot's centre.
    const TimelineGeometry narrow = Pane(60);
    EXPECT_EQ(IndexToX(model, TimelineViewState(), narrow, 3), (narrow.plot.left + narrow.plot.right) / 2);
}

TEST(TimelineRange, ThumbShowsAndMovesTheShownPart) {
    const TimelineGeometry g = Pane();
    const auto [TL, TR] = GetThumbLane(g);  // 24 .. 776
    const int W = TR - TL;
    const Snapshots two({kBase, kBase + 10 * kHour});  // full range: base - 50 min .. + 10 h 50 min
    const uint64_t fs = kBase - 50 * kMinute;
    const uint64_t f = 10 * kHour + 100 * kMinute;
    const TimelineModel model = two.Model();

    TimelineViewState state = Shown(TimelineViewMode::TimeScale, fs, fs + f / 2);
    RECT thumb = GetThumbRect(model, state, g);
    EXPECT_EQ(thumb.left, TL);
    EXPECT_EQ(thumb.right, TL + W / 2);
    EXPECT_EQ(thumb.top, g.track.top + 2);

    SetThumbPosition(model, state, g, TL + W / 4, W / 2);  // halfway along the free room
    EXPECT_EQ(state.viewStart, fs + f / 4);
    EXPECT_EQ(state.viewEnd - state.viewStart, f / 2);
    SetThumbPosition(model, state, g, TR + 50, W / 2);  // past the end: clamped
    thumb = GetThumbRect(model, state, g);
    EXPECT_EQ(thumb.right, TR);

    // A shown range that starts before the full range (not clamped yet) puts the thumb at
    // the left end, not at the right as an unsigned difference would.
    state = Shown(TimelineViewMode::TimeScale, fs - kHour, fs - kHour + f / 2);
    EXPECT_EQ(GetThumbRect(model, state, g).left, TL);

    state = Shown(TimelineViewMode::TimeScale, fs, fs + f);  // everything shown: the whole lane
    thumb = GetThumbRect(model, state, g);
    EXPECT_EQ(thumb.left, TL);
    EXPECT_EQ(thumb.right, TR);
    EXPECT_EQ(GetThumbRect(model, TimelineViewState{TimelineViewMode::TimeScale}, g).top, g.track.top);  // no range

    // Events view: 50 snapshots, 21 shown.
    const Snapshots fifty = Snapshots::Evenly(50, kHour);
    const TimelineModel many = fifty.Model();
    TimelineViewState events;
    const int w = 21 * W / 50;
    thumb = GetThumbRect(many, events, g);
    EXPECT_EQ(thumb.left, TL);
    EXPECT_EQ(thumb.right, TL + w);
    events.eventsScroll = 29;  // the newest at the right end
    thumb = GetThumbRect(many, events, g);
    EXPECT_EQ(thumb.right, TR);
    SetThumbPosition(many, events, g, TL + (W - w) / 2, w);
    EXPECT_EQ(events.eventsScroll, 14);  // round(218 / 437 x 29)
}

TEST(TimelineRange, EnsureVisibleScrollsTheEventsWindowOrAnimatesTheTimeScale) {
    const Snapshots fifty = Snapshots::Evenly(50, kHour);
    const TimelineModel model = fifty.Model();
    const TimelineGeometry g = Pane();
    TimelineViewState events;
    events.eventsScroll = 10;
    EnsureSnapshotVisible(model, events, g, 49);  // the oldest: reversed index 0
    EXPECT_EQ(events.eventsScroll, 0);
    EnsureSnapshotVisible(model, events, g, 0);  // the newest: reversed 49, 21 slots
    EXPECT_EQ(events.eventsScroll, 29);

    TimelineViewState scale = Shown(TimelineViewMode::TimeScale, kBase, kBase + 2 * kHour);
    VisibilityRequest request = EnsureSnapshotVisible(model, scale, g, 0);  // at base + 49 h
    EXPECT_TRUE(request.animate);
    EXPECT_EQ(request.start, kBase + 48 * kHour);
    EXPECT_EQ(request.end, kBase + 50 * kHour);
    request = EnsureSnapshotVisible(model, scale, g, 49);  // inside: only a repaint
    EXPECT_FALSE(request.animate);
    EXPECT_TRUE(request.repaint);
}

}  // namespace
