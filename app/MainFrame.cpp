/*
 * Windows messages enter through one message table, and many end as calls on theApp, which holds
 * the plans, the jobs and the exit state. LoadFrame leads to OnCreate, which builds the bars, adds
 * the tray icon and starts the timer; a tick then finishes a waiting exit or starts the due
 * snapshots. Background work reaches the window as posted messages whose payload is freed here,
 * after its handler or in OnDestroy. OnClose and OnTimer share theApp.exitWhenIdle to put off an
 * exit, while the window's own close command only hides the frame.
 */
#include "app/MainFrame.h"

#include "app/CommandLine.h"
#include "app/JobResults.h"
#include "app/PlanManagerLink.h"
#include "views/plans/PlanManagerPaneView.h"
#include "views/DrawingHelpers.h"
#include "views/PaneTheme.h"
#include "views/WorkspaceHostView.h"
#include "views/browser/FileListView.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "framework/FwCustomize.h"
#include "framework/FwIds.h"
#include "resources/resource.h"

CString UserImagesPath() { return AfxGetModuleFolder() + L"\\UserImages.bmp"; }

// The line is emptied first, so a refused message leaves no old text in it. Data that starts with
// a NUL passes the size checks but still gives false, because there is no command to run.
bool ReadForwardedCommandLine(const COPYDATASTRUCT* data, CString& line) {
    line.Empty();
    if (!data || data->dwData != kCommandLineCopyTag || !data->lpData) return false;
    if (data->cbData < sizeof(wchar_t) || data->cbData % sizeof(wchar_t) != 0) return false;
    // The sender is any process: never read past cbData, and stop at the first NUL.
    const wchar_t* text = static_cast<const wchar_t*>(data->lpData);
    // cbData counts bytes: 10 bytes give a limit of 5, and the text "ab", NUL, "cd" stops at
    // length 2. Text without a NUL is taken up to the limit. The largest even cbData, 4294967294,
    // gives 2147483647, which still fits the int below.
    const size_t limit = data->cbData / sizeof(wchar_t);
    size_t length = 0;
    while (length < limit && text[length] != L'\0') ++length;
    line = CString(text, static_cast<int>(length));
    return !line.IsEmpty();
}

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

const MessageTable* CMainFrame::GetMessageTable() const {
    // Built on the first call and shared afterwards. The base table is passed in for messages not
    // listed here. Registered messages are mapped by the address of their variable, because
    // Windows hands out their numbers at run time.
    static const MessageTable table(CFrameWndEx::GetMessageTable(), {
        MapMessage(WM_CREATE, &CMainFrame::OnCreate),
        MapMessage(WM_DESTROY, &CMainFrame::OnDestroy),
        MapMessage(WM_CLOSE, &CMainFrame::OnClose),
        MapMessage(WM_QUERYENDSESSION, &CMainFrame::OnQueryEndSession),
        MapMessage(WM_TIMER, &CMainFrame::OnTimer),
        MapMessage(WM_SYSCOMMAND, &CMainFrame::OnSysCommand),
        MapMessage(WM_COPYDATA, &CMainFrame::OnCopyData),
        MapRegisteredMessage(&g_activateExistingInstanceMessage, &CMainFrame::OnActivateExistingInstance),
        MapMessage(WM_TRAY_NOTIFY, &CMainFrame::OnTrayNotify),
        MapMessage(WM_JOB_RESULT, &CMainFrame::OnJobResult),
        MapMessage(WM_ENGINE_WARNING, &CMainFrame::OnEngineWarning),
        MapMessage(WM_RUN_FORWARDED, &CMainFrame::OnRunForwarded),
        MapCommand(ID_VIEW_CUSTOMIZE, &CMainFrame::OnViewCustomize),
        MapRegisteredMessage(&AFX_WM_CREATETOOLBAR, &CMainFrame::OnToolbarCreateNew),
        MapCommand(ID_TRAY_OPEN, &CMainFrame::OnTrayOpen),
        MapCommand(ID_TRAY_CREATE_SNAPSHOT, &CMainFrame::OnTrayCreateSnapshot),
        MapCommand(ID_TRAY_EXIT, &CMainFrame::OnTrayExit),
    });
    return &table;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // A class name can be registered only once per module, so a later call finds the class and
    // skips this block. After a failed lookup the structure is cleared and its size set again
    // before it is filled.
    if (!::GetClassInfoExW(instance, kMainFrameClassName, &wc)) {
        wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance;
        wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = kMainFrameClassName;
        if (!::RegisterClassExW(&wc)) return FALSE;
    }
    cs.lpszClass = kMainFrameClassName;
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    if (!CFrameWndEx::LoadFrame(resourceId, style, parent, context)) return FALSE;
    const CString customize = AfxLoadString(IDS_TOOLBAR_CUSTOMIZE);
    // The toolbars are looked up only after the base class has loaded the frame. An index without
    // a toolbar gives null and is skipped; toolbars the user creates later get the same button in
    // OnToolbarCreateNew.
    for (int i = 0; i < kMaxUserToolBars; ++i) {
        if (CMFCToolBar* bar = GetUserToolBarByIndex(i)) bar->EnableCustomizeButton(true, ID_VIEW_CUSTOMIZE, customize);
    }
    return TRUE;
}

