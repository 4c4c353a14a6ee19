// The application shell in-process under Xvfb: start-up and shutdown (in child processes, so
// each has a fresh application object), the main frame, its menus, status panes and tray
// icon, commands, the activity log and result messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/ActivityLog.h"
#include "app/JobResults.h"
#include "app/MainFrame.h"
#include "app/ZelborinDoc.h"
#include "app/ZelborinApp.h"
#include "engine/Paths.h"
#include "engine/PlanCatalog.h"
#include "engine/TaskQueue.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"
#include "tests/common/TestSupport.h"

namespace {

std::vector<std::pair<CString, UINT>> g_boxes;  // message boxes shown: text, type
int RecordBox(const wchar_t* text, UINT type) {
    g_boxes.emplace_back(text, type);
    return IDOK;
}

// The per-user settings the program reads at start-up: never touch the Run key of the test profile.
void PrepareProfile() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tervane\\Tervane\\Startup", 0, nullptr, 0, KEY_WRITE, nullptr,
                          &key, nullptr) == ERROR_SUCCESS) {
        const DWORD off = 0;
        ::RegSetValueExW(key, L"StartWithWindows", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
        ::RegCloseKey(key);
    }
    AfxSetMessageBoxHook(&RecordBox);
}

using apptest::Pump;

CString LastLog() { return theApp.activityLog.empty() ? CString() : theApp.activityLog.back().message; }

bool IsChild() { return ::GetEnvironmentVariableW(L"TERVANE_APP_TEST_CHILD", nullptr, 0) > 0; }

// Runs one AppChild test in a new process of this program; its exit code (0: passed).
DWORD RunChild(const wchar_t* name) {
    const CString cmd = FormatString(L"\"%s\" --gtest_filter=AppChild.%s", AfxGetModuleFilePath().GetString(), name);
    ::SetEnvironmentVariableW(L"TERVANE_APP_TEST_CHILD", L"1");
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const bool started = StartProcess(cmd, si, true, pi);
    ::SetEnvironmentVariableW(L"TERVANE_APP_TEST_CHILD", nullptr);
    if (!started) return 0xFFFFFFFF;
    // Ends as soon as the child does; the limit is only for a child that hangs.
    ::WaitForSingleObject(pi.hProcess, 600000);
    DWORD code = 0xFFFFFFFF;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return code;
}

// A manager copy in the catalog folder, as the program writes them.
CString WriteManagerCopy(const wchar_t* planId) {
    CString error;
    CreateDirectoryRecursive(GetCatalogFolder(), error);
    PlanCatalogEntry entry;
    entry.planId = planId;
    entry.name = L"Kept plan";
    entry.definitionPath = L"C:\\plans\\kept\\kept.zbd.json";
    entry.Save();
    return GetCatalogEntryPath(planId);
}

struct CountedPayload : JobPayload {
    static int freed;
    ~CountedPayload() override { ++freed; }
};
int CountedPayload::freed = 0;

}  // namespace

// ---- Processes of their own: start-up failures and shutdown -------------------------------
// The children run before any test of this program starts the application in-process (the
// single-instance mutex and the frame would be in their way); the tests report their results.

namespace {
std::map<std::wstring, DWORD> g_childResults;

// A run filtered to other tests (the local-time scripts run this program beside the main run,
// in the same prefix) must not start children that take the single-instance mutex.
bool AppProcessTestsSelected() {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::string(suite.name()) == "AppProcess" && suite.test_to_run_count() > 0) return true;
    }
    return false;
}

class ChildProcesses : public ::testing::Environment {
public:
    void SetUp() override {
        if (IsChild() || !AppProcessTestsSelected()) return;
        for (const wchar_t* name : {L"ShutdownOrder", L"SecondStartKeepsManagerCopies", L"ListPlansKeepsManagerCopies",
                                    L"SavedWorkspaceStateIsClearedAndNotWritten"})
            g_childResults[name] = RunChild(name);
    }
};
const auto* const g_childEnvironment = ::testing::AddGlobalTestEnvironment(new ChildProcesses());

DWORD ChildResult(const wchar_t* name) {
    const auto it = g_childResults.find(name);
    return it == g_childResults.end() ? 0xFFFFFFFF : it->second;
}
}  // namespace

TEST(AppProcess, ShutdownOrder) { EXPECT_EQ(ChildResult(L"ShutdownOrder"), 0u); }
TEST(AppProcess, SecondStartKeepsManagerCopies) { EXPECT_EQ(ChildResult(L"SecondStartKeepsManagerCopies"), 0u); }
TEST(AppProcess, ListPlansKeepsManagerCopies) { EXPECT_EQ(ChildResult(L"ListPlansKeepsManagerCopies"), 0u); }
TEST(AppProcess, SavedWorkspaceStateIsClearedAndNotWritten) {
    EXPECT_EQ(ChildResult(L"SavedWorkspaceStateIsClearedAndNotWritten"), 0u);
}

