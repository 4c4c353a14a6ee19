// The watchers' change filter and the watcher threads on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/Debounce.h"
#include "app/FileWatcher.h"
#include "engine/Paths.h"
#include "tests/common/TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Builds a plan with a single watched root. The id has to stay PLAN-1, the one under which the
// tests start the watcher and the probe keeps its debounce record. Passing the same folder as root
// and repository puts the .tervane data folder inside the watched tree.
BackupPlan PlanOver(const CString& root, const CString& repositoryFolder, const wchar_t* include,
                    const wchar_t* exclude) {
    BackupPlan plan;
    plan.Reset(JoinPath(repositoryFolder, L"Plan.zbd.json"), repositoryFolder);
    plan.planId = L"PLAN-1";
    plan.name = L"Plan";
    plan.includePatterns = include;
    plan.excludePatterns = exclude;
    plan.watchedRoots.push_back({L"root-01", L"Source", root, true});
    return plan;
}

}  // namespace

TEST(WatchPaths, SameOrInsideFolder) {
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
        bool inside;
    } cases[] = {
        {L"C:\\Work\\Repo\\.tervane", L"c:\\work\\repo\\.tervane", true},
        {L"C:\\Work\\Repo\\.tervane\\objects\\ab\\cd", L"C:\\Work\\Repo\\.tervane\\", true},
        {L"\\\\?\\C:\\Work\\Repo\\.tervane\\x", L"C:/Work/Repo/.tervane", true},
        {L"C:\\Work\\Repo\\.tervanex\\x", L"C:\\Work\\Repo\\.tervane", false},
        {L"C:\\Work\\Repo", L"C:\\Work\\Repo\\.tervane", false},
        {L"", L"C:\\Work", false},
        {L"C:\\Work", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSameOrInsideFolder(c.path, c.folder), c.inside) << CString(c.path).GetString();
}

TEST(WatchPaths, ChangeFilterSeesPathsAsTheScanDoes) {
    TempFolder temp;
    const CString root = temp / L"src";
    // The folder has to exist on disk for its row below: by name alone, newdir matches no include
    // pattern, just like a.png.
    ASSERT_TRUE(MakeFolders(root + L"\\newdir"));
    // The repository lives inside the watched root, as many real plans have it.
    const BackupPlan plan = PlanOver(root, root, L"*.txt;*.md", L"*.tmp;node_modules;build\\out");
    const ChangeFilter filter(plan);
    // Names are relative to the root, as a change notification delivers them. The removed flag
    // marks items that can no longer be looked up on disk, so their rows have to be decided by
    // name.
    const struct {
        const wchar_t* name;
        bool removed;
        bool relevant;
    } cases[] = {
        {L"a.txt", false, true},
        {L"docs\\readme.md", false, true},
        {L"a.png", false, false},                                 // no include pattern
        {L"a.tmp", false, false},                                 // excluded file
        {L"newdir", false, true},                                 // a folder skips the include test
        {L"node_modules\\pkg\\index.txt", false, false},          // inside an excluded folder
        {L"src\\node_modules\\deep\\x.txt", false, false},        // an excluded folder further down
        {L"build\\out\\log.txt", false, false},                   // excluded by a path pattern
        {L"build\\output.txt", false, true},
        {L".tervane", false, false},                              // the repository data folder itself
        {L".tervane\\objects\\ab\\abcdef", false, false},
        {L".TERVANE\\snapshots\\x\\manifest.json", false, false},
        {L"gone.txt", true, true},                                // a deleted included file
        {L"gone.tmp", true, false},                               // a deleted excluded file
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter.IsRelevant(root, c.name, c.removed), c.relevant) << CString(c.name).GetString();
}

TEST(WatchPaths, DriveRootStillKnowsItsRepositoryDataFolder) {
    // A drive root already ends in a backslash, unlike other folders, so joining .tervane to it
    // must not lose or double the separator. The include pattern takes everything and the exclude
    // list is empty, which leaves the data folder rule as the reason for the first false.
    const BackupPlan plan = PlanOver(L"D:\\", L"D:\\", L"*.*", L"");
    const ChangeFilter filter(plan);
    EXPECT_FALSE(filter.IsRelevant(L"D:\\", L".tervane\\objects\\ab\\abcdef", true));
    EXPECT_TRUE(filter.IsRelevant(L"D:\\", L"notes.txt", true));
}

