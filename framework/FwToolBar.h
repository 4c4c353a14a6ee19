// CMFCToolBar: a bar of command buttons that docks along any edge of its CFrameWndEx or
// floats in a small frame of its own. A button shows a user image or its text, sends its
// command to the frame's routing and takes its enabled and checked state from the same
// update handlers as the menus. The bar is moved by its gripper; its buttons are moved or
// removed by dragging them while the customization dialog is open, or at any time with Alt
// held (quick customization). CMFCMenuBar builds on it.
//
// Layout is LayoutBarButtons (pure), hit tests read that layout, painting only draws it.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/FwDockLayout.h"
#include "framework/FwGdi.h"
#include "framework/FwString.h"
#include "framework/FwToolTip.h"
#include "framework/FwWnd.h"

class CFrameWndEx;
class CPaneFrameWnd;
class CMFCToolBarImages;

// Pane styles of a bar (its own flags, not window styles).
constexpr DWORD CBRS_ALIGN_LEFT = 0x0001;
constexpr DWORD CBRS_ALIGN_TOP = 0x0002;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x0004;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x0008;
constexpr DWORD CBRS_ALIGN_ANY = 0x000F;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0010;  // a docked bar sizes itself to its buttons
constexpr DWORD CBRS_TOOLTIPS = 0x0020;      // its buttons have tooltips
constexpr DWORD CBRS_FLYBY = 0x0040;         // hovering shows the command's prompt (no prompt pane here)
constexpr DWORD CBRS_GRIPPER = 0x0080;       // a docked bar has a gripper to drag it by
constexpr DWORD AFX_DEFAULT_TOOLBAR_STYLE = CBRS_ALIGN_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS;

// Docking flag of an edge (CBRS_ALIGN_...).
DWORD AlignmentOfSide(DockSide side);

struct CMFCToolBarButton {
    UINT id = 0;           // the command; 0 for a popup of the menu bar
    CString text;          // the label (a menu bar's keeps its '&' mnemonic)
    int image = -1;        // index into the user images; -1 shows the text
    HMENU popup = nullptr; // the menu bar's popup (owned by the bar's menu)
    // State from the command routing.
    bool enabled = true;
    bool checked = false;
};

class CMFCToolBar : public CWnd {
public:
    // Tool ids of the tooltip control: this plus the button index; the customize button's.
    static constexpr UINT_PTR kToolIdBase = 0x6000;
    static constexpr UINT_PTR kCustomizeToolId = 0x6FFF;

    CMFCToolBar();
    ~CMFCToolBar() override;

    // Creates the bar as a child of frame, docked along the top; the name is its window text.
    virtual BOOL CreateEx(CFrameWndEx* frame, UINT id, const CString& name, DWORD paneStyle = AFX_DEFAULT_TOOLBAR_STYLE);
    CFrameWndEx* GetDockFrame() const { return m_frame; }

    DWORD GetPaneStyle() const { return m_paneStyle; }
    void SetPaneStyle(DWORD style);
    // The edges this bar may dock along (CBRS_ALIGN_...); the frame must allow them too.
    void EnableDocking(DWORD alignments) { m_dockAlignments = alignments & CBRS_ALIGN_ANY; }
    DWORD GetEnabledAlignment() const { return m_dockAlignments; }

    CString GetName() const { return m_name; }
    void SetName(const CString& name);
    bool IsUserDefined() const { return m_userDefined; }
    void SetUserDefined(bool userDefined) { m_userDefined = userDefined; }

    // Buttons.
    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    const CMFCToolBarButton& GetButton(int index) const { return m_buttons.at(static_cast<size_t>(index)); }
    virtual void InsertButton(const CMFCToolBarButton& button, int index = -1);
    virtual bool RemoveButton(int index);
    // Moves a button to the place it would take when inserted at 'to' (before the move).
    virtual bool MoveButton(int from, int to);
    void SetButtonAppearance(int index, int image, const CString& text);
    // Whether a button dragged from source may be dropped here.
    virtual bool AcceptsButton(const CMFCToolBarButton& button, const CMFCToolBar* source) const;
    // A button at the bar's end that sends command (text: its tooltip).
    void EnableCustomizeButton(bool enable, UINT command, const CString& text);
    bool HasCustomizeButton() const { return m_customizeCommand != 0; }
    UINT GetCustomizeCommand() const { return m_customizeCommand; }
    const CString& GetCustomizeText() const { return m_customizeText; }

    // Command states from the frame's routing (every idle time and after each click).
    void UpdateCommandStates();
    void OnIdleUpdateCmdUI(CFrameWnd* target) override;

    // Docking state; the frame changes it (CFrameWndEx::DockPane, FloatPane, ShowPane).
    DockSide GetDockSide() const { return m_side; }
    DockSide GetLastDockSide() const { return m_lastDockSide; }
    bool IsFloating() const { return m_side == DockSide::Float; }
    bool IsPaneVisible() const { return m_paneVisible; }
    CPaneFrameWnd* GetFloatingFrame() const { return m_floatFrame; }
    // The bar's size in an orientation (length along the edge, thickness across).
    SIZE CalcSize(bool vertical) const;
    bool IsVertical() const { return IsVerticalSide(m_side); }

