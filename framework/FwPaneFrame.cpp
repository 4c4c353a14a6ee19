// The floating frame of a bar, the docking markers and the drag outline.
#include "framework/FwPaneFrame.h"

#include <windowsx.h>
#undef SubclassWindow  // windowsx.h's macro would hide CWnd::SubclassWindow

#include <algorithm>

#include "framework/FwBarTheme.h"
#include "framework/FwDraw.h"
#include "framework/FwFrameEx.h"
#include "framework/FwToolBar.h"

namespace {

const wchar_t* PlainPopupClass() {
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
}

// A window that only shows something on the screen while a bar is dragged (a docking marker,
// the drop outline): topmost, never activated, never clicked, painted whole by Draw.
class CScreenMarkWnd : public CWnd {
public:
    // Makes the window the first time it is needed; false when it cannot be made.
    bool EnsureWindow() {
        if (!m_hWnd) {
            const RECT none = {0, 0, 0, 0};
            CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, PlainPopupClass(), L"", WS_POPUP | WS_DISABLED, none,
                     nullptr, 0);
        }
        return m_hWnd != nullptr;
    }
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CWnd::GetMessageTable(), {
            MapMessage(WM_PAINT, &CScreenMarkWnd::OnPaint),
            MapEraseBkgndNoErase(),
        });
        return &table;
    }
    LRESULT OnPaint(WPARAM, LPARAM) {
        PAINTSTRUCT ps;
        CBorrowedDC dc(::BeginPaint(m_hWnd, &ps));
        RECT client;
        GetClientRect(&client);
        Draw(dc, client);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }

protected:
    virtual void Draw(CDC& dc, const RECT& client) = 0;
};

}  // namespace

FloatFrameLayout LayoutFloatFrame(SIZE pane, int captionHeight, int border, bool closeBox, int titleWidth) {
    FloatFrameLayout layout;
    const int width = std::max<int>({static_cast<int>(pane.cx), captionHeight * 3, titleWidth + (closeBox ? captionHeight : 0)});
    layout.caption = {border, border, border + width, border + captionHeight};
    if (closeBox) layout.close = {layout.caption.right - captionHeight, layout.caption.top, layout.caption.right, layout.caption.bottom};
    layout.pane = {border, layout.caption.bottom, border + pane.cx, layout.caption.bottom + pane.cy};
    layout.size = {width + 2 * border, captionHeight + pane.cy + 2 * border};
    return layout;
}

// ---- CPaneFrameWnd --------------------------------------------------------------------------

const MessageTable* CPaneFrameWnd::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_PAINT, &CPaneFrameWnd::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CPaneFrameWnd::OnPrintClient),
        MapEraseBkgndNoErase(),
        MapMessage(WM_LBUTTONDOWN, &CPaneFrameWnd::OnLButtonDown),
        MapMessage(WM_LBUTTONDBLCLK, &CPaneFrameWnd::OnLButtonDblClk),
        MapMessage(WM_MOUSEACTIVATE, &CPaneFrameWnd::OnMouseActivate),
        MapMessage(WM_SYSCOMMAND, &CPaneFrameWnd::OnSysCommand),
        MapMessage(WM_CONTEXTMENU, &CPaneFrameWnd::OnContextMenu),
    });
    return &table;
}

CPaneFrameWnd* CPaneFrameWnd::CreateFor(CFrameWndEx* frame, CMFCToolBar* bar, POINT topLeft) {
    if (!frame || !bar || !bar->m_hWnd) return nullptr;
    auto* window = new CPaneFrameWnd();
    window->m_frame = frame;
    window->m_bar = bar;
    const RECT rect = {topLeft.x, topLeft.y, topLeft.x + 10, topLeft.y + 10};
    // Owned by the frame: it stays above it and goes with it.
    if (!window->CreateEx(WS_EX_TOOLWINDOW, PlainPopupClass(), bar->GetName(), WS_POPUP | WS_CLIPCHILDREN, rect, frame, 0)) {
        delete window;
        return nullptr;
    }
    ::SetParent(bar->m_hWnd, window->m_hWnd);
    return window;
}

FloatFrameLayout CPaneFrameWnd::LayoutFor(const CMFCToolBar* bar) {
    const SIZE pane = bar ? bar->CalcSize(false) : SIZE{0, 0};
    int titleWidth = 0;
    if (bar) {
        const CString name = bar->GetName();
        HDC dc = ::GetDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        SIZE extent = {};
        ::GetTextExtentPoint32W(dc, name.GetString(), name.GetLength(), &extent);
        ::SelectObject(dc, old);
        ::ReleaseDC(nullptr, dc);
        titleWidth = extent.cx + bartheme::Scale(4 + 6);
    }
    return LayoutFloatFrame(pane, bartheme::Scale(bartheme::kCaptionHeight), bartheme::Scale(bartheme::kFrameBorderWidth),
                            bar && bar->IsUserDefined(), titleWidth);
}