namespace {

// Counts the watcher's reports and feeds them into a debounce tracker the way the UI
// thread's FileChanged handler does.
class WatcherProbe {
public:
    // The callback holds a bare pointer to the probe and runs while the test thread reads the
    // counters, hence the lock. The watcher must be stopped before the probe goes away; TearDown
    // sees to that.
    FileChangeCallback Callback() {
        return [this](const CString&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_reports;
            // Decide reads the same GetTickCount clock; mixing in another clock would make the
            // elapsed times meaningless.
            m_tracker.RecordChange(L"PLAN-1", GetTickCount());
        };
    }
    RootLostCallback LostCallback() {
        return [this](const CString&, const CString& path) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lost.push_back(path);
        };
    }
    int Reports() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // Returns a copy made under the lock, so a test can walk the list while the watcher may still
    // append to it.
    std::vector<CString> Lost() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lost;
    }
    // Polls without holding m_mutex, since Reports locks it itself and a std::mutex cannot be
    // locked twice by one thread.
    bool WaitForReports(int atLeast, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Reports() >= atLeast) return true;
            std::this_thread::sleep_for(20ms);
        }
        // One last look after the limit, for a report that came in during the final sleep.
        return Reports() >= atLeast;
    }
    // Not a plain query: a true answer uses up the burst and starts the cooldown, so asking again
    // straight away gives false.
    bool Decide() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tracker.TakeDueDecision(L"PLAN-1", GetTickCount());
    }
    void SetTimes(int64_t quiet, int64_t maxWait, int64_t cooldown) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tracker.SetTimes(quiet, maxWait, cooldown);
    }

private:
    std::mutex m_mutex;
    int m_reports = 0;
    DebounceTracker m_tracker;
    std::vector<CString> m_lost;
};

class WatcherTest : public ::testing::Test {
protected:
    TempFolder temp;
    CString root;
    WatcherProbe probe;

    // Folders and files are made before watching starts, so their creation is not counted as a
    // change. keep.txt and keep.tmp give the tests one included and one excluded file to change or
    // delete.
    void SetUp() override {
        root = temp / L"src";
        ASSERT_TRUE(MakeFolders(root + L"\\node_modules\\pkg"));
        ASSERT_TRUE(MakeFolders(root + L"\\.tervane\\objects\\ab"));
        ASSERT_TRUE(WriteBytes(root + L"\\keep.txt", "keep"));
        ASSERT_TRUE(WriteBytes(root + L"\\keep.tmp", "keep"));
    }
    // The registry is a singleton and outlives the test. A watcher left running would call into a
    // destroyed probe, so it is stopped here, before the fixture's members are destroyed.
    void TearDown() override { FileChangeWatcherRegistry::Instance().StopAll(); }

    void StartWatching(const BackupPlan& plan) {
        FileChangeWatcherRegistry::Instance().Start(L"PLAN-1", plan, probe.Callback(), probe.LostCallback());
        // The thread's reads are armed before the test writes.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!FileChangeWatcherRegistry::Instance().IsArmed(L"PLAN-1") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        // The loop above also ends on its time limit, so the armed state is checked once more.
        ASSERT_TRUE(FileChangeWatcherRegistry::Instance().IsArmed(L"PLAN-1"));
    }
    void Write(const wchar_t* relative, const std::string& bytes) {
        ASSERT_TRUE(WriteBytes(JoinPath(root, relative), bytes));
    }
};

// Kernel plus user time of the whole process, which includes the watcher thread. A FILETIME counts
// 100 ns units in two 32-bit halves; 5,000,000 units divided by 1e7 are 0.5 seconds.
double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace

