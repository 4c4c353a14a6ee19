// The restore dialogs run modally and driven through their controls: the preview texts, the
// checks before a restore, the confirmation, the job's progress and end, and the settings.
#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/RestorePlanning.h"
#include "app/RestorePreview.h"
#include "views/plans/PlanManagerDialog.h"
#include "dialogs/RestoreDialog.h"
#include "windows/HelpWindow.h"
#include "tests/restore/RestoreAppFixture.h"

using namespace apptest;
using namespace restoretest;

namespace {

// Adds nothing to the fixture but a suite name, so the inherited SetUp gives every TEST_F here two
// snapshots, both original files edited on disk, restore settings reset to the original locations,
// and an empty answer queue.
class RestoreDialogTest : public RestoreAppTest {};

// The four preview texts as they stood at one moment. A test collects one per step and compares
// whole lists, for which EXPECT_EQ needs operator==; a field added here must also go into that
// operator, ReadSummary and PrintTo.
struct Summary {
    CString count, overwrite, removal, hint;
    bool operator==(const Summary& o) const {
        return count == o.count && overwrite == o.overwrite && removal == o.removal && hint == o.hint;
    }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Summary. Without it a failed comparison prints raw bytes instead of the four texts.
void PrintTo(const Summary& s, std::ostream* os) {
    *os << ToUtf8(s.count) << " | " << ToUtf8(s.overwrite) << " | " << ToUtf8(s.removal) << " | " << ToUtf8(s.hint);
}
Summary ReadSummary(HWND dialog) {
    return {ItemText(dialog, IDC_RESTORE_COUNT), ItemText(dialog, IDC_RESTORE_OVERWRITE),
            ItemText(dialog, IDC_RESTORE_DELETE_COUNT), ItemText(dialog, IDC_RESTORE_HINT)};
}

// Reads a restore setting back as text whatever its stored type. The defaults are values no test
// writes: a missing integer comes back as "7", which is neither 0 nor 1, and a missing string as
// "<unset>", so absence can't pass for a stored value.
CString Profile(const wchar_t* entry) {
    if (CString(entry) == L"UseOriginalLocations")
        return FormatString(L"%u", theApp.GetProfileInt(L"Restore", entry, 7));
    return theApp.GetProfileString(L"Restore", entry, L"<unset>");
}

}  // namespace

// The wording depends on the mix: one kind alone gets the short form, both kinds get a total, as 2
// files and 1 folder give 3. The last row shows that a "parent" entry counts as neither, so it and
// one file still read as one selected file.
TEST(RestoreSelectionText, FilesAndFoldersAreCountedApart) {
    struct Row { std::vector<SnapshotEntry> items; const wchar_t* text; };
    const Row rows[] = {
        {{Item(L"directory", L"docs")}, L"1 selected folder"},
        {{Item(L"file", L"a.txt")}, L"1 selected file"},
        {{Item(L"file", L"a.txt"), Item(L"file", L"b.txt"), Item(L"directory", L"docs")},
         L"3 selected item(s): 2 file(s), 1 folder(s)"},
        {{Item(L"parent", L""), Item(L"file", L"a.txt")}, L"1 selected file"},
    };
    for (const Row& row : rows) EXPECT_EQ(FormatSelectionText(row.items), row.text);
}

TEST_F(RestoreDialogTest, SelectionPreviewFollowsEveryChoice) {
    // Puts one of the two selected files in place under the later destination, below "out\src"
    // because another folder receives a subfolder per root. That file is the 1 in the last
    // expected row.
    ASSERT_TRUE(WriteBytes(fixture.temp / L"out\\src\\a.txt", "already restored once"));
    CRestoreSelectionDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                                   {Item(L"file", L"a.txt"), Item(L"directory", L"docs")}, theApp.m_pMainWnd);
    CString snapshotLine, topic;
    std::vector<Summary> seen;
    bool deleteEnabledElsewhere = true;
    // The action is handed over before DoModal, which does not return until the dialog ends. It
    // therefore runs inside the modal loop, stores what it sees in locals for the checks
    // afterwards, and must itself close the dialog or the test would not go on.
    ActOnDialog(L"Restore Selected Items", [&](HWND h) {
        snapshotLine = ItemText(h, IDC_RESTORE_SNAPSHOT);
        seen.push_back(ReadSummary(h));
        ::CheckDlgButton(h, IDC_RESTORE_DELETE, BST_CHECKED);
        // CheckDlgButton changes the box without notifying the dialog, so the click has to follow
        // for the preview to be worked out again.
        Click(h, IDC_RESTORE_DELETE);
        seen.push_back(ReadSummary(h));
        Click(h, IDC_RESTORE_DIFFERENT);
        // The two conditions are joined by "or" so that the flag ends up false only if the box is
        // both disabled and cleared. A tick left over from the original locations must not survive
        // the switch to another folder.
        deleteEnabledElsewhere = IsEnabled(h, IDC_RESTORE_DELETE) || IsChecked(h, IDC_RESTORE_DELETE);
        seen.push_back(ReadSummary(h));
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, fixture.temp / L"out");
        seen.push_back(ReadSummary(h));
        Click(h, IDC_RESTORE_HELP);
        // The topic is taken only from a help window that belongs to this dialog. With no window,
        // or one opened by another dialog, it stays empty and the comparison below fails.
        if (theApp.helpWindow && theApp.helpWindow->ownerDialog == &dialog) topic = theApp.helpWindow->GetCurrentTopic();
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(topic, L"restore_selected");
    EXPECT_EQ(snapshotLine, FormatString(L"2 selected item(s): 1 file(s), 1 folder(s)   -   first    2 files, 2 dirs    (%s)",
                                         first.GetString()));
    const CString hint = L"Restoring to original locations overwrites existing files.";
    const CString elsewhere = L"(only available when restoring to original locations)";
    // One row per step, in order: as opened, delete ticked, other folder without a path, other
    // folder "out". The 2 files are a.txt and docs\d.txt, both on disk at the source, while "out"
    // holds just the a.txt written beforehand. The overwrite hint goes away once the originals are
    // no longer the target.
    const std::vector<Summary> expected = {
        {L"2 file(s)", L"2 file(s) will be replaced at the destination", L"none (option is unchecked)", hint},
        // docs\extra.txt came later and lies in the selection; c.txt does not.
        {L"2 file(s)", L"2 file(s) will be replaced at the destination", L"1 tracked file(s) will be deleted on disk", hint},
        {L"2 file(s)", L"(pick a destination folder)", elsewhere, L""},
        {L"2 file(s)", L"1 file(s) will be replaced at the destination", elsewhere, L""},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(deleteEnabledElsewhere);
}

TEST_F(RestoreDialogTest, FilesOnDiskAreCheckedOnTheReadQueueAndOnlyTheNewestAnswerIsShown) {
    // The three folders hold 0, 1 and 2 of the snapshot's files, so the number in the preview
    // tells which folder an answer belongs to.
    const CString none = fixture.temp / L"none", one = fixture.temp / L"one", two = fixture.temp / L"two";
    ASSERT_TRUE(MakeFolders(none));
    ASSERT_TRUE(WriteBytes(one + L"\\src\\a.txt", "was here"));
    ASSERT_TRUE(WriteBytes(two + L"\\src\\a.txt", "was here"));
    ASSERT_TRUE(WriteBytes(two + L"\\src\\docs\\d.txt", "was here"));
    // Every check, however small, goes to the read queue, which waits here until released.
    std::shared_ptr<void> gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr), &::CloseHandle);
    // The event is manual-reset and stays set once released, so it must be reset before the task
    // is queued, or a second hold would let the queue straight through. The task keeps its own
    // shared_ptr, which leaves the handle open for as long as the task may wait, and the 30
    // seconds bound that wait.
    const auto hold = [&gate] {
        ::ResetEvent(gate.get());
        GetReadQueue().Enqueue([gate](CancelToken) { ::WaitForSingleObject(gate.get(), 30000); });
    };
    // The queue is blocked before the dialog exists, so the check made on opening cannot finish
    // early and the first text read must be the waiting one.
    hold();
    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    dialog.diskCheckLimit = 0;
    const CString checking = L"(checking the files on disk...)";
    CString opened, typed, newest, original;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        opened = ItemText(h, IDC_RESTORE_OVERWRITE);
        Click(h, IDC_RESTORE_DIFFERENT);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, none);
        typed = ItemText(h, IDC_RESTORE_OVERWRITE);
        // The answer for "none" is posted but not handled before the text changes again.
        ::SetEvent(gate.get());
        // Once the queue is drained, the answer for "none" lies among this thread's messages. The
        // text change that follows runs at once on this thread, so that answer is already out of
        // date when the pump below reaches it.
        DrainQueue(GetReadQueue());
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, one);
        // The pump meets the outdated answer first. If the dialog showed it, the wait would end
        // there and the text would carry the count for "none" instead of the 1 for "one".
        PumpUntil([&] { return ItemText(h, IDC_RESTORE_OVERWRITE) != checking; });
        newest = ItemText(h, IDC_RESTORE_OVERWRITE);
        Click(h, IDC_RESTORE_ORIGINAL);
        PumpUntil([&] { return ItemText(h, IDC_RESTORE_OVERWRITE) != checking; });
        original = ItemText(h, IDC_RESTORE_OVERWRITE);

        // A restore confirmed while its check waits quotes the counts checked there and then.
        hold();
        Click(h, IDC_RESTORE_DIFFERENT);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, two);
        // With the queue held again, no background answer for "two" can arrive, yet the box must
        // already quote 2 existing files. Answering No keeps the dialog open without a job, so it
        // can be cancelled below.
        Answers() = {IDNO};
        Click(h, IDOK);
        ::SetEvent(gate.get());
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ::SetEvent(gate.get());
    EXPECT_EQ(opened, checking);
    EXPECT_EQ(typed, checking);
    EXPECT_EQ(newest, L"1 file(s) will be replaced at the destination");
    EXPECT_EQ(original, L"2 file(s) will be replaced at the destination");
    // A single box: the folder "two" exists, so no question about creating it comes before the
    // confirmation.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first,
              FormatString(L"You are about to restore snapshot '%s' to:\n%s\n\n2 file(s) will be written.\n2 existing "
                           L"file(s) will be OVERWRITTEN in the chosen folder.\n\nNo files on your original backup "
                           L"source will be modified. Continue?",
                           first.GetString(), two.GetString()));
}

