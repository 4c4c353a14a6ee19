// The history of one file across a plan's snapshots: the marks, the presence lines and
// dots that show them, the compact index they come from, and the read-queue task that
// builds it from the manifests on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "tests/engine/SnapshotFixture.h"
#include "tests/timeline/TimelineFixture.h"
#include "views/timeline/FileHistory.h"
#include "views/timeline/TimelineTheme.h"

using namespace tltest;

namespace {

SnapshotEntry Entry(const wchar_t* path, const wchar_t* hash, const wchar_t* type = L"file", const wchar_t* root = L"root-01") {
    SnapshotEntry e;
    e.rootId = root;
    e.relativePath = path;
    e.type = type;
    e.hash = hash;
    return e;
}

// Snapshots 1..n (oldest first) in which "f.txt" has the given hash, or is absent (null).
struct History {
    Snapshots snapshots;
    FileHistoryIndex index;

    explicit History(const std::vector<const wchar_t*>& hashes) {
        snapshots = Snapshots::Evenly(static_cast<int>(hashes.size()), kHour);
        const int n = static_cast<int>(hashes.size());
        for (int i = 0; i < n; ++i) {
            std::vector<SnapshotEntry> entries = {Entry(L"other.txt", L"sha256:o"), Entry(L"dir", L"", L"directory")};
            if (hashes[static_cast<size_t>(i)]) entries.push_back(Entry(L"f.txt", hashes[static_cast<size_t>(i)]));
            index.AddManifest(snapshots.Id(n - 1 - i), entries);
        }
    }
    std::vector<FileHistoryMark> Marks() const { return index.ComputeMarks(snapshots.list, L"root-01", L"f.txt"); }
};

// "a" added, "p" present, "m" modified, "r" removed, "-" absent.
std::string Letters(const std::vector<FileHistoryMark>& marks) {
    std::string s;
    for (const FileHistoryMark& m : marks)
        s += m.removed ? 'r' : m.added ? 'a' : m.modified ? 'm' : m.present ? 'p' : '-';
    return s;
}

TEST(FileHistoryMarks, AddedModifiedRemovedAndAddedAgain) {
    // x of the r-th snapshot (oldest first) in the events view of the 800-pixel pane.
    const auto x = [](int r) { return 30 + 740 * r / 20; };
    struct Case {
        const char* name;
        std::vector<const wchar_t*> hashes;
        std::string marks;
        std::vector<std::pair<int, int>> lines;  // from and to, as snapshot positions (0 = oldest)
    };
    const std::vector<Case> cases = {
        {"back after a gap", {L"sha256:1", L"sha256:1", L"sha256:2", nullptr, L"sha256:2"}, "apmra", {{0, 3}}},
        {"gone again", {L"sha256:1", L"sha256:1", nullptr, L"sha256:1", L"sha256:1", nullptr}, "aprapr", {{0, 2}, {3, 5}}},
        {"only in the newest: a dot, no line", {nullptr, nullptr, nullptr, nullptr, L"sha256:1"}, "----a", {}},
        {"a single snapshot", {L"sha256:1"}, "a", {}},
        {"never there", {nullptr, nullptr}, "--", {}},
    };
    for (const Case& c : cases) {
        const History h(c.hashes);
        const std::vector<FileHistoryMark> marks = h.Marks();
        EXPECT_EQ(Letters(marks), c.marks) << c.name;
        ASSERT_FALSE(marks.empty()) << c.name;
        EXPECT_EQ(marks.front().snapshotId, h.snapshots.list.back().id) << c.name;  // oldest first
        std::vector<std::pair<int, int>> lines;
        for (const auto& [from, to] : c.lines) lines.emplace_back(x(from), x(to));
        EXPECT_EQ(ComputeFileHistoryLayout(h.snapshots.Model(), TimelineViewState(), Pane(), marks).lines, lines) << c.name;
    }
}

TEST(FileHistoryMarks, LinesRunWhileTheFileExistsAndDotsShowOnlyVisibleChanges) {
    const History h({L"sha256:1", L"sha256:1", L"sha256:2", nullptr, L"sha256:2", L"sha256:2"});
    const TimelineModel model = h.snapshots.Model();
    const TimelineGeometry g = Pane();
    // Events view, six snapshots in 21 slots: x = 30 + 37 r for the reversed index r.
    const auto x = [](int r) { return 30 + 740 * r / 20; };
    TimelineViewState events;
    FileHistoryLayout layout = ComputeFileHistoryLayout(model, events, g, h.Marks());
    EXPECT_EQ(layout.y, g.plot.top + 30);
    EXPECT_EQ(layout.lines, (std::vector<std::pair<int, int>>{{x(0), x(3)}, {x(4), x(5)}}));
    ASSERT_EQ(layout.dots.size(), 4u);
    const uint32_t colors[] = {timeline_theme::kHistoryAdded, timeline_theme::kHistoryModified,
                               timeline_theme::kHistoryRemoved, timeline_theme::kHistoryAdded};
    const int at[] = {x(0), x(2), x(3), x(4)};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.dots[i].color, colors[i]) << i;
        EXPECT_EQ(layout.dots[i].x, at[i]) << i;
    }

    // Scrolled by two: the first line is clipped at the inner left, the first dot is gone.
    events.eventsScroll = 2;
    layout = ComputeFileHistoryLayout(model, events, g, h.Marks());
    EXPECT_EQ(layout.lines, (std::vector<std::pair<int, int>>{{30, x(1)}, {x(2), x(3)}}));
    ASSERT_EQ(layout.dots.size(), 3u);
    EXPECT_EQ(layout.dots[0].color, timeline_theme::kHistoryModified);
    EXPECT_EQ(layout.dots[0].x, 30);
}