FloatFrameLayout CPaneFrameWnd::GetLayout() const { return LayoutFor(m_bar); }

void CPaneFrameWnd::RecalcLayout() {
    if (!m_hWnd || !m_bar) return;
    const FloatFrameLayout layout = GetLayout();
    SetWindowPos(nullptr, 0, 0, layout.size.cx, layout.size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_bar->m_hWnd, nullptr, layout.pane.left, layout.pane.top, layout.pane.right - layout.pane.left,
                   layout.pane.bottom - layout.pane.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(FALSE);
}

LRESULT CPaneFrameWnd::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CPaneFrameWnd::OnPrintClient(WPARAM wParam, LPARAM) {
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CPaneFrameWnd::Paint(HDC dc) {
    RECT client;
    GetClientRect(&client);
    const FloatFrameLayout layout = GetLayout();
    CBorrowedDC out(dc);
    out.FillSolidRect(client, bartheme::kFrameBorder);
    out.FillSolidRect(layout.caption, bartheme::kCaption);
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, bartheme::kCaptionText);
    RECT text = layout.caption;
    text.left += bartheme::Scale(4);
    if (layout.close.right > layout.close.left) text.right = layout.close.left;
    const CString name = m_bar ? m_bar->GetName() : CString();
    ::DrawTextW(dc, name.GetString(), name.GetLength(), &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(dc, old);
    if (layout.close.right > layout.close.left) {
        // An x of two strokes.
        const int inset = bartheme::Scale(5);
        HPEN pen = ::CreatePen(PS_SOLID, std::max(1, bartheme::Scale(2)), bartheme::kCaptionText);
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        const RECT& c = layout.close;
        ::MoveToEx(dc, c.left + inset, c.top + inset, nullptr);
        ::LineTo(dc, c.right - inset, c.bottom - inset);
        ::MoveToEx(dc, c.right - inset, c.top + inset, nullptr);
        ::LineTo(dc, c.left + inset, c.bottom - inset);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    }
}

LRESULT CPaneFrameWnd::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const FloatFrameLayout layout = GetLayout();
    if (!m_bar || !m_frame) return 0;
    if (::PtInRect(&layout.close, point)) {
        m_frame->ShowPane(m_bar, false);
        return 0;
    }
    if (::PtInRect(&layout.caption, point)) {
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        m_frame->DragPane(m_bar, screen, m_hWnd);
    }
    return 0;
}

LRESULT CPaneFrameWnd::OnLButtonDblClk(WPARAM, LPARAM lParam) {
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const FloatFrameLayout layout = GetLayout();
    if (m_bar && m_frame && ::PtInRect(&layout.caption, point) && !::PtInRect(&layout.close, point))
        m_frame->DockPane(m_bar, m_bar->GetLastDockSide());  // this window goes away here
    return 0;
}

LRESULT CPaneFrameWnd::OnMouseActivate(WPARAM, LPARAM) {
    // Clicking a floating bar leaves the main window active, as clicking a docked one does.
    return MA_NOACTIVATE;
}

LRESULT CPaneFrameWnd::OnSysCommand(WPARAM wParam, LPARAM lParam) {
    // Alt and the menu keys typed while a floating bar has the focus are the main window's.
    if ((wParam & 0xFFF0) == SC_KEYMENU && m_frame && m_frame->m_hWnd)
        return ::SendMessageW(m_frame->m_hWnd, WM_SYSCOMMAND, wParam, lParam);
    return Default();
}

LRESULT CPaneFrameWnd::OnContextMenu(WPARAM, LPARAM lParam) {
    if (m_frame) m_frame->ShowToolbarsMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

// ---- Docking markers ----------------------------------------------------------------------------

class CDockingMarkers::Marker : public CScreenMarkWnd {
public:
    explicit Marker(DockSide side) : m_side(side) {}
    void SetHot(bool hot) {
        if (hot == m_hot) return;
        m_hot = hot;
        if (m_hWnd) Invalidate(FALSE);
    }
    void Place(const RECT& r) {
        if (EnsureWindow())
            ::SetWindowPos(m_hWnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    void Hide() {
        if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
    }

protected:
    void Draw(CDC& dc, const RECT& r) override {
        dc.FillSolidRect(r, bartheme::kMarkerFrame);
        const RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        dc.FillSolidRect(inner, m_hot ? bartheme::kMarkerHotFill : bartheme::kMarkerFill);
        // An arrow toward the marker's edge.
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int cx = w / 2, cy = h / 2, a = w / 4;
        POINT head[3];
        switch (m_side) {
        case DockSide::Top: head[0] = {cx, cy - a}; head[1] = {cx - a, cy}; head[2] = {cx + a, cy}; break;
        case DockSide::Bottom: head[0] = {cx, cy + a}; head[1] = {cx - a, cy}; head[2] = {cx + a, cy}; break;
        case DockSide::Left: head[0] = {cx - a, cy}; head[1] = {cx, cy - a}; head[2] = {cx, cy + a}; break;
        default: head[0] = {cx + a, cy}; head[1] = {cx, cy - a}; head[2] = {cx, cy + a}; break;
        }
        const COLORREF arrow = m_hot ? bartheme::kMarkerHotArrow : bartheme::kMarkerArrow;
        HBRUSH brush = ::CreateSolidBrush(arrow);
        HPEN pen = ::CreatePen(PS_SOLID, 1, arrow);
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        ::Polygon(dc, head, 3);
        const int stem = std::max(2, a / 2);
        switch (m_side) {
        case DockSide::Top: ::Rectangle(dc, cx - stem / 2, cy, cx + stem / 2 + 1, cy + a); break;
        case DockSide::Bottom: ::Rectangle(dc, cx - stem / 2, cy - a, cx + stem / 2 + 1, cy); break;
        case DockSide::Left: ::Rectangle(dc, cx, cy - stem / 2, cx + a, cy + stem / 2 + 1); break;
        default: ::Rectangle(dc, cx - a, cy - stem / 2, cx, cy + stem / 2 + 1); break;
        }
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(pen);
        ::DeleteObject(brush);
    }

private:
    DockSide m_side;
    bool m_hot = false;
};

CDockingMarkers::CDockingMarkers() {
    static const DockSide sides[4] = {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right};
    for (size_t i = 0; i < 4; ++i) m_markers[i] = std::make_unique<Marker>(sides[i]);
}

CDockingMarkers::~CDockingMarkers() = default;

bool CDockingMarkers::IsShown(DockSide side) const {
    return side != DockSide::Float && (m_alignments & AlignmentOfSide(side)) != 0;
}

void CDockingMarkers::Show(const RECT& clientScreen, DWORD alignments) {
    m_alignments = alignments;
    m_rects = LayoutDockMarkers(clientScreen, bartheme::Scale(bartheme::kMarkerSize), bartheme::Scale(bartheme::kMarkerMargin));
    static const DockSide sides[4] = {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right};
    for (size_t i = 0; i < 4; ++i) {
        if (IsShown(sides[i])) m_markers[i]->Place(m_rects[i]);
        else m_markers[i]->Hide();
    }
}

void CDockingMarkers::Hide() {
    for (auto& marker : m_markers) {
        marker->SetHot(false);
        marker->Hide();
    }
    m_hot = DockSide::Float;
}

DockSide CDockingMarkers::Track(POINT screen) {
    DockSide side = HitTestDockMarkers(m_rects, screen);
    if (!IsShown(side)) side = DockSide::Float;
    if (side != m_hot) {
        m_hot = side;
        for (size_t i = 0; i < 4; ++i) m_markers[i]->SetHot(static_cast<int>(i) == static_cast<int>(side));
    }
    return side;
}

// ---- Drag outline -----------------------------------------------------------------------------

class CDragOutline::Window : public CScreenMarkWnd {
protected:
    void Draw(CDC& dc, const RECT& client) override { dc.FillSolidRect(client, bartheme::kOutline); }
};

CDragOutline::CDragOutline() : m_window(std::make_unique<Window>()) {}
CDragOutline::~CDragOutline() = default;

void CDragOutline::Show(const RECT& screen) {
    if (!m_window->EnsureWindow()) return;
    const bool resized = screen.right - screen.left != m_rect.right - m_rect.left ||
                         screen.bottom - screen.top != m_rect.bottom - m_rect.top;
    m_rect = screen;
    const int w = screen.right - screen.left, h = screen.bottom - screen.top;
    if (resized) {
        // Only the frame of the rectangle shows: what is below stays visible.
        const int t = std::min({bartheme::Scale(bartheme::kOutlineWidth), w / 2, h / 2});
        HRGN outer = ::CreateRectRgn(0, 0, w, h);
        HRGN inner = ::CreateRectRgn(t, t, w - t, h - t);
        ::CombineRgn(outer, outer, inner, RGN_DIFF);
        ::DeleteObject(inner);
        ::SetWindowRgn(m_window->m_hWnd, outer, TRUE);  // the window owns the region now
    }
    ::SetWindowPos(m_window->m_hWnd, HWND_TOPMOST, screen.left, screen.top, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CDragOutline::Hide() {
    if (m_window->m_hWnd) ::ShowWindow(m_window->m_hWnd, SW_HIDE);
    m_rect = {};
}
