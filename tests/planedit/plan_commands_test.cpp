// The plan commands run in the program: New Backup (definition, manager copy, first
// snapshot), Backup Properties (what it keeps, the root ids of edited folders and where a
// later restore puts their files, a failing save, a running file-change watcher), Import and
// Remove from catalog.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/FileWatcher.h"
#include "app/RestoreWorker.h"
#include "engine/SnapshotReader.h"
#include "resources/resource.h"
#include "tests/planedit/PlanEditFixture.h"

using namespace planedit;
using apptest::ActOnDialog;
using apptest::Click;
using apptest::Doc;
using apptest::PendingDialogAction;

namespace {

// The New Backup command remembers its last destination in the program's profile. The fixture
// saves that value before each test and puts it back afterwards, so tests can set it freely.
class PlanCommandsTest : public PlanEditTest {
protected:
    void SetUp() override {
        PlanEditTest::SetUp();
        // Read before a test can change it. A value that is missing reads as an empty string and
        // is later written back as one.
        m_lastRoot = theApp.GetProfileString(L"NewBackup", L"LastBackupRoot", L"");
    }
    void TearDown() override {
        // Restored before the base class tears down its part, in reverse order of SetUp.
        theApp.WriteProfileString(L"NewBackup", L"LastBackupRoot", m_lastRoot);
        PlanEditTest::TearDown();
    }

private:
    CString m_lastRoot;
};

void Press(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// A plan of two roots on disk, saved and opened in the program.
struct TwoRootPlan {
    TempFolder temp;
    CString definitionPath;
    // Drawn before the constructor body runs and kept here, so a test can reach the catalog entry
    // and the schedule without reading the definition again.
    CString planId = NewPlanId();

    TwoRootPlan() {
        WriteBytes(temp / L"A\\a.txt", "alpha");
        WriteBytes(temp / L"B\\b.txt", "beta");
        BackupPlan plan;
        plan.Reset(CString(), temp / L"repo");
        plan.planId = planId;
        plan.name = L"Two roots";
        plan.includePatterns = L"*.txt;*.md";
        plan.excludePatterns = L"*.log";
        plan.skipLargeFilesEnabled = true;
        plan.skipLargeFilesThresholdBytes = 102400;
        // The labels differ from the folder names and the flags from each other. A root rebuilt
        // from its path would show up as "B" instead of "Beta", or with the wrong flag.
        plan.watchedRoots = {{L"root-01", L"Alpha", temp / L"A", true}, {L"root-02", L"Beta", temp / L"B", false}};
        definitionPath = temp / L"repo\\Two_roots.zbd.json";
        CString error;
        // Expectations, not assertions: the fatal googletest macros return from the function,
        // which a constructor does not allow.
        EXPECT_TRUE(plan.SaveDefinition(definitionPath, error)) << error.GetString();
        // Makes the plan the current document, the one that Doc() returns and the commands under
        // test work on.
        EXPECT_TRUE(theApp.OpenPlan(definitionPath));
    }
};

// Runs Backup Properties on the open plan; action edits the dialog before OK.
void RunProperties(const std::function<void(HWND)>& action = {}) {
    // Has to be in place before the command is called, because the dialog is modal and the command
    // returns only after OK. The action is captured by value, so it does not depend on the
    // caller's temporary.
    ActOnDialog(L"Backup Properties", [action](HWND h) {
        if (action) action(h);
        Click(h, IDOK);
    });
    theApp.OnBackupProperties();
    EXPECT_TRUE(PendingDialogAction().ran);
}

// A manual snapshot of the open plan without the name dialog; true when one was written.
bool TakeSnapshot() {
    // Marks the end of the log so that the line of an earlier snapshot is not taken for this one.
    const size_t before = theApp.activityLog.size();
    if (!theApp.StartSnapshot(Doc(), CString(), false)) return false;
    // Waits with the message loop running until no plan has a snapshot under way. That is also the
    // case after a failed snapshot, so success is decided by the log below.
    if (!apptest::PumpUntil([] { return theApp.snapshotJobs.runningPlans.empty(); })) return false;
    // The prefix "Snapshot finished:" is 18 characters long, which is the length passed to Left;
    // change both together.
    for (const CString& line : apptest::LogSince(before))
        if (line.Left(18) == L"Snapshot finished:") return true;
    return false;
}

// "rootId:relativePath" of every item of a snapshot.
std::set<CString> ItemKeysOf(const BackupPlan& plan, const CString& snapshotId) {
    std::vector<SnapshotEntry> entries;
    CString error;
    EXPECT_TRUE(ReadSnapshotEntries(plan, snapshotId, entries, error)) << error.GetString();
    std::set<CString> ids;
    // The root id is part of the key because two roots may hold the same relative path. A file
    // a.txt of the first root becomes "root-01:a.txt", and the set makes the order of entries
    // irrelevant.
    for (const SnapshotEntry& entry : entries) ids.insert(entry.rootId + L":" + entry.relativePath);
    return ids;
}

// The program's own plan listing, as a script sees it.
std::string ListPlans() {
    // A separate process knows nothing of the state in theApp, so its list shows what the catalog
    // holds on disk.
    TempFolder temp;
    const CString outPath = temp / L"out.txt";
    // TRUE makes the handle inheritable; otherwise the child process could not write through it.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE out = ::CreateFileW(outPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // Without this flag the output handles set below are ignored and the file stays empty.
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    // The quotes keep a folder with blanks in its name from being split into several arguments.
    CString command = FormatString(L"\"%s\\tervane.exe\" /listplans", ToolsFolder().GetString());
    const bool started = StartProcess(command, si, true, pi);
    EXPECT_TRUE(started) << "tervane.exe is built beside the tests";
    if (started) {
        ::WaitForSingleObject(pi.hProcess, 600000);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::CloseHandle(out);
    // By now the child has ended and the write handle is closed, so the file is complete. The
    // result is built before temp is destroyed at the end of the function.
    return ReadBytesOr(outPath);
}

std::string Narrow(const CString& text) {
    std::string out;
    // Keeps the low byte of every character, which is exact for ASCII text. The paths compared
    // with the listing therefore have to be plain ASCII.
    for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
    return out;
}

}  // namespace

TEST_F(PlanCommandsTest, TwoNewBackupsWithOneNameGetTwoRepositoriesEachWithItsFirstSnapshot) {
    TempFolder temp;
    WriteBytes(temp / L"src\\a.txt", "one");
    WriteBytes(temp / L"src\\b.log", "two");
    const CString destination = temp / L"dest";
    // The leading blanks check that a remembered destination is trimmed before it is shown; after
    // the runs the profile holds the trimmed path.
    theApp.WriteProfileString(L"NewBackup", L"LastBackupRoot", (L"  " + destination).GetString());
    // Both runs type the same name. The second finds Twin_Plan already on disk and has to take the
    // number 2.
    const wchar_t* folders[] = {L"Twin_Plan", L"Twin_Plan-2"};
    for (int run = 0; run < 2; ++run) {
        CString shownDestination, shownFolder;
        ActOnDialog(L"New Backup", [&, run](HWND h) {
            shownDestination = Text(h, 1001);
            ::SetDlgItemTextW(h, 1000, L"Twin Plan");
            shownFolder = Text(h, 1035);
            if (run == 0) {  // Exclude Files: "*.*" is stored as the include list
                Press(h, 1033);
                ::SetDlgItemTextW(h, 1005, L"*.log");
            } else {  // an empty include list is stored as "*.*"
                ::SetDlgItemTextW(h, 1004, L" ; ");
            }
            // Queued before the click on 1006, which asks for the folder and takes this answer.
            ShellAnswers().push_back(temp / L"src");
            Click(h, 1006);
            Click(h, IDOK);
        });
        theApp.OnNewBackup();
        ASSERT_TRUE(PendingDialogAction().ran);
        EXPECT_EQ(shownDestination, destination);
        EXPECT_EQ(shownFolder, folders[run]);
        const CString definitionPath = destination + L"\\" + folders[run] + L"\\" + folders[run] + L".zbd.json";
        // Placed ahead of the assertions, any of which may leave the test early. The catalog entry
        // is still there for the checks further down.
        Forget(definitionPath);
        // The command starts the first snapshot and returns; the repository may be inspected only
        // when that has finished.
        WaitForSnapshots();

        // Loaded from the file rather than taken from the open document, so the checks cover what
        // was really saved.
        const BackupPlan plan = LoadPlan(definitionPath);
        EXPECT_EQ(plan.name, L"Twin Plan");
        EXPECT_EQ(plan.includePatterns, L"*.*");
        EXPECT_EQ(plan.excludePatterns, run == 0 ? L"*.log" : L"");
        EXPECT_EQ(DescribeRoots(plan.watchedRoots), L"root-01|src|" + (temp / L"src") + L"|1");
        // Keys in ascending order, as every file of the program lists them.
        const std::string text = ReadBytesOr(definitionPath);
        // Zero works as the start because the opening brace comes before the first key, so even
        // that one is found at a position above 0.
        size_t previous = 0;
        for (const char* key : {"\"excludePatterns\"", "\"includePatterns\"", "\"name\"", "\"planId\"", "\"schemaVersion\"",
                                "\"skipLargeFilesEnabled\"", "\"skipLargeFilesThresholdBytes\"", "\"watchedRoots\""}) {
            const size_t at = text.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            EXPECT_GT(at, previous) << key;
            previous = at;
        }
        EXPECT_TRUE(PathExists(GetCatalogEntryPath(plan.planId)));
        ASSERT_NE(CatalogEntryFor(definitionPath), nullptr);
        const std::vector<CString> snapshots = SnapshotIds(GetParentPath(definitionPath));
        ASSERT_EQ(snapshots.size(), 1u);
        // Run 0 excludes *.log and keeps a.txt alone. Run 1 has no exclusion and an include list
        // of "*.*", so both files are in.
        const std::set<CString> expected = run == 0 ? std::set<CString>{L"root-01:a.txt"}
                                                    : std::set<CString>{L"root-01:a.txt", L"root-01:b.log"};
        EXPECT_EQ(ItemKeysOf(plan, snapshots[0]), expected);
    }
    EXPECT_EQ(theApp.GetProfileString(L"NewBackup", L"LastBackupRoot", L""), destination);
    // The first snapshot of a new plan starts without asking the user for a snapshot name.
    EXPECT_EQ(NameDialogsShown(), 0);
    // Equal names must not lead to equal ids, since catalog entries are filed by plan id.
    EXPECT_NE(LoadPlan(destination + L"\\Twin_Plan\\Twin_Plan.zbd.json").planId,
              LoadPlan(destination + L"\\Twin_Plan-2\\Twin_Plan-2.zbd.json").planId);
}

TEST_F(PlanCommandsTest, CancelledNewBackupWritesNothing) {
    TempFolder temp;
    // Sets the destination, so the folder that an unwanted creation would make is known: the
    // default name "New Backup" becomes temp\New_Backup.
    theApp.WriteProfileString(L"NewBackup", L"LastBackupRoot", temp.Path());
    const size_t cataloged = theApp.catalog.entries.size();
    ActOnDialog(L"New Backup", [](HWND h) { Click(h, IDCANCEL); });
    theApp.OnNewBackup();
    EXPECT_TRUE(PendingDialogAction().ran);
    EXPECT_EQ(theApp.catalog.entries.size(), cataloged);
    EXPECT_FALSE(PathExists(temp / L"New_Backup"));
}

TEST_F(PlanCommandsTest, PropertiesKeepWhatTheUserLeftAndTheIdsOfTheRootsThatStay) {
    TwoRootPlan fixture;
    Forget(fixture.definitionPath);
    // Taken while both roots are watched. This snapshot ties root-01 to folder A, which the rest
    // of the test depends on.
    ASSERT_TRUE(TakeSnapshot());

    // OK with nothing changed keeps both pattern lists, the roots, the size cap and the id.
    const std::string before = ReadBytesOr(fixture.definitionPath);
    RunProperties();
    BackupPlan plan = LoadPlan(fixture.definitionPath);
    EXPECT_EQ(plan.planId, fixture.planId);
    EXPECT_EQ(plan.includePatterns, L"*.txt;*.md");
    EXPECT_EQ(plan.excludePatterns, L"*.log");
    EXPECT_TRUE(plan.skipLargeFilesEnabled);
    EXPECT_EQ(plan.skipLargeFilesThresholdBytes, 102400);
    // Stricter than the fields above: saving an unchanged plan must give the same file byte for
    // byte.
    EXPECT_EQ(ReadBytesOr(fixture.definitionPath), before);

    // Removing the first folder leaves the second its own id: its files stay its own.
    RunProperties([](HWND h) {
        ::SendDlgItemMessageW(h, 1002, LB_SETCURSEL, 0, 0);
        // Removes A, the first entry, on purpose. If ids were given out by position, B would now
        // become root-01.
        Click(h, 1007);
    });
    plan = LoadPlan(fixture.definitionPath);
    EXPECT_EQ(DescribeRoots(plan.watchedRoots), L"root-02|Beta|" + (fixture.temp / L"B") + L"|0");
    // Gives the second snapshot a file the first one lacks, so the two can be told apart by more
    // than the missing root.
    WriteBytes(fixture.temp / L"B\\b2.txt", "more");
    ASSERT_TRUE(TakeSnapshot());
    const std::vector<CString> snapshots = SnapshotIds(fixture.temp / L"repo");
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(ItemKeysOf(plan, snapshots[0]), (std::set<CString>{L"root-01:a.txt", L"root-02:b.txt"}));
    EXPECT_EQ(ItemKeysOf(plan, snapshots[1]), (std::set<CString>{L"root-02:b.txt", L"root-02:b2.txt"}));

    // Restoring the first snapshot to the original locations puts B's file back into B, and
    // A's files (their root is no longer watched) nowhere: not into B.
    WriteBytes(fixture.temp / L"A\\a.txt", "alpha changed");
    // Both files are changed after the snapshot, so a write by the restore shows in their
    // contents: B's must return to "beta", A's must stay changed.
    WriteBytes(fixture.temp / L"B\\b.txt", "beta changed");
    RestoreJob restore;
    // The plan as edited, with root-02 alone, is paired with entries that also name root-01. This
    // mismatch is the case under test.
    restore.plan = plan;
    CString error;
    ASSERT_TRUE(ReadSnapshotEntries(plan, snapshots[0], restore.entries, error)) << error.GetString();
    // Must be set before the run, since the result is handed back through it. The job runs on this
    // thread, so done can be checked right after the call.
    restore.completion = std::make_shared<RestoreCompletion>();
    RunRestoreJob(restore);
    ASSERT_TRUE(restore.completion->done);
    EXPECT_EQ(restore.completion->result.error, L"");
    // The one skipped file is a.txt of root-01. A root that is no longer watched is reported per
    // file and is not an error of the whole restore.
    ASSERT_EQ(restore.completion->result.skippedFiles.size(), 1u);
    EXPECT_EQ(restore.completion->result.skippedFiles[0].reason, RestoreSkipReason::RootNotWatched);
    EXPECT_EQ(ReadBytesOr(fixture.temp / L"B\\b.txt"), "beta");
    // With renumbered ids root-01 would mean B, and a.txt would have been written here.
    EXPECT_FALSE(PathExists(fixture.temp / L"B\\a.txt"));
    EXPECT_EQ(ReadBytesOr(fixture.temp / L"A\\a.txt"), "alpha changed");

    // A folder added later does not take root-01, which the first snapshot gives to A.
    ShellAnswers().push_back(fixture.temp / L"C");
    RunProperties([](HWND h) { Click(h, 1006); });
    // The free number 01 is passed over, because old entries under root-01 would otherwise be
    // restored into C. The next id is root-03.
    EXPECT_EQ(DescribeRoots(LoadPlan(fixture.definitionPath).watchedRoots),
              L"root-02|Beta|" + (fixture.temp / L"B") + L"|0 root-03|C|" + (fixture.temp / L"C") + L"|0");
    EXPECT_EQ(ShellRequests().back().title, L"Choose Watched Root Folder");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlanCommandsTest, PropertiesSaveFailureIsReportedAndTheFileStays) {
    TwoRootPlan fixture;
    Forget(fixture.definitionPath);
    const std::string before = ReadBytesOr(fixture.definitionPath);
    // A folder of that name cannot be opened for writing as a file, so the save fails before it
    // reaches the definition itself.
    MakeFolders(fixture.definitionPath + L".tmp");  // where the save writes first
    RunProperties([](HWND h) { ::SetDlgItemTextW(h, 1000, L"Changed"); });
    // Calling back() on an empty list is undefined, so the test has to stop here if no box came
    // up.
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, L"The backup properties were updated in memory, but saving the plan failed.");
    EXPECT_EQ(Boxes().back().type, static_cast<UINT>(MB_ICONERROR));
    // The edit stays in the open document although the disk still holds the old name, as the
    // message tells the user.
    EXPECT_EQ(Doc()->plan.name, L"Changed");
    EXPECT_EQ(ReadBytesOr(fixture.definitionPath), before);
}

TEST_F(PlanCommandsTest, PropertiesRearmARunningFileChangeWatcherAndLookForChangesMadeMeanwhile) {
    TwoRootPlan fixture;
    Forget(fixture.definitionPath);
    // Gives the change check a state to compare with; unseen.txt is then the one difference.
    ASSERT_TRUE(TakeSnapshot());
    // Points into the catalog, so the schedule is set to running directly, without the command
    // that would also start a watcher. The registry check below confirms that none exists.
    PlanSchedule* schedule = theApp.catalog.FindSchedule(fixture.planId);
    ASSERT_NE(schedule, nullptr);
    schedule->exists = true;
    schedule->mode = ScheduleMode::FileChange;
    schedule->runState = ScheduleRunState::Running;
    // A change that no watcher saw: only the change check after the edit can find it.
    WriteBytes(fixture.temp / L"A\\unseen.txt", "meanwhile");
    ASSERT_FALSE(FileChangeWatcherRegistry::Instance().IsRegistered(fixture.planId));
    // Nothing is edited; pressing OK alone has to arm the watcher again.
    RunProperties();
    EXPECT_TRUE(FileChangeWatcherRegistry::Instance().IsRegistered(fixture.planId));
    // The change check reports later through the message loop, so the test pumps until a first
    // change is noted. The entry is looked up anew each time, as it may not exist yet.
    EXPECT_TRUE(apptest::PumpUntil([&] {
        const auto found = theApp.debounce.plans.find(fixture.planId);
        return found != theApp.debounce.plans.end() && found->second.firstChangeTick != 0;
    }));
}

TEST_F(PlanCommandsTest, ImportCatalogsANewDefinitionOnceAndRefusesACopiedRepository) {
    TempFolder temp;
    BackupPlan plan;
    plan.Reset(CString(), temp / L"orig");
    plan.name = L"Imported";
    plan.watchedRoots = {{L"root-01", L"src", temp / L"src", true}};
    const CString path = temp / L"orig\\Imported.zbd.json";
    CString error;
    // Since the saved file carries no id, the import has to generate one.
    ASSERT_TRUE(plan.SaveDefinition(path, error));  // without a plan id
    Forget(path);

    ShellAnswers().push_back(path);
    theApp.OnImportBackupDefinition();
    ASSERT_EQ(ShellRequests().size(), 1u);
    const ShellDialogRequest& request = ShellRequests()[0];
    EXPECT_EQ(request.kind, ShellDialogKind::Open);
    EXPECT_EQ(request.title, L"Import Backup Definition");
    EXPECT_EQ(request.initialFolder, GetRepositoriesRoot());
    EXPECT_EQ(request.defaultExtension, L"json");
    EXPECT_EQ(request.filter,
              L"Zelborin Definitions (*.zbd.json)|*.zbd.json|JSON Files (*.json)|*.json|All Files (*.*)|*.*||");
    EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Backup plan imported into the catalog.");
    EXPECT_EQ(Boxes()[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    // The generated id went into the file before the plan was cataloged.
    const CString planId = LoadPlan(path).planId;
    ASSERT_NE(CatalogEntryFor(path), nullptr);
    EXPECT_EQ(CatalogEntryFor(path)->planId, planId);
    EXPECT_EQ(Doc()->plan.planId, planId);

    // Already cataloged: simply opened.
    ShellAnswers().push_back(path);
    theApp.OnImportBackupDefinition();
    // Still the single box of the first import: opening a known plan shows no message.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Doc()->plan.definitionPath, path);

    // A copied repository carries the same id: the original's entry and schedule stay.
    PlanSchedule* schedule = theApp.catalog.FindSchedule(planId);
    ASSERT_NE(schedule, nullptr);
    schedule->exists = true;
    schedule->intervalMinutes = 15;
    const CString copy = temp / L"copy\\Imported.zbd.json";
    // A copy byte for byte, so id and name are the same and only the path differs.
    WriteBytes(copy, ReadBytesOr(path));
    ShellAnswers().push_back(copy);
    theApp.OnImportBackupDefinition();
    ASSERT_EQ(Boxes().size(), 2u);
    // A result of 0 means that the message starts with this text; what follows is left open.
    EXPECT_EQ(Boxes()[1].text.Find(L"This backup definition has the same plan id as the cataloged plan \"Imported\" (" + path + L")"), 0)
        << ::testing::PrintToString(Boxes()[1].text);
    EXPECT_EQ(Boxes()[1].type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_FALSE(theApp.catalog.ContainsDefinitionPath(copy));
    ASSERT_NE(CatalogEntryFor(path), nullptr);
    EXPECT_TRUE(CatalogEntryFor(path)->schedule.exists);
    EXPECT_EQ(CatalogEntryFor(path)->schedule.intervalMinutes, 15);
    EXPECT_EQ(Doc()->plan.definitionPath, path);
}

TEST_F(PlanCommandsTest, RemoveAsksAndForgetsOnlyTheCatalogEntry) {
    TwoRootPlan fixture;
    Forget(fixture.definitionPath);
    const CString managerCopy = GetCatalogEntryPath(fixture.planId);
    ASSERT_TRUE(PathExists(managerCopy));
    // Shows that the listing contains the plan beforehand. Without this, its absence at the end
    // would prove nothing.
    ASSERT_NE(ListPlans().find(Narrow(fixture.definitionPath)), std::string::npos);

    // With No, neither the entry in memory nor the manager copy on disk may change.
    BoxAnswers() = {IDNO};
    theApp.OnRemoveFromCatalog();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, L"Remove \"Two roots\" from the backup plan catalog?\n\nThis does not delete the "
                               L"backup itself and it can be imported again.");
    EXPECT_EQ(Boxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_NE(CatalogEntryFor(fixture.definitionPath), nullptr);
    EXPECT_TRUE(PathExists(managerCopy));

    BoxAnswers() = {IDYES};
    theApp.OnRemoveFromCatalog();
    EXPECT_EQ(CatalogEntryFor(fixture.definitionPath), nullptr);
    EXPECT_FALSE(PathExists(managerCopy));
    EXPECT_TRUE(PathExists(fixture.definitionPath));
    EXPECT_TRUE(PathExists(fixture.temp / L"A\\a.txt"));
    // Asks a new process, so the removal must have reached the disk and not just theApp.
    EXPECT_EQ(ListPlans().find(Narrow(fixture.definitionPath)), std::string::npos);

    BoxAnswers() = {IDYES};
    // The entry is already gone, so this call brings two boxes, the question and then the failure.
    // That is why the question is read from the last but one.
    EXPECT_FALSE(theApp.ConfirmRemovePlan(fixture.definitionPath, L""));
    // The added 9 covers the 8 characters of the word Remove, a blank and the opening quote, plus
    // the closing quote.
    EXPECT_EQ(Boxes()[Boxes().size() - 2].text.Left(fixture.definitionPath.GetLength() + 9),
              L"Remove \"" + fixture.definitionPath + L"\"");  // no name: the path stands for it
    EXPECT_EQ(LastBoxText(), L"That backup plan was not found in the catalog.");

    // Backup Properties is offered only for a plan that has a definition file.
    auto propertiesEnabled = [] {
        // Sends the menu item through the program's normal command update, so the answer is the
        // state the user would see in the menu.
        CCmdUI ui;
        ui.m_nID = ID_FILE_BACKUP_PROPERTIES;
        EXPECT_TRUE(theApp.OnUpdateCmdMsg(&ui));
        return ui.m_enabled;
    };
    // The plan has left the catalog but still has its definition file, and the file is what counts
    // here.
    EXPECT_TRUE(propertiesEnabled());
    Doc()->OnNewDocument();
    EXPECT_FALSE(propertiesEnabled());
    // No answer is queued for this call: a plan that was not saved is refused with a message
    // before any question.
    theApp.OnRemoveFromCatalog();
    EXPECT_EQ(LastBoxText(), L"This plan has not been saved yet, so it is not in the catalog.");
}
