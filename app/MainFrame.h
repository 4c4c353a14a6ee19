// The main window: the docking menu bar, user-defined toolbars and their customization, the
// status bar, tray icon, the scheduler timer, the split between the plan manager pane and
// the workspace, forwarded command lines and result dispatch. Closing hides it to the tray;
// only Exit ends the program.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "framework/FwFrameEx.h"
#include "framework/FwMenuBar.h"
#include "framework/FwSplitter.h"
#include "framework/FwToolBarImages.h"
#include "views/ClampingSplitterWnd.h"

class CZelborinDoc;

// The scheduler tick.
constexpr UINT_PTR kSchedulerTimerId = 1;
constexpr UINT kSchedulerTimerMs = 30000;
// WM_COPYDATA tag of a forwarded command line ("ZBDC").
constexpr ULONG_PTR kCommandLineCopyTag = 0x5A424443;

// The user images: a bitmap file beside the program, read when it is not larger than this.
constexpr ULONGLONG kUserImagesMaxBytes = 819200;
CString UserImagesPath();

// The command line carried by a forwarded WM_COPYDATA: at most cbData / 2 characters, up to
// the first NUL. False (and nothing to run) for a wrong tag, no data or an odd size.
bool ReadForwardedCommandLine(const COPYDATASTRUCT* data, CString& line);

class CFileListView;

class CMainFrame : public CFrameWndEx {
public:
    CMainFrame();
    ~CMainFrame() override;

    CMFCMenuBar m_wndMenuBar;
    CStatusBar m_wndStatusBar;
    CMFCToolBarImages m_UserImages;
    CClampingSplitterWnd m_wndSplitter;
    NOTIFYICONDATAW m_trayIcon = {};
    bool m_trayIconAdded = false;
    UINT m_schedulerTimerMs = 0;  // the interval the scheduler timer was set with

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;

    void AddTrayIcon();
    void HideToTray();
    void ShowFromTray();
    void UpdateDocumentStatus(CZelborinDoc* document);
    void UpdateRunningPane();
    void RefreshPlanPane();
    // The snapshot browser's file list inside the workspace, or null before its panes exist.
    CFileListView* FindFileListView() const;
    // Uses the bitmap at path as the user images when the framework has none yet.
    bool LoadUserImages(const CString& path);

    // Handlers.
    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryEndSession(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnCopyData(WPARAM wParam, LPARAM lParam);
    LRESULT OnActivateExistingInstance(WPARAM wParam, LPARAM lParam);
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnJobResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnEngineWarning(WPARAM wParam, LPARAM lParam);
    LRESULT OnRunForwarded(WPARAM wParam, LPARAM lParam);
    LRESULT OnToolbarCreateNew(WPARAM wParam, LPARAM lParam);
    void OnViewCustomize();
    void OnTrayOpen();
    void OnTrayCreateSnapshot();
    void OnTrayExit();

    const MessageTable* GetMessageTable() const override;
};

// The frame's window class, which a second instance looks for.
constexpr wchar_t kMainFrameClassName[] = L"TervaneMainFrame";