TEST_F(RestoreDialogTest, OtherFolderFromTheProfileMustBeChosenBeforeRestoring) {
    // Must be written before the dialog opens, because the test expects the stored choice to be
    // selected already when the action first looks.
    theApp.WriteProfileInt(L"Restore", L"UseOriginalLocations", 0);
    CRestoreAllDialog dialog(fixture.plan, first, L"", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    bool otherChosen = false, deleteEnabled = true, stillOpen = false;
    CString snapshotLine, overwrite, status, topic;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        ::SendMessageW(h, WM_HELP, 0, 0);  // F1
        if (theApp.helpWindow && theApp.helpWindow->ownerDialog == &dialog) topic = theApp.helpWindow->GetCurrentTopic();
        snapshotLine = ItemText(h, IDC_RESTORE_SNAPSHOT);
        otherChosen = IsChecked(h, IDC_RESTORE_DIFFERENT) && !IsChecked(h, IDC_RESTORE_ORIGINAL);
        deleteEnabled = IsEnabled(h, IDC_RESTORE_DELETE);
        overwrite = ItemText(h, IDC_RESTORE_OVERWRITE);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, L"   ");
        // Three blanks count as no folder at all: this click brings the same warning as an empty
        // field would, not the one about a relative path.
        Click(h, IDOK);
        // A relative folder would be taken from the process's working folder: refused as well.
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, L"tervane-relative-restore");
        Click(h, IDOK);
        stillOpen = ::IsWindowVisible(h) != FALSE;
        status = ItemText(h, IDC_RESTORE_STATUS);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(snapshotLine, FormatString(L"2 files, 2 dirs    %s", first.GetString()));
    EXPECT_EQ(topic, L"restore_all");
    EXPECT_TRUE(otherChosen);
    EXPECT_FALSE(deleteEnabled);
    EXPECT_EQ(overwrite, L"(pick a destination folder)");
    EXPECT_TRUE(stillOpen);
    // The status still reads as it does before any job, so neither refused click has started one.
    EXPECT_EQ(status, L"Ready.");
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].first, L"Choose a destination folder, or switch to 'Restore to original locations'.");
    // The whole style is compared. Without MB_YESNO in it the box is a plain OK box, a warning
    // that offers no way to go on.
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(Boxes()[1].first, L"The destination folder 'tervane-relative-restore' is not a full path. Choose a folder "
                                L"that begins with a drive letter or a network share, such as 'D:\\Restored'.");
    EXPECT_EQ(Boxes()[1].second, static_cast<UINT>(MB_ICONWARNING));
}

