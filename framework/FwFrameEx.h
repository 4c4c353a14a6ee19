// CFrameWndEx: a frame whose bars (the menu bar, user-defined toolbars) dock along any of
// its edges or float, with docking markers while a bar is dragged; it keeps the client pane
// laid out around the docked bars. It also makes user-defined toolbars on request
// (AFX_WM_CREATETOOLBAR), fills the View menu's toolbar list (each user toolbar with its
// check, then the customize command), shows that list as the bars' context menu, and
// routes Alt, F10 and Alt+letter to the menu bar.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/FwDockLayout.h"
#include "framework/FwFrame.h"
#include "framework/FwIds.h"

class CMFCToolBar;
class CMFCMenuBar;

// Registered message: make a new user-defined toolbar. lParam: its name (const wchar_t*,
// null for "Custom %d"). Returns the new CMFCToolBar*, or 0 when no more can be made.
extern const UINT AFX_WM_CREATETOOLBAR;

class CFrameWndEx : public CFrameWnd {
public:
    static constexpr int kMaxUserToolBars = AFX_IDW_USER_TOOLBAR_LAST - AFX_IDW_USER_TOOLBAR_FIRST + 1;

    CFrameWndEx();
    ~CFrameWndEx() override;

    // ---- Docking
    // The edges bars may dock along (CBRS_ALIGN_...).
    void EnableDocking(DWORD alignments) { m_dockAlignments = alignments; }
    DWORD GetDockingAlignments() const { return m_dockAlignments; }
    // Panes that hide at an edge until pointed at; the program has none of those, so this
    // only records the edges.
    void EnableAutoHidePanes(DWORD alignments) { m_autoHideAlignments = alignments; }
    DWORD GetAutoHideAlignments() const { return m_autoHideAlignments; }
    // Bars register here when they are created.
    void AddPane(CMFCToolBar* bar);
    void RemovePane(CMFCToolBar* bar);
    const std::vector<CMFCToolBar*>& GetPanes() const { return m_panes; }
    CMFCToolBar* FindPane(UINT id) const;
    // Docks the bar as the outermost row of an edge both allow; false when not allowed.
    bool DockPane(CMFCToolBar* bar, DockSide side = DockSide::Top);
    // Floats the bar in a frame of its own with its top left at a screen point.
    void FloatPane(CMFCToolBar* bar, POINT screenTopLeft);
    void ShowPane(CMFCToolBar* bar, bool show);
    bool CanDock(const CMFCToolBar* bar, DockSide side) const;
    // Where a bar docked along an edge would stand, in screen coordinates.
    RECT DockPreviewRect(const CMFCToolBar* bar, DockSide side) const;
    // Drags a bar from a screen point (its gripper, or its floating caption) until the mouse
    // is released: over a docking marker it docks there, elsewhere it floats where let go.
    void DragPane(CMFCToolBar* bar, POINT startScreen, HWND captureWindow);
    // The area the bars dock in (the client area less the status bar), client coordinates.
    RECT GetDockArea() const;

    // ---- The menu bar
    CMFCMenuBar* GetMenuBar() const { return m_menuBar; }
    void SetMenuBar(CMFCMenuBar* bar) { m_menuBar = bar; }

    // ---- User-defined toolbars
    CMFCToolBar* CreateUserToolBar(const CString& name);
    bool DeleteToolBar(CMFCToolBar* bar);
    std::vector<CMFCToolBar*> GetUserToolBars() const;
    // The index-th user-defined toolbar in creation order, or null.
    CMFCToolBar* GetUserToolBarByIndex(int index) const;
    CMFCToolBar* FindUserToolBar(const CString& name) const;
    // The first "Custom %d" that no user-defined toolbar is named.
    CString NextUserToolBarName() const;

    // ---- The toolbar list (View menu and the bars' context menu)
    // The popup holding placeholderId is filled with the list each time it opens; the list
    // ends with customizeCommand (customizeText).
    void EnablePaneMenu(bool enable, UINT customizeCommand, const CString& customizeText, UINT placeholderId);
    void FillToolbarsMenu(HMENU popup) const;
    void ShowToolbarsMenu(POINT screen);
    bool IsToolbarsMenu(HMENU popup);
    // The menu bar's menu was replaced: look for the toolbar list's popup again.
    void ForgetToolbarsMenu() { m_toolbarsMenu = nullptr; }

    // ---- The open customization dialog (at most one)
    CWnd* GetCustomizeDialog() const { return m_customizeDialog; }
    void SetCustomizeDialog(CWnd* dialog) { m_customizeDialog = dialog; }

    void LayoutDockedBars(RECT& client) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnIdleUpdateCmdUI(CFrameWnd* target) override;
    const MessageTable* GetMessageTable() const override;

    // Handlers the derived frames call as "the base's".
    LRESULT OnToolbarCreateNew(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnInitMenuPopupEx(WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowWindowMsg(WPARAM wParam, LPARAM lParam);
    void OnToggleToolBar(UINT id);
    void OnUpdateToggleToolBar(CCmdUI* ui);

private:
    // The key shown after a tab in menu items whose keys the user changed.
    void UpdateKeyHints(HMENU popup);

    DWORD m_dockAlignments = 0;
    DWORD m_autoHideAlignments = 0;
    std::vector<CMFCToolBar*> m_panes;  // docked ones in row order from their edge inwards
    CMFCMenuBar* m_menuBar = nullptr;
    std::vector<std::unique_ptr<CMFCToolBar>> m_userToolBars;
    bool m_paneMenu = false;
    UINT m_customizeCommand = 0;
    CString m_customizeText;
    UINT m_placeholderId = 0;
    HMENU m_toolbarsMenu = nullptr;
    CWnd* m_customizeDialog = nullptr;
    std::map<UINT, CString> m_originalKeyHints;
};
