#!/usr/bin/env bash
# Daily schedules keep their local clock time across a daylight-saving change. Wine takes
# the time zone from TZ when a process starts, so the test runs in a process of its own
# with Berlin's zone.
set -euo pipefail

run="${TERVANE_WINE_RUN:?TERVANE_WINE_RUN is not set}"
bin="${TERVANE_BIN_DIR:?TERVANE_BIN_DIR is not set}"

output="$(TZ=Europe/Berlin "$run" "$bin/app_tests.exe" --gtest_color=no \
    --gtest_filter=ScheduleLocalTime.DailyKeepsTheClockTimeUnderPinnedZone 2>&1)" || {
    printf '%s\n' "$output"
    exit 1
}
printf '%s\n' "$output"
if grep -q "SKIPPED" <<<"$output" || ! grep -q "\[  PASSED  \] 1 test" <<<"$output"; then
    echo "schedule_local_time: the test did not run under TZ=Europe/Berlin" >&2
    exit 1
fi
