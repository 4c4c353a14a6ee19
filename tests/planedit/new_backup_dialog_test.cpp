// The plan editor dialog run modally and driven through its controls: folder names while
// typing, the checks of OK with their texts and focus, the low-space question, Count Files
// and the Backup Properties mode.
#include <gtest/gtest.h>

#include "dialogs/NewBackupDialog.h"
#include "resources/resource.h"
#include "tests/planedit/PlanEditFixture.h"

using namespace planedit;
using apptest::ActOnDialog;
using apptest::Click;
using apptest::PendingDialogAction;

namespace {

// A binary gigabyte, 1024 * 1024 * 1024 bytes. The unsigned 64-bit type matters: 5 * kGiB is
// 5368709120, more than 32 bits can hold.
constexpr uint64_t kGiB = 1073741824ULL;

class NewBackupDialogTest : public PlanEditTest {};

// A click as the user makes it (auto check boxes and radio buttons change their state).
void Press(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// The answer of AnyDriveHas. It is a global because the query is handed over as a plain function
// pointer, which cannot capture a test's local variable; set it before the dialog opens.
uint64_t g_freeBytes = 0;
// Stands in for the disk query and ignores the path. It returns true even for 0 bytes, so the
// dialog sees a successful answer of zero rather than a failed query.
bool AnyDriveHas(const CString&, uint64_t& freeBytes) {
    freeBytes = g_freeBytes;
    return true;
}

// The dialog as Backup Properties opens it on the plan whose repository folder is repo.
void OpenAsProperties(CNewBackupDialog& dialog, const CString& repo, const wchar_t* name) {
    // The caption is also the title that ActOnDialog and ActInSteps are given to find the window,
    // so both texts have to agree.
    dialog.caption = L"Backup Properties";
    dialog.propertiesMode = true;
    dialog.name = name;
    // In this mode destination and backupPath are both the repository itself, not its parent. For
    // a repository temp\repo the folder name is therefore the leaf, "repo".
    dialog.destination = repo;
    dialog.backupPath = repo;
    dialog.planFolderName = GetLeafName(repo);
}

}  // namespace

// The controls exist only while DoModal runs. The action therefore copies what it sees into
// locals, and the expectations run once the dialog has closed.
TEST_F(NewBackupDialogTest, NewModeShowsItsDefaultsAndAFreeFolderNameWhileTheNameIsTyped) {
    TempFolder temp;
    // Takes the folder name that "My Plan" turns into, so the dialog has to move on to the next
    // free one, My_Plan-2.
    MakeFolders(temp / L"My_Plan");
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp.Path();
    CString caption, label, include, free, comboFirst, folderName, backupPath, otherName;
    // The flags start as the opposite of what is expected, so an action that did not run cannot
    // pass for a correct dialog.
    bool sizeEnabled = true, includeChecked = false, excludeEditEnabled = true;
    int comboCount = 0;
    ActOnDialog(L"New Backup", [&](HWND h) {
        wchar_t text[64] = {};
        ::GetWindowTextW(h, text, 64);
        caption = text;
        label = Text(h, 1073);
        include = Text(h, 1004);
        free = Text(h, 1067);
        // Two different combo boxes are read here: the number of items comes from 1031, the shown
        // text from 1030.
        comboCount = static_cast<int>(::SendDlgItemMessageW(h, 1031, CB_GETCOUNT, 0, 0));
        comboFirst = Text(h, 1030);
        sizeEnabled = Enabled(h, 1059);
        includeChecked = Checked(h, 1032);
        excludeEditEnabled = Enabled(h, 1005);
        ::SetDlgItemTextW(h, 1000, L"My Plan");
        // Read straight after the name is set, with no message loop in between, so the dialog has
        // to update folder name and path while it handles the change notification.
        folderName = Text(h, 1035);
        backupPath = Text(h, 1036);
        ::SetDlgItemTextW(h, 1000, L"  ");
        // A name of blanks gives no usable folder name, and the fallback UntitledBackup is shown.
        // Typing it raises no objection; the name is checked on OK.
        otherName = Text(h, 1035);
        // Ends the modal loop. Without it DoModal would not return and the test would hang.
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ASSERT_TRUE(PendingDialogAction().ran);
    EXPECT_EQ(caption, L"New Backup");
    EXPECT_EQ(label, L"Backup Root Folder");
    EXPECT_EQ(include, L"*.*");
    // The prefix alone would also match "Free: ---", the text without a figure, so the next check
    // rules that one out.
    EXPECT_EQ(free.Left(6), L"Free: ");
    EXPECT_NE(free, L"Free: ---");
    EXPECT_EQ(comboCount, 11);
    EXPECT_EQ(comboFirst, L"Select");
    EXPECT_FALSE(sizeEnabled);
    EXPECT_TRUE(includeChecked);
    EXPECT_FALSE(excludeEditEnabled);
    EXPECT_EQ(folderName, L"My_Plan-2");
    EXPECT_EQ(backupPath, temp / L"My_Plan-2");
    EXPECT_EQ(otherName, L"UntitledBackup");
}

// Every row starts from a dialog that OK would accept and spoils one thing, so the box that
// appears can be traced to that one check.
TEST_F(NewBackupDialogTest, EachRefusalKeepsTheDialogOpenWithItsTextAndFocus) {
    TempFolder temp;
    struct Row {
        const char* what;
        std::function<void(HWND, CNewBackupDialog&)> setUp;  // before DoModal (null window) and in the dialog
        const wchar_t* text;
        // Id of the control that must hold the focus after the refusal, so that the user can
        // correct the entry at once.
        int focus;
    };
    // Rows that edit controls act only when h is set; "no folder" acts only when it is null,
    // because the list has to be empty before DoModal fills the controls. In the last row, with
    // units of 1024, 8388608 TB is 2^63 bytes, so 9000000 TB is past what a signed 64-bit count
    // can hold.
    const Row rows[] = {
        {"blank name", [](HWND h, CNewBackupDialog&) { if (h) ::SetDlgItemTextW(h, 1000, L"  \t"); },
         L"Backup name is required.", 1000},
        {"blank destination", [](HWND h, CNewBackupDialog&) { if (h) ::SetDlgItemTextW(h, 1001, L"   "); },
         L"Destination path is required.", 1001},
        {"no folder", [](HWND h, CNewBackupDialog& d) { if (!h) d.folders.clear(); },
         L"At least one watched folder is required.", 1006},
        {"exclude mode without patterns", [](HWND h, CNewBackupDialog&) { if (h) Press(h, 1033); },
         L"Exclude patterns are required when Exclude Only is selected.", 1005},
        {"size that is no number",
         [](HWND h, CNewBackupDialog&) { if (h) { Press(h, 1058); ::SetDlgItemTextW(h, 1059, L"abc"); } },
         L"Size must start with a number (e.g. 100, 1.5 GB).", 1059},
        {"size beyond the cap's range",
         [](HWND h, CNewBackupDialog&) { if (h) { Press(h, 1058); ::SetDlgItemTextW(h, 1059, L"9000000 TB"); } },
         L"Size must be less than 8388608 TB.", 1059},
    };
    for (const Row& row : rows) {
        // Recorded boxes pile up across dialogs; without clearing them the count of one per row
        // would fail from the second row on.
        Boxes().clear();
        CNewBackupDialog dialog(theApp.m_pMainWnd);
        dialog.destination = temp.Path();
        dialog.folders = {temp / L"src"};
        row.setUp(nullptr, dialog);
        HWND focus = nullptr, expectedFocus = nullptr;
        // The second step can run only if the dialog survived OK. It both proves the refusal and
        // closes the window.
        ActInSteps(L"New Backup", {[&](HWND h) {
                                       row.setUp(h, dialog);
                                       Click(h, IDOK);
                                       // Both handles are taken in the same step as OK, while the
                                       // window lives. After DoModal the control could no longer
                                       // be looked up, and Cancel may move the focus.
                                       focus = ::GetFocus();
                                       expectedFocus = ::GetDlgItem(h, row.focus);
                                   },
                                   [](HWND h) { Click(h, IDCANCEL); }});
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << row.what;
        EXPECT_EQ(PendingSteps().ran, 2) << row.what;  // still open after OK
        // An assertion rather than an expectation, because the next lines index the first box.
        ASSERT_EQ(Boxes().size(), 1u) << row.what;
        EXPECT_EQ(Boxes()[0].text, row.text) << row.what;
        EXPECT_EQ(Boxes()[0].type, static_cast<UINT>(MB_ICONWARNING)) << row.what;
        EXPECT_EQ(focus, expectedFocus) << row.what;
    }
}

TEST_F(NewBackupDialogTest, LowFreeSpaceAsksWithNoAsTheDefault) {
    TempFolder temp;
    // Installed before any dialog opens, so the result does not depend on how full the disk of the
    // test machine is.
    SetDiskFreeSpaceQuery(&AnyDriveHas);
    struct Row { uint64_t free; bool asks; };
    // These rows place the limit above 5 GiB and at or below 6 GiB. A reported 0 raises no
    // question although it is the smallest value.
    const Row rows[] = {{5 * kGiB, true}, {6 * kGiB, false}, {0, false}};
    for (const Row& row : rows) {
        g_freeBytes = row.free;
        Boxes().clear();
        // For the row that asks, the first OK meets No and the second meets Yes. Rows that do not
        // ask leave both answers unused, and the assignment replaces them on the next pass.
        BoxAnswers() = {IDNO, IDYES};
        CNewBackupDialog dialog(theApp.m_pMainWnd);
        dialog.destination = temp.Path();
        // The folder src is not created. OK accepts it all the same, so existence of a watched
        // folder is no condition for closing.
        dialog.folders = {temp / L"src"};
        // When nothing is asked, the first OK closes the dialog and the second step stays unused,
        // which is why ran is 1 there and 2 after a No.
        ActInSteps(L"New Backup", {[](HWND h) { Click(h, IDOK); }, [](HWND h) { Click(h, IDOK); }});
        EXPECT_EQ(dialog.DoModal(), IDOK) << row.free;
        EXPECT_EQ(PendingSteps().ran, row.asks ? 2 : 1) << row.free;  // No kept it open
        ASSERT_EQ(Boxes().size(), row.asks ? 2u : 0u) << row.free;
        if (!row.asks) continue;
        // Of the three rows only the 5 GiB one gets this far, so the expected text can name that
        // amount outright.
        EXPECT_EQ(Boxes()[0].text, FormatLowSpaceQuestion(5 * kGiB));
        EXPECT_EQ(Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    }
}

TEST_F(NewBackupDialogTest, OkClosesWithTrimmedAndCleanedValues) {
    TempFolder temp;
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp.Path();
    dialog.folders = {temp / L"src"};
    ActOnDialog(L"New Backup", [&](HWND h) {
        ::SetDlgItemTextW(h, 1000, L"  Plan X  ");
        ::SetDlgItemTextW(h, 1001, (L" " + temp.Path() + L" ").GetString());
        ::SetDlgItemTextW(h, 1004, L" *.txt ;;\r\n *.md ,");
        Press(h, 1003);  // subfolders off
        // The size cap starts switched off, so one press turns it on. A plain command message
        // would leave an auto check box unchanged, hence Press and not Click.
        Press(h, 1058);
        ::SetDlgItemTextW(h, 1059, L"1.5 kb");
        Click(h, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The outer blanks go and the inner one stays; the folder name is then formed from the trimmed
    // name, giving Plan_X without stray underscores at its ends.
    EXPECT_EQ(dialog.name, L"Plan X");
    EXPECT_EQ(dialog.destination, temp.Path());
    EXPECT_EQ(dialog.planFolderName, L"Plan_X");
    // Semicolons, commas and line breaks all separate patterns. " *.txt ;;\r\n *.md ," falls into
    // two patterns and some empty pieces; the empty ones are dropped and the rest trimmed and
    // joined with ";".
    EXPECT_EQ(dialog.includePatterns, L"*.txt;*.md");
    EXPECT_EQ(dialog.excludePatterns, L"");
    EXPECT_EQ(dialog.includeSubfolders, 0);
    EXPECT_EQ(dialog.skipLargeFiles, 1);
    // 1.5 * 1024 = 1536: the unit is accepted in lower case and counts in steps of 1024, and the
    // fraction is applied before the result becomes whole bytes.
    EXPECT_EQ(dialog.skipThresholdBytes, 1536u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(NewBackupDialogTest, CountFilesLogsTheMatchingFilesOfAFilteredFixture) {
    TempFolder temp;
    // Three of the five files match *.txt, one each in src, sub and deep. The expected "2
    // folder(s)" fits the two folders below the watched root, without the root itself.
    for (const wchar_t* file : {L"src\\a.txt", L"src\\c.log", L"src\\sub\\d.txt", L"src\\sub\\e.log", L"src\\sub\\deep\\f.txt"})
        WriteBytes(temp / file, "x");
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp / L"dest";
    bool busyAfter = true;
    std::vector<CString> refused;
    ActInSteps(L"New Backup", {[&](HWND h) {
                                   // The refusal text is stored at once, since LastBoxText would
                                   // return a later box if the second count raised one.
                                   Click(h, 1034);  // no folder yet
                                   refused.push_back(LastBoxText());
                                   ::SetDlgItemTextW(h, 1000, L"");  // the name is not needed for a count
                                   ::SetDlgItemTextW(h, 1004, L"*.txt");
                                   // The answer has to be queued before the click on 1006, because
                                   // the folder dialog is opened and answered inside that click.
                                   ShellAnswers().push_back(temp / L"src");
                                   Click(h, 1006);
                                   Click(h, 1034);
                                   // Read right after the click on 1034: the handler returns only
                                   // when the count is over, so busy must already be cleared.
                                   busyAfter = theApp.busy;
                               },
                               [](HWND h) { Click(h, IDCANCEL); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(PendingSteps().ran, 2);
    EXPECT_FALSE(busyAfter);
    EXPECT_EQ(refused, (std::vector<CString>{L"At least one watched folder is required."}));
    EXPECT_EQ(Boxes().size(), 1u);  // the counts go to the log only
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].kind, ShellDialogKind::Folder);
    EXPECT_EQ(ShellRequests()[0].title, L"Choose Watched Root Folder");
    const int started = apptest::FindLog(L"Count files preview started.", m_logStart);
    ASSERT_GE(started, 0);
    // This search starts at the previous hit, and the one for "finished" starts at this one. That
    // checks the order of the three lines, not just their presence.
    const int counted = apptest::FindLog(L"This backup will include 3 file(s) across 2 folder(s).", started);
    ASSERT_GT(counted, started) << ::testing::PrintToString(LogSinceStart());
    EXPECT_GT(apptest::FindLog(L"Count files preview finished.", counted), counted);
    EXPECT_EQ(theApp.statusText, L"Count files preview finished.");
}

TEST_F(NewBackupDialogTest, CountFilesWaitsForTheReadQueueInAProgressWindowThatCancels) {
    TempFolder temp;
    WriteBytes(temp / L"src\\a.txt", "x");
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp / L"dest";
    dialog.folders = {temp / L"src"};
    // The count waits behind this task until the test lets it go.
    std::shared_ptr<void> gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr), &::CloseHandle);
    // Blocks the read queue so that the count cannot start and its progress window stays up. The
    // lambda holds its own reference to the event, keeping the handle open until the task ends;
    // the 30 second limit lets the task end even if nobody signals it.
    GetReadQueue().Enqueue([gate](CancelToken) { ::WaitForSingleObject(gate.get(), 30000); });
    CString text, statusWhileWaiting;
    bool busyWhileWaiting = false, busyAfter = true;
    ActInSteps(L"New Backup", {[&](HWND h) {
                                   // Must be registered before the click on 1034, which does not
                                   // return until the progress window has closed. The values have
                                   // to be read in here, while the count is still waiting.
                                   ActOnDialog(L"Count Files", [&](HWND progress) {
                                       text = Text(progress, IDC_TASK_PROGRESS_TEXT);
                                       busyWhileWaiting = theApp.busy;
                                       statusWhileWaiting = theApp.statusText;
                                       Click(progress, IDCANCEL);
                                   });
                                   Click(h, 1034);
                                   busyAfter = theApp.busy;
                               },
                               [](HWND h) { Click(h, IDCANCEL); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    ::SetEvent(gate.get());
    // The queue can empty only after the event has been set. Draining it before the log is read
    // gives the cancelled count a chance to run, so a result line it should not write would be
    // found below.
    apptest::DrainQueue(GetReadQueue());
    EXPECT_TRUE(PendingDialogAction().ran);
    EXPECT_EQ(text, L"Counting matching files...");
    EXPECT_TRUE(busyWhileWaiting);
    EXPECT_EQ(statusWhileWaiting, L"Counting matching files...");
    EXPECT_FALSE(busyAfter);
    EXPECT_EQ(theApp.statusText, L"Count files preview cancelled.");
    const int started = apptest::FindLog(L"Count files preview started.", m_logStart);
    ASSERT_GE(started, 0);
    EXPECT_GT(apptest::FindLog(L"Count files preview cancelled.", started), started);
    bool counted = false;
    // Looks through all lines since the start of the test, because a stray count could come before
    // or after the cancel line.
    for (const CString& line : LogSinceStart()) counted = counted || line.Find(L"This backup will include") >= 0;
    EXPECT_FALSE(counted) << ::testing::PrintToString(LogSinceStart());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(NewBackupDialogTest, TypingBlanksKeepsThemAndTheCaret) {
    TempFolder temp;
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp / L"My";
    CString destination, backupPath, name, folderName;
    DWORD caret = 0, length = 0;
    ActOnDialog(L"New Backup", [&](HWND h) {
        // Puts the caret at the end first, so the typed text is appended to the preset path.
        const int end = ::GetWindowTextLengthW(::GetDlgItem(h, 1001));
        ::SendDlgItemMessageW(h, 1001, EM_SETSEL, end, end);
        // Typing shows what setting the whole text would hide: a dialog that wrote the trimmed
        // text back on every change would turn "My" plus a blank into "My" again and end up with
        // "MyFolder".
        TypeInto(h, 1001, L" Folder ");
        ::SendDlgItemMessageW(h, 1001, EM_GETSEL, reinterpret_cast<WPARAM>(&caret), 0);
        length = static_cast<DWORD>(::GetWindowTextLengthW(::GetDlgItem(h, 1001)));
        destination = Text(h, 1001);
        const int nameEnd = ::GetWindowTextLengthW(::GetDlgItem(h, 1000));
        ::SendDlgItemMessageW(h, 1000, EM_SETSEL, nameEnd, nameEnd);
        TypeInto(h, 1000, L" 2");
        name = Text(h, 1000);
        folderName = Text(h, 1035);
        backupPath = Text(h, 1036);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(destination, temp / L"My Folder ");
    EXPECT_EQ(caret, length);
    EXPECT_EQ(name, L"New Backup 2");
    EXPECT_EQ(folderName, L"New_Backup_2");
    // The edit keeps its trailing blank, but the path is built from the trimmed destination: "My
    // Folder " and "New_Backup_2" give My Folder\New_Backup_2.
    EXPECT_EQ(backupPath, temp / L"My Folder\\New_Backup_2");
}

TEST_F(NewBackupDialogTest, PropertiesModeFixesTheFolderAndKeepsBothPatternLists) {
    TempFolder temp;
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    OpenAsProperties(dialog, temp / L"repo", L"Kept");
    dialog.includePatterns = L"*.txt";
    dialog.excludePatterns = L"*.log";
    // The stored mode must not cost the plan a list: in Properties the mode buttons are disabled
    // while both pattern lists can be edited, and OK returns both.
    dialog.patternMode = 1;
    dialog.folders = {temp / L"A", temp / L"B"};
    std::vector<CString> listed, left;
    CString label, folderName, include;
    bool destinationEnabled = true, browseEnabled = true, pathVisible = true, radiosEnabled = true;
    bool patternsEnabled = false;
    int presetSelection = -1;
    ActOnDialog(L"Backup Properties", [&](HWND h) {
        listed = ListItems(h, 1002);
        label = Text(h, 1073);
        destinationEnabled = Enabled(h, 1001);
        browseEnabled = Enabled(h, 1008);
        pathVisible = Visible(h, 1036);
        // Combined with "or", so it is false only if both radio buttons are off. The pattern
        // controls below are combined with "and", so one disabled control is enough to fail.
        radiosEnabled = Enabled(h, 1032) || Enabled(h, 1033);
        patternsEnabled = true;
        for (int id : {1004, 1005, 1030, 1031, 1068, 1069, 1070, 1071}) patternsEnabled = patternsEnabled && Enabled(h, id);
        ::SetDlgItemTextW(h, 1000, L"Renamed");
        // In New mode a new name changes the folder. Here the repository already exists, so
        // renaming the plan leaves "repo" as it is.
        folderName = Text(h, 1035);
        ::SendDlgItemMessageW(h, 1030, CB_SETCURSEL, 1, 0);  // "Documents"
        // CB_SETCURSEL sends no notification, so it is this button that adds the preset. Its
        // patterns go behind the *.txt already present, which is still listed once.
        Click(h, 1068);
        include = Text(h, 1004);
        presetSelection = static_cast<int>(::SendDlgItemMessageW(h, 1030, CB_GETCURSEL, 0, 0));
        ::SendDlgItemMessageW(h, 1002, LB_SETCURSEL, 0, 0);
        // Removes the selected first entry, A. List and dialog.folders must both be left with B
        // alone.
        Click(h, 1007);
        left = ListItems(h, 1002);
        Click(h, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listed, (std::vector<CString>{temp / L"A", temp / L"B"}));
    EXPECT_EQ(label, L"Backup Path");
    EXPECT_FALSE(destinationEnabled);
    EXPECT_FALSE(browseEnabled);
    EXPECT_FALSE(pathVisible);
    EXPECT_FALSE(radiosEnabled);
    EXPECT_TRUE(patternsEnabled);
    EXPECT_EQ(folderName, L"repo");
    EXPECT_EQ(include, L"*.txt;*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.pdf;*.rtf;*.odt;*.ods;*.odp;*.kwv");
    EXPECT_EQ(presetSelection, 1);
    EXPECT_EQ(left, (std::vector<CString>{temp / L"B"}));
    EXPECT_EQ(dialog.name, L"Renamed");
    EXPECT_EQ(dialog.includePatterns, include);
    EXPECT_EQ(dialog.excludePatterns, L"*.log");
    EXPECT_EQ(dialog.folders, left);
}

TEST_F(NewBackupDialogTest, CountFilesInPropertiesLeavesOutThePlansOwnStoredData) {
    // The repository lies inside the watched folder: its stored objects and manifests are no
    // files of the plan, and a snapshot leaves them out.
    TempFolder temp;
    WriteBytes(temp / L"notes.txt", "x");
    WriteBytes(temp / L"repo\\.tervane\\objects\\ab\\abcd", "stored");
    WriteBytes(temp / L"repo\\.tervane\\snapshots\\2026-01-01T00-00-00.000Z\\manifest.json", "{}");
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    OpenAsProperties(dialog, temp / L"repo", L"Inside");
    // Watches the whole temp folder, which puts the repository inside the watched tree.
    dialog.folders = {temp.Path()};
    ActInSteps(L"Backup Properties", {[](HWND h) { Click(h, 1034); }, [](HWND h) { Click(h, IDCANCEL); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(PendingSteps().ran, 2);
    // Three files lie on disk but only notes.txt may count; both files below .tervane are left
    // out.
    EXPECT_GE(apptest::FindLog(L"This backup will include 1 file(s) across 1 folder(s).", m_logStart), 0)
        << ::testing::PrintToString(LogSinceStart());
}

TEST_F(NewBackupDialogTest, ALongFolderPathCanBeScrolledToItsEnd) {
    TempFolder temp;
    CString deep = temp.Path();
    // Adds 6 * 39 = 234 characters. The path serves only as list text and is not created on disk.
    for (int i = 0; i < 6; ++i) deep += L"\\a_folder_name_long_enough_to_need_room";
    CNewBackupDialog dialog(theApp.m_pMainWnd);
    dialog.destination = temp.Path();
    dialog.folders = {temp / L"short", deep};
    LRESULT withLong = 0, withoutLong = 0;
    int textWidth = 0, listWidth = 0;
    ActOnDialog(L"New Backup", [&](HWND h) {
        HWND list = ::GetDlgItem(h, 1002);
        RECT client{};
        ::GetClientRect(list, &client);
        listWidth = client.right;
        HDC dc = ::GetDC(list);
        // A fresh device context carries the system font. Without selecting the list's own font
        // the measured width would not be the one the list draws.
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(list, WM_GETFONT, 0, 0)));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, deep.GetString(), deep.GetLength(), &size);
        textWidth = size.cx;
        ::SelectObject(dc, old);
        ::ReleaseDC(list, dc);
        // A list box does not work out its horizontal extent by itself; the value is the one the
        // dialog has set from its entries.
        withLong = ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
        ::SendMessageW(list, LB_SETCURSEL, 1, 0);
        // Removing the widest entry has to shrink the extent again, otherwise the list would keep
        // scrolling into empty space.
        Click(h, 1007);
        withoutLong = ::SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Checks the premise of the test: if the path fitted into the list, the next check would prove
    // nothing.
    ASSERT_GT(textWidth, listWidth);  // the fixture's path is wider than the list
    EXPECT_GE(withLong, textWidth);
    EXPECT_LT(withoutLong, listWidth);  // one short folder left: nothing to scroll
}
