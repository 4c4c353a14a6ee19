// The toolbar host: the layout of every item kind at two DPIs, group toggles and narrow
// bars; clicks, double clicks and presses released elsewhere as the owner sees them;
// command states from update handlers and where they come from; tooltips; icon lookup; and
// the painted faces checked pixel by pixel.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <vector>

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "controls/ToolbarHostWnd.h"
#include "framework/FwWnd.h"
#include "tests/controls/ControlsFixture.h"

using namespace controlstest;

namespace {

// Fields not set here keep the defaults of ToolbarItemSpec, so a test changes just what it is
// about.
ToolbarItemSpec Button(int id, const wchar_t* icon = L"", ToolbarDisplayMode mode = ToolbarDisplayMode::IconOnly) {
    ToolbarItemSpec source;
    source.kind = ToolbarItemKind::Button;
    source.button.commandId = id;
    source.button.iconName = icon;
    source.button.displayMode = mode;
    return source;
}

ToolbarItemSpec Separator(int width) {
    ToolbarItemSpec source;
    source.kind = ToolbarItemKind::Separator;
    source.separatorWidth = width;
    return source;
}

ToolbarItemSpec Label(const wchar_t* text, int minWidth = 0) {
    ToolbarItemSpec source;
    source.kind = ToolbarItemKind::Label;
    source.labelText = text;
    source.labelMinWidth = minWidth;
    return source;
}

// With ids empty the group is the next groupCount items; with ids given it is the buttons carrying
// those command ids.
ToolbarItemSpec Toggle(int id, const wchar_t* icon, int groupCount, std::vector<UINT> ids = {}, bool expanded = true) {
    ToolbarItemSpec source;
    source.kind = ToolbarItemKind::GroupToggle;
    source.toggle.commandId = id;
    source.toggle.iconName = icon;
    source.toggle.groupCount = groupCount;
    source.toggle.groupCommandIds = std::move(ids);
    source.toggle.expanded = expanded;
    return source;
}

std::vector<ToolbarRuntimeItem> Runtime(const std::vector<ToolbarItemSpec>& itemSources) {
    std::vector<ToolbarRuntimeItem> items;
    for (const ToolbarItemSpec& source : itemSources) items.push_back(MakeToolbarRuntimeItem(source));
    return items;
}

// Text is 6 pixels a character at 96 DPI; an item whose icon name is not empty has a square
// icon of the asked height.
ToolbarMeasurer FakeMeasurer(const std::vector<ToolbarRuntimeItem>& items, int dpi) {
    ToolbarMeasurer m;
    // "Plans" measures 30 at 96 DPI and 45 at 144, so expected widths don't depend on installed
    // fonts.
    m.textWidth = [dpi](const CString& text) { return ::MulDiv(6 * text.GetLength(), dpi, 96); };
    // Holds the items by reference: the vector passed in must outlive the measurer, and must be
    // the one being laid out, so that the index names the same item.
    m.iconSize = [&items](size_t index, int height) {
        return items[index].IconName().IsEmpty() ? SIZE{0, 0} : SIZE{height, height};
    };
    return m;
}

std::vector<RECT> Rects(const std::vector<ToolbarRuntimeItem>& items) {
    std::vector<RECT> rects;
    for (const ToolbarRuntimeItem& item : items) rects.push_back(item.rect);
    return rects;
}

// RECT has no comparison of its own. The tests use this inside EXPECT_TRUE and, where it helps,
// print the four edges themselves.
bool operator==(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

// Besides one item of each kind this holds the edge cases: a button without an icon, a label with
// only a minimum width, a separator of width 0, and an icon-and-caption button whose caption is
// empty.
std::vector<ToolbarItemSpec> EveryKind() {
    ToolbarItemSpec fixed = Button(7, L"i", ToolbarDisplayMode::FixedWidth);
    fixed.button.fixedWidth = 60;
    ToolbarItemSpec captioned = Button(8, L"i", ToolbarDisplayMode::IconAndCaption);
    captioned.button.caption = L"Edit";
    return {Button(1, L"i"), Separator(10), Button(2), Label(L"Plans"), Label(L"", 50), Toggle(5, L"i", 0),
            fixed, captioned, Separator(0), Button(9, L"i", ToolbarDisplayMode::IconAndCaption)};
}

TEST(ToolbarLayout, PlacesEveryItemKindAtTwoDpis) {
    struct Case {
        int dpi;
        RECT client;
        std::vector<RECT> expected;
    };
    // At 96 DPI an item is 26 high, which leaves a 20 high icon; with 8 on each side the first
    // button is 36 wide, from 8 to 44. The next item starts 2 further on, at 46, but nothing is
    // added after a separator: 56 follows 56. "Plans" takes 30 + 12 = 42. The empty caption gives
    // the last button the plain 36. At 144 DPI these widths and gaps are one and a half times as
    // large.
    const std::vector<Case> cases = {
        {96, {0, 0, 500, 36},
         {{8, 5, 44, 31}, {46, 5, 56, 31}, {56, 5, 84, 31}, {86, 5, 128, 31}, {130, 5, 180, 31}, {182, 5, 232, 31},
          {234, 5, 294, 31}, {296, 5, 362, 31}, {364, 5, 364, 31}, {364, 5, 400, 31}}},
        {144, {0, 0, 700, 54},
         {{12, 7, 66, 46}, {69, 7, 84, 46}, {84, 7, 126, 46}, {129, 7, 192, 46}, {195, 7, 270, 46}, {273, 7, 348, 46},
          {351, 7, 441, 46}, {444, 7, 543, 46}, {546, 7, 546, 46}, {546, 7, 600, 46}}},
    };
    for (const Case& c : cases) {
        std::vector<ToolbarRuntimeItem> items = Runtime(EveryKind());
        // The 8 is the side margin at 96 DPI. It is scaled too: the first item starts at 12 at 144
        // DPI.
        LayoutToolbarItems(items, c.client, c.dpi, 8, FakeMeasurer(items, c.dpi));
        const std::vector<RECT> got = Rects(items);
        // Stops the test on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i]) << "dpi " << c.dpi << " item " << i << ": " << got[i].left << ","
                                                 << got[i].top << "," << got[i].right << "," << got[i].bottom;
    }
}

TEST(ToolbarLayout, NarrowBarHidesWhatDoesNotFitButShowsLaterNarrowItems) {
    // It would run from 46 to 146, past the 112 that a bar 120 wide leaves before its right
    // margin.
    ToolbarItemSpec wide = Button(2, L"i", ToolbarDisplayMode::FixedWidth);
    wide.button.fixedWidth = 100;
    std::vector<ToolbarRuntimeItem> items = Runtime({Button(1, L"i"), wide, Button(3), Label(L"Much too long a label")});
    // A hidden item takes neither width nor gap, so the third button gets the place the wide one
    // would have had. The label needs 21 * 6 + 12 = 138 and is hidden as well.
    LayoutToolbarItems(items, RECT{0, 0, 120, 36}, 96, 8, FakeMeasurer(items, 96));
    EXPECT_TRUE(items[0].rect == (RECT{8, 5, 44, 31}));
    EXPECT_TRUE(::IsRectEmpty(&items[1].rect));
    EXPECT_TRUE(items[2].rect == (RECT{46, 5, 74, 31}));  // 74 + 8 is still inside 120
    EXPECT_TRUE(::IsRectEmpty(&items[3].rect));
    // The result is the item's index, 2, and not its command id, 3.
    EXPECT_EQ(HitTestToolbarItems(items, POINT{50, 10}), 2);
    EXPECT_EQ(HitTestToolbarItems(items, POINT{45, 10}), -1);  // the gap between two buttons
}

TEST(ToolbarLayout, CollapsedTogglesHideTheirGroupByCountOrByCommandIds) {
    struct Case {
        const char* name;
        std::vector<ToolbarItemSpec> itemSources;
        std::vector<bool> shown;
    };
    // These two are hidden by their own flags, with no toggle in the list, to keep that cause
    // apart from collapsing.
    ToolbarItemSpec hiddenButton = Button(12);
    hiddenButton.button.visible = false;
    ToolbarItemSpec hiddenLabel = Label(L"x");
    hiddenLabel.labelShown = false;
    // A count takes in separators as well as buttons, and only items after the toggle. Ids reach
    // both buttons numbered 12, one before the toggle and one after it, while the count of 3 is
    // ignored: button 13 stays. The 0 in the list matches nothing, so the button without a command
    // id stays too.
    const std::vector<Case> cases = {
        {"expanded hides nothing", {Toggle(1, L"", 2), Button(11), Button(12), Button(13)}, {true, true, true, true}},
        {"collapsed hides the next two", {Toggle(1, L"", 2, {}, false), Button(11), Separator(8), Button(13)},
         {true, false, false, true}},
        {"count past the end stops at the last item", {Button(11), Toggle(1, L"", 5, {}, false), Button(12)},
         {true, true, false}},
        {"ids hide those buttons wherever they are", {Button(12), Toggle(1, L"", 3, {12, 0}, false), Button(13), Button(12), Button(0)},
         {false, true, true, false, true}},
        {"own flags", {hiddenButton, hiddenLabel, Separator(4)}, {false, false, true}},
    };
    for (const Case& c : cases) {
        std::vector<ToolbarRuntimeItem> items = Runtime(c.itemSources);
        // 800 is wide enough for each case, so an empty rectangle here means hidden and not out of
        // room.
        LayoutToolbarItems(items, RECT{0, 0, 800, 36}, 96, 8, FakeMeasurer(items, 96));
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(!::IsRectEmpty(&items[i].rect), c.shown[i]) << c.name << " item " << i;
    }
}

// Title and text are filled in separately: each keeps its own source text if there is one and
// otherwise falls back on the string resource. The caption is a last resort for the title alone.
TEST(ToolbarTooltip, TextsComeFromTheSpecThenTheStringResourceThenTheCaption) {
    struct Case {
        const char* name;
        const wchar_t* title;
        const wchar_t* text;
        const wchar_t* caption;
        int id;
        const wchar_t* resource;
        const wchar_t* wantTitle;
        const wchar_t* wantText;
    };
    // In a resource string the part before the line break is the text and the part after it the
    // title. Cleaning differs between the two: the title becomes one line, with its break turned
    // into a space, while the text keeps the break as a bare \n and loses the spaces and \r around
    // it.
    const std::vector<Case> cases = {
        {"source texts win", L"Title", L"Body", L"", 5, L"Prompt\nTip", L"Title", L"Body"},
        {"prompt and tip", L"", L"", L"", 5, L"Create a snapshot now\nSnapshot", L"Snapshot", L"Create a snapshot now"},
        {"only the title missing", L"", L"Body", L"", 5, L"Prompt\nTip", L"Tip", L"Body"},
        {"no line break: both", L"", L"", L"", 5, L"Tervane", L"Tervane", L"Tervane"},
        {"no string: the caption titles", L"", L"", L"Edit", 6, L"", L"Edit", L""},
        {"id 0 loads nothing", L"", L"", L"", 0, L"Prompt\nTip", L"", L""},
        {"line ends cleaned", L" Two\r\nlines ", L" a\r\nb \r", L"", 5, L"", L"Two lines", L"a\nb"},
    };
    for (const Case& c : cases) {
        ToolbarItemSpec source = Button(c.id);
        source.button.tooltipTitle = c.title;
        source.button.tooltipText = c.text;
        source.button.caption = c.caption;
        ToolbarRuntimeItem item = MakeToolbarRuntimeItem(source);
        // Remembers which ids the loader is asked for, to show that a button looks up only its own
        // string.
        std::vector<UINT> asked;
        ResolveToolbarTooltip(item, [&](UINT id) {
            asked.push_back(id);
            return CString(c.resource);
        });
        EXPECT_EQ(item.tooltipTitle, CString(c.wantTitle)) << c.name;
        EXPECT_EQ(item.tooltipText, CString(c.wantText)) << c.name;
        // Passes when nothing was loaded. For id 0 it is the empty texts above that show the
        // loader's string was not used.
        for (UINT id : asked) EXPECT_EQ(id, static_cast<UINT>(c.id)) << c.name;
    }
}

TEST(ToolbarIcons, EveryIconTheWindowsNameIsShippedBesideTheProgram) {
    // The folder is that of the running test program, so the icons have to be copied beside it
    // before this test can pass.
    const CString folder = AfxGetModuleFolder() + L"\\resources\\";
    for (const wchar_t* name : {L"zoomall", L"first", L"prev", L"next", L"last", L"scale", L"compare1", L"compare2", L"diff",
                                L"editname", L"help", L"diff_previous", L"diff_current", L"savediff", L"add_snapshot",
                                L"edit", L"delete", L"backupnow", L"schedule", L"play", L"pause", L"stop"}) {
        Gdiplus::Bitmap icon((folder + name + L".png").GetString());
        // GDI+ reports a missing or unreadable file through the status, not by an exception; the
        // size and pixel checks below mean nothing without it.
        ASSERT_EQ(icon.GetLastStatus(), Gdiplus::Ok) << name;
        EXPECT_EQ(icon.GetWidth(), icon.GetHeight()) << name;
        EXPECT_GE(icon.GetHeight(), 48u) << "sharp at 144 DPI: " << name;
        Gdiplus::Color corner;
        icon.GetPixel(0, 0, &corner);
        // The top left pixel stands for the whole ground: alpha 0 there shows that the icon has no
        // filled background.
        EXPECT_EQ(corner.GetA(), 0) << "drawn on a transparent ground: " << name;
    }
}

// ---- The toolbar window ---------------------------------------------------------------------

class ToolbarWindowTest : public ::testing::Test {
protected:
    // The host comes before the toolbar because it is the toolbar's parent. The icon file and the
    // folder are in place before a test calls SetItems, so "black" can be found at once.
    void SetUp() override {
        ASSERT_TRUE(WriteSolidPng(icons / L"black.png", 20, 20, 0xFF000000));
        ASSERT_TRUE(host.CreateHost(700, 200));
        ASSERT_TRUE(toolbar.Create(&host, 2001));
        toolbar.SetResourceFolder(icons.Path());
    }
    // Call this after SetItems and before Center or Click, which need the item rectangles.
    // GetHeight is in 96 DPI units: 36 would become 54 pixels at 144 DPI.
    void Place(int width = 600) {
        const int height = ::MulDiv(toolbar.GetHeight(), toolbar.GetWindowDpi(), 96);
        toolbar.MoveWindow(0, 0, width, height);
    }
    // Only for an item that is shown; a hidden one has an empty rectangle with no point to hit.
    POINT Center(int index) const {
        const RECT& r = toolbar.GetItems()[static_cast<size_t>(index)].rect;
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // SendMessage returns after the toolbar has handled the message, so a test can check the
    // result on the next line. Each message except the button-up carries MK_LBUTTON, a mouse move
    // too.
    void Send(UINT message, POINT p) { toolbar.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
    void Click(int index) {
        Send(WM_LBUTTONDOWN, Center(index));
        Send(WM_LBUTTONUP, Center(index));
    }
    int S(int value) const { return ::MulDiv(value, toolbar.GetWindowDpi(), 96); }

    // Members are destroyed in reverse order: the toolbar goes before its parent window, and the
    // icon folder is removed last.
    TempFolder icons;
    CommandHost host;
    CToolbarHostWnd toolbar;
};

// A press marks the item and a release ends the press wherever it happens. The command is sent
// only if the release is over the marked item and that item is enabled and has a command id.
TEST_F(ToolbarWindowTest, ClicksReachTheOwnerOnlyWhenPressAndReleaseMeetOneEnabledButton) {
    host.states[103] = {false, 0};
    toolbar.SetItems({Button(101, L"black"), Button(102, L"black"), Button(103, L"black"), Button(0, L"black")});
    Place();

    Click(0);
    ASSERT_EQ(host.commands.size(), 1u);
    // A button click has the notification code 0 and the toolbar's own handle as sender.
    EXPECT_EQ(host.commands[0].id, 101u);
    EXPECT_EQ(host.commands[0].code, 0u);
    EXPECT_EQ(host.commands[0].from, toolbar.m_hWnd);

    Send(WM_LBUTTONDOWN, Center(0));  // pressed on one, released on another
    EXPECT_EQ(toolbar.GetPressedItem(), 0);
    Send(WM_LBUTTONUP, Center(1));
    // The press is over although no command was sent, so a later release can't complete it.
    EXPECT_EQ(toolbar.GetPressedItem(), -1);
    Click(2);  // disabled by its handler
    Click(3);  // no command id
    // Still the one command from the first click: the crossed, disabled and id-less clicks added
    // none.
    EXPECT_EQ(host.commands.size(), 1u);

    // A quick second click arrives as a double click: it counts as a press of its own.
    Send(WM_LBUTTONDOWN, Center(1));
    Send(WM_LBUTTONUP, Center(1));
    // Windows sends this in place of the second WM_LBUTTONDOWN. A toolbar that ignored it would
    // lose every other click of a fast series.
    Send(WM_LBUTTONDBLCLK, Center(1));
    Send(WM_LBUTTONUP, Center(1));
    // One from the first click of the test and two from this pair.
    ASSERT_EQ(host.commands.size(), 3u);
    EXPECT_EQ(host.commands[1].id, 102u);
    EXPECT_EQ(host.commands[2].id, 102u);
}

TEST_F(ToolbarWindowTest, GroupToggleFlipsHidesItsGroupAndSendsItsOwnId) {
    toolbar.SetItems({Toggle(200, L"black", 2), Button(201, L"black"), Button(202, L"black"), Button(203, L"black")});
    Place();
    // A copy, because the click lays the items out again and changes the rectangle in place.
    const RECT lastBefore = toolbar.GetItems()[3].rect;
    Click(0);
    // The toggle flips itself and also reports to the owner, which can then react to the new
    // state.
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0].id, 200u);
    EXPECT_FALSE(toolbar.GetItems()[0].expanded);
    EXPECT_TRUE(::IsRectEmpty(&toolbar.GetItems()[1].rect));
    EXPECT_TRUE(::IsRectEmpty(&toolbar.GetItems()[2].rect));
    EXPECT_LT(toolbar.GetItems()[3].rect.left, lastBefore.left);  // moved up into the gap
    // The second click opens the group again, so the items it hid were kept in the list and not
    // removed.
    Click(0);
    EXPECT_TRUE(toolbar.GetItems()[0].expanded);
    EXPECT_FALSE(::IsRectEmpty(&toolbar.GetItems()[1].rect));
}

TEST_F(ToolbarWindowTest, StatesComeFromUpdateHandlers) {
    host.states[301] = {true, 1};
    host.states[302] = {false, 0};
    // Id 0 has no command to ask about. The item keeps its disabled flag from the spec, but its
    // checked flag is not shown.
    ToolbarItemSpec noId = Button(0);
    noId.button.enabled = false;
    noId.button.checked = true;
    // The host has no entry for 304, so the query finds no handler and the item ends up unchecked
    // in spite of its spec.
    ToolbarItemSpec initiallyChecked = Button(304);
    initiallyChecked.button.checked = true;
    host.states[305] = {true, 1};
    toolbar.SetItems({Button(301), Button(302), noId, initiallyChecked, Toggle(305, L"", 0)});
    Place();
    // A reference, so the checks after the idle update below read the new states through it.
    const auto& items = toolbar.GetItems();
    EXPECT_TRUE(items[0].enabled && items[0].checked);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled);  // the item's own state; never checked
    EXPECT_FALSE(items[2].checked);
    EXPECT_TRUE(items[3].enabled);  // no handler: enabled and unchecked
    EXPECT_FALSE(items[3].checked);
    EXPECT_TRUE(items[4].enabled);  // a toggle has no checked state
    EXPECT_FALSE(items[4].checked);

    // Changing the table alone does not reach the toolbar; the call below makes it ask the
    // handlers again.
    host.states[302] = {true, 1};
    toolbar.OnIdleUpdateCmdUI(nullptr);  // what the idle loop does for every frame's windows
    EXPECT_TRUE(items[1].enabled && items[1].checked);
}

TEST(ToolbarRouting, ClicksGoToTheOwnerWhileStatesComeFromTheFrame) {
    auto* frame = new StateFrame;  // a frame deletes itself when its window goes
    const RECT rect = {10, 10, 600, 200};
    ASSERT_TRUE(frame->CreateEx(0, nullptr, L"Routing frame", WS_OVERLAPPEDWINDOW, rect, nullptr, 0));
    // The owner and the frame are given opposite answers for 401, so the enabled state shows which
    // of them was asked. 402 is known to the frame alone, yet its click must arrive at the owner.
    CommandHost owner;
    ASSERT_TRUE(owner.CreateHost(100, 100));
    owner.states[401] = {true, 0};
    frame->states[401] = {false, 0};
    frame->states[402] = {true, 1};
    {
        // The toolbar lives in its own block so that it is destroyed before the frame that is its
        // parent.
        CToolbarHostWnd toolbar;
        ASSERT_TRUE(toolbar.Create(frame, 59664));
        toolbar.SetOwner(&owner);
        toolbar.SetItems({Button(401), Button(402)});
        toolbar.MoveWindow(0, 0, 400, 36);
        EXPECT_FALSE(toolbar.GetItems()[0].enabled);
        EXPECT_TRUE(toolbar.GetItems()[1].checked);
        const RECT& r = toolbar.GetItems()[1].rect;
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        toolbar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        toolbar.SendMessage(WM_LBUTTONUP, 0, at);
        ASSERT_EQ(owner.commands.size(), 1u);
        EXPECT_EQ(owner.commands[0].id, 402u);
        // The frame records what it receives, so an empty list shows that the click was not sent
        // to both windows.
        EXPECT_TRUE(frame->commands.empty());
    }
    frame->DestroyWindow();
}

TEST_F(ToolbarWindowTest, TooltipIsOneOwnedPopupAnsweringForShownButtons) {
    ToolbarItemSpec help = Button(501, L"black");
    help.button.tooltipTitle = L"Help";
    help.button.tooltipText = L"Open help for the timeline view.";
    ToolbarItemSpec untitled = Button(502, L"black");
    untitled.button.tooltipText = L"Straße";
    ToolbarItemSpec wide = Button(503, L"black", ToolbarDisplayMode::FixedWidth);
    // The bar is 600 wide, so this button is hidden and must not be registered as a tooltip tool.
    wide.button.fixedWidth = 2000;  // never fits
    toolbar.SetItems({help, Separator(8), untitled, wide});
    Place();

    HWND tip = toolbar.GetToolTipWindow();
    ASSERT_TRUE(::IsWindow(tip));
    const LONG_PTR style = ::GetWindowLongPtrW(tip, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);
    // A popup has an owner in place of a parent; GA_ROOTOWNER follows that chain up to the host
    // window.
    EXPECT_EQ(::GetAncestor(tip, GA_ROOTOWNER), host.m_hWnd);
    wchar_t className[64] = {};
    ::GetClassNameW(tip, className, 64);
    EXPECT_STREQ(className, TOOLTIPS_CLASSW);
    EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);  // the two buttons that are shown

