// The main window's bars in the running program: the View menu's toolbar list, the Customize
// dialog making toolbars whose dropped commands run, renaming, hiding and deleting them,
// shortcut keys assigned on the Keyboard page, the registered context menu, the menu bar
// docked on every edge and floating (still opened by keyboard), the user images, and the
// bars' pixels.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "framework/FwBarTheme.h"
#include "framework/FwCustomize.h"
#include "framework/FwIds.h"
#include "framework/FwPaneFrame.h"
#include "framework/FwToolBar.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowPicture.h"

namespace {

using apptest::Click;
using apptest::Pump;
using apptest::PumpUntil;

// Message boxes answered with a chosen button; their texts are kept.
int g_answer = IDOK;
// Filled in the order the boxes appear and cleared only in SetUp, so a test that expects a second
// box checks for a size of 2, not 1.
std::vector<CString> g_boxTexts;
// SetUp installs this as the message box hook. It returns g_answer as it stands when the box
// appears, so a test has to set IDNO or IDYES before the click that raises the question.
int AnswerBox(const wchar_t* text, UINT) {
    g_boxTexts.emplace_back(text);
    return g_answer;
}

// A plain copy of one menu entry, so a test can still compare it after the menu has been changed
// or replaced.
struct MenuItem {
    UINT id;
    CString text;
    bool checked;
    bool separator;
};

// Reads by position, because separators have no id to look them up by. An invalid handle gives a
// count of -1, so the loop does not run and the list comes back empty.
std::vector<MenuItem> ItemsOf(HMENU popup) {
    std::vector<MenuItem> items;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        wchar_t text[128] = {};
        ::GetMenuStringW(popup, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        const UINT state = ::GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
        // GetMenuItemID returns -1 for an entry that opens a submenu, so such an entry is
        // recognised by its text and not by its id.
        items.push_back({::GetMenuItemID(popup, i), text, (state & MF_CHECKED) != 0, (state & MF_SEPARATOR) != 0});
    }
    return items;
}

// What the thread's menu loop showed when a popup opened from the menu bar.
struct OpenedPopup {
    int index = -1;      // the bar's open popup
    RECT window = {};    // the popup menu's window, screen coordinates
    bool seen = false;
    // The one input among these fields: WhilePopupOpens sets it before the action, and WatchPopup
    // reads it when the popup shows.
    bool escape = false; // close it with Esc instead of ending the menu
};
// Shared by WhilePopupOpens, which resets it, and the timer procedure WatchPopup, which fills it.
// A timer procedure takes no user argument, hence the global.
OpenedPopup g_opened;
// The bar the timer procedures ask for its open popup. It is null outside a watch, and both
// procedures treat null as nothing open.
CMFCMenuBar* g_watchedBar = nullptr;

// The visible popup menu window of this thread (closed ones may linger hidden).
HWND VisiblePopupMenu() {
    // The lambda gets the address of this variable as its LPARAM. It stays null when no visible
    // menu window is found.
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            // #32768 is the window class Windows gives to popup menus. Returning TRUE goes on to
            // the next window; the FALSE below stops at the first match.
            if (wcscmp(name, L"#32768") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A timer procedure that still runs while a menu is open, since the menu's own loop dispatches
// timer messages. It polls until the popup window is visible and the bar reports an open index,
// then kills its timer so that the result is recorded once.
void CALLBACK WatchPopup(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = VisiblePopupMenu();
    if (!menu || !g_watchedBar || g_watchedBar->GetOpenPopup() < 0) return;
    ::KillTimer(nullptr, id);
    g_opened.seen = true;
    g_opened.index = g_watchedBar->GetOpenPopup();
    ::GetWindowRect(menu, &g_opened.window);
    // The key is posted, not sent, so that the menu loop takes it from the thread's queue as it
    // would a real key press. EndMenu closes the whole menu at once instead.
    if (g_opened.escape) ::PostMessageW(theApp.m_pMainWnd->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
    else ::EndMenu();
}

// Keys posted to the menu loop one at a time, each once the popup before it has shown; the
// open popup's index is recorded at every change. Ends the menu when the keys are used up, or
// when nothing changes for a long time.
struct PopupScript {
    // Virtual key codes, posted in this order.
    std::vector<WPARAM> keys;
    // Holds the popup that was open at the start as well, so a script that runs to its end leaves
    // one more entry here than there are keys.
    std::vector<int> seen;
    size_t next = 0;
    // Tick count of the last recorded change. It must be set to the current tick before the timer
    // starts; left at 0, the first call would normally count as timed out.
    DWORD changed = 0;
};
PopupScript g_script;

// Each timer call either waits, records a new popup and posts the next key, or ends the menu. With
// keys Right, Left, Left and popup 3 open it records 3, posts Right, records 4, posts Left,
// records 3, posts Left, records 2 and then ends the menu, as no key is left.
void CALLBACK RunPopupScript(HWND, UINT, UINT_PTR id, DWORD) {
    const int open = g_watchedBar ? g_watchedBar->GetOpenPopup() : -1;
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 0x200, which is 512 ms.
    const bool timedOut = ::GetTickCount() - g_script.changed > 10000;
    // An index equal to the last one recorded means that the posted key has not taken effect yet,
    // so the call waits. A script therefore cannot record the same popup twice in a row.
    if (!timedOut && (open < 0 || !VisiblePopupMenu() || (!g_script.seen.empty() && g_script.seen.back() == open))) return;
    g_script.changed = ::GetTickCount();
    // A timeout records nothing and falls through to EndMenu, so a stuck menu shows up as a short
    // list in the test instead of a hang.
    if (!timedOut) g_script.seen.push_back(open);
    if (!timedOut && g_script.next < g_script.keys.size()) {
        ::PostMessageW(theApp.m_pMainWnd->m_hWnd, WM_KEYDOWN, g_script.keys[g_script.next++], 0);
        return;
    }
    ::KillTimer(nullptr, id);
    ::EndMenu();
}

// Runs an action that opens a popup of the menu bar and returns what showed.
template <class Action>
OpenedPopup WhilePopupOpens(CMFCMenuBar& bar, bool closeWithEscape, Action action) {
    // Starts from a fresh result, so that when no popup opens the caller finds seen false and not
    // the values of an earlier watch.
    g_opened = OpenedPopup();
    g_opened.escape = closeWithEscape;
    g_watchedBar = &bar;
    // Without a window the id passed in is ignored and SetTimer returns a new one, which is what
    // KillTimer needs. The timer must be running before the action, because the action does not
    // return while the menu is open.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &WatchPopup);
    action();  // returns once the popup is closed again
    ::KillTimer(nullptr, timer);
    // WatchPopup has normally killed the timer by now. The kill after the action covers the case
    // where no popup showed, and clearing the pointer keeps the bar from being watched any longer.
    g_watchedBar = nullptr;
    return g_opened;
}

// Makes the given keys look held down to code that asks for this thread's key state, for as long
// as the object lives. The destructor puts back the state found at construction.
struct KeysHeld {
    BYTE saved[256] = {};
    explicit KeysHeld(std::initializer_list<int> keys) {
        ::GetKeyboardState(saved);
        BYTE state[256];
        std::copy(std::begin(saved), std::end(saved), std::begin(state));
        // 0x80 is the bit that marks a key as down. Other keys keep the state they had.
        for (int key : keys) state[key] = 0x80;
        ::SetKeyboardState(state);
    }
    ~KeysHeld() { ::SetKeyboardState(saved); }
};

// Takes a rectangle in the window's client coordinates and returns its centre in screen
// coordinates, the form DropToolbarButton is given.
POINT CenterOnScreen(HWND window, const RECT& client) {
    POINT p = {(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ::ClientToScreen(window, &p);
    return p;
}

// The child's whole window rectangle, borders included, in the frame's client coordinates. Passing
// a count of 2 maps the rectangle as its two corner points.
RECT InFrame(HWND frame, HWND child) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Every test here works on the same running program and main window. SetUp resets the message box
// state, and TearDown undoes what a test may have left behind, so that the tests do not depend on
// their order.
class ToolbarsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the program is not restarted between tests.
    static void SetUpTestSuite() { apptest::EnsureAppStarted(); }

    void SetUp() override {
        ASSERT_NE(Frame(), nullptr);
        Frame()->ShowFromTray();
        AfxSetMessageBoxHook(&AnswerBox);
        g_answer = IDOK;
        g_boxTexts.clear();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT has left the test early, so a Customize dialog
        // may still be open here and would otherwise leave the next test in customize mode.
        if (CWnd* dialog = Frame()->GetCustomizeDialog()) dialog->DestroyWindow();
        for (CMFCToolBar* bar : Frame()->GetUserToolBars()) Frame()->DeleteToolBar(bar);
        // Brings the menu bar back from whichever edge or floating frame a test stopped at, since
        // other tests measure it docked at the top.
        Frame()->DockPane(&MenuBar(), DockSide::Top);
        if (CKeyboardManager* keys = theApp.GetKeyboardManager()) keys->ResetAll();
        // The command toggles the status bar, so it is sent only when the bar is hidden. Sending
        // it regardless would hide a visible one.
        if (!Frame()->m_wndStatusBar.IsWindowVisible()) Frame()->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
        AfxSetMessageBoxHook(&apptest::RecordBox);
    }

    static CMainFrame* Frame() { return theApp.GetMainFrame(); }
    static CMFCMenuBar& MenuBar() { return Frame()->m_wndMenuBar; }
    // The first submenu of the View popup, which is at index 2 of the menu bar. The handle is
    // looked up anew on each call because resetting the menu bar replaces its menu.
    static HMENU ToolbarsPopup() { return ::GetSubMenu(::GetSubMenu(MenuBar().GetHMenu(), 2), 0); }
    // Windows sends WM_INITMENUPOPUP just before a popup is shown, and the frame brings texts and
    // check marks up to date then. Sending it by hand gives the items a user would see without
    // opening a menu.
    static std::vector<MenuItem> OpenedItems(HMENU popup) {
        Frame()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        return ItemsOf(popup);
    }
    // Asks for the toolbar through the frame's message; the result carries the pointer. A null
    // name yields a default one such as Custom 1, and a null result means that the request was
    // refused.
    static CMFCToolBar* NewToolBar(const wchar_t* name) {
        return reinterpret_cast<CMFCToolBar*>(Frame()->SendMessage(AFX_WM_CREATETOOLBAR, 0, reinterpret_cast<LPARAM>(name)));
    }
    // Returns the dialog that is already open when there is one, and null when the frame has none.
    static CMFCToolBarsCustomizeDialog* OpenCustomize() {
        Frame()->SendMessage(WM_COMMAND, ID_VIEW_CUSTOMIZE);
        return dynamic_cast<CMFCToolBarsCustomizeDialog*>(Frame()->GetCustomizeDialog());
    }
    // A floating toolbar at a place of the screen nothing else covers.
    static void FloatAt(CMFCToolBar* bar, POINT where) {
        Frame()->FloatPane(bar, where);
        // Waits until the floating frame is really visible, because a drop finds its target by
        // screen position. ASSERT returns from the function it stands in, which is why this helper
        // and the selection helpers return void.
        ASSERT_TRUE(PumpUntil([bar] { return bar->GetFloatingFrame() && bar->GetFloatingFrame()->IsWindowVisible(); }));
    }
    // Sends a press and a release to the centre of the button, using the layout's client
    // coordinates. SendMessage returns after the bar has handled them, so a caller can check the
    // effect at once. An index outside the layout throws from at().
    static void ClickButton(CMFCToolBar* bar, int index) {
        const RECT& r = bar->GetLayout().buttons.at(static_cast<size_t>(index));
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        bar->SendMessage(WM_LBUTTONUP, 0, at);
    }
    static void SelectListItem(HWND list, const wchar_t* text) {
        // A start index of -1 searches the list from the top, and the whole text has to match.
        // LB_SETCURSEL sends no notification, so LBN_SELCHANGE is sent to the parent afterwards;
        // without it the page would not react to the new selection.
        const LRESULT at = ::SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_NE(at, LB_ERR) << ::testing::PrintToString(CString(text));
        ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        ::SendMessageW(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    static void SelectComboItem(HWND combo, const wchar_t* text) {
        // The same steps as for a list box: CB_SETCURSEL does not notify the parent either, so
        // CBN_SELCHANGE follows by hand.
        const LRESULT at = ::SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        ASSERT_NE(at, CB_ERR) << ::testing::PrintToString(CString(text));
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        ::SendMessageW(::GetParent(combo), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    // Matches the full text of a row and returns its index, or -1 when no row has that name.
    static int FindToolbarRow(HWND list, const wchar_t* name) {
        LVFINDINFOW find = {};
        find.flags = LVFI_STRING;
        find.psz = name;
        return ListView_FindItem(list, -1, &find);
    }
    static void SelectToolbarRow(HWND list, const wchar_t* name) {
        const int row = FindToolbarRow(list, name);
        ASSERT_GE(row, 0) << ::testing::PrintToString(CString(name));
        // Unlike a list box, a list view notifies its parent itself when an item's state changes,
        // so no message is sent by hand here.
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
};

TEST_F(ToolbarsTest, ViewMenuListsTheUserToolbarsWithTheirChecksThenCustomize) {
    // No user toolbar exists at this point, so the list holds Customize... alone, without a
    // separator above it.
    const std::vector<MenuItem> none = OpenedItems(ToolbarsPopup());
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].id, static_cast<UINT>(ID_VIEW_CUSTOMIZE));
    EXPECT_EQ(none[0].text, AfxLoadString(IDS_TOOLBAR_CUSTOMIZE));
    EXPECT_EQ(none[0].text, L"Customize...");

    // The View popup itself keeps its items; only its submenu is the list.
    const std::vector<MenuItem> view = OpenedItems(::GetSubMenu(MenuBar().GetHMenu(), 2));
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].text, L"&Toolbars and Docking Windows");
    EXPECT_EQ(view[1].id, static_cast<UINT>(ID_VIEW_STATUS_BAR));

    CMFCToolBar* alpha = NewToolBar(L"Alpha");
    CMFCToolBar* unnamed = NewToolBar(nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(unnamed, nullptr);
    // Each new toolbar floats and carries its customize button.
    for (CMFCToolBar* bar : {alpha, unnamed}) {
        EXPECT_TRUE(bar->IsFloating());
        EXPECT_TRUE(bar->IsUserDefined());
        EXPECT_EQ(bar->GetCustomizeCommand(), static_cast<UINT>(ID_VIEW_CUSTOMIZE));
        EXPECT_EQ(bar->GetCustomizeText(), L"Customize...");
    }
    EXPECT_EQ(unnamed->GetName(), L"Custom 1");

    std::vector<MenuItem> items = OpenedItems(ToolbarsPopup());
    // Two toolbars, the separator and Customize...
    ASSERT_EQ(items.size(), 4u);
    // A toolbar's control id is also the command id of its menu item, which is why the test can
    // hide and show Alpha by sending that id as WM_COMMAND.
    EXPECT_EQ(items[0].id, alpha->GetDlgCtrlID());
    EXPECT_EQ(items[0].text, L"Alpha");
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[1].text, L"Custom 1");
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[3].id, static_cast<UINT>(ID_VIEW_CUSTOMIZE));

    // The item hides and shows its toolbar.
    Frame()->SendMessage(WM_COMMAND, alpha->GetDlgCtrlID());
    EXPECT_FALSE(alpha->IsPaneVisible());
    EXPECT_FALSE(alpha->GetFloatingFrame()->IsWindowVisible());
    items = OpenedItems(ToolbarsPopup());
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
    Frame()->SendMessage(WM_COMMAND, alpha->GetDlgCtrlID());
    EXPECT_TRUE(alpha->IsPaneVisible());
    EXPECT_TRUE(alpha->GetFloatingFrame()->IsWindowVisible());

    // Ten toolbars at most; the eleventh request gets none.
    while (static_cast<int>(Frame()->GetUserToolBars().size()) < CFrameWndEx::kMaxUserToolBars) ASSERT_NE(NewToolBar(nullptr), nullptr);
    // Alpha and Custom 1 count toward the limit, so the loop above only adds what is left of it.
    EXPECT_EQ(NewToolBar(L"Eleventh"), nullptr);
    EXPECT_EQ(static_cast<int>(Frame()->GetUserToolBars().size()), CFrameWndEx::kMaxUserToolBars);
}

TEST_F(ToolbarsTest, CustomizeMakesAToolbarWhoseDroppedCommandRunsOnceTheDialogCloses) {
    CMFCToolBarsCustomizeDialog* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_TRUE(::IsWindowEnabled(Frame()->m_hWnd)) << "the dialog is modeless";
    EXPECT_TRUE(CMFCToolBar::IsCustomizeMode());
    Frame()->SendMessage(WM_COMMAND, ID_VIEW_CUSTOMIZE);
    EXPECT_EQ(Frame()->GetCustomizeDialog(), dialog) << "a second Customize brings the open one forward";

    dialog->SetActivePage(CMFCToolBarsCustomizeDialog::kToolbarsPage);
    HWND toolbars = dialog->GetPage(CMFCToolBarsCustomizeDialog::kToolbarsPage)->m_hWnd;
    HWND list = ::GetDlgItem(toolbars, AFX_IDC_TOOLBAR_LIST);
    // Without user toolbars the menu bar is the only row.
    ASSERT_EQ(ListView_GetItemCount(list), 1);
    EXPECT_GE(FindToolbarRow(list, L"Menu Bar"), 0);
    // The answer has to be arranged before the click on New, because the name dialog is already
    // dealt with when that click returns; the toolbar is looked up straight after it.
    apptest::ActOnDialog(L"New Toolbar", [](HWND name) {
        ::SetDlgItemTextW(name, AFX_IDC_TOOLBAR_NAME, L"  Snapshot Tools ");
        Click(name, IDOK);
    });
    Click(toolbars, AFX_IDC_TOOLBAR_NEW);
    // The name was typed with blanks around it and is found without them, so the page trims what
    // the user enters.
    CMFCToolBar* bar = Frame()->FindUserToolBar(L"Snapshot Tools");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetCustomizeCommand(), static_cast<UINT>(ID_VIEW_CUSTOMIZE));
    const int row = FindToolbarRow(list, L"Snapshot Tools");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(ListView_GetCheckState(list, row));

    // The Commands page lists the View menu's commands; Status Bar dropped onto the toolbar
    // becomes its button, a second command dropped before it goes first.
    HWND commands = dialog->GetPage(CMFCToolBarsCustomizeDialog::kCommandsPage)->m_hWnd;
    SelectListItem(::GetDlgItem(commands, AFX_IDC_CATEGORIES), L"View");
    HWND commandList = ::GetDlgItem(commands, AFX_IDC_COMMANDS);
    EXPECT_NE(::SendMessageW(commandList, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"Status Bar")), LB_ERR);
    // The toolbar needs a known spot on the screen, as the drops below are aimed at screen points
    // and not at the bar itself.
    FloatAt(bar, {30, 640});
    RECT client;
    bar->GetClientRect(&client);
    CMFCToolBarButton statusBar;
    statusBar.id = ID_VIEW_STATUS_BAR;
    statusBar.text = dialog->GetCommandName(ID_VIEW_STATUS_BAR);
    // A null source and index -1 stand for a command that comes from no bar, like one dragged out
    // of the Commands list. A button dragged from a bar passes that bar and its index instead.
    ASSERT_TRUE(DropToolbarButton(statusBar, nullptr, -1, CenterOnScreen(bar->m_hWnd, client)));
    ASSERT_EQ(bar->GetCount(), 1);
    EXPECT_EQ(bar->GetButton(0).text, L"Status Bar");
    CMFCToolBarButton about;
    about.id = ID_APP_ABOUT;
    about.text = dialog->GetCommandName(ID_APP_ABOUT);
    // A copy and not a reference, since the drop that follows changes the toolbar's layout.
    const RECT first = bar->GetLayout().buttons[0];
    // Two pixels inside the left edge of the first button, which is on its near half, so the
    // dropped command goes in front of it.
    POINT leftOfFirst = {first.left + 2, (first.top + first.bottom) / 2};
    ::ClientToScreen(bar->m_hWnd, &leftOfFirst);
    ASSERT_TRUE(DropToolbarButton(about, nullptr, -1, leftOfFirst));
    ASSERT_EQ(bar->GetCount(), 2);
    EXPECT_EQ(bar->GetButton(0).id, static_cast<UINT>(ID_APP_ABOUT));
    // Dragged off every bar (onto the workspace), a button goes.
    RECT pane;
    ::GetWindowRect(Frame()->GetDlgItem(AFX_IDW_PANE_FIRST), &pane);
    // Returns true although no bar lies under the point: taking a button off its bar counts as a
    // completed drop.
    ASSERT_TRUE(DropToolbarButton(bar->GetButton(0), bar, 0, {(pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2}));
    ASSERT_EQ(bar->GetCount(), 1);
    EXPECT_EQ(bar->GetButton(0).id, static_cast<UINT>(ID_VIEW_STATUS_BAR));
    // A command is no button of the menu bar.
    RECT menuClient;
    MenuBar().GetClientRect(&menuClient);
    EXPECT_FALSE(DropToolbarButton(about, nullptr, -1, CenterOnScreen(MenuBar().m_hWnd, menuClient)));

    // While the dialog is open a click arranges and runs nothing.
    ClickButton(bar, 0);
    // The status bar is still visible, so the click on its button did not run the command in
    // customize mode. The same click does hide it once the dialog is closed.
    EXPECT_TRUE(Frame()->m_wndStatusBar.IsWindowVisible());
    Click(dialog->m_hWnd, IDCANCEL);
    EXPECT_EQ(Frame()->GetCustomizeDialog(), nullptr);
    EXPECT_FALSE(CMFCToolBar::IsCustomizeMode());

    // Now the button runs its command, and shows the command's checked state.
    bar->UpdateCommandStates();
    // The status bar is visible, so its command is checked. Each click below flips both the bar
    // and the button's check, and the second click restores the state the test began with.
    EXPECT_TRUE(bar->GetButton(0).checked);
    ClickButton(bar, 0);
    EXPECT_FALSE(Frame()->m_wndStatusBar.IsWindowVisible());
    EXPECT_FALSE(bar->GetButton(0).checked);
    ClickButton(bar, 0);
    EXPECT_TRUE(Frame()->m_wndStatusBar.IsWindowVisible());
    EXPECT_TRUE(bar->GetButton(0).checked);
}

TEST_F(ToolbarsTest, ToolbarsPageRenamesHidesDeletesAndResetsTheMenuBar) {
    ASSERT_NE(NewToolBar(L"One"), nullptr);
    CMFCToolBar* two = NewToolBar(L"Two");
    ASSERT_NE(two, nullptr);
    CMFCToolBarsCustomizeDialog* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    dialog->SetActivePage(CMFCToolBarsCustomizeDialog::kToolbarsPage);
    HWND page = dialog->GetPage(CMFCToolBarsCustomizeDialog::kToolbarsPage)->m_hWnd;
    HWND list = ::GetDlgItem(page, AFX_IDC_TOOLBAR_LIST);
    // The menu bar, One and Two.
    ASSERT_EQ(ListView_GetItemCount(list), 3);

    // The menu bar has no rename or delete; a user toolbar has no reset.
    SelectToolbarRow(list, L"Menu Bar");
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_TOOLBAR_RENAME)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_TOOLBAR_DELETE)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_TOOLBAR_RESET)));
    SelectToolbarRow(list, L"One");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_TOOLBAR_RENAME)));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_TOOLBAR_RESET)));

    // A name another toolbar holds is refused and the dialog stays; a free one is taken.
    apptest::ActOnDialog(L"Rename Toolbar", [](HWND name) {
        ::SetDlgItemTextW(name, AFX_IDC_TOOLBAR_NAME, L"Two");
        Click(name, IDOK);
        ::SetDlgItemTextW(name, AFX_IDC_TOOLBAR_NAME, L"First");
        Click(name, IDOK);
    });
    Click(page, AFX_IDC_TOOLBAR_RENAME);
    // Only the name Two raised a box; First was accepted silently. The one dialog handled both
    // tries, so a refused name leaves it open for another.
    ASSERT_EQ(g_boxTexts.size(), 1u);
    EXPECT_EQ(g_boxTexts[0], L"A toolbar named 'Two' exists already.");
    CMFCToolBar* first = Frame()->FindUserToolBar(L"First");
    ASSERT_NE(first, nullptr);
    EXPECT_GE(FindToolbarRow(list, L"First"), 0);
    EXPECT_EQ(OpenedItems(ToolbarsPopup())[0].text, L"First");

    // The check boxes show and hide; the menu bar's cannot be cleared.
    ListView_SetCheckState(list, FindToolbarRow(list, L"First"), FALSE);
    EXPECT_FALSE(first->IsPaneVisible());
    ListView_SetCheckState(list, FindToolbarRow(list, L"First"), TRUE);
    EXPECT_TRUE(first->IsPaneVisible());
    ListView_SetCheckState(list, FindToolbarRow(list, L"Menu Bar"), FALSE);
    // The cleared check mark may come back only after messages have been handled, so the test
    // pumps until it is set again instead of checking at once.
    EXPECT_TRUE(PumpUntil([list] { return ListView_GetCheckState(list, FindToolbarRow(list, L"Menu Bar")) != FALSE; }));
    EXPECT_TRUE(MenuBar().IsPaneVisible());

    // Delete asks first; No keeps the toolbar.
    SelectToolbarRow(list, L"Two");
    // Must be set before the click, since the hook returns it while the click is being handled.
    // The box count of 2 below includes the refused rename.
    g_answer = IDNO;
    Click(page, AFX_IDC_TOOLBAR_DELETE);
    ASSERT_EQ(g_boxTexts.size(), 2u);
    EXPECT_EQ(g_boxTexts[1], L"Delete the toolbar 'Two'?");
    EXPECT_EQ(Frame()->FindUserToolBar(L"Two"), two);
    g_answer = IDYES;
    Click(page, AFX_IDC_TOOLBAR_DELETE);
    EXPECT_EQ(Frame()->FindUserToolBar(L"Two"), nullptr);
    EXPECT_EQ(ListView_GetItemCount(list), 2);
    EXPECT_EQ(OpenedItems(ToolbarsPopup()).size(), 3u);  // First, the separator, Customize...

    // Reset brings back a popup dragged off the menu bar.
    const std::vector<MenuItem> before = ItemsOf(MenuBar().GetHMenu());
    // The point is in screen coordinates. Popup 4 leaves the menu bar, so its count falls from 7
    // to 6 until the reset.
    ASSERT_TRUE(DropToolbarButton(MenuBar().GetButton(4), &MenuBar(), 4, {5, 5}));  // off every bar
    ASSERT_EQ(MenuBar().GetCount(), 6);
    SelectToolbarRow(list, L"Menu Bar");
    Click(page, AFX_IDC_TOOLBAR_RESET);
    ASSERT_EQ(MenuBar().GetCount(), 7);
    const std::vector<MenuItem> after = ItemsOf(MenuBar().GetHMenu());
    // Compares the texts position by position, so a popup that came back in the wrong place would
    // fail as well.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(OpenedItems(ToolbarsPopup()).back().id, static_cast<UINT>(ID_VIEW_CUSTOMIZE)) << "the new menu's list is filled";
}

