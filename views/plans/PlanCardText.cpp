/*
 * Turns a card's schedule into one line of text and splits that line again for narrow rows. Both
 * steps rely on the same separator constant: the formatter puts it between the last-run and state
 * parts, and the splitter searches for it. Times are shown relative to one "now", which the short
 * overload takes from the system clock.
 */
#include "views/plans/PlanCardText.h"

#include <iterator>

#include "app/Schedule.h"

namespace {

constexpr wchar_t kPartSeparator[] = L"  -  ";

// Whole seconds from 'from' to 'to' (negative when 'to' is earlier).
int64_t SecondsBetween(const FILETIME& from, const FILETIME& to) {
    // FILETIME counts steps of 100 nanoseconds, ten million to the second. Subtracting as signed
    // values keeps an earlier 'to' negative, and the division drops fractions towards zero, so a
    // gap under one second either way reads "now".
    const int64_t difference = static_cast<int64_t>(FileTimeToU64(to)) - static_cast<int64_t>(FileTimeToU64(from));
    return difference / 10000000;
}

}  // namespace

CString FormatRelativeTime(int64_t seconds) {
    if (seconds == 0) return L"now";
    const int64_t a = seconds < 0 ? -seconds : seconds;
    long long amount = a;
    const wchar_t* unit = L"sec";
    // The largest unit that fits is used and the remainder dropped: 5400 seconds give "in 1 hr",
    // and -3599 gives "59 min ago".
    if (a > 86399) {
        amount = a / 86400;
        unit = L"d";
    } else if (a > 3599) {
        amount = a / 3600;
        unit = L"hr";
    } else if (a > 59) {
        amount = a / 60;
        unit = L"min";
    }
    return seconds < 0 ? FormatString(L"%lld %s ago", amount, unit) : FormatString(L"in %lld %s", amount, unit);
}

CString FormatScheduleLine(const PlanCard& card, const FILETIME& nowUtc) {
    const PlanSchedule& schedule = card.schedule;
    CString line;
    FILETIME lastFire{};
    if (schedule.lastFireUtc.IsEmpty())
        line = L"Last: never";
    else if (ParseUtcTimestamp(schedule.lastFireUtc, lastFire))
        line = FormatString(L"Last: %s", FormatRelativeTime(SecondsBetween(nowUtc, lastFire)).GetString());
    else
        line = L"Last: ?";

    CString state;
    switch (schedule.runState) {
    case ScheduleRunState::Stopped: state = L"Stopped"; break;
    case ScheduleRunState::Paused: state = L"Paused"; break;
    case ScheduleRunState::Running: {
        FILETIME base{}, next{};
        const bool hasBase = GetScheduleBase(schedule, base);
        if (schedule.ComputeNextRun(nowUtc, hasBase, base, next))
            state = FormatString(L"Next: %s", FormatRelativeTime(SecondsBetween(nowUtc, next)).GetString());
        else
            state = L"Running";
        break;
    }
    // Any other state leaves the text empty, so the line ends after the last run with no
    // separator.
    default: break;
    }
    if (!state.IsEmpty()) line += kPartSeparator + state;
    return line;
}

CString FormatScheduleLine(const PlanCard& card) {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return FormatScheduleLine(card, now);
}

std::vector<CString> BreakScheduleLine(const CString& line, float width,
                                       const std::function<float(const CString&)>& measure) {
    const int separator = line.Find(kPartSeparator);
    if (separator < 0 || measure(line) <= width) return {line};
    // std::size counts the terminating null, hence the - 1. "Last: never  -  Paused" becomes
    // "Last: never" and "Paused".
    return {line.Left(separator), line.Mid(separator + static_cast<int>(std::size(kPartSeparator)) - 1)};
}
