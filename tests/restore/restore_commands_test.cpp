// The restore commands through the running program: their checks, the preparation on the
// read queue, the dialog it opens, and a restore beside a running file-change schedule.
#include <gtest/gtest.h>

#include "app/AppSchedule.h"
#include "app/FileWatcher.h"
#include "views/browser/FileListView.h"
#include "tests/restore/RestoreAppFixture.h"

using namespace apptest;
using namespace restoretest;

namespace {

// Drives the restore commands of the running program from the menu handler to the files on disk. A
// test usually opens the fixture's plan, browses to a snapshot, selects rows in the file list and
// calls the handler on theApp. The handler returns while the read queue still prepares, so the
// test then pumps messages until the dialog or an error box has appeared. What to do inside the
// dialog must be registered with ActOnDialog before the command is called, and what it showed is
// copied to locals for checking afterwards. The application and its document are shared by the
// tests, so TearDown undoes changes to the plan, the watcher and the debounce state.
class RestoreCommandTest : public RestoreAppTest {
protected:
    BackupPlan savedPlan;
    // Set together with savedPlan by tests that overwrite the document's plan in place. Without it
    // TearDown would put an empty plan into the document after the other tests.
    bool restorePlan = false;

    void TearDown() override {
        if (restorePlan) Doc()->plan = savedPlan;
        // The watcher and its debounce state go before the base class drains the queues and drops
        // the catalog entries they belong to.
        FileChangeWatcherRegistry::Instance().Stop(fixture.plan.planId);
        theApp.debounce.RemovePlan(fixture.plan.planId);
        RestoreAppTest::TearDown();
    }
    // Opening continues after OpenPlan returns, so the plan is not usable until WaitReady() has
    // pumped the load to its end.
    void OpenFixture() {
        ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
        ASSERT_TRUE(WaitReady());
    }
    // Failed also ends the wait, so a broken load does not run into the time limit. True means
    // that loading is over and nothing is busy; which snapshot is shown has to be checked
    // separately, as Browse() does.
    static bool WaitReady() {
        return PumpUntil([] {
            const DocLoadState state = Doc()->loadState;
            return (state == DocLoadState::Ready || state == DocLoadState::Failed) && !theApp.busy;
        });
    }
    static CFileListView* FileList() { return CFileListView::FromDocument(Doc()); }
    // Selects the file list's items of these names (none: nothing selected).
    static void Select(const std::vector<const wchar_t*>& names) {
        CFileListView* list = FileList();
        // Index -1 applies the change to all items, which clears whatever an earlier step
        // selected.
        list->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const wchar_t* name : names) {
            bool found = false;
            for (int i = 0; i < list->GetItemCount(); ++i) {
                if (list->GetItemText(i, 0) != name) continue;
                list->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
                found = true;
            }
            // A name that is not in the list fails the test but does not stop it, so the remaining
            // names are still selected.
            EXPECT_TRUE(found) << ToUtf8(name);
        }
    }
    void Browse(const CString& id) {
        Doc()->RequestSnapshot(id);
        ASSERT_TRUE(WaitReady());
        // Makes sure that the wait ended on the requested snapshot and not on the one shown
        // before.
        ASSERT_EQ(Doc()->plan.currentSnapshotId, id);
    }
};

}  // namespace

