// The minimap in the diff window, driven with mouse messages and read back through the text
// control's scroll position and the minimap's pixels: nothing to scroll, a strip click that
// centres the view and the drag that continues from it, the wheel, the frame drag, the hover
// that ends when the pointer leaves, drags that end with a lost capture or a missed release,
// the change marks of a long diff, and the narrow window without a minimap.
#include <gtest/gtest.h>

#include "framework/FwDraw.h"
#include "tests/diff/DiffFixture.h"

using namespace difftest;
using apptest::PumpUntil;

namespace {

using MinimapWindowTest = DiffAppTest;

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
int FirstLine(CDiffWindow* window) { return window->GetTextControl().GetFirstVisibleLine(); }
RECT ClientOf(CWnd& wnd) {
    RECT client;
    wnd.GetClientRect(&client);
    return client;
}

// The minimap's colours once painted over its dark rows and strip.
const COLORREF kRowBackground = RGB(30, 30, 30);
const COLORREF kStrip = RGB(24, 24, 24);
const COLORREF kRowUnderHoverBar = RGB(34, 34, 34);  // 50 alpha of (50, 50, 50) over the rows

TEST_F(MinimapWindowTest, WithAllLinesVisibleTheThumbFillsTheStripAndClicksDoNothing) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    window->SetDiffData(LongDiff(3, 2), false);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    const MinimapViewport view = minimap.GetViewport();
    EXPECT_EQ(view.visibleLines, view.totalLines);
    const RECT client = ClientOf(minimap);
    const RECT strip = GetMinimapStripRect(client, minimap.GetMetrics());
    const RECT thumb = minimap.GetThumbRect(client);
    EXPECT_EQ(thumb.top, client.top);
    EXPECT_EQ(thumb.bottom, client.bottom);
    EXPECT_EQ(thumb.left, strip.left + 1);
    EXPECT_EQ(thumb.right, strip.right - 1);

    // No frame over the rows and no thumb drawn: nothing to show where the view is.
    const ClientPicture picture = RenderClient(minimap.m_hWnd);
    EXPECT_TRUE(NearColor(picture.At(1, client.bottom - 2), kRowBackground, 0));
    EXPECT_TRUE(NearColor(picture.At((strip.left + strip.right) / 2, client.bottom / 2), kStrip, 0));

    for (const int x : {static_cast<int>(strip.left) + 5, 30}) {
        minimap.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, client.bottom - 10));
        EXPECT_FALSE(minimap.IsDraggingThumb() || minimap.IsDraggingView());
        EXPECT_NE(::GetCapture(), minimap.m_hWnd);
        EXPECT_EQ(FirstLine(window), 0);
    }
}

// Where "Consolas" and GDI+'s generic families are missing (a plain Wine prefix), the rows
// are drawn in a font that is there; with no font at all they keep their colours, without text.
TEST_F(MinimapWindowTest, RowTextFallsBackToAFontThatIsThere) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    window->SetDiffData(LongDiff(3), false);
    const RECT client = ClientOf(minimap);
    const RECT rows = GetMinimapRowArea(client, minimap.GetMetrics());
    const int rowsDrawn = (minimap.GetHeaderLines() + 3) * minimap.GetMetrics().row;
    struct Case {
        unsigned failing;
        bool text;
    };
    const Case cases[] = {
        {kFontNamedFamily | kFontGenericSansSerif, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont | kFontInstalledFamilies, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        SetFailingFontSources(c.failing);
        window->SetDiffData(LongDiff(3), false);  // the rows are drawn again, not taken from the cache
        const ClientPicture picture = RenderClient(minimap.m_hWnd);
        SetFailingFontSources(0);
        int ink = 0;
        for (int y = rows.top; y < rows.top + rowsDrawn && y < rows.bottom; ++y)
            for (int x = rows.left; x < rows.right; ++x)
                if (!NearColor(picture.At(x, y), kRowBackground, 0)) ++ink;
        if (c.text) {
            EXPECT_GT(ink, 5);
        } else {
            EXPECT_EQ(ink, 0);
        }
        EXPECT_TRUE(NearColor(picture.At(1, client.bottom - 2), kRowBackground, 0));
    }
}

