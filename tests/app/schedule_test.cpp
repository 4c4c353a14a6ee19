// Next-run computation, the stamp parser and the scheduler's due test, with the current
// time passed in.
#include <gtest/gtest.h>

#include "app/Schedule.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A bad time text is
// therefore recorded as a failure, but the test goes on.
FILETIME Utc(const wchar_t* text) {
    FILETIME time{};
    EXPECT_TRUE(ParseUtcTimestamp(text, time)) << "bad fixture time";
    return time;
}

CString Stamp(const FILETIME& time) { return FormatUtcStamp(time); }

TIME_ZONE_INFORMATION ZoneUtc() {
    // All fields zero means no offset, and a zero month in the change dates means no daylight
    // saving, so local time equals UTC.
    TIME_ZONE_INFORMATION zone{};
    return zone;
}

// Central European time: UTC+1, summer time from the last Sunday of March 02:00 to the last
// Sunday of October 03:00.
TIME_ZONE_INFORMATION ZoneBerlin() {
    TIME_ZONE_INFORMATION zone{};
    // Windows defines UTC = local time + bias in minutes, so -60 stands for UTC+1. In summer
    // DaylightBias is added, giving -120, or UTC+2.
    zone.Bias = -60;
    zone.StandardDate.wMonth = 10;
    zone.StandardDate.wDayOfWeek = 0;
    // With the year left at zero, wDay is not a date but the week within the month, and 5 means
    // the last one. Each hour is on the clock in force before the change: 03:00 summer time and
    // 02:00 standard time are both 01:00 UTC.
    zone.StandardDate.wDay = 5;
    zone.StandardDate.wHour = 3;
    zone.StandardBias = 0;
    zone.DaylightDate.wMonth = 3;
    zone.DaylightDate.wDayOfWeek = 0;
    zone.DaylightDate.wDay = 5;
    zone.DaylightDate.wHour = 2;
    zone.DaylightBias = -60;
    return zone;
}

// The mask has one bit per weekday with Sunday as bit 0: 1 is Sunday alone, 127 the whole week and
// 0 no day at all.
PlanSchedule Daily(int hour, int minute, int mask) {
    PlanSchedule schedule;
    schedule.exists = true;
    schedule.mode = ScheduleMode::Daily;
    schedule.firingHour = hour;
    schedule.firingMinute = minute;
    schedule.weekdayMask = mask;
    return schedule;
}

PlanSchedule Interval(int minutes) {
    PlanSchedule schedule;
    schedule.exists = true;
    schedule.mode = ScheduleMode::Interval;
    schedule.intervalMinutes = minutes;
    return schedule;
}

}  // namespace

TEST(UtcTimestamp, ParsesOnlyTheColonForm) {
    FILETIME time{};
    ASSERT_TRUE(ParseUtcTimestamp(L"2026-01-05T10:07:09Z", time));
    EXPECT_EQ(Stamp(time), L"2026-01-05T10:07:09Z");
    // The second text, with dashes in the time and milliseconds, is a different stamp form and
    // must be refused, not half read. Month 13 and 30 February have the right shape but name no
    // real date.
    for (const wchar_t* bad : {L"", L"2026-01-05T10-07-09.000Z", L"2026-01-05", L"2026-13-05T10:07:09Z",
                               L"2026-02-30T10:07:09Z", L"garbage"}) {
        EXPECT_FALSE(ParseUtcTimestamp(bad, time)) << CString(bad).GetString();
    }
}

// Times are UTC text; the result is formatted back and compared as text, so a failure prints
// readable stamps.
struct NextRunCase {
    const char* what;
    PlanSchedule schedule;
    const wchar_t* now;
    const wchar_t* lastRun;  // null: no last run
    const wchar_t* expected; // null: never fires
};

