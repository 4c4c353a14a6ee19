// CFrameWndEx: docked and floating bars, the drag with docking markers, user toolbars, the
// toolbar list and the menu keys.
#include "framework/FwFrameEx.h"

#include <algorithm>

#include "framework/FwAppEx.h"
#include "framework/FwBarTheme.h"
#include "framework/FwMenuBar.h"
#include "framework/FwPaneFrame.h"
#include "framework/FwToolBar.h"

const UINT AFX_WM_CREATETOOLBAR = ::RegisterWindowMessageW(L"Fw.CreateToolbar");

CFrameWndEx::CFrameWndEx() = default;
CFrameWndEx::~CFrameWndEx() = default;

const MessageTable* CFrameWndEx::GetMessageTable() const {
    static const MessageTable table(CFrameWnd::GetMessageTable(), {
        MapRegisteredMessage(&AFX_WM_CREATETOOLBAR, &CFrameWndEx::OnToolbarCreateNew),
        MapMessage(WM_SYSCOMMAND, &CFrameWndEx::OnSysCommand),
        MapMessage(WM_INITMENUPOPUP, &CFrameWndEx::OnInitMenuPopupEx),
        MapMessage(WM_MENUSELECT, &CFrameWndEx::OnMenuSelect),
        MapMessage(WM_SHOWWINDOW, &CFrameWndEx::OnShowWindowMsg),
        MapCommandRange(AFX_IDW_USER_TOOLBAR_FIRST, AFX_IDW_USER_TOOLBAR_LAST, &CFrameWndEx::OnToggleToolBar),
        MapUpdateCommandRange(AFX_IDW_USER_TOOLBAR_FIRST, AFX_IDW_USER_TOOLBAR_LAST, &CFrameWndEx::OnUpdateToggleToolBar),
    });
    return &table;
}

// ---- Panes -----------------------------------------------------------------------------------

void CFrameWndEx::AddPane(CMFCToolBar* bar) {
    if (!bar || std::find(m_panes.begin(), m_panes.end(), bar) != m_panes.end()) return;
    m_panes.push_back(bar);
    RecalcLayout();
}

void CFrameWndEx::RemovePane(CMFCToolBar* bar) {
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), bar), m_panes.end());
    if (m_menuBar == bar) m_menuBar = nullptr;
    RecalcLayout();
}

CMFCToolBar* CFrameWndEx::FindPane(UINT id) const {
    for (CMFCToolBar* bar : m_panes)
        if (bar->m_hWnd && bar->GetDlgCtrlID() == id) return bar;
    return nullptr;
}

bool CFrameWndEx::CanDock(const CMFCToolBar* bar, DockSide side) const {
    const DWORD alignment = AlignmentOfSide(side);
    return bar && alignment && (m_dockAlignments & alignment) && (bar->GetEnabledAlignment() & alignment);
}