    // The title the tooltip is given, seen as the tooltip receives it (Wine has no
    // TTM_GETTITLE to read it back).
    static std::vector<std::pair<WPARAM, CString>> titles;
    // The hook procedure is a plain function pointer and can't capture, hence the static list. It
    // is emptied because it would keep its entries if the test ran again in the same process.
    titles.clear();
    // This kind of hook sees a sent message before the window does. It is limited to the current
    // thread, where the tooltip lives.
    HHOOK hook = ::SetWindowsHookExW(
        WH_CALLWNDPROC,
        [](int code, WPARAM w, LPARAM l) -> LRESULT {
            const auto* m = reinterpret_cast<const CWPSTRUCT*>(l);
            // The text is copied at once, since the pointer need only be valid while the message
            // is being handled.
            if (code == HC_ACTION && m->message == TTM_SETTITLEW)
                titles.emplace_back(m->wParam, m->lParam ? CString(reinterpret_cast<const wchar_t*>(m->lParam)) : CString());
            return ::CallNextHookEx(nullptr, code, w, l);
        },
        nullptr, ::GetCurrentThreadId());
    NMTTDISPINFOW info = {};
    // A tool's id is kToolIdBase plus the item's index in the toolbar, not its command id. The
    // separator counts as well, so the untitled button further down is tool 2.
    info.hdr = {tip, CToolbarHostWnd::kToolIdBase + 0, TTN_NEEDTEXTW};
    toolbar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_STREQ(info.lpszText, L"Open help for the timeline view.");
    // The title goes to the tooltip while the text is being requested, as one window serves all
    // the buttons and each needs its own title.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].first, static_cast<WPARAM>(TTI_INFO));
    EXPECT_EQ(titles[0].second, CString(L"Help"));

