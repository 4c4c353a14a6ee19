// The workspace views: the clamping splitters' sharing of space, the workspace host's
// arrangement in the running program, the double-buffered drawing context, and what the
// status pane shows of the status text, progress and activity log.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "app/MainFrame.h"
#include "views/browser/FileListView.h"
#include "views/browser/FolderTreeView.h"
#include "views/plans/PlanManagerPaneView.h"
#include "views/timeline/TimelinePaneView.h"
#include "app/ZelborinApp.h"
#include "tests/app/AppFixture.h"
#include "views/ClampingSplitterWnd.h"
#include "framework/FwDraw.h"
#include "views/DrawingHelpers.h"
#include "views/StatusPaneView.h"
#include "views/WorkspaceHostView.h"

namespace {

// Each record is brace-filled in member order, minimum then ideal. The current size is left out
// because the test overwrites it before the call. A single pane or several use the same form,
// since the expected vector has one size for each record.
struct DistributeCase {
    const char* name;
    std::vector<CRowColInfo> records;  // minimum, ideal (current is the output)
    int total;
    std::vector<int> expected;
};

// Each pane weighs the larger of its ideal and its minimum. Its share of the total is rounded and
// then raised to its minimum, and the last pane gets what remains, again not below its minimum.
// The sizes can therefore add up to more than the total when the minimums don't fit.
TEST(ClampingSplitter, DistributesInProportionToIdealsNeverBelowMinimums) {
    // With ideals 360 and 220, 600 * 360 / 580 = 372.4 gives 372, and the last pane gets 228. An
    // ideal of 0 weighs as its minimum 180, so 600 * 180 / 400 = 270. Weights 300 and 990 give the
    // first pane only 139.5, which its minimum raises to 300. Three equal columns of 301 take 100,
    // 100 and the remaining 101. Panes that all weigh 0 stay at 0 and the 100 is not handed out.
    const std::vector<DistributeCase> cases = {
        {"proportional", {{180, 360}, {140, 220}}, 600, {372, 228}},
        {"exactly the minimums", {{180, 360}, {140, 220}}, 320, {180, 140}},
        {"less than the minimums overruns", {{180, 360}, {140, 220}}, 200, {180, 140}},
        {"dragged below minimum weighs as minimum", {{180, 0}, {140, 220}}, 600, {270, 330}},
        {"dragged to 200", {{180, 200}, {140, 220}}, 600, {286, 314}},
        {"first share clamped to its minimum", {{300, 10}, {10, 990}}, 600, {300, 300}},
        {"three columns, last takes the rest", {{10, 100}, {10, 100}, {10, 100}}, 301, {100, 100, 101}},
        {"single pane gets everything", {{100, 50}}, 300, {300}},
        {"single pane never below its minimum", {{100, 50}}, 40, {100}},
        {"no weights at all", {{0, 0}, {0, 0}}, 100, {0, 0}},
    };
    for (const DistributeCase& c : cases) {
        std::vector<CRowColInfo> records = c.records;
        // A size that no case expects, so a record that DistributeSizes skips shows up. Without it
        // the case with no weights would pass even if nothing were written, as its expected sizes
        // are 0.
        for (CRowColInfo& r : records) r.nCurSize = -7;
        CClampingSplitterWnd::DistributeSizes(records.data(), static_cast<int>(records.size()), c.total);
        std::vector<int> got;
        for (const CRowColInfo& r : records) got.push_back(r.nCurSize);
        EXPECT_EQ(got, c.expected) << c.name;
    }
    CClampingSplitterWnd::DistributeSizes(nullptr, 2, 100);  // nothing to fill, no crash
}

// A dropped bar gives the pane before it the dropped size, within the two panes' minimums;
// the ideal sizes become the sizes as left, so sharing the same space again changes nothing.
TEST(ClampingSplitter, ADroppedBarStaysWhereItWasDroppedWithinTheMinimums) {
    // Here all three members of a record count: MoveBar starts from the current sizes, holds the
    // drop to the minimums and writes the ideals.
    struct Case {
        const char* name;
        std::vector<CRowColInfo> records;  // minimum, ideal, current
        int bar;
        int size;
        std::vector<int> ideals;   // afterwards
        std::vector<int> laidOut;  // the same space shared again
    };
    // The first four cases share 350 + 204 = 554. A drop at 200 leaves 354 for the pane after the
    // bar; a drop at 20 is raised to 180; a drop at 500 is cut to 554 - 140 = 414. When only 280
    // is there, both panes get their minimums, 320 together. With three panes, bar 1 divides only
    // the 201 of its two neighbours into 150 and 51, and the first pane's current 100 becomes its
    // ideal. Bar 1 of two panes does not exist, so the ideals stay 50 and 50.
    const std::vector<Case> cases = {
        {"up", {{180, 360, 350}, {140, 220, 204}}, 0, 200, {200, 354}, {200, 354}},
        {"down", {{180, 360, 350}, {140, 220, 204}}, 0, 400, {400, 154}, {400, 154}},
        {"above the minimum before", {{180, 360, 350}, {140, 220, 204}}, 0, 20, {180, 374}, {180, 374}},
        {"below the minimum after", {{180, 360, 350}, {140, 220, 204}}, 0, 500, {414, 140}, {414, 140}},
        {"too little for both minimums", {{180, 360, 180}, {140, 220, 100}}, 0, 150, {180, 140}, {180, 140}},
        {"the others keep their sizes", {{10, 50, 100}, {10, 50, 100}, {10, 50, 101}}, 1, 150, {100, 150, 51}, {100, 150, 51}},
        {"no bar after the last pane", {{10, 50, 100}, {10, 50, 100}}, 1, 30, {50, 50}, {100, 100}},
    };
    for (const Case& c : cases) {
        std::vector<CRowColInfo> records = c.records;
        // The space to share again is the sum of the current sizes, taken before the bar moves. In
        // the case with too little room it is 280, and the layout still comes to 180 and 140.
        int total = 0;
        for (const CRowColInfo& r : records) total += r.nCurSize;
        CClampingSplitterWnd::MoveBar(records.data(), static_cast<int>(records.size()), c.bar, c.size);
        std::vector<int> ideals;
        for (const CRowColInfo& r : records) ideals.push_back(r.nIdealSize);
        EXPECT_EQ(ideals, c.ideals) << c.name;
        // Sharing the unchanged total by the new ideals must give those same sizes back; otherwise
        // a dropped bar would jump at the next layout. In the last case the untouched ideals 50
        // and 50 share 200 as 100 and 100.
        CClampingSplitterWnd::DistributeSizes(records.data(), static_cast<int>(records.size()), total);
        std::vector<int> sizes;
        for (const CRowColInfo& r : records) sizes.push_back(r.nCurSize);
        EXPECT_EQ(sizes, c.laidOut) << c.name;
    }
}

// ---- Double buffering ------------------------------------------------------------------

struct BitmapTarget {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // The bitmap is made compatible with the screen and not with the new memory DC, because a
    // fresh memory DC holds a one-pixel monochrome bitmap and would yield a monochrome one. The
    // white fill makes pixels that nobody drew on recognisable.
    BitmapTarget(int width, int height) {
        HDC screen = ::GetDC(nullptr);
        dc = ::CreateCompatibleDC(screen);
        bitmap = ::CreateCompatibleBitmap(screen, width, height);
        ::ReleaseDC(nullptr, screen);
        old = ::SelectObject(dc, bitmap);
        CBorrowedDC(dc).FillSolidRect({0, 0, width, height}, RGB(255, 255, 255));
    }
    // The old bitmap goes back first, since GDI does not delete a bitmap that is still selected
    // into a DC.
    ~BitmapTarget() {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }
};

TEST(MemDC2, OffsetRectangleKeepsTargetCoordinatesAndCopiesBackOnDestruction) {
    BitmapTarget target(100, 100);
    CBorrowedDC targetDc(target.dc);
    {
        // The inner scope matters: the copy to the target happens in the destructor, so the checks
        // after the closing brace see the result and those inside see the target still white.
        CMemDC2 mem(&targetDc, RECT{20, 30, 70, 80});
        ASSERT_TRUE(mem.IsBuffered());
        EXPECT_NE(mem.GetSafeHdc(), target.dc);
        // Drawing uses the target's own coordinates although the buffer covers only the 50 by 50
        // rectangle. If the offset were lost, the red block at 40,50 would come out in another
        // place and the samples below would differ.
        mem.FillSolidRect({20, 30, 70, 80}, RGB(0, 0, 255));
        mem.FillSolidRect({40, 50, 60, 60}, RGB(255, 0, 0));
        // Nothing reaches the target before the picture is copied.
        EXPECT_EQ(target.At(45, 55), RGB(255, 255, 255));
    }
    EXPECT_EQ(target.At(45, 55), RGB(255, 0, 0));
    // Right and bottom edges are exclusive, so 20,30 and 69,79 are the first and last pixels
    // copied, while 19,30 and 70,80 lie just outside.
    EXPECT_EQ(target.At(20, 30), RGB(0, 0, 255));
    EXPECT_EQ(target.At(69, 79), RGB(0, 0, 255));
    EXPECT_EQ(target.At(19, 30), RGB(255, 255, 255));  // outside the rectangle: untouched
    EXPECT_EQ(target.At(70, 80), RGB(255, 255, 255));
}

TEST(MemDC2, ClipBoxFormBuffersTheClipRegion) {
    BitmapTarget target(60, 60);
    // SelectClipRgn works with a copy of the region, so the handle can be deleted straight away
    // while the clipping stays in force.
    HRGN clip = ::CreateRectRgn(10, 10, 30, 30);
    ::SelectClipRgn(target.dc, clip);
    ::DeleteObject(clip);
    CBorrowedDC targetDc(target.dc);
    {
        // Without a rectangle the buffer takes the bounds of the target's clip region, here 10 to
        // 30 in both directions, and not the whole 60 by 60 bitmap.
        CMemDC2 mem(&targetDc);
        EXPECT_EQ(mem.GetRect().left, 10);
        EXPECT_EQ(mem.GetRect().bottom, 30);
        mem.FillSolidRect({10, 10, 30, 30}, RGB(0, 128, 0));
    }
    EXPECT_EQ(target.At(15, 15), RGB(0, 128, 0));
}

TEST(MemDC2, PrintingTargetIsDrawnDirectlyAndStaysAlive) {
    BitmapTarget target(40, 40);
    // The TRUE marks the borrowed DC as a printing one, which is what makes CMemDC2 skip the
    // buffer. The DC is really a bitmap's, so its pixels can still be read.
    CBorrowedDC printer(target.dc, TRUE);
    {
        CMemDC2 mem(&printer, RECT{0, 0, 40, 40});
        EXPECT_FALSE(mem.IsBuffered());
        EXPECT_EQ(mem.GetSafeHdc(), target.dc);
        EXPECT_TRUE(mem.IsPrinting());
        mem.FillSolidRect({5, 5, 10, 10}, RGB(255, 0, 0));
        EXPECT_EQ(target.At(6, 6), RGB(255, 0, 0));  // straight on the target
    }
    // GetObjectType returns 0 for a handle that is gone, so this shows that the unbuffered CMemDC2
    // did not delete the DC it was only passing through.
    EXPECT_EQ(::GetObjectType(target.dc), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(target.At(6, 6), RGB(255, 0, 0));
}

TEST(DrawingHelpers, DpiIsReadOnceAndScalingUsesIt) {
    const int dpi = GetSystemDpi();
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(GetSystemDpi(), dpi);
    // Both scalings agree while the screen keeps its DPI.
    EXPECT_EQ(ScaleByScreenDpi(150), ::MulDiv(150, dpi, 96));
    // MulDiv rounds to the nearest whole number: at 120 DPI, 14 * 120 / 96 = 17.5 becomes 18. A
    // plain integer division would give 17 and fail here.
    EXPECT_EQ(ScaleToSystemDpi(14), ::MulDiv(14, dpi, 96));
}

// A font asked for by a family name that the system lacks still draws: each source in turn
// stands in for the ones before it; when every source fails there is no font at all.
TEST(DrawingFonts, AMissingFamilyGivesWayToTheNextSourceThatDraws) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    // GDI+ must be running before a font or bitmap is made and may be shut down only after they
    // are gone. The fonts and bitmaps below live inside the loop body, so they are released before
    // the shutdown.
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    const unsigned every = kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont | kFontInstalledFamilies;
    struct Case {
        const wchar_t* family;
        unsigned failing;
        bool found;
    };
    // The failing mask switches off sources by bit. An unknown family needs no bit for its name,
    // as the lookup fails by itself. The fifth case leaves only the installed families, and the
    // last leaves nothing, so no font is expected.
    const Case cases[] = {
        {L"Segoe UI", 0, true},
        {L"No Such Family Anywhere", 0, true},
        {L"No Such Family Anywhere", kFontGenericSansSerif, true},
        {L"No Such Family Anywhere", kFontGenericSansSerif | kFontGuiFont, true},
        {L"Segoe UI", every & ~kFontInstalledFamilies, true},
        {L"Segoe UI", every, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << CString(c.family).GetString() << " failing " << c.failing);
        SetFailingFontSources(c.failing);
        const std::unique_ptr<Gdiplus::Font> font = CreateDrawingFont(c.family, 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        // Reset before the assertion, which leaves the test when it fails; the switched-off
        // sources would otherwise stay off for later tests in the same process.
        SetFailingFontSources(0);
        ASSERT_EQ(font != nullptr, c.found);
        if (!font) continue;
        Gdiplus::Bitmap text(120, 30, PixelFormat32bppARGB);
        {
            Gdiplus::Graphics graphics(&text);
            graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
            Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
            graphics.DrawString(L"Ready", -1, font.get(), Gdiplus::PointF(2.0f, 2.0f), &black);
        }
        int inked = 0;
        for (UINT y = 0; y < text.GetHeight(); ++y)
            for (UINT x = 0; x < text.GetWidth(); ++x) {
                Gdiplus::Color pixel;
                text.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &pixel);
                // A non-null font is not enough, since it may draw nothing. The text is black on
                // white, so a red value under 128 marks a pixel that is mostly ink, and more than
                // ten of them show that glyphs were drawn.
                if (pixel.GetR() < 128) ++inked;
            }
        EXPECT_GT(inked, 10);
    }
    Gdiplus::GdiplusShutdown(token);
}

// ---- The workspace in the running program ----------------------------------------------

CWorkspaceHostView* Host() {
    CMainFrame* frame = theApp.GetMainFrame();
    // The host is the frame's right-hand pane. The result is null without a frame and also when
    // that pane is of another class, so callers check it.
    return frame ? dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1)) : nullptr;
}

