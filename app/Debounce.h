// The file-change debounce: per plan, when the current burst of changes began, when the
// latest change came and when the latest automatic snapshot was decided. One burst of
// writes becomes one snapshot once it has been quiet for the quiet window, or once the
// maximum wait has passed since its first change, never within the cooldown.
//
// Tick counts are GetTickCount milliseconds compared by unsigned 32-bit differences, so
// the counter's wrap after 49.7 days is harmless. 0 means "none".
#pragma once

#include <cstdint>
#include <map>

#include "framework/FwString.h"

struct PlanDebounceState {
    uint32_t firstChangeTick = 0;
    uint32_t lastChangeTick = 0;
    uint32_t lastSnapshotTick = 0;
};

enum class DebounceState : int {
    None = 0,
    Watching = 1,
    Settling = 2,
    CoolingDown = 3,
};

// Stored times are kept within these bounds, so that a damaged or hand-edited setting can
// neither make every tick due (0) nor push the arithmetic past the 32-bit tick range.
constexpr uint32_t kDebounceMinMs = 1000;
constexpr uint32_t kDebounceMaxMs = 24u * 60u * 60u * 1000u;
constexpr uint32_t kDefaultQuietMs = 45000;
constexpr uint32_t kDefaultMaxWaitMs = 600000;
constexpr uint32_t kDefaultCooldownMs = 180000;

uint32_t ClampDebounceMs(int64_t value);

struct DebounceTracker {
    uint32_t quietMs = kDefaultQuietMs;
    uint32_t maxWaitMs = kDefaultMaxWaitMs;
    uint32_t cooldownMs = kDefaultCooldownMs;
    std::map<CString, PlanDebounceState> plans;

    // Takes the three times clamped to [kDebounceMinMs, kDebounceMaxMs].
    void SetTimes(int64_t quiet, int64_t maxWait, int64_t cooldown);

    // A relevant change (watcher report or start-up check): starts the burst when none runs.
    void RecordChange(const CString& planId, uint32_t tick);
    // A plan's watcher was (re)armed: its record starts from zeros.
    void ResetPlan(const CString& planId);
    void RemovePlan(const CString& planId);
    // A snapshot of the plan finished: the burst is over and the cooldown counts from now.
    // Only plans that have a record are touched.
    void RecordSnapshotFinished(const CString& planId, uint32_t tick);

    // The scheduler's decision for one FileChange plan. Due clears the burst and records
    // the decision's tick as the latest snapshot, so the cooldown counts from it.
    bool TakeDueDecision(const CString& planId, uint32_t tick);
    // What the plan cards show for a plan whose FileChange schedule runs.
    DebounceState StateOf(const CString& planId, uint32_t tick) const;
};