TEST_F(MinimapWindowTest, AStripClickCentresTheViewTheDragGoesOnAndTheWheelScrollsAsOverTheText) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    window->SetDiffData(LongDiff(400, 9), false);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    const RECT client = ClientOf(minimap);
    ASSERT_TRUE(MinimapCanScroll(minimap.GetViewport()));
    EXPECT_GE(minimap.GetViewport().totalLines, 400);

    const RECT strip = GetMinimapStripRect(client, minimap.GetMetrics());
    const int x = (strip.left + strip.right) / 2;
    const int y = client.bottom / 2;
    const int expected = GetMinimapStripJumpLine(y, client, minimap.GetViewport(), minimap.GetMetrics());
    ASSERT_GT(expected, 0);
    minimap.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    EXPECT_EQ(FirstLine(window), expected);
    EXPECT_EQ(minimap.GetViewport().firstLine, expected);
    RECT thumb = minimap.GetThumbRect(client);
    EXPECT_NEAR((thumb.top + thumb.bottom) / 2, y, 2);
    EXPECT_TRUE(minimap.IsDraggingThumb());
    EXPECT_EQ(::GetCapture(), minimap.m_hWnd);

    // The drag continues from the thumb's new place: it follows the cursor.
    minimap.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, y + 40));
    EXPECT_GT(FirstLine(window), expected);
    thumb = minimap.GetThumbRect(client);
    EXPECT_NEAR((thumb.top + thumb.bottom) / 2, y + 40, 2);
    minimap.SendMessage(WM_LBUTTONUP, 0, At(x, y + 40));
    EXPECT_FALSE(minimap.IsDraggingThumb());
    EXPECT_NE(::GetCapture(), minimap.m_hWnd);

    // The wheel over the minimap scrolls exactly as over the text, and the minimap follows both
    // (the text tells its window through EN_VSCROLL).
    RECT screen;
    minimap.GetWindowRect(&screen);
    const LPARAM point = At(screen.left + 20, screen.top + 20);
    minimap.ScrollTextTo(0);
    minimap.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), point);
    const int overMinimap = FirstLine(window);
    EXPECT_GT(overMinimap, 0);
    EXPECT_EQ(minimap.GetViewport().firstLine, overMinimap);
    minimap.ScrollTextTo(0);
    window->GetTextControl().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), point);
    EXPECT_EQ(FirstLine(window), overMinimap);
    EXPECT_EQ(minimap.GetViewport().firstLine, overMinimap);
    window->GetTextControl().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_GT(FirstLine(window), overMinimap);
    EXPECT_EQ(minimap.GetViewport().firstLine, FirstLine(window));
}

TEST_F(MinimapWindowTest, TheDraggedFrameStaysUnderTheCursorAndDragsEndWithALostCaptureOrAMissedRelease) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    window->SetDiffData(LongDiff(400, 9), false);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    const RECT client = ClientOf(minimap);

    // Grabbed 2 pixels below its top, the frame follows the cursor while the rows scroll.
    RECT frame = minimap.GetViewportRect(client);
    minimap.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(30, frame.top + 2));
    EXPECT_TRUE(minimap.IsDraggingView());
    EXPECT_EQ(FirstLine(window), 0);  // a press on the frame does not jump
    minimap.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(30, 202));
    frame = minimap.GetViewportRect(client);
    EXPECT_EQ(frame.top, 200);
    const int dragged = FirstLine(window);
    EXPECT_GT(dragged, 0);
    EXPECT_GT(minimap.GetViewport().scrollOffset, 0);

    // Another window takes the mouse: the drag is over, later moves scroll nothing.
    ::SetCapture(theApp.m_pMainWnd->m_hWnd);
    EXPECT_FALSE(minimap.IsDraggingView());
    ::ReleaseCapture();
    minimap.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(30, 5));
    EXPECT_EQ(FirstLine(window), dragged);

    // The release happened elsewhere: the next move without the button ends the drag.
    frame = minimap.GetViewportRect(client);
    minimap.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(30, frame.top + 2));
    ASSERT_TRUE(minimap.IsDraggingView());
    minimap.SendMessage(WM_MOUSEMOVE, 0, At(30, 5));
    EXPECT_FALSE(minimap.IsDraggingView());
    EXPECT_NE(::GetCapture(), minimap.m_hWnd);
    EXPECT_EQ(FirstLine(window), dragged);
}

