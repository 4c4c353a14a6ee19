/*
 * Reduces bursts of change reports to single snapshot decisions, one record per plan, using ticks
 * the caller passes in. RecordChange opens or extends a burst, TakeDueDecision is polled and
 * closes the burst once it is due, and RecordSnapshotFinished closes it and restarts the cooldown.
 * A nonzero firstChangeTick is what marks a burst as pending. Nothing here locks, so calls on one
 * tracker must not overlap.
 */
#include "app/Debounce.h"

namespace {

// 0 means "none" in the records, so a real tick that happens to be 0 is taken as 1.
uint32_t AsRecordedTick(uint32_t tick) { return tick == 0 ? 1u : tick; }

}  // namespace

// The comparison is made in 64 bits before the cast, so a huge value cannot wrap into range:
// 5000000000 gives 86400000, and -1 gives 1000.
uint32_t ClampDebounceMs(int64_t value) {
    if (value < static_cast<int64_t>(kDebounceMinMs)) return kDebounceMinMs;
    if (value > static_cast<int64_t>(kDebounceMaxMs)) return kDebounceMaxMs;
    return static_cast<uint32_t>(value);
}

void DebounceTracker::SetTimes(int64_t quiet, int64_t maxWait, int64_t cooldown) {
    quietMs = ClampDebounceMs(quiet);
    maxWaitMs = ClampDebounceMs(maxWait);
    cooldownMs = ClampDebounceMs(cooldown);
}

void DebounceTracker::RecordChange(const CString& planId, uint32_t tick) {
    if (planId.IsEmpty()) return;
    tick = AsRecordedTick(tick);
    PlanDebounceState& state = plans[planId];
    if (state.firstChangeTick == 0) state.firstChangeTick = tick;
    state.lastChangeTick = tick;
}

void DebounceTracker::ResetPlan(const CString& planId) {
    if (planId.IsEmpty()) return;
    plans[planId] = PlanDebounceState();
}

void DebounceTracker::RemovePlan(const CString& planId) { plans.erase(planId); }

void DebounceTracker::RecordSnapshotFinished(const CString& planId, uint32_t tick) {
    const auto it = plans.find(planId);
    if (it == plans.end()) return;
    it->second.lastSnapshotTick = AsRecordedTick(tick);
    it->second.firstChangeTick = 0;
    it->second.lastChangeTick = 0;
}

// With the default times and no earlier snapshot, a burst with changes at ticks 100000 and 130000
// is due at 175000. If changes keep coming, it is due at 700000.
bool DebounceTracker::TakeDueDecision(const CString& planId, uint32_t tick) {
    const auto it = plans.find(planId);
    if (it == plans.end()) return false;
    PlanDebounceState& state = it->second;
    if (state.firstChangeTick == 0) return false;
    // The burst is kept during the cooldown, so its changes still lead to a snapshot afterwards.
    if (state.lastSnapshotTick != 0 && static_cast<uint32_t>(tick - state.lastSnapshotTick) < cooldownMs)
        return false;
    const bool stillBusy = static_cast<uint32_t>(tick - state.lastChangeTick) < quietMs;
    const bool withinMaxWait = static_cast<uint32_t>(tick - state.firstChangeTick) < maxWaitMs;
    if (stillBusy && withinMaxWait) return false;
    state.lastSnapshotTick = AsRecordedTick(tick);
    state.firstChangeTick = 0;
    state.lastChangeTick = 0;
    return true;
}

DebounceState DebounceTracker::StateOf(const CString& planId, uint32_t tick) const {
    const auto it = plans.find(planId);
    if (it == plans.end() || it->second.firstChangeTick == 0) return DebounceState::Watching;
    const PlanDebounceState& state = it->second;
    // CoolingDown means that only the cooldown holds back a quiet burst.
    if (static_cast<uint32_t>(tick - state.lastChangeTick) >= quietMs && state.lastSnapshotTick != 0 &&
        static_cast<uint32_t>(tick - state.lastSnapshotTick) < cooldownMs)
        return DebounceState::CoolingDown;
    return DebounceState::Settling;
}