TEST(AppChild, ShutdownOrder) {
    if (!IsChild()) GTEST_SKIP() << "runs in its own process";
    PrepareProfile();
    const CString copy = WriteManagerCopy(L"plan-shutdown");
    theApp.commandLine = L"tervane.exe";
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_EQ(theApp.catalog.entries.size(), 1u);
    HWND frame = theApp.m_pMainWnd->m_hWnd;

    // Results still queued when the program ends are freed without their handlers.
    CountedPayload::freed = 0;
    for (JobResultKind kind : {JobResultKind::CatalogLoaded, JobResultKind::Progress, JobResultKind::CleanupFinished})
        ASSERT_TRUE(PostJobResult(frame, kind, new CountedPayload()));

    // Exit from the tray menu with nothing running destroys the frame.
    ::SendMessageW(frame, WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);

    // At shutdown a running write task completes; the one behind it is dropped with its token set.
    // The first task runs until the shutdown has dropped the second (its token set), however
    // slowly the machine goes.
    std::atomic<bool> firstStarted{false}, firstDone{false}, secondRan{false};
    auto secondToken = std::make_shared<std::atomic<std::atomic<bool>*>>(nullptr);
    GetWriteQueue().Enqueue([&, secondToken](CancelToken) {
        firstStarted = true;
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < 60000) {
            std::atomic<bool>* token = secondToken->load();
            if (token && token->load()) break;
            ::Sleep(1);
        }
        firstDone = true;
    });
    while (!firstStarted) ::Sleep(1);
    CancelToken second = GetWriteQueue().Enqueue([&](CancelToken) { secondRan = true; });
    secondToken->store(second.get());

    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(second->load());
    EXPECT_EQ(CountedPayload::freed, 3);
    EXPECT_TRUE(PathExists(copy));  // the loaded catalog was saved back
    HANDLE again = ::CreateMutexW(nullptr, TRUE, L"Tervane.SingleInstance");
    EXPECT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the mutex was released";
    ::CloseHandle(again);
}

TEST(AppChild, SecondStartKeepsManagerCopies) {
    if (!IsChild()) GTEST_SKIP() << "runs in its own process";
    PrepareProfile();
    const CString copy = WriteManagerCopy(L"plan-second");
    const std::string before = ReadBytesOr(copy);
    ASSERT_FALSE(before.empty());
    HANDLE running = ::CreateMutexW(nullptr, TRUE, L"Tervane.SingleInstance");  // "another instance"
    theApp.commandLine = L"tervane.exe";
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.ExitInstance(), 2);  // no window of the running instance was found
    EXPECT_EQ(ReadBytesOr(copy), before);
    ::CloseHandle(running);
}

TEST(AppChild, ListPlansKeepsManagerCopies) {
    if (!IsChild()) GTEST_SKIP() << "runs in its own process";
    PrepareProfile();
    const CString copy = WriteManagerCopy(L"plan-listed");
    const std::string before = ReadBytesOr(copy);
    theApp.commandLine = L"tervane.exe /listplans";
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(ReadBytesOr(copy), before);
}

// Bar positions, user toolbars and keys last only while the program runs: what an older start
// left under the framework's workspace key is cleared, and nothing is written back.
TEST(AppChild, SavedWorkspaceStateIsClearedAndNotWritten) {
    if (!IsChild()) GTEST_SKIP() << "runs in its own process";
    PrepareProfile();
    const wchar_t* workspace = L"Software\\Tervane\\Tervane\\Workspace";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (CString(workspace) + L"\\ToolBar-59432").GetString(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ::RegSetValueExW(key, L"Visible", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
    ::RegCloseKey(key);
    auto workspaceExists = [workspace] {
        HKEY found = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, workspace, 0, KEY_READ, &found) != ERROR_SUCCESS) return false;
        ::RegCloseKey(found);
        return true;
    };
    theApp.commandLine = L"tervane.exe";
    ASSERT_TRUE(theApp.InitInstance());
    EXPECT_FALSE(workspaceExists());
    EXPECT_FALSE(theApp.IsSaveStateEnabled());
    ASSERT_NE(theApp.GetContextMenuManager(), nullptr);
    ASSERT_NE(theApp.GetKeyboardManager(), nullptr);
    ASSERT_NE(theApp.GetTooltipManager(), nullptr);
    EXPECT_TRUE(theApp.GetTooltipManager()->UsesTitleAndDescription(AFX_TOOLTIP_TYPE_TOOLBAR));
    // A user toolbar made and the menu bar moved: still nothing under the key at the end.
    CMainFrame* frame = theApp.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->SendMessage(AFX_WM_CREATETOOLBAR, 0, reinterpret_cast<LPARAM>(L"Kept?")), 0);
    frame->DockPane(&frame->m_wndMenuBar, DockSide::Left);
    ::SendMessageW(frame->m_hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);
    theApp.ExitInstance();
    EXPECT_FALSE(workspaceExists());
}

