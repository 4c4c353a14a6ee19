/*
 * Shows markdown text in a static control that paints itself through an off-screen bitmap and
 * scrolls with a child scroll bar. A new size or DPI merely marks the layout as pending and
 * invalidates; the next Paint measures with the real fonts, lays the text out, updates the scroll
 * bar and then draws, in that order. Scrolling works in content pixels: the wheel and the bar both
 * end in ScrollTo, which clamps the position and repaints. The scroll bar is created later from a
 * posted message, so the code that drives it first checks that its window exists.
 */
#include "controls/MarkdownTextCtrl.h"

#include <algorithm>
#include <vector>

#include "framework/FwDpi.h"
#include "framework/FwDraw.h"

namespace {

// Draws text at (x, y) with every glyph at the advance the text is measured with, and
// returns that width. A plain TextOut may set glyphs closer than GetTextExtentPoint32 says
// (Wine does, by about 3 percent), which opens a gap before the next run of another style.
int DrawMeasuredText(HDC dc, int x, int y, const CString& text) {
    const int length = text.GetLength();
    if (length == 0) return 0;
    // The call fills in running totals, such as 7, 15, 20, which become the advances 7, 8, 5. The
    // loop below runs backwards so that each subtraction still finds the untouched total before
    // it.
    std::vector<int> advances(static_cast<size_t>(length));
    SIZE size = {};
    // With no pointer for the number of fitting characters the maximum width of 0 is ignored, and
    // all characters are measured.
    if (!::GetTextExtentExPointW(dc, text.GetString(), length, 0, nullptr, advances.data(), &size)) {
        ::TextOutW(dc, x, y, text.GetString(), length);
        ::GetTextExtentPoint32W(dc, text.GetString(), length, &size);
        // Both ways out return the measured width, by which the caller moves on to the next run.
        return static_cast<int>(size.cx);
    }
    // The extents are cumulative; the drawing wants each character's own advance.
    for (size_t i = advances.size() - 1; i > 0; --i) advances[i] -= advances[i - 1];
    ::ExtTextOutW(dc, x, y, 0, nullptr, text.GetString(), static_cast<UINT>(length), advances.data());
    return static_cast<int>(size.cx);
}

// The height includes the external leading, as the layout's measurer expects. The caller's font is
// selected again, because the device context is borrowed.
int FontHeightOn(HDC dc, HFONT font) {
    HGDIOBJ old = ::SelectObject(dc, font);
    TEXTMETRICW tm = {};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    return tm.tmHeight + tm.tmExternalLeading;
}

}  // namespace

// Fills m_fonts before a window is attached; PreSubclassWindow makes the fonts again for the DPI
// of the actual window.
CMarkdownTextCtrl::CMarkdownTextCtrl() { RecreateFonts(); }

CMarkdownTextCtrl::~CMarkdownTextCtrl() {
    m_scrollBar.DestroyWindow();
    DeleteFonts();
}

const MessageTable* CMarkdownTextCtrl::GetMessageTable() const {
    // Built once, at the first call, and shared by all instances; messages not listed go on to the
    // table of CStatic. Background erasing is turned off because Paint covers the whole client
    // area, and erasing first would flicker.
    static const MessageTable table(CStatic::GetMessageTable(), {
        MapMessage(WM_PAINT, &CMarkdownTextCtrl::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CMarkdownTextCtrl::OnPrintClient),
        MapMessage(WM_VSCROLL, &CMarkdownTextCtrl::OnVScroll),
        MapMessage(WM_MOUSEWHEEL, &CMarkdownTextCtrl::OnMouseWheel),
        MapMessage(WM_SIZE, &CMarkdownTextCtrl::OnSize),
        MapEraseBkgndNoErase(),
        MapMessage(WM_DPICHANGED_AFTERPARENT, &CMarkdownTextCtrl::OnDpiChangedAfterParent),
        MapMessage(WM_MARKDOWN_SETUP, &CMarkdownTextCtrl::OnDeferredSetup),
    });
    return &table;
}

void CMarkdownTextCtrl::PreSubclassWindow() {
    // The control draws everything itself: no static type, but notifications (mouse input).
    ModifyStyle(SS_TYPEMASK, SS_NOTIFY);
    CStatic::PreSubclassWindow();
    RecreateFonts();
    // Posted rather than done here, so that the child scroll bar is created after the attaching of
    // this window has finished.
    PostMessage(WM_MARKDOWN_SETUP);
}

