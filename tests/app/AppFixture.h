// Helpers of the in-process app tests that need the running program: one application
// start per test process (whichever suite comes first starts it), message pumping, the
// recorded message boxes and a small plan on disk.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/BackupPlan.h"
#include "engine/Paths.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "tests/common/TestSupport.h"

namespace apptest {

inline std::vector<std::pair<CString, UINT>>& Boxes() {
    static std::vector<std::pair<CString, UINT>> boxes;
    return boxes;
}

inline int RecordBox(const wchar_t* text, UINT type) {
    Boxes().emplace_back(text, type);
    return IDOK;
}

inline void Pump(DWORD ms) {
    const DWORD start = ::GetTickCount();
    MSG msg;
    do {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            if (!theApp.PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        ::Sleep(2);
    } while (::GetTickCount() - start < ms);
}

// Pumps until done() holds or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - start > timeoutMs) return done();
        Pump(5);
    }
    return true;
}

// Waits (without pumping) until every task queued so far on the queue has run.
inline void DrainQueue(TaskQueue& queue) {
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    queue.Enqueue([done](CancelToken) { ::SetEvent(done); });
    ::WaitForSingleObject(done, 20000);
    ::CloseHandle(done);
}

// Starts the program once for the whole test process.
inline void EnsureAppStarted() {
    AfxSetMessageBoxHook(&RecordBox);
    if (theApp.GetMainFrame()) return;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tervane\\Tervane\\Startup", 0, nullptr, 0, KEY_WRITE, nullptr,
                          &key, nullptr) == ERROR_SUCCESS) {
        const DWORD off = 0;
        ::RegSetValueExW(key, L"StartWithWindows", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
        ::RegCloseKey(key);
    }
    theApp.commandLine = L"tervane.exe";
    ASSERT_TRUE(theApp.InitInstance());
    Pump(100);
}

// Every test starts with an empty activity log. The log keeps only its newest 500 lines, so
// once earlier tests had filled it, an index taken before a step ("the lines since here")
// would point past the lines that step adds.
class ClearActivityLogPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { theApp.activityLog.clear(); }
};
inline const bool kActivityLogClearedPerTest = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClearActivityLogPerTest);
    return true;
}();

inline CZelborinDoc* Doc() { return theApp.GetOpenDocument(); }

// Index of the first log line at or after 'from' whose text is 'text'; -1 when none.
inline int FindLog(const CString& text, size_t from = 0) {
    for (size_t i = from; i < theApp.activityLog.size(); ++i)
        if (theApp.activityLog[i].message == text) return static_cast<int>(i);
    return -1;
}

inline std::vector<CString> LogSince(size_t from) {
    std::vector<CString> lines;
    for (size_t i = from; i < theApp.activityLog.size(); ++i) lines.push_back(theApp.activityLog[i].message);
    return lines;
}

// A plan in a temp folder: source folder "src" (one root, "root-01") and the repository
// folder "repo" holding "Fixture.zbd.json".
struct FixturePlan {
    TempFolder temp;
    BackupPlan plan;
    CString source;
    CString definitionPath;

    explicit FixturePlan(const wchar_t* name = L"Fixture") {
        source = temp / L"src";
        MakeFolders(source);
        plan.Reset(CString(), temp / L"repo");
        plan.planId = NewPlanId();
        plan.name = name;
        WatchedRoot root;
        root.id = L"root-01";
        root.displayName = L"src";
        root.path = source;
        plan.watchedRoots.push_back(root);
        definitionPath = temp / L"repo\\Fixture.zbd.json";
        plan.definitionPath = definitionPath;
        CString error;
        EXPECT_TRUE(plan.SaveDefinition(definitionPath, error)) << error.GetString();
    }
    void Write(const wchar_t* relative, const std::string& bytes) const { WriteBytes(JoinPath(source, relative), bytes); }
    CString SnapshotFolder(const CString& id) const {
        return JoinPath(GetRepositoryDataFolder(temp / L"repo"), L"snapshots\\" + id);
    }
};

}  // namespace apptest

namespace apptest {

// Runs action on the dialog with this caption once it shows (from inside its modal loop).
struct DialogAction {
    CString caption;
    std::function<void(HWND)> action;
    bool ran = false;
};
inline DialogAction& PendingDialogAction() {
    static DialogAction pending;
    return pending;
}
inline void CALLBACK DialogActionTimer(HWND, UINT, UINT_PTR id, DWORD) {
    DialogAction& pending = PendingDialogAction();
    HWND dialog = ::FindWindowW(L"#32770", pending.caption);
    if (!dialog || !::IsWindowVisible(dialog) || pending.ran) return;
    ::KillTimer(nullptr, id);
    pending.ran = true;
    pending.action(dialog);
}
inline void ActOnDialog(const wchar_t* caption, std::function<void(HWND)> action) {
    DialogAction& pending = PendingDialogAction();
    pending.caption = caption;
    pending.action = std::move(action);
    pending.ran = false;
    ::SetTimer(nullptr, 0, 30, &DialogActionTimer);
}
inline void Click(HWND dialog, int id) {
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}
inline CString ItemText(HWND dialog, int id) {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

}  // namespace apptest
