// The file list's compare with the live folder in the running program: the waiting row, the
// differences with their texts, the 1,000-row limit, only the newest request's answer shown,
// and a failed compare saying why.
#include <gtest/gtest.h>

#include "resources/resource.h"
#include "tests/browser/BrowserFixture.h"
#include "engine/WindowsError.h"

using namespace browsertest;
using apptest::Doc;
using apptest::PumpUntil;

namespace {

using Texts = std::vector<CString>;

class LiveCompareTest : public BrowserAppTest {
protected:
    void TearDown() override {
        if (Doc()->changesVsSource) Doc()->OnToggleChangesVsSource();
        BrowserAppTest::TearDown();
    }
    // Waits until the compare's answer is shown and no answer is still queued for the list.
    bool WaitAnswered() {
        return PumpUntil([this] {
            MSG msg;
            const bool queued = ::PeekMessageW(&msg, list->m_hWnd, WM_LIVE_COMPARE_READY, WM_LIVE_COMPARE_READY, PM_NOREMOVE);
            return !queued && list->GetItemText(0, 0) != L"Comparing with current source...";
        });
    }
};

}  // namespace

TEST_F(LiveCompareTest, ListsWhatChangedOnDiskSinceTheSnapshot) {
    TwoSnapshotRepo repo;
    Open(repo);
    repo.fixture.Write(L"docs\\fresh.txt", "fresh");
    SetLastWriteUtc(repo.Source(L"keep.txt"), L"2030-01-02T03:04:05Z");  // touched, same bytes
    ::DeleteFileW(repo.Source(L"docs\\a.txt"));
    Doc()->plan.excludePatterns = L"edit.txt";  // still on disk, no longer admitted

    {
        QueueGate gate;
        Doc()->OnToggleChangesVsSource();
        EXPECT_EQ(ListTexts(list), Texts{L"Comparing with current source...|||"});
        EXPECT_TRUE(list->IsShowingMessage());
    }
    ASSERT_TRUE(WaitAnswered());
    EXPECT_FALSE(list->IsShowingMessage());
    EXPECT_EQ(ListTexts(list), (Texts{L"a.txt|docs|file|deleted since snapshot", L"edit.txt||file|no longer tracked",
                                      L"fresh.txt|docs|file|added since snapshot",
                                      L"keep.txt||file|modified since snapshot"}));
    const SnapshotEntry* touched = list->EntryAt(3);
    ASSERT_NE(touched, nullptr);
    EXPECT_EQ(touched->lastWriteUtc, L"2030-01-02T03:04:05Z");  // the live file's time beside the snapshot's hash
}

TEST_F(LiveCompareTest, ExactlyAThousandDifferencesAreListedOneMoreIsTooMany) {
    TwoSnapshotRepo repo;
    Open(repo);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(WriteBytes(repo.Source(FormatString(L"bulk\\f%04d.txt", i)), "x"));
    Doc()->OnToggleChangesVsSource();
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(list->GetItemCount(), 1000);
    EXPECT_FALSE(list->IsShowingMessage());

    ASSERT_TRUE(WriteBytes(repo.Source(L"bulk\\one-more.txt"), "x"));
    Doc()->NotifyViews(UpdateHint::ViewOptions);
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(ListTexts(list),
              Texts{L"More than 1000 changed files - too many to list. Pick a smaller folder, or refine your filters.|||"});
    EXPECT_TRUE(list->IsShowingMessage());
}

TEST_F(LiveCompareTest, OnlyTheNewestRequestIsShown) {
    TwoSnapshotRepo repo;
    Open(repo);
    repo.fixture.Write(L"docs\\fresh.txt", "fresh");
    repo.fixture.Write(L"top-new.txt", "top");

    {
        QueueGate gate;  // both compares wait: the first is superseded before it runs
        Doc()->OnToggleChangesVsSource();
        Doc()->SetCurrentFolder(L"root-01", L"docs");
    }
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"fresh.txt|docs|file|added since snapshot"}));

    // An answer already posted when the option goes off is dropped: the plain folder view stays.
    {
        QueueGate gate;
        Doc()->SetCurrentFolder(L"root-01", L"");
    }
    apptest::DrainQueue(GetReadQueue());  // the compare has run and posted; nothing handled it yet
    Doc()->OnToggleChangesVsSource();
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(ListTexts(list), (Texts{L"docs||directory|unchanged", L"added.txt||file|new", L"edit.txt||file|modified",
                                      L"keep.txt||file|unchanged"}));
}

TEST_F(LiveCompareTest, AFailedCompareShowsItsErrorAndLogsAWarning) {
    TwoSnapshotRepo repo;
    Open(repo);
    const CString missing = repo.Temp(L"moved-away");
    Doc()->plan.watchedRoots[0].path = missing;
    const size_t from = theApp.activityLog.size();
    Doc()->OnToggleChangesVsSource();
    ASSERT_TRUE(WaitAnswered());
    const CString error = WithWindowsErrorText(
        FormatString(L"The source folder '%s' is not available.", missing.GetString()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ListTexts(list), Texts{error + L"|||"});
    EXPECT_TRUE(list->IsShowingMessage());
    const int line = apptest::FindLog(error, from);
    ASSERT_GE(line, 0);
    EXPECT_EQ(theApp.activityLog[static_cast<size_t>(line)].level, LogLevel::Warning);
}
