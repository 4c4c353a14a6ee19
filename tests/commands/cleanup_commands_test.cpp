// Clean Up Now, the automatic cleanup after a manual snapshot and Cleanup Rules, on plans
// whose snapshots were taken on one UTC day forty days ago: under the default rules they
// share one day bucket, so all but the newest of them, the oldest of the plan and the
// browsed snapshot go.
#include <gtest/gtest.h>

#include "app/CleanupCommands.h"
#include "resources/resource.h"
#include "tests/commands/CommandsFixture.h"

using namespace cmdtest;

namespace {

class CleanupCommandsTest : public CommandsTest {
protected:
    std::vector<CString> ids;  // oldest first

    void TakeOldSnapshots(int count, int firstMinute = 0) {
        for (int i = 0; i < count; ++i) ids.push_back(SnapshotAt(IdDaysAgo(40, 10, firstMinute + i)));
    }
    void SetRules(bool enabled) {
        RetentionSettings rules;
        rules.enabled = enabled;
        ASSERT_TRUE(theApp.catalog.SetRetention(fixture.plan.planId, rules));
    }
    const RetentionSettings& Rules() { return *theApp.catalog.FindRetention(fixture.plan.planId); }
    static int CountLogsStartingWith(const wchar_t* prefix, size_t from) {
        int count = 0;
        for (size_t i = from; i < theApp.activityLog.size(); ++i)
            count += theApp.activityLog[i].message.Find(prefix) == 0 ? 1 : 0;
        return count;
    }
};

}  // namespace

TEST_F(CleanupCommandsTest, CleanUpNowPreviewsAndThenRemovesWhatItListed) {
    TakeOldSnapshots(12);
    OpenPlan();
    SetRules(true);
    const CString browsed = ids[5];
    Browse(browsed);

    Command(ID_BACKUP_CLEAN_UP_NOW);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    CString list;
    for (int i : {10, 9, 8, 7, 6, 4, 3, 2}) list += L"   " + FormatSnapshotId(ids[i]) + L"\r\n";
    list += L"   ... and 1 more\r\n";
    EXPECT_EQ(LastBox(), L"Clean up 'Fixture'\r\n\r\nExamined:  12 snapshot(s)\r\nWould remove: 9\r\nProtected:  2\r\n\r\n" +
                             list +
                             L"\r\nAutomatic cleanup is currently ON.\r\n\r\nRemove these 9 snapshot(s) now and reclaim "
                             L"their storage?\r\nThis cannot be undone.");

    EXPECT_EQ(ListedIds(), (std::vector<CString>{ids[11], browsed, ids[0]}));
    EXPECT_EQ(Rules().lastResult, L"removed 9");
    EXPECT_FALSE(Rules().lastRunUtc.IsEmpty());
    // The confirmed run ends the busy state with its outcome, and the views drop what it removed.
    EXPECT_FALSE(theApp.busy);
    EXPECT_EQ(theApp.statusText, L"Cleanup on 'Fixture': removed 9 snapshot(s), reclaimed 9 object(s) (92 bytes).");
    EXPECT_EQ(DocumentIds(), ListedIds());
    EXPECT_EQ(Doc()->plan.currentSnapshotId, browsed);
}

TEST_F(CleanupCommandsTest, AnUncatalogedPlanIsCheckedWithTheDefaultsAndCannotBeConfigured) {
    TakeOldSnapshots(2);
    Doc()->SetPlan(fixture.plan);
    ASSERT_TRUE(WaitForLoad(ids[1]));

    Command(ID_BACKUP_CLEAN_UP_NOW);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(LastBox(), L"Nothing to remove for '" + fixture.plan.planId +
                             L"'.\r\n\r\n2 snapshot(s) examined; all of them fall inside the cleanup rules or are "
                             L"protected.\r\n\r\nAutomatic cleanup is currently OFF.");

    Command(ID_BACKUP_CLEANUP_RULES);
    EXPECT_EQ(LastBox(), L"This plan is not in the catalog, so cleanup cannot be configured for it.");
}

