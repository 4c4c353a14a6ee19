// The card list's pure parts: the geometry at 96 DPI, hit tests of the schedule buttons and
// the link, scroll targets, the activity bars, the badge with its pulse, and the texts of
// the schedule row.
#include <gtest/gtest.h>

#include <vector>

#include "app/Schedule.h"
#include "tests/common/TestSupport.h"
#include "views/plans/PlanCard.h"
#include "views/plans/PlanCardPainter.h"
#include "views/plans/PlanCardText.h"

namespace {

// The geometry is worked out from plain numbers and needs no window, so the tests can state exact
// pixels. At 96 DPI the margin is 10, a card is 152 high (104 for its upper part and 48 for the
// schedule row) and the gap between cards is 8. Hit tests and scroll limits build on the same
// rectangles; badge, bars and texts are tested from their own inputs.
PlanCardGeometry Geometry96(int width = 300, int height = 400, int scroll = 0) {
    PlanCardGeometry g;
    g.layout = PlanCardLayout::ForDpi(96);
    g.dpi = 96;
    g.clientWidth = width;
    g.clientHeight = height;
    g.scrollPos = scroll;
    return g;
}

// Sets both hasSchedule on the card and exists in its schedule, so that a card built here counts
// as scheduled in the hit tests and in the texts.
PlanCard Scheduled(ScheduleRunState state) {
    PlanCard card;
    card.key = L"plan";
    card.hasSchedule = true;
    card.schedule.exists = true;
    card.schedule.runState = state;
    return card;
}

POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Each edge is compared separately, so a failure names the rectangle and the side that is off.
void ExpectRect(const RECT& got, const RECT& want, const char* name) {
    EXPECT_EQ(got.left, want.left) << name;
    EXPECT_EQ(got.top, want.top) << name;
    EXPECT_EQ(got.right, want.right) << name;
    EXPECT_EQ(got.bottom, want.bottom) << name;
}

FILETIME Utc(const wchar_t* text) {
    FILETIME time{};
    // Only an EXPECT, so a bad time text is reported and the test goes on with whatever the failed
    // parse left in time.
    EXPECT_TRUE(ParseUtcTimestamp(text, time)) << "bad fixture time";
    return time;
}

}  // namespace

TEST(PlanCardLayout, RectanglesAt96Dpi) {
    const PlanCardGeometry g = Geometry96();
    // An empty list has no height at all, not the two margins of 20. One card gives 10 + 152 + 10
    // = 172.
    EXPECT_EQ(g.ContentHeight(0), 0);
    EXPECT_EQ(g.ContentHeight(1), 172);
    EXPECT_EQ(g.ContentHeight(3), 492);  // 10 + 3 x 152 + 2 x 8 + 10
    EXPECT_EQ(g.layout.IconSize(), 24);

    ExpectRect(g.CardRect(0), {10, 10, 290, 162}, "card 0");
    ExpectRect(g.CardRect(1), {10, 170, 290, 322}, "card 1");
    ExpectRect(g.ScheduleRowRect(0), {10, 114, 290, 162}, "row 0");
    // Buttons are 32 wide with a gap of 8, so they start at 24, 64 and 104. They are centred in
    // the 48 pixel row: 114 + (48 - 32) / 2 = 122.
    ExpectRect(g.ScheduleButtonRect(0, 0), {24, 122, 56, 154}, "start");
    ExpectRect(g.ScheduleButtonRect(0, 1), {64, 122, 96, 154}, "pause");
    ExpectRect(g.ScheduleButtonRect(1, 2), {104, 282, 136, 314}, "stop of card 1");
    // An index outside 0 to 2 gives an empty rectangle.
    ExpectRect(g.ScheduleButtonRect(0, 3), {0, 0, 0, 0}, "no fourth button");
    ExpectRect(g.ScheduleButtonRect(0, -1), {0, 0, 0, 0}, "no button -1");
    ExpectRect(g.ConfigureLinkRect(0), {24, 122, 176, 154}, "link: 120 right of the first button");
    // At a client width of 150 the card ends at 140. The link would reach 56 + 120 = 176 but is
    // cut at 140 - 12 = 128.
    ExpectRect(Geometry96(150).ConfigureLinkRect(0), {24, 122, 128, 154}, "link: up to 12 before the row's right");
    // Scrolling only shifts the rectangles up: 170 - 50 = 120, with the height unchanged.
    ExpectRect(Geometry96(300, 400, 50).CardRect(1), {10, 120, 290, 272}, "scrolled by 50");

    // A list wider than 96 DPI scales every metric once.
    const PlanCardLayout at144 = PlanCardLayout::ForDpi(144);
    // cardHeight leaves out the schedule row: 104 x 1.5 = 156. Likewise the button goes from 32 to
    // 48 and the margin from 10 to 15.
    EXPECT_EQ(at144.cardHeight, 156);
    EXPECT_EQ(at144.buttonSize, 48);
    EXPECT_EQ(at144.margin, 15);
}

