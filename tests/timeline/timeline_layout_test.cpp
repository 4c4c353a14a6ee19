// The geometry of the events and time-scale views: which snapshots share a bar (the one
// grouping that painting, hit tests and the rubber band use), bar heights, click, Shift and
// band selection, navigation, axis ticks and labels, the overview bins, the header's pieces
// and the context menu.
#include <gtest/gtest.h>

#include "resource.h"
#include "tests/timeline/TimelineFixture.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineContextMenu.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineRange.h"

using namespace tltest;

namespace {

// Five snapshots (oldest first) A, B, C one minute after B, D, E; shown over 32 hours on
// the 800-pixel pane, B and C fall into one 6-pixel column at x 284.
struct FiveOnAScale {
    Snapshots snapshots;
    TimelineGeometry g = Pane();
    TimelineViewState state = Shown(TimelineViewMode::TimeScale, kBase - kHour, kBase + 31 * kHour);
    uint64_t a = kBase, b = kBase + 10 * kHour, c = kBase + 10 * kHour + kMinute, d = kBase + 20 * kHour,
             e = kBase + 30 * kHour;
    // List indices, newest first.
    enum { E = 0, D = 1, C = 2, B = 3, A = 4 };

    FiveOnAScale() {
        snapshots.AddOlderFirst(a, 5);
        snapshots.AddOlderFirst(b, 2);
        snapshots.AddOlderFirst(c, 3);
        snapshots.AddOlderFirst(d, 8);
        snapshots.AddOlderFirst(e, 1);
        snapshots.currentId = snapshots.Id(E);
    }
    TimelineModel Model() const { return snapshots.Model(); }
};

TEST(TimelineBars, SnapshotsInOneColumnShareABarInTheTimeScaleOnly) {
    FiveOnAScale f;
    f.snapshots.list[FiveOnAScale::C].label = L"Named";
    const TimelineModel model = f.Model();
    const auto groups = BuildBarGroups(model, f.state, f.g);
    ASSERT_EQ(groups.size(), 4u);
    const BarLayout layout = ComputeBarLayout(groups, f.state, f.g);
    EXPECT_EQ(layout.barWidth, 6);
    EXPECT_EQ(layout.maxHeight, 110);

    struct Row {
        int x;
        std::vector<int> indices;
        int total;
        int height;
        bool oldest, current, named;
    };
    const std::vector<Row> expected = {
        {53, {FiveOnAScale::A}, 0, 110, true, false, false},                   // the oldest: full height
        {284, {FiveOnAScale::C, FiveOnAScale::B}, 5, 90, false, false, true},  // ceil(110 x ln 6 / ln 9)
        {515, {FiveOnAScale::D}, 8, 110, false, false, false},                 // the largest total
        {746, {FiveOnAScale::E}, 1, 35, false, true, false},                   // ceil(110 x ln 2 / ln 9)
    };
    size_t i = 0;
    for (const auto& [key, group] : groups) {
        const Row& row = expected[i++];
        EXPECT_EQ(group.x, row.x);
        EXPECT_EQ(group.indices, row.indices);
        EXPECT_EQ(group.total, row.total);
        EXPECT_EQ(BarHeight(group, layout), row.height) << row.x;
        EXPECT_EQ(group.oldest, row.oldest) << row.x;
        EXPECT_EQ(group.current, row.current) << row.x;
        EXPECT_EQ(group.named, row.named) << row.x;
    }

    // The events view gives each snapshot its own bar, 26 px wide at most.
    TimelineViewState events;
    EXPECT_EQ(BuildBarGroups(model, events, f.g).size(), 5u);
    EXPECT_EQ(ComputeBarLayout(groups, events, f.g).barWidth, 25);  // 740 / 20 x 0.7

    // A pre-restore safety snapshot without a label is marked as named too.
    f.snapshots.list[FiveOnAScale::D].source = L"pre-restore";
    bool dNamed = false;
    for (const auto& [key, group] : BuildBarGroups(f.Model(), f.state, f.g))
        if (group.x == 515) dNamed = group.named;
    EXPECT_TRUE(dNamed);
}

TEST(TimelineBars, ClusterHitReportsTheGroupsOwnX) {
    FiveOnAScale f;
    const TimelineModel model = f.Model();
    // The badge column of the B+C bar starts 6 px right of its x.
    const auto hit = HitTestCluster(model, f.state, f.g, {295, 150});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->count, 2);
    EXPECT_EQ(hit->lo, f.b);
    EXPECT_EQ(hit->hi, f.c);
    EXPECT_EQ(hit->x, 284);  // the x the painter compares with to light the badge up
    EXPECT_FALSE(HitTestCluster(model, f.state, f.g, {525, 150}));  // D stands alone
    TimelineViewState events;
    events.rangeValid = true;
    EXPECT_FALSE(HitTestCluster(model, events, f.g, {295, 150}));  // no clusters in the events view
}

