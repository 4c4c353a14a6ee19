// CMFCMenuBar: popups tracked from bar buttons, switching between them, keyboard mode.
#include "framework/FwMenuBar.h"

#include <windowsx.h>
#undef SubclassWindow  // windowsx.h's macro would hide CWnd::SubclassWindow

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwFrameEx.h"

namespace {

CMFCMenuBar* g_trackingBar = nullptr;  // the bar whose popup is open (one at a time)

}  // namespace

CMFCMenuBar::CMFCMenuBar() = default;

CMFCMenuBar::~CMFCMenuBar() {
    if (m_menu) ::DestroyMenu(m_menu);
}

const MessageTable* CMFCMenuBar::GetMessageTable() const {
    static const MessageTable table(CMFCToolBar::GetMessageTable(), {
        MapMessage(WM_KEYDOWN, &CMFCMenuBar::OnKeyDown),
        MapMessage(WM_CHAR, &CMFCMenuBar::OnChar),
        MapMessage(WM_KILLFOCUS, &CMFCMenuBar::OnKillFocus),
        MapMessage(WM_GETDLGCODE, &CMFCMenuBar::OnGetDlgCode),
    });
    return &table;
}

BOOL CMFCMenuBar::Create(CFrameWndEx* frame, DWORD paneStyle, UINT id) {
    if (!frame || !frame->m_hWnd) return FALSE;
    m_resourceId = frame->GetResourceId();
    HMENU menu = frame->GetMenu();
    if (!menu && m_resourceId) menu = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_resourceId));
    if (!menu) return FALSE;
    if (!CreateEx(frame, id, L"Menu Bar", paneStyle)) {
        if (menu != frame->GetMenu()) ::DestroyMenu(menu);
        return FALSE;
    }
    // The bar shows the menu now; the frame keeps none of its own.
    if (frame->GetMenu() == menu) ::SetMenu(frame->m_hWnd, nullptr);
    m_menu = menu;
    frame->SetMenuBar(this);
    RebuildButtons();
    return TRUE;
}

void CMFCMenuBar::RebuildButtons() {
    m_buttons.clear();
    const int count = m_menu ? ::GetMenuItemCount(m_menu) : 0;
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        wchar_t text[256] = {};
        mii.dwTypeData = text;
        mii.cch = 255;
        if (!::GetMenuItemInfoW(m_menu, static_cast<UINT>(i), TRUE, &mii) || (mii.fType & MFT_SEPARATOR)) continue;
        CMFCToolBarButton button;
        button.text = text;
        button.popup = mii.hSubMenu;
        button.id = mii.hSubMenu ? 0 : mii.wID;
        m_buttons.push_back(button);
    }
    m_selected = m_hot = m_pressed = -1;
    Relayout();
    UpdateCommandStates();
    if (m_frame) m_frame->RecalcLayout();
}

void CMFCMenuBar::ResetMenu() {
    if (!m_resourceId) return;
    HMENU fresh = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_resourceId));
    if (!fresh) return;
    if (m_menu) ::DestroyMenu(m_menu);
    m_menu = fresh;
    if (m_frame) m_frame->ForgetToolbarsMenu();
    RebuildButtons();
}

bool CMFCMenuBar::RemoveButton(int index) {
    if (!m_menu || index < 0 || index >= GetCount()) return false;
    if (!::DeleteMenu(m_menu, static_cast<UINT>(index), MF_BYPOSITION)) return false;
    if (m_frame) m_frame->ForgetToolbarsMenu();
    RebuildButtons();
    return true;
}

bool CMFCMenuBar::MoveButton(int from, int to) {
    if (!m_menu || from < 0 || from >= GetCount() || to < 0 || to > GetCount() || to == from || to == from + 1) return false;
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
    wchar_t text[256] = {};
    mii.dwTypeData = text;
    mii.cch = 255;
    if (!::GetMenuItemInfoW(m_menu, static_cast<UINT>(from), TRUE, &mii)) return false;
    ::RemoveMenu(m_menu, static_cast<UINT>(from), MF_BYPOSITION);  // keeps the popup alive
    if (to > from) --to;
    mii.dwTypeData = text;
    ::InsertMenuItemW(m_menu, static_cast<UINT>(to), TRUE, &mii);
    RebuildButtons();
    m_selected = to;
    return true;
}

bool CMFCMenuBar::AcceptsButton(const CMFCToolBarButton& button, const CMFCToolBar* source) const {
    // Only the bar's own popups move about on it.
    return source == this && button.popup != nullptr;
}

// ---- Popups ------------------------------------------------------------------------------------