TEST(FileHistoryIndexing, FirstFileEntryWinsAndMergingKeepsTheMarks) {
    FileHistoryIndex index;
    const Snapshots two = Snapshots::Evenly(2, kHour);
    // The older snapshot lists the path twice and as a folder of another root.
    index.AddManifest(two.Id(1), {Entry(L"f.txt", L"", L"directory"), Entry(L"f.txt", L"sha256:A"),
                                  Entry(L"f.txt", L"sha256:B"), Entry(L"f.txt", L"sha256:C", L"file", L"root-02")});
    FileHistoryIndex later;
    later.AddManifest(two.Id(0), {Entry(L"f.txt", L"sha256:B")});
    EXPECT_FALSE(index.HasAll(two.list));
    index.MergeFrom(std::move(later));
    ASSERT_TRUE(index.HasAll(two.list));
    EXPECT_EQ(Letters(index.ComputeMarks(two.list, L"root-01", L"f.txt")), "am");  // A, then B
    EXPECT_EQ(Letters(index.ComputeMarks(two.list, L"root-02", L"f.txt")), "ar");
    // A root id cannot run into the path: "root-0" + "1f.txt" is another file.
    EXPECT_EQ(Letters(index.ComputeMarks(two.list, L"root-0", L"1f.txt")), "--");

    // Replacing a snapshot's manifest replaces its marks.
    index.AddManifest(two.Id(0), {});
    EXPECT_EQ(Letters(index.ComputeMarks(two.list, L"root-01", L"f.txt")), "ar");
}

// The task over a real repository: three snapshots of a file, the middle manifest damaged.
class FileHistoryTask : public SnapshotFixture {
protected:
    std::vector<SnapshotSummary> list;
    HWND window = nullptr;

    void SetUp() override {
        SnapshotFixture::SetUp();
        const wchar_t* stamps[] = {L"2026-12-01T10-00-00.000Z", L"2026-12-02T10-00-00.000Z", L"2026-12-03T10-00-00.000Z"};
        for (int i = 0; i < 3; ++i) {
            Write(L"f.txt", std::string(1, static_cast<char>('a' + i)));
            ScopedEnvironment time(L"TERVANE_SNAPSHOT_TIME_UTC", stamps[i]);
            ASSERT_TRUE(Snapshot().created);
        }
        CString error;
        ASSERT_TRUE(ListSnapshots(plan, list, error)) << error.GetString();
        ASSERT_EQ(list.size(), 3u);
        window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (window) ::DestroyWindow(window);
    }
    FileHistoryRequest Request() const {
        FileHistoryRequest request;
        request.plan.repositoryFolder = plan.repositoryFolder;
        request.snapshots = list;
        request.rootId = L"root-01";
        request.relativePath = L"f.txt";
        request.generation = 5;
        request.window = window;
        return request;
    }
    std::unique_ptr<FileHistoryResult> Take() const {
        MSG msg;
        if (!::PeekMessageW(&msg, window, WM_FILE_HISTORY_READY, WM_FILE_HISTORY_READY, PM_REMOVE)) return nullptr;
        return std::unique_ptr<FileHistoryResult>(reinterpret_cast<FileHistoryResult*>(msg.lParam));
    }
};

