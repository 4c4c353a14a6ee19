// The markdown control as a window: created in code it takes over the static's style and
// makes its scroll bar; what it paints (table header and grid, quote bar, code, rule,
// nothing for an empty text), and scrolling by scroll bar, thumb and wheel through a topic
// of thousands of lines.
#include <gtest/gtest.h>

#include <windows.h>

#include "controls/MarkdownTextCtrl.h"
#include "tests/controls/ControlsFixture.h"
#include "views/DrawingHelpers.h"

using namespace controlstest;

namespace {

class MarkdownControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(700, 500));
        ASSERT_TRUE(view.Create(L"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 400}, &host, 1003));
        ASSERT_TRUE(PumpUntil([&] { return view.GetScrollBar().GetSafeHwnd() != nullptr; }));
        view.SetTextColor(RGB(0, 0, 0));
        view.SetBackgroundColor(RGB(255, 255, 255));
        view.SetBaseFontSize(15);
    }
    // Renders the control (which lays the text out first) and returns the picture.
    ClientPicture Render() { return RenderClient(view.m_hWnd); }
    // Top of line index at the current scroll position.
    int LineTop(size_t index) const {
        int y = S(10) - view.GetScrollPosition();
        for (size_t i = 0; i < index; ++i) y += view.GetLines()[i].height;
        return y;
    }
    void Scroll(UINT code, int position = 0) {
        view.SendMessage(WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                         reinterpret_cast<LPARAM>(view.GetScrollBar().m_hWnd));
    }
    void Wheel(int delta) { view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0); }
    static int S(int value) { return ScaleByScreenDpi(value); }
    // The bar's own visibility (the test host itself is never shown).
    bool BarShown() const { return (::GetWindowLongPtrW(view.GetScrollBar().m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

    CommandHost host;
    mutable CMarkdownTextCtrl view;
};

TEST_F(MarkdownControlTest, CreatedInCodeItDropsTheStaticTypeAndMakesItsScrollBar) {
    EXPECT_EQ(view.GetStyle() & SS_TYPEMASK, 0u);
    EXPECT_TRUE(view.GetStyle() & SS_NOTIFY);
    HWND bar = view.GetScrollBar().m_hWnd;
    EXPECT_EQ(::GetParent(bar), view.m_hWnd);
    EXPECT_EQ(::GetDlgCtrlID(bar), 1);
    RECT r;
    ::GetWindowRect(bar, &r);
    ::MapWindowPoints(nullptr, view.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.right, 600);  // along the right edge, as tall as the control
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 400);
}

TEST_F(MarkdownControlTest, PaintsTableGridQuoteBarCodeAndRule) {
    CString quote = L"> ";
    for (int i = 0; i < 60; ++i) quote += L"quoted ";
    view.SetMarkdownText(L"| Name | Size | When |\n|---|:-:|--:|\n| a | 1 | x |\n| b | 2 | y |\n\n" + quote +
                         L"\n\n`code` here\n\n---\n");
    ClientPicture picture = Render();
    const auto& lines = view.GetLines();
    ASSERT_GE(lines.size(), 10u);
    ASSERT_TRUE(lines[0].isHeaderRow);

    // Header: filled, a top line, and one vertical line at each edge of its three columns.
    const int x0 = S(14);
    const int y0 = LineTop(0);
    const int h = lines[0].height;
    EXPECT_EQ(picture.At(x0 + 2, y0 + 2), kMarkdownHeaderFill);
    EXPECT_EQ(picture.At(x0 + 1, y0), kMarkdownRuleColor);
    int edge = x0;
    std::vector<int> edges = {x0};
    for (int w : lines[0].columnWidths) edges.push_back(edge += w);
    ASSERT_EQ(edges.size(), 4u);
    for (int e : edges) {
        EXPECT_EQ(picture.At(e, y0 + h / 2), kMarkdownRuleColor) << e;
        EXPECT_NE(picture.At(e + 2, y0 + h / 2), kMarkdownRuleColor) << e;
    }
    EXPECT_EQ(picture.At(edges[3] - 1, y0 + h), kMarkdownRuleColor);  // the line below the header
    // A body row has no fill; the last one closes the grid.
    const int y2 = LineTop(2);
    EXPECT_EQ(picture.At(x0 + 2, y2 + 2), RGB(255, 255, 255));
    EXPECT_EQ(picture.At(x0 + 2, y2 + lines[2].height), kMarkdownRuleColor);

    // The quote wraps over several lines and shows one continuous bar.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].isQuote) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GE(last - first, 2u);
    const int barX = S(14) + S(2) + 1;
    const RECT bar = {barX, LineTop(first) + S(1), barX + 1, LineTop(last) + lines[last].height - S(1)};
    EXPECT_TRUE(picture.AllOf(bar, kMarkdownQuoteBar));
    EXPECT_NE(picture.At(barX, bar.top - 1), kMarkdownQuoteBar);

    // The code run is drawn in the code colour, the rest in the text colour: on this white
    // ground a deep blue, on a dark one (the diff header's) the light blue.
    size_t code = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].segments.empty() && lines[i].segments[0].code) code = i;
    ASSERT_NE(code, 0u);
    const RECT codeLine = {S(14), LineTop(code), 600 - 20, LineTop(code) + lines[code].height};
    EXPECT_GT(picture.CountOf(codeLine, kMarkdownCodeColorOnLight), 5);
    EXPECT_EQ(picture.CountOf(codeLine, kMarkdownCodeColor), 0);
    EXPECT_GT(picture.CountOf(codeLine, RGB(0, 0, 0)), 5);
    view.SetBackgroundColor(RGB(32, 32, 32));
    view.SetTextColor(RGB(255, 232, 160));
    const ClientPicture dark = Render();
    EXPECT_GT(dark.CountOf(codeLine, kMarkdownCodeColor), 5);
    EXPECT_GT(dark.CountOf(codeLine, RGB(255, 232, 160)), 5);
    view.SetBackgroundColor(RGB(255, 255, 255));
    view.SetTextColor(RGB(0, 0, 0));

    // The rule: a line across the text area in the rule colour.
    const size_t rule = lines.size() - 2;
    ASSERT_TRUE(lines[rule].isRule);
    const int ry = LineTop(rule) + lines[rule].height / 2;
    EXPECT_TRUE(picture.AllOf(RECT{S(14), ry, 600 - ::GetSystemMetrics(SM_CXVSCROLL) - S(10), ry + 1}, kMarkdownRuleColor));
}

