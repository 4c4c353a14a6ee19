// Retention ("cleanup rules"): recent snapshots are all kept, older ones are grouped into time
// buckets and only the most valuable snapshot of each bucket survives. Snapshots the user cares
// about (labelled, taken before a restore, the newest, the oldest, the protected ids) never go.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/Maintenance.h"
#include "engine/PlanCatalog.h"

struct RetentionResult {
    int32_t examined = 0;
    int32_t removed = 0;         // in a dry run: the number that would be removed
    int32_t protectedCount = 0;  // bucket losers kept because protected, plus ids that are not times
    int32_t failed = 0;
    std::vector<CString> removedIds;  // newest first
    CompactResult compact;
    bool compactOk = false;
};

// By the snapshot's source; a label raises it to at least 95.
int GetKeepPriority(const SnapshotSummary& summary);

// The choice alone, over a snapshot list (newest first) at the time nowTicks (FILETIME units):
// fills removedIds and protectedCount. The rules are used as given (clamp them first).
void ChooseRetentionRemovals(const std::vector<SnapshotSummary>& snapshots, const RetentionSettings& rules,
                             uint64_t nowTicks, const std::vector<CString>& protectedIds, RetentionResult& result);

// Lists the plan's snapshots, chooses, and unless dryRun deletes the chosen ones and compacts.
bool ApplyRetention(const BackupPlan& plan, const RetentionSettings& rules, bool dryRun,
                    const std::vector<CString>& protectedIds, RetentionResult& result, CString& error,
                    const ProgressCallback& progress = ProgressCallback());
