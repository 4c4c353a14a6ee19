// The snapshot job: the request from the open plan, the job on the write queue, progress
// throttling, and what the finished handler shows, logs and records.
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "app/MainFrame.h"
#include "app/SnapshotJob.h"
#include "engine/PlanCatalog.h"
#include "engine/SnapshotReader.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"

using namespace apptest;

// Checks the snapshot job from its request to what the finished handler leaves behind. The first
// two tests call the progress and skipped-file formatters directly; the rest share one started
// application and its global `theApp`. Some of those hand a made-up result to `OnSnapshotFinished`
// and read the log, status line, catalog and set of running plans. Others start real jobs on
// fixture plans and pump messages until the plan and the document are idle, because outcomes come
// back as window messages. Since that state is shared, the fixture saves the catalog and the
// running plans before a test and puts them back after it.
TEST(SnapshotProgress, ThrottleAndTexts) {
    // Two rules meet in these rows. Elapsed time is an unsigned 32-bit difference, so a wrapped
    // counter still works: 0x3F minus 0xFFFFFFF0 is 79 ms, one short of the limit. A step with
    // `done` at or past a nonzero `total` posts whatever the time, here after just 10 ms.
    struct Row { uint32_t last; uint32_t now; int done; int total; bool posts; };
    const Row rows[] = {
        {1000, 1079, 1, 10, false},       // within 80 ms
        {1000, 1080, 1, 10, true},        // 80 ms later
        {1000, 1010, 3, 3, true},         // the last step of a counted stage always posts
        {1000, 1010, 4, 3, true},
        {1000, 1010, 5, 0, false},        // no total: throttled
        {0xFFFFFFF0u, 0x40u, 2, 10, true}, // across the tick counter's wrap (0x50 = 80 ms)
        {0xFFFFFFF0u, 0x3Fu, 2, 10, false},
    };
    for (const Row& row : rows) {
        // A fresh copy per row, because the call takes the time of the last post by reference and
        // may change it.
        uint32_t last = row.last;
        EXPECT_EQ(ShouldPostProgress(last, row.now, row.done, row.total), row.posts) << row.now;
        // The stored time moves only when an update is posted. If a refused call moved it too,
        // steady calls a few milliseconds apart would keep pushing the limit ahead and nothing
        // would be shown.
        EXPECT_EQ(last, row.posts ? row.now : row.last);
    }

    // The percentage is rounded down, so 1 of 3 gives 33. Without a total it is -1, and the text
    // drops the "of" part; with a count of 0 as well, just the stage name is left.
    struct Text { int done; int total; const wchar_t* text; int percent; };
    const Text texts[] = {
        {3, 4, L"Hashing source files: 3 of 4", 75},
        {1, 3, L"Hashing source files: 1 of 3", 33},
        {0, 0, L"Hashing source files", -1},
        {7, 0, L"Hashing source files: 7", -1},
    };
    for (const Text& t : texts) {
        const ProgressUpdate update = MakeProgressUpdate(t.done, t.total, L"Hashing source files");
        EXPECT_EQ(update.text, t.text);
        EXPECT_EQ(update.percent, t.percent);
    }
}

TEST(SnapshotSkipped, TwentyListedThenTheMoreLine) {
    std::vector<CString> lines;
    // Multiples of 5 become size-cap lines: 0, 5, 10, 15 and 20, so 5 of them against 20 busy
    // files. With the bare prefix added below there are 26 lines in all.
    for (int i = 0; i < 25; ++i)
        lines.push_back(i % 5 == 0 ? FormatString(L"size cap: C:\\src\\big%d.bin", i) : FormatString(L"C:\\src\\busy%d.txt", i));
    lines.push_back(L"size cap: ");  // no path after the prefix: not a size-cap line
    const std::vector<CString> log = FormatSkippedLogLines(lines);
    // Twenty listed lines plus the closing line make 21, and that closing line counts the
    // remainder: 26 - 20 = 6.
    ASSERT_EQ(log.size(), 21u);
    EXPECT_EQ(log[0], L"Skipped (over size cap): C:\\src\\big0.bin");
    EXPECT_EQ(log[1], L"Skipped (in flight): C:\\src\\busy1.txt");
    EXPECT_EQ(log[19], L"Skipped (in flight): C:\\src\\busy19.txt");
    EXPECT_EQ(log[20], L"...and 6 more skipped file(s).");
    // The suffix counts the whole input, not just the twenty lines that were listed. The bare
    // prefix counts as a file being modified, which makes 20 + 1 = 21 next to the 5 over the size
    // cap.
    EXPECT_EQ(FormatSkippedStatusSuffix(lines),
              L" Skipped 21 file(s) that were being modified - re-run the snapshot when they settle."
              L" Skipped 5 file(s) over the size cap (not backed up).");
    // A kind of skip with no files adds no sentence.
    EXPECT_EQ(FormatSkippedStatusSuffix({L"size cap: a"}), L" Skipped 1 file(s) over the size cap (not backed up).");
}

