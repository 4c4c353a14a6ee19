#include "views/StatusPaneView.h"

#include <algorithm>
#include <cstdlib>

#include "app/ZelborinApp.h"
#include "views/DrawingHelpers.h"
#include "views/PaneTheme.h"

namespace {

const COLORREF kBackground = PaneTheme::kBackground;
const COLORREF kClientFrame = RGB(216, 221, 228);
const COLORREF kStatusText = PaneTheme::kText;
const COLORREF kBarBackground = RGB(227, 232, 238);
const COLORREF kBarFrame = RGB(202, 208, 216);
const COLORREF kMarqueeTrack = RGB(198, 223, 206);
const COLORREF kFill = RGB(61, 142, 88);
const COLORREF kNoActivity = RGB(126, 134, 144);

COLORREF LevelColor(LogLevel level) {
    switch (level) {
    case LogLevel::Success: return RGB(46, 125, 50);
    case LogLevel::Warning: return RGB(191, 125, 0);
    case LogLevel::Error: return RGB(176, 32, 32);
    default: return RGB(70, 78, 88);
    }
}

}  // namespace

CStatusPaneView::~CStatusPaneView() { m_font.DeleteObject(); }

const MessageTable* CStatusPaneView::GetMessageTable() const {
    // Built once, on the first call, and chained to the CView table. Erasing is suppressed because
    // OnDraw fills the whole client area itself.
    static const MessageTable table(CView::GetMessageTable(), {
        MapEraseBkgndNoErase(),
        MapMessage(WM_CREATE, &CStatusPaneView::OnCreate),
        MapMessage(WM_SIZE, &CStatusPaneView::OnSize),
        MapMessage(WM_TIMER, &CStatusPaneView::OnTimer),
        MapMessage(WM_VSCROLL, &CStatusPaneView::OnVScroll),
        MapMessage(WM_MOUSEWHEEL, &CStatusPaneView::OnMouseWheel),
    });
    return &table;
}

BOOL CStatusPaneView::PreCreateWindow(CREATESTRUCTW& cs) {
    cs.style |= WS_CLIPCHILDREN | WS_VSCROLL;
    return CView::PreCreateWindow(cs);
}

void CStatusPaneView::PostNcDestroy() {
    // The owner's pointer is cleared only while it still refers to this view, so a slot that
    // already holds another view is left alone.
    if (m_ownerSlot && *m_ownerSlot == this) *m_ownerSlot = nullptr;
    CView::PostNcDestroy();
}

RECT CStatusPaneView::StatusAreaRect(const RECT& client) {
    return {client.left + ScaleToSystemDpi(8), client.top + ScaleToSystemDpi(8), client.right - ScaleToSystemDpi(8),
            client.top + ScaleToSystemDpi(8) + ScaleToSystemDpi(28)};
}

RECT CStatusPaneView::ProgressBarRect(const RECT& client) {
    RECT status = StatusAreaRect(client);
    status.top = status.top + ScaleToSystemDpi(14) + ScaleToSystemDpi(4);
    return status;
}

RECT CStatusPaneView::LogAreaRect(const RECT& client) {
    const RECT status = StatusAreaRect(client);
    return {client.left + ScaleToSystemDpi(8), status.bottom + ScaleToSystemDpi(8), client.right - ScaleToSystemDpi(8),
            client.bottom - ScaleToSystemDpi(8)};
}