    // An ANSI request gets the text in the ANSI code page.
    NMTTDISPINFOA narrow = {};
    narrow.hdr = {tip, CToolbarHostWnd::kToolIdBase + 2, TTN_NEEDTEXTA};
    toolbar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&narrow));
    ASSERT_NE(narrow.lpszText, nullptr);
    // Converted at run time, because the bytes for ß depend on the system's code page. Sixteen
    // bytes hold the word with its final zero even in UTF-8, where it takes 8.
    char expected[16] = {};
    ::WideCharToMultiByte(CP_ACP, 0, L"Straße", -1, expected, 16, nullptr, nullptr);
    EXPECT_STREQ(narrow.lpszText, expected);
    ASSERT_EQ(titles.size(), 2u);  // no title: none shown, and no icon
    EXPECT_EQ(titles[1].first, static_cast<WPARAM>(TTI_NONE));
    EXPECT_TRUE(titles[1].second.IsEmpty());
    ::UnhookWindowsHookEx(hook);

    // Not a toolbar tool: not answered.
    for (UINT_PTR id : {CToolbarHostWnd::kToolIdBase - 1, CToolbarHostWnd::kToolIdBase + 9}) {
        // Starts zeroed, so a pointer that is still null shows that nobody filled it in. One id
        // lies just below the tools' range, the other beyond the four items.
        NMTTDISPINFOW other = {};
        other.hdr = {tip, id, TTN_NEEDTEXTW};
        toolbar.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
        EXPECT_EQ(other.lpszText, nullptr) << id;
    }
}