namespace {

// Gives the tests ready-made job results and a catalog entry for one made-up plan. The helpers
// work on the global application object, so a test that changes more of it than `TearDown` resets
// has to undo that itself.
class SnapshotJobTest : public ::testing::Test {
protected:
    std::vector<PlanCatalogEntry> savedEntries;
    std::set<CString> savedRunning;
    const CString planId = L"SNAPSHOT-JOB-TEST-PLAN";

    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override {
        ASSERT_NE(theApp.GetMainFrame(), nullptr);
        savedEntries = theApp.catalog.entries;
        savedRunning = theApp.snapshotJobs.runningPlans;
        Boxes().clear();
    }
    void TearDown() override {
        // The queues are drained and the messages pumped before the state is put back. A result
        // handled after the restore would write into the saved catalog and the status line that
        // the next test starts from.
        DrainQueue(GetWriteQueue());
        DrainQueue(GetReadQueue());
        Pump(30);
        // Runs while the list still holds the test's own entries. Once the saved list is back,
        // nothing would name their files and they would stay in the catalog folder.
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedEntries;
        theApp.snapshotJobs.runningPlans = savedRunning;
        // A flag left set would let a later scheduler tick close the frame that all these tests
        // share.
        theApp.exitWhenIdle = false;
        theApp.SetStatus(CString());
    }
    // The entry goes to the front, where tests read it with `entries.front()`. It has an existing,
    // running schedule so that `FindSchedule` yields something on which an unattended result can
    // be recorded.
    void AddCatalogEntry(const std::vector<int32_t>& activity = {}) {
        PlanCatalogEntry entry;
        entry.planId = planId;
        entry.name = L"Nightly";
        entry.definitionPath = L"C:\\no\\such\\Nightly.zbd.json";
        entry.recentActivity = activity;
        entry.schedule.exists = true;
        entry.schedule.runState = ScheduleRunState::Running;
        theApp.catalog.entries.insert(theApp.catalog.entries.begin(), entry);
    }
    // The bare result is neither created nor unchanged. Pass it through `Created` or `Unchanged`
    // to pick an outcome; left as it is with `ok` and `unattended` set, it gives the plain
    // "completed" text.
    SnapshotJobResult Result(bool ok, bool unattended = false) {
        SnapshotJobResult result;
        result.planId = planId;
        result.ok = ok;
        result.unattended = unattended;
        result.displayName = L"Nightly";
        result.utcStamp = L"2026-01-05T10:00:00Z";
        return result;
    }
    // Takes the result by value and returns the altered copy, so the calls can be nested around
    // `Result`. `changed` is separate from the counts in the finished text: it is the number that
    // goes into the entry's recent activity.
    static SnapshotJobResult Created(SnapshotJobResult result, int changed = 3) {
        result.createResult.created = true;
        result.createResult.snapshotId = L"2026-01-05T10-00-00.000Z";
        result.createResult.files = 3;
        result.createResult.directories = 1;
        result.createResult.storedObjects = 2;
        result.createResult.changed = changed;
        return result;
    }
    static SnapshotJobResult Unchanged(SnapshotJobResult result) {
        result.createResult.unchanged = true;
        return result;
    }
    // Both conditions are needed, because a plan can leave the running set while the document is
    // still reloading its snapshot list. A failed load also counts as idle, so the wait ends and
    // the test's own checks report the trouble.
    bool WaitIdle() {
        return PumpUntil([] {
            const CZelborinDoc* doc = Doc();
            return theApp.snapshotJobs.runningPlans.empty() &&
                   (doc->loadState == DocLoadState::Ready || doc->loadState == DocLoadState::Failed);
        });
    }
};

}  // namespace