// ---- Fonts -------------------------------------------------------------------------------------

void CMarkdownTextCtrl::DeleteFonts() {
    // The loop variable is a reference so that the handles in the array are really cleared.
    // RecreateFonts and the destructor both come here, and a handle left behind would be deleted
    // twice.
    for (HFONT& font : m_fonts) {
        if (font) ::DeleteObject(font);
        font = nullptr;
    }
}

void CMarkdownTextCtrl::RecreateFonts() {
    DeleteFonts();
    const int dpi = GetDpiOfWindow(m_hWnd);
    m_fontDpi = dpi;
    struct FontSpec {
        float factor;
        int weight;
        bool italic;
        bool code;
    };
    // The rows must stay in the order of MarkdownFont, because its values are used as indexes into
    // m_fonts. The factor is relative to the base font size.
    static const FontSpec specs[kMarkdownFontCount] = {
        {1.0f, FW_NORMAL, false, false}, {1.0f, FW_BOLD, false, false}, {1.0f, FW_NORMAL, true, false},
        {1.0f, FW_BOLD, true, false},    {0.9f, FW_NORMAL, false, true}, {1.75f, FW_BOLD, false, false},
        {1.5f, FW_BOLD, false, false},   {1.2f, FW_BOLD, false, false},
    };
    for (int i = 0; i < kMarkdownFontCount; ++i) {
        const FontSpec& f = specs[i];
        // The fraction is cut off before DPI scaling: a base size of 15 with factor 0.9 gives 13,
        // which is 26 at 192 DPI. CreateFontW takes a positive height as the cell height, not the
        // character height.
        const int cell = static_cast<int>(static_cast<float>(m_baseFontSize) * f.factor);
        m_fonts[static_cast<size_t>(i)] =
            ::CreateFontW(ScaleForDpi(cell, dpi), 0, 0, 0, f.weight, f.italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                          OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                          f.code ? (FF_MODERN | FIXED_PITCH) : (FF_SWISS | VARIABLE_PITCH), f.code ? L"Consolas" : L"Segoe UI");
    }
}

// Without a window or a device context the old value stays. Paint tries again while it is 0.
void CMarkdownTextCtrl::UpdateLineHeight() {
    if (!m_hWnd) return;
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    m_lineHeight = FontHeightOn(dc, m_fonts[0]);
    ::ReleaseDC(m_hWnd, dc);
}

// The order matters: the line height is measured from the new fonts, and the pending layout then
// uses both. The old line breaks no longer hold, since the text widths have changed.
LRESULT CMarkdownTextCtrl::OnDpiChangedAfterParent(WPARAM, LPARAM) {
    RecreateFonts();
    UpdateLineHeight();
    m_layoutPending = true;
    Invalidate(TRUE);
    return 0;
}

// ---- Scroll bar and size -------------------------------------------------------------------------

LRESULT CMarkdownTextCtrl::OnDeferredSetup(WPARAM, LPARAM) {
    // PreSubclassWindow and OnSize can both have posted this message; the later one finds the
    // scroll bar and does nothing.
    if (!m_hWnd || m_scrollBar.GetSafeHwnd()) return 0;
    RECT client;
    GetClientRect(&client);
    const int width = ::GetSystemMetrics(SM_CXVSCROLL);
    const RECT rect = {client.right - width, 0, client.right, client.bottom};
    if (m_scrollBar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_RIGHTALIGN, rect, this, kScrollBarId)) UpdateScrollBar();
    return 0;
}

LRESULT CMarkdownTextCtrl::OnSize(WPARAM, LPARAM) {
    const LRESULT result = Default();
    GetClientRect(&m_client);
    if (!m_scrollBar.GetSafeHwnd()) {
        // Nothing needs to be placed yet, as the setup reads the client size at the time it runs.
        PostMessage(WM_MARKDOWN_SETUP);
    } else {
        const int width = ::GetSystemMetrics(SM_CXVSCROLL);
        m_scrollBar.MoveWindow(m_client.right - width, 0, width, m_client.bottom, TRUE);
    }
    // Line breaks depend on the width, but the work waits for Paint, so several size messages in a
    // row can share one layout.
    m_layoutPending = true;
    Invalidate(TRUE);
    return result;
}