TEST_F(ToolbarsTest, KeyboardPageAssignsAKeyThatRunsItsCommandAndAHeldKeyOnlyWhenConfirmed) {
    CKeyboardManager* keys = theApp.GetKeyboardManager();
    ASSERT_NE(keys, nullptr);
    // With a null buffer the call returns the number of entries, which sizes the vector for the
    // copy that follows. The copy is compared with the table again after Reset All.
    std::vector<ACCEL> original(static_cast<size_t>(::CopyAcceleratorTableW(Frame()->GetAccelerators(), nullptr, 0)));
    ::CopyAcceleratorTableW(Frame()->GetAccelerators(), original.data(), static_cast<int>(original.size()));

    // Opens the dialog or reuses the open one, then picks the category before the command, because
    // the command list depends on the category. Returns the page for the other helpers.
    auto openKeyboardPage = [this](const wchar_t* category, const wchar_t* command) {
        CMFCToolBarsCustomizeDialog* dialog = OpenCustomize();
        dialog->SetActivePage(CMFCToolBarsCustomizeDialog::kKeyboardPage);
        HWND page = dialog->GetPage(CMFCToolBarsCustomizeDialog::kKeyboardPage)->m_hWnd;
        SelectComboItem(::GetDlgItem(page, AFX_IDC_KEY_CATEGORY), category);
        SelectListItem(::GetDlgItem(page, AFX_IDC_KEY_COMMANDS), command);
        return page;
    };
    auto enterKey = [](HWND page, BYTE key, BYTE modifiers) {
        // The hot key control takes the key in the low byte and the modifiers in the high byte.
        // EN_CHANGE is then sent to the page so that it looks up who holds the new key.
        HWND hotKey = ::GetDlgItem(page, AFX_IDC_KEY_NEW);
        ::SendMessageW(hotKey, HKM_SETHOTKEY, MAKEWORD(key, modifiers), 0);
        ::SendMessageW(page, WM_COMMAND, MAKEWPARAM(AFX_IDC_KEY_NEW, EN_CHANGE), reinterpret_cast<LPARAM>(hotKey));
    };
    // The texts of the keys now assigned to the selected command, in list order.
    auto listed = [](HWND page) {
        std::vector<CString> names;
        HWND current = ::GetDlgItem(page, AFX_IDC_KEY_CURRENT);
        for (int i = 0; i < static_cast<int>(::SendMessageW(current, LB_GETCOUNT, 0, 0)); ++i) {
            wchar_t text[64] = {};
            ::SendMessageW(current, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            names.emplace_back(text);
        }
        return names;
    };
    // Feeds a key press through the program's message translation, where shortcut keys are
    // matched. The modifiers are not part of the message but are read from the key state, so
    // KeysHeld has to live until the call returns. The result is true when the key was taken.
    auto press = [this](BYTE key, std::initializer_list<int> modifiers) {
        KeysHeld held(modifiers);
        MSG msg = {};
        msg.hwnd = Frame()->m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        return theApp.PreTranslateMessage(&msg) != FALSE;
    };
    // Used only to say which key to look up, so the command field stays 0.
    const ACCEL ctrlShiftK = {FVIRTKEY | FCONTROL | FSHIFT, 'K', 0};
    const ACCEL ctrlN = {FVIRTKEY | FCONTROL, 'N', 0};

    // Ctrl+Shift+K, free, goes to Status Bar and works at once.
    HWND page = openKeyboardPage(L"View", L"Status Bar");
    EXPECT_TRUE(listed(page).empty());
    enterKey(page, 'K', HOTKEYF_CONTROL | HOTKEYF_SHIFT);
    EXPECT_EQ(apptest::ItemText(page, AFX_IDC_KEY_ASSIGNED_TO), L"[Unassigned]");
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, AFX_IDC_KEY_ASSIGN)));
    Click(page, AFX_IDC_KEY_ASSIGN);
    EXPECT_EQ(listed(page), std::vector<CString>{L"Ctrl+Shift+K"});
    // A free key is assigned without a question.
    EXPECT_TRUE(g_boxTexts.empty());
    Click(Frame()->GetCustomizeDialog()->m_hWnd, IDCANCEL);
    ASSERT_TRUE(press('K', {VK_CONTROL, VK_SHIFT}));
    EXPECT_FALSE(Frame()->m_wndStatusBar.IsWindowVisible());
    ASSERT_TRUE(press('K', {VK_CONTROL, VK_SHIFT}));
    EXPECT_TRUE(Frame()->m_wndStatusBar.IsWindowVisible());
    // The View menu shows the new key beside the command.
    HMENU view = ::GetSubMenu(MenuBar().GetHMenu(), 2);
    // The tab separates the command's text from the shortcut, which Windows draws in a column of
    // its own.
    EXPECT_EQ(OpenedItems(view)[1].text, L"&Status Bar\tCtrl+Shift+K");

    // Ctrl+N is New Backup's: refused unless the user confirms.
    page = openKeyboardPage(L"View", L"Status Bar");
    enterKey(page, 'N', HOTKEYF_CONTROL);
    EXPECT_EQ(apptest::ItemText(page, AFX_IDC_KEY_ASSIGNED_TO), L"New Backup");
    g_answer = IDNO;
    Click(page, AFX_IDC_KEY_ASSIGN);
    ASSERT_EQ(g_boxTexts.size(), 1u);
    EXPECT_EQ(g_boxTexts[0], L"Ctrl+N is assigned to 'New Backup'. Assign it to 'Status Bar' instead?");
    // After No nothing has moved: Ctrl+N still runs New Backup, and Status Bar still lists only
    // its first key.
    EXPECT_EQ(keys->FindCommand(ctrlN), static_cast<UINT>(ID_FILE_NEW_BACKUP));
    EXPECT_EQ(listed(page), std::vector<CString>{L"Ctrl+Shift+K"});
    g_answer = IDYES;
    Click(page, AFX_IDC_KEY_ASSIGN);
    EXPECT_EQ(keys->FindCommand(ctrlN), static_cast<UINT>(ID_VIEW_STATUS_BAR));
    // A key belongs to one command at a time, so giving Ctrl+N to Status Bar takes it from New
    // Backup, which then has no key left. Status Bar now has two.
    EXPECT_TRUE(keys->GetKeys(ID_FILE_NEW_BACKUP).empty());
    EXPECT_EQ(listed(page).size(), 2u);

    // Remove takes the selected key away; Reset All gives back the program's own table.
    ::SendMessageW(::GetDlgItem(page, AFX_IDC_KEY_CURRENT), LB_SETCURSEL, 0, 0);
    Click(page, AFX_IDC_KEY_REMOVE);
    // Entry 0 was Ctrl+Shift+K, the key assigned first. FindCommand returns 0 for a key that no
    // command holds.
    EXPECT_EQ(keys->FindCommand(ctrlShiftK), 0u);
    Click(page, AFX_IDC_KEY_RESET_ALL);
    EXPECT_EQ(keys->FindCommand(ctrlN), static_cast<UINT>(ID_FILE_NEW_BACKUP));
    std::vector<ACCEL> now(static_cast<size_t>(::CopyAcceleratorTableW(Frame()->GetAccelerators(), nullptr, 0)));
    ::CopyAcceleratorTableW(Frame()->GetAccelerators(), now.data(), static_cast<int>(now.size()));
    // Besides the number of entries, each command and key has to be back at its old position in
    // the table.
    ASSERT_EQ(now.size(), original.size());
    for (size_t i = 0; i < now.size(); ++i) {
        EXPECT_EQ(now[i].cmd, original[i].cmd);
        EXPECT_TRUE(CKeyboardManager::SameKey(now[i], original[i]));
    }
    EXPECT_EQ(OpenedItems(view)[1].text, L"&Status Bar");
}