// 2026-01-05 is a Monday.
TEST(ComputeNextRun, TableInUtc) {
    // Runs are counted from the last run, not from now: 10:00 plus 60 minutes gives 11:00 although
    // it is already 12:00, which leaves an overdue run due at once. A daily run must lie strictly
    // after the last one, so a last run at exactly 22:00 moves to the next day. With Sunday alone
    // enabled, Monday the 5th leads to the 11th.
    const NextRunCase cases[] = {
        {"interval from the last run", Interval(60), L"2026-01-05T12:00:00Z", L"2026-01-05T10:00:00Z",
         L"2026-01-05T11:00:00Z"},
        {"interval without a last run counts from now", Interval(90), L"2026-01-05T12:00:00Z", nullptr,
         L"2026-01-05T13:30:00Z"},
        {"interval 0 never fires", Interval(0), L"2026-01-05T12:00:00Z", L"2026-01-05T10:00:00Z", nullptr},
        {"daily later today", Daily(22, 0, 127), L"2026-01-05T12:00:00Z", L"2026-01-05T21:00:00Z",
         L"2026-01-05T22:00:00Z"},
        {"daily after today's time: tomorrow", Daily(22, 0, 127), L"2026-01-05T23:30:00Z", L"2026-01-05T23:00:00Z",
         L"2026-01-06T22:00:00Z"},
        {"daily at exactly the last run: the next day", Daily(22, 0, 127), L"2026-01-05T22:00:00Z",
         L"2026-01-05T22:00:00Z", L"2026-01-06T22:00:00Z"},
        {"Sunday only, from a Monday", Daily(22, 0, 1), L"2026-01-05T09:00:00Z", L"2026-01-05T09:00:00Z",
         L"2026-01-11T22:00:00Z"},
        {"mask 0 never fires", Daily(22, 0, 0), L"2026-01-05T09:00:00Z", L"2026-01-05T09:00:00Z", nullptr},
        {"without a last run the first enabled day is taken even when past", Daily(8, 15, 127),
         L"2026-01-05T09:00:00Z", nullptr, L"2026-01-05T08:15:00Z"},
    };
    const TIME_ZONE_INFORMATION zone = ZoneUtc();
    for (const NextRunCase& c : cases) {
        FILETIME next{};
        // The zero time is a mere placeholder; the flag in the next call tells whether there was a
        // last run.
        const FILETIME last = c.lastRun ? Utc(c.lastRun) : FILETIME{};
        const bool fires = ComputeNextRunInZone(c.schedule, &zone, Utc(c.now), c.lastRun != nullptr, last, next);
        if (!c.expected) {
            EXPECT_FALSE(fires) << c.what;
        } else {
            ASSERT_TRUE(fires) << c.what;
            EXPECT_EQ(Stamp(next), c.expected) << c.what;
        }
    }

    // File-change plans have no clock time to compute. Their due test goes through the debounce
    // tracker instead.
    PlanSchedule fileChange;
    fileChange.mode = ScheduleMode::FileChange;
    FILETIME next{};
    EXPECT_FALSE(fileChange.ComputeNextRun(Utc(L"2026-01-05T09:00:00Z"), false, FILETIME{}, next));
}

// The daily time stays at 22:00 on the local clock across both changes of 2026.
TEST(ComputeNextRun, DailyKeepsTheClockTimeAcrossDaylightSaving) {
    const TIME_ZONE_INFORMATION zone = ZoneBerlin();
    // The spring step is 23 hours and the autumn step 25. Adding a flat 24 hours to the UTC time
    // would give 21:00Z in March, which is 23:00 on the summer clock.
    const struct {
        const wchar_t* lastRun;
        const wchar_t* expected;
    } cases[] = {
        {L"2026-03-28T21:00:00Z", L"2026-03-29T20:00:00Z"},  // 22:00 CET -> 22:00 CEST
        {L"2026-10-24T20:00:00Z", L"2026-10-25T21:00:00Z"},  // 22:00 CEST -> 22:00 CET
    };
    for (const auto& c : cases) {
        FILETIME next{};
        ASSERT_TRUE(ComputeNextRunInZone(Daily(22, 0, 127), &zone, Utc(c.lastRun), true, Utc(c.lastRun), next));
        EXPECT_EQ(Stamp(next), c.expected) << CString(c.lastRun).GetString();
    }
}

// Run by tests/e2e/schedule_local_time.sh in a process with TZ=Europe/Berlin: the same
// change through the program's own time zone.
TEST(ScheduleLocalTime, DailyKeepsTheClockTimeUnderPinnedZone) {
    TIME_ZONE_INFORMATION current{};
    GetTimeZoneInformation(&current);
    // The expected stamps hold only under these offsets, so on a machine set to another zone the
    // test is skipped rather than failed.
    if (current.Bias != -60 || current.DaylightBias != -60) GTEST_SKIP() << "needs TZ=Europe/Berlin";
    FILETIME next{};
    const FILETIME last = Utc(L"2026-03-28T21:00:00Z");
    ASSERT_TRUE(Daily(22, 0, 127).ComputeNextRun(last, true, last, next));
    EXPECT_EQ(Stamp(next), L"2026-03-29T20:00:00Z");
    const FILETIME autumn = Utc(L"2026-10-24T20:00:00Z");
    ASSERT_TRUE(Daily(22, 0, 127).ComputeNextRun(autumn, true, autumn, next));
    EXPECT_EQ(Stamp(next), L"2026-10-25T21:00:00Z");
}