// Gives a window's rectangle in the client coordinates of another window. MapWindowPoints with a
// null source maps from the screen, and the RECT is passed as its two corner points.
RECT RectIn(HWND window, HWND parent) {
    RECT r;
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// These tests share one running program, so its log, status text and busy state are saved before
// each test and put back afterwards. Window sizes and splitter ideals are not covered here: a test
// that changes them restores them itself.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::EnsureAppStarted();
        host = Host();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->ArePanesCreated());
        pane = host->m_pStatusPane;
        ASSERT_NE(pane, nullptr);
        savedLog = theApp.activityLog;
        savedStatus = theApp.statusText;
        savedBusy = theApp.busy;
        savedPercent = theApp.busyPercent;
    }
    void TearDown() override {
        // The fields are written directly, which by itself shows nothing, so the refresh comes
        // last, once all four are back.
        theApp.activityLog = savedLog;
        theApp.statusText = savedStatus;
        theApp.busy = savedBusy;
        theApp.busyPercent = savedPercent;
        theApp.RefreshStatusPane();
    }
    // Paints the pane into a bitmap of its client size (what WM_PAINT would show).
    COLORREF PaintAndSample(int x, int y) {
        RECT client;
        pane->GetClientRect(&client);
        // A new bitmap and a full paint for every sample, so a changed busy flag or percent shows
        // in the next sample without a refresh or a message loop turn.
        BitmapTarget target(client.right, client.bottom);
        pane->OnDraw(target.dc);
        return target.At(x, y);
    }

    CWorkspaceHostView* host = nullptr;
    CStatusPaneView* pane = nullptr;
    std::deque<ActivityLogEntry> savedLog;
    CString savedStatus;
    bool savedBusy = false;
    int32_t savedPercent = -1;
};