// A click counts only on a button that is enabled in the schedule's run state; a greyed one
// answers like empty space, with None and card -1. A card without a schedule has the link in the
// same place instead of the buttons.
TEST(PlanCardLayout, HitTestsButtonsByRunStateAndTheLinkWithoutSchedule) {
    // Four cards need 10 + 4 x 152 + 3 x 8 + 10 = 652 pixels, so at a height of 800 they all lie
    // inside the client area.
    const PlanCardGeometry g = Geometry96(300, 800);
    PlanCard none;
    none.key = L"none";
    const std::vector<PlanCard> cards = {Scheduled(ScheduleRunState::Running), Scheduled(ScheduleRunState::Stopped), none,
                                         Scheduled(ScheduleRunState::Paused)};
    struct Case {
        const char* name;
        POINT point;
        CardButton button;
        int card;
    };
    // The link covers 24 to 176, so the places of the first and third button both hit it while x =
    // 200 misses. x = 60 falls between the first button, which ends at 56, and the second, which
    // starts at 64. The centre of card 1 is at y = 246, above its schedule row at 274.
    const Case cases[] = {
        {"start of a running schedule is greyed", Centre(g.ScheduleButtonRect(0, 0)), CardButton::None, -1},
        {"pause of a running schedule", Centre(g.ScheduleButtonRect(0, 1)), CardButton::PauseResume, 0},
        {"stop of a running schedule", Centre(g.ScheduleButtonRect(0, 2)), CardButton::Stop, 0},
        {"start of a stopped schedule", Centre(g.ScheduleButtonRect(1, 0)), CardButton::Start, 1},
        {"pause of a stopped schedule is greyed", Centre(g.ScheduleButtonRect(1, 1)), CardButton::None, -1},
        {"stop of a stopped schedule is greyed", Centre(g.ScheduleButtonRect(1, 2)), CardButton::None, -1},
        {"link over the first button's place", Centre(g.ScheduleButtonRect(2, 0)), CardButton::ConfigureLink, 2},
        {"link over the third button's place", Centre(g.ScheduleButtonRect(2, 2)), CardButton::ConfigureLink, 2},
        {"right of the link", {200, Centre(g.ScheduleRowRect(2)).y}, CardButton::None, -1},
        {"resume of a paused schedule", Centre(g.ScheduleButtonRect(3, 1)), CardButton::PauseResume, 3},
        {"start of a paused schedule", Centre(g.ScheduleButtonRect(3, 0)), CardButton::Start, 3},
        {"the gap between buttons", {60, Centre(g.ScheduleButtonRect(0, 0)).y}, CardButton::None, -1},
        {"the card's upper part", Centre(g.CardRect(1)), CardButton::None, -1},
    };
    for (const Case& c : cases) {
        // Starts at a card that does not exist, so a miss has to write -1 and cannot just leave
        // the value alone.
        int card = 99;
        EXPECT_EQ(g.HitTestButton(cards, c.point, card), c.button) << c.name;
        EXPECT_EQ(card, c.card) << c.name;
    }
    EXPECT_EQ(g.HitTestCard(cards, Centre(g.CardRect(1))), 1);
    EXPECT_EQ(g.HitTestCard(cards, {150, 166}), -1) << "the gap between cards";
    EXPECT_EQ(g.HitTestCard(cards, {5, 50}), -1) << "the margin";
}

