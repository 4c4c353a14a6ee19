// Plan summaries as the read-queue job finds them on disk, and the card states built from a
// catalog entry, the cached summary and the live marks.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/SnapshotCreate.h"
#include "tests/common/TestSupport.h"
#include "views/plans/PlanSummary.h"

namespace {

// A message-only window that receives the posted results.
class ResultSink {
public:
    // STATIC is a class the system registers itself, so no window class is needed. The window
    // belongs to the test's thread, whose queue Take() reads, so create and use a sink on one
    // thread.
    ResultSink() { window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    ~ResultSink() {
        // A waiting message holds a result as a raw pointer, and destroying the window would drop
        // the message without deleting it. Draining first hands each one to a unique_ptr that
        // frees it.
        while (std::unique_ptr<PlanSummaryResult> left = Take()) {}
        ::DestroyWindow(window);
    }
    // The next posted summary, or null when none is waiting.
    std::unique_ptr<PlanSummaryResult> Take() {
        MSG msg;
        // Both filter bounds are the same message, so nothing else in the queue is touched.
        // Peeking never waits: a result has to be posted before the call, which holds here because
        // the tests run the job on their own thread.
        if (!::PeekMessageW(&msg, window, WM_JOB_RESULT, WM_JOB_RESULT, PM_REMOVE)) return nullptr;
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(JobResultKind::PlanSummaryReady));
        // Ownership passes from the message to the caller here. PM_REMOVE has already taken the
        // message out, so the pointer cannot be wrapped twice.
        return std::unique_ptr<PlanSummaryResult>(reinterpret_cast<PlanSummaryResult*>(msg.lParam));
    }
    HWND window = nullptr;
};

// A plan over "src" with its definition in "repo"; Snapshot(n) adds n files and snapshots.
struct SummaryPlan {
    TempFolder temp;
    BackupPlan plan;
    // Files written so far over all Snapshot() calls; it gives each new file its own name and
    // size.
    int written = 0;

    explicit SummaryPlan(bool withRoot = true) {
        plan.Reset(temp / L"repo\\Plan.zbd.json", temp / L"repo");
        plan.planId = L"11111111-2222-3333-4444-555555555555";
        plan.name = L"Summary Plan";
        if (withRoot) {
            MakeFolders(temp / L"src");
            plan.watchedRoots.push_back({L"root-01", L"Source", temp / L"src", true});
        }
        CString error;
        // A job carries only the path of the definition, so the plan must be on disk before
        // LoadPlanSummary can find it.
        EXPECT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    }
    // Pass at least one new file, since a snapshot reported as unchanged fails the check below. A
    // failed ASSERT leaves only this helper, not the calling test.
    void Snapshot(int newFiles) {
        // The numbering goes on where the last call stopped: Snapshot(1) writes f000.txt with 1
        // byte, then Snapshot(2) writes f001.txt with 2 bytes and f002.txt with 3.
        for (int i = 0; i < newFiles; ++i, ++written)
            WriteBytes(temp / FormatString(L"src\\f%03d.txt", written).GetString(), std::string(1 + written, 'x'));
        SnapshotCreateResult result;
        CString error;
        ASSERT_TRUE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error)) << error.GetString();
        ASSERT_FALSE(result.unchanged);
    }
    PlanSummaryJob Job(HWND window) const {
        PlanSummaryJob job;
        job.planKey = plan.planId;
        job.definitionPath = plan.definitionPath;
        // A fixed marker that the job must hand back unchanged in its result.
        job.generation = 7;
        job.window = window;
        return job;
    }
};

// The flag is shared between the job and its owner; true gives a job that is already cancelled
// when it starts.
CancelToken Token(bool set = false) { return std::make_shared<std::atomic<bool>>(set); }

// A catalog entry in memory only, with nothing on disk behind its paths. Its schedule keeps the
// defaults, which a card shows as having no schedule.
PlanCatalogEntry Entry(const wchar_t* name, std::vector<int32_t> activity = {}) {
    PlanCatalogEntry entry;
    entry.planId = L"plan-a";
    entry.name = name;
    entry.definitionPath = L"C:\\plans\\a\\a.zbd.json";
    entry.watchedRoots.push_back({L"root-01", L"Docs", L"C:\\data\\docs", true});
    entry.recentActivity = std::move(activity);
    return entry;
}

}  // namespace