TEST_F(MarkdownControlTest, WideTableKeepsItsRightGridLineVisible) {
    const CString wide(L'w', 200);
    view.SetMarkdownText(L"| A | B |\n|---|---|\n| " + wide + L" | " + wide + L" |");
    ClientPicture picture = Render();
    const auto& header = view.GetLines()[0];
    int right = S(14);
    for (int w : header.columnWidths) right += w;
    EXPECT_LT(right, 600 - ::GetSystemMetrics(SM_CXVSCROLL) - S(10));
    EXPECT_EQ(picture.At(right, LineTop(0) + header.height / 2), kMarkdownRuleColor);
}

TEST_F(MarkdownControlTest, RunsOfTwoStylesMeetWithoutAGap) {
    // A long plain run and then a bold one: the bold word starts where the plain text was
    // measured to end, so the plain text must reach there too, or a gap opens before it.
    const CString plain = L"The diff window follows the file you select while it is open, and ";
    view.SetMarkdownText(plain + L"**Save** writes the diff.");
    ClientPicture picture = Render();
    ASSERT_EQ(view.GetLines().size(), 1u);
    HDC dc = ::GetDC(view.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, view.GetFont(MarkdownFont::Normal));
    SIZE run = {}, space = {};
    ::GetTextExtentPoint32W(dc, plain.GetString(), plain.GetLength(), &run);
    ::GetTextExtentPoint32W(dc, L" ", 1, &space);
    ::SelectObject(dc, old);
    ::ReleaseDC(view.m_hWnd, dc);

    const int top = LineTop(0);
    const int bottom = top + view.GetLines()[0].height;
    const auto inked = [&](int x) {
        for (int y = top; y < bottom; ++y)
            if (picture.At(x, y) != RGB(255, 255, 255)) return true;
        return false;
    };
    const int boldStart = S(14) + run.cx;
    int plainEnd = boldStart - 1;
    while (plainEnd > S(14) && !inked(plainEnd)) --plainEnd;
    int boldInk = boldStart;
    while (boldInk < picture.width && !inked(boldInk)) ++boldInk;
    EXPECT_GE(plainEnd, boldStart - space.cx - 3) << "the plain text ends short of its measured width";
    EXPECT_LE(boldInk - plainEnd, space.cx + 4) << "more than a space between the two runs";
}