TEST(PlanCardLayout, ScrollTargetsClampToTheContent) {
    const PlanCardGeometry g = Geometry96(300, 400);
    // Three cards need 492 pixels and 400 are visible, which leaves 92. Two cards need 332, and
    // the negative rest becomes 0.
    EXPECT_EQ(g.MaxScroll(3), 92);
    EXPECT_EQ(g.MaxScroll(2), 0) << "everything fits";
    EXPECT_EQ(g.ClampScroll(500, 3), 92);
    EXPECT_EQ(g.ClampScroll(-5, 3), 0);

    struct Case {
        const char* name;
        int code, current, page, thumb, maxScroll;
        bool acts;
        int target;
    };
    // Line and page steps come back unlimited: page up from 100 gives -200 and page down gives
    // 400, both outside 0 to 92. The caller has to pass the target through ClampScroll. Only the
    // bottom target guards itself, turning a negative maximum into 0.
    const Case cases[] = {
        {"line up", SB_LINEUP, 100, 300, 0, 92, true, 76},
        {"line down", SB_LINEDOWN, 100, 300, 0, 92, true, 124},
        {"page up", SB_PAGEUP, 100, 300, 0, 92, true, -200},
        {"page down", SB_PAGEDOWN, 100, 300, 0, 92, true, 400},
        {"thumb track", SB_THUMBTRACK, 100, 300, 55, 92, true, 55},
        {"thumb position", SB_THUMBPOSITION, 100, 300, 66, 92, true, 66},
        {"top", SB_TOP, 100, 300, 0, 92, true, 0},
        {"bottom", SB_BOTTOM, 0, 300, 0, 92, true, 92},
        {"bottom when it fits", SB_BOTTOM, 0, 300, 0, -40, true, 0},
        {"end scroll does nothing", SB_ENDSCROLL, 100, 300, 0, 92, false, 0},
    };
    for (const Case& c : cases) {
        int target = 0;
        EXPECT_EQ(VScrollTarget(c.code, c.current, c.page, c.thumb, c.maxScroll, target), c.acts) << c.name;
        // For a code that does nothing the target has no meaning, so only the return value is
        // checked.
        if (c.acts) {
            EXPECT_EQ(target, c.target) << c.name;
        }
    }
    // 36 pixels per wheel message, whatever the delta (high-resolution wheels send small ones).
    for (int delta : {120, 1, 480}) EXPECT_EQ(WheelScrollTarget(100, delta), 64) << delta;
    // A delta of 0 counts as scrolling down, since only a positive delta scrolls up.
    for (int delta : {-120, -1, 0}) EXPECT_EQ(WheelScrollTarget(100, delta), 136) << delta;

    // The result is the smallest move that brings the card into view: negative up to its top edge,
    // positive down to its bottom edge (482 - 400 = 82), and 0 when the card is fully visible.
    EXPECT_EQ(ScrollDeltaToShow({10, -30, 290, 122}, 400), -30);
    EXPECT_EQ(ScrollDeltaToShow({10, 330, 290, 482}, 400), 82);
    EXPECT_EQ(ScrollDeltaToShow({10, 10, 290, 162}, 400), 0);
}