TEST_F(RestoreDialogTest, ConfirmationQuotesTheCountsAndOnlyYesKeepsTheSettings) {
    // A recognisable old value, so that a setting saved too early, before the confirmation gets
    // its Yes, shows up as a changed folder.
    theApp.WriteProfileString(L"Restore", L"DestinationFolder", L"C:\\before");
    const CString out = fixture.temp / L"out";
    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    CString afterNo[2], status, closeText;
    bool idleAfterNo = false;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        Click(h, IDC_RESTORE_DIFFERENT);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, out);
        // Answers are used up in the order the boxes appear, and one attempt with a new folder
        // takes two. Assigning the queue, instead of appending to it, also drops whatever an
        // earlier attempt left unused.
        Answers() = {IDYES, IDNO};  // create the folder, then decline the restore
        Click(h, IDOK);
        // Read right after the No, while the dialog is still open, since the accepted attempt
        // below overwrites both settings.
        afterNo[0] = Profile(L"UseOriginalLocations");
        afterNo[1] = Profile(L"DestinationFolder");
        idleAfterNo = ItemText(h, IDOK) == L"&Restore" && IsEnabled(h, IDC_RESTORE_ORIGINAL);
        Answers() = {IDYES, IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        status = ItemText(h, IDC_RESTORE_STATUS);
        closeText = ItemText(h, IDOK);
        // After the job has ended, the same button closes the dialog with IDOK. Had WaitForEnd
        // given up, it would have ended the dialog with IDABORT, and the check on DoModal would
        // fail.
        Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(afterNo[0], L"1");
    EXPECT_EQ(afterNo[1], L"C:\\before");
    EXPECT_TRUE(idleAfterNo);
    // Two attempts with two boxes each. The question about the folder comes up again the second
    // time, which shows that the declined attempt had not created it, even though that question
    // was answered Yes.
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_EQ(Boxes()[0].first, L"The destination folder does not exist yet. Create it?");
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(Boxes()[1].first,
              FormatString(L"You are about to restore snapshot '%s' to:\n%s\n\n2 file(s) will be written.\n0 existing "
                           L"file(s) will be OVERWRITTEN in the chosen folder.\n\nNo files on your original backup "
                           L"source will be modified. Continue?",
                           first.GetString(), out.GetString()));
    // MB_DEFBUTTON2 makes No the default button, so pressing Enter by reflex does not start a
    // restore.
    EXPECT_EQ(Boxes()[1].second, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(status, L"Done. Restored 2 file(s), overwrote 0, deleted 0.");
    EXPECT_EQ(theApp.statusText, L"Restore from first finished: restored 2 file(s), overwrote 0, deleted 0.");
    EXPECT_EQ(closeText, L"Close");
    EXPECT_EQ(Profile(L"UseOriginalLocations"), L"0");
    EXPECT_EQ(Profile(L"DestinationFolder"), out);
    EXPECT_EQ("one", ReadBytesOr(out + L"\\src\\a.txt"));
    EXPECT_EQ("doc one", ReadBytesOr(out + L"\\src\\docs\\d.txt"));
    EXPECT_EQ("two", Bytes(L"a.txt"));
    // Still the two snapshots of the fixture: restoring into another folder leaves the source
    // alone and so takes neither a safety snapshot nor a record.
    EXPECT_EQ(List().size(), 2u);
}

TEST_F(RestoreDialogTest, RunningRestoreCannotBeClosedAndItsEndIsNotLost) {
    // Makes the disk differ from the newest snapshot, so the safety snapshot has something to keep
    // and appears as a new one. Without this edit the list at the end would be one shorter.
    fixture.Write(L"a.txt", "edited after the newest snapshot");
    // The job waits behind this task until the test has tried to close the dialog.
    HANDLE gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The task holds the plain handle, so the event may be closed only after this task has
    // finished; draining the write queue below sees to that before the dialog ends.
    GetWriteQueue().Enqueue([gate](CancelToken) { ::WaitForSingleObject(gate, 60000); });

    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    CString confirmation, runningText, startStatus, status, hint;
    bool closeRefused = false, buttonsLocked = false, finishedMessageQueued = false;
    int position = -1;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        // One answer is enough, because the original locations bring no question about creating a
        // folder.
        Answers() = {IDYES};
        Click(h, IDOK);
        confirmation = Boxes().empty() ? CString() : Boxes().back().first;
        runningText = ItemText(h, IDOK);
        startStatus = ItemText(h, IDC_RESTORE_STATUS);
        buttonsLocked = !IsEnabled(h, IDOK) && !IsEnabled(h, IDCANCEL) && !IsEnabled(h, IDC_RESTORE_ORIGINAL) &&
                        !IsEnabled(h, IDC_RESTORE_DELETE);
        // Three ways to close are tried while the job waits: Escape, which IsDialogMessage turns
        // into a cancel command, the window's close message, and the Cancel button itself.
        MSG escape = {h, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
        ::IsDialogMessageW(h, &escape);
        ::SendMessageW(h, WM_CLOSE, 0, 0);
        Click(h, IDCANCEL);
        PumpQueued();  // whatever those posted has been handled
        closeRefused = ::IsWindowVisible(h) && ItemText(h, IDOK) == L"Restoring...";

        // Let the job run to its end without this thread looking, then lose its finished message.
        ::SetEvent(gate);
        DrainQueue(GetWriteQueue());
        MSG finished;
        // The filter takes out finished messages alone and leaves progress reports queued. Each
        // message carries a RestoreResult on the heap that its receiver owns, so whoever removes
        // the message must delete it. The dialog then has to learn the outcome in some other way.
        while (::PeekMessageW(&finished, h, WM_RESTORE_FINISHED, WM_RESTORE_FINISHED, PM_REMOVE)) {
            finishedMessageQueued = true;
            delete reinterpret_cast<RestoreResult*>(finished.lParam);
        }
        WaitForEnd(h);
        status = ItemText(h, IDC_RESTORE_STATUS);
        hint = ItemText(h, IDC_RESTORE_HINT);
        // Read before the last click, as the progress bar goes away with the dialog. The expected
        // 2 is one step for each restored file.
        position = static_cast<int>(::SendDlgItemMessageW(h, IDC_RESTORE_PROGRESS, PBM_GETPOS, 0, 0));
        Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ::CloseHandle(gate);

    EXPECT_EQ(confirmation,
              FormatString(L"You are about to restore snapshot '%s' to its ORIGINAL locations on disk.\n\n2 file(s) "
                           L"will be restored from this backup.\n2 existing file(s) will be OVERWRITTEN.\n\nThis "
                           L"operation cannot be undone by this tool. Do you want to continue?",
                           first.GetString()));
    EXPECT_EQ(runningText, L"Restoring...");
    EXPECT_EQ(startStatus, L"Starting...");
    EXPECT_TRUE(buttonsLocked);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(finishedMessageQueued);
    EXPECT_EQ(status, L"Done. Restored 2 file(s), overwrote 2, deleted 0.");
    EXPECT_EQ(hint, L"Review the result above, then click Close.");
    EXPECT_EQ(position, 2);

    // The files are the first snapshot's again, between a safety and a record snapshot.
    EXPECT_EQ("one", Bytes(L"a.txt"));
    EXPECT_EQ("doc one", Bytes(L"docs\\d.txt"));
    // c.txt was added after the first snapshot and stays, because the delete option was not
    // ticked.
    EXPECT_EQ("new", Bytes(L"c.txt"));
    const std::vector<SnapshotSummary> after = List();
    // The newest comes first: index 0 is the record made after the restore, 1 the safety snapshot
    // made before it, and 2 and 3 are the fixture's own.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[1].source, L"pre-restore");
    EXPECT_EQ(after[1].label, L"Before restore from first");
    EXPECT_EQ(after[0].source, L"post-restore");
    EXPECT_EQ(after[0].label, L"Restored from first");
}

TEST_F(RestoreDialogTest, OtherFolderOverlappingTheBackupIsRefused) {
    const CString root = fixture.source;
    struct Row { CString destination; CString target; };
    // The overlap is judged on the folder that would really be written, the destination plus the
    // root's name, so each row states both. In the first row the destination itself is neither the
    // root nor the repository; only its "src" subfolder collides.
    const Row rows[] = {
        {fixture.temp.Path(), root},                             // temp\src is the watched root itself
        {root + L"\\restored", root + L"\\restored\\src"},        // inside the root
        {fixture.temp / L"repo", fixture.temp / L"repo\\src"},    // inside the repository
    };
    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    std::vector<CString> statuses;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        Click(h, IDC_RESTORE_DIFFERENT);
        for (const Row& row : rows) {
            ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, row.destination);
            // Yes is ready for a folder question and a confirmation, so if an overlap went
            // unnoticed the restore would run and the checks on the disk below would catch it.
            Answers() = {IDYES, IDYES};
            Click(h, IDOK);
            statuses.push_back(ItemText(h, IDC_RESTORE_STATUS));
        }
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // One box per row, although two of the destinations do not exist: the overlap is refused
    // before the dialog offers to create anything.
    ASSERT_EQ(Boxes().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Only the start is compared, up to the words that name what is overlapped, because the
        // rest of the sentence depends on the row.
        const CString expected = FormatString(L"Cannot restore into '%s': it overlaps the ", rows[i].target.GetString());
        EXPECT_EQ(Boxes()[i].first.Left(expected.GetLength()), expected) << i;
        EXPECT_NE(Boxes()[i].first.Find(L"'Restore to original locations'"), -1) << i;
        EXPECT_EQ(Boxes()[i].second, static_cast<UINT>(MB_ICONWARNING));
        EXPECT_EQ(statuses[i], L"Ready.");
    }
    EXPECT_EQ("two", Bytes(L"a.txt"));
    EXPECT_FALSE(PathExists(root + L"\\restored"));
    EXPECT_FALSE(PathExists(fixture.temp / L"repo\\src"));
    EXPECT_EQ(Profile(L"UseOriginalLocations"), L"1");
}

TEST_F(RestoreDialogTest, FilesOfARootNoLongerWatchedAreCountedShownAndLogged) {
    // Copying a real entry fills the remaining fields with plausible values. The root id is then
    // one the plan does not have, which is what makes the file impossible to place.
    SnapshotEntry lost = firstEntries.front();
    lost.rootId = L"root-07";
    lost.type = L"file";
    lost.relativePath = L"old\\gone.txt";
    std::vector<SnapshotEntry> entries = firstEntries;
    entries.push_back(lost);
    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"3 files, 2 dirs", entries, secondEntries,
                             theApp.m_pMainWnd);
    // Marks where this test's log lines begin, so the searches below cannot match a line written
    // earlier by the shared application.
    const size_t from = theApp.activityLog.size();
    CString count, skipped, status;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        count = ItemText(h, IDC_RESTORE_COUNT);
        skipped = ItemText(h, IDC_RESTORE_SKIP_COUNT);
        Click(h, IDC_RESTORE_DIFFERENT);
        ::SetDlgItemTextW(h, IDC_RESTORE_DESTINATION, fixture.temp / L"out");
        Answers() = {IDYES, IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        status = ItemText(h, IDC_RESTORE_STATUS);
        Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Only what will really be written is counted; the file that will not is shown apart.
    EXPECT_EQ(count, L"2 file(s)");
    EXPECT_EQ(skipped, L"1 file: old\\gone.txt");
    ASSERT_EQ(Boxes().size(), 2u);
    // The second box is the confirmation; the first asked whether to create "out". The 2 here
    // matches the preview, with the third file listed apart as skipped and not added to the count.
    EXPECT_NE(Boxes()[1].first.Find(L"\n2 file(s) will be written.\n"), -1) << ToUtf8(Boxes()[1].first);
    EXPECT_NE(Boxes()[1].first.Find(L"1 file(s) will be SKIPPED and left as they are:\n   old\\gone.txt (its folder is no "
                                    L"longer watched)\n"),
              -1)
        << ToUtf8(Boxes()[1].first);
    EXPECT_EQ(status, L"Done. Restored 2 file(s), overwrote 0, deleted 0.  1 file(s) skipped: their folder is no longer watched.");
    EXPECT_NE(FindLog(L"Restore skipped 1 file(s) of root 'root-07', which this backup no longer watches.", from), -1);
    EXPECT_NE(FindLog(L"Restore from first finished: restored 2 file(s), overwrote 0, deleted 0.  1 file(s) skipped: their "
                      L"folder is no longer watched.",
                      from),
              -1);
    // No folder named after the unknown root id may appear either: the file is left out, not put
    // somewhere by guesswork.
    EXPECT_FALSE(PathExists(fixture.temp / L"out\\root-07"));
}

TEST_F(RestoreDialogTest, FailedRestoreShowsTheWholeErrorAndLeavesTheUsersFile) {
    // The second file's object is damaged: the first is restored, then the job stops.
    SnapshotEntry d;
    for (const SnapshotEntry& entry : firstEntries)
        if (entry.relativePath == L"docs\\d.txt") d = entry;
    // The hash is stored with a "sha256:" prefix of 7 characters, which Mid(7) cuts off to get the
    // object's name. The attributes are reset next because a read-only object could not be
    // overwritten with the damaged bytes.
    const CString object = GetObjectPath(fixture.plan, d.hash.Mid(7));
    ::SetFileAttributesW(object, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(object, "damaged"));
    const CString error =
        FormatString(L"Could not restore '%s': Object '%s' is corrupted: stored content does not match its hash.",
                     Src(L"docs\\d.txt").GetString(), object.GetString());

    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    CString status, hint, closeText;
    bool wholeTextShown = false;
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        Answers() = {IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        status = ItemText(h, IDC_RESTORE_STATUS);
        hint = ItemText(h, IDC_RESTORE_HINT);
        closeText = ItemText(h, IDOK);
        // The status line wraps the error into its own height rather than cutting it off.
        HWND line = ::GetDlgItem(h, IDC_RESTORE_STATUS);
        // DrawText with DT_CALCRECT draws nothing and only extends the rectangle downwards. The
        // width is therefore fixed to the control's own, and the control's font is selected first,
        // since a fresh device context would measure with a different one.
        RECT client{}, needed{};
        ::GetClientRect(line, &client);
        needed.right = client.right;
        HDC dc = ::GetDC(line);
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(line, WM_GETFONT, 0, 0)));
        ::DrawTextW(dc, status, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(line, dc);
        // Both parts are needed: a style that shortens text with dots would hide the end of the
        // error even where the measured height fits.
        wholeTextShown = (::GetWindowLongW(line, GWL_STYLE) & SS_ELLIPSISMASK) == 0 && needed.bottom <= client.bottom;
        Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(status, L"Error: " + error);
    EXPECT_TRUE(wholeTextShown);
    EXPECT_EQ(hint, L"Restore stopped before completing. See status above.");
    EXPECT_EQ(closeText, L"Close");
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].first, error);
    EXPECT_EQ(Boxes()[1].second, static_cast<UINT>(MB_ICONERROR));
    // a.txt was replaced before docs\d.txt failed, so the message admits 1 restored and 1
    // overwritten file instead of suggesting that nothing was touched.
    EXPECT_EQ(theApp.statusText,
              L"Restore from first failed after restoring 1 file(s) (overwrote 1, deleted 0): " + error);
    EXPECT_EQ("one", Bytes(L"a.txt"));
    EXPECT_EQ("doc two", Bytes(L"docs\\d.txt"));
    EXPECT_EQ(List().size(), 2u);  // the safety snapshot found nothing new; no record follows a failure
}

