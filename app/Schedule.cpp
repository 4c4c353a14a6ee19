/*
 * Turns schedule data into decisions: which plans should run at this tick, and which edited values
 * may be stored. FindDuePlansIn drives the timing path: GetScheduleBase parses the stored stamps
 * into a starting time, ComputeNextRun derives the next firing from it, and the plan is due once
 * now has reached that time. File-change schedules skip this arithmetic and ask the debounce
 * tracker instead. FILETIMEs are compared and added as 64-bit counts, which is why the two
 * converters appear throughout.
 */
#include "app/Schedule.h"

#include "engine/Manifest.h"

#include <algorithm>
#include <cwchar>

uint64_t FileTimeToU64(const FILETIME& time) {
    // Widened before the shift, because shifting a 32-bit value by 32 bits is undefined.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME U64ToFileTime(uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

bool ParseUtcTimestamp(const CString& text, FILETIME& time) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The result counts converted numbers, so a text that breaks off after the minutes gives 5 and
    // is refused.
    if (std::swscanf(text.GetString(), L"%4d-%2d-%2dT%2d:%2d:%2dZ", &year, &month, &day, &hour, &minute, &second) !=
        6)
        return false;
    // Checked before the casts to WORD, where a negative or large number would wrap into a
    // plausible one. The day is only held to 1..31 here; 30 February passes and is refused by
    // SystemTimeToFileTime below.
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = 0;
    return SystemTimeToFileTime(&st, &time) != FALSE;
}

CString FormatUtcStamp(const FILETIME& time) {
    return FormatLastWriteUtc(time);
}

CString FormatUtcStamp() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FormatLastWriteUtc(now);
}

