// The running program with a small plan of two snapshots for the restore dialogs and
// commands, and message boxes answered from a queue (Yes/No boxes say No unless told).
#pragma once

#include <deque>

#include "app/RestoreWorker.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"

namespace restoretest {

inline std::deque<int>& Answers() {
    static std::deque<int> answers;
    return answers;
}

inline int AnswerBox(const wchar_t* text, UINT type) {
    apptest::Boxes().emplace_back(text, type);
    if (!Answers().empty()) {
        const int answer = Answers().front();
        Answers().pop_front();
        return answer;
    }
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}

inline SnapshotEntry Item(const wchar_t* type, const wchar_t* path) {
    SnapshotEntry entry;
    entry.rootId = L"root-01";
    entry.relativePath = path;
    entry.type = type;
    return entry;
}

// Handles every message already queued for this thread, then returns.
inline void PumpQueued() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        if (!theApp.PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

inline bool IsEnabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
inline bool IsChecked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

class RestoreAppTest : public ::testing::Test {
protected:
    apptest::FixturePlan fixture;
    CString first = L"2024-05-01T10-00-00.000Z";
    CString second = L"2024-05-02T10-00-00.000Z";
    std::vector<SnapshotEntry> firstEntries, secondEntries;
    std::vector<PlanCatalogEntry> savedEntries;

    static void SetUpTestSuite() { apptest::EnsureAppStarted(); }

    // The first snapshot holds "a.txt" and "docs\d.txt"; the second has both edited and adds
    // "c.txt" and "docs\extra.txt".
    void SetUp() override {
        AfxSetMessageBoxHook(&AnswerBox);
        apptest::Boxes().clear();
        Answers().clear();
        savedEntries = theApp.catalog.entries;
        theApp.WriteProfileInt(L"Restore", L"UseOriginalLocations", 1);
        theApp.WriteProfileString(L"Restore", L"DestinationFolder", L"");
        fixture.Write(L"a.txt", "one");
        fixture.Write(L"docs\\d.txt", "doc one");
        SnapshotAt(first, L"first");
        fixture.Write(L"a.txt", "two");
        fixture.Write(L"docs\\d.txt", "doc two");
        fixture.Write(L"c.txt", "new");
        fixture.Write(L"docs\\extra.txt", "extra");
        SnapshotAt(second, L"");
        CString error;
        ASSERT_TRUE(ListSnapshots(fixture.plan, fixture.plan.snapshots, error)) << error.GetString();
        ASSERT_TRUE(ReadSnapshotEntries(fixture.plan, first, firstEntries, error)) << error.GetString();
        ASSERT_TRUE(ReadSnapshotEntries(fixture.plan, second, secondEntries, error)) << error.GetString();
    }
    void TearDown() override {
        apptest::DrainQueue(GetWriteQueue());
        apptest::DrainQueue(GetReadQueue());
        apptest::Pump(30);
        AfxSetMessageBoxHook(&apptest::RecordBox);
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedEntries;
        theApp.SetStatus(CString());
    }

    void SnapshotAt(const CString& id, const wchar_t* label) {
        ::SetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", id);
        SnapshotCreateResult result;
        CString error;
        EXPECT_TRUE(fixture.plan.CreateSnapshot(label, SnapshotOrigin::Manual, result, error)) << error.GetString();
        ::SetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", nullptr);
        EXPECT_EQ(result.snapshotId, id);
    }
    std::vector<SnapshotSummary> List() const {
        std::vector<SnapshotSummary> summaries;
        CString error;
        EXPECT_TRUE(ListSnapshots(fixture.plan, summaries, error)) << error.GetString();
        return summaries;
    }
    CString Src(const wchar_t* relative) const { return JoinPath(fixture.source, relative); }
    std::string Bytes(const wchar_t* relative) const { return ReadBytesOr(Src(relative)); }

    // Waits, from inside a dialog's action, for the status line to report the end. A dialog
    // that never gets there is ended from outside, so that the test fails instead of hanging.
    static bool WaitForEnd(HWND hwnd) {
        const bool ended = apptest::PumpUntil([hwnd] {
            const CString status = apptest::ItemText(hwnd, IDC_RESTORE_STATUS);
            return status.Left(5) == L"Done." || status.Left(6) == L"Error:";
        });
        if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd)); dialog && !ended)
            dialog->EndDialog(IDABORT);
        return ended;
    }
};

}  // namespace restoretest