// The frame's splitter holds the plan manager on the left and the host on the right. Inside the
// host, the outer splitter has the timeline in row 1, the inner splitter holds the folder tree and
// the file list, and the status pane sits below the outer splitter.
TEST_F(WorkspaceTest, PanesSitInTheirPlacesWithTheStatusStripAtTheBottom) {
    EXPECT_NE(dynamic_cast<CFolderTreeView*>(host->m_wndInnerSplitter.GetPane(0, 0)), nullptr);
    EXPECT_NE(dynamic_cast<CFileListView*>(host->m_wndInnerSplitter.GetPane(0, 1)), nullptr);
    // The frame finds that list for the restore commands, whatever document is open.
    EXPECT_EQ(theApp.GetMainFrame()->FindFileListView(), host->m_wndInnerSplitter.GetPane(0, 1));
    EXPECT_NE(dynamic_cast<CTimelinePaneView*>(host->m_wndOuterSplitter.GetPane(1, 0)), nullptr);
    EXPECT_NE(dynamic_cast<CPlanManagerPaneView*>(theApp.GetMainFrame()->m_wndSplitter.GetPane(0, 0)), nullptr);
    EXPECT_EQ(::GetDlgCtrlID(pane->m_hWnd), static_cast<int>(kStatusPaneId));
    // The status pane is one of the document's views.
    const auto& views = theApp.GetOpenDocument()->GetViews();
    EXPECT_NE(std::find(views.begin(), views.end(), pane), views.end());

    RECT client;
    host->GetClientRect(&client);
    // The positions below hold only for a host higher than the strip; a lower one gives all its
    // height to the status pane.
    ASSERT_GT(client.bottom, ScaleToSystemDpi(150));
    const RECT status = RectIn(pane->m_hWnd, host->m_hWnd);
    // The strip has a fixed height, 150 at 96 DPI, and the outer splitter gets the rest: a client
    // height of 600 puts the strip at 450 to 600 and the splitter at 0 to 450, with no gap between
    // them.
    EXPECT_EQ(status.top, client.bottom - ScaleToSystemDpi(150));
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right - status.left, client.right);
    const RECT outer = RectIn(host->m_wndOuterSplitter.m_hWnd, host->m_hWnd);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.bottom, status.top);
}