TEST_F(SnapshotJobTest, FinishedResultTexts) {
    AddCatalogEntry();
    SnapshotJobResult failed = Result(false);
    failed.error = L"Disk full.";
    SnapshotJobResult cancelled = Result(false);
    cancelled.cancelled = true;
    SnapshotJobResult failedLater = Result(false, true);
    failedLater.error = L"Disk full.";
    SnapshotJobResult cancelledLater = Result(false, true);
    cancelledLater.cancelled = true;
    SnapshotJobResult labelled = Created(Result(true));
    labelled.createResult.label = L"before refactor";

    // `history` doubles as the switch between the two kinds of run: null marks a manual job, which
    // owns the status line, and a text is the result recorded for an unattended one.
    struct Row { SnapshotJobResult result; CString text; LogLevel level; const wchar_t* history; };
    const Row rows[] = {
        {cancelled, L"Snapshot cancelled.", LogLevel::Info, nullptr},
        {failed, L"Disk full.", LogLevel::Error, nullptr},
        {Unchanged(Result(true)), L"No changes detected since the previous snapshot.", LogLevel::Info, nullptr},
        {Created(Result(true)),
         FormatString(L"Snapshot finished: %s, 3 file(s), 1 folder(s), 2 stored object(s).",
                      FormatSnapshotId(L"2026-01-05T10-00-00.000Z").GetString()),
         LogLevel::Success, nullptr},
        {labelled, L"Snapshot finished: before refactor, 3 file(s), 1 folder(s), 2 stored object(s).", LogLevel::Success,
         nullptr},
        {cancelledLater, L"Scheduled snapshot for 'Nightly' cancelled.", LogLevel::Info, L"cancelled"},
        {Unchanged(Result(true, true)), L"Scheduled snapshot for 'Nightly': no changes.", LogLevel::Info, L"no-changes"},
        {Created(Result(true, true)), L"Scheduled snapshot for 'Nightly' created (3 files, 1 folders).", LogLevel::Info,
         L"ok"},
        {Result(true, true), L"Scheduled snapshot for 'Nightly' completed.", LogLevel::Info, L"ok"},
        {failedLater, L"Scheduled snapshot for 'Nightly' failed: Disk full.", LogLevel::Error, L"failed"},
    };
    for (const Row& row : rows) {
        // Set up again for each row, since a finished job takes its plan out of the set and a
        // manual one also ends the busy state. Unattended rows need the busy state too, to show
        // that they leave it alone.
        theApp.snapshotJobs.runningPlans = {planId};
        theApp.SetBusy(L"Creating snapshot...");
        theApp.OnSnapshotFinished(row.result);
        EXPECT_TRUE(theApp.snapshotJobs.runningPlans.empty());
        EXPECT_EQ(theApp.activityLog.back().message, row.text);
        EXPECT_EQ(theApp.activityLog.back().level, row.level) << row.text.GetString();
        if (row.history) {
            // Unattended jobs leave the status line alone and record the run.
            EXPECT_TRUE(theApp.busy);
            EXPECT_EQ(theApp.statusText, L"Creating snapshot...");
            EXPECT_EQ(theApp.catalog.FindSchedule(planId)->lastResult, row.history);
            // The recorded time is the result's own `utcStamp`, not the moment at which the
            // handler runs.
            EXPECT_EQ(theApp.catalog.FindSchedule(planId)->lastFireUtc, L"2026-01-05T10:00:00Z");
        } else {
            EXPECT_FALSE(theApp.busy);
            EXPECT_EQ(theApp.busyPercent, -1);
            EXPECT_EQ(theApp.statusText, row.text);
        }
    }
    // A progress message after the busy state ended changes nothing.
    theApp.SetStatus(L"Idle again.");
    ProgressUpdate late;
    late.text = L"Hashing source files: 1 of 2";
    late.percent = 50;
    PostProgressUpdate(theApp.GetMainFrame()->m_hWnd, late);
    Pump(30);
    EXPECT_NE(theApp.statusText, late.text);
}

