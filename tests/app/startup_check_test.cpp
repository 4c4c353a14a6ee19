// The start-up change check on a fixture plan with one snapshot.
#include <gtest/gtest.h>

#include "app/StartupCheck.h"
#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/SnapshotCreate.h"
#include "tests/common/TestSupport.h"

namespace {

// Checks that the start-up comparison of a plan with its last snapshot reports changes correctly
// and leaves the repository's definition backup alone. SetUp writes two source files, saves a plan
// definition and takes one snapshot, which is the baseline for the tests. Check then passes just
// the definition path, so the plan is read from disk as at program start, and hands back the
// result structure. The last test goes through the task entry point instead, with its cancel token
// already set.
class StartupCheckTest : public ::testing::Test {
protected:
    TempFolder temp;
    BackupPlan plan;
    CString source;

    void SetUp() override {
        source = temp / L"src";
        const CString repository = temp / L"repo";
        ASSERT_TRUE(WriteBytes(source + L"\\a.txt", "alpha"));
        ASSERT_TRUE(WriteBytes(source + L"\\sub\\b.txt", "beta"));
        plan.Reset(repository + L"\\Plan.zbd.json", repository);
        plan.planId = L"PLAN-1";
        plan.name = L"Plan";
        plan.watchedRoots.push_back({L"root-01", L"Source", source, true});
        CString error;
        // The definition must be on disk before a test runs, because the check receives a path and
        // not this plan object.
        ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
        SnapshotCreateResult result;
        ASSERT_TRUE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error)) << error.GetString();
        // The call can succeed without creating a snapshot, so created is asserted as well;
        // without a baseline the unchanged case would mean nothing.
        ASSERT_TRUE(result.created);
    }

    StartupCheckResult Check(const CString& definitionPath) {
        StartupCheckResult result;
        CheckPlanForStartupChanges(definitionPath, result);
        return result;
    }
};

}  // namespace

TEST_F(StartupCheckTest, UnchangedPlanHasNoChanges) {
    const StartupCheckResult result = Check(plan.definitionPath);
    EXPECT_TRUE(result.ok) << result.reason.GetString();
    EXPECT_FALSE(result.changed);
}

TEST_F(StartupCheckTest, PlanChangedWhileClosedHasChanges) {
    // The text grows from 4 to 41 bytes, so the size alone tells the two versions apart, whatever
    // the file times say.
    ASSERT_TRUE(WriteBytes(source + L"\\sub\\b.txt", "beta, edited while the program was closed"));
    const StartupCheckResult result = Check(plan.definitionPath);
    EXPECT_TRUE(result.ok) << result.reason.GetString();
    EXPECT_TRUE(result.changed);
}

TEST_F(StartupCheckTest, LeavesTheDefinitionBackupToTheSnapshotJob) {
    // The check runs on the read queue beside snapshot jobs on the write queue, which copy
    // the definition backup; it must not write that copy itself.
    const CString backup = JoinPath(GetRepositoryDataFolder(plan.repositoryFolder), L"definition-backup.zbd.json");
    ASSERT_TRUE(PathExists(backup));
    // A marker text replaces the real backup, so a rewrite by the check would show up in the final
    // comparison.
    ASSERT_TRUE(WriteBytes(backup, "stale copy"));
    // A real source change takes the check down its changed path, and the backup must stay
    // untouched there too.
    ASSERT_TRUE(WriteBytes(source + L"\\a.txt", "changed"));
    const StartupCheckResult result = Check(plan.definitionPath);
    EXPECT_TRUE(result.ok) << result.reason.GetString();
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(ReadBytesOr(backup), "stale copy");
}

TEST_F(StartupCheckTest, UnreadableDefinitionGivesTheReason) {
    const StartupCheckResult result = Check(temp / L"nowhere\\Missing.zbd.json");
    EXPECT_FALSE(result.ok);
    // A failed check must not look like a found change, so changed stays false and the reason
    // carries the explanation.
    EXPECT_FALSE(result.changed);
    EXPECT_FALSE(result.reason.IsEmpty());
}

TEST_F(StartupCheckTest, CancelledTaskPostsNothing) {
    auto token = std::make_shared<std::atomic<bool>>(true);
    // A null window would make a post fail; with the token set the check does not even run.
    RunStartupChangeCheck(token, plan.planId, plan.name, plan.definitionPath, nullptr);
    MSG msg;
    // The null window handle covers messages for this thread's windows and those posted to the
    // thread itself. The range limits the look to WM_JOB_RESULT, and PM_NOREMOVE leaves the queue
    // as it was.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_JOB_RESULT, WM_JOB_RESULT, PM_NOREMOVE));
}