TEST(PlanCardLayout, ActivityBarsScaleToTheLargestValue) {
    EXPECT_TRUE(LayoutActivityBars({}, 20.0f, 100.0f, 92.0f).empty()) << "only the baseline";

    // With only zeros there is no largest value to divide by, and each bar gets the minimum height
    // of 4. The width of 90 makes three slots of 30; a bar is 4 narrower than its slot and sits 2
    // inside it, so the first starts at 22. The bars stand on the baseline: 92 - 4 = 88.
    const std::vector<CardRectF> flat = LayoutActivityBars({0, 0, 0}, 20.0f, 90.0f, 92.0f);
    ASSERT_EQ(flat.size(), 3u);
    for (size_t k = 0; k < flat.size(); ++k) {
        EXPECT_FLOAT_EQ(flat[k].height, 4.0f) << k;
        EXPECT_FLOAT_EQ(flat[k].y, 88.0f) << k;
        EXPECT_FLOAT_EQ(flat[k].width, 26.0f) << k;
        EXPECT_FLOAT_EQ(flat[k].x, 22.0f + 30.0f * static_cast<float>(k)) << k;
    }
    // The height is 4 plus up to 14 in proportion to the largest value: 5 of 10 gives 4 + 7 = 11,
    // and 10 gives 18.
    const std::vector<CardRectF> two = LayoutActivityBars({5, 10}, 0.0f, 100.0f, 50.0f);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FLOAT_EQ(two[0].height, 11.0f);
    EXPECT_FLOAT_EQ(two[1].height, 18.0f);
    EXPECT_FLOAT_EQ(two[1].y, 32.0f);
    // Narrow slots keep bars 6 wide, centred on their slot.
    const std::vector<CardRectF> many = LayoutActivityBars(std::vector<int>(20, 1), 0.0f, 60.0f, 50.0f);
    // Twenty slots share 60, so each is 3 wide and the bars overlap. Slot 4 has its centre at 4 x
    // 3 + 1.5 = 13.5, and half a bar to the left of that is 10.5.
    EXPECT_FLOAT_EQ(many[4].width, 6.0f);
    EXPECT_FLOAT_EQ(many[4].x, 10.5f);
}

// The status texts Snapshotting, Queued and Missing win over the debounce state. Otherwise a
// debounce state replaces the status, and with None the status itself shows. Running at frame 3 is
// lifted by 12 per channel, from 212, 56, 56 to 224, 68, 68; at an even frame it keeps its plain
// colour.
TEST(PlanCardLayout, BadgeShowsMarksThenDebounceThenStatusWithThePulse) {
    struct Case {
        const char* name;
        const wchar_t* status;
        COLORREF color;
        DebounceState debounce;
        int frame;
        const wchar_t* text;
        COLORREF shown;
    };
    const COLORREF ready = RGB(80, 166, 110), running = RGB(212, 56, 56);
    const Case cases[] = {
        {"snapshotting over settling", L"Snapshotting", RGB(80, 130, 200), DebounceState::Settling, 1, L"Snapshotting",
         RGB(80, 130, 200)},
        {"queued over watching", L"Queued", RGB(112, 126, 154), DebounceState::Watching, 0, L"Queued", RGB(112, 126, 154)},
        {"missing over watching", L"Missing", RGB(198, 122, 71), DebounceState::Watching, 0, L"Missing", RGB(198, 122, 71)},
        {"watching", L"Running", running, DebounceState::Watching, 1, L"Watching", RGB(70, 150, 170)},
        {"settling pulses", L"Running", running, DebounceState::Settling, 1, L"Settling", RGB(208, 133, 48)},
        {"cooldown", L"Running", running, DebounceState::CoolingDown, 3, L"Cooldown", RGB(118, 132, 158)},
        {"running pulses up", L"Running", running, DebounceState::None, 3, L"Running", RGB(224, 68, 68)},
        {"running at an even frame", L"Running", running, DebounceState::None, 2, L"Running", running},
        {"ready does not pulse", L"Ready", ready, DebounceState::None, 1, L"Ready", ready},
    };
    for (const Case& c : cases) {
        PlanCard card;
        card.statusText = c.status;
        card.statusColor = c.color;
        card.animationFrame = c.frame;
        const CardBadge badge = ChooseCardBadge(card, c.debounce);
        EXPECT_EQ(badge.text, c.text) << c.name;
        EXPECT_EQ(badge.color, c.shown) << c.name;
    }
    // Frame 3 adds 12 to each channel, and 250 + 12 stops at 255 instead of wrapping round to a
    // dark value.
    EXPECT_EQ(PulseColor(RGB(250, 5, 128), 3), RGB(255, 17, 140)) << "clamped at 255";
    // Frame 5 counts as frame 1, which takes 12 away: 250 becomes 238, 5 stops at 0 and 128
    // becomes 116.
    EXPECT_EQ(PulseColor(RGB(250, 5, 128), 5), RGB(238, 0, 116)) << "clamped at 0, frame mod 4";
}