TEST_F(RestoreDialogTest, RestoreToTheOriginalsRefreshesThePlansCard) {
    // The fixture's plan is not in the application's catalog by itself, and without an entry there
    // would be no card to watch. TearDown deletes the entry's file and puts the earlier catalog
    // back.
    theApp.catalog.AddOrUpdatePlan(fixture.definitionPath, L"Restored", fixture.plan.planId);
    theApp.GetMainFrame()->RefreshPlanPane();
    CPlanManagerDialog* plans = FindPlanManagerDialog();
    ASSERT_NE(plans, nullptr);
    // Looks the card up afresh on every call, by plan id, since a refresh may replace the cards. A
    // missing card gives a text that matches no expected value, so the wait goes on until its
    // limit.
    const auto lastRun = [&] {
        for (const PlanCard& card : plans->m_cardList.cards)
            if (card.key == fixture.plan.planId) return card.lastRunText;
        return CString(L"(no card)");
    };
    const CString before = L"Last run: " + List().front().countsText;
    // Waits for the card to show the state before the restore; otherwise the check at the end
    // could not tell a refresh caused by the restore from the first filling of the card.
    ASSERT_TRUE(PumpUntil([&] { return lastRun() == before; })) << ToUtf8(lastRun());

    CRestoreAllDialog dialog(fixture.plan, first, L"first", L"2 files, 2 dirs", firstEntries, secondEntries,
                             theApp.m_pMainWnd);
    ActOnDialog(L"Restore Snapshot", [&](HWND h) {
        ::CheckDlgButton(h, IDC_RESTORE_DELETE, BST_CHECKED);
        // Deleting c.txt and docs\extra.txt changes the number of files, and with it the counts on
        // the card. Restoring older contents alone would leave the same four files in place.
        Click(h, IDC_RESTORE_DELETE);
        Answers() = {IDYES};
        Click(h, IDOK);
        WaitForEnd(h);
        Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The record snapshot lacks the two files the restore deleted; the card shows it at once.
    const CString after = L"Last run: " + List().front().countsText;
    // If both texts were equal, the final wait would be met at once by the old card and prove
    // nothing, so the test stops here in that case.
    ASSERT_NE(after, before);
    EXPECT_TRUE(PumpUntil([&] { return lastRun() == after; })) << ToUtf8(lastRun());
}
