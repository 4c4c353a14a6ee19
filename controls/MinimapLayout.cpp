/*
 * Turns a client rectangle, a scroll state and scaled metrics into rectangles, row ranges and
 * target lines, and keeps nothing between calls. Two scales run side by side: rows and frame use a
 * fixed pixel height per line, shifted by view.scrollOffset, while thumb and marks spread the
 * whole text over the client height. After a scroll, the result of ComputeMinimapScrollOffset has
 * to be in scrollOffset before the frame or the visible rows are asked for. The jump and drag
 * functions work backwards, from a mouse y to a first line.
 */
#include "controls/MinimapLayout.h"

#include <algorithm>

#include "framework/FwDpi.h"

namespace {

// The low bound is applied last, so it wins when high lies below low.
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }
int Height(const RECT& r) { return r.bottom - r.top; }

// Lines the strip can scroll through.
int StripRange(const MinimapViewport& view) {
    // Largest first line the strip can reach: 1000 lines with 50 visible give 950. Both counts are
    // raised to at least 1, so an empty text gives 0, nothing to scroll.
    const int total = std::max(1, view.totalLines);
    return total - std::max(1, std::min(view.visibleLines, total));
}

}  // namespace

MinimapMetrics GetMinimapMetrics(int dpi) {
    MinimapMetrics m;
    m.row = ScaleForDpi(4, dpi);
    m.strip = ScaleForDpi(14, dpi);
    m.thumbMin = ScaleForDpi(28, dpi);
    m.thumbInset = ScaleForDpi(3, dpi);
    m.fullInset = ScaleForDpi(1, dpi);
    m.mark = ScaleForDpi(4, dpi);
    return m;
}

RECT GetMinimapRowArea(const RECT& client, const MinimapMetrics& m) {
    // A client narrower than the strip leaves the rows zero width, not a negative one.
    return {client.left, client.top, std::max(client.left, client.right - m.strip), client.bottom};
}

RECT GetMinimapStripRect(const RECT& client, const MinimapMetrics& m) {
    return {std::max(client.left, client.right - m.strip), client.top, client.right, client.bottom};
}

int GetMinimapFrameHeight(int clientHeight, int visibleLines, const MinimapMetrics& m) {
    return std::min(clientHeight, std::max(1, m.row * visibleLines));
}

RECT GetMinimapViewportRect(const RECT& client, const MinimapViewport& view, const MinimapMetrics& m) {
    const int h = Height(client);
    const int f = GetMinimapFrameHeight(h, view.visibleLines, m);
    // Clamped, so a first line left over from a longer text cannot put the frame past the last
    // row.
    const int n = Clamp(view.firstLine, 0, std::max(0, view.totalLines - view.visibleLines));
    const int y = n * m.row - view.scrollOffset;
    const int o = Clamp(y, 0, std::max(0, h - f));
    const RECT rows = GetMinimapRowArea(client, m);
    // The outer max keeps the frame at least one pixel high, even in a client of zero height.
    return {client.left, client.top + o, rows.right, client.top + std::max(o + 1, std::min(h, f + o))};
}

RECT GetMinimapThumbRect(const RECT& client, const MinimapViewport& view, const MinimapMetrics& m) {
    const RECT strip = GetMinimapStripRect(client, m);
    if (view.totalLines > 0 && view.visibleLines < view.totalLines) {
        const int n = Clamp(view.visibleLines, 1, view.totalLines);
        const int h = Height(client);
        const int thumb = std::min(h, std::max(m.thumbMin, ::MulDiv(n, h, view.totalLines)));
        const int range = std::max(1, view.totalLines - n);
        const int offset = ::MulDiv(Clamp(view.firstLine, 0, range), std::max(0, h - thumb), range);
        return {strip.left + m.thumbInset, client.top + offset, client.right - m.thumbInset, client.top + offset + thumb};
    }
    return {strip.left + m.fullInset, client.top, client.right - m.fullInset, client.bottom};
}

int ComputeMinimapScrollOffset(int clientHeight, const MinimapViewport& view, int dragFrameTop, const MinimapMetrics& m) {
    const int f = std::max(1, m.row * view.visibleLines);
    const int free = clientHeight - std::min(clientHeight, f);
    const int range = view.totalLines - view.visibleLines;
    // Covers a frame as tall as the client and a text that fits; past this point range is a valid
    // divisor.
    if (free <= 0 || range <= 0) return 0;
    const int frameTop =
        dragFrameTop >= 0 ? Clamp(dragFrameTop, 0, free) : ::MulDiv(Clamp(view.firstLine, 0, range), free, range);
    return std::max(0, m.row * view.firstLine - frameTop);
}