TEST_F(RestoreCommandTest, RestoreAllChecksComeInOrder) {
    savedPlan = Doc()->plan;
    restorePlan = true;
    BackupPlan& plan = Doc()->plan;
    // Changes the document's live plan without loading anything, since these checks only look at
    // its fields.
    plan = fixture.plan;
    struct Row { const wchar_t* snapshotId; bool roots; bool snapshots; const wchar_t* text; UINT type; };
    // Each row mends just the condition the row before stopped at. The first one fails all three
    // checks at once, so its message proves which is made first.
    const Row rows[] = {
        {L"", false, false, L"Select a snapshot to restore first.", MB_ICONINFORMATION},
        {L"s1", false, false, L"This backup has no watched roots to restore into.", MB_ICONERROR},
        {L"s1", true, false, L"This backup has no snapshots.", MB_ICONERROR},
    };
    for (const Row& row : rows) {
        Boxes().clear();
        plan.currentSnapshotId = row.snapshotId;
        plan.watchedRoots = row.roots ? fixture.plan.watchedRoots : std::vector<WatchedRoot>();
        if (!row.snapshots) plan.snapshots.clear();
        theApp.OnRestoreAll();
        ASSERT_EQ(Boxes().size(), 1u) << row.text;
        EXPECT_EQ(Boxes()[0].first, row.text);
        EXPECT_EQ(Boxes()[0].second, row.type);
        // A refused command must not leave the application marked as busy.
        EXPECT_FALSE(theApp.busy);
    }
}

TEST_F(RestoreCommandTest, RestoreSelectedChecksComeInOrder) {
    OpenFixture();
    ASSERT_NE(FileList(), nullptr);
    savedPlan = Doc()->plan;
    restorePlan = true;
    BackupPlan& plan = Doc()->plan;
    struct Row { const wchar_t* snapshotId; bool roots; const wchar_t* folder; std::vector<const wchar_t*> selected;
                 const wchar_t* text; UINT type; };
    // The order is snapshot, roots, selection, then the snapshot list. The list is empty in each
    // row, yet its message appears only once the other three checks pass.
    const Row rows[] = {
        {L"", false, L"", {}, L"Select a snapshot first.", MB_ICONINFORMATION},
        {L"s1", false, L"", {}, L"This backup has no watched roots to restore into.", MB_ICONERROR},
        {L"s1", true, L"", {}, L"Select at least one file or folder in the snapshot browser first.", MB_ICONINFORMATION},
        // Below a root's top the list has its ".." row, which selects nothing.
        {L"s1", true, L"docs", {L".."}, L"Select at least one file or folder in the snapshot browser first.",
         MB_ICONINFORMATION},
        {L"s1", true, L"", {L"a.txt"}, L"This backup has no snapshots.", MB_ICONERROR},
    };
    for (const Row& row : rows) {
        Boxes().clear();
        // The folder comes first because the names are looked up in the rows the list shows for
        // it.
        Doc()->SetCurrentFolder(L"root-01", row.folder);
        Select(row.selected);
        plan.currentSnapshotId = row.snapshotId;
        // Taken from the saved copy, because an earlier row has emptied the live list.
        plan.watchedRoots = row.roots ? savedPlan.watchedRoots : std::vector<WatchedRoot>();
        plan.snapshots.clear();
        theApp.OnRestoreSelected();
        ASSERT_EQ(Boxes().size(), 1u) << row.text;
        EXPECT_EQ(Boxes()[0].first, row.text);
        EXPECT_EQ(Boxes()[0].second, row.type);
        EXPECT_FALSE(theApp.busy);
    }
    // The one-item restore reaches the list from the application too.
    Boxes().clear();
    // The last row left "a.txt" selected, which would get the command past the check wanted here.
    Select({});
    theApp.OnRestoreItem();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, L"Select a snapshot item first.");
}