TEST_F(WatcherTest, OneBurstOfWritesGivesOneSnapshotDecision) {
    // A quiet time of one second keeps the test short, while the three-minute cooldown far
    // outlasts the second polling loop below.
    probe.SetTimes(1000, 600000, 180000);
    StartWatching(PlanOver(root, root, L"*.txt", L"*.tmp;node_modules"));
    // Eight files written five times over, with a different length for each write, so a rewrite
    // changes the size as well as the time.
    for (int i = 0; i < 40; ++i) Write(FormatString(L"burst\\file%02d.txt", i % 8).GetString(), std::string(100 + i, 'x'));
    ASSERT_TRUE(probe.WaitForReports(1, 60s)) << "no report for a burst of writes";
    // A completed read reports at most once, however many records it holds: each write gives at
    // most three records (create, size, last write), so a loaded machine still stays below that.
    EXPECT_LE(probe.Reports(), 3 * 40);

    // One decision once the burst has been quiet for a second, and none after it (the cooldown).
    int decisions = 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (decisions == 0 && std::chrono::steady_clock::now() < end) {
        if (probe.Decide()) ++decisions;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(decisions, 1);
    // Twenty rounds of 50 ms last at least the one-second quiet time, so a straggling report has a
    // chance to settle and would show up as a second decision if the cooldown did not hold it.
    for (int i = 0; i < 20; ++i) {
        if (probe.Decide()) ++decisions;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(decisions, 1);
}

TEST_F(WatcherTest, OwnRepositoryWritesAndExcludedItemsDoNotReport) {
    StartWatching(PlanOver(root, root, L"*.txt", L"*.tmp;node_modules"));
    Write(L".tervane\\objects\\ab\\abcdef0123", "object");
    Write(L".tervane\\snapshots\\2026-01-05T10-00-00.000Z\\manifest.json", "{}");
    Write(L"keep.tmp", "changed");
    Write(L"other.tmp", "new");
    Write(L"node_modules\\pkg\\index.txt", "included name, excluded folder");
    Write(L"node_modules\\pkg\\deeper\\more.txt", "deeper");
    Write(L"picture.png", "not included");
    // Silence can only be shown by waiting. The write to keep.txt afterwards is the counterpart:
    // it proves that the watcher was alive and the zero came from the filter.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(probe.Reports(), 0);

    Write(L"keep.txt", "changed");
    EXPECT_TRUE(probe.WaitForReports(1, 60s)) << "an included file's write did not report";
}

TEST_F(WatcherTest, DeletedIncludedFileReportsAndDeletedExcludedFileDoesNot) {
    StartWatching(PlanOver(root, temp / L"repo", L"*.txt", L"*.tmp"));
    // The excluded file goes first, while the count is still zero; after a report for keep.txt,
    // this check could no longer tell the two apart. Both files are gone when their notices are
    // handled, so the names decide.
    ASSERT_TRUE(DeleteFileW(JoinPath(root, L"keep.tmp")));
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(probe.Reports(), 0);
    ASSERT_TRUE(DeleteFileW(JoinPath(root, L"keep.txt")));
    EXPECT_TRUE(probe.WaitForReports(1, 60s));
}

TEST_F(WatcherTest, LostRootsAreDroppedAndTheOthersStillReport) {
    const CString renamed = temp / L"renamed";
    const CString deleted = temp / L"deleted";
    ASSERT_TRUE(WriteBytes(renamed + L"\\a.txt", "a"));
    ASSERT_TRUE(WriteBytes(deleted + L"\\a.txt", "a"));
    BackupPlan plan = PlanOver(root, temp / L"repo", L"*.txt", L"");
    plan.watchedRoots.push_back({L"root-02", L"Renamed", renamed, true});
    plan.watchedRoots.push_back({L"root-03", L"Deleted", deleted, true});
    StartWatching(plan);

    // Roots are lost in two ways: this one is deleted, the other is renamed while its open handle
    // stays valid. The rename needs the extra write below to come to light.
    RemoveTree(deleted);
    // A folder that a handle still holds may stay behind as delete-pending until it is let go.
    if (PathExists(deleted)) RemoveDirectoryW(deleted);
    const CString movedAway = temp / L"moved-away";
    ASSERT_TRUE(MoveFileW(renamed, movedAway));
    // The renamed folder's handle still sees writes; the first one shows that the root is gone.
    ASSERT_TRUE(WriteBytes(movedAway + L"\\b.txt", "b"));
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (probe.Lost().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    // Leaves time for a further loss to arrive before the list is copied, because the later checks
    // compare against that copy.
    std::this_thread::sleep_for(500ms);
    const std::vector<CString> lost = probe.Lost();
    ASSERT_FALSE(lost.empty()) << "the renamed root was not given up";
    // The loss is reported with the path the plan knows, not the new name. The renamed root must
    // be there exactly once, while the deleted one may not have been reported yet.
    EXPECT_EQ(std::count(lost.begin(), lost.end(), renamed), 1);
    EXPECT_LE(std::count(lost.begin(), lost.end(), deleted), 1);

    // No more reports from the lost roots, and no spinning on them: a watcher that kept
    // waiting on a dead read would burn a core here.
    const int reportsAfterLoss = probe.Reports();
    const double cpuBefore = ProcessCpuSeconds();
    ASSERT_TRUE(WriteBytes(movedAway + L"\\c.txt", "c"));
    std::this_thread::sleep_for(2000ms);
    // A thread spinning through the two-second sleep would use about two seconds of processor
    // time; half a second leaves room for ordinary work.
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5);
    EXPECT_EQ(probe.Reports(), reportsAfterLoss) << "a lost root keeps reporting";
    EXPECT_EQ(probe.Lost().size(), lost.size()) << "a lost root was reported twice";

    Write(L"keep.txt", "changed after the other roots went away");
    EXPECT_TRUE(probe.WaitForReports(reportsAfterLoss + 1, 60s)) << "the remaining root stopped reporting";
    // Losing some roots must not end the plan's watch as long as one is left.
    EXPECT_TRUE(FileChangeWatcherRegistry::Instance().IsRegistered(L"PLAN-1"));
}

TEST_F(WatcherTest, StopEndsTheThreadAndNothingReportsAfterwards) {
    StartWatching(PlanOver(root, temp / L"repo", L"*.txt", L""));
    FileChangeWatcherRegistry::Instance().Stop(L"PLAN-1");
    EXPECT_FALSE(FileChangeWatcherRegistry::Instance().IsRegistered(L"PLAN-1"));
    Write(L"keep.txt", "after stop");
    // No event can signal that nothing happened, so the test gives a late report 700 ms to appear.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(probe.Reports(), 0);
}

TEST(Watcher, PlanWithoutOpenableRootsEndsQuietly) {
    TempFolder temp;
    BackupPlan plan = PlanOver(temp / L"missing", temp / L"repo", L"*.*", L"");
    int reports = 0;
    // The stop flag stays false and the event is never set, so the call can return only because no
    // root could be opened. It runs on the test's own thread, where a wait would hang the test.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Returns at once: nothing could be watched.
    WatchPlanFolders(L"PLAN-1", plan, [&](const CString&) { ++reports; }, stop, event);
    CloseHandle(event);
    EXPECT_EQ(reports, 0);
}
