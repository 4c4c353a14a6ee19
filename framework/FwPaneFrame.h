// The windows of docking: the floating frame of a bar (CPaneFrameWnd), the docking markers
// shown while a bar is dragged (one small window per edge of the frame), and the outline
// that shows where the dragged bar would go.
//
// The floating frame draws its own caption and close box, so that it looks and works the
// same with or without a window manager.
#pragma once

#include <windows.h>

#include <array>
#include <memory>

#include "framework/FwDockLayout.h"
#include "framework/FwWnd.h"

class CFrameWndEx;
class CMFCToolBar;

struct FloatFrameLayout {
    RECT caption = {};
    RECT close = {};  // empty without a close box
    RECT pane = {};   // where the bar goes
    SIZE size = {};   // the whole window
};
// The floating frame around a bar of size pane: a border, the caption above the bar, at
// least as wide as the caption's title (titleWidth) and close box need.
FloatFrameLayout LayoutFloatFrame(SIZE pane, int captionHeight, int border, bool closeBox, int titleWidth);

class CPaneFrameWnd : public CWnd {
public:
    // A new floating frame holding bar (made its child), with its top left at a screen
    // point; owned by frame. Deletes itself when its window goes.
    static CPaneFrameWnd* CreateFor(CFrameWndEx* frame, CMFCToolBar* bar, POINT topLeft);

    CMFCToolBar* GetPane() const { return m_bar; }
    // Hands the bar back before the frame is destroyed (the bar is moved elsewhere).
    void DetachPane() { m_bar = nullptr; }
    // Sizes the frame around the bar's horizontal size and places the bar.
    void RecalcLayout();
    FloatFrameLayout GetLayout() const;
    // The floating frame a bar would get (used while it is dragged, before it floats).
    static FloatFrameLayout LayoutFor(const CMFCToolBar* bar);

    const MessageTable* GetMessageTable() const override;
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseActivate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);

protected:
    void PostNcDestroy() override { delete this; }

private:
    void Paint(HDC dc);
    CFrameWndEx* m_frame = nullptr;
    CMFCToolBar* m_bar = nullptr;
};

// The four docking markers of a frame while a bar is dragged.
class CDockingMarkers {
public:
    CDockingMarkers();
    ~CDockingMarkers();
    // Shows the markers of the allowed edges (CBRS_ALIGN_...) inside a screen rectangle.
    void Show(const RECT& clientScreen, DWORD alignments);
    void Hide();
    // The edge of the marker under a screen point (Float: none), drawn highlighted.
    DockSide Track(POINT screen);
    const std::array<RECT, 4>& GetRects() const { return m_rects; }
    bool IsShown(DockSide side) const;

private:
    class Marker;
    std::array<std::unique_ptr<Marker>, 4> m_markers;
    std::array<RECT, 4> m_rects = {};
    DWORD m_alignments = 0;
    DockSide m_hot = DockSide::Float;
};

// A hollow rectangle on the screen: where a dragged bar would float or dock.
class CDragOutline {
public:
    CDragOutline();
    ~CDragOutline();
    void Show(const RECT& screen);
    void Hide();
    const RECT& GetRect() const { return m_rect; }

private:
    class Window;
    std::unique_ptr<Window> m_window;
    RECT m_rect = {};
};