TEST_F(ToolbarsTest, MenuPageShowsTheRegisteredEditMenu) {
    CMFCToolBarsCustomizeDialog* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    dialog->SetActivePage(CMFCToolBarsCustomizeDialog::kMenuPage);
    HWND page = dialog->GetPage(CMFCToolBarsCustomizeDialog::kMenuPage)->m_hWnd;
    HWND names = ::GetDlgItem(page, AFX_IDC_MENU_CONTEXT);
    // The program registers a single context menu, so index 0 below is that one.
    ASSERT_EQ(::SendMessageW(names, CB_GETCOUNT, 0, 0), 1);
    wchar_t name[32] = {};
    ::SendMessageW(names, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(name));
    EXPECT_STREQ(name, L"Edit");
    HWND items = ::GetDlgItem(page, AFX_IDC_MENU_ITEMS);
    std::vector<std::wstring> texts;
    for (int i = 0; i < static_cast<int>(::SendMessageW(items, LB_GETCOUNT, 0, 0)); ++i) {
        wchar_t text[32] = {};
        ::SendMessageW(items, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
    }
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Cut", L"Copy", L"Paste"}));
    EXPECT_NE(theApp.GetContextMenuManager()->GetMenuById(IDR_POPUP_EDIT), nullptr);
}

TEST_F(ToolbarsTest, LeftAndRightMoveBetweenPopupsWhileThePointerRestsOnTheBar) {
    CMFCMenuBar& bar = MenuBar();
    // A copy of the Backup button's rectangle, which the next call maps from the bar to the
    // screen, as SetCursorPos needs.
    RECT backup = bar.GetLayout().buttons[3];
    ::MapWindowPoints(bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&backup), 2);
    POINT saved;
    ::GetCursorPos(&saved);
    // A pointer left on Backup must not pull the menu back there after each key.
    ::SetCursorPos((backup.left + backup.right) / 2, (backup.top + backup.bottom) / 2);
    g_script = PopupScript();
    // From popup 3 these lead to 4, back to 3 and on to 2. The start and the three moves make the
    // four entries expected below.
    g_script.keys = {VK_RIGHT, VK_LEFT, VK_LEFT};
    g_script.changed = ::GetTickCount();
    g_watchedBar = &bar;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &RunPopupScript);
    // Does not return until the menu has closed, so the timer above has to be running already;
    // RunPopupScript posts the keys and ends the menu from inside this call.
    bar.OpenPopup(3, false);
    ::KillTimer(nullptr, timer);
    g_watchedBar = nullptr;
    ::SetCursorPos(saved.x, saved.y);
    EXPECT_EQ(g_script.seen, (std::vector<int>{3, 4, 3, 2}));
    EXPECT_EQ(bar.GetOpenPopup(), -1);
}

