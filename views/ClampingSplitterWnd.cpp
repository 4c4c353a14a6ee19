#include "views/ClampingSplitterWnd.h"

#include <algorithm>

void CClampingSplitterWnd::DistributeSizes(CRowColInfo* records, int count, int total) {
    if (!records || count <= 0) return;
    if (count == 1) {
        records[0].nCurSize = std::max(records[0].nMinSize, total);
        return;
    }
    // A dragged-away pane has ideal 0: its minimum then weighs in, so it is never hidden.
    int weightSum = 0;
    int minimumSum = 0;
    for (int i = 0; i < count; ++i) {
        weightSum += std::max(records[i].nMinSize, records[i].nIdealSize);
        minimumSum += records[i].nMinSize;
    }
    // When the minimums need the whole total or more, each record gets just its minimum and the
    // sum may overrun. A zero weight sum also stops here, as it is the divisor below.
    if (minimumSum >= total || weightSum <= 0) {
        for (int i = 0; i < count; ++i) records[i].nCurSize = records[i].nMinSize;
        return;
    }
    int used = 0;
    // Minimums of 50 with ideals 100, 0 and 200 weigh 100, 50 and 200. Of 300 pixels the first two
    // get 86 and 50 (43 raised to the minimum), and the last takes the remaining 164.
    for (int i = 0; i + 1 < count; ++i) {
        const int weight = std::max(records[i].nMinSize, records[i].nIdealSize);
        records[i].nCurSize = std::max(records[i].nMinSize, ::MulDiv(total, weight, weightSum));
        used += records[i].nCurSize;
    }
    records[count - 1].nCurSize = std::max(records[count - 1].nMinSize, total - used);
}

void CClampingSplitterWnd::MoveBar(CRowColInfo* records, int count, int bar, int size) {
    if (!records || bar < 0 || bar + 1 >= count) return;
    CRowColInfo& before = records[bar];
    CRowColInfo& after = records[bar + 1];
    const int both = before.nCurSize + after.nCurSize;
    const int largest = std::max(before.nMinSize, both - after.nMinSize);
    const int kept = std::clamp(size, before.nMinSize, largest);
    for (int i = 0; i < count; ++i) records[i].nIdealSize = records[i].nCurSize;
    before.nIdealSize = kept;
    after.nIdealSize = std::max(after.nMinSize, both - kept);
}

void CClampingSplitterWnd::OnBarDropped(bool vertical, int index, int size) {
    std::vector<CRowColInfo>& info = vertical ? m_colInfo : m_rowInfo;
    MoveBar(info.data(), static_cast<int>(info.size()), index, size);
}

void CClampingSplitterWnd::RecalcLayout() {
    if (!m_hWnd || m_nRows < 1 || m_nCols < 1 || m_rowInfo.empty() || m_colInfo.empty()) return;
    RECT inside;
    GetInsideRect(inside);
    DistributeSizes(m_colInfo.data(), m_nCols, inside.right - inside.left - (m_nCols - 1) * m_cxSplitterGap);
    DistributeSizes(m_rowInfo.data(), m_nRows, inside.bottom - inside.top - (m_nRows - 1) * m_cySplitterGap);

    HDWP defer = ::BeginDeferWindowPos(m_nRows * m_nCols + 1);
    int y = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
        const int height = m_rowInfo[static_cast<size_t>(r)].nCurSize;
        int x = inside.left;
        for (int c = 0; c < m_nCols; ++c) {
            const int width = m_colInfo[static_cast<size_t>(c)].nCurSize;
            CWnd* pane = GetPane(r, c);
            if (pane && pane->IsWindow()) {
                if (defer)
                    defer = ::DeferWindowPos(defer, pane->m_hWnd, nullptr, x, y, width, height,
                                             SWP_NOACTIVATE | SWP_NOZORDER);
                else
                    pane->SetWindowPos(nullptr, x, y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
            }
            // Advances even when the cell has no pane, so later panes keep their grid position.
            x += width + m_cxSplitterGap;
        }
        y += height + m_cySplitterGap;
    }
    if (defer) ::EndDeferWindowPos(defer);
    // The bars in the gaps are painted by the splitter itself.
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}
