// The debounce decision as a table of ticks: each case is a sequence of changes and
// scheduler decisions with the expected answer of every decision.
#include <gtest/gtest.h>

#include <vector>

#include "app/Debounce.h"

namespace {

// Steps build on each other: a decision that comes out true ends the burst and starts the cooldown
// that later steps run into, so their order is part of the case.
struct Step {
    char op;        // 'c': a change at tick; 'd': a scheduler decision at tick
    uint32_t tick;
    bool due;       // for 'd'
};

struct DebounceCase {
    const char* what;
    std::vector<Step> steps;
};

// 4096 ticks below the wrap at 2^32, so kNearWrap + 45000u comes out as 40904. The expected
// answers hold when elapsed time is taken as an unsigned difference, not by comparing absolute
// ticks.
constexpr uint32_t kNearWrap = 0xFFFFF000u;

}  // namespace

TEST(DebounceDecision, TableOfTicks) {
    // With the times set below, the first case is due at 31000 + 45000 = 76000. The second is due
    // at 1000 + 600000 = 601000, although a change arrives on that very tick. The third has
    // settled by 95000 but is held until 46000 + 180000 = 226000.
    const DebounceCase cases[] = {
        {"quiet window after the last change",
         {{'d', 500, false}, {'c', 1000, false}, {'c', 31000, false}, {'d', 75999, false}, {'d', 76000, true}}},
        {"continuous changes: the maximum wait",
         {{'c', 1000, false}, {'c', 591000, false}, {'d', 600999, false}, {'c', 601000, false}, {'d', 601000, true}}},
        {"cooldown after the previous decision",
         {{'c', 1000, false},
          {'d', 46000, true},
          {'c', 50000, false},
          {'d', 95000, false},
          {'d', 225999, false},
          {'d', 226000, true},
          {'d', 400000, false}}},
        {"unsigned wrap of the tick count",
         {{'c', kNearWrap, false}, {'d', kNearWrap + 44999u, false}, {'d', kNearWrap + 45000u, true},
          {'c', kNearWrap + 50000u, false}, {'d', kNearWrap + 100000u, false}, {'d', kNearWrap + 225000u, true}}},
        {"a change at tick 0 still starts a burst", {{'c', 0, false}, {'d', 45001, true}}},
    };
    for (const DebounceCase& c : cases) {
        // A new tracker per case, because the cases share one plan id and a cooldown would carry
        // over.
        DebounceTracker tracker;
        tracker.SetTimes(45000, 600000, 180000);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.op == 'c') {
                tracker.RecordChange(L"plan", step.tick);
            } else {
                EXPECT_EQ(tracker.TakeDueDecision(L"plan", step.tick), step.due) << c.what << ", step " << i;
            }
        }
    }
}

TEST(DebounceDecision, StatesShownOnTheCards) {
    DebounceTracker tracker;
    tracker.SetTimes(45000, 600000, 180000);
    EXPECT_EQ(tracker.StateOf(L"plan", 1000), DebounceState::Watching);
    tracker.ResetPlan(L"plan");
    EXPECT_EQ(tracker.StateOf(L"plan", 1000), DebounceState::Watching);
    tracker.RecordChange(L"plan", 2000);
    EXPECT_EQ(tracker.StateOf(L"plan", 2000), DebounceState::Settling);
    ASSERT_TRUE(tracker.TakeDueDecision(L"plan", 47000));
    // The cooldown is running, but with no change waiting the state is Watching.
    EXPECT_EQ(tracker.StateOf(L"plan", 47000), DebounceState::Watching);
    tracker.RecordChange(L"plan", 60000);
    EXPECT_EQ(tracker.StateOf(L"plan", 104999), DebounceState::Settling);
    // The change at 60000 has settled, yet the decision at 47000 holds back the next one until
    // 47000 + 180000 = 227000.
    EXPECT_EQ(tracker.StateOf(L"plan", 105000), DebounceState::CoolingDown);
    EXPECT_EQ(tracker.StateOf(L"plan", 227000), DebounceState::Settling);  // cooldown over, still not snapshotted

    // A finished snapshot ends the burst and restarts the cooldown.
    tracker.RecordSnapshotFinished(L"plan", 230000);
    EXPECT_EQ(tracker.StateOf(L"plan", 230000), DebounceState::Watching);
    tracker.RecordChange(L"plan", 231000);
    // Quiet since 276000, but the cooldown now runs from 230000 to 410000.
    EXPECT_FALSE(tracker.TakeDueDecision(L"plan", 300000));
    tracker.RemovePlan(L"plan");
    // By 900000 both waits would be over, so the false comes from the removal.
    EXPECT_FALSE(tracker.TakeDueDecision(L"plan", 900000));
    // Only plans with a record take a finished snapshot.
    tracker.RecordSnapshotFinished(L"other", 1000);
    EXPECT_EQ(tracker.plans.count(L"other"), 0u);
}

TEST(DebounceSettings, StoredTimesAreClamped) {
    // The limits are one second and one day. The negative row guards the order of clamping and
    // narrowing: -5 cut to 32 unsigned bits first would land on the upper limit.
    const struct {
        int64_t stored;
        uint32_t used;
    } cases[] = {{0, 1000}, {-5, 1000}, {999, 1000}, {45000, 45000}, {86400000, 86400000},
                 {86400001, 86400000}, {4294967295LL, 86400000}, {1000000000000LL, 86400000}};
    for (const auto& c : cases) EXPECT_EQ(ClampDebounceMs(c.stored), c.used) << c.stored;

    DebounceTracker tracker;
    tracker.SetTimes(0, -1, 4294967295LL);
    EXPECT_EQ(tracker.quietMs, 1000u);
    EXPECT_EQ(tracker.maxWaitMs, 1000u);
    EXPECT_EQ(tracker.cooldownMs, 86400000u);
}