TEST_F(MarkdownControlTest, EmptyTextDrawsNothingAndHidesTheScrollBar) {
    view.SetMarkdownText(L"");
    ClientPicture picture = Render();
    EXPECT_TRUE(picture.AllOf(RECT{0, 0, picture.width, picture.height}, RGB(255, 255, 255)));
    EXPECT_FALSE(BarShown());
    EXPECT_TRUE(view.GetLines().empty());
    EXPECT_EQ(view.GetContentHeight(), 0);
}

TEST_F(MarkdownControlTest, ScrollsByBarThumbAndWheelThroughALongTopic) {
    CString text;
    for (int i = 0; i < 6000; ++i) text.AppendFormat(L"Line %d of a long topic\n", i);
    view.SetMarkdownText(text);
    Render();
    const int line = view.GetLineHeight();
    ASSERT_GT(line, 0);
    const int page = 400;
    const int max = view.GetContentHeight() - page;
    ASSERT_GT(max, 100000);  // far beyond the 16 bits a scroll message carries
    EXPECT_TRUE(BarShown());

    struct Step {
        const char* name;
        std::function<void()> act;
        int expected;
    };
    const std::vector<Step> steps = {
        {"bottom", [&] { Scroll(SB_BOTTOM); }, max},
        {"no line past the bottom", [&] { Scroll(SB_LINEDOWN); }, max},
        {"line up", [&] { Scroll(SB_LINEUP); }, max - line},
        {"page up", [&] { Scroll(SB_PAGEUP); }, max - line - page},
        {"top", [&] { Scroll(SB_TOP); }, 0},
        {"no line above the top", [&] { Scroll(SB_LINEUP); }, 0},
        {"page down", [&] { Scroll(SB_PAGEDOWN); }, page},
        {"wheel down one notch: three lines", [&] { Wheel(-120); }, page + 3 * line},
        {"wheel up two notches: six lines", [&] { Wheel(240); }, page - 3 * line},
        {"half a notch scrolls nothing", [&] { Wheel(-60); }, page - 3 * line},
        {"thumb dragged far down", [&] {
             view.GetScrollBar().SetScrollPos(100000);
             Scroll(SB_THUMBTRACK, 100000);  // the message itself carries 100000 & 0xFFFF
         }, 100000},
        {"thumb released", [&] {
             view.GetScrollBar().SetScrollPos(90000);
             Scroll(SB_THUMBPOSITION, 90000);
         }, 90000},
        {"end of scroll leaves it", [&] { Scroll(SB_ENDSCROLL); }, 90000},
        {"a taller page keeps the last line at the bottom", [&] {
             Scroll(SB_BOTTOM);
             view.MoveWindow(0, 0, 600, page + 50);
             Render();
         }, max - 50},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(view.GetScrollPosition(), step.expected) << step.name;
        EXPECT_EQ(view.GetScrollBar().GetScrollPos(), step.expected) << step.name;
    }

    // A text that fits hides the bar and starts at the top.
    view.SetMarkdownText(L"# Short\n\nOne line.");
    Render();
    EXPECT_EQ(view.GetScrollPosition(), 0);
    EXPECT_FALSE(BarShown());
    Wheel(-120);
    EXPECT_EQ(view.GetScrollPosition(), 0);
}

}  // namespace