bool CFrameWndEx::DockPane(CMFCToolBar* bar, DockSide side) {
    if (!bar || !bar->m_hWnd || !CanDock(bar, side)) return false;
    if (CPaneFrameWnd* floating = bar->GetFloatingFrame()) {
        ::SetParent(bar->m_hWnd, m_hWnd);
        floating->DetachPane();
        floating->DestroyWindow();
    }
    bar->SetDockState(side, nullptr);
    // The edge's marker means that edge: the bar becomes its outermost row.
    m_panes.erase(std::remove(m_panes.begin(), m_panes.end(), bar), m_panes.end());
    m_panes.insert(m_panes.begin(), bar);
    ::ShowWindow(bar->m_hWnd, bar->IsPaneVisible() ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
    return true;
}

void CFrameWndEx::FloatPane(CMFCToolBar* bar, POINT screenTopLeft) {
    if (!bar || !bar->m_hWnd) return;
    CPaneFrameWnd* floating = bar->GetFloatingFrame();
    if (!floating) {
        floating = CPaneFrameWnd::CreateFor(this, bar, screenTopLeft);
        if (!floating) return;
        bar->SetDockState(DockSide::Float, floating);
        ::ShowWindow(bar->m_hWnd, SW_SHOWNA);
    } else {
        floating->SetWindowPos(nullptr, screenTopLeft.x, screenTopLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    floating->RecalcLayout();
    if (bar->IsPaneVisible() && IsWindowVisible())
        floating->SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RecalcLayout();
}

void CFrameWndEx::ShowPane(CMFCToolBar* bar, bool show) {
    if (!bar || !bar->m_hWnd) return;
    bar->SetPaneVisibleFlag(show);
    if (CPaneFrameWnd* floating = bar->GetFloatingFrame()) {
        floating->ShowWindow(show && IsWindowVisible() ? SW_SHOWNA : SW_HIDE);
    } else {
        ::ShowWindow(bar->m_hWnd, show ? SW_SHOWNA : SW_HIDE);
    }
    RecalcLayout();
}

RECT CFrameWndEx::GetDockArea() const {
    RECT area = {0, 0, 0, 0};
    if (!m_hWnd) return area;
    ::GetClientRect(m_hWnd, &area);
    if (CStatusBar* bar = const_cast<CFrameWndEx*>(this)->GetStatusBar(); bar && bar->IsWindowVisible()) {
        RECT barRect;
        bar->GetWindowRect(&barRect);
        area.bottom -= barRect.bottom - barRect.top;
    }
    return area;
}

void CFrameWndEx::LayoutDockedBars(RECT& client) {
    std::vector<DockRow> rows;
    std::vector<CMFCToolBar*> docked;
    for (CMFCToolBar* bar : m_panes) {
        if (!bar->m_hWnd || bar->IsFloating() || !bar->IsPaneVisible()) continue;
        const SIZE size = bar->CalcSize(bar->IsVertical());
        rows.push_back({bar->GetDockSide(), bar->IsVertical() ? static_cast<int>(size.cx) : static_cast<int>(size.cy)});
        docked.push_back(bar);
    }
    const DockRowsLayout layout = LayoutDockRows(client, rows);
    for (size_t i = 0; i < docked.size(); ++i) {
        const RECT& r = layout.rows[i];
        ::SetWindowPos(docked[i]->m_hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    client = layout.rest;
}

RECT CFrameWndEx::DockPreviewRect(const CMFCToolBar* bar, DockSide side) const {
    RECT area = GetDockArea();
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    if (!bar) return area;
    const SIZE size = bar->CalcSize(IsVerticalSide(side));
    const DockRowsLayout layout = LayoutDockRows(area, {{side, IsVerticalSide(side) ? static_cast<int>(size.cx) : static_cast<int>(size.cy)}});
    return layout.rows.front();
}

void CFrameWndEx::DragPane(CMFCToolBar* bar, POINT startScreen, HWND captureWindow) {
    if (!bar || !bar->m_hWnd || !::DragDetect(captureWindow, startScreen)) return;
    // Where the floating frame would stand relative to the pointer.
    const FloatFrameLayout floatLayout = CPaneFrameWnd::LayoutFor(bar);
    POINT grab;
    if (CPaneFrameWnd* floating = bar->GetFloatingFrame()) {
        RECT r;
        floating->GetWindowRect(&r);
        grab = {startScreen.x - r.left, startScreen.y - r.top};
    } else {
        grab = {std::min<LONG>(bartheme::Scale(12), floatLayout.size.cx - 1), floatLayout.caption.bottom / 2};
    }
    RECT area = GetDockArea();
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    CDockingMarkers markers;
    CDragOutline outline;
    markers.Show(area, m_dockAlignments & bar->GetEnabledAlignment());

    DockSide side = DockSide::Float;
    RECT floatRect = {};
    const bool drop = TrackMouseDrag(captureWindow, [&](POINT where) {
        side = markers.Track(where);
        floatRect = {where.x - grab.x, where.y - grab.y, where.x - grab.x + floatLayout.size.cx,
                     where.y - grab.y + floatLayout.size.cy};
        outline.Show(side != DockSide::Float ? DockPreviewRect(bar, side) : floatRect);
    });
    outline.Hide();
    markers.Hide();
    if (!drop) return;
    if (side != DockSide::Float) DockPane(bar, side);
    else FloatPane(bar, {floatRect.left, floatRect.top});
}

// ---- User-defined toolbars ---------------------------------------------------------------------

CMFCToolBar* CFrameWndEx::CreateUserToolBar(const CString& name) {
    UINT id = 0;
    for (UINT candidate = AFX_IDW_USER_TOOLBAR_FIRST; candidate <= AFX_IDW_USER_TOOLBAR_LAST && !id; ++candidate)
        if (!FindPane(candidate)) id = candidate;
    if (!id || !m_hWnd) return nullptr;
    auto bar = std::make_unique<CMFCToolBar>();
    bar->SetUserDefined(true);
    if (!bar->CreateEx(this, id, name)) return nullptr;
    CMFCToolBar* created = bar.get();
    m_userToolBars.push_back(std::move(bar));
    // A new toolbar floats where it is seen: beside the customization dialog when that is
    // open (its buttons come from there), else over the client area; each one a little lower.
    const int step = bartheme::Scale(28) * static_cast<int>(m_userToolBars.size() - 1);
    RECT area = GetDockArea();
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    POINT at = {area.left + bartheme::Scale(60) + step, area.top + bartheme::Scale(60) + step};
    if (m_customizeDialog && m_customizeDialog->IsWindow()) {
        RECT dialog;
        m_customizeDialog->GetWindowRect(&dialog);
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof(monitor);
        ::GetMonitorInfoW(::MonitorFromRect(&dialog, MONITOR_DEFAULTTONEAREST), &monitor);
        const SIZE size = CPaneFrameWnd::LayoutFor(created).size;
        at = {dialog.right + bartheme::Scale(8), dialog.top + step};
        if (at.x + size.cx > monitor.rcWork.right) at.x = std::max<LONG>(monitor.rcWork.left, dialog.left - bartheme::Scale(8) - size.cx);
    }
    FloatPane(created, at);
    created->UpdateCommandStates();
    return created;
}

bool CFrameWndEx::DeleteToolBar(CMFCToolBar* bar) {
    const auto it = std::find_if(m_userToolBars.begin(), m_userToolBars.end(), [bar](const auto& owned) { return owned.get() == bar; });
    if (it == m_userToolBars.end()) return false;
    RemovePane(bar);
    if (CPaneFrameWnd* floating = bar->GetFloatingFrame()) {
        floating->DetachPane();
        floating->DestroyWindow();  // the bar's window goes with it
    }
    bar->DestroyWindow();
    m_userToolBars.erase(it);
    RecalcLayout();
    return true;
}

std::vector<CMFCToolBar*> CFrameWndEx::GetUserToolBars() const {
    std::vector<CMFCToolBar*> bars;
    for (const auto& owned : m_userToolBars) bars.push_back(owned.get());
    return bars;
}

CMFCToolBar* CFrameWndEx::GetUserToolBarByIndex(int index) const {
    return index >= 0 && index < static_cast<int>(m_userToolBars.size()) ? m_userToolBars[static_cast<size_t>(index)].get()
                                                                          : nullptr;
}

CMFCToolBar* CFrameWndEx::FindUserToolBar(const CString& name) const {
    for (const auto& owned : m_userToolBars)
        if (owned->GetName() == name) return owned.get();
    return nullptr;
}

LRESULT CFrameWndEx::OnToolbarCreateNew(WPARAM, LPARAM lParam) {
    CString name = lParam ? CString(reinterpret_cast<const wchar_t*>(lParam)) : CString();
    if (name.IsEmpty()) name = NextUserToolBarName();
    return reinterpret_cast<LRESULT>(CreateUserToolBar(name));
}

CString CFrameWndEx::NextUserToolBarName() const {
    CString name;
    for (int n = 1; name.IsEmpty() || FindUserToolBar(name); ++n) name = FormatString(L"Custom %d", n);
    return name;
}

void CFrameWndEx::OnToggleToolBar(UINT id) {
    if (CMFCToolBar* bar = FindPane(id)) ShowPane(bar, !bar->IsPaneVisible());
}

void CFrameWndEx::OnUpdateToggleToolBar(CCmdUI* ui) {
    CMFCToolBar* bar = FindPane(ui->m_nID);
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->IsPaneVisible() ? 1 : 0);
}

// ---- The toolbar list ------------------------------------------------------------------------------

void CFrameWndEx::EnablePaneMenu(bool enable, UINT customizeCommand, const CString& customizeText, UINT placeholderId) {
    m_paneMenu = enable;
    m_customizeCommand = customizeCommand;
    m_customizeText = customizeText;
    m_placeholderId = placeholderId;
    m_toolbarsMenu = nullptr;
}

bool CFrameWndEx::IsToolbarsMenu(HMENU popup) {
    if (!m_paneMenu || !popup) return false;
    if (popup == m_toolbarsMenu && ::IsMenu(popup)) return true;
    // The placeholder must be the popup's own item (a search by command would also find it
    // in a submenu).
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; m_placeholderId && i < count; ++i) {
        if (::GetMenuItemID(popup, i) == m_placeholderId) {
            m_toolbarsMenu = popup;
            return true;
        }
    }
    return false;
}

void CFrameWndEx::FillToolbarsMenu(HMENU popup) const {
    while (::GetMenuItemCount(popup) > 0) ::DeleteMenu(popup, 0, MF_BYPOSITION);
    for (const auto& bar : m_userToolBars)
        ::AppendMenuW(popup, MF_STRING | (bar->IsPaneVisible() ? MF_CHECKED : MF_UNCHECKED), bar->GetDlgCtrlID(),
                      bar->GetName().GetString());
    if (!m_userToolBars.empty()) ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    if (m_customizeCommand) ::AppendMenuW(popup, MF_STRING, m_customizeCommand, m_customizeText.GetString());
}

void CFrameWndEx::ShowToolbarsMenu(POINT screen) {
    if (!m_paneMenu || !m_hWnd) return;
    HMENU popup = ::CreatePopupMenu();
    FillToolbarsMenu(popup);
    const UINT command = static_cast<UINT>(::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(popup);
    if (command) PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// ---- Menus and keys -----------------------------------------------------------------------------------

LRESULT CFrameWndEx::OnInitMenuPopupEx(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(lParam)) return Default();  // the system menu
    HMENU popup = reinterpret_cast<HMENU>(wParam);
    if (IsToolbarsMenu(popup)) FillToolbarsMenu(popup);
    const LRESULT result = CFrameWnd::OnInitMenuPopup(wParam, lParam);
    UpdateKeyHints(popup);
    return result;
}

void CFrameWndEx::UpdateKeyHints(HMENU popup) {
    const CKeyboardManager* keys = AfxGetKeyboardManager();
    if (!keys || keys->GetFrame() != this) return;
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;
        const bool customized = keys->IsCustomized(id);
        const auto original = m_originalKeyHints.find(id);
        if (!customized && original == m_originalKeyHints.end()) continue;
        const CString text = MenuItemText(popup, i);
        const int tab = text.Find(L'\t');
        const CString label = tab >= 0 ? text.Left(tab) : text;
        CString hint;
        if (customized) {
            if (original == m_originalKeyHints.end()) m_originalKeyHints[id] = tab >= 0 ? text.Mid(tab + 1) : CString();
            const std::vector<ACCEL> assigned = keys->GetKeys(id);
            if (!assigned.empty()) hint = CKeyboardManager::KeyName(assigned.front());
        } else {
            hint = original->second;
            m_originalKeyHints.erase(original);
        }
        const CString updated = hint.IsEmpty() ? label : label + L"\t" + hint;
        if (updated == text) continue;
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_STRING;
        mii.dwTypeData = const_cast<wchar_t*>(updated.GetString());
        ::SetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &mii);
    }
}

LRESULT CFrameWndEx::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
    if (m_menuBar && m_menuBar->IsTracking()) m_menuBar->OnMenuSelect(wParam, lParam);
    return Default();
}

LRESULT CFrameWndEx::OnSysCommand(WPARAM wParam, LPARAM lParam) {
    if ((wParam & 0xFFF0) == SC_KEYMENU && m_menuBar && m_menuBar->m_hWnd && m_menuBar->IsPaneVisible()) {
        const auto key = static_cast<wchar_t>(lParam);
        if (key == L' ') return Default();  // Alt+Space: the window menu
        if (key == 0) {
            // Alt alone or F10; not when Alt only held a mouse action on a bar.
            if (!CMFCToolBar::ConsumeAltMouseUse()) m_menuBar->ToggleKeyboardMode();
            return 0;
        }
        if (!m_menuBar->OpenByMnemonic(key)) ::MessageBeep(0);
        return 0;
    }
    return Default();
}

BOOL CFrameWndEx::PreTranslateMessage(MSG* msg) {
    // A fresh press of Alt starts over: what an earlier Alt+mouse action did no longer counts.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_MENU && !(msg->lParam & (1 << 30)))
        CMFCToolBar::ClearAltMouseUse();
    // Alt+letter opens the menu bar's popup, whichever child has the focus (a child's default
    // handling would take it to the window menu of a frame without a menu of its own).
    if (msg->message == WM_SYSCHAR && (msg->lParam & (1 << 29)) && msg->wParam != L' ' && m_menuBar && m_menuBar->m_hWnd &&
        m_menuBar->IsPaneVisible() && ::IsWindowEnabled(m_hWnd) && m_menuBar->OpenByMnemonic(static_cast<wchar_t>(msg->wParam)))
        return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CFrameWndEx::OnShowWindowMsg(WPARAM wParam, LPARAM lParam) {
    // Floating bars come and go with the frame (hidden to the tray, shown again).
    for (CMFCToolBar* bar : m_panes) {
        CPaneFrameWnd* floating = bar->GetFloatingFrame();
        if (floating && bar->IsPaneVisible()) floating->ShowWindow(wParam ? SW_SHOWNA : SW_HIDE);
    }
    (void)lParam;
    return Default();
}

void CFrameWndEx::OnIdleUpdateCmdUI(CFrameWnd* target) {
    CFrameWnd::OnIdleUpdateCmdUI(target);
    // Floating bars live in windows of their own, outside the frame's children.
    for (CMFCToolBar* bar : m_panes)
        if (bar->IsFloating()) bar->UpdateCommandStates();
}