// Relies on m_contentHeight being current, so after a layout it must run second. It may also
// change m_scrollPos.
void CMarkdownTextCtrl::UpdateScrollBar() {
    if (!m_hWnd || !m_scrollBar.GetSafeHwnd()) return;
    RECT client;
    GetClientRect(&client);
    const int page = client.bottom;
    // With a content of 1000 and a page of 300, a position of 800 is pulled back to 700.
    if (page < m_contentHeight) {
        // A taller page or a shorter text leaves no empty room below the last line.
        m_scrollPos = std::min(m_scrollPos, m_contentHeight - page);
        m_scrollBar.ShowScrollBar(TRUE);
        SCROLLINFO info = {};
        info.fMask = SIF_ALL;
        info.nMin = 0;
        info.nMax = m_contentHeight;
        info.nPage = static_cast<UINT>(page);
        info.nPos = m_scrollPos;
        m_scrollBar.SetScrollInfo(&info, TRUE);
    } else {
        m_scrollBar.ShowScrollBar(FALSE);
        // Text that fits starts at the top; a position left over would hide its first lines with
        // no bar to bring them back.
        m_scrollPos = 0;
    }
}

// The largest position that still fills the page: 700 for a content of 1000 and a page of 300, and
// 0 when the text fits.
int CMarkdownTextCtrl::MaxScroll() const {
    RECT client;
    GetClientRect(&client);
    return std::max(0, m_contentHeight - static_cast<int>(client.bottom));
}

// Callers may pass a position beyond either end. One that comes out unchanged after clamping
// causes no repaint.
void CMarkdownTextCtrl::ScrollTo(int position) {
    position = std::clamp(position, 0, MaxScroll());
    if (position == m_scrollPos) return;
    m_scrollPos = position;
    if (m_scrollBar.GetSafeHwnd()) m_scrollBar.SetScrollPos(position, TRUE);
    Invalidate(TRUE);
}

LRESULT CMarkdownTextCtrl::OnVScroll(WPARAM wParam, LPARAM) {
    RECT client;
    GetClientRect(&client);
    int position = m_scrollPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= m_lineHeight; break;
    case SB_LINEDOWN: position += m_lineHeight; break;
    case SB_PAGEUP: position -= client.bottom; break;
    case SB_PAGEDOWN: position += client.bottom; break;
    case SB_TOP: position = 0; break;
    // The steps above may overshoot, because ScrollTo clamps them; only this case needs the real
    // end.
    case SB_BOTTOM: position = MaxScroll(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        // The message carries only 16 bits of the position, while positions are content
        // pixels of topics far taller than 65535: the scroll bar has the full value.
        SCROLLINFO info = {};
        if (m_scrollBar.GetSafeHwnd() && m_scrollBar.GetScrollInfo(&info, SIF_TRACKPOS))
            position = info.nTrackPos;
        else
            position = HIWORD(wParam);
        break;
    }
    // Other codes, such as the end of a scroll, keep the current position.
    default: break;
    }
    ScrollTo(position);
    return Default();
}

LRESULT CMarkdownTextCtrl::OnMouseWheel(WPARAM wParam, LPARAM) {
    RECT client;
    GetClientRect(&client);
    // Text that fits has nothing to scroll, so the message gets its default handling instead of
    // being consumed.
    if (client.bottom >= m_contentHeight) return Default();
    // The high word is signed: without the cast a turn downwards, -120, would read as 65416.
    // Dividing by -120 flips the direction, so -240 gives 2 notches, which is six lines further
    // down.
    const int delta = static_cast<short>(HIWORD(wParam));
    ScrollTo(m_scrollPos + (delta / -120) * m_lineHeight * 3);
    return TRUE;
}

// ---- Layout and painting ------------------------------------------------------------------------------