TEST_F(MinimapWindowTest, HoverEndsWhenThePointerLeaves) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    window->SetDiffData(LongDiff(400, 9), false);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    const RECT client = ClientOf(minimap);
    RECT screen;
    minimap.GetWindowRect(&screen);
    // The pointer comes in (Wine tracks a leave only while the pointer is over the window)...
    ::SetCursorPos(screen.left + 30, screen.bottom - 10);
    minimap.SendMessage(WM_MOUSEMOVE, 0, At(30, client.bottom - 10));
    EXPECT_TRUE(minimap.IsHovering());
    EXPECT_TRUE(NearColor(RenderClient(minimap.m_hWnd).At(0, client.bottom - 3), kRowUnderHoverBar, 1));

    // ... and goes: the bars and the brighter frame go with it.
    ::SetCursorPos(screen.left - 200, screen.top + 10);
    ASSERT_TRUE(PumpUntil([&minimap] { return !minimap.IsHovering(); }));
    EXPECT_TRUE(NearColor(RenderClient(minimap.m_hWnd).At(0, client.bottom - 3), kRowBackground, 0));
}

TEST_F(MinimapWindowTest, ATenThousandLineDiffShowsItsMarksAndANarrowWindowHidesTheMinimap) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    DiffData diff = LongDiff(10000);
    diff.lines[5000].op = DiffOp::Removed;
    diff.lines[9999].op = DiffOp::Added;
    window->SetDiffData(diff, false);
    CDiffMinimapCtrl& minimap = window->GetMinimap();
    const RECT client = ClientOf(minimap);
    EXPECT_GE(minimap.GetViewport().totalLines, 10000);

    const std::vector<MinimapMark> marks = GetMinimapChangeMarks(client, minimap.GetViewport(), minimap.GetHeaderLines(),
                                                                 minimap.GetContent().lines, minimap.GetMetrics());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_NEAR(marks[0].rect.top, ::MulDiv(5000, client.bottom - 4, minimap.GetViewport().totalLines - 1), 1);
    const ClientPicture picture = RenderClient(minimap.m_hWnd);
    const COLORREF colors[] = {RGB(224, 108, 117), RGB(152, 195, 121)};
    for (size_t i = 0; i < marks.size(); ++i) {
        const RECT& r = marks[i].rect;
        EXPECT_TRUE(NearColor(picture.At((r.left + r.right) / 2, (r.top + r.bottom) / 2), colors[i], 0)) << i;
    }
    // Between the marks, away from the thumb, only the strip.
    EXPECT_TRUE(NearColor(picture.At((marks[0].rect.left + marks[0].rect.right) / 2, marks[0].rect.top - 40), kStrip, 0));

    // 201 pixels of client width still hold text and minimap; 200 do not.
    for (const int width : {201, 200}) {
        RECT frame = {0, 0, width, 500};
        ::AdjustWindowRectEx(&frame, window->GetStyle(), FALSE, window->GetExStyle());
        window->SetWindowPos(nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(ClientOf(*window).right, width);
        EXPECT_EQ(minimap.IsWindowVisible() != FALSE, width == 201) << width;
        RECT text;
        window->GetTextControl().GetWindowRect(&text);
        EXPECT_EQ(text.right - text.left, width == 201 ? 80 : 200) << width;
    }
}

}  // namespace
