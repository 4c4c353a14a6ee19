// CToolbarHostWnd: the program's owner-drawn toolbar, a plain child window that a pane or
// window embeds as a member. The client creates it, sets its appearance, hands it a list
// of ToolbarItemSpec records and places it; the toolbar lays the items out from the left,
// tracks hover and press, sends WM_COMMAND (id, code 0, its own window) to its owner and
// asks the frame's command routing for each command's enabled and checked state.
//
// Icons are PNG files from an icon folder (or PNG resources), decoded and scaled with GDI+
// (which the program starts) and cached per name and pixel height; disabled buttons show a
// greyed, faded copy (controls/ToolbarIcons.cpp). Tooltips are one popup tooltip control
// owned by the toolbar.
#pragma once

#include <windows.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "controls/ToolbarTheme.h"
#include "controls/ToolbarTypes.h"
#include "framework/FwGdi.h"
#include "framework/FwToolTip.h"
#include "framework/FwWnd.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}

// A new GDI+ bitmap decoded from a PNG resource of the program (type "PNG", else RT_RCDATA),
// by number when the name is all digits; null when there is none. The caller owns it.
Gdiplus::Bitmap* LoadPngResource(const CString& name);
// The GDI+ quality that icons are scaled and drawn with: high-quality bicubic interpolation,
// high-quality pixel offset and anti-aliasing.
void SetHighQuality(Gdiplus::Graphics& g);

class CToolbarHostWnd : public CWnd {
public:
    // Tool ids of the tooltip control are this plus the item index.
    static constexpr UINT_PTR kToolIdBase = 0x5000;

    // The command-state query of one button: records what the update handler says.
    class CToolbarCmdUIState : public CCmdUI {
    public:
        bool enabled = true;
        bool checked = false;
        void Enable(BOOL on = TRUE) override { enabled = on != FALSE; }
        void SetCheck(int check = 1) override { checked = check != 0; }
        void SetRadio(BOOL on = TRUE) override { checked = on != FALSE; }
        void SetText(const wchar_t*) override {}
    };

    CToolbarHostWnd();
    ~CToolbarHostWnd() override;

    BOOL Create(CWnd* parent, UINT id);
    void SetItems(const std::vector<ToolbarItemSpec>& itemSources);
    void SetTheme(int theme);

    void SetHeight(int height) { if (height != m_height) { m_height = height; RefreshAppearance(); } }
    int GetHeight() const { return m_height; }
    void SetResourceFolder(const CString& folder) { if (folder != m_iconFolder) { m_iconFolder = folder; RefreshAppearance(); } }
    void SetResolveRelativeFolder(bool resolve) { if (resolve != m_resolveRelativeFolder) { m_resolveRelativeFolder = resolve; RefreshAppearance(); } }
    void SetColors(const ToolbarPalette& colors) { if (colors != m_palette) { m_palette = colors; RefreshAppearance(); } }
    void SetInvertIconsOnDark(bool invert) { if (invert != m_invertIconsOnDark) { m_invertIconsOnDark = invert; RefreshAppearance(); } }
    void SetPadding(int padding) {
        if (padding == m_padding) return;
        m_padding = padding;
        LayoutItems();
        if (m_hWnd) Invalidate(FALSE);
    }
    const ToolbarPalette& GetPalette() const { return m_palette; }
    int GetTheme() const { return m_theme; }

    // Where the buttons' states are asked; null (the default) asks the frame's routing. A
    // pane whose commands its own view and document answer sets itself, so that the states
    // do not depend on which view of the frame is active.
    void SetCommandStateSource(CCmdTarget* source) { m_stateSource = source; }

    void UpdateCommandUI();
    void LayoutItems();
    int GetWindowDpi() const;
    int HitTest(POINT point) const { return HitTestToolbarItems(m_items, point); }
    CString GetResourceFolderPath() const;

    // What tests and clients read back.
    const std::vector<ToolbarRuntimeItem>& GetItems() const { return m_items; }
    int GetHotItem() const { return m_hotItem; }
    int GetPressedItem() const { return m_pressedItem; }
    HWND GetToolTipWindow() const { return m_toolTip.GetSafeHwnd(); }

    // Icons (cached; the toolbar owns what these return).
    Gdiplus::Bitmap* GetSourceIcon(const ToolbarRuntimeItem& item);
    Gdiplus::Bitmap* GetScaledIcon(const ToolbarRuntimeItem& item, int height);
    // A new greyed, faded copy (the caller owns it); null when it cannot be made.
    static Gdiplus::Bitmap* MakeDisabledIcon(Gdiplus::Bitmap* source, COLORREF tint);

    BOOL PreTranslateMessage(MSG* msg) override;
    void OnIdleUpdateCmdUI(CFrameWnd* target) override;
    const MessageTable* GetMessageTable() const override;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnNotifyMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnIdleUpdateCmdUIMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

private:
    void RefreshAppearance();
    void UpdateFont();
    void UpdateTooltips();
    void CreateToolTip();
    void ClearIconCaches();
    void ClearScaledIcons();
    void Paint(HDC target);
    void DrawButton(CDC& dc, const ToolbarRuntimeItem& item);
    void DrawGroupToggle(CDC& dc, const ToolbarRuntimeItem& item);
    BOOL OnToolTipNeedText(NMHDR* header);
    void InvalidateItem(int index);
    HFONT CurrentFont() const;

    std::vector<ToolbarRuntimeItem> m_items;
    CCmdTarget* m_stateSource = nullptr;
    int m_height = 36;
    ToolbarPalette m_palette;
    int m_theme = 0;
    bool m_invertIconsOnDark = false;
    int m_padding = 8;
    POINT m_lastMouse = {-1, -1};
    int m_hotItem = -1;
    int m_pressedItem = -1;
    bool m_mouseTracking = false;
    CString m_iconFolder = L"resources";
    bool m_resolveRelativeFolder = true;
    CString m_tooltipTitleBuffer;
    CString m_tooltipTextBuffer;
    std::string m_tooltipNarrowBuffer;
    CFont m_font;
    int m_fontDpi = 0;
    CToolTipCtrl m_toolTip;
    std::map<CString, Gdiplus::Bitmap*> m_sourceIcons;
    std::map<CString, std::map<int, Gdiplus::Bitmap*>> m_scaledIcons;
};