namespace {

// Makes a schedule count as existing and turns Stopped into Running, so tests need not set either.
// Paused is kept. The schedule is a copy, so the caller's object stays as it was; a test that
// needs a missing schedule has to clear exists on the finished entry.
PlanCatalogEntry Entry(const wchar_t* planId, PlanSchedule schedule) {
    PlanCatalogEntry entry;
    entry.planId = planId;
    entry.name = planId;
    entry.definitionPath = CString(L"C:\\plans\\") + planId + L".zbd.json";
    schedule.exists = true;
    if (schedule.runState == ScheduleRunState::Stopped) schedule.runState = ScheduleRunState::Running;
    entry.schedule = schedule;
    return entry;
}

// Wall-clock time drives the interval plans and the tick drives the debounce; the two are
// independent here. The catalog is const, so an interval plan stays due on repeated calls, whereas
// a file-change plan's decision is used up in the tracker.
std::vector<CString> Due(const PlanCatalog& catalog, const wchar_t* now, uint32_t tick,
                         const std::set<CString>& running, DebounceTracker& debounce) {
    std::vector<CString> ids;
    FindDuePlansIn(catalog, Utc(now), tick, running, debounce, ids);
    return ids;
}

}  // namespace

TEST(FindDuePlans, IntervalCountsFromTheLaterOfLastFireAndStart) {
    PlanCatalog catalog;
    // With 60 minutes, "started" is due at 11:00. "restarted" is too: its last fire alone would
    // give 10:00, but the later start counts. "fired" counts from 10:30 and is due at 11:30. The
    // last two have no usable base time and stay out of each result.
    PlanSchedule started = Interval(60);
    started.runStartedUtc = L"2026-01-05T10:00:00Z";
    PlanSchedule firedBeforeRestart = Interval(60);
    firedBeforeRestart.lastFireUtc = L"2026-01-05T09:00:00Z";  // paused, then started again at 10:00
    firedBeforeRestart.runStartedUtc = L"2026-01-05T10:00:00Z";
    PlanSchedule firedAfterStart = Interval(60);
    firedAfterStart.runStartedUtc = L"2026-01-05T10:00:00Z";
    firedAfterStart.lastFireUtc = L"2026-01-05T10:30:00Z";
    PlanSchedule noBase = Interval(60);
    PlanSchedule unparsable = Interval(60);
    unparsable.lastFireUtc = L"yesterday";
    catalog.entries = {Entry(L"started", started), Entry(L"restarted", firedBeforeRestart),
                       Entry(L"fired", firedAfterStart), Entry(L"nobase", noBase), Entry(L"bad", unparsable)};

    DebounceTracker debounce;
    EXPECT_TRUE(Due(catalog, L"2026-01-05T10:59:59Z", 1, {}, debounce).empty());
    // The ids come back in catalog order, which the vector comparison relies on.
    EXPECT_EQ(Due(catalog, L"2026-01-05T11:00:00Z", 1, {}, debounce), (std::vector<CString>{L"started", L"restarted"}));
    EXPECT_EQ(Due(catalog, L"2026-01-05T11:30:00Z", 1, {}, debounce),
              (std::vector<CString>{L"started", L"restarted", L"fired"}));
    // A plan whose snapshot still runs is never due.
    EXPECT_EQ(Due(catalog, L"2026-01-05T11:30:00Z", 1, {L"started"}, debounce),
              (std::vector<CString>{L"restarted", L"fired"}));
}

TEST(FindDuePlans, OnlyRunningSchedulesAndFileChangeThroughTheDebounce) {
    PlanCatalog catalog;
    // One-minute intervals started at 10:00 are long overdue at 12:00, so the paused state and the
    // missing schedule are what keep these two plans out.
    PlanSchedule paused = Interval(1);
    paused.runState = ScheduleRunState::Paused;
    paused.runStartedUtc = L"2026-01-05T10:00:00Z";
    PlanSchedule missing = Interval(1);
    missing.runStartedUtc = L"2026-01-05T10:00:00Z";
    PlanSchedule fileChange;
    fileChange.mode = ScheduleMode::FileChange;
    catalog.entries = {Entry(L"paused", paused), Entry(L"missing", missing), Entry(L"watch", fileChange)};
    // Has to come after Entry, which sets exists to true.
    catalog.entries[1].schedule.exists = false;

    DebounceTracker debounce;
    debounce.SetTimes(45000, 600000, 180000);
    EXPECT_TRUE(Due(catalog, L"2026-01-05T12:00:00Z", 100000, {}, debounce).empty());  // no entry yet
    debounce.RecordChange(L"watch", 100000);
    EXPECT_TRUE(Due(catalog, L"2026-01-05T12:00:00Z", 144999, {}, debounce).empty());
    EXPECT_TRUE(Due(catalog, L"2026-01-05T12:00:00Z", 145000, {L"watch"}, debounce).empty());
    // Same tick as the call before, which listed the plan as running. That call must not use up
    // the burst, or the change would be lost without a snapshot; once the plan is free, it is due.
    EXPECT_EQ(Due(catalog, L"2026-01-05T12:00:00Z", 145000, {}, debounce), (std::vector<CString>{L"watch"}));
    // The decision cleared the burst: the next tick finds nothing.
    EXPECT_TRUE(Due(catalog, L"2026-01-05T12:00:00Z", 175000, {}, debounce).empty());
}
