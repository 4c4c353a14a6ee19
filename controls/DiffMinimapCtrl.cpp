/*
 * Draws a small picture of a text's lines with a scroll strip beside it, and turns mouse input on
 * either into scrolling of the text window m_target. The setters store content, header count, DPI
 * and viewport and ask for a repaint; Paint then lays the viewport frame, strip, thumb and change
 * marks over a cached bitmap of the rows. Mouse handlers do not move the viewport themselves:
 * ScrollTextTo scrolls m_target and notifies the owner, and the picture follows once SetViewport
 * is called with the new position. A drag lasts from button down until button up, loss of the
 * capture, or a move without the button held.
 */
#include "controls/DiffMinimapCtrl.h"

#include "framework/FwDraw.h"

#include <windowsx.h>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

namespace {

Gdiplus::Color ColorOf(DWORD argb) { return Gdiplus::Color(argb); }

// The right and bottom edges are exclusive, so left 10 and right 12 fill two pixels. Empty or
// inverted rectangles are skipped, which lets callers pass computed ones unchecked.
void Fill(Gdiplus::Graphics& g, DWORD argb, const RECT& r) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    Gdiplus::SolidBrush brush(ColorOf(argb));
    g.FillRectangle(&brush, static_cast<INT>(r.left), static_cast<INT>(r.top), static_cast<INT>(r.right - r.left),
                    static_cast<INT>(r.bottom - r.top));
}

DWORD TextColorOf(MinimapLineKind kind) {
    switch (kind) {
    case MinimapLineKind::Added: return kMinimapAddedText;
    case MinimapLineKind::Removed: return kMinimapRemovedText;
    default: return kMinimapUnchangedText;
    }
}

// The signed macros matter during a drag: with the mouse captured, a point left of or above the
// window has negative coordinates, and LOWORD would turn -1 into 65535.
POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

CDiffMinimapCtrl::CDiffMinimapCtrl() { m_metrics = GetMinimapMetrics(m_dpi); }

// The cache is a GDI+ bitmap, so the control must be destroyed before GDI+ is shut down.
CDiffMinimapCtrl::~CDiffMinimapCtrl() { DropCache(); }

const MessageTable* CDiffMinimapCtrl::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_PAINT, &CDiffMinimapCtrl::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CDiffMinimapCtrl::OnPrintClient),
        MapMessage(WM_SIZE, &CDiffMinimapCtrl::OnSize),
        MapEraseBkgndNoErase(),
        MapMessage(WM_LBUTTONDOWN, &CDiffMinimapCtrl::OnLButtonDown),
        MapMessage(WM_LBUTTONUP, &CDiffMinimapCtrl::OnLButtonUp),
        MapMessage(WM_MOUSEMOVE, &CDiffMinimapCtrl::OnMouseMove),
        MapMessage(WM_MOUSELEAVE, &CDiffMinimapCtrl::OnMouseLeave),
        MapMessage(WM_CAPTURECHANGED, &CDiffMinimapCtrl::OnCaptureChanged),
        MapMessage(WM_MOUSEWHEEL, &CDiffMinimapCtrl::OnMouseWheel),
    });
    return &table;
}

// The window starts with no size, and Paint draws nothing until the parent has given it one.
BOOL CDiffMinimapCtrl::Create(CWnd* parent, UINT id) {
    const RECT none = {0, 0, 0, 0};
    return CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, none, parent, id);
}

// Row height comes from the metrics, so the cached rows are useless afterwards. The scroll offset
// still stems from the old metrics until SetViewport is next called.
void CDiffMinimapCtrl::SetDpi(int dpi) {
    m_dpi = dpi > 0 ? dpi : 96;
    m_metrics = GetMinimapMetrics(m_dpi);
    DropCache();
    if (m_hWnd) Invalidate(TRUE);
}

// The pointer must become null because Paint and later calls delete it again.
void CDiffMinimapCtrl::DropCache() {
    delete m_cache;
    m_cache = nullptr;
    m_cacheDirty = true;
}