TEST(TimelineBars, SnapshotHitTakesTheNearestWithinTheTolerance) {
    FiveOnAScale f;
    const TimelineModel model = f.Model();
    struct Case {
        POINT point;
        int index;
    };
    const Case cases[] = {
        {{515, 150}, FiveOnAScale::D}, {{527, 150}, FiveOnAScale::D}, {{528, 150}, -1},
        {{284, 150}, FiveOnAScale::C},  // equal distance: the lower index
        {{515, 30}, -1},                // above the plot
    };
    for (const Case& c : cases) EXPECT_EQ(HitTestSnapshot(model, f.state, f.g, c.point), c.index) << c.point.x;
    EXPECT_EQ(HitTestSnapshot(model, TimelineViewState(), f.g, {515, 150}), -1);  // no range: nothing to hit
}

TEST(TimelineSelection, ShiftClickExtendsFromTheCurrentSnapshotButNeverToTheOldest) {
    Snapshots ten = Snapshots::Evenly(10, kHour);
    struct Case {
        const char* name;
        int current;  // -1: not listed
        int clicked;
        bool shift;
        CString request;
        std::vector<int> selected;  // empty and no request: no selection change
    };
    const std::vector<Case> cases = {
        {"plain click", 2, 6, false, ten.Id(6), {}},
        {"shift to an older one", 2, 6, true, L"", {3, 4, 5, 6}},
        {"shift to a newer one", 6, 2, true, L"", {2, 3, 4, 5}},
        {"shift to the oldest stops before it", 2, 9, true, L"", {3, 4, 5, 6, 7, 8}},
        {"shift while the oldest is current is a click", 9, 4, true, ten.Id(4), {}},
        {"shift on the current is a click", 2, 2, true, ten.Id(2), {}},
        {"shift without a listed current is a click", -1, 4, true, ten.Id(4), {}},
    };
    for (const Case& c : cases) {
        ten.currentId = c.current >= 0 ? ten.Id(c.current) : CString(L"2020-01-01T00-00-00.000Z");
        const SelectionChange change = ClickSelection(ten.Model(), ten.Id(c.clicked), c.shift);
        EXPECT_EQ(change.requestId, c.request) << c.name;
        if (c.request.IsEmpty()) {
            ASSERT_TRUE(change.selectedIds) << c.name;
            std::set<CString> expected;
            for (const int i : c.selected) expected.insert(ten.Id(i));
            EXPECT_EQ(*change.selectedIds, expected) << c.name;
        } else {
            EXPECT_FALSE(change.selectedIds) << c.name;
        }
    }
}

TEST(TimelineSelection, RubberBandSelectsTheRangeBetweenTheOutermostBarsItTouches) {
    FiveOnAScale f;
    using F = FiveOnAScale;
    struct Case {
        const char* name;
        int current;
        RECT band;
        int request;  // -1: none
        std::vector<int> selected;
    };
    const std::vector<Case> cases = {
        {"the shared bar: its newest becomes current", F::E, {270, 200, 300, 230}, F::C, {F::B}},
        {"from the oldest to the shared bar: the oldest stays out", F::E, {40, 200, 300, 230}, F::C, {F::B}},
        {"the oldest alone joins the selection", F::E, {40, 200, 60, 230}, -1, {F::A}},
        {"a range holding the current keeps it current", F::D, {270, 200, 530, 230}, -1, {F::C, F::B}},
        {"the current under the band counts though its bar is lower", F::E, {270, 150, 760, 190}, -1,
         {F::D, F::C, F::B}},
    };
    for (const Case& c : cases) {
        f.snapshots.currentId = f.snapshots.Id(c.current);
        const SelectionChange change = RubberBandSelection(f.Model(), f.state, f.g, c.band);
        EXPECT_EQ(change.requestId, c.request >= 0 ? f.snapshots.Id(c.request) : CString()) << c.name;
        ASSERT_TRUE(change.selectedIds) << c.name;
        std::set<CString> expected;
        for (const int i : c.selected) expected.insert(f.snapshots.Id(i));
        EXPECT_EQ(*change.selectedIds, expected) << c.name;
    }
    EXPECT_TRUE(RubberBandSelection(f.Model(), f.state, f.g, {600, 40, 700, 60}).IsEmpty());  // no bar
    TimelineViewState calendar = f.state;
    calendar.viewMode = TimelineViewMode::Calendar;
    EXPECT_TRUE(RubberBandSelection(f.Model(), calendar, f.g, {270, 200, 300, 230}).IsEmpty());
}