std::pair<int, int> GetMinimapVisibleRows(int clientHeight, const MinimapViewport& view, int rowCount,
                                          const MinimapMetrics& m) {
    const int r = std::max(1, m.row);
    const int first = std::max(0, view.scrollOffset / r);
    // Rounds up, which can be one row too many: height 10, rows of 4 and no shift give 3, whose
    // top at 12 is outside, so the loop below steps back to 2.
    int last = (r + view.scrollOffset + clientHeight - 1) / r;
    last = std::min(last, std::max(rowCount, view.totalLines) - 1);
    // A row whose top is at or below the bottom does not show.
    while (last >= first && last * r - view.scrollOffset >= clientHeight) --last;
    return {first, last};
}

std::vector<MinimapMark> GetMinimapChangeMarks(const RECT& client, const MinimapViewport& view, int headerLines,
                                               const std::vector<MinimapLine>& lines, const MinimapMetrics& m) {
    std::vector<MinimapMark> marks;
    // The single-line case must leave here, because totalLines - 1 is the divisor below.
    if (lines.empty() || view.totalLines <= 1) return marks;
    const RECT strip = GetMinimapStripRect(client, m);
    const int x = static_cast<int>(strip.left) + std::max(1, (static_cast<int>(client.right - strip.left) - m.mark) / 2);
    const int usable = std::max(0, Height(client) - m.mark);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == MinimapLineKind::Unchanged) continue;
        // Index i counts from the first line after the header, so headerLines is added to get the
        // position in the whole text. The mark's own height is already taken off usable, so the
        // last line's mark ends at the client's bottom edge.
        const int p = std::min(view.totalLines - 1, headerLines + static_cast<int>(i));
        const int y = client.top + ::MulDiv(std::max(p, 0), usable, view.totalLines - 1);
        marks.push_back({{x, y, x + m.mark, y + m.mark}, lines[i].kind});
    }
    return marks;
}

int GetMinimapStripJumpLine(int y, const RECT& client, const MinimapViewport& view, const MinimapMetrics& m) {
    const int range = StripRange(view);
    if (range <= 0) return -1;
    const RECT thumb = GetMinimapThumbRect(client, view, m);
    if (y >= thumb.top && y < thumb.bottom) return -1;
    const int thumbHeight = Height(thumb);
    const int maxY = std::max(1, Height(client) - thumbHeight);
    const int top = std::min(y - thumbHeight / 2 - static_cast<int>(client.top), maxY);
    return ::MulDiv(std::max(top, 0), range, maxY);
}

int GetMinimapFrameJumpLine(int y, const RECT& client, const MinimapViewport& view, const MinimapMetrics& m) {
    const RECT frame = GetMinimapViewportRect(client, view, m);
    if (y >= frame.top && y < frame.bottom) return -1;
    const int frameHeight = Height(frame);
    const int maxY = std::max(1, Height(client) - frameHeight);
    const int top = std::min(maxY, y - static_cast<int>(client.top) - frameHeight / 2);
    // Unlike the strip jump, this gives 0, not -1, when the text fits and the click misses the
    // frame.
    return ::MulDiv(std::max(top, 0), std::max(0, view.totalLines - view.visibleLines), maxY);
}

int GetMinimapFrameDragLine(int y, int grabOffset, const RECT& client, const MinimapViewport& view,
                            const MinimapMetrics& m, int& frameTop) {
    const int f = GetMinimapFrameHeight(Height(client), view.visibleLines, m);
    const int free = std::max(1, Height(client) - f);
    // frameTop is meant to go back into ComputeMinimapScrollOffset as dragFrameTop; recomputing
    // the top from the rounded line could move the frame away from the mouse.
    frameTop = Clamp(y - static_cast<int>(client.top) - grabOffset, 0, free);
    const int range = std::max(0, std::max(1, view.totalLines) - view.visibleLines);
    return Clamp(::MulDiv(frameTop, range, free), 0, range);
}

int GetMinimapThumbDragLine(int y, int grabOffset, const RECT& client, const MinimapViewport& view,
                            const MinimapMetrics& m) {
    const RECT thumb = GetMinimapThumbRect(client, view, m);
    const int free = std::max(1, Height(client) - Height(thumb));
    const int top = std::min(y - grabOffset - static_cast<int>(client.top), free);
    return std::max(0, ::MulDiv(std::max(top, 0), std::max(StripRange(view), 0), free));
}
