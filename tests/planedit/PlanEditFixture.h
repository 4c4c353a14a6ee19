// Helpers of the plan editing tests: the running program (one start per test process),
// message boxes answered from a script, shell dialogs answered with paths, a guard against
// a snapshot name dialog, and the definition files read back.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/PlanEditorFunctions.h"
#include "engine/BackupPlan.h"
#include "engine/Paths.h"
#include "engine/PlanCatalog.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "tests/app/AppFixture.h"
#include "tests/common/TestSupport.h"

namespace planedit {

struct ShownBox {
    CString text;
    UINT type = 0;
};

// Message boxes shown, and the answers the next ones give (IDOK once the script is used up).
inline std::vector<ShownBox>& Boxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}
inline std::deque<int>& BoxAnswers() {
    static std::deque<int> answers;
    return answers;
}
inline int AnswerBox(const wchar_t* text, UINT type) {
    Boxes().push_back({text, type});
    if (BoxAnswers().empty()) return IDOK;
    const int answer = BoxAnswers().front();
    BoxAnswers().pop_front();
    return answer;
}
inline CString LastBoxText() { return Boxes().empty() ? CString() : Boxes().back().text; }

// Shell dialogs: the requests seen, and the paths the next ones choose (Cancel when none).
inline std::vector<ShellDialogRequest>& ShellRequests() {
    static std::vector<ShellDialogRequest> requests;
    return requests;
}
inline std::deque<CString>& ShellAnswers() {
    static std::deque<CString> answers;
    return answers;
}
inline INT_PTR AnswerShellDialog(const ShellDialogRequest& request, CString& path) {
    ShellRequests().push_back(request);
    if (ShellAnswers().empty()) return IDCANCEL;
    path = ShellAnswers().front();
    ShellAnswers().pop_front();
    return IDOK;
}

// A snapshot name dialog that shows is counted and cancelled, so a command that should not
// ask fails its test instead of waiting for a click forever.
inline int& NameDialogsShown() {
    static int shown = 0;
    return shown;
}
inline void CALLBACK NameDialogGuard(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = ::FindWindowW(L"#32770", L"Create Snapshot");
    if (!dialog || !::IsWindowVisible(dialog)) return;
    ++NameDialogsShown();
    apptest::Click(dialog, IDCANCEL);
}

// Steps run on a dialog one per timer tick, with the dialog's own message loop in between:
// a step that follows a press of OK runs only when the dialog is still open.
struct DialogSteps {
    CString caption;
    std::deque<std::function<void(HWND)>> steps;
    int ran = 0;
};
inline DialogSteps& PendingSteps() {
    static DialogSteps pending;
    return pending;
}
inline void CALLBACK DialogStepTimer(HWND, UINT, UINT_PTR id, DWORD) {
    DialogSteps& pending = PendingSteps();
    if (pending.steps.empty()) {
        ::KillTimer(nullptr, id);
        return;
    }
    HWND dialog = ::FindWindowW(L"#32770", pending.caption);
    if (!dialog || !::IsWindowVisible(dialog)) return;
    const std::function<void(HWND)> step = std::move(pending.steps.front());
    pending.steps.pop_front();
    ++pending.ran;
    step(dialog);
}
inline void ActInSteps(const wchar_t* caption, std::deque<std::function<void(HWND)>> steps) {
    DialogSteps& pending = PendingSteps();
    pending.caption = caption;
    pending.steps = std::move(steps);
    pending.ran = 0;
    ::SetTimer(nullptr, 0, 30, &DialogStepTimer);
}

class PlanEditTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        apptest::EnsureAppStarted();
        ::SetTimer(nullptr, 0, 50, &NameDialogGuard);
    }
    void SetUp() override {
        AfxSetMessageBoxHook(&AnswerBox);
        AfxSetShellDialogHook(&AnswerShellDialog);
        Boxes().clear();
        BoxAnswers().clear();
        ShellRequests().clear();
        ShellAnswers().clear();
        NameDialogsShown() = 0;
        m_logStart = theApp.activityLog.size();
    }
    void TearDown() override {
        PendingSteps().steps.clear();  // steps left over when a dialog closed early
        WaitForSnapshots();
        // Plans of this test leave the catalog, so the next test program finds it as it was.
        for (const CString& path : m_cataloged) theApp.RemovePlanFromCatalog(path);
        AfxSetShellDialogHook(nullptr);
        SetDiskFreeSpaceQuery(nullptr);
    }
    // Remembered for removal from the catalog at the end of the test.
    void Forget(const CString& definitionPath) { m_cataloged.push_back(definitionPath); }
    static void WaitForSnapshots() {
        EXPECT_TRUE(apptest::PumpUntil([] { return theApp.snapshotJobs.runningPlans.empty(); }));
    }
    std::vector<CString> LogSinceStart() const { return apptest::LogSince(m_logStart); }
    size_t m_logStart = 0;

private:
    std::vector<CString> m_cataloged;
};

inline const PlanCatalogEntry* CatalogEntryFor(const CString& definitionPath) {
    for (const PlanCatalogEntry& entry : theApp.catalog.entries)
        if (entry.definitionPath.CompareNoCase(definitionPath) == 0) return &entry;
    return nullptr;
}

inline BackupPlan LoadPlan(const CString& definitionPath) {
    BackupPlan plan;
    CString error;
    EXPECT_TRUE(LoadBackupDefinition(definitionPath, plan, error)) << error.GetString();
    return plan;
}

// "id|displayName|path|r" for each root, joined with " ".
inline CString DescribeRoots(const std::vector<WatchedRoot>& roots) {
    CString text;
    for (const WatchedRoot& root : roots) {
        if (!text.IsEmpty()) text += L" ";
        text += root.id + L"|" + root.displayName + L"|" + root.path + (root.recursive ? L"|1" : L"|0");
    }
    return text;
}

// Names of the snapshot folders of a repository, oldest first.
inline std::vector<CString> SnapshotIds(const CString& repositoryFolder) {
    std::vector<CString> ids;
    WIN32_FIND_DATAW data;
    const CString pattern = JoinPath(GetRepositoryDataFolder(repositoryFolder), L"snapshots\\*");
    HANDLE find = ::FindFirstFileW(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return ids;
    do {
        const CString name = data.cFileName;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") ids.push_back(name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Types text into an edit the way a user does: one WM_CHAR per character at the caret.
inline void TypeInto(HWND dialog, int id, const wchar_t* text) {
    HWND edit = ::GetDlgItem(dialog, id);
    ::SetFocus(edit);
    for (const wchar_t* c = text; *c; ++c) ::SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(*c), 1);
}

inline bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
inline bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }
inline bool Checked(HWND dialog, int id) {
    return ::SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
inline std::vector<CString> ListItems(HWND dialog, int id) {
    std::vector<CString> items;
    const int count = static_cast<int>(::SendDlgItemMessageW(dialog, id, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int length = static_cast<int>(::SendDlgItemMessageW(dialog, id, LB_GETTEXTLEN, i, 0));
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        ::SendDlgItemMessageW(dialog, id, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        items.push_back(CString(text));
    }
    return items;
}
// Longer than the fixture's 512 characters: paths in these tests can be long.
inline CString Text(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return CString(text);
}

}  // namespace planedit