void CMarkdownTextCtrl::LayoutText(HDC dc) {
    // The device context must be the one the text is drawn on, or one compatible with it, for the
    // widths to match.
    MarkdownLayoutParams params;
    params.markdownEnabled = m_markdownEnabled;
    params.clientWidth = m_client.right - m_client.left;
    params.scrollBarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    // Scaling 96 yields the screen's DPI itself. The layout then scales its margins as Paint does
    // with ScaleByScreenDpi, and the lines meet the clip region.
    params.screenDpi = ScaleByScreenDpi(96);
    params.leftMargin = m_leftMargin;
    params.topMargin = m_topMargin;
    params.rightMargin = m_rightMargin;
    params.bottomMargin = m_bottomMargin;
    params.lineHeight = m_lineHeight;
    MarkdownMeasurer measure;
    // The functions borrow dc and are used only during the layout call below. Each restores the
    // previous font after measuring.
    measure.textWidth = [this, dc](MarkdownFont font, const CString& text) {
        HGDIOBJ old = ::SelectObject(dc, m_fonts[static_cast<size_t>(font)]);
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
        ::SelectObject(dc, old);
        return static_cast<int>(size.cx);
    };
    measure.fontHeight = [this, dc](MarkdownFont font) { return FontHeightOn(dc, m_fonts[static_cast<size_t>(font)]); };
    MarkdownLayout layout = LayoutMarkdownText(m_text, params, measure);
    m_lines = std::move(layout.lines);
    m_contentHeight = layout.contentHeight;
    m_layoutPending = false;
}