TEST(TimelineNavigation, StepsThroughTheListAndCentresOnLeavingTheCalendar) {
    Snapshots five = Snapshots::Evenly(5, kHour);
    struct Case {
        int current;  // -1: an id that is not listed
        int first, previous, next, last;
    };
    const Case cases[] = {
        {2, 4, 3, 1, 0},
        {0, 4, 1, -1, 0},   // Next on the newest does nothing
        {4, 4, -1, 3, 0},   // Previous on the oldest does nothing
        {-1, 4, 1, -1, 0},  // an unlisted current counts as the newest
    };
    for (const Case& c : cases) {
        five.currentId = c.current >= 0 ? five.Id(c.current) : CString(L"gone");
        const TimelineModel m = five.Model();
        EXPECT_EQ(NavigationTarget(m, TimelineNavigation::First), c.first) << c.current;
        EXPECT_EQ(NavigationTarget(m, TimelineNavigation::Previous), c.previous) << c.current;
        EXPECT_EQ(NavigationTarget(m, TimelineNavigation::Next), c.next) << c.current;
        EXPECT_EQ(NavigationTarget(m, TimelineNavigation::Last), c.last) << c.current;
    }
    EXPECT_EQ(NavigationTarget(Snapshots().Model(), TimelineNavigation::First), -1);

    Snapshots fifty = Snapshots::Evenly(50, kHour);
    fifty.currentId = fifty.Id(20);
    const TimelineGeometry tenSlots = Pane(400);
    ASSERT_EQ(GetVisibleSlotCount(tenSlots), 10);
    EXPECT_EQ(CentredEventsScroll(fifty.Model(), tenSlots), 50 - 5 - 20 - 1);
}

TEST(TimelineAxis, TickStepsLabelsAndOverviewBins) {
    const struct {
        uint64_t span;
        uint64_t step;
    } steps[] = {{kMinute, kMinute}, {8 * kMinute, kMinute}, {40 * kMinute, 5 * kMinute},
                 {30 * kDay, 7 * kDay}, {5000 * kDay, 365 * kDay}, {0, kMinute}};
    for (const auto& c : steps) EXPECT_EQ(ChooseTickStep(c.span), c.step) << c.span;

    // Day ticks fall on UTC midnights, from the first inside the range to one step past it.
    const TimelineViewState days = Shown(TimelineViewMode::TimeScale, Utc(2026, 12, 1, 5), Utc(2026, 12, 4, 5));
    EXPECT_EQ(TickTimes(days, kDay),
              (std::vector<uint64_t>{Utc(2026, 12, 2), Utc(2026, 12, 3), Utc(2026, 12, 4), Utc(2026, 12, 5)}));

    // 100 snapshots, 10 slots, scrolled to 37: the first, middle and last slot are labelled.
    const Snapshots hundred = Snapshots::Evenly(100, kHour);
    TimelineViewState events;
    events.eventsScroll = 37;
    EXPECT_EQ(EventLabelIndices(hundred.Model(), events, Pane(400)), (std::vector<int>{37, 41, 46}));

    // One snapshot: bin 0 in the events view, the middle bin on the time scale.
    const Snapshots one({kBase});
    uint64_t fs = 0;
    uint64_t fe = 0;
    ASSERT_TRUE(GetFullRangeBounds(one.Model(), fs, fe));
    const TimelineGeometry g = Pane();
    const Overview onScale = ComputeOverview(one.Model(), Shown(TimelineViewMode::TimeScale, fs, fe), g, fs, fe);
    ASSERT_EQ(onScale.bars.size(), 1u);
    EXPECT_EQ(onScale.bars[0].rect.left, 24 + 124 * 752 / 250);  // bin trunc(249 x 0.5) of 250
    EXPECT_EQ(onScale.bars[0].alpha, 90);
    const Overview asEvents = ComputeOverview(one.Model(), TimelineViewState(), g, fs, fe);
    ASSERT_EQ(asEvents.bars.size(), 1u);
    EXPECT_EQ(asEvents.bars[0].rect.left, 24);
}

