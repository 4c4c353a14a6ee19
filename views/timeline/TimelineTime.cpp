/*
 * Turns snapshot ids into UTC milliseconds or local calendar times, and milliseconds into display
 * text. Ids are parsed to a UTC SYSTEMTIME first, then either packed into a number or converted to
 * the local zone. Failure at any step is returned as false, which FormatTimelineTime shows as a
 * question mark.
 */
#include "views/timeline/TimelineTime.h"

#include "engine/Manifest.h"

namespace {

uint64_t FileTimeToMs(const FILETIME& ft) {
    ULARGE_INTEGER value;
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    // A FILETIME counts units of 100 ns, 10000 to the millisecond; the division drops the
    // remainder.
    return value.QuadPart / 10000;
}

}  // namespace

bool GetSnapshotTimeMs(const CString& snapshotId, uint64_t& timeMs) {
    SYSTEMTIME utc{};
    if (!ParseSnapshotTime(snapshotId, utc)) return false;
    FILETIME ft;
    // Rejects fields that do not form a valid date; timeMs is then left unchanged.
    if (!::SystemTimeToFileTime(&utc, &ft)) return false;
    timeMs = FileTimeToMs(ft);
    return true;
}

bool GetSnapshotTimeMs(const SnapshotSummary& snapshot, uint64_t& timeMs) { return GetSnapshotTimeMs(snapshot.id, timeMs); }

bool UtcMsToLocalTime(uint64_t timeMs, SYSTEMTIME& local) {
    // Beyond what a FILETIME holds the multiplication would wrap.
    if (timeMs > 0x7FFFFFFFFFFFFFFFull / 10000) return false;
    ULARGE_INTEGER value;
    value.QuadPart = timeMs * 10000;
    FILETIME ft;
    ft.dwLowDateTime = value.LowPart;
    ft.dwHighDateTime = value.HighPart;
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&ft, &utc)) return false;
    // The zone's rule for that date: FileTimeToLocalFileTime would apply today's bias.
    return ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != FALSE;
}

bool GetSnapshotLocalTime(const CString& snapshotId, SYSTEMTIME& local) {
    SYSTEMTIME utc{};
    if (!ParseSnapshotTime(snapshotId, utc)) return false;
    utc.wMilliseconds = 0;
    // Converting into a separate variable leaves the caller's local untouched on failure.
    SYSTEMTIME result{};
    // A null zone means the one currently set in Windows.
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &result)) return false;
    result.wMilliseconds = 0;
    local = result;
    return true;
}

bool GetSnapshotLocalTime(const SnapshotSummary& snapshot, SYSTEMTIME& local) {
    return GetSnapshotLocalTime(snapshot.id, local);
}

CString FormatTimelineTime(uint64_t timeMs, bool shortForm) {
    SYSTEMTIME t{};
    if (!UtcMsToLocalTime(timeMs, t)) return L"?";
    // The short form has neither year nor seconds, so different times can give the same text.
    if (shortForm)
        return FormatString(L"%02u/%02u %02u:%02u", static_cast<unsigned>(t.wMonth), static_cast<unsigned>(t.wDay),
                            static_cast<unsigned>(t.wHour), static_cast<unsigned>(t.wMinute));
    return FormatString(L"%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(t.wYear),
                        static_cast<unsigned>(t.wMonth), static_cast<unsigned>(t.wDay), static_cast<unsigned>(t.wHour),
                        static_cast<unsigned>(t.wMinute), static_cast<unsigned>(t.wSecond));
}