TEST_F(ToolbarWindowTest, IconsAreLookedUpInTheResolvedFolderAndMissingOnesRetried) {
    ASSERT_TRUE(WriteSolidPng(icons / L"wide.png", 40, 20, 0xFF000000));
    // The extension may be left out or given, and spaces around the name are ignored: the first
    // three find the same file. The fourth names a file that does not exist yet.
    toolbar.SetItems({Button(1, L"wide"), Button(2, L"wide.png"), Button(3, L" wide "), Button(4, L"later")});
    Place();
    // The icon keeps its proportions. In an item 26 high at 96 DPI it is 26 - 6 = 20 high and so
    // 40 wide, which makes the button 40 + 2 * 8 = 56.
    const int withIcon = ::MulDiv(40, toolbar.GetItems()[0].rect.bottom - toolbar.GetItems()[0].rect.top - S(6), 20) + 2 * S(8);
    for (int i = 0; i < 3; ++i) {
        const RECT& r = toolbar.GetItems()[static_cast<size_t>(i)].rect;
        EXPECT_EQ(r.right - r.left, withIcon) << i;
    }
    const RECT& missing = toolbar.GetItems()[3].rect;
    EXPECT_EQ(missing.right - missing.left, S(28));

    ASSERT_TRUE(WriteSolidPng(icons / L"later.png", 40, 20, 0xFF000000));
    // A lookup that failed is not remembered as final: laying out again finds the new file and
    // widens the button from the placeholder width.
    toolbar.LayoutItems();
    EXPECT_EQ(toolbar.GetItems()[3].rect.right - toolbar.GetItems()[3].rect.left, withIcon);

    struct Case {
        const wchar_t* folder;
        bool resolve;
        CString expected;
    };
    const CString program = AfxGetModuleFolder();
    // Only a relative folder with resolving switched on is joined to the program's folder. An
    // empty one gives that folder itself, without a trailing backslash; drive and network paths
    // are left alone.
    const std::vector<Case> cases = {
        {L"resources", true, program + L"\\resources"},
        {L"", true, program},
        {L"C:\\icons", true, L"C:\\icons"},
        {L"\\\\server\\icons", true, L"\\\\server\\icons"},
        {L"resources", false, L"resources"},
    };
    for (const Case& c : cases) {
        toolbar.SetResolveRelativeFolder(c.resolve);
        toolbar.SetResourceFolder(c.folder);
        EXPECT_EQ(toolbar.GetResourceFolderPath(), c.expected) << c.folder;
    }
}

