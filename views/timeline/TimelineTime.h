// Times of the timeline: a snapshot's id read as a UTC instant (milliseconds since
// 1601-01-01, a FILETIME divided by 10000), its local date and time, and the texts the
// timeline shows for a time.
//
// Every reading of an id goes through the engine's ParseSnapshotTime, so the time scale,
// the calendar and the snapshot names shown elsewhere accept exactly the same ids. Local
// times are converted with the zone's rule for the date being converted (daylight saving
// or not), not with the bias in force today.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// The id as UTC milliseconds since 1601; false for an id that is not a snapshot time.
bool GetSnapshotTimeMs(const CString& snapshotId, uint64_t& timeMs);
bool GetSnapshotTimeMs(const SnapshotSummary& snapshot, uint64_t& timeMs);

// The snapshot's time in local time (milliseconds 0); false for an id that is not a time.
bool GetSnapshotLocalTime(const CString& snapshotId, SYSTEMTIME& local);
bool GetSnapshotLocalTime(const SnapshotSummary& snapshot, SYSTEMTIME& local);

// A UTC instant in local time, with the zone's rule for that instant's date.
bool UtcMsToLocalTime(uint64_t timeMs, SYSTEMTIME& local);

// Short: "MM/DD hh:mm"; long: "YYYY-MM-DD hh:mm:ss"; "?" when the time cannot be converted.
CString FormatTimelineTime(uint64_t timeMs, bool shortForm);

// year x 10000 + month x 100 + day.
inline int64_t TimelineDayKey(int year, int month, int day) {
    return static_cast<int64_t>(year) * 10000 + month * 100 + day;
}
inline int64_t TimelineDayKey(const SYSTEMTIME& t) { return TimelineDayKey(t.wYear, t.wMonth, t.wDay); }
