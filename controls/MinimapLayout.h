// The geometry of the minimap, the overview strip beside a long text: one thin row per line
// of the text, a frame over the lines the text shows now, and at the right edge a scroll
// strip with a thumb and a mark per changed line. Pure: everything is computed from the
// client rectangle, the DPI and the scroll state, so it is tested as tables; the control
// (DiffMinimapCtrl.h) only handles messages and paints what these functions give.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "framework/FwString.h"

// What one line of the text is, for its colour.
enum class MinimapLineKind : int {
    Unchanged = 0,
    Added = 1,
    Removed = 2,
};

struct MinimapLine {
    MinimapLineKind kind = MinimapLineKind::Unchanged;
    CString text;
};

// What the minimap shows: the rows of the header lines above the first line (the first of
// them show the note, a row per line of it) and one row per line.
struct MinimapContent {
    std::vector<CString> noteLines;
    std::vector<MinimapLine> lines;
};

// Pixel metrics at a DPI (96-DPI values scaled with MulDiv).
struct MinimapMetrics {
    int row = 4;         // height of one row
    int strip = 14;      // width of the scroll strip at the right
    int thumbMin = 28;   // smallest thumb height
    int thumbInset = 3;  // thumb inset on both sides when there is something to scroll
    int fullInset = 1;   // inset of the thumb that fills the strip
    int mark = 4;        // side of a change mark
};
MinimapMetrics GetMinimapMetrics(int dpi);

// The scroll state the geometry follows.
struct MinimapViewport {
    int firstLine = 0;     // first line the text shows
    int visibleLines = 1;  // lines it shows
    int totalLines = 1;    // lines of the text, at least 1
    int scrollOffset = 0;  // pixels the rows are shifted up when they do not fit
};

inline bool MinimapCanScroll(const MinimapViewport& view) { return view.visibleLines < view.totalLines; }

// The rows (left part) and the scroll strip (right part) meet without overlap.
RECT GetMinimapRowArea(const RECT& client, const MinimapMetrics& m);
RECT GetMinimapStripRect(const RECT& client, const MinimapMetrics& m);
// The frame's height: one row per visible line, at least 1, at most the client height.
int GetMinimapFrameHeight(int clientHeight, int visibleLines, const MinimapMetrics& m);
// The frame over the visible lines.
RECT GetMinimapViewportRect(const RECT& client, const MinimapViewport& view, const MinimapMetrics& m);
// The thumb; it fills the strip when there is nothing to scroll.
RECT GetMinimapThumbRect(const RECT& client, const MinimapViewport& view, const MinimapMetrics& m);

// The row shift for a new scroll position: the frame moves proportionally through the control
// (during a frame drag it stays where it was dragged, dragFrameTop >= 0) and the rows scroll so
// that it lies over the rows of the visible lines.
int ComputeMinimapScrollOffset(int clientHeight, const MinimapViewport& view, int dragFrameTop, const MinimapMetrics& m);

// The rows that fall inside the control, first and last (inclusive); last < first when none.
std::pair<int, int> GetMinimapVisibleRows(int clientHeight, const MinimapViewport& view, int rowCount,
                                          const MinimapMetrics& m);

// One change mark in the strip.
struct MinimapMark {
    RECT rect = {0, 0, 0, 0};
    MinimapLineKind kind = MinimapLineKind::Added;
};
// A mark per added or removed line, at its proportional height; none when totalLines <= 1.
std::vector<MinimapMark> GetMinimapChangeMarks(const RECT& client, const MinimapViewport& view, int headerLines,
                                               const std::vector<MinimapLine>& lines, const MinimapMetrics& m);

// Clicks and drags: the line to scroll to.
// A click in the strip off the thumb centres the thumb on the click; -1 when the click is on
// the thumb or there is nothing to scroll.
int GetMinimapStripJumpLine(int y, const RECT& client, const MinimapViewport& view, const MinimapMetrics& m);
// A click above or below the frame centres the frame on the click; -1 when the click is on
// the frame.
int GetMinimapFrameJumpLine(int y, const RECT& client, const MinimapViewport& view, const MinimapMetrics& m);
// Dragging the frame grabbed grabOffset pixels below its top: the frame's new top (clamped to
// the room it has) and the line that puts it there.
int GetMinimapFrameDragLine(int y, int grabOffset, const RECT& client, const MinimapViewport& view,
                            const MinimapMetrics& m, int& frameTop);
// Dragging the thumb grabbed grabOffset pixels below its top.
int GetMinimapThumbDragLine(int y, int grabOffset, const RECT& client, const MinimapViewport& view,
                            const MinimapMetrics& m);
