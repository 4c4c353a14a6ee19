#include "app/ZelborinApp.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "app/CommandLine.h"
#include "app/FileWatcher.h"
#include "app/JobResults.h"
#include "app/MainFrame.h"
#include "app/OpenPlan.h"
#include "views/StatusPaneView.h"
#include "windows/HelpWindow.h"
#include "views/WorkspaceHostView.h"
#include "app/ZelborinDoc.h"
#include "engine/SnapshotReader.h"
#include "engine/TaskQueue.h"
#include "resources/resource.h"

CZelborinApp theApp;
UINT g_activateExistingInstanceMessage = ::RegisterWindowMessageW(L"Tervane.ActivateExistingInstance");
std::atomic<HWND> CZelborinApp::s_warningWindow{nullptr};

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

CZelborinApp::CZelborinApp() : CWinAppEx(TRUE) {
    commandLine = ::GetCommandLineW();
    m_uiThread = ::GetCurrentThreadId();
    ::SetCurrentProcessExplicitAppUserModelID(L"Qorvelstand.Tervane");
}

CZelborinApp::~CZelborinApp() = default;

const MessageTable* CZelborinApp::GetMessageTable() const {
    static const MessageTable table(CWinAppEx::GetMessageTable(), {
        MapCommand(ID_APP_ABOUT, &CZelborinApp::OnAbout),
        MapCommand(ID_BACKUP_CREATE_SNAPSHOT, &CZelborinApp::OnCreateSnapshot),
        MapCommand(ID_HELP_USER_GUIDE, &CZelborinApp::OnUserGuide),
        MapCommand(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup),

        // Snapshot, verify, compact and cleanup commands
        MapCommand(ID_BACKUP_RENAME_SNAPSHOT, &CZelborinApp::OnRenameSnapshot),
        MapCommand(ID_BACKUP_SNAPSHOT_DETAILS, &CZelborinApp::OnSnapshotDetails),
        MapCommand(ID_BACKUP_REMOVE_SNAPSHOT, &CZelborinApp::OnRemoveSnapshot),
        MapCommand(ID_BACKUP_SQUASH, &CZelborinApp::OnSquashToLatest),
        MapCommand(ID_BACKUP_COMBINE, &CZelborinApp::OnCombineSnapshots),
        MapCommand(ID_BACKUP_VERIFY_REPOSITORY, &CZelborinApp::OnVerifyRepository),
        MapCommand(ID_BACKUP_COMPACT_REPOSITORY, &CZelborinApp::OnCompactRepository),
        MapCommand(ID_BACKUP_CLEAN_UP_NOW, &CZelborinApp::OnCleanUpNow),
        MapCommand(ID_BACKUP_CLEANUP_RULES, &CZelborinApp::OnCleanupRules),

        // Restore commands
        MapCommand(ID_RESTORE_ALL, &CZelborinApp::OnRestoreAll),
        MapCommand(ID_RESTORE_SELECTED, &CZelborinApp::OnRestoreSelected),
        MapCommand(ID_RESTORE_ITEM, &CZelborinApp::OnRestoreItem),

        // Diff commands
        MapCommand(ID_DIFF_WITH_CURRENT_FILE, &CZelborinApp::OnDiffWithCurrentFile),
        MapCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT, &CZelborinApp::OnDiffWithPreviousSnapshot),

        // Plan commands and settings
        MapCommand(ID_FILE_NEW_BACKUP, &CZelborinApp::OnNewBackup),
        MapCommand(ID_FILE_IMPORT_DEFINITION, &CZelborinApp::OnImportBackupDefinition),
        MapCommand(ID_FILE_BACKUP_PROPERTIES, &CZelborinApp::OnBackupProperties),
        MapUpdateCommand(ID_FILE_BACKUP_PROPERTIES, &CZelborinApp::OnUpdateBackupProperties),
        MapCommand(ID_PLAN_EDIT, &CZelborinApp::OnBackupProperties),
        MapCommand(ID_PLAN_REMOVE_FROM_CATALOG, &CZelborinApp::OnRemoveFromCatalog),
        MapCommand(ID_TOOLS_AI_DEBOUNCE, &CZelborinApp::OnAiDebounceSettings),
        MapCommand(ID_TOOLS_START_WITH_WINDOWS, &CZelborinApp::OnStartWithWindows),
        MapUpdateCommand(ID_TOOLS_START_WITH_WINDOWS, &CZelborinApp::OnUpdateStartWithWindows),
    });
    return &table;
}