LRESULT CMainFrame::OnCreate(WPARAM wParam, LPARAM lParam) {
    // Returning -1 from WM_CREATE makes Windows destroy the window again, so only the parts the
    // frame cannot do without end that way. A missing tray icon or timer does not stop the
    // creation.
    if (CFrameWndEx::OnCreate(wParam, lParam) == -1) return -1;

    if (!m_wndMenuBar.Create(this)) return -1;
    m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | CBRS_SIZE_DYNAMIC | CBRS_TOOLTIPS | CBRS_FLYBY);

    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
    // The order of this array fixes the pane numbers: 0 is the backup, 1 the state, 2 the running
    // count. UpdateDocumentStatus and UpdateRunningPane write by these numbers, so a new pane
    // placed before them would shift their text.
    static const UINT indicators[] = {ID_INDICATOR_BACKUP, ID_INDICATOR_STATE, ID_INDICATOR_RUNNING,
                                      ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    m_wndStatusBar.SetIndicators(indicators, 6);
    m_wndStatusBar.SetPaneInfo(0, ID_INDICATOR_BACKUP, SBPS_STRETCH, ScaleToSystemDpi(320));
    m_wndStatusBar.SetPaneInfo(1, ID_INDICATOR_STATE, SBPS_NORMAL, ScaleToSystemDpi(180));
    m_wndStatusBar.SetPaneInfo(2, ID_INDICATOR_RUNNING, SBPS_NORMAL, ScaleToSystemDpi(140));
    m_wndStatusBar.SetPaneText(0, L"Backup: (none)");
    m_wndStatusBar.SetPaneText(1, L"State: Ready");
    UpdateRunningPane();
    for (int i = 0; i < 3; ++i) {
        m_wndStatusBar.SetPaneBackgroundColor(i, PaneTheme::kBackground);
        m_wndStatusBar.SetPaneTextColor(i, PaneTheme::kText);
    }

    // Both the menu bar and the frame must allow docking before DockPane is called.
    m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndMenuBar);
    EnableAutoHidePanes(CBRS_ALIGN_ANY);
    EnablePaneMenu(true, ID_VIEW_CUSTOMIZE, AfxLoadString(IDS_TOOLBAR_CUSTOMIZE), ID_VIEW_TOOLBAR);
    CMFCToolBar::EnableQuickCustomization();
    LoadUserImages(UserImagesPath());

    AddTrayIcon();
    // The interval is recorded only when the timer was really set, so m_schedulerTimerMs stays 0
    // after a failure.
    if (SetTimer(kSchedulerTimerId, kSchedulerTimerMs)) m_schedulerTimerMs = kSchedulerTimerMs;
    return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
    // One row, two columns: the plan manager goes to column 0 and the workspace to column 1.
    // FindPlanManager and FindFileListView fetch the panes by these positions and must change with
    // them.
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
    const SIZE left = {ScaleToSystemDpi(400), 0};
    const SIZE right = {ScaleToSystemDpi(900), 0};
    if (!m_wndSplitter.CreateView(0, 0, ViewClass<CPlanManagerPaneView>(), left, context)) return FALSE;
    // A view class given by the context takes precedence over the standard workspace. If that
    // class is not a CWorkspaceHostView, FindFileListView returns null.
    const WndFactory workspace = context && context->m_pNewViewClass ? context->m_pNewViewClass : ViewClass<CWorkspaceHostView>();
    if (!m_wndSplitter.CreateView(0, 1, workspace, right, context)) return FALSE;
    m_wndSplitter.SetColumnInfo(0, ScaleToSystemDpi(340), ScaleToSystemDpi(220));
    m_wndSplitter.SetColumnInfo(1, ScaleToSystemDpi(900), ScaleToSystemDpi(320));
    return TRUE;
}

