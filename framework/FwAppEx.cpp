// CWinAppEx: the managers and the workspace state key.
#include "framework/FwAppEx.h"

CWinAppEx::CWinAppEx(BOOL) {}
CWinAppEx::~CWinAppEx() = default;

CString CWinAppEx::GetWorkspaceKeyPath(const wchar_t* section) const {
    // Without a profile key there is no path at all, so CleanState stops before it could delete a
    // tree named by the bare section.
    if (GetProfileKeyPath().IsEmpty()) return CString();
    return GetProfileKeyPath() + L"\\" + (section && *section ? section : L"Workspace");
}

bool CWinAppEx::CleanState(const wchar_t* section) {
    const CString path = GetWorkspaceKeyPath(section);
    if (path.IsEmpty()) return false;
    const LSTATUS status = ::RegDeleteTreeW(HKEY_CURRENT_USER, path);
    // A key that is already absent counts as cleaned, so a second call also gives true; another
    // status, such as access denied, gives false.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, path);
        return true;
    }
    return false;
}

BOOL CWinAppEx::InitContextMenuManager() {
    // A repeated call keeps the existing manager, so pointers already handed out stay valid.
    if (!m_contextMenus) m_contextMenus = std::make_unique<CContextMenuManager>();
    return TRUE;
}

BOOL CWinAppEx::InitKeyboardManager() {
    if (!m_keyboard) m_keyboard = std::make_unique<CKeyboardManager>();
    return TRUE;
}

BOOL CWinAppEx::InitTooltipManager() {
    if (!m_tooltips) m_tooltips = std::make_unique<CTooltipManager>();
    return TRUE;
}

namespace {

// The cast gives null both without an application object and for a plain CWinApp, so one test
// covers both in the accessors below.
CWinAppEx* CurrentAppEx() { return dynamic_cast<CWinAppEx*>(AfxGetApp()); }

}  // namespace

CContextMenuManager* AfxGetContextMenuManager() {
    CWinAppEx* app = CurrentAppEx();
    return app ? app->GetContextMenuManager() : nullptr;
}

CKeyboardManager* AfxGetKeyboardManager() {
    CWinAppEx* app = CurrentAppEx();
    return app ? app->GetKeyboardManager() : nullptr;
}

CTooltipManager* AfxGetTooltipManager() {
    CWinAppEx* app = CurrentAppEx();
    return app ? app->GetTooltipManager() : nullptr;
}
