// A scheduled run through the application object: what it records in the plan's manager
// copy and the activity log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/AppSchedule.h"
#include "app/FileWatcher.h"
#include "app/Schedule.h"
#include "app/ZelborinApp.h"
#include "engine/PlanCatalog.h"
#include "tests/common/TestSupport.h"

namespace {

// Drives the application object's scheduled runs and its pause, resume and stop calls against a
// catalog with one plan, then checks what they leave behind. Results are read in three places: the
// manager copy on disk, the entry in memory and the last activity log line. The fixture works on
// the global theApp, so SetUp saves the catalog entries and the set of running plans, and TearDown
// puts them back. One plain test needs none of this and checks how the flags of a finished run
// become its result text.
class ScheduledRunTest : public ::testing::Test {
protected:
    std::vector<PlanCatalogEntry> savedEntries;
    std::set<CString> savedRunning;
    CString planId = L"SCHEDULED-RUN-TEST-PLAN";

    void SetUp() override {
        savedEntries = theApp.catalog.entries;
        savedRunning = theApp.snapshotJobs.runningPlans;
        PlanCatalogEntry entry;
        entry.planId = planId;
        entry.name = L"Nightly";
        // The folder does not exist, so loading the definition fails. The failed-run test depends
        // on this; the watcher test replaces the path with a real one.
        entry.definitionPath = L"C:\\no\\such\\folder\\Nightly.zbd.json";
        entry.schedule.exists = true;
        entry.schedule.runState = ScheduleRunState::Running;
        entry.schedule.mode = ScheduleMode::Interval;
        entry.schedule.intervalMinutes = 60;
        entry.schedule.runStartedUtc = L"2026-01-05T10:00:00Z";
        theApp.catalog.entries = {entry};
    }
    void TearDown() override {
        // The manager copy has to go with each test, because the skip test takes a missing file as
        // proof that nothing was written. When there is no file, the delete just fails and does no
        // harm.
        DeleteFileW(GetCatalogEntryPath(planId));
        theApp.catalog.entries = savedEntries;
        theApp.snapshotJobs.runningPlans = savedRunning;
    }

    // Drops a leading UTF-8 byte order mark and parses with exceptions turned off. Empty or
    // malformed bytes give a discarded value rather than a throw, so callers must check
    // is_object() before reading fields.
    nlohmann::json ManagerCopy() {
        std::string bytes = ReadBytesOr(GetCatalogEntryPath(planId));
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
        return nlohmann::json::parse(bytes, nullptr, false);
    }
    CString LastLog() { return theApp.activityLog.empty() ? CString() : theApp.activityLog.back().message; }
};

}  // namespace

TEST_F(ScheduledRunTest, UnloadableDefinitionRecordsTheFailedRun) {
    theApp.RunScheduledSnapshot(planId);
    const nlohmann::json copy = ManagerCopy();
    ASSERT_TRUE(copy.is_object()) << "no manager copy written";
    ASSERT_TRUE(copy.contains("schedule"));
    const nlohmann::json& schedule = copy["schedule"];
    EXPECT_EQ(schedule.value("lastResult", ""), "failed: load definition");
    const std::string stamp = schedule.value("lastFireUtc", "");
    FILETIME parsed{};
    // Widening the stamp one char at a time is enough here, since a UTC timestamp holds ASCII
    // characters alone.
    EXPECT_TRUE(ParseUtcTimestamp(CString(std::wstring(stamp.begin(), stamp.end())), parsed)) << stamp;
    // Find returning 0 means the message starts with this text; the reason after the colon is left
    // open.
    EXPECT_EQ(LastLog().Find(L"Scheduled snapshot for 'Nightly' failed: "), 0) << LastLog().GetString();

    // The schedule now counts from that attempt: not due again within the hour.
    FILETIME soon{};
    ASSERT_TRUE(ParseUtcTimestamp(theApp.catalog.entries[0].schedule.lastFireUtc, soon));
    // The time asked about is the recorded attempt itself, so 0 of the 60 minutes have passed and
    // the plan must not be due.
    EXPECT_TRUE(theApp.FindDuePlans(soon, 1000).empty());
}

