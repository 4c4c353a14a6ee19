// Plan summaries and card states: the background job that reads one plan's definition and
// snapshot list for its card, the result it posts (kind PlanSummaryReady), and the pure
// rules that turn a catalog entry, the cached summary and the live marks (queued,
// snapshotting, running schedule) into what a card shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/PlanCatalog.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"
#include "views/plans/PlanCard.h"

// How the plan manager names a plan: its plan id, or its definition path when it has none.
// Compared exactly (ordinal, case-sensitive) everywhere in the pane.
//
// The card's schedule buttons hand this key to the schedule commands, which take a plan id.
// The two agree because the catalog drops every entry without a plan id when it loads, and
// never adds one: a cataloged plan's key is always its plan id. Keep it so.
CString GetPlanKey(const PlanCatalogEntry& entry);

// A card's first source folder: the first root's path (its display name when the path is
// empty), or "No source folders".
CString FormatFolderLine(const std::vector<WatchedRoot>& roots);

// The last summary received for a plan.
struct PlanCardDetails {
    CString title;
    CString folderLine;
    CString lastRunText;
    CString statusText;
    COLORREF statusColor = plantheme::kStatusIdle;
    std::vector<int> activity;  // oldest first
};

// Kind 3: one plan's summary, read on the read queue.
struct PlanSummaryResult : JobPayload {
    int32_t generation = 0;  // the rebuild that queued the job
    CString planKey;
    bool loaded = false;        // the job reached a verdict
    bool hasSnapshots = false;  // at least one snapshot listed
    bool missing = false;       // the definition could not be read
    CString title;
    CString folderLine;
    CString lastRunText;
    CString statusText;  // "Ready", "Never Run" or "Missing"
    COLORREF statusColor = plantheme::kStatusIdle;
    std::vector<int> activity;  // changed counts of the newest ten snapshots, oldest first
};

// What one summary task captures.
struct PlanSummaryJob {
    CString planKey;
    CString definitionPath;
    uint32_t generation = 0;
    HWND window = nullptr;
};

// The read-queue body: reads the definition and the snapshot list and posts the result, or
// nothing once its token is set before the definition is read.
void LoadPlanSummary(const PlanSummaryJob& job, const CancelToken& token);
// Posts kind 3 to window; on failure (no window, a full queue) the payload is freed here.
bool PostPlanSummaryResult(HWND window, PlanSummaryResult* result);

// Fills the verdict of a readable definition from its snapshot listing (newest first).
void FillSummaryFromListing(PlanSummaryResult& result, bool listed, const std::vector<SnapshotSummary>& snapshots);

// ---- Card states -------------------------------------------------------------------------

struct CardStatus {
    CString text;
    COLORREF color = plantheme::kStatusIdle;
};

// A running schedule shows "Running" over every status but "Missing".
CardStatus WithRunningSchedule(const CardStatus& status, const CString& key, bool scheduleRunning);
// "Snapshotting" (a snapshot runs) over "Queued" (one waits) over the status.
CardStatus WithSnapshotMarks(const CardStatus& status, const CString& key, const std::set<CString>& queued,
                             const std::set<CString>& snapshotting);
bool IsScheduleRunning(const PlanCatalogEntry& entry);

// One card of a rebuild: the entry's title and folder line, the cached summary over them
// (or "Idle" and the entry's activity, ten flat bars when it has none), then the running
// schedule and the snapshot marks, and a copy of the schedule when the plan has one.
PlanCard BuildPlanCard(const PlanCatalogEntry& entry, const PlanCardDetails* cached, const std::set<CString>& queued,
                       const std::set<CString>& snapshotting);