// Creates the font on first use and keeps it in m_font until the destructor, so callers must not
// delete the handle. Nine points at 96 DPI give a height of -12, where the minus sign asks for
// character height rather than cell height.
HFONT CStatusPaneView::GetPaneFont() {
    if (!m_font.GetSafeHandle()) {
        LOGFONTW lf = {};
        lf.lfHeight = -::MulDiv(9, GetSystemDpi(), 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = CLEARTYPE_QUALITY;
        lstrcpynW(lf.lfFaceName, L"Segoe UI", LF_FACESIZE);
        m_font.CreateFontIndirect(&lf);
    }
    return m_font;
}

int CStatusPaneView::GetLineHeight(CDC* dc) {
    int textHeight = 0;
    if (dc && dc->GetSafeHdc()) {
        HGDIOBJ old = dc->SelectObject(GetPaneFont());
        TEXTMETRICW tm = {};
        if (::GetTextMetricsW(dc->GetSafeHdc(), &tm)) textHeight = tm.tmHeight;
        dc->SelectObject(old);
    }
    return std::max(ScaleToSystemDpi(18), textHeight + ScaleToSystemDpi(4));
}

LRESULT CStatusPaneView::OnCreate(WPARAM, LPARAM) {
    if (Default() == -1) return -1;
    // The view may be created while work is already running, so the marquee must not wait for a
    // first draw.
    UpdateMarqueeTimer();
    return 0;
}

LRESULT CStatusPaneView::OnSize(WPARAM, LPARAM) {
    Default();
    UpdateScrollBar(nullptr);
    return 0;
}

void CStatusPaneView::UpdateMarqueeTimer() {
    if (!m_hWnd) return;
    // A negative percentage means progress of unknown length. The running flag keeps repeated
    // calls, one per draw, from setting the timer again and restarting its interval.
    const bool marquee = theApp.busy && theApp.busyPercent < 0;
    if (marquee) {
        if (!m_marqueeTimerRunning) m_marqueeTimerRunning = SetTimer(kMarqueeTimerId, kMarqueeTimerMs) != 0;
    } else if (m_marqueeTimerRunning) {
        KillTimer(kMarqueeTimerId);
        m_marqueeTimerRunning = FALSE;
    }
}

void CStatusPaneView::UpdateScrollBar(CDC* dc) {
    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    int height = (client.bottom - ScaleToSystemDpi(8)) - (client.top + ScaleToSystemDpi(44));
    if (height <= 0) height = ScaleToSystemDpi(1);

    int lineHeight = 0;
    if (dc) {
        lineHeight = GetLineHeight(dc);
    } else {
        HDC clientDc = ::GetDC(m_hWnd);
        CBorrowedDC borrowed(clientDc);
        lineHeight = GetLineHeight(&borrowed);
        if (clientDc) ::ReleaseDC(m_hWnd, clientDc);
    }
    const int page = std::max(1, height / std::max(1, lineHeight));
    const int count = static_cast<int>(theApp.activityLog.size());
    const int bottom = std::max(0, count - page);

    int position;
    if (m_followNewest || page != m_pageLines || count < m_knownCount) {
        m_followNewest = true;
        position = bottom;
    } else {
        position = std::min(std::max(0, m_firstLine), bottom);
    }
    m_firstLine = position;
    m_pageLines = page;
    m_knownCount = count;

    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = std::max(0, count - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = position;
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CStatusPaneView::ScrollToLine(int line, bool follow) {
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    // The highest position that still fills a page: nMax 99 with a page of 15 gives 85.
    const int last = std::max(0, si.nMax - std::max(1, static_cast<int>(si.nPage)) + 1);
    line = std::clamp(line, 0, last);
    m_firstLine = line;
    // Reaching the end by any route turns following back on, and scrolling away from it turns it
    // off.
    m_followNewest = follow || line >= last;
    si.fMask = SIF_POS;
    si.nPos = line;
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CStatusPaneView::OnVScroll(WPARAM wParam, LPARAM) {
    const int code = LOWORD(wParam);
    // Codes past SB_BOTTOM, such as SB_ENDSCROLL, move nothing and go to the default handler.
    if (code > SB_BOTTOM) return Default();
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_hWnd, SB_VERT, &si);
    const int last = std::max(0, si.nMax - std::max(1, static_cast<int>(si.nPage)) + 1);
    const int current = m_firstLine;
    // Paging keeps one line of the previous page in sight, but still moves by at least one line.
    const int step = m_pageLines >= 2 ? m_pageLines - 1 : 1;
    switch (code) {
    case SB_LINEUP: ScrollToLine(current - 1, false); break;
    case SB_LINEDOWN: ScrollToLine(current + 1, false); break;
    case SB_PAGEUP: ScrollToLine(current - step, false); break;
    case SB_PAGEDOWN: ScrollToLine(current + step, false); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: ScrollToLine(static_cast<int>(HIWORD(wParam)), false); break;
    case SB_TOP: ScrollToLine(0, false); break;  // follows only when everything fits
    case SB_BOTTOM: ScrollToLine(last, true); break;
    default: break;
    }
    return 0;
}

LRESULT CStatusPaneView::OnMouseWheel(WPARAM wParam, LPARAM) {
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    const int magnitude = std::abs(delta);
    // A delta smaller than one notch still scrolls one line; 240 scrolls two.
    const int lines = magnitude < WHEEL_DELTA ? 1 : magnitude / WHEEL_DELTA;
    ScrollToLine(delta > 0 ? m_firstLine - lines : m_firstLine + lines, false);
    return TRUE;
}

LRESULT CStatusPaneView::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kMarqueeTimerId) return Default();
    m_marqueeOffset = (m_marqueeOffset + ScaleToSystemDpi(10)) % std::max(1, ScaleToSystemDpi(240));
    RECT client;
    GetClientRect(&client);
    const RECT status = StatusAreaRect(client);
    ::InvalidateRect(m_hWnd, &status, FALSE);
    return 0;
}

void CStatusPaneView::OnDraw(HDC paintDc) {
    RECT client;
    GetClientRect(&client);
    CBorrowedDC target(paintDc);
    // Must run before the log is drawn, since DrawActivityLog starts from the m_firstLine set
    // here.
    UpdateScrollBar(&target);
    {
        // The inner scope matters: the picture reaches the target when dc is destroyed at its end.
        CMemDC2 dc(&target, client);
        dc.FillSolidRect(client, kBackground);
        dc.FrameRect1(client, kClientFrame);
        DrawStatusArea(&dc, StatusAreaRect(client));
        DrawActivityLog(&dc, LogAreaRect(client));
    }
    UpdateMarqueeTimer();
}

void CStatusPaneView::DrawStatusArea(CDC* dc, const RECT& area) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kStatusText);
    HGDIOBJ oldFont = dc->SelectObject(GetPaneFont());
    m_shownStatus = theApp.statusText.IsEmpty() ? CString(L"Ready") : theApp.statusText;
    RECT band = {area.left, area.top, area.right, area.top + ScaleToSystemDpi(14)};
    dc->DrawText(m_shownStatus.GetString(), m_shownStatus.GetLength(), &band,
                 DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    dc->SelectObject(oldFont);

    RECT bar = {area.left, band.bottom + ScaleToSystemDpi(4), area.right, area.bottom};
    dc->FillSolidRect(bar, kBarBackground);
    dc->FrameRect1(bar, kBarFrame);
    RECT inner = {bar.left + 1, bar.top + 1, bar.right - 1, bar.bottom - 1};
    if (!theApp.busy || inner.right <= inner.left || inner.bottom <= inner.top) return;
    const int innerWidth = inner.right - inner.left;
    if (theApp.busyPercent < 0) {
        dc->FillSolidRect(inner, kMarqueeTrack);
        const int segment = std::max(innerWidth / 4, ScaleToSystemDpi(40));
        RECT seg = {inner.left + m_marqueeOffset - segment, inner.top, inner.left + m_marqueeOffset, inner.bottom};
        seg.left = std::max(seg.left, inner.left);
        seg.right = std::min(seg.right, inner.right);
        if (seg.right > seg.left) dc->FillSolidRect(seg, kFill);
    } else {
        const int percent = std::clamp(static_cast<int>(theApp.busyPercent), 0, 100);
        const int width = percent * innerWidth / 100;
        if (width > 0) dc->FillSolidRect({inner.left, inner.top, inner.left + width, inner.bottom}, kFill);
    }
}