// ---- The running shell ------------------------------------------------------------------

class AppShell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        apptest::EnsureAppStarted();  // once per test process, shared with the other app tests
        Pump(100);
    }
    CMainFrame* Frame() { return theApp.GetMainFrame(); }
    HWND FrameWnd() { return Frame()->m_hWnd; }
    void SetUp() override { ASSERT_NE(Frame(), nullptr); }
};

TEST_F(AppShell, FrameClassTitleAndSchedulerTimer) {
    wchar_t name[64] = {};
    ::GetClassNameW(FrameWnd(), name, 64);
    EXPECT_STREQ(name, L"TervaneMainFrame");
    EXPECT_EQ(Frame()->GetWindowText(), L"Tervane");
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(::GetClassInfoExW(::GetModuleHandleW(nullptr), L"TervaneMainFrame", &wc));
    EXPECT_EQ(wc.lpfnWndProc, &::DefWindowProcW);
    EXPECT_TRUE(wc.style & CS_DBLCLKS);
    EXPECT_EQ(::FindWindowW(L"TervaneMainFrame", nullptr), FrameWnd());
    EXPECT_EQ(Frame()->m_schedulerTimerMs, 30000u);
    EXPECT_EQ(theApp.snapshotJobs.frameWindow, FrameWnd());
    // The split holds the two placeholder panes.
    EXPECT_NE(Frame()->m_wndSplitter.GetPane(0, 0), nullptr);
    EXPECT_NE(Frame()->m_wndSplitter.GetPane(0, 1), nullptr);
}