TEST_F(CleanupCommandsTest, AManualSnapshotIsFollowedByItsCleanupAndAScheduledOneIsNot) {
    TakeOldSnapshots(4);
    OpenPlan();
    SetRules(true);

    size_t logStart = theApp.activityLog.size();
    fixture.Write(L"file.txt", "manual");
    ASSERT_TRUE(theApp.StartSnapshot(Doc(), CString(), false));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_GE(apptest::FindLog(L"Cleanup on 'Fixture': removed 2 snapshot(s), reclaimed 2 object(s) (20 bytes).", logStart),
              0);
    const std::vector<CString> afterManual = ListedIds();
    ASSERT_EQ(afterManual.size(), 3u);
    EXPECT_EQ(afterManual[1], ids[3]);
    EXPECT_EQ(afterManual[2], ids[0]);
    EXPECT_EQ(DocumentIds(), afterManual);
    EXPECT_EQ(Rules().lastResult, L"removed 2");
    const CString lastRun = Rules().lastRunUtc;

    // Two more in the same old bucket, which a cleanup would thin; a scheduled snapshot must not.
    ids.clear();
    TakeOldSnapshots(2, 4);
    logStart = theApp.activityLog.size();
    fixture.Write(L"file.txt", "scheduled");
    theApp.RunScheduledSnapshot(fixture.plan.planId);
    ASSERT_TRUE(PumpUntil([] { return theApp.snapshotJobs.runningPlans.empty(); }));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(CountLogsStartingWith(L"Scheduled snapshot for 'Fixture' created", logStart), 1);
    EXPECT_EQ(CountLogsStartingWith(L"Cleanup", logStart), 0);
    EXPECT_EQ(ListedIds().size(), 6u);
    EXPECT_EQ(Rules().lastRunUtc, lastRun);
}

TEST_F(CleanupCommandsTest, TheReloadAfterACleanupKeepsTheSnapshotALoadIsHeadingFor) {
    TakeOldSnapshots(4);
    OpenPlan();
    SetRules(true);
    Browse(ids[1]);

    // As after a manual snapshot: the list is being read again to select the newest one when
    // the cleanup that snapshot started reports. The read waits until the cleanup is handled.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    GetReadQueue().Enqueue([release](CancelToken) { ::WaitForSingleObject(release, 20000); });
    Doc()->RequestCatalog(ids[3]);
    EXPECT_TRUE(theApp.RunCleanupForPlan(fixture.plan.planId, fixture.definitionPath, false));
    const bool handled = PumpUntil([this] { return Rules().lastResult == L"removed 1"; });
    ::SetEvent(release);
    ASSERT_TRUE(handled);
    ASSERT_TRUE(WaitForIdle());
    ::CloseHandle(release);

    EXPECT_EQ(ListedIds(), (std::vector<CString>{ids[3], ids[1], ids[0]}));
    EXPECT_EQ(DocumentIds(), ListedIds());
    EXPECT_EQ(Doc()->plan.currentSnapshotId, ids[3]);
}