TEST_F(ToolbarsTest, MenuBarDocksOnEveryEdgeAndFloatsWithTheClientLaidOutAroundItAndOpensByKeyboard) {
    CMFCMenuBar& bar = MenuBar();
    HWND frame = Frame()->m_hWnd;
    HWND pane = Frame()->GetDlgItem(AFX_IDW_PANE_FIRST);
    // The area that the docked bars and the client pane share. It is taken once and used as the
    // reference for every side and for the floating case.
    const RECT area = Frame()->GetDockArea();
    // Top comes last, so the first step really moves the bar away from where it starts.
    for (DockSide side : {DockSide::Left, DockSide::Bottom, DockSide::Right, DockSide::Top}) {
        ASSERT_TRUE(Frame()->DockPane(&bar, side));
        const SIZE size = bar.CalcSize(IsVerticalSide(side));
        // The bar's thickness: its width on the left or right edge, its height at the top or
        // bottom.
        const int t = IsVerticalSide(side) ? size.cx : size.cy;
        // Both start as the whole area, and each case moves the one edge they share. For an area
        // of 800 x 600 at 0,0 and a thickness of 24, Bottom sets that edge to 576: the bar gets
        // 576 to 600 and the pane 0 to 576.
        RECT row = area, rest = area;
        switch (side) {
        case DockSide::Top: row.bottom = rest.top = area.top + t; break;
        case DockSide::Bottom: row.top = rest.bottom = area.bottom - t; break;
        case DockSide::Left: row.right = rest.left = area.left + t; break;
        default: row.left = rest.right = area.right - t; break;
        }
        const RECT got = InFrame(frame, bar.m_hWnd);
        const RECT client = InFrame(frame, pane);
        EXPECT_TRUE(::EqualRect(&got, &row)) << static_cast<int>(side);
        EXPECT_TRUE(::EqualRect(&client, &rest)) << static_cast<int>(side);

        // Alt+B still opens Backup, beside its button on the side of the client area.
        RECT button = bar.GetLayout().buttons[3];
        ::MapWindowPoints(bar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&button), 2);
        // SC_KEYMENU with a character is what Windows sends for Alt plus that letter. The call
        // returns only after WatchPopup has recorded the popup and ended the menu.
        const OpenedPopup opened = WhilePopupOpens(bar, false, [frame] { ::SendMessageW(frame, WM_SYSCOMMAND, SC_KEYMENU, L'b'); });
        ASSERT_TRUE(opened.seen) << static_cast<int>(side);
        EXPECT_EQ(opened.index, 3);
        switch (side) {
        case DockSide::Top: EXPECT_EQ(opened.window.top, button.bottom); break;
        case DockSide::Bottom: EXPECT_EQ(opened.window.bottom, button.top); break;
        case DockSide::Left: EXPECT_EQ(opened.window.left, button.right); break;
        default: EXPECT_EQ(opened.window.right, button.left); break;
        }
    }

    // Floating: the bar lives in a frame of its own and the client pane takes the whole area.
    Frame()->FloatPane(&bar, {300, 300});
    ASSERT_TRUE(bar.IsFloating());
    ASSERT_NE(bar.GetFloatingFrame(), nullptr);
    EXPECT_EQ(bar.GetParentHandle(), bar.GetFloatingFrame()->m_hWnd);
    const RECT whole = InFrame(frame, pane);
    // A floating bar takes no strip from the area, so the pane has to fill all of it.
    EXPECT_TRUE(::EqualRect(&whole, &area));
    // Alt alone, Right, Down: the second popup; Esc back to the bar, Esc out.
    Frame()->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
    ASSERT_TRUE(bar.IsKeyboardMode());
    EXPECT_EQ(bar.GetKeyboardButton(), 0);
    bar.SendMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(bar.GetKeyboardButton(), 1);
    // Closed with Esc and not with EndMenu, because the point here is the state that Esc leaves
    // the bar in. A second Esc, sent to the bar itself, then ends keyboard mode.
    const OpenedPopup edit = WhilePopupOpens(bar, true, [&bar] { bar.SendMessage(WM_KEYDOWN, VK_DOWN); });
    ASSERT_TRUE(edit.seen);
    EXPECT_EQ(edit.index, 1);
    EXPECT_TRUE(bar.IsKeyboardMode()) << "Esc on the popup leaves the bar in keyboard mode";
    EXPECT_EQ(bar.GetKeyboardButton(), 1);
    bar.SendMessage(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(bar.IsKeyboardMode());

    ASSERT_TRUE(Frame()->DockPane(&bar, DockSide::Top));
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.GetParentHandle(), frame);
}

