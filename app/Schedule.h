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