CMainFrame* CZelborinApp::GetMainFrame() const {
    return dynamic_cast<CMainFrame*>(m_pMainWnd);
}

void CZelborinApp::CloseMutex() {
    if (instanceMutex) ::CloseHandle(instanceMutex);
    instanceMutex = nullptr;
}

// ---- Start-up --------------------------------------------------------------------------

BOOL CZelborinApp::InitInstance() {
    m_uiThread = ::GetCurrentThreadId();
    const CString line = commandLine;
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    CWinApp::InitInstance();

    if (IsListPlansCommand(line)) {
        exitCode = ListPlansToConsole();
        return FALSE;
    }
    ReadStartSwitches(line);
    if (!ClaimSingleInstance(line)) return FALSE;
    if (!StartGdiplusAndOle()) return FALSE;
    LoadSettings();
    ResetFrameworkState();
    LoadPlanCatalog();
    if (!CreateMainWindow()) return FALSE;

    RunCommandLineAction(line, true);
    // Command lines that other starts forwarded meanwhile run after this start's own.
    m_startupDone = true;

    if (silentStart) {
        // A script reads the outcome of its snapshot from the exit code, so the process
        // stays until the job's result is in (a queued job would be dropped at exit).
        WaitForCommandLineSnapshot();
        // From here on the process only ends: later starts must not hand it their work.
        CloseForwarding();
        return FALSE;
    }
    if (!pendingForwarded.empty()) m_pMainWnd->PostMessage(WM_RUN_FORWARDED);
    ShowMainWindow();
    ArmFileChangeWatchers(false);
    return TRUE;
}

void CZelborinApp::ReadStartSwitches(const CString& line) {
    int argc = 0;
    if (LPWSTR* argv = ::CommandLineToArgvW(line, &argc)) {
        for (int i = 1; i < argc; ++i) {
            if (IsSilentSwitch(argv[i])) silentStart = true;
            if (IsTrayStartSwitch(argv[i])) trayStart = true;
        }
        ::LocalFree(argv);
    }
    // A silent run has nobody to answer a box: it would wait for ever. Its messages go to the
    // activity log (and the debugger output), and the run ends with exit code 1.
    if (silentStart) AfxSetMessageBoxHook(&CZelborinApp::SilentMessageBox);
}

bool CZelborinApp::ClaimSingleInstance(const CString& line) {
    // The instance found may be starting (its window not made yet) or ending (it refuses command
    // lines and holds the name a moment longer than its window): look again, for a while, whether
    // it takes the command line or this start has become the only one.
    constexpr DWORD kStartingInstanceWaitMs = 10000;
    constexpr DWORD kEndingInstanceWaitMs = 30000;
    const DWORD firstTry = ::GetTickCount();
    DWORD lookingSince = firstTry;  // since when no window has been found
    for (;;) {
        instanceMutex = ::CreateMutexW(nullptr, TRUE, L"Tervane.SingleInstance");
        if (!instanceMutex) {
            AfxMessageBox(L"Failed to initialize single-instance protection.", MB_ICONERROR);
            return false;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return true;
        const bool forwarded = ForwardToRunningInstance(line);
        CloseMutex();
        if (forwarded) return false;
        const DWORD now = ::GetTickCount();
        if (forwardRefused) {
            if (now - firstTry >= kEndingInstanceWaitMs) {
                exitCode = 1;  // the command line could not be delivered
                return false;
            }
            lookingSince = now;  // its window goes first, its name a moment later
            ::Sleep(50);
            continue;
        }
        if (now - lookingSince >= kStartingInstanceWaitMs) {
            exitCode = 2;
            return false;
        }
        ::Sleep(200);
    }
}

bool CZelborinApp::StartGdiplusAndOle() {
    Gdiplus::GdiplusStartupInput gdiplusInput;
    if (Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) {
        gdiplusToken = 0;
        CloseMutex();
        AfxMessageBox(L"Failed to initialize GDI+.", MB_ICONERROR);
        return false;
    }
    if (!AfxOleInit()) {
        CloseMutex();
        AfxMessageBox(IDP_OLE_INIT_FAILED);
        return false;
    }
    m_oleStarted = true;
    return true;
}

void CZelborinApp::LoadSettings() {
    AfxInitRichEdit2();
    SetRegistryKey(L"Tervane");
    LoadStdProfileSettings(0);

    // Clamped on reading (1 s to 24 h): a stored value must not break the tick arithmetic.
    debounce.SetTimes(static_cast<int>(GetProfileInt(L"AiDebounce", L"QuietMs", 45000)),
                      static_cast<int>(GetProfileInt(L"AiDebounce", L"MaxMs", 600000)),
                      static_cast<int>(GetProfileInt(L"AiDebounce", L"CooldownMs", 180000)));
    startWithWindows = GetProfileInt(L"Startup", L"StartWithWindows", 1) != 0;
    SyncRunKey();
}

void CZelborinApp::ResetFrameworkState() {
    // The bars' arrangement, user toolbars and changed keys last until the program ends: the
    // framework's saved workspace state is neither written nor read, and what an older start
    // may have left is cleared.
    EnableSaveState(false);
    CleanState();
    InitContextMenuManager();
    InitKeyboardManager();
    InitTooltipManager();
    GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, true);
    PreLoadState();
}

