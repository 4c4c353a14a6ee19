// Schedules: the UTC stamp texts, the next-run computation and the due test of one
// scheduler tick. Everything here is pure over its arguments (the current time and the
// tick count are passed in), so the scheduler's decisions can be checked without a clock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

#include "app/Debounce.h"
#include "engine/PlanCatalog.h"
#include "framework/FwString.h"

constexpr uint64_t kFileTimeMinute = 600000000ULL;
constexpr uint64_t kFileTimeDay = 864000000000ULL;

// "%04u-%02u-%02uT%02u:%02u:%02uZ"; all six numbers required. Snapshot ids do not parse.
bool ParseUtcTimestamp(const CString& text, FILETIME& time);
// The current UTC time in the form above.
CString FormatUtcStamp();
CString FormatUtcStamp(const FILETIME& time);

uint64_t FileTimeToU64(const FILETIME& time);
FILETIME U64ToFileTime(uint64_t value);

// PlanSchedule::ComputeNextRun in a given time zone; null means the current zone.
bool ComputeNextRunInZone(const PlanSchedule& schedule, const TIME_ZONE_INFORMATION* zone, const FILETIME& now,
                          bool hasLastRun, const FILETIME& lastRun, FILETIME& next);

// The time an interval or daily schedule counts from: lastFireUtc, or runStartedUtc when
// that is later or the only one that parses. False when neither parses.
bool GetScheduleBase(const PlanSchedule& schedule, FILETIME& base);

// The due test of one scheduler tick: every Running schedule of the catalog (in catalog
// order) whose plan is not in runningPlans and whose time has come. A due FileChange plan
// has its burst cleared and its cooldown started in the tracker at once.
void FindDuePlansIn(const PlanCatalog& catalog, const FILETIME& nowUtc, uint32_t tick,
                    const std::set<CString>& runningPlans, DebounceTracker& debounce, std::vector<CString>& planIds);

// ---- The fields a user edits -------------------------------------------------------------

// The schedule values of the schedule dialog, which the plan manager stores in the catalog.
struct ScheduleFields {
    ScheduleMode mode = ScheduleMode::Interval;
    int intervalMinutes = 60;
    int hour = 22;
    int minute = 0;
    int weekdayMask = 127;  // bit 0 Sunday .. bit 6 Saturday
};

enum class ScheduleFieldsProblem : int {
    None = 0,
    Interval = 1,   // Interval mode with an interval outside 1..kMaxIntervalMinutes
    Time = 2,       // Daily mode with an hour outside 0..23 or a minute outside 0..59
    NoWeekday = 3,  // Daily mode without a day
};

constexpr int kMaxIntervalMinutes = 43200;  // 30 days

// The one rule of the schedule dialog's OK and of storing its values: the fields the mode
// uses must be in range, and the ones it leaves unused are clamped into their ranges (so
// that switching the mode later never meets a value the dialog would refuse); the mask
// keeps its low seven bits. On a problem the fields are left as they were given.
ScheduleFieldsProblem NormalizeScheduleFields(ScheduleFields& fields);
// The warning a problem shows; empty for None.
CString ScheduleFieldsProblemText(ScheduleFieldsProblem problem);
// What the schedule dialog opens with: a stored schedule's values, where each one out of
// its range (negative ones too) gives way to its default, or the defaults when the
// schedule does not exist.
ScheduleFields ScheduleFieldsForEditing(const PlanSchedule& schedule);
