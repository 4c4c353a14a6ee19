// Comparing one folder of a watched root on disk with the file entries of a snapshot:
// sizes and last-write times only, no file is opened and nothing is written.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"

struct LiveCompareResult {
    // One row per difference; status is "added since snapshot", "modified since snapshot",
    // "deleted since snapshot" or "no longer tracked".
    std::vector<SnapshotEntry> rows;
    // More than the row limit were found (the rows then hold limit + 1) and the walk stopped.
    bool truncated = false;
};