TEST_F(SnapshotJobTest, RecentActivityOfCreatedSnapshots) {
    AddCatalogEntry({1, 2});
    theApp.OnSnapshotFinished(Created(Result(true), 4));
    EXPECT_EQ(theApp.catalog.entries.front().recentActivity, (std::vector<int32_t>{1, 2, 4}));
    // A run without changes adds no number, manual or unattended, so the list still ends in 4
    // after both calls.
    theApp.OnSnapshotFinished(Unchanged(Result(true)));
    theApp.OnSnapshotFinished(Unchanged(Result(true, true)));
    EXPECT_EQ(theApp.catalog.entries.front().recentActivity, (std::vector<int32_t>{1, 2, 4}));
    // A negative change count is stored as 0; the run itself still gets its place in the list.
    theApp.OnSnapshotFinished(Created(Result(true, true), -3));
    EXPECT_EQ(theApp.catalog.entries.front().recentActivity, (std::vector<int32_t>{1, 2, 4, 0}));
}

TEST_F(SnapshotJobTest, SkippedFilesAreListedThenCounted) {
    SnapshotJobResult result = Created(Result(true));
    result.createResult.label = L"big";
    // Indexes 0 to 2 are over the size cap, 3 and 4 cannot be read, and the other 20 are locked.
    // The twenty listed lines therefore end at locked19, leaving 25 - 20 = 5 for the closing line.
    for (int i = 0; i < 25; ++i)
        result.createResult.skippedPaths.push_back(
            i < 3   ? FormatString(L"size cap: C:\\src\\big%d.iso", i)
            : i < 5 ? FormatString(L"cannot be read: C:\\src\\fifo%d (it is not a regular file but a pipe, socket or device)", i)
                    : FormatString(L"C:\\src\\locked%d.db", i));
    result.createResult.skipped = 25;
    const size_t from = theApp.activityLog.size();
    theApp.OnSnapshotFinished(result);
    const std::vector<CString> lines = LogSince(from);
    // Twenty files, the line with the remaining count and the finished line make 22. The finished
    // line comes last and carries totals for all 25 files: 20 + 2 + 3.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], L"Skipped (over size cap): C:\\src\\big0.iso");
    // Files that re-running does not help are told apart from those being modified.
    EXPECT_EQ(lines[3], L"Skipped (cannot be read): C:\\src\\fifo3 (it is not a regular file but a pipe, socket or device)");
    EXPECT_EQ(lines[5], L"Skipped (in flight): C:\\src\\locked5.db");
    EXPECT_EQ(lines[19], L"Skipped (in flight): C:\\src\\locked19.db");
    EXPECT_EQ(lines[20], L"...and 5 more skipped file(s).");
    EXPECT_EQ(lines[21], L"Snapshot finished: big, 3 file(s), 1 folder(s), 2 stored object(s)."
                         L" Skipped 20 file(s) that were being modified - re-run the snapshot when they settle."
                         L" Skipped 2 file(s) that cannot be read (see the log)."
                         L" Skipped 3 file(s) over the size cap (not backed up).");
    // Skipped files turn the level of a created snapshot from success into a warning.
    EXPECT_EQ(theApp.activityLog.back().level, LogLevel::Warning);
    EXPECT_EQ(theApp.activityLog[from].level, LogLevel::Warning);
}

