// The application object: one per process, built during static initialization.
// AfxWinMain runs InitInstance; when it fails the process ends after ExitInstance,
// otherwise Run pumps messages until WM_QUIT and returns ExitInstance's result.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

class CSingleDocTemplate;
class CFrameWnd;
class CDocument;

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    HINSTANCE m_hInstance = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    CWnd* m_pMainWnd = nullptr;
    // The application's title (string 57344), used by message boxes and the settings key.
    CString m_appName;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    // Idle work after the queue empties; return TRUE for more calls.
    virtual BOOL OnIdle(LONG count);
    // Keyboard translation of one message before dispatch: the main frame's accelerators,
    // a modeless dialog's keys.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // Per-user settings under HKEY_CURRENT_USER\Software\<company>\<application title>.
    void SetRegistryKey(const wchar_t* company);
    void LoadStdProfileSettings(UINT recentFiles) { (void)recentFiles; }
    UINT GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue) const;
    BOOL WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value);
    CString GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue = L"") const;
    BOOL WriteProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* value);
    // "Software\<company>\<title>"; empty before SetRegistryKey.
    const CString& GetProfileKeyPath() const { return m_profileKey; }

    // Document templates (the application owns them).
    void AddDocTemplate(CSingleDocTemplate* tmpl);
    const std::vector<std::unique_ptr<CSingleDocTemplate>>& GetDocTemplates() const { return m_templates; }

    // Frames that take part in idle command-state updates.
    void RegisterFrame(CFrameWnd* frame);
    void UnregisterFrame(CFrameWnd* frame);
    const std::vector<CFrameWnd*>& GetFrames() const { return m_frames; }

    // Modal loops running on the UI thread (dialogs, message boxes).
    int GetModalDepth() const { return m_modalDepth; }
    void EnterModal() { ++m_modalDepth; }
    void LeaveModal() { --m_modalDepth; }

    // Standard commands.
    void OnAppExit();
    void OnFilePrintSetup();

    const MessageTable* GetMessageTable() const override;

    // Runs the idle handlers while the queue is empty (the main loop and modal loops).
    void RunIdle();

private:
    CString m_profileKey;
    std::vector<std::unique_ptr<CSingleDocTemplate>> m_templates;
    std::vector<CFrameWnd*> m_frames;
    int m_modalDepth = 0;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
CWnd* AfxGetMainWnd();
CString AfxLoadString(UINT id);
// A message box with the application's title, owned by the active window of the app
// (the main window when nothing else is active).
int AfxMessageBox(const wchar_t* text, UINT type = MB_OK);
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
// Replaces the message box by a function (tests read the texts instead of clicking);
// null restores the real box.
using MessageBoxHook = int (*)(const wchar_t* text, UINT type);
void AfxSetMessageBoxHook(MessageBoxHook hook);
// The process's life: InitInstance, then Run, or ExitInstance when InitInstance fails.
int AfxWinMain(HINSTANCE instance, int showCommand);
BOOL AfxOleInit();
void AfxOleTerm();
BOOL AfxInitRichEdit2();