// A 24-bit bitmap strip of 16 x 16 images padded to exactly `size` bytes (the pixel data
// starts after a gap), its first image filled with one colour, the rest transparent grey.
std::string UserImagesBitmap(size_t size, COLORREF first) {
    // 1066 images of 16 pixels each.
    const int width = 17056;  // 1066 images
    const int row = width * 3;  // a multiple of 4 already
    // 51168 bytes a row times 16 rows is 818688 bytes. The offset below is then 819200 - 818688 =
    // 512, which leaves room for the two headers and makes the smallest file exactly 819200 bytes.
    const size_t pixels = static_cast<size_t>(row) * 16;
    const size_t offset = 819200 - pixels;
    // A size below 819200 is raised to it so that the pixels fit. For 819201 one zero byte follows
    // the pixels, so that file differs from the accepted one only in its length.
    std::string bytes(std::max(size, offset + pixels), '\0');
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfSize = static_cast<DWORD>(bytes.size());
    file.bfOffBits = static_cast<DWORD>(offset);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    // A positive height stores the rows from the bottom up. All rows are alike here, so the order
    // makes no difference to the image.
    info.biHeight = 16;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    memcpy(&bytes[0], &file, sizeof(file));
    memcpy(&bytes[sizeof(file)], &info, sizeof(info));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = x < 16 ? first : RGB(192, 192, 192);
            char* p = &bytes[offset + static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3];
            // A 24-bit bitmap stores each pixel as blue, green, red.
            p[0] = static_cast<char>(GetBValue(c));
            p[1] = static_cast<char>(GetGValue(c));
            p[2] = static_cast<char>(GetRValue(c));
        }
    }
    return bytes;
}