TEST_F(AppShell, MenuTextsAndIds) {
    struct Item { UINT id; const wchar_t* text; };
    struct Popup { const wchar_t* title; std::vector<Item> items; };
    const std::vector<Popup> expected = {
        {L"&File", {{32771, L"&New Backup\tCtrl+N"}, {32772, L"&Import Backup Definition...\tCtrl+O"},
                    {32775, L"Backup &Properties..."}, {0, L""}, {57607, L"&Print...\tCtrl+P"},
                    {57609, L"Print Pre&view"}, {57606, L"P&rint Setup..."}, {0, L""}, {57665, L"E&xit"}}},
        {L"&Edit", {{57643, L"&Undo\tCtrl+Z"}, {0, L""}, {57635, L"Cu&t\tCtrl+X"}, {57634, L"&Copy\tCtrl+C"},
                    {57637, L"&Paste\tCtrl+V"}}},
        {L"&View", {{0xFFFFFFFF, L"&Toolbars and Docking Windows"}, {59393, L"&Status Bar"}}},
        {L"&Backup", {{32776, L"&Create Snapshot\tCtrl+B"}, {32794, L"Rename Snapshot"}, {0, L""},
                      {32795, L"&Verify Repository..."}, {32796, L"Co&mpact Repository..."}, {32798, L"Remove Snapshot"},
                      {32800, L"Snapshot Details"}, {0, L""}, {32813, L"Cleanup &Rules..."}, {32812, L"Clean &Up Now..."}}},
        {L"Restore", {{32790, L"Restore All...  "}, {32791, L"Restore Selected..."}}},
        {L"&Tools", {{32801, L"AI Debounce Settings..."}, {32810, L"Start With Windows"}}},
        {L"&Help", {{32806, L"&User Guide\tF1"}, {0, L""}, {57664, L"&About Tervane..."}}},
    };
    HMENU bar = Frame()->m_wndMenuBar.GetHMenu();
    ASSERT_EQ(::GetMenuItemCount(bar), static_cast<int>(expected.size()));
    for (size_t p = 0; p < expected.size(); ++p) {
        wchar_t text[128] = {};
        ::GetMenuStringW(bar, static_cast<UINT>(p), text, 128, MF_BYPOSITION);
        EXPECT_STREQ(text, expected[p].title);
        HMENU popup = ::GetSubMenu(bar, static_cast<int>(p));
        ASSERT_EQ(::GetMenuItemCount(popup), static_cast<int>(expected[p].items.size())) << ::testing::PrintToString(CString(expected[p].title));
        for (size_t i = 0; i < expected[p].items.size(); ++i) {
            const Item& item = expected[p].items[i];
            wchar_t itemText[128] = {};
            ::GetMenuStringW(popup, static_cast<UINT>(i), itemText, 128, MF_BYPOSITION);
            EXPECT_STREQ(itemText, item.text);
            if (item.id != 0) {
                EXPECT_EQ(::GetMenuItemID(popup, static_cast<int>(i)), item.id) << ::testing::PrintToString(CString(item.text));
            }
        }
    }
    // The accelerators: F1 is the user guide, Ctrl+B the Create Snapshot that the menu shows.
    HACCEL accel = Frame()->GetAccelerators();
    std::vector<ACCEL> keys(static_cast<size_t>(::CopyAcceleratorTableW(accel, nullptr, 0)));
    ::CopyAcceleratorTableW(accel, keys.data(), static_cast<int>(keys.size()));
    EXPECT_EQ(keys.size(), 15u);
    std::map<std::pair<WORD, BYTE>, WORD> commands;
    for (const ACCEL& a : keys) commands[{a.key, static_cast<BYTE>(a.fVirt & ~FNOINVERT)}] = a.cmd;
    EXPECT_EQ((commands[{VK_F1, FVIRTKEY}]), ID_HELP_USER_GUIDE);
    EXPECT_EQ((commands[{'B', FVIRTKEY | FCONTROL}]), ID_BACKUP_CREATE_SNAPSHOT);

    // Ctrl+B typed into the window becomes that command.
    struct Probe {
        static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_COMMAND) Commands().push_back(wParam);
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
        static std::vector<WPARAM>& Commands() {
            static std::vector<WPARAM> commands;
            return commands;
        }
    };
    HWND probe = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    ::SetWindowLongPtrW(probe, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Probe::Proc));
    BYTE saved[256] = {};
    ::GetKeyboardState(saved);
    BYTE pressed[256];
    std::copy(std::begin(saved), std::end(saved), std::begin(pressed));
    pressed[VK_CONTROL] = pressed[VK_LCONTROL] = 0x80;
    ::SetKeyboardState(pressed);
    MSG key = {probe, WM_KEYDOWN, 'B', 0x00300001};
    const int translated = ::TranslateAcceleratorW(probe, accel, &key);
    ::SetKeyboardState(saved);
    ::DestroyWindow(probe);
    EXPECT_NE(translated, 0);
    EXPECT_EQ(Probe::Commands(), std::vector<WPARAM>{MAKEWPARAM(ID_BACKUP_CREATE_SNAPSHOT, 1)});
}

TEST_F(AppShell, StatusPanes) {
    CStatusBar& bar = Frame()->m_wndStatusBar;
    ASSERT_EQ(bar.GetCount(), 6);
    const UINT ids[] = {120, 121, 127, 59137, 59138, 59139};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bar.GetItemID(i), ids[i]);
    Frame()->UpdateDocumentStatus(nullptr);
    EXPECT_EQ(bar.GetPaneText(0), L"Backup: (none)");
    EXPECT_EQ(bar.GetPaneText(1), L"State: Ready");
    EXPECT_EQ(bar.GetPaneText(2), L"Running: 0 plans");
    CZelborinDoc* document = theApp.GetOpenDocument();
    ASSERT_NE(document, nullptr);
    Frame()->UpdateDocumentStatus(document);
    EXPECT_EQ(bar.GetPaneText(0), FormatString(L"Backup: %s   Plan Folder: %s", document->plan.name.GetString(),
                                               document->plan.repositoryFolder.GetString()));
    EXPECT_EQ(bar.GetPaneText(1), document->IsModified() ? L"State: Modified" : L"State: Saved");
    HDC dc = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
    ::ReleaseDC(nullptr, dc);
    const int widths[] = {320, 180, 140};
    for (int i = 0; i < 3; ++i) {
        UINT id = 0, style = 0;
        int width = 0;
        bar.GetPaneInfo(i, id, style, width);
        EXPECT_EQ(width, ::MulDiv(widths[i], dpi, 96));
        EXPECT_EQ(style, i == 0 ? static_cast<UINT>(SBPS_STRETCH) : static_cast<UINT>(SBPS_NORMAL));
        EXPECT_EQ(bar.GetPaneBackgroundColor(i), RGB(246, 248, 251));
        EXPECT_EQ(bar.GetPaneTextColor(i), RGB(58, 66, 76));
    }
    EXPECT_EQ(bar.GetPartEdges().size(), 6u);
}