TEST(PlanCardLayout, AnimationWalksTheBarsAndWraps) {
    PlanCard card = Scheduled(ScheduleRunState::Running);
    card.activity = {1, 2, 3};
    std::vector<int> frames;
    // NextAnimationFrame does not change the card. The assignment inside the call feeds each
    // result back, so that the next step starts from it.
    for (int i = 0; i < 4; ++i) frames.push_back(card.animationFrame = NextAnimationFrame(card));
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));
    // With fewer than two bars the cycle still has two frames. Wrapping at the number of bars
    // would divide by zero for an empty list and stand still at 0 for a single bar.
    for (const std::vector<int>& few : {std::vector<int>{}, std::vector<int>{7}}) {
        card.activity = few;
        card.animationFrame = 0;
        frames.clear();
        for (int i = 0; i < 3; ++i) frames.push_back(card.animationFrame = NextAnimationFrame(card));
        EXPECT_EQ(frames, (std::vector<int>{1, 0, 1})) << few.size() << " bars";
    }
}

TEST(PlanCardText, RelativeTimes) {
    // Negative seconds lie in the past. The largest unit that fits is used and the rest is cut
    // off: 3599 seconds are 59 minutes, 86399 are 23 hours, and 200000 are 2 days.
    const struct {
        int64_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"now"},           {-59, L"59 sec ago"}, {-60, L"1 min ago"},  {3599, L"in 59 min"},
        {3600, L"in 1 hr"},    {-86400, L"1 d ago"}, {86399, L"in 23 hr"}, {1, L"in 1 sec"},
        {-200000, L"2 d ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatRelativeTime(c.seconds), c.text) << c.seconds;
}

TEST(PlanCardText, ScheduleLineTellsTheLastAndTheNextRun) {
    // The current time is passed in, so the expected minutes do not depend on when the test runs.
    const FILETIME now = Utc(L"2026-03-10T12:00:00Z");
    auto card = [](ScheduleRunState state, ScheduleMode mode, int interval, const wchar_t* lastFire, const wchar_t* started) {
        PlanCard c = Scheduled(state);
        c.schedule.mode = mode;
        c.schedule.intervalMinutes = interval;
        c.schedule.lastFireUtc = lastFire;
        c.schedule.runStartedUtc = started;
        return c;
    };
    using S = ScheduleRunState;
    using M = ScheduleMode;
    // The next interval run counts from the later of the last fire and the start of the run: 11:50
    // plus 30 minutes is 12:20, 20 minutes from now, whichever of the two was at 11:50. A stopped
    // or paused schedule shows its state instead, and a state outside the enum drops the second
    // part altogether.
    const struct {
        const char* name;
        PlanCard card;
        const wchar_t* line;
    } cases[] = {
        {"stopped, never fired", card(S::Stopped, M::Interval, 60, L"", L""), L"Last: never  -  Stopped"},
        {"paused", card(S::Paused, M::Interval, 60, L"2026-03-10T11:55:00Z", L""), L"Last: 5 min ago  -  Paused"},
        {"running from its start", card(S::Running, M::Interval, 60, L"", L"2026-03-10T11:48:00Z"),
         L"Last: never  -  Next: in 48 min"},
        {"running from the later last fire", card(S::Running, M::Interval, 30, L"2026-03-10T11:50:00Z", L"2026-03-10T10:00:00Z"),
         L"Last: 10 min ago  -  Next: in 20 min"},
        {"running from the later start", card(S::Running, M::Interval, 30, L"2026-03-10T10:00:00Z", L"2026-03-10T11:50:00Z"),
         L"Last: 2 hr ago  -  Next: in 20 min"},
        {"file change has no next time", card(S::Running, M::FileChange, 60, L"", L"2026-03-10T11:00:00Z"),
         L"Last: never  -  Running"},
        {"unknown state", card(static_cast<S>(7), M::Interval, 60, L"", L""), L"Last: never"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatScheduleLine(c.card, now), c.line) << c.name;

    // An unreadable last fire shows "?" and the next run counts from the start alone.
    PlanCard daily = card(S::Running, M::Daily, 60, L"yesterday", L"2026-03-10T09:00:00Z");
    // The same card is formatted twice, with an unreadable and with an empty last fire, so the
    // next run can be compared without spelling out its time.
    const CString unreadable = FormatScheduleLine(daily, now);
    daily.schedule.lastFireUtc.Empty();
    const CString fromStart = FormatScheduleLine(daily, now);
    // Makes sure that the first 11 characters are "Last: never" before Mid(11) below cuts them
    // off, and that there is a next run to compare at all.
    ASSERT_EQ(fromStart.Left(21), L"Last: never  -  Next:");
    EXPECT_EQ(unreadable, L"Last: ?" + fromStart.Mid(11));
}

// Card texts too wide for their place: cut with an ellipsis of their own, and the schedule
// line broken into its two parts. One unit of width per character keeps the cases readable.
TEST(PlanCardText, TextsThatDoNotFitAreCutWithAnEllipsis) {
    // GetLength counts UTF-16 units, so a character outside the basic plane is two wide here, as
    // the two emoji cases need.
    const auto perCharacter = [](const CString& text) { return static_cast<float>(text.GetLength()); };
    using T = Gdiplus::StringTrimming;
    // The ellipsis takes one unit itself, so width 8 leaves seven characters, and below 1 nothing
    // is shown. A path keeps its last part: at width 10, four for "\src", one for the ellipsis and
    // five from the front. At width 4 the last part no longer fits with an ellipsis, and the path
    // is cut at its end like plain text. A surrogate pair that would be split is dropped whole,
    // which may leave a unit unused.
    const struct {
        const wchar_t* text;
        float width;
        T trimming;
        const wchar_t* shown;
    } cases[] = {
        {L"Demo Project", 12.0f, Gdiplus::StringTrimmingEllipsisCharacter, L"Demo Project"},
        {L"Demo Project", 8.0f, Gdiplus::StringTrimmingEllipsisCharacter, L"Demo Pr\u2026"},
        {L"Demo Project", 1.0f, Gdiplus::StringTrimmingEllipsisCharacter, L"\u2026"},
        {L"Demo Project", 0.5f, Gdiplus::StringTrimmingEllipsisCharacter, L""},
        {L"Demo Project", 3.0f, Gdiplus::StringTrimmingNone, L"Demo Project"},
        {L"Z:\\tmp\\demo\\src", 10.0f, Gdiplus::StringTrimmingEllipsisPath, L"Z:\\tm\u2026\\src"},
        {L"Z:\\tmp\\demo\\src", 5.0f, Gdiplus::StringTrimmingEllipsisPath, L"\u2026\\src"},
        {L"Z:\\tmp\\demo\\src", 4.0f, Gdiplus::StringTrimmingEllipsisPath, L"Z:\\\u2026"},
        {L"abcdef", 4.0f, Gdiplus::StringTrimmingEllipsisPath, L"abc\u2026"},
        {L"ab\U0001F600cd", 4.0f, Gdiplus::StringTrimmingEllipsisCharacter, L"ab\u2026"},
        {L"Z:\\a\U0001F600b\\src", 10.0f, Gdiplus::StringTrimmingEllipsisPath, L"Z:\\a\u2026\\src"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitTextToWidth(c.text, c.width, c.trimming, perCharacter), c.shown)
            << ::testing::PrintToString(CString(c.text)) << " in " << c.width;

    const CString line = L"Last: never  -  Next: in 58 min";
    // The line is 31 characters long, so it fits exactly at 31 and breaks at 30. The break falls
    // on the dash between the parts, which disappears together with its blanks.
    EXPECT_EQ(BreakScheduleLine(line, 31.0f, perCharacter), (std::vector<CString>{line}));
    EXPECT_EQ(BreakScheduleLine(line, 30.0f, perCharacter), (std::vector<CString>{L"Last: never", L"Next: in 58 min"}));
    EXPECT_EQ(BreakScheduleLine(L"Last: never", 3.0f, perCharacter), (std::vector<CString>{L"Last: never"}))
        << "a line of one part stays one line";
}