TEST_F(ToolbarsTest, UserImagesOfAtMost819200BytesAreUsedAndALargerOrBrokenFileIsPassedOver) {
    TempFolder temp;
    const COLORREF red = RGB(200, 30, 40);
    struct Case { const wchar_t* name; std::string bytes; bool used; };
    // The first two cases lie on either side of the size limit and hold the same picture, so only
    // the size can decide between them. The third is small enough but is no bitmap.
    const Case cases[] = {
        {L"exact.bmp", UserImagesBitmap(819200, red), true},
        {L"larger.bmp", UserImagesBitmap(819201, red), false},
        {L"broken.bmp", std::string(300, 'x'), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(temp / c.name, c.bytes));
        // A new object for each case, so the count of 0 after a refused file does not depend on
        // the case before.
        CMFCToolBarImages images;
        EXPECT_EQ(images.Load(temp / c.name, kUserImagesMaxBytes), c.used) << ::testing::PrintToString(CString(c.name));
        EXPECT_EQ(images.GetCount(), c.used ? 1066 : 0);
    }
    EXPECT_TRUE(g_boxTexts.empty()) << "passed over without a word";

    // The frame takes them only while the framework has none.
    ASSERT_EQ(CMFCToolBar::GetUserImages(), nullptr) << "no UserImages.bmp beside the test program";
    // A refused file leaves the framework without images, so the attempt after it can still
    // succeed.
    EXPECT_FALSE(Frame()->LoadUserImages(temp / L"larger.bmp"));
    EXPECT_EQ(CMFCToolBar::GetUserImages(), nullptr);
    ASSERT_TRUE(Frame()->LoadUserImages(temp / L"exact.bmp"));
    EXPECT_EQ(CMFCToolBar::GetUserImages(), &Frame()->m_UserImages);
    // The same file that was accepted just now is refused, because the framework already has its
    // images.
    EXPECT_FALSE(Frame()->LoadUserImages(temp / L"exact.bmp"));

    // A button given image 0 shows it.
    CMFCToolBar* bar = NewToolBar(L"Images");
    ASSERT_NE(bar, nullptr);
    CMFCToolBarButton button;
    button.id = ID_VIEW_STATUS_BAR;
    button.text = L"Status Bar";
    button.image = 0;
    bar->InsertButton(button);
    const ClientPicture picture = RenderClient(bar->m_hWnd);
    const RECT& r = bar->GetLayout().buttons[0];
    // The width is exactly one image plus padding on both sides, scaled. A button that also drew
    // its text would be wider.
    EXPECT_EQ(r.right - r.left, bartheme::Scale(16 + 2 * bartheme::kImagePad)) << "an image button, not a text one";
    EXPECT_TRUE(NearColor(picture.At((r.left + r.right) / 2, (r.top + r.bottom) / 2), red));

    // The framework holds a pointer to the frame's images, so it is detached before they are
    // cleared. Both steps also bring back the state without user images that this test requires at
    // its start.
    CMFCToolBar::SetUserImages(nullptr);
    Frame()->m_UserImages.Clear();
}