bool ComputeNextRunInZone(const PlanSchedule& schedule, const TIME_ZONE_INFORMATION* zone, const FILETIME& now,
                          bool hasLastRun, const FILETIME& lastRun, FILETIME& next) {
    const FILETIME base = hasLastRun ? lastRun : now;
    switch (schedule.mode) {
    case ScheduleMode::Interval: {
        if (schedule.intervalMinutes <= 0) return false;
        // An interval of 90 minutes with a base of 10:00 gives 11:30. The result may lie before
        // now, which is how FindDuePlansIn sees an overdue plan.
        next = U64ToFileTime(FileTimeToU64(base) + static_cast<uint64_t>(schedule.intervalMinutes) * kFileTimeMinute);
        return true;
    }
    case ScheduleMode::Daily: {
        SYSTEMTIME utc{}, local{};
        if (!FileTimeToSystemTime(&base, &utc)) return false;
        // The zone's rules for the date in question, so that a date across a daylight-saving
        // change keeps the same clock time.
        if (!SystemTimeToTzSpecificLocalTime(zone, &utc, &local)) return false;
        // From here the FILETIME holds local clock time, not UTC. Adding whole days to local
        // midnight therefore steps the calendar date, and each candidate goes back to UTC
        // separately.
        local.wHour = local.wMinute = local.wSecond = local.wMilliseconds = 0;
        FILETIME localMidnight{};
        if (!SystemTimeToFileTime(&local, &localMidnight)) return false;
        const uint64_t firstDay = FileTimeToU64(localMidnight);
        const uint64_t last = FileTimeToU64(lastRun);
        // The base's own day and the 14 after it. With only Monday set and a last run on Monday at
        // the firing time, day 0 is not later and day 7 matches; if that day fails to convert, day
        // 14 is still in reach.
        for (int i = 0; i < 15; ++i) {
            const FILETIME dayTime = U64ToFileTime(firstDay + static_cast<uint64_t>(i) * kFileTimeDay);
            SYSTEMTIME candidate{};
            if (!FileTimeToSystemTime(&dayTime, &candidate)) continue;
            if ((schedule.weekdayMask & (1 << candidate.wDayOfWeek)) == 0) continue;
            // Tested before the casts to WORD. A bad time skips every day, so the function ends
            // with false.
            if (schedule.firingHour < 0 || schedule.firingHour > 23 || schedule.firingMinute < 0 ||
                schedule.firingMinute > 59)
                continue;
            candidate.wHour = static_cast<WORD>(schedule.firingHour);
            candidate.wMinute = static_cast<WORD>(schedule.firingMinute);
            candidate.wSecond = 0;
            candidate.wMilliseconds = 0;
            SYSTEMTIME candidateUtc{};
            FILETIME candidateTime{};
            if (!TzSpecificLocalTimeToSystemTime(zone, &candidate, &candidateUtc)) continue;
            if (!SystemTimeToFileTime(&candidateUtc, &candidateTime)) continue;
            // Strictly later, so a last run exactly at 22:00:00 does not yield the same 22:00
            // again. Without a last run the first matching day is taken as it is.
            if (!hasLastRun || FileTimeToU64(candidateTime) > last) {
                next = candidateTime;
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

bool PlanSchedule::ComputeNextRun(const FILETIME& now, bool hasLastRun, const FILETIME& lastRun,
                                  FILETIME& next) const {
    return ComputeNextRunInZone(*this, nullptr, now, hasLastRun, lastRun, next);
}

bool GetScheduleBase(const PlanSchedule& schedule, FILETIME& base) {
    FILETIME lastFire{}, started{};
    const bool hasLastFire = ParseUtcTimestamp(schedule.lastFireUtc, lastFire);
    const bool hasStart = ParseUtcTimestamp(schedule.runStartedUtc, started);
    if (hasLastFire) base = lastFire;
    // The later stamp wins. With a fire at 10:00, a start at 12:00 and a 60-minute interval, the
    // next run is 13:00, so restarting a schedule does not make it due at once.
    if (hasStart && (!hasLastFire || FileTimeToU64(started) > FileTimeToU64(lastFire))) base = started;
    return hasLastFire || hasStart;
}

void FindDuePlansIn(const PlanCatalog& catalog, const FILETIME& nowUtc, uint32_t tick,
                    const std::set<CString>& runningPlans, DebounceTracker& debounce, std::vector<CString>& planIds) {
    planIds.clear();
    for (const PlanCatalogEntry& entry : catalog.entries) {
        const PlanSchedule& schedule = entry.schedule;
        if (!schedule.exists || schedule.runState != ScheduleRunState::Running) continue;
        // Must come before TakeDueDecision, which uses up the burst: changes seen while the plan
        // runs then stay pending for a later tick.
        if (runningPlans.count(entry.planId) != 0) continue;
        bool due = false;
        if (schedule.mode == ScheduleMode::FileChange) {
            due = debounce.TakeDueDecision(entry.planId, tick);
        } else if (schedule.mode == ScheduleMode::Interval || schedule.mode == ScheduleMode::Daily) {
            FILETIME base{}, next{};
            // The base is passed as the last run even if it is only the start time, so a daily
            // 08:00 schedule started at 09:00 waits for its next day. A plan is listed once per
            // tick, however many firing times have passed.
            due = GetScheduleBase(schedule, base) && schedule.ComputeNextRun(nowUtc, true, base, next) &&
                  FileTimeToU64(nowUtc) >= FileTimeToU64(next);
        }
        if (due) planIds.push_back(entry.planId);
    }
}

ScheduleFieldsProblem NormalizeScheduleFields(ScheduleFields& fields) {
    const bool interval = fields.mode == ScheduleMode::Interval;
    const bool daily = fields.mode == ScheduleMode::Daily;
    // Kept in a local until the checks pass, since a problem must leave the fields unchanged. A
    // mask of 0x80 has no day bit and counts as 0.
    const int mask = fields.weekdayMask & 0x7F;
    if (interval && (fields.intervalMinutes < 1 || fields.intervalMinutes > kMaxIntervalMinutes))
        return ScheduleFieldsProblem::Interval;
    if (daily && (fields.hour < 0 || fields.hour > 23 || fields.minute < 0 || fields.minute > 59))
        return ScheduleFieldsProblem::Time;
    if (daily && mask == 0) return ScheduleFieldsProblem::NoWeekday;
    // The mode's own fields have passed their checks, so the clamps only alter unused ones: an
    // interval schedule with hour 30 is stored with 23.
    fields.intervalMinutes = std::clamp(fields.intervalMinutes, 1, kMaxIntervalMinutes);
    fields.hour = std::clamp(fields.hour, 0, 23);
    fields.minute = std::clamp(fields.minute, 0, 59);
    fields.weekdayMask = mask;
    return ScheduleFieldsProblem::None;
}

CString ScheduleFieldsProblemText(ScheduleFieldsProblem problem) {
    switch (problem) {
    case ScheduleFieldsProblem::Interval: return L"Interval must be between 1 minute and 30 days.";
    case ScheduleFieldsProblem::Time: return L"Time must be hour 0-23 and minute 0-59.";
    case ScheduleFieldsProblem::NoWeekday: return L"Select at least one day for the schedule to fire.";
    default: return CString();
    }
}

ScheduleFields ScheduleFieldsForEditing(const PlanSchedule& schedule) {
    ScheduleFields fields;
    if (!schedule.exists) return fields;
    fields.mode = schedule.mode;
    if (schedule.intervalMinutes > 0) fields.intervalMinutes = schedule.intervalMinutes;
    if (schedule.firingHour >= 0 && schedule.firingHour <= 23) fields.hour = schedule.firingHour;
    if (schedule.firingMinute >= 0 && schedule.firingMinute <= 59) fields.minute = schedule.firingMinute;
    // A mask without a day bit keeps the default of all seven days, so a mask of 0 stored under
    // another mode does not open the dialog with no day chosen.
    if ((schedule.weekdayMask & 0x7F) != 0) fields.weekdayMask = schedule.weekdayMask & 0x7F;
    return fields;
}