TEST_F(WorkspaceTest, HostShorterThanTheStripGivesItAllToTheStatusPane) {
    RECT before = RectIn(host->m_hWnd, theApp.GetMainFrame()->m_wndSplitter.m_hWnd);
    // 120 is less than the strip's 150 at 96 DPI or more. SetWindowPos sends the size messages
    // before it returns, so the new layout can be read at once.
    host->SetWindowPos(nullptr, 0, 0, 500, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT status = RectIn(pane->m_hWnd, host->m_hWnd);
    RECT outer = RectIn(host->m_wndOuterSplitter.m_hWnd, host->m_hWnd);
    RECT client;
    host->GetClientRect(&client);
    EXPECT_EQ(status.top, 0);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(outer.bottom - outer.top, 0);
    // The timeline keeps its minimum height though the splitter has none.
    int current = 0, minimum = 0;
    host->m_wndOuterSplitter.GetRowInfo(1, current, minimum);
    EXPECT_EQ(current, ScaleToSystemDpi(140));
    host->SetWindowPos(nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bar between the browser and the timeline, dragged by the mouse: it stays where it is
// released, up to the browser's and the timeline's minimums, and the proportions stay when
// the window changes its size.
TEST_F(WorkspaceTest, TheBrowserTimelineBarStaysWhereItIsDropped) {
    CMainFrame* frame = theApp.GetMainFrame();
    RECT saved;
    frame->GetWindowRect(&saved);
    frame->SetWindowPos(nullptr, 0, 0, 1200, 770, SWP_NOZORDER | SWP_NOACTIVATE);
    CClampingSplitterWnd& outer = host->m_wndOuterSplitter;
    // Reads both row heights afresh at each call, because every drop and every window resize
    // changes them.
    const auto rows = [&] {
        std::pair<int, int> heights;
        int minimum = 0;
        outer.GetRowInfo(0, heights.first, minimum);
        outer.GetRowInfo(1, heights.second, minimum);
        return heights;
    };
    const int total = rows().first + rows().second;
    const int browserMinimum = ScaleToSystemDpi(180);
    const int timelineMinimum = ScaleToSystemDpi(140);
    ASSERT_GT(total, browserMinimum + timelineMinimum + 100);
    struct Case {
        const char* name;
        int dropAt;  // the browser row's height where the bar is let go
        int browser;
    };
    // With a total of 500 at 96 DPI, the drops at 190 and 310 stay where they are, the drop at 20
    // stops at the browser's 180, and the drop at 490 stops at 500 - 140 = 360.
    const Case cases[] = {
        {"up", total / 2 - 60, total / 2 - 60},
        {"as far up as it goes", 20, browserMinimum},
        {"as far down as it goes", total - 10, total - timelineMinimum},
        {"down", total / 2 + 60, total / 2 + 60},
    };
    for (const Case& c : cases) {
        // The grab point is read again for each case, as the last drop moved the bar. Grabbing and
        // releasing at the same offset of 3 inside the bar makes the row exactly dropAt high.
        const int grab = rows().first + 3;  // the middle of the bar
        outer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, grab));
        outer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, c.dropAt + 3));
        EXPECT_EQ(rows().first, c.browser) << c.name;
        EXPECT_EQ(rows().second, total - c.browser) << c.name;
        RECT timeline;
        ::GetClientRect(outer.GetPane(1, 0)->m_hWnd, &timeline);
        // The row heights are only the splitter's records; this checks that the timeline's window
        // was really resized to match.
        EXPECT_EQ(timeline.bottom, total - c.browser) << c.name;
    }
    // A lower window keeps the shares of the last drop.
    const double share = static_cast<double>(rows().first) / total;
    frame->SetWindowPos(nullptr, 0, 0, 1200, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    const int lower = rows().first + rows().second;
    EXPECT_LT(lower, total);
    // One pixel is allowed for rounding the share. If the last drop left 310 of 500 and the lower
    // window has 430, the exact share is 266.6 and the row can only be a whole number.
    EXPECT_NEAR(rows().first, share * lower, 1.0);

    // The drops replaced the ideal sizes, so these are set again for later tests. SetRowInfo only
    // stores the values; RecalcLayout at the end applies them even when the restored window size
    // happens to cause no layout.
    outer.SetRowInfo(0, ScaleToSystemDpi(360), browserMinimum);
    outer.SetRowInfo(1, ScaleToSystemDpi(220), timelineMinimum);
    frame->SetWindowPos(nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    outer.RecalcLayout();
}

TEST_F(WorkspaceTest, StatusTextShowsReadyWhenEmpty) {
    theApp.statusText.Empty();
    theApp.RefreshStatusPane();
    EXPECT_EQ(pane->GetShownStatusText(), L"Ready");
    // No refresh follows here: SetBusy itself must bring the new text to the pane.
    theApp.SetBusy(L"Creating snapshot...");
    EXPECT_EQ(pane->GetShownStatusText(), L"Creating snapshot...");
}

TEST_F(WorkspaceTest, LogLinesAreShownAsLoggedWithTheirLevelColours) {
    theApp.activityLog.clear();
    theApp.RefreshStatusPane();
    // An empty log is drawn as one placeholder line. It is gone once something is logged, so five
    // entries later give exactly five lines and not six.
    ASSERT_EQ(pane->GetShownLogLines().size(), 1u);
    EXPECT_EQ(pane->GetShownLogLines()[0].first, L"No activity yet.");

    // Logging repaints the pane at once, without a message loop turn.
    theApp.LogActivity(LogLevel::Info, L"Opened plan.");
    theApp.LogActivity(LogLevel::Success, L"Snapshot finished.");
    theApp.LogActivity(LogLevel::Warning, L"Careful & slow");
    theApp.LogActivity(LogLevel::Error, L"Snapshot failed.");
    // A level outside the enumeration must still be shown, in the colour of Info, which is why the
    // first and last expected colours are equal.
    theApp.LogActivity(static_cast<LogLevel>(9), L"Odd level.");
    const auto& shown = pane->GetShownLogLines();
    ASSERT_EQ(shown.size(), 5u);
    const COLORREF colours[] = {RGB(70, 78, 88), RGB(46, 125, 50), RGB(191, 125, 0), RGB(176, 32, 32), RGB(70, 78, 88)};
    for (size_t i = 0; i < 5; ++i) {
        const ActivityLogEntry& e = theApp.activityLog[i];
        EXPECT_EQ(shown[i].first, FormatString(L"[%s] %s", e.time.GetString(), e.message.GetString()));
        EXPECT_EQ(shown[i].second, colours[i]) << i;
    }
}

TEST_F(WorkspaceTest, FollowsTheNewestUntilScrolledAwayAndScrollsByLinesAndWheel) {
    theApp.activityLog.clear();
    for (int i = 0; i < 30; ++i) theApp.LogActivity(LogLevel::Info, FormatString(L"line %d", i));
    const int page = pane->GetPageLines();
    ASSERT_GE(page, 1);
    // The page must be clearly shorter than the 30 lines, or there would be nothing to scroll and
    // the wheel steps below would run into the top.
    ASSERT_LT(page, 25);
    auto firstShown = [&] { return pane->GetShownLogLines().front().first; };
    auto lineText = [&](int i) {
        const ActivityLogEntry& e = theApp.activityLog[static_cast<size_t>(i)];
        return FormatString(L"[%s] %s", e.time.GetString(), e.message.GetString());
    };
    EXPECT_TRUE(pane->IsFollowingNewest());
    EXPECT_EQ(firstShown(), lineText(30 - page));
    EXPECT_EQ(pane->GetShownLogLines().back().first, lineText(29));

    pane->SendMessage(WM_VSCROLL, SB_LINEUP);
    // Scrolling may leave the repaint pending. UpdateWindow carries it out at once, so the lines
    // read next are those after the scroll.
    pane->UpdateWindow();
    EXPECT_FALSE(pane->IsFollowingNewest());
    EXPECT_EQ(firstShown(), lineText(29 - page));
    theApp.LogActivity(LogLevel::Info, L"line 30");  // the view stays where the user put it
    EXPECT_EQ(firstShown(), lineText(29 - page));

    pane->SendMessage(WM_VSCROLL, SB_BOTTOM);
    pane->UpdateWindow();
    // There are 31 lines now, so with a page of 6 the last possible first line is 25.
    const int last = 31 - page;
    EXPECT_TRUE(pane->IsFollowingNewest());
    EXPECT_EQ(pane->GetFirstLine(), last);
    struct WheelCase { short delta; int expected; };
    // The steps build on each other: from 25, a delta of 60 goes up one line to 24, 360 goes up
    // three to 21, and -120 comes down one to 22. Half a notch still moves a whole line.
    for (const WheelCase& c : {WheelCase{60, last - 1}, WheelCase{360, last - 4}, WheelCase{-120, last - 3}}) {
        pane->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)));
        EXPECT_EQ(pane->GetFirstLine(), c.expected) << c.delta;
    }
    // Ten notches down are far more than the three lines left, so the position stops at the last
    // page, and reaching it by wheel turns following on again.
    pane->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1200)));
    EXPECT_EQ(pane->GetFirstLine(), last);
    EXPECT_TRUE(pane->IsFollowingNewest());
    pane->SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(pane->GetFirstLine(), 0);
    EXPECT_FALSE(pane->IsFollowingNewest());
}