TEST_F(RestoreCommandTest, SelectionIsRestoredIntoAnotherFolder) {
    OpenFixture();
    Browse(first);
    Select({L"a.txt", L"docs"});
    const CString out = fixture.temp / L"elsewhere";
    CString snapshotLine, status;
    ActOnDialog(L"Restore Selected Items", [&](HWND h) {
        snapshotLine = ItemText(h, IDC_RESTORE_SNAPSHOT);
        Click(h, IDC_RESTORE_DIFFERENT);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, out);
        // Queued before the click that brings up the boxes. With the queue empty a Yes/No box is
        // answered No, which would refuse the restore.
        Answers() = {IDYES, IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        // The first OK starts the restore and leaves the dialog open; the status must be read
        // before the second OK closes it.
        status = ItemText(h, IDC_RESTORE_STATUS);
        Click(h, IDOK);
    });
    theApp.OnRestoreSelected();
    ASSERT_TRUE(PumpUntil([] { return PendingDialogAction().ran; }));
    // Snapshots are listed newest first, so back() is the first one. The line counts the selected
    // rows, so "docs" is one folder here, while the status counts the files restored, a.txt and
    // docs\d.txt.
    EXPECT_EQ(snapshotLine, FormatString(L"2 selected item(s): 1 file(s), 1 folder(s)   -   first    %s    (%s)",
                                         Doc()->plan.snapshots.back().countsText.GetString(), first.GetString()));
    EXPECT_EQ(status, L"Done. Restored 2 file(s), overwrote 0, deleted 0.");
    EXPECT_EQ("one", ReadBytesOr(out + L"\\src\\a.txt"));
    EXPECT_EQ("doc one", ReadBytesOr(out + L"\\src\\docs\\d.txt"));
    EXPECT_FALSE(PathExists(out + L"\\src\\c.txt"));
    // The source keeps its newer text, and no snapshot is added for a restore into another folder.
    EXPECT_EQ("two", Bytes(L"a.txt"));
    EXPECT_EQ(List().size(), 2u);
}