void CZelborinApp::LoadPlanCatalog() {
    LoadCustomState();
    EngineWarningHook = &CZelborinApp::OnEngineWarning;
}

bool CZelborinApp::CreateMainWindow() {
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, &NewDocObject<CZelborinDoc>, &NewWndObject<CMainFrame>,
                                          ViewClass<CWorkspaceHostView>()));

    CZelborinDoc* document = GetOpenDocument();
    if (!document) {
        CDocument* created = GetDocTemplates().front()->OpenDocumentFile(nullptr, TRUE);
        document = dynamic_cast<CZelborinDoc*>(created);
    }
    if (!document || !m_pMainWnd || !m_pMainWnd->IsWindow()) {
        // No window to run the action in or to report to (no display, for one): end cleanly.
        LogActivity(LogLevel::Error, L"Failed to create the main window.");
        exitCode = 1;
        CloseMutex();
        return false;
    }

    snapshotJobs.frameWindow = m_pMainWnd->m_hWnd;
    s_warningWindow = m_pMainWnd->m_hWnd;
    document->loadsBrowseState = !silentStart;
    return true;
}

void CZelborinApp::ShowMainWindow() {
    if (trayStart) {
        if (CMainFrame* frame = GetMainFrame()) frame->HideToTray();
        else m_pMainWnd->ShowWindow(SW_HIDE);
    } else {
        m_pMainWnd->ShowWindow(m_nCmdShow);
        m_pMainWnd->UpdateWindow();
    }
}

void CZelborinApp::ArmFileChangeWatchers(bool skipArmed) {
    for (const PlanCatalogEntry& entry : std::vector<PlanCatalogEntry>(catalog.entries)) {
        if (skipArmed && FileChangeWatcherRegistry::Instance().IsRegistered(entry.planId)) continue;
        if (entry.schedule.exists && entry.schedule.runState == ScheduleRunState::Running &&
            entry.schedule.mode == ScheduleMode::FileChange) {
            ArmFileChangeWatcher(entry.planId);
            QueueStartupChangeCheck(entry);
        }
    }
}

void CZelborinApp::PreLoadState() {
    if (CContextMenuManager* menus = GetContextMenuManager()) menus->AddMenu(AfxLoadString(IDS_EDIT_MENU), IDR_POPUP_EDIT);
}

void CZelborinApp::LoadCustomState() {
    CString error;
    catalogLoaded = catalog.Load(error);
    if (!catalogLoaded) {
        catalog.entries.clear();
        LogActivity(LogLevel::Warning,
                    FormatString(L"The plan catalog could not be read; it is read again when it can be: %s",
                                 error.GetString()));
    }
}

void CZelborinApp::RetryCatalogLoad() {
    if (catalogLoaded && catalog.IsLoadComplete()) return;
    catalog.RetryIncompleteLoad();
    if (!catalog.IsLoadComplete()) return;
    // Start-up armed no watcher when it could not read the catalog.
    const bool armWatchers = !catalogLoaded;
    catalogLoaded = true;
    LogActivity(LogLevel::Info,
                FormatString(L"Plan catalog read: %d plan(s).", static_cast<int>(catalog.entries.size())));
    if (armWatchers) ArmFileChangeWatchers(true);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
}

void CZelborinApp::SaveCustomState() {
    if (!catalogLoaded) return;
    CString error;
    catalog.Save(error);
}

// ---- Shutdown --------------------------------------------------------------------------