TEST_F(ScheduledRunTest, PlanStillRunningIsSkippedWithALogLine) {
    // Marking the plan as running is enough to stand for a snapshot in progress; no job is
    // started.
    theApp.snapshotJobs.runningPlans.insert(planId);
    theApp.RunScheduledSnapshot(planId);
    EXPECT_EQ(LastLog(), L"Skipped scheduled snapshot for 'Nightly' - previous snapshot still running.");
    EXPECT_FALSE(PathExists(GetCatalogEntryPath(planId)));
}

TEST(ScheduleRunResult, TextsOfAFinishedRun) {
    // Read from the expected texts, the flags are cancelled, succeeded and no changes, in that
    // order.
    EXPECT_EQ(ScheduleRunResultText(false, true, false), L"ok");
    EXPECT_EQ(ScheduleRunResultText(false, true, true), L"no-changes");
    EXPECT_EQ(ScheduleRunResultText(false, false, false), L"failed");
    EXPECT_EQ(ScheduleRunResultText(true, false, false), L"cancelled");
}

TEST_F(ScheduledRunTest, PauseStopsTheWatcherAndResumeStartsAFreshBurst) {
    TempFolder temp;
    BackupPlan plan;
    plan.Reset(temp / L"repo\\Watched.zbd.json", temp / L"repo");
    plan.planId = planId;
    plan.name = L"Watched";
    plan.watchedRoots.push_back({L"root-01", L"Source", temp / L"src", true});
    ASSERT_TRUE(MakeFolders(temp / L"src"));
    CString error;
    ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    PlanCatalogEntry& entry = theApp.catalog.entries[0];
    entry.definitionPath = plan.definitionPath;
    // File-change mode is set before arming. Later checks index catalog.entries again instead of
    // keeping this reference, which would not survive a reallocation of the vector.
    entry.schedule.mode = ScheduleMode::FileChange;

    auto& registry = FileChangeWatcherRegistry::Instance();
    theApp.ArmFileChangeWatcher(planId);
    EXPECT_TRUE(registry.IsRegistered(planId));
    // The change is reported by a direct call, so the test does not wait for a real file system
    // event.
    theApp.OnFileChanged(planId);
    EXPECT_EQ(theApp.GetDebounceState(planId), DebounceState::Settling);

    ASSERT_TRUE(theApp.TogglePauseSchedule(planId));
    EXPECT_EQ(theApp.catalog.entries[0].schedule.runState, ScheduleRunState::Paused);
    EXPECT_FALSE(registry.IsRegistered(planId));
    EXPECT_EQ(theApp.debounce.plans.count(planId), 0u);
    EXPECT_EQ(theApp.GetDebounceState(planId), DebounceState::None);
    EXPECT_EQ(LastLog(), L"Schedule paused: Nightly");

    ASSERT_TRUE(theApp.TogglePauseSchedule(planId));
    EXPECT_TRUE(registry.IsRegistered(planId));
    // The count is asserted first because operator[] on the next line would insert a default entry
    // and hide a missing one.
    ASSERT_EQ(theApp.debounce.plans.count(planId), 1u);
    // A tick of 0 shows that the change reported before the pause was not carried over into the
    // resumed watch.
    EXPECT_EQ(theApp.debounce.plans[planId].firstChangeTick, 0u);
    EXPECT_EQ(theApp.GetDebounceState(planId), DebounceState::Watching);
    EXPECT_EQ(LastLog(), L"Schedule resumed: Nightly");

    ASSERT_TRUE(theApp.StopSchedule(planId));
    EXPECT_FALSE(registry.IsRegistered(planId));
    EXPECT_EQ(theApp.catalog.entries[0].schedule.runStartedUtc, L"");
    EXPECT_FALSE(theApp.TogglePauseSchedule(planId));  // a stopped schedule does not toggle
    EXPECT_EQ(LastLog(), L"Schedule pause toggle failed for 'Nightly' (planId=SCHEDULED-RUN-TEST-PLAN).");
}