TEST_F(RestoreCommandTest, RestoreAllOfTheNewestOpensTheDialogWhenReady) {
    OpenFixture();
    ASSERT_EQ(Doc()->plan.currentSnapshotId, second);
    // Remembers where the log ends now, so that a matching line from an earlier test is not found.
    const size_t from = theApp.activityLog.size();
    CString snapshotLine, removal, busyText;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        snapshotLine = ItemText(h, IDC_RESTORE_SNAPSHOT);
        // The newest snapshot against itself: nothing to delete.
        ::CheckDlgButton(h, IDC_RESTORE_DELETE, BST_CHECKED);
        // Setting the check mark from code does not notify the dialog; the click is what makes it
        // work out the count.
        Click(h, IDC_RESTORE_DELETE);
        removal = ItemText(h, IDC_RESTORE_DELETE_COUNT);
        Click(h, IDCANCEL);
    });
    theApp.OnRestoreAll();
    // Read at once, before any message is pumped, because the text changes when the preparation
    // ends. If the command did not go busy, the empty string fails the comparison.
    busyText = theApp.busy ? theApp.statusText : CString();
    ASSERT_TRUE(PumpUntil([] { return PendingDialogAction().ran; }));
    EXPECT_EQ(busyText, L"Preparing restore...");
    // The second snapshot has no label, so the line starts with its counts: a.txt, c.txt,
    // docs\d.txt and docs\extra.txt in one folder.
    EXPECT_EQ(snapshotLine, FormatString(L"4 files, 1 dirs    %s", second.GetString()));
    EXPECT_EQ(removal, L"none");
    EXPECT_NE(FindLog(L"Restore dialog ready.", from), -1);
    EXPECT_FALSE(theApp.busy);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(RestoreCommandTest, UnreadableManifestGivesItsErrorAndNoDialog) {
    OpenFixture();
    Browse(first);
    // The snapshot being restored stays intact and the newest one is damaged. The error names the
    // newest, which shows that the preparation needs its manifest as well.
    ASSERT_TRUE(WriteBytes(fixture.SnapshotFolder(second) + L"\\manifest.json", "{ not json"));
    // Normally never runs; if a dialog did open, this would close it instead of leaving the test
    // stuck.
    ActOnDialog(L"Restore Snapshot", [](HWND h) { Click(h, IDCANCEL); });
    theApp.OnRestoreAll();
    ASSERT_TRUE(PumpUntil([] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(Boxes()[0].first.Find(second), -1) << ToUtf8(Boxes()[0].first);
    EXPECT_EQ(theApp.statusText, Boxes()[0].first);
    EXPECT_FALSE(theApp.busy);
    // The handler that showed the box has returned: a dialog would have run inside it.
    EXPECT_FALSE(PendingDialogAction().ran);
    // The action was not used up. A caption that fits no dialog keeps it from firing on a later
    // test's restore dialog.
    PendingDialogAction().caption = L"(none)";
}

TEST_F(RestoreCommandTest, RestoreOwnWritesGiveNoFileChangeSnapshotButALaterEditDoes) {
    OpenFixture();
    const CString planId = Doc()->plan.planId;
    // Points into the live catalog, so the edits below take effect in the program at once. They
    // come before the watcher is armed, so that it starts with a running file-change schedule.
    PlanSchedule* schedule = theApp.catalog.FindSchedule(planId);
    ASSERT_NE(schedule, nullptr);
    schedule->exists = true;
    schedule->mode = ScheduleMode::FileChange;
    schedule->runState = ScheduleRunState::Running;
    theApp.ArmFileChangeWatcher(planId);
    ASSERT_TRUE(FileChangeWatcherRegistry::Instance().IsRegistered(planId));
    Browse(first);

    CString status;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        Answers() = {IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        status = ItemText(h, IDC_RESTORE_STATUS);
        Click(h, IDOK);
    });
    theApp.OnRestoreAll();
    ASSERT_TRUE(PumpUntil([] { return PendingDialogAction().ran; }));
    // Both files of the first snapshot had been edited since, so both count as overwritten. Files
    // added later stay, as deleting was not ticked.
    EXPECT_EQ(status, L"Done. Restored 2 file(s), overwrote 2, deleted 0.");
    EXPECT_EQ("one", Bytes(L"a.txt"));
    EXPECT_TRUE(FileChangeWatcherRegistry::Instance().IsRegistered(planId));
    const size_t afterRestore = List().size();
    EXPECT_EQ(afterRestore, 3u);  // the record; the safety snapshot found nothing new

    // A later edit starts a burst of its own: none was left over from the restore's writes.
    theApp.debounce.SetTimes(1000, 1000, 1000);
    // Being registered is not enough: the watcher has to be armed before the edit, or the change
    // could go unseen. Watching then shows that no burst is open yet.
    ASSERT_TRUE(PumpUntil([&] { return FileChangeWatcherRegistry::Instance().IsArmed(planId); }));
    EXPECT_EQ(theApp.GetDebounceState(planId), DebounceState::Watching);
    const DWORD editTick = ::GetTickCount();
    fixture.Write(L"a.txt", "edited after the restore");
    ASSERT_TRUE(PumpUntil([&] { return theApp.GetDebounceState(planId) == DebounceState::Settling; }));
    // The signed difference stays right when the tick count wraps: an edit at 0xFFFFFFF0 and a
    // change at 0x10 differ by 32. A negative value would mean that the burst began before this
    // edit.
    EXPECT_GE(static_cast<int32_t>(theApp.debounce.plans[planId].firstChangeTick - editTick), 0);
    // Asks again on each round until the burst has settled and the plan is due. Returning true
    // right after starting the snapshot keeps it from being started twice.
    ASSERT_TRUE(PumpUntil([&] {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        const std::vector<CString> due = theApp.FindDuePlans(now, ::GetTickCount());
        if (std::find(due.begin(), due.end(), planId) == due.end()) return false;
        theApp.RunScheduledSnapshot(planId);
        return true;
    }));
    // The snapshot is made after RunScheduledSnapshot returns, so the test waits for it to appear
    // in the listing on disk.
    ASSERT_TRUE(PumpUntil([&] { return List().size() == afterRestore + 1; }));
    EXPECT_EQ(List().front().source, L"filechange");
    // The times belong to the application, not to this plan, so later tests need the defaults
    // back.
    theApp.debounce.SetTimes(kDefaultQuietMs, kDefaultMaxWaitMs, kDefaultCooldownMs);
}