// Files that could not be read, and objects stored again, are told on every run: with or without
// a new snapshot, manual or scheduled.
TEST_F(SnapshotJobTest, SkippedFilesAndStoredAgainObjectsAreLoggedOnEveryRun) {
    AddCatalogEntry();
    auto withNotes = [](SnapshotJobResult result) {
        result.createResult.skippedPaths = {L"C:\\src\\locked.db", L"C:\\src\\busy.log"};
        result.createResult.skipped = 2;
        result.createResult.warnings = {L"The stored object 'X' was missing; it was stored again from 'Y'."};
        return result;
    };
    struct Row {
        const char* name;
        SnapshotJobResult result;
    } rows[] = {
        {"manual, no change", withNotes(Unchanged(Result(true)))},
        {"scheduled, no change", withNotes(Unchanged(Result(true, true)))},
        {"scheduled, created", withNotes(Created(Result(true, true)))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        theApp.snapshotJobs.runningPlans = {planId};
        const size_t from = theApp.activityLog.size();
        theApp.OnSnapshotFinished(row.result);
        const std::vector<CString> lines = LogSince(from);
        for (const wchar_t* note : {L"The stored object 'X' was missing; it was stored again from 'Y'.",
                                    L"Skipped (in flight): C:\\src\\locked.db", L"Skipped (in flight): C:\\src\\busy.log"}) {
            // `FindLog` searches from the given index but returns a position in the whole log, or
            // -1 when the line is absent, so the result can index `activityLog` directly.
            const int at = FindLog(note, from);
            ASSERT_GE(at, 0) << ToUtf8(note) << " in " << ::testing::PrintToString(lines);
            EXPECT_EQ(theApp.activityLog[at].level, LogLevel::Warning);
        }
    }
    // The manual run's status line says so too.
    theApp.SetBusy(L"Creating snapshot...");
    theApp.OnSnapshotFinished(withNotes(Unchanged(Result(true))));
    // The skipped files are added to the status text, while the stored-again warning appears in
    // the log alone. The closing line is a warning here, though a plain run without changes logs
    // it as information.
    EXPECT_EQ(theApp.statusText, L"No changes detected since the previous snapshot. Skipped 2 file(s) that were being "
                                 L"modified - re-run the snapshot when they settle.");
    EXPECT_EQ(theApp.activityLog.back().level, LogLevel::Warning);
}

namespace {

// Stands in for the forwarding process: a message-only window that collects the outcomes posted to it.
struct ReplyWindow {
    // The window procedure is a static callback without an object, so the outcomes live in a
    // function-level static that the tests reach through the same call.
    static std::vector<int>& Codes() {
        static std::vector<int> codes;
        return codes;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == g_forwardedOutcomeMessage) {
            Codes().push_back(static_cast<int>(wParam));
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    HWND handle = nullptr;
    ReplyWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TestForwardReply";
        ::RegisterClassW(&wc);
        handle = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        // Outcomes left by an earlier window must not count as answers to this one.
        Codes().clear();
    }
    ~ReplyWindow() { ::DestroyWindow(handle); }
};

}  // namespace

// The running instance's side of a silent snapshot forwarded by a second start: the job's outcome
// goes back as the exit code the second start ends with, and the instance's own stays as it was.
TEST_F(SnapshotJobTest, ForwardedSilentSnapshotIsAnsweredWithItsOutcome) {
    FixturePlan fixture;
    fixture.Write(L"a.txt", "alpha");
    FixturePlan broken(L"Broken");
    RemoveTree(broken.source);
    ReplyWindow reply;
    ASSERT_NE(reply.handle, nullptr);
    const CString snapshot = L"tervane.exe /silent /snapshot \"" + fixture.definitionPath + L"\"";
    theApp.exitCode = 0;
    // Pumps until at least `count` outcomes have arrived. The pumping is essential: the reply
    // window belongs to this thread, and a posted outcome reaches its procedure only when messages
    // are dispatched.
    auto answered = [](size_t count) { return PumpUntil([count] { return ReplyWindow::Codes().size() >= count; }); };

    // A request while the plan's snapshot runs is ignored, and answered so at once.
    theApp.RunForwardedCommandLine(snapshot, reply.handle);
    // The test pumps no messages between the two calls, so the first job's result has not been
    // handled and its plan still counts as running.
    theApp.RunForwardedCommandLine(snapshot, reply.handle);
    EXPECT_EQ(theApp.activityLog.back().message, L"Snapshot already in progress for this plan - request ignored.");
    ASSERT_TRUE(answered(2));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(ReplyWindow::Codes(), (std::vector<int>{1, 0}));  // ignored, then the first one created
    ASSERT_EQ(Doc()->plan.snapshots.size(), 1u);

    struct Row {
        const char* name;
        CString command;
        int code;
    } rows[] = {
        {"nothing changed", snapshot, 0},
        {"the job fails", L"tervane.exe /silent /snapshot \"" + broken.definitionPath + L"\"", 1},
        {"no such definition", L"tervane.exe /silent /snapshot \"" + fixture.temp / L"none.zbd.json" + L"\"", 1},
        {"a missing argument", L"tervane.exe /silent /snapshot \"\"", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared before the command runs, since an answer may be posted during the call itself
        // and the wait below counts from zero.
        ReplyWindow::Codes().clear();
        theApp.RunForwardedCommandLine(row.command, reply.handle);
        ASSERT_TRUE(answered(1));
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(ReplyWindow::Codes(), std::vector<int>{row.code});
        EXPECT_EQ(theApp.exitCode, 0);
        // Rows that start no job must not leave a reply waiting either; a leftover could be
        // answered with the outcome of some later snapshot.
        EXPECT_TRUE(theApp.forwardedSnapshotReplies.empty());
    }
    std::vector<SnapshotSummary> snapshots;
    CString error;
    // Asks the plan's repository instead of the open document, because later rows name other
    // definitions. One snapshot is right: the ignored request and the run without changes added
    // none.
    ASSERT_TRUE(ListSnapshots(fixture.plan, snapshots, error));
    EXPECT_EQ(snapshots.size(), 1u);
}

TEST_F(SnapshotJobTest, DeferredExitClosesAfterTheLastRunningPlan) {
    HWND frame = theApp.GetMainFrame()->m_hWnd;
    MSG msg;
    // Removes close requests left over from earlier, which would otherwise be taken for the one
    // this test waits for.
    while (::PeekMessageW(&msg, frame, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {}
    theApp.snapshotJobs.runningPlans = {planId, L"OTHER-PLAN"};
    theApp.exitWhenIdle = true;
    // Ends one of the two running plans, so the deferred exit has to keep waiting for the other.
    theApp.OnSnapshotFinished(Unchanged(Result(true)));
    EXPECT_FALSE(::PeekMessageW(&msg, frame, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "another plan still runs";
    SnapshotJobResult other = Unchanged(Result(true));
    other.planId = L"OTHER-PLAN";
    theApp.OnSnapshotFinished(other);
    // Taken off the queue here: the test program's frame stays.
    EXPECT_TRUE(::PeekMessageW(&msg, frame, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_TRUE(theApp.snapshotJobs.runningPlans.empty());
    theApp.exitWhenIdle = false;  // the next scheduler tick would close the frame
}

// Mend: the empty start-up document is refused before anything is saved.
TEST_F(SnapshotJobTest, NoPlanOpenIsRefusedWithoutSaving) {
    CZelborinDoc empty;
    ASSERT_TRUE(empty.OnNewDocument());
    const size_t from = theApp.activityLog.size();
    EXPECT_FALSE(theApp.StartSnapshot(&empty, CString(), true));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first, L"No backup plan is open. Open or create a backup plan before creating a snapshot.");
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONINFORMATION));
    // This refusal is shown in the box alone, unlike the one for a plan already running, which
    // also writes a log line.
    EXPECT_TRUE(LogSince(from).empty());
    EXPECT_TRUE(empty.plan.definitionPath.IsEmpty());
    EXPECT_FALSE(theApp.busy);
    EXPECT_TRUE(theApp.snapshotJobs.runningPlans.empty());
}

TEST_F(SnapshotJobTest, SecondRequestWhileThePlanRunsIsIgnored) {
    FixturePlan fixture;
    fixture.Write(L"a.txt", "a");
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitIdle());
    // Marks the plan as running by hand, with no job behind it. No finished handler will take the
    // mark out again, so the test clears it at the end.
    theApp.snapshotJobs.runningPlans = {Doc()->plan.planId};
    const size_t from = theApp.activityLog.size();
    EXPECT_FALSE(theApp.StartSnapshot(Doc(), CString(), true));
    EXPECT_EQ(theApp.activityLog.back().message, L"Snapshot already in progress for this plan - request ignored.");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].first,
              L"A snapshot for this plan is already running. Wait for it to finish before starting another.");
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONINFORMATION));
    // From the command line: the log line only.
    EXPECT_FALSE(theApp.StartSnapshot(Doc(), L"cli", false));
    EXPECT_EQ(theApp.activityLog.back().message, L"Snapshot already in progress for this plan - request ignored.");
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(FindLog(L"Snapshot requested.", from), -1);
    theApp.snapshotJobs.runningPlans.clear();
}