TEST_F(ToolbarsTest, BarsAndTheirFramesAreDrawnInTheirColours) {
    CMFCMenuBar& bar = MenuBar();
    // Lights button 2 without needing the pointer over the bar. The picture is taken before
    // keyboard mode ends, and the checks below read that picture.
    bar.EnterKeyboardMode(2);
    ClientPicture picture = RenderClient(bar.m_hWnd);
    bar.ExitKeyboardMode();
    const RECT& view = bar.GetLayout().buttons[2];
    // Two pixels in from the corner is inside the button's frame, so it shows the fill; the pixel
    // on the left edge itself shows the frame.
    EXPECT_EQ(picture.At(view.left + 2, view.top + 2), bartheme::kHotFill) << "the keyboard's button";
    EXPECT_EQ(picture.At(view.left, (view.top + view.bottom) / 2), bartheme::kHotFrame);
    const RECT& file = bar.GetLayout().buttons[0];
    EXPECT_EQ(picture.At(file.left + 2, file.top + 2), bartheme::kBackground);
    EXPECT_EQ(picture.At(bar.GetLayout().buttons.back().right + 10, picture.height / 2), bartheme::kBackground);
    // The menu bar is docked at the top, so its last pixel row is the one that faces the client
    // area.
    EXPECT_EQ(picture.At(picture.width / 2, picture.height - 1), bartheme::kEdgeLine) << "the edge toward the client area";

    CMFCToolBar* tools = NewToolBar(L"Colours");
    ASSERT_NE(tools, nullptr);
    CMFCToolBarButton button;
    button.id = ID_VIEW_STATUS_BAR;
    button.text = L"Status Bar";
    tools->InsertButton(button);  // checked while the status bar shows
    picture = RenderClient(tools->m_hWnd);
    const RECT& checked = tools->GetLayout().buttons[0];
    EXPECT_EQ(picture.At(checked.left + 2, checked.top + 2), bartheme::kCheckedFill);
    EXPECT_EQ(picture.At(checked.left, checked.top + 2), bartheme::kCheckedFrame);

    CPaneFrameWnd* floating = tools->GetFloatingFrame();
    ASSERT_NE(floating, nullptr);
    picture = RenderClient(floating->m_hWnd);
    const FloatFrameLayout layout = floating->GetLayout();
    EXPECT_EQ(picture.At(layout.caption.left + 1, layout.caption.bottom - 2), bartheme::kCaption);
    EXPECT_EQ(picture.At((layout.close.left + layout.close.right) / 2, (layout.close.top + layout.close.bottom) / 2),
              bartheme::kCaptionText) << "the close box's cross";

    // The Customize dialog as the screen shows it: the first category picked.
    CMFCToolBarsCustomizeDialog* dialog = OpenCustomize();
    ASSERT_NE(dialog, nullptr);
    // The pixels are read from the screen, so the dialog has to be above other windows. The flags
    // leave its place and size as they are.
    dialog->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND categories = ::GetDlgItem(dialog->GetPage(CMFCToolBarsCustomizeDialog::kCommandsPage)->m_hWnd, AFX_IDC_CATEGORIES);
    // Item 0 is the selected category, and item 3 serves as one that is not selected.
    RECT picked, other;
    ::SendMessageW(categories, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&picked));
    ::SendMessageW(categories, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&other));
    // Three pixels from the right edge, where the item's background is expected and not its text.
    POINT onPicked = {picked.right - 3, (picked.top + picked.bottom) / 2};
    POINT onOther = {other.right - 3, (other.top + other.bottom) / 2};
    ::ClientToScreen(categories, &onPicked);
    ::ClientToScreen(categories, &onOther);
    HDC screen = ::GetDC(nullptr);
    // Painting happens while messages are pumped, so both pixels are read again until they match
    // or 5000 ms have passed. The result is checked after the screen DC is released, so a failure
    // does not keep it.
    const bool shown = PumpUntil([&] {
        return ::GetPixel(screen, onPicked.x, onPicked.y) == ::GetSysColor(COLOR_HIGHLIGHT) &&
               ::GetPixel(screen, onOther.x, onOther.y) == ::GetSysColor(COLOR_WINDOW);
    }, 5000);
    ::ReleaseDC(nullptr, screen);
    EXPECT_TRUE(shown);
}

}  // namespace