TEST_F(FileHistoryTask, ADamagedManifestGetsNoMarkAndIsNotIndexed) {
    ASSERT_TRUE(WriteBytes(GetManifestPath(plan, list[1].id), "{ not json"));
    LoadFileHistory(Request(), std::make_shared<std::atomic<bool>>(false));
    const std::unique_ptr<FileHistoryResult> result = Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->generation, 5);
    EXPECT_FALSE(result->failed);
    EXPECT_EQ(Letters(result->marks), "am");  // the first and the third: the hash changed
    EXPECT_EQ(result->marks[0].snapshotId, list[2].id);
    EXPECT_EQ(result->marks[1].snapshotId, list[0].id);
    EXPECT_TRUE(result->manifests.Has(list[0].id));
    EXPECT_FALSE(result->manifests.Has(list[1].id));
    EXPECT_FALSE(Take());
}

TEST_F(FileHistoryTask, ACancelledTaskOrAMissingWindowPostsNothing) {
    LoadFileHistory(Request(), std::make_shared<std::atomic<bool>>(true));
    EXPECT_FALSE(Take());
    FileHistoryRequest gone = Request();
    gone.window = nullptr;
    LoadFileHistory(gone, std::make_shared<std::atomic<bool>>(false));
    EXPECT_FALSE(Take());
    LoadFileHistory(Request(), nullptr);  // no token at all still answers
    const std::unique_ptr<FileHistoryResult> result = Take();
    ASSERT_TRUE(result);
    EXPECT_EQ(Letters(result->marks), "amm");
}

// The history gives way: a read queued after it (the snapshot the user clicks) runs before the
// history has read every manifest, and the history then goes on to the same answer. Cancelled
// or dropped with the queue while it waits, it ends without an answer.
TEST_F(FileHistoryTask, OtherReadsGoFirstAndTheHistoryGoesOnAfterThem) {
    enum class Then { Nothing, Cancel, ShutDown };
    struct Case {
        const char* name;
        Then then;
        const char* marks;  // nullptr: nothing posted
    };
    for (const Case& c : {Case{"goes on", Then::Nothing, "amm"}, Case{"cancelled", Then::Cancel, nullptr},
                          Case{"queue shut down", Then::ShutDown, nullptr}}) {
        SCOPED_TRACE(c.name);
        TaskQueue queue;
        HANDLE gate = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE hold = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The worker waits until everything below is queued.
        queue.Enqueue([gate](CancelToken) { ::WaitForSingleObject(gate, 20000); });
        auto finished = std::make_shared<std::atomic<bool>>(false);
        const CancelToken token = QueueFileHistory(queue, Request(), finished);
        std::atomic<bool> clickRan{false}, historyEndedBeforeClick{true};
        queue.Enqueue([&, hold](CancelToken) {
            historyEndedBeforeClick = finished->load();
            if (c.then == Then::Cancel) token->store(true);
            clickRan = true;
            if (c.then == Then::ShutDown) ::WaitForSingleObject(hold, 20000);
        });
        ::SetEvent(gate);
        std::thread stopper;
        if (c.then == Then::ShutDown) {
            const DWORD start = ::GetTickCount();
            while (!clickRan && ::GetTickCount() - start < 20000) ::Sleep(1);
            stopper = std::thread([&queue] { queue.Shutdown(); });
        }
        const DWORD start = ::GetTickCount();
        while (!finished->load() && ::GetTickCount() - start < 20000) ::Sleep(1);
        ::SetEvent(hold);
        if (stopper.joinable()) stopper.join();
        queue.Shutdown();
        ::CloseHandle(gate);
        ::CloseHandle(hold);

        EXPECT_TRUE(finished->load());
        EXPECT_TRUE(clickRan);
        EXPECT_FALSE(historyEndedBeforeClick);
        const std::unique_ptr<FileHistoryResult> result = Take();
        if (!c.marks) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(Letters(result->marks), c.marks);
        EXPECT_TRUE(result->manifests.HasAll(list));
    }
}

}  // namespace
