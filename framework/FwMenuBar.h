// CMFCMenuBar: the frame's menu as a bar. Each popup of the menu is a button; a click opens
// its popup (owned by the frame, so the frame's update handlers set the items' states and
// the chosen command reaches the frame's routing). While a popup is open, pointing at
// another button or pressing Left or Right switches to the next popup. Alt or F10 puts the
// bar in keyboard mode (Left, Right, Down, Enter, the mnemonic letters, Esc); Alt+letter
// opens a popup at once. The bar docks and floats like any CMFCToolBar.
#pragma once

#include <windows.h>

#include "framework/FwIds.h"
#include "framework/FwToolBar.h"

class CMFCMenuBar : public CMFCToolBar {
public:
    CMFCMenuBar();
    ~CMFCMenuBar() override;

    // Takes over the frame's window menu (the frame then has no menu of its own) and docks
    // along the top.
    BOOL Create(CFrameWndEx* frame, DWORD paneStyle = AFX_DEFAULT_TOOLBAR_STYLE, UINT id = AFX_IDW_MENUBAR);
    HMENU GetHMenu() const { return m_menu; }
    // Loads the frame's menu resource again: moved or removed popups come back.
    void ResetMenu();

    // Popups.
    void OpenPopup(int index, bool byKeyboard);
    int GetOpenPopup() const { return m_open; }
    bool IsTracking() const { return m_open >= 0; }
    void OnMenuSelect(WPARAM wParam, LPARAM lParam);
    bool OpenByMnemonic(wchar_t key);
    // The button whose mnemonic is key, or -1.
    int FindMnemonic(wchar_t key) const;

    // Keyboard mode.
    void EnterKeyboardMode(int index = 0);
    void ExitKeyboardMode();
    void ToggleKeyboardMode();
    bool IsKeyboardMode() const { return m_keyboardMode; }
    int GetKeyboardButton() const { return m_keyboardMode ? m_keyboardButton : -1; }

    bool RemoveButton(int index) override;
    bool MoveButton(int from, int to) override;
    bool AcceptsButton(const CMFCToolBarButton& button, const CMFCToolBar* source) const override;

    const MessageTable* GetMessageTable() const override;
    LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnChar(WPARAM wParam, LPARAM lParam);
    LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetDlgCode(WPARAM wParam, LPARAM lParam);

protected:
    void OnPressButton(int index) override;
    int GetHighlightedButton() const override { return m_open >= 0 ? m_open : GetKeyboardButton(); }
    UINT LabelFormat() const override { return 0; }  // '&' marks the mnemonic
    bool ShowsTooltipFor(const CMFCToolBarButton& button) const override { return !button.popup && button.id != 0; }

private:
    static LRESULT CALLBACK MenuFilterHook(int code, WPARAM wParam, LPARAM lParam);
    bool OnMenuFilter(MSG* msg);
    void RebuildButtons();
    UINT TrackOne(int index, bool byKeyboard);

    HMENU m_menu = nullptr;
    UINT m_resourceId = 0;
    // While a popup is tracked.
    int m_open = -1;
    int m_switchTo = -1;     // the popup to open next
    bool m_switchByKey = false;
    bool m_escaped = false;  // Esc closed the top popup
    HMENU m_selectedMenu = nullptr;
    UINT m_selectedFlags = 0;
    POINT m_menuPointer = {};  // where the pointer was last seen while a popup was open
    // Keyboard mode.
    bool m_keyboardMode = false;
    int m_keyboardButton = 0;
    HWND m_focusBefore = nullptr;
};