LRESULT CMainFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
    KillTimer(kSchedulerTimerId);
    // Results still queued for the frame would be discarded with its window: free them now.
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, WM_JOB_RESULT, WM_JOB_RESULT, PM_REMOVE)) FreeJobPayload(msg.wParam, msg.lParam);
    // Engine warnings carry no result kind, so they are deleted directly. Deleting through
    // JobPayload is correct for the derived type because its destructor is virtual.
    while (::PeekMessageW(&msg, m_hWnd, WM_ENGINE_WARNING, WM_ENGINE_WARNING, PM_REMOVE))
        delete reinterpret_cast<JobPayload*>(msg.lParam);
    // The icon is tied to this window handle and has to go while the handle is still valid;
    // otherwise it would linger in the notification area.
    if (m_trayIconAdded) {
        ::Shell_NotifyIconW(NIM_DELETE, &m_trayIcon);
        m_trayIconAdded = false;
    }
    return CFrameWnd::OnDestroy(wParam, lParam);
}

// Running snapshots come first and hand the decision to RequestClose; an open dialog comes second
// and sets exitWhenIdle; only with neither does the base class close the window.
LRESULT CMainFrame::OnClose(WPARAM wParam, LPARAM lParam) {
    if (!theApp.snapshotJobs.runningPlans.empty()) {
        theApp.RequestClose();
        return 0;
    }
    if (theApp.GetModalDepth() > 0) {
        // A dialog runs on top of the frame and its caller still uses the frame and the
        // document (the deferred exit's WM_CLOSE can arrive inside any modal loop): close once
        // the dialog has ended, from the next scheduler tick.
        theApp.exitWhenIdle = true;
        ShowFromTray();
        return 0;
    }
    // Cleared before the window closes, so that a later tick does not post another WM_CLOSE for a
    // request already being served.
    theApp.exitWhenIdle = false;
    return CFrameWnd::OnClose(wParam, lParam);
}

LRESULT CMainFrame::OnQueryEndSession(WPARAM, LPARAM) {
    // FALSE refuses the end of the session, and Windows can show the reason text to the user. Once
    // no snapshot runs, the reason is withdrawn so that it does not outlast its cause.
    if (!theApp.snapshotJobs.runningPlans.empty()) {
        ::ShutdownBlockReasonCreate(m_hWnd, L"A snapshot is in progress. Wait for it to finish before shutting down.");
        return FALSE;
    }
    ::ShutdownBlockReasonDestroy(m_hWnd);
    return Default();
}

LRESULT CMainFrame::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kSchedulerTimerId) return Default();
    // An exit that waited for a dialog to end comes now.
    if (theApp.exitWhenIdle && theApp.snapshotJobs.runningPlans.empty() && theApp.GetModalDepth() == 0) {
        // Posted, so OnClose runs as a message of its own and checks again: a dialog opened in the
        // meantime still defers the exit.
        PostMessage(WM_CLOSE);
        return 0;
    }
    // While an exit waits for the running snapshots no new one may start, or it never comes.
    if (theApp.IsExitPending()) return 0;
    ++theApp.schedulerTicks;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // The due plans are collected before the first one starts, so starting one cannot change which
    // others this tick goes through. The plan pane is refreshed once, after the whole list.
    const std::vector<CString> due = theApp.FindDuePlans(now, ::GetTickCount());
    for (const CString& planId : due) theApp.RunScheduledSnapshot(planId);
    if (!due.empty()) {
        if (CMainFrame* frame = theApp.GetMainFrame()) frame->RefreshPlanPane();
    }
    return 0;
}

LRESULT CMainFrame::OnSysCommand(WPARAM wParam, LPARAM lParam) {
    // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
    // becomes 0xF060, which is SC_CLOSE. WM_CLOSE itself does not pass here, which is how a real
    // exit gets to OnClose.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        HideToTray();
        return 0;
    }
    return CFrameWndEx::OnSysCommand(wParam, lParam);
}

bool CMainFrame::LoadUserImages(const CString& path) {
    // A file too large or unreadable is passed over without a word: the images are optional.
    if (CMFCToolBar::GetUserImages()) return false;
    if (!m_UserImages.Load(path, kUserImagesMaxBytes)) return false;
    // The toolbar code receives the address of the member, so m_UserImages must stay alive while
    // toolbars may draw with it.
    CMFCToolBar::SetUserImages(&m_UserImages);
    return true;
}

void CMainFrame::OnViewCustomize() {
    auto* dialog = new CMFCToolBarsCustomizeDialog(this, TRUE);  // deletes itself when it closes
    dialog->EnableUserDefinedToolbars();
    dialog->Create();
}