TEST_F(ToolbarWindowTest, PaintsTheFacesInThePaletteColours) {
    ASSERT_TRUE(WriteSolidPng(icons / L"bright.png", 20, 20, 0xFFFFFFFF));
    host.states[601] = {true, 0};
    host.states[602] = {true, 0};
    host.states[603] = {true, 1};
    host.states[604] = {false, 0};
    // "none" has no file, which gives the placeholder. 605 and 606 have no entry in the host's
    // table and so count as enabled and unchecked.
    toolbar.SetItems({Button(601, L"black"), Button(602, L"black"), Button(603, L"black"), Button(604, L"black"),
                      Separator(12), Button(605, L"none"), Button(606, L"black")});
    Place();
    const auto& items = toolbar.GetItems();
    const ToolbarPalette palette = GetToolbarThemePalette(0);

    // The hover has to be set before the press: the press below does not move it, so one picture
    // can show a hot and a pressed button side by side.
    Send(WM_MOUSEMOVE, Center(0));
    Send(WM_LBUTTONDOWN, Center(1));  // held: pressed, while the hover stays where it was seen
    ASSERT_EQ(toolbar.GetHotItem(), 0);
    ASSERT_EQ(toolbar.GetPressedItem(), 1);
    const ClientPicture picture = RenderClient(toolbar.m_hWnd);
    RECT client;
    toolbar.GetClientRect(&client);
    // The bottom line is never thinner than one pixel; at 144 DPI MulDiv rounds 1.5 up to 2.
    const int line = std::max(1, S(1));

    // The last 20 pixels of the bar lie to the right of the items, so only the ground and the
    // bottom line are there.
    EXPECT_TRUE(picture.AllOf(RECT{client.right - 20, 0, client.right, client.bottom - line}, palette[kToolbarBackground]));
    EXPECT_TRUE(picture.AllOf(RECT{0, client.bottom - line, client.right, client.bottom}, palette[kToolbarLine]));

    struct Face {
        int index;
        COLORREF fill;
        COLORREF frame;
    };
    // The disabled button and the idle one have no face of their own: the bar's colour shows where
    // fill and frame would be.
    const Face faces[] = {
        {0, palette[kToolbarHotFill], palette[kToolbarHotFrame]},
        {1, palette[kToolbarPressedFill], palette[kToolbarHotFrame]},
        {2, palette[kToolbarCheckedFill], palette[kToolbarCheckedFrame]},
        {3, palette[kToolbarBackground], palette[kToolbarBackground]},
        {6, palette[kToolbarBackground], palette[kToolbarBackground]},
    };
    for (const Face& f : faces) {
        const RECT& r = items[static_cast<size_t>(f.index)].rect;
        // Two pixels in from the corner is inside the frame but still clear of the icon, which
        // starts 8 in at 96 DPI.
        EXPECT_EQ(picture.At(r.left + 2, r.top + 2), f.fill) << f.index;
        EXPECT_EQ(picture.At(r.left, (r.top + r.bottom) / 2), f.frame) << f.index;
        EXPECT_EQ(picture.At(r.right - 1, r.top), f.frame) << f.index;
    }

    // An enabled icon is drawn as it is; a disabled one grey at 115/255 of its opacity.
    EXPECT_EQ(picture.At(Center(6).x, Center(6).y), RGB(0, 0, 0));
    // Black is lightened to 150 / 4 = 37 before it is blended.
    const int grey = (3 * 0 + 150) >> 2;
    // Adding 127 rounds to the nearest value. On a background of 240, for example, it gives (37 *
    // 115 + 240 * 140 + 127) / 255 = 148. Only the red part of the background is used, so the
    // check holds for a background that is close to grey.
    const int blended = (grey * 115 + GetRValue(palette[kToolbarBackground]) * (255 - 115) + 127) / 255;
    EXPECT_TRUE(NearColor(picture.At(Center(3).x, Center(3).y), RGB(blended, blended, blended), 3));

    // The separator's line stands at its centre.
    const RECT& separator = items[4].rect;
    // For a separator 12 wide this is 6 from its left edge. The second check, two pixels to the
    // left, shows that the rest is not filled.
    const int sx = separator.left + (separator.right - separator.left) / 2;
    EXPECT_EQ(picture.At(sx, (separator.top + separator.bottom) / 2), palette[kToolbarLine]);
    EXPECT_EQ(picture.At(sx - 2, (separator.top + separator.bottom) / 2), palette[kToolbarBackground]);

    // A missing icon: a narrow button with the grey placeholder frame.
    const RECT& missing = items[5].rect;
    EXPECT_EQ(missing.right - missing.left, S(28));
    // At 96 DPI a button of 28 by 26 leaves a placeholder of 8 by 10.
    const RECT frame = {missing.left + S(10), missing.top + S(8), missing.right - S(10), missing.bottom - S(8)};
    EXPECT_EQ(picture.At(frame.left, (frame.top + frame.bottom) / 2), kToolbarMissingIconFrame);
    EXPECT_EQ(picture.At(frame.right - 1, frame.top), kToolbarMissingIconFrame);
    // Inside the frame the bar's colour shows: the placeholder is an outline, not a filled box.
    EXPECT_EQ(picture.At(frame.left + 2, frame.top + 2), palette[kToolbarBackground]);

    // Another theme repaints every surface in its own colours.
    toolbar.SetTheme(1);
    // A new rendering is needed, as the first picture is a copy and does not follow the window.
    // The client rectangle is still right because a theme changes colours, not the size.
    const ClientPicture themed = RenderClient(toolbar.m_hWnd);
    EXPECT_EQ(themed.At(client.right - 5, 3), GetToolbarThemePalette(1)[kToolbarBackground]);
    EXPECT_EQ(themed.At(client.right - 5, client.bottom - 1), GetToolbarThemePalette(1)[kToolbarLine]);
}

}  // namespace