void CMFCMenuBar::OnPressButton(int index) { OpenPopup(index, false); }

int CMFCMenuBar::FindMnemonic(wchar_t key) const {
    const auto upper = [](wchar_t ch) { return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(ch))))); };
    const wchar_t wanted = upper(key);
    for (int i = 0; i < GetCount(); ++i) {
        const CString& text = m_buttons[static_cast<size_t>(i)].text;
        for (int c = 0; c + 1 < text.GetLength(); ++c) {
            if (text[c] != L'&') continue;
            if (text[c + 1] == L'&') {
                ++c;
                continue;
            }
            if (upper(text[c + 1]) == wanted) return i;
            break;
        }
    }
    return -1;
}

bool CMFCMenuBar::OpenByMnemonic(wchar_t key) {
    const int index = FindMnemonic(key);
    if (index < 0) return false;
    OpenPopup(index, true);
    return true;
}

UINT CMFCMenuBar::TrackOne(int index, bool byKeyboard) {
    const CMFCToolBarButton& button = m_buttons[static_cast<size_t>(index)];
    if (!button.popup) return button.enabled ? button.id : 0;  // a command on the bar itself
    m_open = index;
    m_hot = -1;  // the open popup's button is drawn highlighted; the pointer may be elsewhere
    m_selectedMenu = button.popup;
    m_selectedFlags = 0;
    ::GetCursorPos(&m_menuPointer);
    Invalidate(FALSE);
    UpdateWindow();

    RECT r = m_layout.buttons[static_cast<size_t>(index)];
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    UINT flags = TPM_LEFTBUTTON | TPM_RETURNCMD;
    POINT at = {r.left, r.bottom};
    switch (GetDockSide()) {
    case DockSide::Bottom: at = {r.left, r.top}; flags |= TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_VERTICAL; break;
    case DockSide::Left: at = {r.right, r.top}; flags |= TPM_LEFTALIGN | TPM_TOPALIGN | TPM_HORIZONTAL; break;
    case DockSide::Right: at = {r.left, r.top}; flags |= TPM_RIGHTALIGN | TPM_TOPALIGN | TPM_HORIZONTAL; break;
    default: flags |= TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL; break;
    }
    TPMPARAMS params = {sizeof(params), r};
    // Opened from the keyboard, the popup starts with its first item selected, as a menu does.
    if (byKeyboard) PostMessage(WM_KEYDOWN, VK_DOWN, 0);
    g_trackingBar = this;
    HHOOK hook = ::SetWindowsHookExW(WH_MSGFILTER, &CMFCMenuBar::MenuFilterHook, nullptr, ::GetCurrentThreadId());
    HWND owner = m_frame && m_frame->m_hWnd ? m_frame->m_hWnd : m_hWnd;
    const UINT command = static_cast<UINT>(::TrackPopupMenuEx(button.popup, flags, at.x, at.y, owner, &params));
    if (hook) ::UnhookWindowsHookEx(hook);
    g_trackingBar = nullptr;
    return command;
}

void CMFCMenuBar::OpenPopup(int index, bool byKeyboard) {
    if (m_open >= 0 || index < 0 || index >= GetCount() || !m_hWnd) return;
    const HWND self = m_hWnd;
    int next = index;
    bool keyboard = byKeyboard;
    UINT command = 0;
    int last = index;
    for (;;) {
        m_switchTo = -1;
        m_escaped = false;
        last = next;
        command = TrackOne(next, keyboard);
        if (!::IsWindow(self)) return;  // the frame went away meanwhile
        if (m_switchTo < 0) break;
        next = m_switchTo;
        keyboard = m_switchByKey;
    }
    m_open = -1;
    Invalidate(FALSE);
    // Esc on the top popup leaves the bar in keyboard mode on that button, as a menu does.
    if (m_escaped) EnterKeyboardMode(last);
    else ExitKeyboardMode();
    if (command && m_frame && m_frame->m_hWnd) m_frame->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void CMFCMenuBar::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
    const UINT flags = HIWORD(wParam);
    auto* menu = reinterpret_cast<HMENU>(lParam);
    if (flags == 0xFFFF && !menu) return;  // the menu closes
    m_selectedMenu = menu;
    m_selectedFlags = flags;
}