void CDiffMinimapCtrl::SetContent(const MinimapContent& content) {
    m_content = content;
    m_hasContent = true;
    DropCache();
    if (m_hWnd) Invalidate(TRUE);
}

void CDiffMinimapCtrl::ClearContent() {
    m_content = MinimapContent();
    m_hasContent = false;
    DropCache();
    if (m_hWnd) Invalidate(TRUE);
}

void CDiffMinimapCtrl::SetHeaderLines(int count) {
    m_headerLines = max(0, count);
    DropCache();
    if (m_hWnd) Invalidate(TRUE);
}

void CDiffMinimapCtrl::SetViewport(int first, int visible, int total) {
    const int oldOffset = m_view.scrollOffset;
    m_view.firstLine = first;
    m_view.visibleLines = visible;
    m_view.totalLines = max(1, total);
    RECT client = {0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&client);
    m_view.scrollOffset =
        ComputeMinimapScrollOffset(client.bottom - client.top, m_view, m_draggingView ? m_dragFrameTop : -1, m_metrics);
    // The cached rows depend on the offset but not on firstLine, so a scroll that only moves the
    // frame reuses the bitmap.
    if (m_view.scrollOffset != oldOffset) m_cacheDirty = true;
    if (m_hWnd) Invalidate(TRUE);
}

// Does nothing without a live target. Since both the scroll and the notification are sent, not
// posted, an owner that calls SetViewport in its handler has updated m_view before this returns.
void CDiffMinimapCtrl::ScrollTextTo(int line) {
    if (!m_target || !::IsWindow(m_target)) return;
    const int first = static_cast<int>(::SendMessageW(m_target, EM_GETFIRSTVISIBLELINE, 0, 0));
    const int wanted = max(0, line);
    if (wanted != first) ::SendMessageW(m_target, EM_LINESCROLL, 0, static_cast<LPARAM>(wanted - first));
    NotifyScrolled();
}

