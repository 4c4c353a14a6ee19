#include "framework/FwSplitter.h"

#include <algorithm>

namespace {

// Start of record index within the inside range.
int StartOf(const std::vector<CRowColInfo>& info, int index, int origin, int gap) {
    // Each earlier record contributes its size plus one gap: with origin 0, gap 6 and sizes 100
    // and 80, index 2 starts at 192.
    int x = origin;
    for (int i = 0; i < index; ++i) x += info[static_cast<size_t>(i)].nCurSize + gap;
    return x;
}

// The last record ignores its ideal size and takes the remainder. With total 394 and a first ideal
// of 100, the sizes become 100 and 294. If the others use up the total, the last still gets its
// minimum, so the grid can run past the client area.
void DefaultSizes(std::vector<CRowColInfo>& info, int total) {
    int used = 0;
    for (size_t i = 0; i < info.size(); ++i) {
        CRowColInfo& r = info[i];
        if (i + 1 < info.size()) {
            r.nCurSize = std::max(r.nMinSize, r.nIdealSize);
            used += r.nCurSize;
        } else {
            r.nCurSize = std::max(r.nMinSize, total - used);
        }
    }
}

}  // namespace

const MessageTable* CSplitterWnd::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_SIZE, &CSplitterWnd::OnSizeMsg),
        MapMessage(WM_PAINT, &CSplitterWnd::OnPaintMsg),
        MapMessage(WM_SETCURSOR, &CSplitterWnd::OnSetCursorMsg),
        MapMessage(WM_LBUTTONDOWN, &CSplitterWnd::OnLButtonDown),
        MapMessage(WM_MOUSEMOVE, &CSplitterWnd::OnMouseMove),
        MapMessage(WM_LBUTTONUP, &CSplitterWnd::OnLButtonUp),
        MapMessage(WM_CAPTURECHANGED, &CSplitterWnd::OnCaptureChanged),
    });
    return &table;
}

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
    // Pane ids are row * 16 + column above a base, so more than 16 columns would make ids of
    // neighbouring rows collide.
    if (rows < 1 || columns < 1 || rows > 16 || columns > 16) return FALSE;
    m_nRows = rows;
    m_nCols = columns;
    // The records are in place before the window is created, so a message handled during creation
    // finds them matching the row and column counts.
    m_rowInfo.assign(static_cast<size_t>(rows), CRowColInfo());
    m_colInfo.assign(static_cast<size_t>(columns), CRowColInfo());
    RECT rect = {0, 0, 0, 0};
    if (parent) parent->GetClientRect(&rect);
    return CreateEx(0, nullptr, nullptr, style | WS_CLIPCHILDREN, rect, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int column, WndFactory viewClass, SIZE initialSize, CCreateContext* context) {
    // An occupied cell is refused, because a second child with the same id could not be told apart
    // by GetPane.
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nCols || !viewClass || GetPane(row, column))
        return FALSE;
    // The ideal sizes belong to the whole column and row, so the view created last in a column
    // decides its width. The pane is not positioned in the grid here; that waits for RecalcLayout.
    m_colInfo[static_cast<size_t>(column)].nIdealSize = initialSize.cx;
    m_rowInfo[static_cast<size_t>(row)].nIdealSize = initialSize.cy;
    CWnd* view = viewClass();
    if (!view) return FALSE;
    const RECT rect = {0, 0, initialSize.cx, initialSize.cy};
    if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, this, IdFromRowCol(row, column), context))
        return FALSE;
    return TRUE;
}

// Panes are found by child id each time and no pointers are kept, so an empty cell gives null.
CWnd* CSplitterWnd::GetPane(int row, int column) const {
    if (!m_hWnd) return nullptr;
    return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, static_cast<int>(IdFromRowCol(row, column))));
}

// Only the record changes; the panes move at the next RecalcLayout. The same holds for
// SetColumnInfo.
void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    if (row < 0 || row >= m_nRows) return;
    m_rowInfo[static_cast<size_t>(row)].nIdealSize = ideal;
    m_rowInfo[static_cast<size_t>(row)].nMinSize = minimum;
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
    if (column < 0 || column >= m_nCols) return;
    m_colInfo[static_cast<size_t>(column)].nIdealSize = ideal;
    m_colInfo[static_cast<size_t>(column)].nMinSize = minimum;
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const {
    current = minimum = 0;
    if (row < 0 || row >= m_nRows) return;
    current = m_rowInfo[static_cast<size_t>(row)].nCurSize;
    minimum = m_rowInfo[static_cast<size_t>(row)].nMinSize;
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& minimum) const {
    current = minimum = 0;
    if (column < 0 || column >= m_nCols) return;
    current = m_colInfo[static_cast<size_t>(column)].nCurSize;
    minimum = m_colInfo[static_cast<size_t>(column)].nMinSize;
}

void CSplitterWnd::GetInsideRect(RECT& rect) const { ::GetClientRect(m_hWnd, &rect); }