LRESULT CALLBACK CMFCMenuBar::MenuFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU && g_trackingBar && lParam && g_trackingBar->OnMenuFilter(reinterpret_cast<MSG*>(lParam))) return TRUE;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool CMFCMenuBar::OnMenuFilter(MSG* msg) {
    if (m_open < 0) return false;
    const auto nextPopup = [this](int step) {
        const int count = GetCount();
        for (int k = 1; k <= count; ++k) {
            const int i = ((m_open + step * k) % count + count) % count;
            if (m_buttons[static_cast<size_t>(i)].popup) return i;
        }
        return m_open;
    };
    const auto switchTo = [this](int index, bool byKey) {
        m_switchTo = index;
        m_switchByKey = byKey;
        ::EndMenu();
    };
    switch (msg->message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN: {
        // Only a pointer that moves picks another popup: one left resting on a button must not
        // undo a switch made with the arrow keys.
        if (msg->message == WM_MOUSEMOVE && msg->pt.x == m_menuPointer.x && msg->pt.y == m_menuPointer.y) return false;
        m_menuPointer = msg->pt;
        POINT client = msg->pt;
        ::ScreenToClient(m_hWnd, &client);
        const int index = HitTestButton(client);
        if (index < 0) return false;
        if (index != m_open && m_buttons[static_cast<size_t>(index)].popup) {
            switchTo(index, false);
            return msg->message == WM_LBUTTONDOWN;
        }
        if (index == m_open && msg->message == WM_LBUTTONDOWN) {
            // A click on the open popup's button closes it (and is not a new press).
            ::EndMenu();
            return true;
        }
        return false;
    }
    case WM_KEYDOWN:
        if (msg->wParam == VK_LEFT && m_selectedMenu == m_buttons[static_cast<size_t>(m_open)].popup) {
            switchTo(nextPopup(-1), true);
            return true;
        }
        if (msg->wParam == VK_RIGHT && !(m_selectedFlags & MF_POPUP)) {
            switchTo(nextPopup(1), true);
            return true;
        }
        if (msg->wParam == VK_ESCAPE && m_selectedMenu == m_buttons[static_cast<size_t>(m_open)].popup) m_escaped = true;
        return false;
    default:
        return false;
    }
}

// ---- Keyboard mode ------------------------------------------------------------------------------

void CMFCMenuBar::EnterKeyboardMode(int index) {
    if (!m_hWnd || GetCount() == 0) return;
    m_keyboardMode = true;
    m_keyboardButton = std::clamp(index, 0, GetCount() - 1);
    if (::GetFocus() != m_hWnd) {
        m_focusBefore = ::GetFocus();
        ::SetFocus(m_hWnd);
    }
    Invalidate(FALSE);
}

void CMFCMenuBar::ExitKeyboardMode() {
    if (!m_keyboardMode) return;
    m_keyboardMode = false;
    Invalidate(FALSE);
    if (::GetFocus() == m_hWnd) {
        HWND back = m_focusBefore && ::IsWindow(m_focusBefore) ? m_focusBefore : (m_frame ? m_frame->m_hWnd : nullptr);
        if (back) ::SetFocus(back);
    }
    m_focusBefore = nullptr;
}

void CMFCMenuBar::ToggleKeyboardMode() {
    if (m_keyboardMode) ExitKeyboardMode();
    else EnterKeyboardMode(0);
}

LRESULT CMFCMenuBar::OnKeyDown(WPARAM wParam, LPARAM) {
    if (!m_keyboardMode) return Default();
    const int count = GetCount();
    // Along a vertical bar Up and Down move and Right opens; along a horizontal one Left and
    // Right move and Down opens.
    const bool vertical = IsVertical();
    const WPARAM previous = vertical ? VK_UP : VK_LEFT;
    const WPARAM next = vertical ? VK_DOWN : VK_RIGHT;
    if (wParam == previous || wParam == next) {
        m_keyboardButton = ((m_keyboardButton + (wParam == next ? 1 : -1)) % count + count) % count;
        Invalidate(FALSE);
        return 0;
    }
    switch (wParam) {
    case VK_RETURN:
    case VK_DOWN:
    case VK_UP:
    case VK_RIGHT:
        OpenPopup(m_keyboardButton, true);
        return 0;
    case VK_ESCAPE:
        ExitKeyboardMode();
        return 0;
    default:
        return Default();
    }
}

LRESULT CMFCMenuBar::OnChar(WPARAM wParam, LPARAM) {
    if (!m_keyboardMode) return Default();
    if (!OpenByMnemonic(static_cast<wchar_t>(wParam))) ::MessageBeep(0);
    return 0;
}

LRESULT CMFCMenuBar::OnKillFocus(WPARAM, LPARAM) {
    if (m_keyboardMode && m_open < 0) {
        m_keyboardMode = false;
        m_focusBefore = nullptr;
        Invalidate(FALSE);
    }
    return Default();
}

LRESULT CMFCMenuBar::OnGetDlgCode(WPARAM, LPARAM) { return DLGC_WANTALLKEYS; }
