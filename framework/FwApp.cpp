/*
 * Drives the UI thread from start-up to exit around one application object, which its constructor
 * publishes in a global pointer that the free functions read. AfxWinMain hands control to
 * InitInstance and then to Run, whose loop offers a message to PreTranslateMessage before
 * dispatching it and lets registered frames refresh their command state when the queue runs empty.
 * The object also keeps per-user settings in the registry; until SetRegistryKey has been called,
 * reads give the caller's default and writes fail.
 */
#include "framework/FwApp.h"

#include <commdlg.h>
#include <ole2.h>

#include <algorithm>

#include "framework/FwDoc.h"
#include "framework/FwFrame.h"
#include "framework/FwIds.h"

namespace {

CWinApp* g_app = nullptr;
MessageBoxHook g_messageBoxHook = nullptr;

// Run asks this after handling a message. If timers or mouse moves counted, the next pause after
// them would update all registered frames again.
bool IsIdleMessage(const MSG& msg) {
    // Messages that come again and again change no command state.
    return msg.message != WM_TIMER && msg.message != WM_PAINT && msg.message != WM_MOUSEMOVE &&
           msg.message != WM_NCMOUSEMOVE && msg.message != 0x0118 /* caret blink */;
}

}  // namespace

CWinApp::CWinApp() {
    g_app = this;
    // AfxLoadString asks for the module handle itself, so the title loads although AfxWinMain has
    // not yet filled m_hInstance.
    m_appName = AfxLoadString(AFX_IDS_APP_TITLE);
}

CWinApp::~CWinApp() {
    // Another application object may have taken the pointer over; only the current holder clears
    // it.
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }
HINSTANCE AfxGetInstanceHandle() {
    return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

CString AfxLoadString(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself instead of
    // copying it. That text need not end in a null, so the CString is built from the returned
    // length.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? CString(text, length) : CString();
}

const MessageTable* CWinApp::GetMessageTable() const {
    static const MessageTable table(CCmdTarget::GetMessageTable(), {
        MapCommand(ID_APP_EXIT, &CWinApp::OnAppExit),
    });
    return &table;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

BOOL CWinApp::OnIdle(LONG) {
    // The loop walks a copy because a handler that registers or unregisters a frame would
    // invalidate iterators into m_frames.
    for (CFrameWnd* frame : std::vector<CFrameWnd*>(m_frames)) frame->OnIdleUpdateCmdUI(frame);
    return FALSE;
}

void CWinApp::RunIdle() {
    LONG count = 0;
    // OnIdle runs at least once, with count 0. PM_NOREMOVE leaves a waiting message in place for
    // the loop that called RunIdle.
    while (OnIdle(count++)) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
    }
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    // From the target window up to its top-level window: the first object that takes it.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        // A window without a permanent object is passed over and the walk goes on to its parent.
        if (CWnd* wnd = CWnd::FromHandlePermanent(h)) {
            if (wnd->PreTranslateMessage(msg)) return TRUE;
        }
        // GetParent returns the owner of a popup, so without this stop a dialog's keys would also
        // be offered to the frame that owns it.
        if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;  // an owner is not a parent
    }
    // Keys typed outside any of our windows still reach the main frame's accelerators.
    if (!msg->hwnd && m_pMainWnd && m_pMainWnd->PreTranslateMessage(msg)) return TRUE;
    return FALSE;
}

int CWinApp::Run() {
    // Starts true so that command states are set once before the first message. Later it limits
    // idle work to one round per burst of messages.
    bool idlePending = true;
    MSG msg;
    for (;;) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (idlePending) {
                RunIdle();
                idlePending = false;
            }
            ::WaitMessage();
            continue;
        }
        // PeekMessageW reports WM_QUIT like any other message, unlike GetMessageW, so the loop has
        // to test for it.
        if (msg.message == WM_QUIT) break;
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (IsIdleMessage(msg)) idlePending = true;
    }
    return ExitInstance();
}