LRESULT CMainFrame::OnToolbarCreateNew(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFrameWndEx::OnToolbarCreateNew(wParam, lParam);
    // The message result is the new toolbar's pointer, or 0 when none was created, in which case
    // there is no button to add.
    if (auto* bar = reinterpret_cast<CMFCToolBar*>(result))
        bar->EnableCustomizeButton(true, ID_VIEW_CUSTOMIZE, AfxLoadString(IDS_TOOLBAR_CUSTOMIZE));
    return result;
}

LRESULT CMainFrame::OnCopyData(WPARAM wParam, LPARAM lParam) {
    CString line;
    // The sender's buffer is valid only during this message, so the text is copied into line
    // before anything is deferred. Data with another tag goes to the default handling.
    if (!ReadForwardedCommandLine(reinterpret_cast<const COPYDATASTRUCT*>(lParam), line)) return Default();
    // A silent snapshot request names the window of the forwarding process that waits for its outcome.
    const HWND reply = reinterpret_cast<HWND>(wParam);
    // Answered at once, the work done after this message: the sender waits only a few seconds for
    // the answer, and the work (opening a plan, saving it) can take longer than that.
    return theApp.AcceptForwardedCommandLine(line, reply) ? TRUE : FALSE;
}

// Second half of OnCopyData: the accepted line is carried out here, when the sender no longer
// waits.
LRESULT CMainFrame::OnRunForwarded(WPARAM, LPARAM) {
    theApp.RunPendingForwarded();
    return 0;
}

LRESULT CMainFrame::OnActivateExistingInstance(WPARAM, LPARAM) {
    ShowFromTray();
    return 0;
}

LRESULT CMainFrame::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    // 1 is the uID that AddTrayIcon gives the icon.
    if (wParam != 1) return 0;
    switch (LOWORD(lParam)) {
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP: {
        HMENU menu = ::CreatePopupMenu();
        ::AppendMenuW(menu, MF_STRING, ID_TRAY_OPEN, L"&Open Tervane");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, ID_TRAY_CREATE_SNAPSHOT, L"Create &Snapshot");
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, ID_TRAY_EXIT, L"E&xit");
        ::SetMenuDefaultItem(menu, ID_TRAY_OPEN, FALSE);
        // The frame has to be in the foreground before the menu opens, or a click elsewhere would
        // not close the menu.
        POINT pt;
        ::GetCursorPos(&pt);
        ::SetForegroundWindow(m_hWnd);
        ::TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
        // The empty message makes the frame's queue turn once after the menu, which Windows needs
        // for the menu to open properly the next time. The chosen command arrives separately by
        // its id, so the menu can be destroyed right away.
        PostMessage(WM_NULL);
        ::DestroyMenu(menu);
        break;
    }
    case WM_LBUTTONDBLCLK:
        ShowFromTray();
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CMainFrame::OnJobResult(WPARAM wParam, LPARAM lParam) {
    // Each kind's handler is registered beside its job; results whose receivers are not
    // part of the program are dropped.
    DispatchJobResult(wParam, reinterpret_cast<JobPayload*>(lParam));
    // The payload is freed whether or not a handler ran. Handlers get only a reference, so
    // whatever they want to keep must be copied before they return.
    FreeJobPayload(wParam, lParam);
    return 0;
}

LRESULT CMainFrame::OnEngineWarning(WPARAM, LPARAM lParam) {
    auto* notice = reinterpret_cast<EngineWarningNotice*>(lParam);
    if (notice) theApp.LogActivity(LogLevel::Warning, notice->text);
    delete notice;
    return 0;
}

void CMainFrame::OnTrayOpen() { ShowFromTray(); }

void CMainFrame::OnTrayCreateSnapshot() { theApp.StartSnapshot(theApp.GetOpenDocument(), CString(), true); }

// Goes to RequestClose and not through SC_CLOSE, which would merely hide the window.
void CMainFrame::OnTrayExit() { theApp.RequestClose(); }

// ---- Tray icon ------------------------------------------------------------------------------

void CMainFrame::AddTrayIcon() {
    if (m_trayIconAdded) return;
    m_trayIcon = {};
    m_trayIcon.cbSize = sizeof(m_trayIcon);
    m_trayIcon.hWnd = m_hWnd;
    m_trayIcon.uID = 1;
    m_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_trayIcon.uCallbackMessage = WM_TRAY_NOTIFY;
    m_trayIcon.hIcon = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    lstrcpynW(m_trayIcon.szTip, L"Tervane", ARRAYSIZE(m_trayIcon.szTip));
    // The flag follows the result of the call, so after a failure HideToTray can try again, and
    // OnDestroy removes only an icon that was added.
    if (::Shell_NotifyIconW(NIM_ADD, &m_trayIcon)) m_trayIconAdded = true;
}

