// Reading snapshot ids as times: the engine, the time scale and the calendar accept the
// same ids, and show a snapshot at the local time of its own date, as the snapshot names
// elsewhere do. tests/e2e/timeline_local_time.sh runs the zone test again under a
// southern and a northern zone with daylight saving.
#include <gtest/gtest.h>

#include "engine/Manifest.h"
#include "engine/SnapshotReader.h"
#include "tests/timeline/TimelineFixture.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineTime.h"

using namespace tltest;

namespace {

TEST(TimelineTime, EveryReaderOfASnapshotIdAgrees) {
    const wchar_t* const ids[] = {
        L"2026-12-26T16-06-56.123Z",
        L"2026-07-01T00-30-00.000Z",
        L"2026-12-26T16:06:56.123Z",  // the colon form
        L"1899-12-31T23-59-59.999Z",
        L"2026-12-26T16-06-56Z",      // no milliseconds
        L"2026-12-26T16-06-56.12",    // no closing letter
        L"2026-02-30T10-00-00.000Z",  // no such day
        L"2026-12-26T24-00-00.000Z",  // no such hour
        L"2026-13-01T00-00-00.000Z",
        L"manual",
        L"",
    };
    for (const wchar_t* id : ids) {
        SYSTEMTIME engine{};
        const bool byEngine = ParseSnapshotTime(id, engine);
        uint64_t ms = 0;
        const bool byScale = GetSnapshotTimeMs(CString(id), ms);
        SYSTEMTIME local{};
        const bool byCalendar = GetSnapshotLocalTime(CString(id), local);
        EXPECT_EQ(byScale, byEngine) << id;
        EXPECT_EQ(byCalendar, byEngine) << id;
        if (!byEngine || !byScale || !byCalendar) continue;

        FILETIME ft;
        ASSERT_TRUE(::SystemTimeToFileTime(&engine, &ft));
        ULARGE_INTEGER v{{ft.dwLowDateTime, ft.dwHighDateTime}};
        EXPECT_EQ(ms, v.QuadPart / 10000) << id;
        // The time scale's text, the calendar's date and the snapshot's name agree.
        const CString scale = FormatTimelineTime(ms, false);
        EXPECT_EQ(scale, FormatString(L"%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                                      local.wHour, local.wMinute, local.wSecond))
            << id;
        const CString name = FormatSnapshotId(id);
        if (name != id) {
            EXPECT_EQ(name.Left(16), scale.Left(16)) << id;
        }
    }
    EXPECT_EQ(FormatTimelineTime(UINT64_MAX, false), CString(L"?"));
}

// Local times of both seasons, each with its own offset, whatever the date the test runs.
TEST(TimelineLocalTime, SnapshotsOfEitherSeasonShowTheirOwnLocalTime) {
    wchar_t zone[64] = {};
    ::GetEnvironmentVariableW(L"TZ", zone, 64);
    struct Case {
        const wchar_t* id;
        const wchar_t* local;
        int64_t day;
    };
    std::vector<Case> cases;
    if (CString(zone) == L"Australia/Sydney") {
        cases = {{L"2026-07-15T13-30-00.000Z", L"2026-07-15 23:30:00", 20260715},  // standard time, +10
                 {L"2026-12-15T12-30-00.000Z", L"2026-12-15 23:30:00", 20261215}};  // daylight time, +11
    } else if (CString(zone) == L"Europe/Berlin") {
        cases = {{L"2026-07-15T21-30-00.000Z", L"2026-07-15 23:30:00", 20260715},  // summer time, +2
                 {L"2026-01-15T22-30-00.000Z", L"2026-01-15 23:30:00", 20260115}};  // winter time, +1
    } else if (CString(zone) == L"UTC") {
        cases = {{L"2026-07-15T23-30-00.000Z", L"2026-07-15 23:30:00", 20260715}};
    } else {
        GTEST_SKIP() << "needs TZ=UTC, Australia/Sydney or Europe/Berlin";
    }
    for (const Case& c : cases) {
        uint64_t ms = 0;
        ASSERT_TRUE(GetSnapshotTimeMs(CString(c.id), ms));
        EXPECT_EQ(FormatTimelineTime(ms, false), CString(c.local)) << c.id;
        SYSTEMTIME local{};
        ASSERT_TRUE(GetSnapshotLocalTime(CString(c.id), local));
        EXPECT_EQ(TimelineDayKey(local), c.day) << c.id;
        EXPECT_EQ(FormatSnapshotId(c.id).Left(16), CString(c.local).Left(16)) << c.id;

        // On the calendar the 23:30 snapshot marks its own day, not the next one.
        Snapshots one;
        one.list.push_back({});
        one.list.back().id = c.id;
        CalendarInput input;
        input.year = static_cast<int>(c.day / 10000);
        input.month = static_cast<int>(c.day / 100 % 100);
        const CalendarLayout layout = ComputeCalendarLayout({0, 0, 700, 300}, Pane(), one.Model(), input);
        for (const CalendarDayCell& cell : layout.cells) {
            const int64_t key = TimelineDayKey(cell.year, cell.month, cell.day);
            EXPECT_EQ(cell.snapshotCount, key == c.day ? 1 : 0) << key;
        }
    }
}

}  // namespace