TEST_F(SnapshotJobTest, SnapshotOfTheOpenPlanEndToEnd) {
    FixturePlan fixture;
    fixture.Write(L"a.txt", "alpha");
    fixture.Write(L"d\\b.txt", "beta");
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitIdle());
    CZelborinDoc* doc = Doc();
    const size_t from = theApp.activityLog.size();

    // The `false` holds back message boxes but does not make the job unattended: it still takes
    // the busy state and the status line, and its result is worded like a manual one.
    ASSERT_TRUE(theApp.StartSnapshot(doc, L"first", false));
    EXPECT_TRUE(theApp.busy);
    EXPECT_EQ(theApp.statusText, L"Creating snapshot...");
    // Checked before any message is pumped: the plan must be marked by the time `StartSnapshot`
    // returns, or a second request could slip in.
    EXPECT_EQ(theApp.snapshotJobs.runningPlans.count(doc->plan.planId), 1u);
    ASSERT_TRUE(WaitIdle());

    EXPECT_EQ(FindLog(L"Snapshot requested.", from) >= 0, true);
    // Searched for instead of read from the log's end, because the reload that follows a new
    // snapshot may log lines after it. The run without changes below can use `back()`, as it
    // causes no reload.
    const int finished = FindLog(L"Snapshot finished: first, 2 file(s), 1 folder(s), 2 stored object(s).", from);
    ASSERT_GE(finished, 0) << "log: " << ::testing::PrintToString(LogSince(from));
    EXPECT_EQ(theApp.activityLog[finished].level, LogLevel::Success);
    EXPECT_FALSE(theApp.busy);
    // The document has reloaded its list and shows the new snapshot.
    ASSERT_EQ(doc->plan.snapshots.size(), 1u);
    const CString id = doc->plan.snapshots[0].id;
    EXPECT_EQ(doc->plan.currentSnapshotId, id);
    EXPECT_EQ(doc->plan.snapshots[0].label, L"first");
    EXPECT_TRUE(PathExists(fixture.SnapshotFolder(id) + L"\\manifest.json"));
    ASSERT_FALSE(theApp.catalog.entries.empty());
    EXPECT_EQ(theApp.catalog.entries.front().recentActivity, (std::vector<int32_t>{2}));

    // Nothing changed: no new snapshot and no reload.
    const size_t again = theApp.activityLog.size();
    ASSERT_TRUE(theApp.StartSnapshot(doc, CString(), false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(theApp.activityLog.back().message, L"No changes detected since the previous snapshot.");
    for (const CString& line : LogSince(again)) EXPECT_EQ(line.Find(L"Requesting catalog"), -1) << line.GetString();
    EXPECT_EQ(doc->plan.snapshots.size(), 1u);
}

TEST_F(SnapshotJobTest, CreateSnapshotCommandAsksForTheName) {
    FixturePlan fixture;
    fixture.Write(L"a.txt", "alpha");
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitIdle());
    HWND frame = theApp.GetMainFrame()->m_hWnd;

    // Cancel: nothing starts.
    ActOnDialog(L"Create Snapshot", [](HWND dialog) { Click(dialog, IDCANCEL); });
    ::SendMessageW(frame, WM_COMMAND, ID_BACKUP_CREATE_SNAPSHOT, 0);
    EXPECT_TRUE(PendingDialogAction().ran);
    EXPECT_EQ(theApp.activityLog.back().message, L"Snapshot cancelled.");
    EXPECT_FALSE(theApp.busy);
    EXPECT_TRUE(theApp.snapshotJobs.runningPlans.empty());

    // OK: the pre-filled local time is replaced by a name, trimmed.
    CString prefilled;
    // Registered before the command is sent, since `SendMessageW` returns only after the modal
    // dialog has closed. That also keeps the captured reference valid while the action runs.
    ActOnDialog(L"Create Snapshot", [&prefilled](HWND dialog) {
        prefilled = ItemText(dialog, 1009);
        ::SetDlgItemTextW(dialog, 1009, L"  before the refactor \t");
        Click(dialog, IDOK);
    });
    ::SendMessageW(frame, WM_COMMAND, ID_BACKUP_CREATE_SNAPSHOT, 0);
    ASSERT_TRUE(PendingDialogAction().ran);
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // Only the date and the space after it are compared, 10 + 1 characters, because the minute may
    // change between the dialog and this check. The length of 16 then leaves 5 characters for the
    // time.
    EXPECT_EQ(prefilled.Left(11), FormatString(L"%04u-%02u-%02u ", now.wYear, now.wMonth, now.wDay));
    EXPECT_EQ(prefilled.GetLength(), 16);
    ASSERT_TRUE(WaitIdle());
    bool named = false;
    // The compared text is exactly 40 characters long: 19 for the opening words, 19 for the
    // trimmed name and 2 for the comma and space. Blanks left around the name would break the
    // match.
    for (const CString& line : LogSince(0)) named = named || line.Left(40) == L"Snapshot finished: before the refactor, ";
    EXPECT_TRUE(named);
    ASSERT_EQ(Doc()->plan.snapshots.size(), 1u);
    EXPECT_EQ(Doc()->plan.snapshots[0].label, L"before the refactor");
}