int CZelborinApp::ExitInstance() {
    CloseForwarding();
    StopAllFileChangeWatchers();
    GetReadQueue().Shutdown();
    GetWriteQueue().Shutdown();
    s_warningWindow = nullptr;
    DrainJobResults();
    // Forwarded snapshots whose jobs will not finish here: their senders must not wait for ever.
    AnswerForwardedSnapshots(CString(), 1);
    SaveCustomState();
    if (m_oleStarted) {
        AfxOleTerm();
        m_oleStarted = false;
    }
    if (gdiplusToken) {
        Gdiplus::GdiplusShutdown(gdiplusToken);
        gdiplusToken = 0;
    }
    if (instanceMutex) {
        ::ReleaseMutex(instanceMutex);
        CloseMutex();
    }
    DestroyDiffWindow();
    const int base = CWinAppEx::ExitInstance();
    return exitCode != 0 ? exitCode : base;
}

// ---- Activity log and status ----------------------------------------------------------------

void CZelborinApp::LogActivity(LogLevel level, const CString& text) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    ActivityLogEntry entry;
    entry.time = FormatLogTime(now);
    entry.level = level;
    entry.message = text;
    activityLog.push_back(entry);
    while (activityLog.size() > kActivityLogLimit) activityLog.pop_front();
    ::OutputDebugStringW(FormatDebuggerLine(entry).GetString());
    RefreshStatusPane();
}

int CZelborinApp::SilentMessageBox(const wchar_t* text, UINT type) {
    const UINT icon = type & MB_ICONMASK;
    theApp.LogActivity(icon == MB_ICONERROR ? LogLevel::Error : icon == MB_ICONWARNING ? LogLevel::Warning : LogLevel::Info,
                       text ? CString(text) : CString());
    if (theApp.exitCode == 0) theApp.exitCode = 1;
    theApp.silentMessageShown = true;
    // The answer that changes nothing: No, Cancel or Abort where the box offers them.
    switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
    }
}

void CZelborinApp::SetStatus(const CString& text, LogLevel level) {
    busy = false;
    busyPercent = -1;
    if (text.IsEmpty()) {
        RefreshStatusPane();
        return;
    }
    statusText = text;
    LogActivity(level, text);
}

void CZelborinApp::SetBusy(const CString& text) {
    busy = true;
    busyPercent = -1;
    statusText = text;
    RefreshStatusPane();
}

void CZelborinApp::RefreshStatusPane() {
    // The status pane lives in the workspace; until the workspace has one there is nothing
    // to repaint, and the log still grows.
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->m_wndSplitter.IsWindow()) return;
    auto* host = dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1));
    if (!host || !host->IsWindow()) return;
    CStatusPaneView* pane = host->m_pStatusPane;
    if (!pane || !pane->IsWindow()) return;
    // Painted now, not later: progress must show while the UI thread stays busy.
    ::InvalidateRect(pane->m_hWnd, nullptr, FALSE);
    pane->UpdateWindow();
}

void CZelborinApp::OnEngineWarning(const CString& text) {
    if (::GetCurrentThreadId() == theApp.m_uiThread) {
        theApp.LogActivity(LogLevel::Warning, text);
        return;
    }
    // The log is the UI thread's: post the text to the frame, which logs it there.
    auto* notice = new EngineWarningNotice();
    notice->text = text;
    HWND window = s_warningWindow.load();
    if (!window || !::PostMessageW(window, WM_ENGINE_WARNING, 0, reinterpret_cast<LPARAM>(notice))) {
        ::OutputDebugStringW(FormatString(L"[ZBD W] %s\n", text.GetString()).GetString());
        delete notice;
    }
}

RECT PlaceHelpWindow(const RECT& reference, int helpWidth, const RECT& work) {
    const int height = reference.bottom - reference.top;
    int x = reference.right + 8;
    if (x + helpWidth > work.right) {
        x = reference.left - helpWidth - 8;
        if (x < work.left) x = work.right - helpWidth;
    }
    int y = reference.top;
    if (y + height > work.bottom) y = work.bottom - height;
    if (y < work.top) y = work.top;
    return RECT{x, y, x + helpWidth, y + height};
}