TEST(TimelineHeader, PillStartsAfterTheTabAndVanishesWhenThereIsNoRoom) {
    const TimelineGeometry g = Pane();
    const RECT band = {0, 0, 800, 28};
    const HeaderLayout h = ComputeHeaderLayout(band, g, true, 2000, 12);
    EXPECT_EQ(h.viewTab.left, 202);
    EXPECT_EQ(h.viewTab.right, 316);
    EXPECT_EQ(h.pill.left, 332 + 30 - 8);  // Q = tab end + 16, badge width 30
    EXPECT_EQ(h.pill.right, 786);
    EXPECT_EQ(h.summaryText.left, 362);
    EXPECT_EQ(h.badge.left, 342);

    const HeaderLayout fits = ComputeHeaderLayout(band, g, true, 200, 12);
    EXPECT_EQ(fits.pill.right - fits.pill.left, 250);  // the block's minimum width

    const HeaderLayout narrow = ComputeHeaderLayout({0, 0, 300, 28}, g, true, 2000, 12);
    EXPECT_TRUE(::IsRectEmpty(&narrow.pill));
    EXPECT_TRUE(::IsRectEmpty(&narrow.summaryText));
    EXPECT_EQ(narrow.badge.right - narrow.badge.left, 30);
}

// Every text of the pane is cut to its rectangle with an ellipsis, whether or not the
// drawing library trims it, so a centred summary never runs out on both sides.
TEST(TimelineHeader, TextsTooWideForTheirPlaceEndInAnEllipsis) {
    const auto measure = [](const CString& text) { return 10 * text.GetLength(); };
    struct Case {
        const wchar_t* text;
        int width;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"abcdef", 60, L"abcdef"},       {L"abcdef", 59, L"abcd\u2026"}, {L"abcdef", 20, L"a\u2026"},
        {L"abcdef", 15, L"\u2026"},        {L"abcdef", 0, L"\u2026"},      {L"", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(FitTextToWidth(c.text, c.width, measure), CString(c.shown));
    }
}

// The pane below the browser of a small main window is much lower than the full layout
// needs: at every height the bars, their markers, the axis and its labels stay between the
// header and the overview strip, and the calendar gets all below the header.
TEST(TimelinePaneHeight, LowPanesKeepEveryPieceBetweenTheHeaderAndTheOverview) {
    struct Case {
        int height;
        bool compact;
        bool labels;
        bool fileLaneAbove;  // the file name and lane keep their place above the bars
        bool calendarFits;
    };
    const Case cases[] = {
        {140, true, false, false, false}, {144, true, false, false, false}, {170, true, true, false, false},
        {200, true, true, false, false},  {225, true, true, true, false},   {243, true, true, true, false},
        {244, false, true, true, false},  {273, false, true, true, false},  {274, false, true, true, true},
        {331, false, true, true, true},   {400, false, true, true, true},
    };
    Snapshots snapshots = Snapshots::Evenly(3, kHour);
    const TimelineModel model = snapshots.Model();
    const TimelineViewState state = Shown(TimelineViewMode::Events, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const TimelineGeometry g = ComputeTimelineGeometry({0, 0, 690, c.height}, 96, 42);
        EXPECT_EQ(g.compact, c.compact);
        EXPECT_EQ(g.axisLabels, c.labels);
        const BarLayout layout = ComputeBarLayout({}, state, g);
        BarGroup tallest;
        tallest.oldest = true;
        const RECT bar = BarRect(tallest, layout);
        const int diamondTop = NamedMarkerCentre(tallest, layout, g).y - 4;
        EXPECT_GE(diamondTop, g.header.bottom);
        EXPECT_GE(g.lane.top, g.header.bottom);
        EXPECT_LE(bar.bottom, g.track.top);
        EXPECT_LE(g.lane.bottom, g.track.top + 2);
        if (g.axisLabels) {
            EXPECT_LE(g.axisY + 22, g.track.top);
        }
        // Clicks reach every bar.
        EXPECT_LE(g.plot.top, bar.top);
        EXPECT_GE(g.plot.bottom, bar.bottom - 2);
        const HoverCardLayout card = ComputeHoverCard(g, 300, 100);
        EXPECT_GE(card.card.top, g.header.top);
        EXPECT_LE(card.card.bottom, g.axisY);
        EXPECT_EQ(!::IsRectEmpty(&g.fileName), c.fileLaneAbove);
        if (c.fileLaneAbove) {
            EXPECT_LE(g.historyY + 12, g.barsTop);
        } else {
            EXPECT_EQ(g.historyY, g.axisY + 1);
        }

        // The calendar draws no bars or overview: it has all below the header.
        EXPECT_EQ(g.calendar.top, g.header.bottom + 4);
        EXPECT_EQ(g.calendar.bottom, c.height - 8);
        EXPECT_EQ(CalendarFits(g.calendar, g), c.calendarFits);
    }
}