void CWinApp::OnAppExit() {
    // Sending WM_CLOSE instead of destroying the window lets its own close handling decide.
    if (m_pMainWnd && m_pMainWnd->IsWindow()) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnFilePrintSetup() {
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    pd.Flags = PD_PRINTSETUP;
    EnterModal();
    if (::PrintDlgW(&pd)) {
        // PrintDlgW allocates both blocks and leaves them to the caller to free.
        if (pd.hDevMode) ::GlobalFree(pd.hDevMode);
        if (pd.hDevNames) ::GlobalFree(pd.hDevNames);
    }
    LeaveModal();
}

// ---- Profile settings -----------------------------------------------------------------

void CWinApp::SetRegistryKey(const wchar_t* company) {
    // The path takes the title as it is at this call; a later change of m_appName does not move
    // the settings.
    m_profileKey = FormatString(L"Software\\%s\\%s", company, m_appName.GetString());
}

namespace {

// Returns null both without a base path and when the registry call fails. The caller closes a
// non-null key. Reads pass create as false and so leave no empty keys behind.
HKEY OpenSectionKey(const CString& base, const wchar_t* section, bool create) {
    if (base.IsEmpty()) return nullptr;
    const CString path = base + L"\\" + section;
    HKEY key = nullptr;
    LONG rc = create ? ::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                     : ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return rc == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

UINT CWinApp::GetProfileInt(const wchar_t* section, const wchar_t* entry, int defaultValue) const {
    HKEY key = OpenSectionKey(m_profileKey, section, false);
    if (!key) return static_cast<UINT>(defaultValue);
    DWORD value = 0, type = 0, size = sizeof(value);
    const LONG rc = ::RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    // A missing value, another type or data larger than four bytes gives the default. A stored -1
    // comes back as 0xFFFFFFFF, and casting it to int restores it.
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(const wchar_t* section, const wchar_t* entry, int value) {
    HKEY key = OpenSectionKey(m_profileKey, section, true);
    if (!key) return FALSE;
    const DWORD data = static_cast<DWORD>(value);
    const LONG rc = ::RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* defaultValue) const {
    HKEY key = OpenSectionKey(m_profileKey, section, false);
    if (!key) return defaultValue;
    DWORD type = 0, size = 0;
    CString result = defaultValue;
    if (::RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // Registry text may lack its terminator, hence one spare zeroed character: "abc" stored
        // with its null is 8 bytes and gets 8 / 2 + 1 = 5 characters. If the value outgrows this
        // before the second query, that query fails and the default stands.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS)
            result = buffer.c_str();
    }
    ::RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileString(const wchar_t* section, const wchar_t* entry, const wchar_t* value) {
    HKEY key = OpenSectionKey(m_profileKey, section, true);
    if (!key) return FALSE;
    LONG rc;
    if (value) {
        rc = ::RegSetValueExW(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                              static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    } else {
        // A null value deletes the entry; deleting one that does not exist returns FALSE.
        rc = ::RegDeleteValueW(key, entry);
    }
    ::RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// ---- Templates and frames ---------------------------------------------------------------

void CWinApp::AddDocTemplate(CSingleDocTemplate* tmpl) { m_templates.emplace_back(tmpl); }

void CWinApp::RegisterFrame(CFrameWnd* frame) {
    if (std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end()) m_frames.push_back(frame);
}

void CWinApp::UnregisterFrame(CFrameWnd* frame) {
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
}

// ---- Free functions -----------------------------------------------------------------------

void AfxSetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

int AfxMessageBox(const wchar_t* text, UINT type) {
    // With a hook set, no window is shown and the modal depth stays unchanged.
    if (g_messageBoxHook) return g_messageBoxHook(text, type);
    CWinApp* app = AfxGetApp();
    HWND owner = ::GetActiveWindow();
    // GetActiveWindow sees only the calling thread's windows and is null while another program is
    // in front.
    if (!owner && app && app->m_pMainWnd) owner = app->m_pMainWnd->m_hWnd;
    const CString title = app && !app->m_appName.IsEmpty() ? app->m_appName : CString(L"Error");
    if (app) app->EnterModal();
    const int result = ::MessageBoxW(owner, text, title, type);
    if (app) app->LeaveModal();
    return result;
}

int AfxMessageBox(UINT stringId, UINT type) { return AfxMessageBox(AfxLoadString(stringId), type); }

int AfxWinMain(HINSTANCE instance, int showCommand) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    app->m_nCmdShow = showCommand;
    if (!app->InitInstance()) {
        // A main window made before InitInstance failed is destroyed before ExitInstance runs.
        if (app->m_pMainWnd && app->m_pMainWnd->IsWindow()) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}

// A repeated call on the same thread also succeeds, and each success needs its own AfxOleTerm.
BOOL AfxOleInit() { return SUCCEEDED(::OleInitialize(nullptr)); }
void AfxOleTerm() { ::OleUninitialize(); }

BOOL AfxInitRichEdit2() {
    // Loading the library registers the rich edit window class. The static keeps the first result,
    // a failure included, for the rest of the process.
    static HMODULE module = ::LoadLibraryW(L"riched20.dll");
    return module != nullptr;
}