void CMainFrame::HideToTray() {
    // Read before hiding, so the balloon appears only when a visible window disappears and not on
    // a repeated call.
    const bool wasVisible = IsWindowVisible() != FALSE;
    if (!m_trayIconAdded) AddTrayIcon();
    if (!m_trayIconAdded) {
        // No notification area: stay reachable from the taskbar.
        ShowWindow(SW_MINIMIZE);
        return;
    }
    ShowWindow(SW_HIDE);
    if (wasVisible) {
        // The copy keeps the window and id that identify the icon, while its flags are cut down to
        // the balloon. The icon, its tip and m_trayIcon itself stay unchanged.
        NOTIFYICONDATAW balloon = m_trayIcon;
        balloon.uFlags = NIF_INFO;
        balloon.dwInfoFlags = NIIF_INFO;
        balloon.uTimeout = 5000;
        lstrcpynW(balloon.szInfoTitle, L"Backup is running in the tray", ARRAYSIZE(balloon.szInfoTitle));
        lstrcpynW(balloon.szInfo, L"Tervane is still monitoring backups. Use the tray icon to reopen it.",
                  ARRAYSIZE(balloon.szInfo));
        ::Shell_NotifyIconW(NIM_MODIFY, &balloon);
    }
}

void CMainFrame::ShowFromTray() {
    // SW_SHOW would leave a minimized window minimized, so that case needs SW_RESTORE.
    ShowWindow(IsIconic() ? SW_RESTORE : SW_SHOW);
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(m_hWnd);
    ::BringWindowToTop(m_hWnd);
    ::SetActiveWindow(m_hWnd);
}

// ---- Status panes -----------------------------------------------------------------------------

void CMainFrame::UpdateDocumentStatus(CZelborinDoc* document) {
    UpdateRunningPane();
    // Without a status bar window, before OnCreate has made it, there is nothing to write to.
    if (!m_wndStatusBar.IsWindow()) return;
    if (!document) {
        m_wndStatusBar.SetPaneText(0, L"Backup: (none)");
        m_wndStatusBar.SetPaneText(1, L"State: Ready");
        return;
    }
    m_wndStatusBar.SetPaneText(0, FormatString(L"Backup: %s   Plan Folder: %s", document->plan.name.GetString(),
                                               document->plan.repositoryFolder.GetString()));
    m_wndStatusBar.SetPaneText(1, FormatString(L"State: %s", document->IsModified() ? L"Modified" : L"Saved"));
}

void CMainFrame::UpdateRunningPane() {
    if (!m_wndStatusBar.IsWindow()) return;
    // Counts catalog entries, not jobs, and skips entries without an existing schedule. The text
    // reads "0 plans", "1 plan", "2 plans".
    int running = 0;
    for (const PlanCatalogEntry& entry : theApp.catalog.entries)
        if (entry.schedule.exists && entry.schedule.runState == ScheduleRunState::Running) ++running;
    m_wndStatusBar.SetPaneText(2, FormatString(L"Running: %d %s", running, running == 1 ? L"plan" : L"plans"));
}

CFileListView* CMainFrame::FindFileListView() const {
    // Each level may be absent: the splitter, a workspace of the expected type, its inner panes.
    // The checks go from the outside in, and the first gap gives null.
    if (!m_wndSplitter.IsWindow()) return nullptr;
    auto* host = dynamic_cast<CWorkspaceHostView*>(m_wndSplitter.GetPane(0, 1));
    if (!host || !host->ArePanesCreated()) return nullptr;
    return dynamic_cast<CFileListView*>(host->m_wndInnerSplitter.GetPane(0, 1));
}

PlanManagerLink* FindPlanManager() {
    CMainFrame* frame = theApp.GetMainFrame();
    if (!frame || !frame->m_wndSplitter.IsWindow()) return nullptr;
    auto* pane = dynamic_cast<CPlanManagerPaneView*>(frame->m_wndSplitter.GetPane(0, 0));
    return pane ? pane->GetPlanManager() : nullptr;
}

void CMainFrame::RefreshPlanPane() {
    // The running count is updated even when the plan manager pane does not exist.
    if (PlanManagerLink* plans = FindPlanManager()) plans->RefreshPlanList();
    UpdateRunningPane();
}