TEST(TimelineContextMenuItems, OneSnapshotOrSeveral) {
    struct Item {
        UINT id;
        const wchar_t* text;
        bool enabled;
    };
    const auto read = [](HMENU menu) {
        std::vector<Item> items;
        static std::vector<CString> texts;
        texts.clear();
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
            wchar_t text[128] = {};
            ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            texts.emplace_back(text);
            const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            // Separators have no state that matters (some systems report them greyed).
            const bool enabled = (state & MF_SEPARATOR) || !(state & (MF_GRAYED | MF_DISABLED));
            items.push_back({::GetMenuItemID(menu, i), nullptr, enabled});
        }
        for (size_t i = 0; i < items.size(); ++i) items[i].text = texts[i].GetString();
        return items;
    };
    const std::vector<Item> one = {
        {0, L"Selected snapshot", false},
        {0, L"", true},
        {ID_BACKUP_RENAME_SNAPSHOT, L"Rename Snapshot...", true},
        {ID_BACKUP_SNAPSHOT_DETAILS, L"Snapshot Details...", true},
        {ID_BACKUP_OPEN_SNAPSHOT_FOLDER, L"Open Snapshot Folder", true},
        {0, L"", true},
        {ID_RESTORE_ALL, L"Restore Entire Snapshot...", true},
        {0, L"", true},
        {ID_BACKUP_REMOVE_SNAPSHOT, L"Remove Snapshot...", true},
    };
    const std::vector<Item> three = {
        {0, L"(multiple snapshots)", false},
        {0, L"", true},
        {ID_BACKUP_RENAME_SNAPSHOT, L"Rename Snapshot...", false},
        {ID_BACKUP_SNAPSHOT_DETAILS, L"Snapshot Details...", false},
        {ID_BACKUP_OPEN_SNAPSHOT_FOLDER, L"Open Snapshot Folder", false},
        {0, L"", true},
        {ID_RESTORE_ALL, L"Restore Entire Snapshot...", false},
        {0, L"", true},
        {ID_BACKUP_SQUASH, L"Squash 3 Snapshots to Latest...", true},
        {ID_BACKUP_COMBINE, L"Combine 3 Snapshots...", true},
        {ID_BACKUP_REMOVE_SNAPSHOT, L"Remove 3 Snapshots...", true},
    };
    for (const auto& [k, expected] : {std::make_pair(0, one), std::make_pair(2, three)}) {
        const TimelineContextMenu menu(k);
        ASSERT_NE(menu.Popup(), nullptr);
        const std::vector<Item> items = read(menu.Popup());
        ASSERT_EQ(items.size(), expected.size()) << k;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].id, expected[i].id) << k << " item " << i;
            EXPECT_STREQ(items[i].text, expected[i].text) << k << " item " << i;
            EXPECT_EQ(items[i].enabled, expected[i].enabled) << k << " item " << i;
        }
    }
}

TEST(TimelineContextMenuItems, ACommandWaitsForTheClickedSnapshotAndNeverActsOnAnother) {
    const PendingSnapshotCommand pending{ID_BACKUP_RENAME_SNAPSHOT, L"clicked", 7};
    struct Case {
        const char* name;
        CString current;
        DocLoadState state;
        uint32_t request;
        PendingCommandStep step;
    };
    const Case cases[] = {
        {"still loading", L"before", DocLoadState::LoadingSnapshot, 7, PendingCommandStep::Wait},
        {"loaded", L"clicked", DocLoadState::Ready, 7, PendingCommandStep::Run},
        {"the load failed", L"before", DocLoadState::Failed, 7, PendingCommandStep::Drop},
        {"another load replaced it", L"other", DocLoadState::LoadingSnapshot, 8, PendingCommandStep::Drop},
        {"another load finished", L"other", DocLoadState::Ready, 8, PendingCommandStep::Drop},
    };
    for (const Case& c : cases) EXPECT_EQ(DecidePendingCommand(pending, c.current, c.state, c.request), c.step) << c.name;
}

}  // namespace