// What the screen shows, not what a paint into a bitmap would: after the window grows, the
// moved status pane must repaint all of itself, not keep what its old place held.
TEST_F(WorkspaceTest, PanesRepaintWholeAfterTheWindowGrows) {
    CMainFrame* frame = theApp.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    RECT saved;
    frame->GetWindowRect(&saved);
    // An empty log: the lower half of the pane is background only.
    theApp.activityLog.clear();
    theApp.RefreshStatusPane();
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->SetWindowPos(HWND_TOP, 0, 0, 900, 560, SWP_NOACTIVATE);
    // The small layout must be fully painted before the window grows; otherwise a paint still
    // pending from it could hide a part that the growing itself fails to repaint.
    apptest::PumpUntil([&] { return !::GetUpdateRect(frame->m_hWnd, nullptr, FALSE); }, 5000);
    apptest::Pump(200);
    frame->SetWindowPos(nullptr, 0, 0, 1200, 780, SWP_NOZORDER | SWP_NOACTIVATE);

    HDC screen = ::GetDC(nullptr);
    auto paneShowsItsBackground = [&] {
        RECT client;
        pane->GetClientRect(&client);
        // Samples a grid over the lower half, every 10 pixels down and 24 across, keeping clear of
        // the edges. One pixel of another colour is enough to fail.
        for (int y = client.bottom / 2; y < client.bottom - 4; y += 10) {
            for (int x = 8; x < client.right - 8; x += 24) {
                POINT p{x, y};
                ::ClientToScreen(pane->m_hWnd, &p);
                if (::GetPixel(screen, p.x, p.y) != RGB(246, 248, 251)) return false;
            }
        }
        return true;
    };
    // Painting arrives through messages, so the check is repeated while they are pumped, for up to
    // 3 seconds. The result is kept until the screen DC is released and the window has its old
    // size again.
    const bool repainted = apptest::PumpUntil(paneShowsItsBackground, 3000);
    ::ReleaseDC(nullptr, screen);
    frame->SetWindowPos(nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(repainted);
}

TEST_F(WorkspaceTest, ProgressBarShowsPercentMarqueeOrNothing) {
    RECT client;
    pane->GetClientRect(&client);
    const RECT bar = CStatusPaneView::ProgressBarRect(client);
    const int y = (bar.top + bar.bottom) / 2;
    // The frame is one pixel wide on each side. For a bar from 10 to 112 the inside starts at 11
    // and is 100 wide, and the samples near its ends are at 12 and 109.
    const int innerLeft = bar.left + 1;
    const int innerWidth = bar.right - bar.left - 2;
    const int nearLeft = innerLeft + 1;
    const int nearRight = bar.right - 3;
    const COLORREF fill = RGB(61, 142, 88), background = RGB(227, 232, 238), track = RGB(198, 223, 206);
    struct Case { const char* name; bool busy; int percent; COLORREF left; COLORREF right; };
    // The first case has a percent of 40 that must be ignored because nothing is busy. A percent
    // of 150 is held to a full bar.
    const Case cases[] = {
        {"not busy: frame and background only", false, 40, background, background},
        {"percent 0: empty inner bar", true, 0, background, background},
        {"percent 150: full bar", true, 150, fill, fill},
        {"percent 50: half", true, 50, fill, background},
    };
    for (const Case& c : cases) {
        theApp.busy = c.busy;
        theApp.busyPercent = c.percent;
        EXPECT_EQ(PaintAndSample(nearLeft, y), c.left) << c.name;
        EXPECT_EQ(PaintAndSample(nearRight, y), c.right) << c.name;
    }
    theApp.busy = true;
    theApp.busyPercent = 50;
    // At 50 percent of an inside from 11 to 110, pixel 60 is filled and 62 is not. Pixel 61, on
    // the boundary itself, is left unchecked.
    EXPECT_EQ(PaintAndSample(innerLeft + innerWidth / 2 - 1, y), fill);
    EXPECT_EQ(PaintAndSample(innerLeft + innerWidth / 2 + 1, y), background);
    EXPECT_EQ(PaintAndSample(bar.left, y), RGB(202, 208, 216));  // the bar's frame

    // Busy without a percent: the marquee track, and the timer runs until the busy flag clears.
    theApp.busyPercent = -1;
    EXPECT_EQ(PaintAndSample(nearRight, y), track);
    EXPECT_TRUE(pane->IsMarqueeTimerRunning());
    // An empty status ends the busy state and stops the timer within the call; no message is
    // pumped before the checks.
    theApp.SetStatus(CString(), LogLevel::Info);
    EXPECT_FALSE(theApp.busy);
    EXPECT_FALSE(pane->IsMarqueeTimerRunning());
}

}  // namespace