void CStatusPaneView::DrawActivityLog(CDC* dc, const RECT& area) {
    // Rebuilt on each draw, so it holds the texts and colours last painted, including the
    // placeholder for an empty log.
    m_shownLines.clear();
    dc->SetBkMode(TRANSPARENT);
    HGDIOBJ oldFont = dc->SelectObject(GetPaneFont());
    const auto& log = theApp.activityLog;
    if (log.empty()) {
        const CString text = L"No activity yet.";
        RECT r = area;
        dc->SetTextColor(kNoActivity);
        dc->DrawText(text.GetString(), text.GetLength(), &r, DT_SINGLELINE | DT_NOPREFIX);
        m_shownLines.emplace_back(text, kNoActivity);
        dc->SelectObject(oldFont);
        return;
    }
    const int h = GetLineHeight(dc);
    const int count = static_cast<int>(log.size());
    const int fit = std::max(1, static_cast<int>(area.bottom - area.top) / h);
    // Limits the start again using the area actually being drawn, so the last page is not left
    // partly empty.
    const int first = std::min(m_firstLine, std::max(0, count - fit));
    int y = area.top;
    for (int i = std::max(0, first); i < count; ++i) {
        const ActivityLogEntry& entry = log[static_cast<size_t>(i)];
        const CString text = FormatString(L"[%s] %s", entry.time.GetString(), entry.message.GetString());
        const COLORREF color = LevelColor(entry.level);
        dc->SetTextColor(color);
        RECT r = {area.left, y, area.right, area.bottom};
        dc->DrawText(text.GetString(), text.GetLength(), &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        m_shownLines.emplace_back(text, color);
        y += h;
        // Tested after drawing, so at least one entry is painted, and a last line that only partly
        // fits is shown cut off by the area's bottom edge.
        if (y >= area.bottom) break;
    }
    dc->SelectObject(oldFont);
}
