#!/usr/bin/env bash
# The timeline shows snapshots at the local time of their own date. Wine takes the time zone
# from TZ when a process starts, so the zone test runs again in processes of their own: in a
# southern zone (daylight saving in December) and in a northern one.
set -euo pipefail

run="${TERVANE_WINE_RUN:?TERVANE_WINE_RUN is not set}"
bin="${TERVANE_BIN_DIR:?TERVANE_BIN_DIR is not set}"

for zone in Australia/Sydney Europe/Berlin; do
    output="$(TZ=$zone "$run" "$bin/timeline_tests.exe" --gtest_color=no \
        --gtest_filter='TimelineLocalTime.*:TimelineTime.*' 2>&1)" || {
        printf '%s\n' "$output"
        exit 1
    }
    printf '%s\n' "$output"
    if grep -q "SKIPPED" <<<"$output" || ! grep -q "\[  PASSED  \] 2 tests" <<<"$output"; then
        echo "timeline_local_time: the tests did not run under TZ=$zone" >&2
        exit 1
    fi
done