TEST_F(CleanupCommandsTest, TheBusyStateEndsOnEveryPath) {
    TakeOldSnapshots(3);
    OpenPlan();
    const CString& planId = fixture.plan.planId;
    const CString& path = fixture.definitionPath;
    const CString away = path + L".away";

    // A dry run that cannot work out what to remove says why.
    const CString broken = fixture.SnapshotFolder(IdDaysAgo(40, 11, 0));
    ASSERT_TRUE(WriteBytes(broken + L"\\manifest.json", "{ broken"));
    Command(ID_BACKUP_CLEAN_UP_NOW);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(theApp.statusText, L"Cleanup check failed.");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(StartsWith(LastBox(), L"Retention aborted: 1 snapshot manifest(s) could not be read."));
    RemoveTree(broken);

    // The definition goes while the user reads the preview: the real run cannot start.
    BoxAnswer() = [&](const CString&, UINT type) {
        if ((type & 0xF) != MB_YESNO) return IDOK;
        EXPECT_TRUE(::MoveFileW(path, away));
        return IDYES;
    };
    Command(ID_BACKUP_CLEAN_UP_NOW);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(theApp.statusText, L"Cleanup of 'Fixture' did not start: its backup definition could not be loaded.");
    EXPECT_EQ(ListedIds().size(), 3u);

    struct Row { const wchar_t* planId; const wchar_t* path; bool force; bool runs; };
    const Row rows[] = {
        {L"", path, true, false},
        {planId, L"", true, false},
        {planId, path, true, false},   // the definition is still away
        {planId, away, false, false},  // rules off, not forced
        {planId, away, true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(theApp.RunCleanupForPlan(row.planId, row.path, row.force), row.runs) << ToUtf8(row.path);
        ASSERT_TRUE(WaitForIdle());
    }
    // The forced run was not asked for by a confirmation here, yet it reports as one.
    EXPECT_EQ(theApp.statusText, L"Cleanup on 'Fixture': removed 1 snapshot(s), reclaimed 1 object(s) (10 bytes).");
    EXPECT_EQ(ListedIds(), (std::vector<CString>{ids[2], ids[0]}));
    EXPECT_TRUE(::MoveFileW(away, path));
}

TEST_F(CleanupCommandsTest, CleanupRulesAreSavedAndSwitchingThemOnOffersAPreview) {
    TakeOldSnapshots(3);
    OpenPlan();
    const auto runRules = [](int check) {
        apptest::ActOnDialog(L"Cleanup Rules - Fixture", [check](HWND dialog) {
            ::SendDlgItemMessageW(dialog, IDC_RETENTION_ENABLED, BM_SETCHECK, static_cast<WPARAM>(check), 0);
            ::SetDlgItemTextW(dialog, IDC_RETENTION_DENSE_BUCKET, L"0");
            apptest::Click(dialog, IDOK);
        });
        Command(ID_BACKUP_CLEANUP_RULES);
        EXPECT_TRUE(apptest::PendingDialogAction().ran);
    };

    // Switched on: saved, and the offer to see what it would remove (declined).
    AnswerQuestionsWith(IDNO);
    size_t logStart = theApp.activityLog.size();
    runRules(BST_CHECKED);
    EXPECT_TRUE(Rules().enabled);
    EXPECT_EQ(Rules().denseBucketMinutes, 1);
    EXPECT_GE(apptest::FindLog(L"Cleanup rules saved for 'Fixture'; automatic cleanup enabled.", logStart), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_YESNO | MB_ICONWARNING));
    EXPECT_TRUE(StartsWith(LastBox(), L"Automatic cleanup is now on for this plan.\r\n\r\n"));
    EXPECT_FALSE(theApp.busy);

    // Unchanged: the short line and no question.
    Boxes().clear();
    logStart = theApp.activityLog.size();
    runRules(BST_CHECKED);
    EXPECT_GE(apptest::FindLog(L"Cleanup rules saved for 'Fixture'.", logStart), 0);
    EXPECT_TRUE(Boxes().empty());

    // Off again, then on with Yes: the preview of Clean Up Now follows.
    runRules(BST_UNCHECKED);
    EXPECT_FALSE(Rules().enabled);
    Boxes().clear();
    BoxAnswer() = [](const CString& text, UINT type) {
        // Yes to the offer, No to the cleanup it previews.
        return (type & 0xF) != MB_YESNO ? IDOK : text.Find(L"Automatic cleanup is now on") == 0 ? IDYES : IDNO;
    };
    runRules(BST_CHECKED);
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(StartsWith(LastBox(), L"Clean up 'Fixture'\r\n\r\nExamined:  3 snapshot(s)\r\nWould remove: 1\r\n"));
    EXPECT_EQ(ListedIds().size(), 3u);
}
