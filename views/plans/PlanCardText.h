// The texts of a card's schedule row: relative times ("5 min ago", "in 1 hr") and the line
// with the last and the next run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/FwString.h"
#include "views/plans/PlanCard.h"

// seconds > 0 lies in the future: "in %lld %s"; < 0: "%lld %s ago"; 0: "now". Units "sec"
// up to 59, "min" up to 3599, "hr" up to 86399, else "d" (whole units).
CString FormatRelativeTime(int64_t seconds);

// "Last: never" / "Last: 5 min ago" / "Last: ?", then "  -  " and "Stopped", "Paused",
// "Next: in 12 min" or "Running" (a running schedule without a next time).
CString FormatScheduleLine(const PlanCard& card, const FILETIME& nowUtc);
CString FormatScheduleLine(const PlanCard& card);

// The schedule line as the row shows it in a width: one line when it fits (measured with
// measure), else its last-run part above its state part, so a narrow card still tells both.
std::vector<CString> BreakScheduleLine(const CString& line, float width,
                                       const std::function<float(const CString&)>& measure);
