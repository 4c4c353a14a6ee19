/*
 * Produces what a plan card shows, in two stages. A job reads the plan's definition, then its
 * snapshot list, and posts a heap-allocated result to a window. Separately, a card is built from
 * the catalog entry and any cached summary, after which the running schedule and the snapshot
 * marks may replace its status. The card rules only read their arguments, and the key that names a
 * plan also looks up its marks.
 */
#include "views/plans/PlanSummary.h"

#include <algorithm>

#include "engine/SnapshotReader.h"

namespace {

constexpr size_t kActivityBars = 10;

// A null token counts as not cancelled.
bool IsSet(const CancelToken& token) { return token && token->load(); }

}  // namespace

CString GetPlanKey(const PlanCatalogEntry& entry) { return entry.planId.IsEmpty() ? entry.definitionPath : entry.planId; }

CString FormatFolderLine(const std::vector<WatchedRoot>& roots) {
    if (roots.empty()) return L"No source folders";
    return roots.front().path.IsEmpty() ? roots.front().displayName : roots.front().path;
}

// ---- The summary job ------------------------------------------------------------------------

void FillSummaryFromListing(PlanSummaryResult& result, bool listed, const std::vector<SnapshotSummary>& snapshots) {
    result.loaded = true;
    // A listing that failed is shown just like an empty one, as "Never Run"; "Missing" is kept for
    // a definition that cannot be read.
    if (!listed || snapshots.empty()) {
        result.lastRunText = L"Last run: Never";
        result.statusText = L"Never Run";
        result.statusColor = plantheme::kStatusNeverRun;
        result.activity.clear();
        return;
    }
    result.hasSnapshots = true;
    const SnapshotSummary& newest = snapshots.front();
    result.lastRunText =
        FormatString(L"Last run: %s", (newest.countsText.IsEmpty() ? newest.id : newest.countsText).GetString());
    result.statusText = L"Ready";
    result.statusColor = plantheme::kStatusReady;
    const size_t count = std::min(snapshots.size(), kActivityBars);
    result.activity.clear();
    // The list is newest first, so walking down from count - 1 stores the oldest of the kept ones
    // first. With 12 snapshots, indices 9 to 0 are taken and the two oldest are left out. Negative
    // counts become 0.
    for (size_t i = count; i-- > 0;) result.activity.push_back(std::max(snapshots[i].changed, 0));
}

void LoadPlanSummary(const PlanSummaryJob& job, const CancelToken& token) {
    // Owned here until it is handed to PostPlanSummaryResult, so each return before that must
    // delete it, and it must not be touched afterwards.
    auto* result = new PlanSummaryResult();
    result->generation = static_cast<int32_t>(job.generation);
    result->planKey = job.planKey;
    result->statusColor = plantheme::kStatusIdle;
    if (IsSet(token)) {
        delete result;
        return;
    }
    BackupPlan plan;
    CString error;
    if (!LoadBackupDefinition(job.definitionPath, plan, error)) {
        result->loaded = true;
        result->missing = true;
        result->lastRunText = L"Last run: -";
        result->statusText = L"Missing";
        result->statusColor = plantheme::kStatusMissing;
        PostPlanSummaryResult(job.window, result);
        return;
    }
    // Checked again because reading the definition may take a while; a job cancelled meanwhile
    // skips the snapshot listing.
    if (IsSet(token)) {
        delete result;
        return;
    }
    result->title = plan.name;
    result->folderLine = FormatFolderLine(plan.watchedRoots);
    std::vector<SnapshotSummary> snapshots;
    const bool listed = ListSnapshots(plan, snapshots, error);
    FillSummaryFromListing(*result, listed, snapshots);
    // A result whose job was cancelled from here on is posted and dropped by its generation.
    PostPlanSummaryResult(job.window, result);
}

bool PostPlanSummaryResult(HWND window, PlanSummaryResult* result) {
    return PostJobResult(window, JobResultKind::PlanSummaryReady, result);
}

// ---- Card states ------------------------------------------------------------------------------

bool IsScheduleRunning(const PlanCatalogEntry& entry) {
    return entry.schedule.exists && entry.schedule.runState == ScheduleRunState::Running;
}

CardStatus WithRunningSchedule(const CardStatus& status, const CString& key, bool scheduleRunning) {
    // The status is recognised by its text, so this literal must match the one LoadPlanSummary
    // sets for an unreadable definition.
    if (status.text == L"Missing" || key.IsEmpty() || !scheduleRunning) return status;
    return {L"Running", plantheme::kStatusRunning};
}

CardStatus WithSnapshotMarks(const CardStatus& status, const CString& key, const std::set<CString>& queued,
                             const std::set<CString>& snapshotting) {
    if (snapshotting.count(key) != 0) return {L"Snapshotting", plantheme::kStatusSnapshotting};
    if (queued.count(key) != 0) return {L"Queued", plantheme::kStatusQueued};
    return status;
}

PlanCard BuildPlanCard(const PlanCatalogEntry& entry, const PlanCardDetails* cached, const std::set<CString>& queued,
                       const std::set<CString>& snapshotting) {
    PlanCard card;
    card.key = GetPlanKey(entry);
    card.title = entry.name;
    card.folderLine = FormatFolderLine(entry.watchedRoots);
    CardStatus status;
    if (cached) {
        // Empty cached texts do not overwrite the entry's own: the result for a missing definition
        // has no title or folder line, and the card should still name its plan.
        if (!cached->title.IsEmpty()) card.title = cached->title;
        if (!cached->folderLine.IsEmpty()) card.folderLine = cached->folderLine;
        card.lastRunText = cached->lastRunText;
        status = {cached->statusText, cached->statusColor};
        // Taken as it is, even when empty; the flat bars are filled in only without a cached
        // summary.
        card.activity = cached->activity;
    } else {
        card.lastRunText = L"Last run: -";
        status = {L"Idle", plantheme::kStatusIdle};
        card.activity.assign(entry.recentActivity.begin(), entry.recentActivity.end());
        if (card.activity.empty()) card.activity.assign(kActivityBars, 0);
    }
    // The order sets the priority, as the later call wins. A "Ready" plan with a running schedule
    // and a queued snapshot first becomes "Running", then "Queued". The marks replace even
    // "Missing", which the schedule leaves alone.
    status = WithRunningSchedule(status, card.key, IsScheduleRunning(entry));
    status = WithSnapshotMarks(status, card.key, queued, snapshotting);
    card.statusText = status.text;
    card.statusColor = status.color;
    card.hasSchedule = entry.schedule.exists;
    if (card.hasSchedule) card.schedule = entry.schedule;
    return card;
}
