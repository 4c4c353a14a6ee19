// The minimap's geometry as tables: metrics at a DPI, the strip, frame and thumb for a
// scroll position, how the rows shift so that the frame lies over the visible lines, the
// rows that are drawn, change marks of a long diff, and the lines that clicks and drags
// scroll to. A 120 x 400 client at 96 DPI: rows 4 high, the strip the rightmost 14 pixels.
#include <gtest/gtest.h>

#include <vector>

#include "controls/MinimapLayout.h"

namespace {

const RECT kClient = {0, 0, 120, 400};
const MinimapMetrics k96 = GetMinimapMetrics(96);

MinimapViewport View(int first, int visible, int total) {
    MinimapViewport view;
    view.firstLine = first;
    view.visibleLines = visible;
    view.totalLines = total;
    view.scrollOffset = ComputeMinimapScrollOffset(400, view, -1, k96);
    return view;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
::testing::AssertionResult RectIs(const RECT& got, const RECT& want) {
    if (Same(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.left << "," << got.top << "," << got.right << "," << got.bottom
                                         << ") is not (" << want.left << "," << want.top << "," << want.right << ","
                                         << want.bottom << ")";
}

TEST(MinimapLayout, MetricsFollowTheDpiAndRowsMeetTheStrip) {
    const MinimapMetrics m = GetMinimapMetrics(144);
    EXPECT_EQ((std::vector<int>{m.row, m.strip, m.thumbMin, m.thumbInset, m.fullInset, m.mark}),
              (std::vector<int>{6, 21, 42, 5, 2, 6}));
    EXPECT_TRUE(RectIs(GetMinimapRowArea(kClient, k96), {0, 0, 106, 400}));
    EXPECT_TRUE(RectIs(GetMinimapStripRect(kClient, k96), {106, 0, 120, 400}));
    // Narrower than the strip: no rows, the strip takes all.
    EXPECT_TRUE(RectIs(GetMinimapRowArea({0, 0, 10, 100}, k96), {0, 0, 0, 100}));
    EXPECT_TRUE(RectIs(GetMinimapStripRect({0, 0, 10, 100}, k96), {0, 0, 10, 100}));
}

TEST(MinimapLayout, FrameAndThumbFollowTheScrollPosition) {
    struct Case {
        const char* name;
        MinimapViewport view;
        int scrollOffset;
        RECT frame;
        RECT thumb;
    };
    const std::vector<Case> cases = {
        {"all lines visible: the thumb fills the strip", View(0, 50, 50), 0, {0, 0, 106, 200}, {107, 0, 119, 400}},
        {"top of a long text", View(0, 50, 1000), 0, {0, 0, 106, 200}, {109, 0, 117, 28}},
        {"middle: the rows shift under the frame", View(475, 50, 1000), 1800, {0, 100, 106, 300}, {109, 186, 117, 214}},
        {"end", View(950, 50, 1000), 3600, {0, 200, 106, 400}, {109, 372, 117, 400}},
        {"a thumb taller than its minimum", View(0, 200, 400), 0, {0, 0, 106, 400}, {109, 0, 117, 200}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.view.scrollOffset, c.scrollOffset) << c.name;
        EXPECT_TRUE(RectIs(GetMinimapViewportRect(kClient, c.view, k96), c.frame)) << c.name;
        EXPECT_TRUE(RectIs(GetMinimapThumbRect(kClient, c.view, k96), c.thumb)) << c.name;
    }
    // During a frame drag the frame stays where the cursor put it.
    MinimapViewport dragged = View(475, 50, 1000);
    dragged.scrollOffset = ComputeMinimapScrollOffset(400, dragged, 50, k96);
    EXPECT_EQ(dragged.scrollOffset, 1850);
    EXPECT_EQ(GetMinimapViewportRect(kClient, dragged, k96).top, 50);
}

TEST(MinimapLayout, OnlyTheRowsInsideTheControlAreDrawn) {
    EXPECT_EQ(GetMinimapVisibleRows(400, View(475, 50, 1000), 1000, k96), std::make_pair(450, 549));
    EXPECT_EQ(GetMinimapVisibleRows(400, View(0, 50, 1000), 1000, k96), std::make_pair(0, 99));
    // A short text: its rows only (one more row when the text control counts more lines).
    EXPECT_EQ(GetMinimapVisibleRows(400, View(0, 5, 5), 3, k96), std::make_pair(0, 4));
    EXPECT_EQ(GetMinimapVisibleRows(400, View(0, 3, 3), 3, k96), std::make_pair(0, 2));
}

TEST(MinimapLayout, ChangeMarksOfATenThousandLineDiffSitAtTheirRows) {
    std::vector<MinimapLine> lines(10000);
    lines[0].kind = MinimapLineKind::Added;
    lines[4999].kind = MinimapLineKind::Removed;
    lines[9999].kind = MinimapLineKind::Added;
    struct Case {
        int headerLines;
        std::vector<int> tops;
    };
    // The strip is 14 wide: marks 4 wide at x 111; usable height 396.
    const std::vector<Case> cases = {{0, {0, 198, 396}}, {2, {0, 198, 396}}};
    for (const Case& c : cases) {
        const MinimapViewport view = View(0, 40, 10000 + c.headerLines);
        const std::vector<MinimapMark> marks = GetMinimapChangeMarks(kClient, view, c.headerLines, lines, k96);
        ASSERT_EQ(marks.size(), 3u);
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_TRUE(RectIs(marks[i].rect, {111, c.tops[i], 115, c.tops[i] + 4})) << c.headerLines << " " << i;
        }
        EXPECT_EQ(marks[1].kind, MinimapLineKind::Removed);
    }
    EXPECT_TRUE(GetMinimapChangeMarks(kClient, View(0, 1, 1), 0, lines, k96).empty());
    EXPECT_TRUE(GetMinimapChangeMarks(kClient, View(0, 40, 10000), 0, {}, k96).empty());
}

TEST(MinimapLayout, ClicksAndDragsScrollToTheLineUnderTheCursor) {
    // A strip click off the thumb centres the thumb on it: line 730 puts the 28-pixel thumb at 286.
    EXPECT_EQ(GetMinimapStripJumpLine(300, kClient, View(0, 50, 1000), k96), 730);
    EXPECT_EQ(GetMinimapThumbRect(kClient, View(730, 50, 1000), k96).top, 286);
    EXPECT_EQ(GetMinimapStripJumpLine(10, kClient, View(0, 50, 1000), k96), -1);   // on the thumb
    EXPECT_EQ(GetMinimapStripJumpLine(395, kClient, View(0, 50, 1000), k96), 950);  // at the end
    EXPECT_EQ(GetMinimapStripJumpLine(300, kClient, View(0, 50, 50), k96), -1);     // nothing to scroll

    // A click below the frame centres the frame on it.
    EXPECT_EQ(GetMinimapFrameJumpLine(300, kClient, View(0, 10, 1000), k96), 770);
    EXPECT_EQ(GetMinimapViewportRect(kClient, View(770, 10, 1000), k96).top, 280);
    EXPECT_EQ(GetMinimapFrameJumpLine(20, kClient, View(0, 10, 1000), k96), -1);  // on the frame

    struct Drag {
        int y;
        int frameTop;
        int frameLine;
        int thumbLine;
    };
    // Grabbed 20 pixels below the frame's top and 14 below the thumb's.
    const std::vector<Drag> drags = {{120, 100, 275, 282}, {200, 180, 495, 495}, {1000, 360, 990, 990}, {-50, 0, 0, 0}};
    for (const Drag& d : drags) {
        int frameTop = -1;
        EXPECT_EQ(GetMinimapFrameDragLine(d.y, 20, kClient, View(0, 10, 1000), k96, frameTop), d.frameLine) << d.y;
        EXPECT_EQ(frameTop, d.frameTop) << d.y;
        EXPECT_EQ(GetMinimapThumbDragLine(d.y, 14, kClient, View(0, 10, 1000), k96), d.thumbLine) << d.y;
    }
}

}  // namespace