    // Layout and hit tests, in client coordinates.
    const ToolBarLayout& GetLayout() const { return m_layout; }
    int HitTestButton(POINT client) const;
    bool IsOnGripper(POINT client) const { return ::PtInRect(&m_layout.gripper, client) != FALSE; }
    bool IsOnCustomizeButton(POINT client) const { return ::PtInRect(&m_layout.customize, client) != FALSE; }
    int DropIndexAt(POINT client) const { return ::DropIndexAt(m_layout, client, IsVertical()); }
    void SetInsertMark(int index);
    int GetHotButton() const { return m_hot; }
    int GetSelectedButton() const { return m_selected; }
    HWND GetToolTipWindow() const { return m_toolTip.GetSafeHwnd(); }
    // Lays the buttons out for the bar's orientation again and re-registers the tooltips.
    void Relayout();

    // Customize mode: while the customization dialog is open, clicks arrange buttons instead
    // of running commands. Quick customization: Alt+drag moves and removes buttons.
    static void SetCustomizeMode(bool on);
    static bool IsCustomizeMode();
    static void EnableQuickCustomization(bool enable = true);
    static bool IsQuickCustomizationEnabled();
    // The user images (owned by the frame); null until the program sets them.
    static void SetUserImages(CMFCToolBarImages* images);
    static CMFCToolBarImages* GetUserImages();
    // The bar under a screen point (through child windows), or null.
    static CMFCToolBar* FromPoint(POINT screen);
    // Set when Alt was held for a mouse action on a bar, so that releasing Alt afterwards
    // does not also switch the menu bar to keyboard mode; the frame clears it.
    static bool ConsumeAltMouseUse();
    static void ClearAltMouseUse();

    void Paint(HDC dc);
    const MessageTable* GetMessageTable() const override;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnNotifyMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

protected:
    friend class CFrameWndEx;
    friend class CPaneFrameWnd;
    // A press on an enabled button when not arranging: a plain bar waits for the release.
    virtual void OnPressButton(int index);
    // The release on the pressed button: sends its command to the frame.
    virtual void OnClickButton(int index);
    // The keyboard-chosen or open button, drawn hot as well.
    virtual int GetHighlightedButton() const { return -1; }
    // Text drawing flags of the labels.
    virtual UINT LabelFormat() const { return DT_NOPREFIX; }
    virtual bool ShowsTooltipFor(const CMFCToolBarButton& button) const { return button.id != 0; }
    void SetDockState(DockSide side, CPaneFrameWnd* floating);
    void SetPaneVisibleFlag(bool visible) { m_paneVisible = visible; }
    SIZE MeasureButton(HDC dc, const CMFCToolBarButton& button) const;
    ToolBarLayout ComputeLayout(bool vertical) const;
    HFONT Font() const { return m_font.m_hObject ? static_cast<HFONT>(m_font.m_hObject) : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }
    void InvalidateButton(int index);
    void ShowCustomizeMenu(int index, POINT screen);

    CFrameWndEx* m_frame = nullptr;
    std::vector<CMFCToolBarButton> m_buttons;
    ToolBarLayout m_layout;
    int m_hot = -1;       // button under the pointer; -2 the customize button
    int m_pressed = -1;   // button being clicked; -2 the customize button
    int m_selected = -1;  // button picked in customize mode

private:
    void CreateFont();
    void UpdateTooltips();
    void DrawButton(CDC& dc, int index, const RECT& rect);
    void DrawGripper(CDC& dc) const;
    void DrawCustomizeButton(CDC& dc) const;
    bool StartButtonDragIfAsked(int index, POINT client);

    DWORD m_paneStyle = AFX_DEFAULT_TOOLBAR_STYLE;
    DWORD m_dockAlignments = CBRS_ALIGN_ANY;
    CString m_name;
    bool m_userDefined = false;
    UINT m_customizeCommand = 0;
    CString m_customizeText;
    DockSide m_side = DockSide::Top;
    DockSide m_lastDockSide = DockSide::Top;
    bool m_paneVisible = true;
    CPaneFrameWnd* m_floatFrame = nullptr;
    int m_insertMark = -1;
    bool m_mouseTracking = false;
    int m_toolCount = 0;
    bool m_customizeTool = false;
    CFont m_font;
    CMFCToolTipCtrl m_toolTip;
    CString m_tipText;
};

// A drag with the mouse, the capture on captureWindow, until the left button is released:
// track gets the screen point of every move and of the release. True when the button was
// released (the drop); false when Esc, the right button or a lost capture ended the drag.
// Keys do not reach the windows meanwhile.
bool TrackMouseDrag(HWND captureWindow, const std::function<void(POINT screen)>& track);
// Carries a button with the mouse (capture on captureWindow) until it is released, then
// drops it where the pointer is (DropToolbarButton). source is null for a command taken
// from the customization dialog. Esc or another button cancels.
void RunButtonDrag(const CMFCToolBarButton& button, CMFCToolBar* source, int sourceIndex, HWND captureWindow);
// The drop of a dragged button at a screen point: onto a bar that accepts it, it is inserted
// where the point is (moved when it came from that bar); anywhere else a button taken from a
// bar is removed from it. True when a bar changed.
bool DropToolbarButton(const CMFCToolBarButton& button, CMFCToolBar* source, int sourceIndex, POINT screen);
// The whole text of the menu item at a position (empty when it has none).
CString MenuItemText(HMENU menu, int position);
// The text of a menu item as a command's name: without '&' and without the key after a tab.
CString CommandNameFromMenuText(const CString& text);