LRESULT CMarkdownTextCtrl::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Paint may return early, yet EndPaint still follows; without it the area would stay invalid
    // and WM_PAINT would keep coming.
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CMarkdownTextCtrl::OnPrintClient(WPARAM wParam, LPARAM) {
    // The caller supplies the device context in wParam, so there is no BeginPaint, and the whole
    // client area is drawn.
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CMarkdownTextCtrl::Paint(HDC target) {
    GetClientRect(&m_client);
    const int width = m_client.right;
    const int height = m_client.bottom;
    if (width <= 0 || height <= 0 || !target) return;
    CDC dc;
    if (!dc.Attach(::CreateCompatibleDC(target))) return;
    // Made from the target and not from the memory context, which starts out with a monochrome
    // bitmap and would give another one.
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
    if (!bitmap) return;
    HGDIOBJ oldBitmap = dc.SelectObject(bitmap);
    HGDIOBJ oldFont = dc.SelectObject(m_fonts[0]);
    dc.SetTextColor(m_textColor);
    dc.SetBkMode(TRANSPARENT);
    dc.FillSolidRect(m_client, m_backgroundColor);

    // Must come before the layout, which takes m_lineHeight as the height of blank lines.
    if (m_lineHeight == 0) UpdateLineHeight();
    if (m_layoutPending) {
        LayoutText(dc);
        // Runs before y is computed below, since a shorter text can move m_scrollPos.
        UpdateScrollBar();
    }

    const int scrollBarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    const int left = ScaleByScreenDpi(m_leftMargin);
    // Keeps partly scrolled lines out of the margins. The max calls hold the right and bottom
    // edges at or beyond the left and top ones, so a tiny window gives an empty region instead of
    // a reversed one. Selecting it copies the region, so it can be deleted at once.
    HRGN clip = ::CreateRectRgn(left, ScaleByScreenDpi(m_topMargin),
                                std::max(left, width - scrollBarWidth - ScaleByScreenDpi(m_rightMargin)),
                                std::max(ScaleByScreenDpi(m_topMargin), height - ScaleByScreenDpi(m_bottomMargin)));
    ::SelectClipRgn(dc, clip);
    ::DeleteObject(clip);

    HPEN pen = ::CreatePen(PS_SOLID, 1, kMarkdownRuleColor);
    HGDIOBJ oldPen = dc.SelectObject(pen);
    int y = ScaleByScreenDpi(m_topMargin) - m_scrollPos;
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const FormattedLine& line = m_lines[index];
        // Lines run from top to bottom, so nothing after this one can be visible.
        if (y >= height) break;
        if (y + line.height > 0) {
            if (line.isRule) {
                const int mid = y + line.height / 2;
                ::MoveToEx(dc, left, mid, nullptr);
                ::LineTo(dc, width - ScaleByScreenDpi(m_rightMargin) - scrollBarWidth, mid);
            } else if (line.isTableRow) {
                const int x0 = left + ScaleByScreenDpi(20) * line.indentLevel;
                int total = 0;
                for (int w : line.columnWidths) total += w;
                // Filled first, so that the grid lines drawn next stay on top of it.
                if (line.isHeaderRow) dc.FillSolidRect(RECT{x0, y, x0 + total, y + line.height}, kMarkdownHeaderFill);
                // The bottom line of a row lies at the top of the next one, so neighbours share it
                // and only the header needs a line above.
                if (line.hasTopBorder) {
                    ::MoveToEx(dc, x0, y, nullptr);
                    ::LineTo(dc, x0 + total, y);
                }
                ::MoveToEx(dc, x0, y + line.height, nullptr);
                ::LineTo(dc, x0 + total, y + line.height);
                ::MoveToEx(dc, x0, y, nullptr);
                ::LineTo(dc, x0, y + line.height);
                // Each right edge is the running sum of the widths: from 14, columns of 80 and 120
                // put lines at 94 and 214.
                int edge = x0;
                for (int w : line.columnWidths) {
                    edge += w;
                    ::MoveToEx(dc, edge, y, nullptr);
                    ::LineTo(dc, edge, y + line.height);
                }
                dc.SelectObject(m_fonts[static_cast<size_t>(line.isHeaderRow ? MarkdownFont::Bold : MarkdownFont::Normal)]);
                int x = x0;
                for (size_t c = 0; c < line.cells.size(); ++c) {
                    const int w = c < line.columnWidths.size() ? line.columnWidths[c] : 0;
                    const int align = c < line.columnAlignments.size() ? line.columnAlignments[c] : 0;
                    // The inset of 6 on either side is the one that the layout allowed for in the
                    // column width, so in a column that was not shrunk the widest text fits.
                    RECT cell = {x + ScaleByScreenDpi(6), y + ScaleByScreenDpi(4), x + w - ScaleByScreenDpi(6),
                                 y + line.height - ScaleByScreenDpi(2)};
                    // A shrunk column cuts its text with an ellipsis, and DT_NOPREFIX keeps an
                    // ampersand from becoming an underline.
                    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                                        (align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : DT_LEFT);
                    ::DrawTextW(dc, line.cells[c].GetString(), line.cells[c].GetLength(), &cell, format);
                    x += w;
                }
            } else {
                // The same start as in the layout's Emit; a different one would push wrapped lines
                // past the width they were fitted to.
                int x = left + ScaleByScreenDpi(20) * line.indentLevel;
                if (line.isQuote) {
                    // Quoted lines next to each other share one unbroken bar.
                    const bool quoteAbove = index > 0 && m_lines[index - 1].isQuote;
                    const bool quoteBelow = index + 1 < m_lines.size() && m_lines[index + 1].isQuote;
                    const int top = quoteAbove ? y : y + ScaleByScreenDpi(1);
                    const int bottom = quoteBelow ? y + line.height : y + line.height - ScaleByScreenDpi(1);
                    const int barLeft = left + ScaleByScreenDpi(2);
                    dc.FillSolidRect(RECT{barLeft, top, barLeft + ScaleByScreenDpi(3), bottom}, kMarkdownQuoteBar);
                }
                // The pieces of one style are drawn as one string: measured one by one, each
                // would round its width and the gaps between words would wobble.
                for (size_t first = 0; first < line.segments.size();) {
                    const TextSegment& run = line.segments[first];
                    const MarkdownFont font = MarkdownFontOf(run);
                    CString text = run.text;
                    size_t next = first + 1;
                    // The code flag is compared besides the font because the text colour follows
                    // it, while a heading's font is the same with or without it.
                    while (next < line.segments.size() && MarkdownFontOf(line.segments[next]) == font &&
                           line.segments[next].code == run.code)
                        text += line.segments[next++].text;
                    dc.SelectObject(m_fonts[static_cast<size_t>(font)]);
                    dc.SetTextColor(run.code ? MarkdownCodeColorOn(m_backgroundColor) : m_textColor);
                    x += DrawMeasuredText(dc, x, y, text);
                    first = next;
                }
                // Table cells draw in whatever colour is set, so a code run must not leave its own
                // behind.
                dc.SetTextColor(m_textColor);
            }
        }
        y += line.height;
    }
    // An object that is still selected cannot be deleted properly, so the old pen goes back first;
    // the same holds for the bitmap below.
    dc.SelectObject(oldPen);
    ::DeleteObject(pen);
    ::SelectClipRgn(dc, nullptr);

    ::BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBitmap);
    ::DeleteObject(bitmap);
}