TEST_F(AppShell, RunningPaneCountsRunningSchedules) {
    const std::vector<PlanCatalogEntry> saved = theApp.catalog.entries;
    struct Case { int running; int stopped; const wchar_t* text; };
    for (const Case& c : {Case{0, 1, L"Running: 0 plans"}, Case{1, 1, L"Running: 1 plan"}, Case{2, 0, L"Running: 2 plans"}}) {
        theApp.catalog.entries.clear();
        for (int i = 0; i < c.running + c.stopped; ++i) {
            PlanCatalogEntry entry;
            entry.planId = FormatString(L"p%d", i);
            entry.schedule.exists = true;
            entry.schedule.runState = i < c.running ? ScheduleRunState::Running : ScheduleRunState::Stopped;
            theApp.catalog.entries.push_back(entry);
        }
        Frame()->UpdateRunningPane();
        EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneText(2), c.text);
    }
    theApp.catalog.entries = saved;
    Frame()->UpdateRunningPane();
}

TEST_F(AppShell, TrayIconData) {
    const NOTIFYICONDATAW& data = Frame()->m_trayIcon;
    EXPECT_EQ(data.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(data.hWnd, FrameWnd());
    EXPECT_EQ(data.uID, 1u);
    EXPECT_EQ(data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(data.uCallbackMessage, static_cast<UINT>(WM_APP + 13));
    EXPECT_NE(data.hIcon, nullptr);
    EXPECT_STREQ(data.szTip, L"Tervane");
}

TEST_F(AppShell, CommandStatesFollowHandlers) {
    HMENU bar = Frame()->m_wndMenuBar.GetHMenu();
    HMENU edit = ::GetSubMenu(bar, 1);
    HMENU help = ::GetSubMenu(bar, 6);
    HMENU view = ::GetSubMenu(bar, 2);
    auto grayed = [](HMENU menu, UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    ::SendMessageW(FrameWnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
    EXPECT_TRUE(grayed(edit, ID_EDIT_UNDO)) << "no handler: disabled";
    ::SendMessageW(FrameWnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), 6);
    EXPECT_FALSE(grayed(help, ID_APP_ABOUT));
    // An item the program disabled is not enabled again by the layer.
    ::EnableMenuItem(help, ID_APP_ABOUT, MF_BYCOMMAND | MF_GRAYED);
    ::SendMessageW(FrameWnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(help), 6);
    EXPECT_TRUE(grayed(help, ID_APP_ABOUT));
    ::EnableMenuItem(help, ID_APP_ABOUT, MF_BYCOMMAND | MF_ENABLED);

    // View > Status Bar: checked while shown; the command toggles it.
    ::SendMessageW(FrameWnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(view), 2);
    EXPECT_TRUE(::GetMenuState(view, ID_VIEW_STATUS_BAR, MF_BYCOMMAND) & MF_CHECKED);
    ::SendMessageW(FrameWnd(), WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_FALSE(Frame()->m_wndStatusBar.IsWindowVisible());
    ::SendMessageW(FrameWnd(), WM_COMMAND, ID_VIEW_STATUS_BAR, 0);
    EXPECT_TRUE(Frame()->m_wndStatusBar.IsWindowVisible());
}

TEST_F(AppShell, CloseHidesAndActivateBringsBack) {
    Frame()->ShowFromTray();
    ::SendMessageW(FrameWnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(::IsWindow(FrameWnd()));
    // Hidden to the tray, or minimized where there is no notification area.
    EXPECT_TRUE(!::IsWindowVisible(FrameWnd()) || ::IsIconic(FrameWnd()));
    EXPECT_EQ(Frame()->m_trayIconAdded, !::IsWindowVisible(FrameWnd()));
    ::SendMessageW(FrameWnd(), g_activateExistingInstanceMessage, 0, 0);
    EXPECT_TRUE(::IsWindowVisible(FrameWnd()));
    EXPECT_FALSE(::IsIconic(FrameWnd()));
}

TEST_F(AppShell, ActivityLogKeepsNewest500InFormat) {
    // The other tests of this process count lines from the log's end: give the log back.
    const std::deque<ActivityLogEntry> saved = theApp.activityLog;
    struct Restore {
        const std::deque<ActivityLogEntry>& log;
        ~Restore() { theApp.activityLog = log; }
    } restore{saved};
    theApp.activityLog.clear();
    for (int i = 1; i <= 501; ++i) theApp.LogActivity(LogLevel::Success, FormatString(L"line %d", i));
    ASSERT_EQ(theApp.activityLog.size(), 500u);
    EXPECT_EQ(theApp.activityLog.front().message, L"line 2");
    EXPECT_EQ(theApp.activityLog.back().message, L"line 501");
    const ActivityLogEntry& last = theApp.activityLog.back();
    EXPECT_TRUE(std::regex_match(last.time.Str(), std::wregex(L"\\d{2}:\\d{2}:\\d{2}\\.\\d{3}"))) << ::testing::PrintToString(last.time);

    ActivityLogEntry entry;
    entry.time = L"09:05:03.007";
    entry.message = L"Snapshot requested.";
    struct Case { int level; const wchar_t* line; };
    for (const Case& c : {Case{0, L"[ZBD I 09:05:03.007] Snapshot requested.\n"}, Case{1, L"[ZBD S 09:05:03.007] Snapshot requested.\n"},
                          Case{2, L"[ZBD W 09:05:03.007] Snapshot requested.\n"}, Case{3, L"[ZBD E 09:05:03.007] Snapshot requested.\n"},
                          Case{7, L"[ZBD I 09:05:03.007] Snapshot requested.\n"}}) {
        entry.level = static_cast<LogLevel>(c.level);
        EXPECT_EQ(FormatDebuggerLine(entry), c.line);
    }
    SYSTEMTIME t = {};
    t.wHour = 7;
    t.wMinute = 4;
    t.wSecond = 9;
    t.wMilliseconds = 12;
    EXPECT_EQ(FormatLogTime(t), L"07:04:09.012");
}

TEST_F(AppShell, StatusAndProgress) {
    theApp.statusText = L"Earlier outcome.";
    theApp.SetBusy(L"Creating snapshot...");
    EXPECT_TRUE(theApp.busy);
    auto* update = new ProgressUpdate();
    update->text = L"Hashing: 3 of 4";
    update->percent = 75;
    ASSERT_TRUE(PostJobResult(FrameWnd(), JobResultKind::Progress, update));
    EXPECT_TRUE(apptest::PumpUntil([] { return theApp.statusText == L"Hashing: 3 of 4"; }));
    EXPECT_EQ(theApp.busyPercent, 75);

    // An empty text ends the busy state and keeps the text.
    const size_t logged = theApp.activityLog.size();
    theApp.SetStatus(CString());
    EXPECT_FALSE(theApp.busy);
    EXPECT_EQ(theApp.busyPercent, -1);
    EXPECT_EQ(theApp.statusText, L"Hashing: 3 of 4");
    EXPECT_EQ(theApp.activityLog.size(), logged);

    // Progress that arrives after the busy state ended changes nothing.
    update = new ProgressUpdate();
    update->text = L"late";
    update->percent = 99;
    ASSERT_TRUE(PostJobResult(FrameWnd(), JobResultKind::Progress, update));
    Pump(50);
    EXPECT_EQ(theApp.statusText, L"Hashing: 3 of 4");
    EXPECT_EQ(theApp.busyPercent, -1);
}

TEST_F(AppShell, ResultPayloadsAreFreedOnEveryRoad) {
    CountedPayload::freed = 0;
    // Posted to a window that is gone: the poster frees it.
    HWND gone = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ::DestroyWindow(gone);
    EXPECT_FALSE(PostJobResult(gone, JobResultKind::SnapshotFinished, new CountedPayload()));
    EXPECT_FALSE(PostJobResult(nullptr, JobResultKind::SnapshotFinished, new CountedPayload()));
    EXPECT_EQ(CountedPayload::freed, 2);
    // Dispatched: freed after the handler, also when the handler ignores it (not busy).
    struct CountedProgress : ProgressUpdate {
        ~CountedProgress() override { ++CountedPayload::freed; }
    };
    theApp.busy = false;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostJobResult(FrameWnd(), JobResultKind::Progress, new CountedProgress()));
    EXPECT_TRUE(apptest::PumpUntil([] { return CountedPayload::freed >= 5; }));
    EXPECT_EQ(CountedPayload::freed, 5);
    // Posted under a kind whose payload type it does not have: freed unread, no handler runs.
    const size_t logged = theApp.activityLog.size();
    for (JobResultKind kind : {JobResultKind::SnapshotFinished, JobResultKind::CatalogLoaded, JobResultKind::FileChanged,
                               JobResultKind::StartupCheckFinished})
        ASSERT_TRUE(PostJobResult(FrameWnd(), kind, new CountedPayload()));
    EXPECT_TRUE(apptest::PumpUntil([] { return CountedPayload::freed >= 9; }));
    EXPECT_EQ(CountedPayload::freed, 9);
    EXPECT_EQ(theApp.activityLog.size(), logged);
    // Still queued at exit: the drain frees them without handlers.
    ASSERT_TRUE(PostJobResult(FrameWnd(), JobResultKind::DiffReady, new CountedPayload()));
    ASSERT_TRUE(PostJobResult(FrameWnd(), JobResultKind::SnapshotFinished, new CountedPayload()));
    DrainJobResults();
    EXPECT_EQ(CountedPayload::freed, 11);
}

// Mend: a warning from a worker thread reaches the log through the UI thread.
TEST_F(AppShell, EngineWarningFromWorkerIsLoggedOnUiThread) {
    theApp.LogActivity(LogLevel::Info, L"before");
    std::thread worker([] { CZelborinApp::OnEngineWarning(L"Skipping snapshot 'x': damaged"); });
    worker.join();
    EXPECT_EQ(LastLog(), L"before") << "the worker must not append to the UI thread's log";
    EXPECT_TRUE(apptest::PumpUntil([] { return LastLog() == L"Skipping snapshot 'x': damaged"; }));
    EXPECT_EQ(theApp.activityLog.back().level, LogLevel::Warning);
    CZelborinApp::OnEngineWarning(L"on the UI thread");
    EXPECT_EQ(LastLog(), L"on the UI thread");
}

// Mend: Exit from the tray while a modal dialog runs brings the window up and destroys nothing.
namespace {
struct ModalProbe {
    bool ran = false;
    bool frameAlive = false;
    bool frameVisible = false;
    int modalDepth = 0;
} g_probe;
void CALLBACK ExitDuringModal(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    HWND frame = theApp.m_pMainWnd ? theApp.m_pMainWnd->m_hWnd : nullptr;
    g_probe.ran = true;
    g_probe.modalDepth = theApp.GetModalDepth();
    ::SendMessageW(frame, WM_COMMAND, ID_TRAY_EXIT, 0);
    g_probe.frameAlive = ::IsWindow(frame) != FALSE;
    g_probe.frameVisible = ::IsWindowVisible(frame) != FALSE;
    if (HWND about = ::FindWindowW(L"#32770", L"About Tervane")) ::PostMessageW(about, WM_COMMAND, IDOK, 0);
}
}  // namespace

TEST_F(AppShell, TrayExitDuringModalDialogKeepsFrame) {
    ::ShowWindow(FrameWnd(), SW_HIDE);
    g_probe = ModalProbe();
    ::SetTimer(nullptr, 0, 300, &ExitDuringModal);
    theApp.OnAbout();  // returns when the probe has closed the box
    EXPECT_TRUE(g_probe.ran);
    EXPECT_EQ(g_probe.modalDepth, 1);
    EXPECT_TRUE(g_probe.frameAlive);
    EXPECT_TRUE(g_probe.frameVisible);
    EXPECT_TRUE(::IsWindow(FrameWnd()));
    EXPECT_TRUE(::IsWindowEnabled(FrameWnd()));
}

// The deferred exit's WM_CLOSE arriving inside a modal loop: the frame (and the document the
// dialog's caller still uses) stays until the dialog has ended; the next tick closes it.
TEST_F(AppShell, CloseDuringModalLoopWaitsForTheDialog) {
    MSG msg;
    while (::PeekMessageW(&msg, FrameWnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) {}
    theApp.exitWhenIdle = true;
    theApp.EnterModal();
    ::SendMessageW(FrameWnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(FrameWnd()));
    ::SendMessageW(FrameWnd(), WM_TIMER, kSchedulerTimerId, 0);
    EXPECT_FALSE(::PeekMessageW(&msg, FrameWnd(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "the dialog still runs";
    theApp.LeaveModal();
    ::SendMessageW(FrameWnd(), WM_TIMER, kSchedulerTimerId, 0);
    // Taken off the queue here: the test program's frame stays.
    EXPECT_TRUE(::PeekMessageW(&msg, FrameWnd(), WM_CLOSE, WM_CLOSE, PM_REMOVE));
    EXPECT_TRUE(theApp.exitWhenIdle);
    theApp.exitWhenIdle = false;
}

// Mend: a deferred exit starts nothing new, and its two warnings.
TEST_F(AppShell, DeferredExitStartsNoNewJobs) {
    theApp.snapshotJobs.runningPlans = {L"plan-running"};
    theApp.exitWhenIdle = false;
    theApp.RequestClose();
    EXPECT_EQ(LastLog(), L"Cannot close while a snapshot is in progress - will exit when it finishes.");
    ::SendMessageW(FrameWnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_EQ(LastLog(), L"Cannot close yet - snapshot is still in progress.");
    EXPECT_TRUE(::IsWindow(FrameWnd()));
    EXPECT_TRUE(theApp.IsExitPending());

    const int ticks = theApp.schedulerTicks;
    ::SendMessageW(FrameWnd(), WM_TIMER, kSchedulerTimerId, 0);
    EXPECT_EQ(theApp.schedulerTicks, ticks) << "no scheduler tick while the exit waits";

    wchar_t line[] = L"tervane.exe hello";
    COPYDATASTRUCT data = {kCommandLineCopyTag, sizeof(line), line};
    EXPECT_EQ(::SendMessageW(FrameWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    EXPECT_TRUE(apptest::PumpUntil([] { return LastLog() == L"Exit is pending - the forwarded command line was not run."; }))
        << LastLog().GetString();

    // A system shutdown is refused meanwhile.
    EXPECT_EQ(::SendMessageW(FrameWnd(), WM_QUERYENDSESSION, 0, 0), FALSE);

    theApp.snapshotJobs.runningPlans.clear();
    theApp.exitWhenIdle = false;
    ::SendMessageW(FrameWnd(), WM_TIMER, kSchedulerTimerId, 0);
    EXPECT_EQ(theApp.schedulerTicks, ticks + 1);
}

// Mend: WM_COPYDATA comes from any process.
TEST(ForwardedCommandLine, ReadsAtMostCbDataAndStopsAtNul) {
    wchar_t buffer[] = L"tervane.exe /open a.zbd.json\0tail";
    struct Case { ULONG_PTR tag; DWORD bytes; bool data; bool ok; const wchar_t* line; };
    const Case cases[] = {
        {kCommandLineCopyTag, sizeof(buffer), true, true, L"tervane.exe /open a.zbd.json"},  // stops at the NUL
        {kCommandLineCopyTag, 22, true, true, L"tervane.exe"},                                // no NUL within cbData
        {kCommandLineCopyTag, 21, true, false, L""},                                          // odd size
        {kCommandLineCopyTag, 0, true, false, L""},
        {kCommandLineCopyTag, sizeof(buffer), false, false, L""},                             // no data
        {0x12345678, sizeof(buffer), true, false, L""},                                       // wrong tag
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data = {c.tag, c.bytes, c.data ? buffer : nullptr};
        CString line = L"unchanged";
        EXPECT_EQ(ReadForwardedCommandLine(&data, line), c.ok) << c.bytes;
        EXPECT_EQ(line, c.line);
    }
    CString line;
    EXPECT_FALSE(ReadForwardedCommandLine(nullptr, line));
}

TEST_F(AppShell, ForwardedCommandLineRunsOnlyWithTag) {
    wchar_t line[] = L"tervane.exe hello world";
    // Without its terminating NUL and cut after "hello": only what cbData covers counts.
    COPYDATASTRUCT data = {kCommandLineCopyTag, static_cast<DWORD>(wcslen(L"tervane.exe hello") * 2), line};
    const size_t before = theApp.activityLog.size();
    EXPECT_EQ(::SendMessageW(FrameWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    // Mend: the sender has its answer before the work is done (it waits only a few seconds), and
    // the work follows from the frame's own queue.
    EXPECT_EQ(theApp.activityLog.size(), before) << "the command line ran inside WM_COPYDATA";
    EXPECT_TRUE(apptest::PumpUntil([] { return LastLog() == L"Unrecognized command-line argument: hello"; }))
        << LastLog().GetString();

    const size_t logged = theApp.activityLog.size();
    data.dwData = 0x5A424444;
    EXPECT_EQ(::SendMessageW(FrameWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
    EXPECT_EQ(theApp.activityLog.size(), logged);
}

TEST(HelpWindowPlacement, BesideTheReferenceWithinTheWorkArea) {
    const RECT work = {0, 0, 1280, 760};
    struct Case { RECT reference; int width; RECT expected; };
    const Case cases[] = {
        {{100, 100, 500, 400}, 300, {508, 100, 808, 400}},    // right of it
        {{900, 100, 1200, 400}, 300, {592, 100, 892, 400}},   // no room on the right: left of it
        {{100, 100, 1200, 400}, 300, {980, 100, 1280, 400}},  // no room on either side: at the right edge
        {{100, 600, 500, 900}, 300, {508, 460, 808, 760}},    // near the bottom: moved up
        {{100, -50, 500, 900}, 300, {508, 0, 808, 950}},      // taller than the work area: at its top
    };
    for (const Case& c : cases) {
        const RECT r = PlaceHelpWindow(c.reference, c.width, work);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}