void CZelborinApp::ShowHelpTopic(const CString& topic, CWnd* ownerDialog) {
    if (!helpWindow) {
        auto* window = new CHelpWindow(m_pMainWnd);
        if (!window->Create(IDD_HELP_WINDOW, m_pMainWnd)) {
            delete window;  // the next request tries again
            return;
        }
        helpWindow = window;
    }
    helpWindow->ShowTopic(topic);
    // Only a dialog (or a view) is recorded as the owner; the main window is just the place
    // to stand beside, so help opened from it stays open when dialogs come and go.
    helpWindow->ownerDialog = ownerDialog;
    CWnd* reference = ownerDialog ? ownerDialog : m_pMainWnd;
    if (reference && reference->IsWindow() && helpWindow->IsWindow()) {
        RECT referenceRect;
        reference->GetWindowRect(&referenceRect);
        RECT helpRect;
        helpWindow->GetWindowRect(&helpRect);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        ::GetMonitorInfoW(::MonitorFromRect(&referenceRect, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT placed = PlaceHelpWindow(referenceRect, helpRect.right - helpRect.left, monitor.rcWork);
        helpWindow->SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                                 SWP_NOACTIVATE | SWP_NOZORDER);
    }
    helpWindow->ShowWindow(SW_SHOW);
    helpWindow->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CZelborinApp::OnAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CZelborinApp::OnUserGuide() { ShowHelpTopic(L"user_guide", nullptr); }

// ---- Documents and plans -------------------------------------------------------------------

CZelborinDoc* CZelborinApp::GetOpenDocument() {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
        if (auto* document = dynamic_cast<CZelborinDoc*>(frame->GetActiveDocument())) return document;
    }
    for (const auto& tmpl : GetDocTemplates()) {
        if (auto* document = dynamic_cast<CZelborinDoc*>(tmpl->GetOpenDocument())) return document;
    }
    return nullptr;
}

CZelborinDoc* CZelborinApp::GetOrCreateDocument() {
    if (CZelborinDoc* document = GetOpenDocument()) return document;
    if (GetDocTemplates().empty()) return nullptr;
    return dynamic_cast<CZelborinDoc*>(GetDocTemplates().front()->OpenDocumentFile(nullptr, TRUE));
}

bool CZelborinApp::OpenPlan(const CString& definitionPath) {
    if (definitionPath.IsEmpty()) {
        LogActivity(LogLevel::Error, L"The selected backup plan path is empty.");
        return false;
    }
    if (::GetFileAttributesW(definitionPath) == INVALID_FILE_ATTRIBUTES) {
        LogActivity(LogLevel::Error, FormatString(L"The backup definition was not found: %s", definitionPath.GetString()));
        return false;
    }
    CZelborinDoc* document = GetOrCreateDocument();
    if (!document) return false;
    BackupPlan plan;
    CString error;
    if (!LoadBackupDefinition(definitionPath, plan, error)) {
        LogActivity(LogLevel::Error, error);
        return false;
    }
    // The id generated for a definition without one goes into the file before the plan is
    // cataloged: the catalog reads the file again and must find the document's id.
    if (!PersistGeneratedPlanId(definitionPath, plan.planId, error)) {
        LogActivity(LogLevel::Error, error);
        return false;
    }
    LogActivity(LogLevel::Info, FormatString(L"Opening plan: %s", (plan.name.IsEmpty() ? definitionPath : plan.name).GetString()));
    document->SetPlan(plan);
    catalog.AddOrUpdatePlan(definitionPath, document->plan.name, document->plan.planId);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
    return true;
}

CString CZelborinApp::GetPlanDisplayName(const CString& planId) const {
    for (const PlanCatalogEntry& entry : catalog.entries) {
        const CString& key = entry.planId.IsEmpty() ? entry.definitionPath : entry.planId;
        if (key != planId) continue;
        if (!entry.name.IsEmpty()) return entry.name;
        if (!entry.definitionPath.IsEmpty()) return entry.definitionPath;
        return planId;
    }
    return planId;
}

// ---- Closing ------------------------------------------------------------------------------

void CZelborinApp::RequestClose() {
    CMainFrame* frame = GetMainFrame();
    if (!frame || !frame->IsWindow()) return;
    if (GetModalDepth() > 0) {
        // A dialog runs on top of the frame, and its caller still uses it: bring the window
        // up so the user can finish the dialog first.
        frame->ShowFromTray();
        return;
    }
    if (snapshotJobs.runningPlans.empty()) {
        exitWhenIdle = false;
        frame->DestroyWindow();
        return;
    }
    if (exitWhenIdle) {
        LogActivity(LogLevel::Warning, L"Cannot close yet - snapshot is still in progress.");
    } else {
        exitWhenIdle = true;
        LogActivity(LogLevel::Warning, L"Cannot close while a snapshot is in progress - will exit when it finishes.");
    }
}