void CDiffMinimapCtrl::NotifyScrolled() {
    if (!m_hWnd) return;
    if (HWND owner = GetOwnerHandle())
        ::SendMessageW(owner, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kMinimapScrolled), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- Painting ------------------------------------------------------------------------------------

LRESULT CDiffMinimapCtrl::OnSize(WPARAM, LPARAM) {
    const LRESULT result = Default();
    m_cacheDirty = true;
    Invalidate(FALSE);
    return result;
}

LRESULT CDiffMinimapCtrl::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CDiffMinimapCtrl::OnPrintClient(WPARAM wParam, LPARAM) {
    // The DC belongs to the sender of the message, so it is neither validated nor released here.
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CDiffMinimapCtrl::Paint(HDC target) {
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // A client area 9 pixels wide or high draws nothing; 10 by 10 is the smallest that does.
    if (width <= 9 || height <= 9 || !target) return;

    HDC memory = ::CreateCompatibleDC(target);
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
    {
        // This object draws on the memory DC, so the block ends its life before the DC is copied
        // and deleted.
        Gdiplus::Graphics g(memory);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // Rectangles on whole pixels stay crisp.
        g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        if (m_cacheDirty || !m_cache || static_cast<int>(m_cache->GetWidth()) != width ||
            static_cast<int>(m_cache->GetHeight()) != height) {
            delete m_cache;
            m_cache = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
            Gdiplus::Graphics rows(m_cache);
            rows.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
            RenderRows(rows, client);
            m_cacheDirty = false;
        }
        // With an explicit size the bitmap is copied pixel for pixel; without one GDI+ would scale
        // it by its stored resolution.
        g.DrawImage(m_cache, 0, 0, width, height);

        // When the whole text fits, frame, thumb and marks are left out. All overlays go on the
        // copy, never into the cache, so hovering does not redraw the rows.
        const bool scrolls = MinimapCanScroll(m_view);
        if (scrolls) Fill(g, m_hovering ? kMinimapFrameHover : kMinimapFrame, GetViewportRect(client));
        Fill(g, kMinimapStrip, GetMinimapStripRect(client, m_metrics));
        if (scrolls) {
            Fill(g, m_hovering || m_draggingThumb ? kMinimapThumbHot : kMinimapThumb, GetThumbRect(client));
            DrawChangeMarks(g, client);
        }
        if (m_hovering) {
            Fill(g, kMinimapHoverBar, {client.left, client.top, client.left + 2, client.bottom});
            Fill(g, kMinimapHoverBar, {client.right - 2, client.top, client.right, client.bottom});
        }
    }
    ::BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
}

void CDiffMinimapCtrl::RenderRows(Gdiplus::Graphics& g, const RECT& client) {
    const RECT area = GetMinimapRowArea(client, m_metrics);
    Fill(g, kMinimapBackground, area);
    if (!HasLines()) return;
    const int r = m_metrics.row;
    const int rowCount = m_headerLines + static_cast<int>(m_content.lines.size());
    const auto [first, last] = GetMinimapVisibleRows(client.bottom - client.top, m_view, rowCount, m_metrics);
    if (last < first) return;

    const Gdiplus::REAL size = static_cast<Gdiplus::REAL>(max(3, r));
    // Where "Consolas" is missing, any monospace face gives the same picture; with no font at
    // all the rows keep their colours and show no text.
    const std::unique_ptr<Gdiplus::Font> font = CreateDrawingFont(
        L"Consolas", size, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel, FontKind::Monospace);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);

    const int areaWidth = area.right - area.left;
    for (int i = first; i <= last; ++i) {
        // With rows 4 pixels high, offset 10 and client top 0, row 5 starts at y = 5 * 4 - 10 =
        // 10.
        const int y = i * r + static_cast<int>(client.top) - m_view.scrollOffset;
        if (y >= client.bottom) break;
        Fill(g, kMinimapBackground, {area.left, y, area.right, y + r});
        const CString* text = nullptr;
        DWORD color = 0;
        const int k = i - m_headerLines;
        if (k >= 0 && k < static_cast<int>(m_content.lines.size())) {
            text = &m_content.lines[static_cast<size_t>(k)].text;
            color = TextColorOf(m_content.lines[static_cast<size_t>(k)].kind);
        } else if (i < m_headerLines && i < static_cast<int>(m_content.noteLines.size())) {
            text = &m_content.noteLines[static_cast<size_t>(i)];
            color = kMinimapNoteText;
        }
        if (!text || text->IsEmpty() || !font) continue;
        Gdiplus::SolidBrush brush(ColorOf(color));
        // The text box begins 2 pixels inside the area and ends 1 pixel before its right edge: an
        // area from 0 to 100 gives 2 to 99.
        const Gdiplus::RectF box(static_cast<Gdiplus::REAL>(area.left + 2), static_cast<Gdiplus::REAL>(y),
                                 static_cast<Gdiplus::REAL>(areaWidth - 3), static_cast<Gdiplus::REAL>(r));
        g.DrawString(text->GetString(), text->GetLength(), font.get(), box, &format, &brush);
    }
}

void CDiffMinimapCtrl::DrawChangeMarks(Gdiplus::Graphics& g, const RECT& client) {
    if (!HasLines()) return;
    for (const MinimapMark& mark : GetMinimapChangeMarks(client, m_view, m_headerLines, m_content.lines, m_metrics))
        Fill(g, mark.kind == MinimapLineKind::Added ? kMinimapAddedMark : kMinimapRemovedMark, mark.rect);
}

// ---- Mouse ---------------------------------------------------------------------------------------

void CDiffMinimapCtrl::EndDrags() {
    // Read before the flags are cleared, so a repeated call causes no repaint. Releasing the
    // capture is left to the callers.
    const bool wasDragging = m_draggingView || m_draggingThumb;
    m_draggingView = m_draggingThumb = false;
    if (wasDragging && m_hWnd) Invalidate(FALSE);
}

LRESULT CDiffMinimapCtrl::OnLButtonDown(WPARAM, LPARAM lParam) {
    if (!CanDrag()) return 0;
    const POINT point = PointOf(lParam);
    RECT client;
    GetClientRect(&client);
    const RECT strip = GetMinimapStripRect(client, m_metrics);
    if (point.x >= strip.left && point.x < strip.right) {
        const int total = max(1, m_view.totalLines);
        // With 30 lines in all and 40 visible, the difference is 30 - 30 = 0, so neither a jump
        // nor a drag begins.
        if (total - max(1, min(m_view.visibleLines, total)) <= 0) return 0;
        const int line = GetMinimapStripJumpLine(point.y, client, m_view, m_metrics);
        // A negative line means no jump; the drag starts all the same.
        if (line >= 0) ScrollTextTo(line);
        // Must be read after the jump, so that the grab offset refers to where the thumb is now.
        const RECT thumb = GetThumbRect(client);
        m_draggingThumb = true;
        // Keeps the grab point inside the thumb: a press 25 pixels below the top of a 20-pixel
        // thumb counts as 19.
        m_grabOffset = std::clamp(static_cast<int>(point.y - thumb.top), 0, max(0, static_cast<int>(thumb.bottom - thumb.top) - 1));
    } else {
        const int line = GetMinimapFrameJumpLine(point.y, client, m_view, m_metrics);
        if (line >= 0) ScrollTextTo(line);
        const RECT frame = GetViewportRect(client);
        m_draggingView = true;
        // SetViewport uses this top while m_draggingView is set, so both are set together.
        m_dragFrameTop = frame.top - client.top;
        m_grabOffset = std::clamp(static_cast<int>(point.y - frame.top), 0, max(0, static_cast<int>(frame.bottom - frame.top) - 1));
    }
    ::SetCapture(m_hWnd);
    Invalidate(FALSE);
    return 0;
}

LRESULT CDiffMinimapCtrl::OnLButtonUp(WPARAM, LPARAM) {
    const bool dragging = m_draggingView || m_draggingThumb;
    EndDrags();
    // ReleaseCapture triggers OnCaptureChanged; the drag flags are already cleared by then, so
    // that call changes nothing.
    if (dragging && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    return 0;
}

LRESULT CDiffMinimapCtrl::OnCaptureChanged(WPARAM, LPARAM lParam) {
    // Another window took the mouse (a menu, a dialog, the system): no drag may outlive it.
    if (reinterpret_cast<HWND>(lParam) != m_hWnd) EndDrags();
    return 0;
}

LRESULT CDiffMinimapCtrl::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    RECT client;
    GetClientRect(&client);
    if ((m_draggingView || m_draggingThumb) && !(wParam & MK_LBUTTON)) {
        // The release happened where this window could not see it.
        EndDrags();
        if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    if (m_draggingView && CanDrag()) {
        int frameTop = 0;
        const int line = GetMinimapFrameDragLine(point.y, m_grabOffset, client, m_view, m_metrics, frameTop);
        // Must be stored before ScrollTextTo, whose notification can lead back into SetViewport,
        // which reads it.
        m_dragFrameTop = frameTop;
        ScrollTextTo(line);
        return 0;
    }
    if (m_draggingThumb && CanDrag()) {
        ScrollTextTo(GetMinimapThumbDragLine(point.y, m_grabOffset, client, m_view, m_metrics));
        return 0;
    }
    const bool inside = ::PtInRect(&client, point) != FALSE;
    if (inside && !m_trackingLeave) {
        // Windows reports a leave once per request, so tracking is asked for again after each
        // WM_MOUSELEAVE. If the request fails, the next move inside retries.
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_trackingLeave = ::TrackMouseEvent(&track) != FALSE;
    }
    if (inside != m_hovering) {
        m_hovering = inside;
        Invalidate(TRUE);
    }
    return 0;
}

LRESULT CDiffMinimapCtrl::OnMouseLeave(WPARAM, LPARAM) {
    m_trackingLeave = false;
    if (m_hovering) {
        m_hovering = false;
        Invalidate(TRUE);
    }
    return 0;
}

// Wheel messages carry screen coordinates, so both parameters can be forwarded to the text window
// unchanged. It has scrolled by the time the owner is notified.
LRESULT CDiffMinimapCtrl::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    if (!m_target || !::IsWindow(m_target)) return Default();
    ::SendMessageW(m_target, WM_MOUSEWHEEL, wParam, lParam);
    NotifyScrolled();
    return TRUE;
}
