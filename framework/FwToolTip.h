// The tooltip control: a popup window owned by the window whose tools it shows (never a
// child, so it is not clipped by its owner and floats above other windows); and
// CMFCToolTipCtrl, the framework's tooltip with a title and a description below it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/FwWnd.h"

class CToolTipCtrl : public CWnd {
public:
    // Creates the popup, owned by owner; style adds to WS_POPUP (TTS_ALWAYSTIP and the like).
    BOOL Create(CWnd* owner, DWORD style = 0) {
        if (!owner || !owner->m_hWnd) return FALSE;
        const RECT none = {0, 0, 0, 0};
        FwBeginCreate(this);
        HWND hwnd = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, none.left, none.top, 0, 0,
                                      owner->m_hWnd, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        FwEndCreate();
        if (!hwnd) {
            m_hWnd = nullptr;
            return FALSE;
        }
        if (!m_hWnd) SubclassWindow(hwnd);
        return TRUE;
    }
    void SetMaxTipWidth(int width) { SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
    void Activate(BOOL on) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(on)); }
    // A tool over a rectangle of window, its text asked for by TTN_NEEDTEXT when text is
    // LPSTR_TEXTCALLBACKW.
    BOOL AddTool(HWND window, UINT_PTR id, const RECT& rect, const wchar_t* text, UINT flags) {
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        ti.uFlags = flags;
        ti.hwnd = window;
        ti.uId = id;
        ti.rect = rect;
        ti.hinst = ::GetModuleHandleW(nullptr);
        ti.lpszText = const_cast<wchar_t*>(text);
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    // icon is TTI_NONE, TTI_INFO, ...; an empty title with TTI_NONE removes the title.
    BOOL SetTitle(UINT_PTR icon, const wchar_t* title) {
        return static_cast<BOOL>(SendMessage(TTM_SETTITLEW, icon, reinterpret_cast<LPARAM>(title)));
    }
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
};

// The framework's tooltip: the tool's text is the description and the title stands above it
// in bold. The bars of the framework ask it for each tool's texts at the moment it shows.
class CMFCToolTipCtrl : public CToolTipCtrl {
public:
    static constexpr int kMaxTipWidth = 420;
    // Created the way every framework tooltip is: always shown, prefixes kept, wrapped.
    BOOL CreateFor(CWnd* owner) {
        if (!Create(owner, TTS_ALWAYSTIP | TTS_NOPREFIX)) return FALSE;
        SetMaxTipWidth(kMaxTipWidth);
        Activate(TRUE);
        return TRUE;
    }
    // Sets the title the next tool shows (an empty title shows the description alone).
    void ShowTitle(const CString& title) { SetTitle(title.IsEmpty() ? TTI_NONE : TTI_INFO, title.IsEmpty() ? L"" : title.GetString()); }
};