TEST(PlanSummary, JobReportsMissingReadyAndNeverRun) {
    ResultSink sink;
    SummaryPlan twelve;
    // The total is 1 + 2 + ... + 12 = 78 files, the count expected in the last run line. Only ten
    // bars are kept, so the activity starts at snapshot 3.
    for (int k = 1; k <= 12; ++k) twelve.Snapshot(k);  // snapshot k adds k files: k changed
    SummaryPlan none;
    SummaryPlan missing;
    // Only the definition goes; the constructor has to save it first, so that the plan and its
    // folders are otherwise like the others.
    ASSERT_TRUE(::DeleteFileW(missing.plan.definitionPath));
    SummaryPlan rootless(false);

    struct Case {
        const char* name;
        const SummaryPlan* plan;
        bool hasSnapshots, missing;
        const wchar_t* title;
        // Held as a CString because some rows build it at run time from their temporary folder,
        // while the other texts are literals.
        CString folderLine;
        const wchar_t* lastRun;
        const wchar_t* status;
        COLORREF color;
        std::vector<int> activity;
    };
    const Case cases[] = {
        {"missing definition", &missing, false, true, L"", L"", L"Last run: -", L"Missing", RGB(198, 122, 71), {}},
        {"twelve snapshots", &twelve, true, false, L"Summary Plan", twelve.temp / L"src", L"Last run: 78 files, 0 dirs",
         L"Ready", RGB(80, 166, 110), {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"no snapshot", &none, false, false, L"Summary Plan", none.temp / L"src", L"Last run: Never", L"Never Run",
         RGB(136, 149, 165), {}},
        {"no source folder", &rootless, false, false, L"Summary Plan", L"No source folders", L"Last run: Never",
         L"Never Run", RGB(136, 149, 165), {}},
    };
    for (const Case& c : cases) {
        LoadPlanSummary(c.plan->Job(sink.window), Token());
        // The job ran to its end in the line above, so its result is already waiting. The ASSERT
        // stops the test on null, as the checks below dereference it.
        const std::unique_ptr<PlanSummaryResult> result = sink.Take();
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(result->generation, 7) << c.name;
        EXPECT_EQ(result->planKey, c.plan->plan.planId) << c.name;
        // Loaded is true even for the missing definition: it says that the job has an answer, not
        // that a plan was found.
        EXPECT_TRUE(result->loaded) << c.name;
        EXPECT_EQ(result->hasSnapshots, c.hasSnapshots) << c.name;
        EXPECT_EQ(result->missing, c.missing) << c.name;
        EXPECT_EQ(result->title, c.title) << c.name;
        EXPECT_EQ(result->folderLine, c.folderLine) << c.name;
        EXPECT_EQ(result->lastRunText, c.lastRun) << c.name;
        EXPECT_EQ(result->statusText, c.status) << c.name;
        EXPECT_EQ(result->statusColor, c.color) << c.name;
        EXPECT_EQ(result->activity, c.activity) << c.name;
        EXPECT_EQ(sink.Take(), nullptr) << c.name << ": one result per job";
    }
}

TEST(PlanSummary, CancelledJobPostsNothingAndAGoneWindowFreesTheResult) {
    ResultSink sink;
    SummaryPlan plan;
    // The token is set before the job starts, so even a readable plan must give no message.
    LoadPlanSummary(plan.Job(sink.window), Token(true));
    EXPECT_EQ(sink.Take(), nullptr);

    // Reports its own deletion. The base destructor is virtual, so deleting through a
    // PlanSummaryResult pointer still runs this one and sets the flag.
    struct Counted : PlanSummaryResult {
        bool* freed;
        explicit Counted(bool* f) : freed(f) {}
        ~Counted() override { *freed = true; }
    };
    bool freed = false;
    // Creating and then destroying a window gives a handle that was valid once, as when a view
    // closes while its job is still running.
    HWND gone = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ::DestroyWindow(gone);
    // The function owns the result whether or not the post succeeds. After false the caller must
    // not delete it, or it would be freed twice.
    EXPECT_FALSE(PostPlanSummaryResult(gone, new Counted(&freed)));
    EXPECT_TRUE(freed);
}

TEST(PlanSummary, ListingOfTheNewestTenOldestFirstWithNegativeCountsAsZero) {
    // The input runs 4, -2, 9 from newest to oldest; reversed and with the negative raised to zero
    // it becomes 9, 0, 4. Fewer than ten snapshots give fewer bars, with no padding.
    std::vector<SnapshotSummary> snapshots(3);  // newest first
    snapshots[0].id = L"2026-01-03T00-00-00.000Z";
    snapshots[0].changed = 4;
    snapshots[1].changed = -2;
    snapshots[2].changed = 9;
    PlanSummaryResult result;
    FillSummaryFromListing(result, true, snapshots);
    EXPECT_EQ(result.activity, (std::vector<int>{9, 0, 4}));
    EXPECT_EQ(result.lastRunText, L"Last run: 2026-01-03T00-00-00.000Z") << "the id when the counts text is empty";

    // The same three snapshots are passed again, so this shows that the success flag decides and
    // the list is then ignored.
    PlanSummaryResult failed;
    FillSummaryFromListing(failed, false, snapshots);
    EXPECT_EQ(failed.statusText, L"Never Run") << "a failed listing counts as no snapshot";
    EXPECT_FALSE(failed.hasSnapshots);
}

TEST(PlanCardState, OverlaysQueuedAndSnapshottingOverRunningOverTheSummary) {
    PlanCardDetails ready;
    ready.title = L"Summary title";
    ready.lastRunText = L"Last run: 3 files, 1 dirs";
    ready.statusText = L"Ready";
    ready.statusColor = RGB(80, 166, 110);
    ready.activity = {1, 2};
    PlanCardDetails missing;
    missing.lastRunText = L"Last run: -";
    missing.statusText = L"Missing";
    missing.statusColor = RGB(198, 122, 71);

    // The marks are sets of plan keys; "plan-a" is the id that Entry() gives, so marked applies to
    // each card built below.
    const std::set<CString> none, marked = {L"plan-a"};
    struct Case {
        const char* name;
        // Null stands for a plan whose summary has not been loaded yet.
        const PlanCardDetails* cached;
        bool running;
        const std::set<CString>* queued;
        const std::set<CString>* snapshotting;
        const wchar_t* status;
        COLORREF color;
    };
    const Case cases[] = {
        {"summary", &ready, false, &none, &none, L"Ready", RGB(80, 166, 110)},
        {"running schedule over the summary", &ready, true, &none, &none, L"Running", RGB(212, 56, 56)},
        {"missing is never replaced by running", &missing, true, &none, &none, L"Missing", RGB(198, 122, 71)},
        {"queued over running", &ready, true, &marked, &none, L"Queued", RGB(112, 126, 154)},
        {"snapshotting over queued", &ready, true, &marked, &marked, L"Snapshotting", RGB(80, 130, 200)},
        {"no summary yet", nullptr, false, &none, &none, L"Idle", RGB(136, 149, 165)},
        {"no summary, running", nullptr, true, &none, &none, L"Running", RGB(212, 56, 56)},
    };
    for (const Case& c : cases) {
        PlanCatalogEntry entry = Entry(L"Catalog title");
        entry.schedule.exists = true;
        // The schedule exists in each row and only its run state varies, so a paused schedule is
        // seen to leave the summary's status alone.
        entry.schedule.runState = c.running ? ScheduleRunState::Running : ScheduleRunState::Paused;
        const PlanCard card = BuildPlanCard(entry, c.cached, *c.queued, *c.snapshotting);
        EXPECT_EQ(card.statusText, c.status) << c.name;
        EXPECT_EQ(card.statusColor, c.color) << c.name;
        EXPECT_EQ(card.key, L"plan-a") << c.name;
        EXPECT_TRUE(card.hasSchedule) << c.name;
        EXPECT_EQ(card.schedule, entry.schedule) << c.name;
    }
}

TEST(PlanCardState, CardTakesCachedDetailsOrCatalogPlaceholders) {
    PlanCardDetails missing;  // a missing definition keeps the catalog's title and folder
    missing.lastRunText = L"Last run: -";
    missing.statusText = L"Missing";
    // The cached title and folder line are empty, which makes the card fall back to the catalog
    // for these two while it still takes the cached last run text.
    PlanCard card = BuildPlanCard(Entry(L"Catalog title"), &missing, {}, {});
    EXPECT_EQ(card.title, L"Catalog title");
    EXPECT_EQ(card.folderLine, L"C:\\data\\docs");
    EXPECT_EQ(card.lastRunText, L"Last run: -");
    EXPECT_FALSE(card.hasSchedule);

    // Once the cached fields have text they win over the catalog, as after a rename the catalog
    // has not caught up with.
    PlanCardDetails renamed = missing;
    renamed.title = L"Renamed";
    renamed.folderLine = L"D:\\elsewhere";
    card = BuildPlanCard(Entry(L"Catalog title"), &renamed, {}, {});
    EXPECT_EQ(card.title, L"Renamed");
    EXPECT_EQ(card.folderLine, L"D:\\elsewhere");

    // Without a summary the bars come from the catalog's recent activity. An empty history becomes
    // ten zeros, but a history of three stays three long.
    card = BuildPlanCard(Entry(L"Never summarised"), nullptr, {}, {});
    EXPECT_EQ(card.lastRunText, L"Last run: -");
    EXPECT_EQ(card.activity, std::vector<int>(10, 0)) << "ten flat bars";
    card = BuildPlanCard(Entry(L"With history", {3, 0, 5}), nullptr, {}, {});
    EXPECT_EQ(card.activity, (std::vector<int>{3, 0, 5}));

    // The folder line tries the root's path, then its label, then a fixed text. Entry() sets both
    // path and label, and the path was shown above.
    PlanCatalogEntry noRoots = Entry(L"Empty");
    noRoots.watchedRoots.clear();
    EXPECT_EQ(BuildPlanCard(noRoots, nullptr, {}, {}).folderLine, L"No source folders");
    noRoots.watchedRoots.push_back({L"root-01", L"Named only", L"", true});
    EXPECT_EQ(BuildPlanCard(noRoots, nullptr, {}, {}).folderLine, L"Named only");

    PlanCatalogEntry byPath = Entry(L"No id");
    // With no id the definition path serves as the key, so such a plan can still be told apart in
    // the mark sets.
    byPath.planId.Empty();
    EXPECT_EQ(GetPlanKey(byPath), L"C:\\plans\\a\\a.zbd.json");
}
