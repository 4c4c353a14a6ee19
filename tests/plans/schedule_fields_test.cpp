// The schedule fields rule shared by the schedule dialog and the plan manager: what OK
// accepts, how unused fields are clamped, and what the dialog opens with.
#include <gtest/gtest.h>

#include "app/Schedule.h"
#include "tests/common/TestSupport.h"

namespace {

// Checks the two directions in which schedule fields travel. NormalizeScheduleFields works in
// place on what was entered: it rejects a bad value the chosen mode uses, and clamps the values
// that mode does not use. ScheduleFieldsForEditing turns a stored schedule into fields for the
// dialog, and there a bad value gets a default instead of the nearest bound. Both tests build
// their values with one helper and compare them with the other.
ScheduleFields Fields(ScheduleMode mode, int interval, int hour, int minute, int mask) {
    ScheduleFields f;
    f.mode = mode;
    f.intervalMinutes = interval;
    f.hour = hour;
    f.minute = minute;
    f.weekdayMask = mask;
    return f;
}

// Compares field by field without stopping, so one run shows each field that differs, labelled
// with the row's name.
void ExpectFields(const ScheduleFields& got, const ScheduleFields& want, const char* name) {
    EXPECT_EQ(got.mode, want.mode) << name;
    EXPECT_EQ(got.intervalMinutes, want.intervalMinutes) << name;
    EXPECT_EQ(got.hour, want.hour) << name;
    EXPECT_EQ(got.minute, want.minute) << name;
    EXPECT_EQ(got.weekdayMask, want.weekdayMask) << name;
}

}  // namespace

TEST(ScheduleFields, ActiveFieldsMustBeInRangeAndUnusedOnesAreClamped) {
    using M = ScheduleMode;
    using P = ScheduleFieldsProblem;
    struct Case {
        const char* name;
        ScheduleFields given;
        P problem;
        ScheduleFields stored;  // when accepted
    };
    // The interval limit is 30 * 24 * 60 = 43200 minutes. Weekdays use the low seven bits, 127 for
    // all of them, and higher bits are dropped: 0x1C1 & 0x7F = 0x41, while 0x180 leaves 0 and so
    // counts as no day.
    const Case cases[] = {
        {"interval at its upper bound", Fields(M::Interval, 43200, 22, 0, 127), P::None, Fields(M::Interval, 43200, 22, 0, 127)},
        {"interval above 30 days", Fields(M::Interval, 43201, 22, 0, 127), P::Interval, {}},
        {"interval of zero", Fields(M::Interval, 0, 22, 0, 127), P::Interval, {}},
        {"interval mode clamps a bad time and keeps an empty mask",
         Fields(M::Interval, 15, -3, 75, 0), P::None, Fields(M::Interval, 15, 0, 59, 0)},
        {"daily hour 24", Fields(M::Daily, 60, 24, 0, 127), P::Time, {}},
        {"daily negative minute", Fields(M::Daily, 60, 8, -1, 127), P::Time, {}},
        {"daily without a day", Fields(M::Daily, 60, 8, 30, 0), P::NoWeekday, {}},
        {"daily with only bits above Saturday", Fields(M::Daily, 60, 8, 30, 0x180), P::NoWeekday, {}},
        {"daily clamps the unused interval", Fields(M::Daily, -4, 23, 59, 0x1C1), P::None, Fields(M::Daily, 1, 23, 59, 0x41)},
        {"file change clamps everything unused and keeps mask 0",
         Fields(M::FileChange, 99999, 99, -8, 0), P::None, Fields(M::FileChange, 43200, 23, 0, 0)},
    };
    for (const Case& c : cases) {
        // Normalizing changes its argument, so each row works on a copy and c.given stays
        // available for the comparison.
        ScheduleFields fields = c.given;
        EXPECT_EQ(NormalizeScheduleFields(fields), c.problem) << c.name;
        // A rejected input must come back exactly as given, with not even its unused fields
        // clamped.
        ExpectFields(fields, c.problem == P::None ? c.stored : c.given, c.name);
    }
    EXPECT_EQ(ScheduleFieldsProblemText(P::Interval), L"Interval must be between 1 minute and 30 days.");
    EXPECT_EQ(ScheduleFieldsProblemText(P::Time), L"Time must be hour 0-23 and minute 0-59.");
    EXPECT_EQ(ScheduleFieldsProblemText(P::NoWeekday), L"Select at least one day for the schedule to fire.");
    EXPECT_TRUE(ScheduleFieldsProblemText(P::None).IsEmpty());
}

TEST(ScheduleFields, EditingStartsFromTheStoredValuesWithDefaultsForOutOfRangeOnes) {
    PlanSchedule none;
    // The exists flag stays unset, so this mode and hour must be ignored and the dialog opens with
    // the defaults.
    none.mode = ScheduleMode::Daily;
    none.firingHour = 7;
    ExpectFields(ScheduleFieldsForEditing(none), Fields(ScheduleMode::Interval, 60, 22, 0, 127), "no schedule");

    PlanSchedule stored;
    stored.exists = true;
    stored.mode = ScheduleMode::Daily;
    stored.intervalMinutes = 90;
    stored.firingHour = 6;
    stored.firingMinute = 45;
    // 0x85 is binary 1000 0101; without the bit above the seven days it is 5.
    stored.weekdayMask = 0x85;
    ExpectFields(ScheduleFieldsForEditing(stored), Fields(ScheduleMode::Daily, 90, 6, 45, 5), "in range");

    // Each bad value is replaced on its own while the mode stays Daily. The results are defaults,
    // not bounds: -5 gives 60 rather than 1, and minute 60 gives 0 rather than 59. An empty mask
    // becomes all seven days.
    stored.intervalMinutes = -5;
    stored.firingHour = -1;
    stored.firingMinute = 60;
    stored.weekdayMask = 0;
    ExpectFields(ScheduleFieldsForEditing(stored), Fields(ScheduleMode::Daily, 60, 22, 0, 127), "out of range");
}