void CSplitterWnd::RecalcLayout() {
    if (!m_hWnd || m_nRows < 1 || m_nCols < 1) return;
    RECT inside;
    GetInsideRect(inside);
    // The gaps are taken off first so that the sizes share only pane space: a 400 pixel client
    // with two columns and a gap of 6 leaves 394.
    DefaultSizes(m_colInfo, inside.right - inside.left - (m_nCols - 1) * m_cxSplitterGap);
    DefaultSizes(m_rowInfo, inside.bottom - inside.top - (m_nRows - 1) * m_cySplitterGap);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            if (CWnd* pane = GetPane(r, c))
                pane->SetWindowPos(nullptr, x, y, m_colInfo[static_cast<size_t>(c)].nCurSize,
                                   m_rowInfo[static_cast<size_t>(r)].nCurSize, SWP_NOACTIVATE | SWP_NOZORDER);
            // The position advances even when the cell has no pane, so an empty cell keeps its
            // space.
            x += m_colInfo[static_cast<size_t>(c)].nCurSize + m_cxSplitterGap;
        }
        y += m_rowInfo[static_cast<size_t>(r)].nCurSize + m_cySplitterGap;
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

LRESULT CSplitterWnd::OnSizeMsg(WPARAM, LPARAM) {
    RecalcLayout();
    return 0;
}

LRESULT CSplitterWnd::OnPaintMsg(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // Only the gaps show: the panes cover the rest.
    ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_BTNFACE));
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// Bars are the half-open gap ranges after every column or row but the last: a first column of 100
// with gap 6 has its bar at x 100 to 105. Columns are tested first, so where two bars cross the
// column bar wins. The outputs are set only on a hit.
bool CSplitterWnd::HitBar(POINT pt, bool& vertical, int& index) const {
    RECT inside;
    GetInsideRect(inside);
    for (int c = 0; c + 1 < m_nCols; ++c) {
        const int x = StartOf(m_colInfo, c, inside.left, m_cxSplitterGap) + m_colInfo[static_cast<size_t>(c)].nCurSize;
        if (pt.x >= x && pt.x < x + m_cxSplitterGap) {
            vertical = true;
            index = c;
            return true;
        }
    }
    for (int r = 0; r + 1 < m_nRows; ++r) {
        const int y = StartOf(m_rowInfo, r, inside.top, m_cySplitterGap) + m_rowInfo[static_cast<size_t>(r)].nCurSize;
        if (pt.y >= y && pt.y < y + m_cySplitterGap) {
            vertical = false;
            index = r;
            return true;
        }
    }
    return false;
}

LRESULT CSplitterWnd::OnSetCursorMsg(WPARAM wParam, LPARAM lParam) {
    // Child windows pass WM_SETCURSOR up to their parent, so the handle check keeps the resize
    // cursor off the panes. Returning TRUE stops further cursor handling.
    if (reinterpret_cast<HWND>(wParam) == m_hWnd && LOWORD(lParam) == HTCLIENT) {
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        bool vertical = false;
        int index = -1;
        if (m_tracking || HitBar(pt, vertical, index)) {
            const bool v = m_tracking ? m_trackVertical : vertical;
            ::SetCursor(::LoadCursorW(nullptr, v ? IDC_SIZEWE : IDC_SIZENS));
            return TRUE;
        }
    }
    return Default();
}

LRESULT CSplitterWnd::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    bool vertical = false;
    int index = -1;
    if (!HitBar(pt, vertical, index)) return 0;
    RECT inside;
    GetInsideRect(inside);
    m_tracking = true;
    m_trackVertical = vertical;
    m_trackIndex = index;
    const int barStart = vertical
        ? StartOf(m_colInfo, index, inside.left, m_cxSplitterGap) + m_colInfo[static_cast<size_t>(index)].nCurSize
        : StartOf(m_rowInfo, index, inside.top, m_cySplitterGap) + m_rowInfo[static_cast<size_t>(index)].nCurSize;
    // Remembers where inside the bar it was grabbed, so that the bar does not jump by that
    // distance on release.
    m_trackOffset = (vertical ? pt.x : pt.y) - barStart;
    ::SetCapture(m_hWnd);
    return 0;
}

// Sizes stay as they are during the drag; OnLButtonUp applies the whole movement at once.
LRESULT CSplitterWnd::OnMouseMove(WPARAM, LPARAM) { return 0; }

LRESULT CSplitterWnd::OnLButtonUp(WPARAM, LPARAM lParam) {
    if (!m_tracking) return 0;
    const POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT inside;
    GetInsideRect(inside);
    std::vector<CRowColInfo>& info = m_trackVertical ? m_colInfo : m_rowInfo;
    const int origin = m_trackVertical ? inside.left : inside.top;
    const int gap = m_trackVertical ? m_cxSplitterGap : m_cySplitterGap;
    const int size = (m_trackVertical ? pt.x : pt.y) - m_trackOffset - StartOf(info, m_trackIndex, origin, gap);
    const bool vertical = m_trackVertical;
    const int index = m_trackIndex;
    m_tracking = false;
    ::ReleaseCapture();
    OnBarDropped(vertical, index, size);
    RecalcLayout();
    return 0;
}

void CSplitterWnd::OnBarDropped(bool vertical, int index, int size) {
    std::vector<CRowColInfo>& info = vertical ? m_colInfo : m_rowInfo;
    if (index < 0 || index >= static_cast<int>(info.size())) return;
    CRowColInfo& before = info[static_cast<size_t>(index)];
    // A bar dragged below the pane's minimum leaves it at 0, which the layout turns into the minimum.
    before.nIdealSize = size < before.nMinSize ? 0 : size;
}

// When another window takes the capture mid-drag, the ideal sizes stay untouched and the later
// button up is ignored.
LRESULT CSplitterWnd::OnCaptureChanged(WPARAM, LPARAM) {
    m_tracking = false;
    return 0;
}
