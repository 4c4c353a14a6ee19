// CDiffMinimapCtrl: the overview strip beside a long text (the diff window's): one thin
// coloured row per line, a translucent frame over the lines the text shows now, and at its
// right edge a scroll strip with a thumb and a mark per added or removed line. It stands in
// for the text's vertical scroll bar: clicks, drags and the wheel scroll the text control it
// is given (EM_LINESCROLL, WM_MOUSEWHEEL), and after each scroll it tells its owner with
// WM_COMMAND (its id, kMinimapScrolled), so the owner can hand it the new viewport.
//
// The geometry is MinimapLayout.h; this class handles messages and paints. Rows are drawn with
// GDI+ (which the program starts) into a cached bitmap; frame, strip, thumb and marks are
// drawn afresh over it at every paint, into an off-screen bitmap copied in one BitBlt.
#pragma once

#include <windows.h>

#include "controls/MinimapLayout.h"
#include "framework/FwWnd.h"

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

// WM_COMMAND notification code: the minimap has scrolled the text.
constexpr UINT kMinimapScrolled = 1;

class CDiffMinimapCtrl : public CWnd {
public:
    CDiffMinimapCtrl();
    ~CDiffMinimapCtrl() override;

    // A child of the layer's class (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS).
    BOOL Create(CWnd* parent, UINT id);
    // The text control that the minimap scrolls.
    void SetScrollTarget(HWND text) { m_target = text; }
    // Metrics are 96-DPI values scaled to this DPI.
    void SetDpi(int dpi);

    // What the rows show; each drops the cached rows and repaints.
    void SetContent(const MinimapContent& content);
    void ClearContent();
    void SetHeaderLines(int count);

    // The text control's scroll position, size and line count changed.
    void SetViewport(int first, int visible, int total);
    // Scrolls the text control so that line is its first visible one (a negative line: the top).
    void ScrollTextTo(int line);

    RECT GetViewportRect(const RECT& client) const { return GetMinimapViewportRect(client, m_view, m_metrics); }
    RECT GetThumbRect(const RECT& client) const { return GetMinimapThumbRect(client, m_view, m_metrics); }

    // What tests and the owner read back.
    const MinimapViewport& GetViewport() const { return m_view; }
    const MinimapMetrics& GetMetrics() const { return m_metrics; }
    bool HasContent() const { return m_hasContent; }
    const MinimapContent& GetContent() const { return m_content; }
    int GetHeaderLines() const { return m_headerLines; }
    bool IsHovering() const { return m_hovering; }
    bool IsDraggingView() const { return m_draggingView; }
    bool IsDraggingThumb() const { return m_draggingThumb; }

    const MessageTable* GetMessageTable() const override;

    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnCaptureChanged(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);

private:
    bool HasLines() const { return m_hasContent && !m_content.lines.empty(); }
    bool CanDrag() const { return m_target && HasLines() && MinimapCanScroll(m_view); }
    void DropCache();
    void EndDrags();
    void NotifyScrolled();
    void Paint(HDC target);
    void RenderRows(Gdiplus::Graphics& graphics, const RECT& client);
    void DrawChangeMarks(Gdiplus::Graphics& graphics, const RECT& client);

    HWND m_target = nullptr;
    bool m_hasContent = false;
    MinimapContent m_content;
    int m_dpi = 96;
    MinimapMetrics m_metrics;
    MinimapViewport m_view;
    int m_headerLines = 0;
    bool m_draggingView = false;
    bool m_draggingThumb = false;
    int m_grabOffset = 0;
    int m_dragFrameTop = 0;
    bool m_hovering = false;
    bool m_trackingLeave = false;
    Gdiplus::Bitmap* m_cache = nullptr;
    bool m_cacheDirty = true;
};

// The colours (0xAARRGGBB) of the minimap.
constexpr DWORD kMinimapBackground = 0xFF1E1E1E;
constexpr DWORD kMinimapAddedText = 0xFF98C379;
constexpr DWORD kMinimapRemovedText = 0xFFE06C75;
constexpr DWORD kMinimapUnchangedText = 0xFF555555;
constexpr DWORD kMinimapNoteText = 0xFF737373;
constexpr DWORD kMinimapFrame = 0x3278C8FF;
constexpr DWORD kMinimapFrameHover = 0x4678C8FF;
constexpr DWORD kMinimapStrip = 0xFF181818;
constexpr DWORD kMinimapThumb = 0x87828282;
constexpr DWORD kMinimapThumbHot = 0xB9828282;
constexpr DWORD kMinimapAddedMark = 0xFF98C379;
constexpr DWORD kMinimapRemovedMark = 0xFFE06C75;
constexpr DWORD kMinimapHoverBar = 0x32323232;
