// The framework's bars without windows: where docked bars, buttons, docking markers and the
// floating frame go, where a dragged button lands, key names, the command scan of a menu
// and the keyboard manager's changes to a frame's shortcut keys.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "framework/FwCustomize.h"
#include "framework/FwDockLayout.h"
#include "framework/FwFrame.h"
#include "framework/FwIds.h"
#include "framework/FwManagers.h"
#include "framework/FwPaneFrame.h"
#include "framework/FwToolBar.h"

namespace {

::testing::AssertionResult SameRect(const RECT& got, const RECT& want) {
    if (::EqualRect(&got, &want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "{" << got.left << "," << got.top << "," << got.right << "," << got.bottom
                                         << "} instead of {" << want.left << "," << want.top << "," << want.right << ","
                                         << want.bottom << "}";
}

TEST(DockLayout, RowsTakeTheirEdgesInOrderAndTheRestIsTheClientPane) {
    struct Case {
        RECT area;
        std::vector<DockRow> rows;
        std::vector<RECT> expected;
        RECT rest;
    };
    const Case cases[] = {
        // Top and bottom rows span the width; left and right columns take the height between.
        {{0, 0, 800, 600},
         {{DockSide::Top, 30}, {DockSide::Left, 60}, {DockSide::Bottom, 20}, {DockSide::Top, 25}, {DockSide::Right, 40}},
         {{0, 0, 800, 30}, {0, 55, 60, 580}, {0, 580, 800, 600}, {0, 30, 800, 55}, {760, 55, 800, 580}},
         {60, 55, 760, 580}},
        // A bar thicker than the room left gets what is left, never more.
        {{0, 0, 300, 100}, {{DockSide::Top, 80}, {DockSide::Bottom, 50}, {DockSide::Left, 400}},
         {{0, 0, 300, 80}, {0, 80, 300, 100}, {0, 80, 300, 80}}, {300, 80, 300, 80}},
        // No bars: the whole area.
        {{5, 10, 200, 150}, {}, {}, {5, 10, 200, 150}},
    };
    for (const Case& c : cases) {
        const DockRowsLayout layout = LayoutDockRows(c.area, c.rows);
        ASSERT_EQ(layout.rows.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_TRUE(SameRect(layout.rows[i], c.expected[i])) << i;
        EXPECT_TRUE(SameRect(layout.rest, c.rest));
    }
}

TEST(DockLayout, ButtonsFollowTheGripperInARowOrAColumn) {
    ToolBarMetrics m;  // border 2, gripper 8, customize 14, gap 1
    const std::vector<SIZE> sizes = {{30, 20}, {40, 24}};

    const ToolBarLayout row = LayoutBarButtons(sizes, false, m);
    EXPECT_TRUE(SameRect(row.gripper, {2, 2, 10, 26}));
    EXPECT_TRUE(SameRect(row.buttons[0], {11, 2, 41, 26}));  // every button as tall as the tallest
    EXPECT_TRUE(SameRect(row.buttons[1], {42, 2, 82, 26}));
    EXPECT_TRUE(SameRect(row.customize, {83, 2, 97, 26}));
    EXPECT_EQ(row.size.cx, 99);
    EXPECT_EQ(row.size.cy, 28);

    const ToolBarLayout column = LayoutBarButtons(sizes, true, m);
    EXPECT_TRUE(SameRect(column.gripper, {2, 2, 42, 10}));
    EXPECT_TRUE(SameRect(column.buttons[0], {2, 11, 42, 31}));  // every button as wide as the widest
    EXPECT_TRUE(SameRect(column.buttons[1], {2, 32, 42, 56}));
    EXPECT_TRUE(SameRect(column.customize, {2, 57, 42, 71}));
    EXPECT_EQ(column.size.cx, 44);
    EXPECT_EQ(column.size.cy, 73);

    // A bar with no buttons keeps room to take a drop; without gripper and customize button
    // both rectangles stay empty.
    m.gripper = m.customize = 0;
    const ToolBarLayout empty = LayoutBarButtons({}, false, m);
    EXPECT_TRUE(::IsRectEmpty(&empty.gripper));
    EXPECT_TRUE(::IsRectEmpty(&empty.customize));
    EXPECT_GE(empty.size.cx, m.emptyLength);
    EXPECT_EQ(empty.size.cy, m.emptyThickness + 2 * m.border);

    // A drop goes before the first button whose middle lies past the point.
    struct Drop { bool vertical; POINT point; int index; };
    for (const Drop& d : {Drop{false, {5, 10}, 0}, Drop{false, {25, 10}, 0}, Drop{false, {26, 10}, 1}, Drop{false, {70, 10}, 2},
                          Drop{false, {500, 10}, 2}, Drop{true, {10, 20}, 0}, Drop{true, {10, 25}, 1}, Drop{true, {10, 60}, 2}})
        EXPECT_EQ(DropIndexAt(d.vertical ? column : row, d.point, d.vertical), d.index) << d.point.x << "," << d.point.y;
}

TEST(DockLayout, MarkersStandInsideEachEdgeAndFloatingFramesFitTheirTitle) {
    const std::array<RECT, 4> markers = LayoutDockMarkers({0, 0, 400, 300}, 32, 10);
    EXPECT_TRUE(SameRect(markers[0], {184, 10, 216, 42}));
    EXPECT_TRUE(SameRect(markers[1], {184, 258, 216, 290}));
    EXPECT_TRUE(SameRect(markers[2], {10, 134, 42, 166}));
    EXPECT_TRUE(SameRect(markers[3], {358, 134, 390, 166}));
    struct Hit { POINT point; DockSide side; };
    for (const Hit& h : {Hit{{200, 20}, DockSide::Top}, Hit{{200, 289}, DockSide::Bottom}, Hit{{20, 150}, DockSide::Left},
                         Hit{{389, 165}, DockSide::Right}, Hit{{200, 150}, DockSide::Float}, Hit{{390, 150}, DockSide::Float}})
        EXPECT_EQ(HitTestDockMarkers(markers, h.point), h.side) << h.point.x << "," << h.point.y;

    const FloatFrameLayout narrow = LayoutFloatFrame({100, 28}, 18, 2, true, 50);
    EXPECT_TRUE(SameRect(narrow.caption, {2, 2, 102, 20}));
    EXPECT_TRUE(SameRect(narrow.close, {84, 2, 102, 20}));
    EXPECT_TRUE(SameRect(narrow.pane, {2, 20, 102, 48}));
    EXPECT_EQ(narrow.size.cx, 104);
    EXPECT_EQ(narrow.size.cy, 50);
    // A long title widens the frame: title, then the close box.
    const FloatFrameLayout titled = LayoutFloatFrame({100, 28}, 18, 2, true, 150);
    EXPECT_EQ(titled.size.cx, 150 + 18 + 4);
    const FloatFrameLayout noClose = LayoutFloatFrame({100, 28}, 18, 2, false, 50);
    EXPECT_TRUE(::IsRectEmpty(&noClose.close));
}

TEST(KeyboardManager, KeyNamesAndHotKeys) {
    struct Case { BYTE flags; WORD key; const wchar_t* name; };
    const Case cases[] = {
        {FCONTROL, 'N', L"Ctrl+N"},
        {0, VK_F1, L"F1"},
        {FSHIFT, VK_DELETE, L"Shift+Del"},
        {FALT, VK_BACK, L"Alt+Backspace"},
        {FCONTROL | FSHIFT | FALT, 'K', L"Ctrl+Shift+Alt+K"},
        {FCONTROL, VK_INSERT, L"Ctrl+Ins"},
        {0, VK_NUMPAD3, L"Num 3"},
        {FSHIFT, VK_F12, L"Shift+F12"},
    };
    for (const Case& c : cases) {
        const ACCEL key = {static_cast<BYTE>(FVIRTKEY | c.flags), c.key, 0};
        EXPECT_EQ(CKeyboardManager::KeyName(key), c.name);
    }
    const ACCEL fromHotKey = CKeyboardManager::KeyFromHotKey(MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_SHIFT));
    EXPECT_EQ(CKeyboardManager::KeyName(fromHotKey), L"Ctrl+Shift+K");
    EXPECT_EQ(CKeyboardManager::KeyFromHotKey(0).key, 0);
    // FNOINVERT, as the resource compiler writes it, does not make another key.
    EXPECT_TRUE(CKeyboardManager::SameKey({FVIRTKEY | FCONTROL | FNOINVERT, 'N', 1}, {FVIRTKEY | FCONTROL, 'N', 2}));
    EXPECT_FALSE(CKeyboardManager::SameKey({FVIRTKEY | FCONTROL, 'N', 1}, {FVIRTKEY | FCONTROL | FSHIFT, 'N', 1}));
}

TEST(KeyboardManager, AssignTakesTheKeyFromItsHolderAndResetGivesTheTableBack) {
    std::vector<ACCEL> table = {
        {FVIRTKEY | FCONTROL | FNOINVERT, 'N', 100},
        {FVIRTKEY | FCONTROL | FNOINVERT, 'O', 101},
        {FVIRTKEY | FNOINVERT, VK_F1, 102},
    };
    CFrameWnd frame;
    frame.SetAccelerators(::CreateAcceleratorTableW(table.data(), static_cast<int>(table.size())), true);
    CKeyboardManager keys;
    keys.Attach(&frame);
    auto frameTable = [&frame] {
        std::vector<ACCEL> now(static_cast<size_t>(::CopyAcceleratorTableW(frame.GetAccelerators(), nullptr, 0)));
        ::CopyAcceleratorTableW(frame.GetAccelerators(), now.data(), static_cast<int>(now.size()));
        return now;
    };
    const ACCEL ctrlN = {FVIRTKEY | FCONTROL, 'N', 0};

    keys.AssignKey(200, ctrlN);
    EXPECT_EQ(keys.FindCommand(ctrlN), 200u);
    EXPECT_TRUE(keys.GetKeys(100).empty());
    EXPECT_TRUE(keys.IsCustomized(100));
    EXPECT_TRUE(keys.IsCustomized(200));
    EXPECT_FALSE(keys.IsCustomized(101));
    // The frame's own table changed at once: three keys, Ctrl+N now for 200.
    std::vector<ACCEL> applied = frameTable();
    ASSERT_EQ(applied.size(), 3u);
    int holders = 0;
    for (const ACCEL& a : applied)
        if (CKeyboardManager::SameKey(a, ctrlN)) holders += a.cmd == 200 ? 1 : 100;
    EXPECT_EQ(holders, 1);

    EXPECT_TRUE(keys.RemoveKey(200, ctrlN));
    EXPECT_FALSE(keys.RemoveKey(200, ctrlN));
    EXPECT_EQ(keys.FindCommand(ctrlN), 0u);
    EXPECT_EQ(frameTable().size(), 2u);

    keys.ResetAll();
    EXPECT_FALSE(keys.IsCustomized(100));
    EXPECT_FALSE(keys.IsCustomized(200));
    applied = frameTable();
    ASSERT_EQ(applied.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(applied[i].cmd, table[i].cmd);
        EXPECT_TRUE(CKeyboardManager::SameKey(applied[i], table[i]));
    }
}

TEST(CustomizeScan, CategoriesAreThePopupsWithTheirCommandsOnce) {
    HMENU menu = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuW(file, MF_STRING, 1, L"&New\tCtrl+N");
    ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(file, MF_STRING, 2, L"E&xit");
    HMENU view = ::CreatePopupMenu();
    HMENU bars = ::CreatePopupMenu();
    ::AppendMenuW(bars, MF_STRING, ID_VIEW_TOOLBAR, L"(none)");
    ::AppendMenuW(bars, MF_STRING, AFX_IDW_USER_TOOLBAR_FIRST, L"Custom 1");
    ::AppendMenuW(bars, MF_STRING, 126, L"Customize...");
    ::AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(bars), L"&Toolbars");
    ::AppendMenuW(view, MF_STRING, 3, L"&Status Bar");
    HMENU twice = ::CreatePopupMenu();
    ::AppendMenuW(twice, MF_STRING, 1, L"Save && &Go");
    ::AppendMenuW(twice, MF_STRING, 1, L"Same command again");
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(twice), L"Tw&ice");

    const std::vector<CustomizeCategory> categories =
        ScanMenuCategories(menu, AFX_IDW_USER_TOOLBAR_FIRST, AFX_IDW_USER_TOOLBAR_LAST, ID_VIEW_TOOLBAR);
    ::DestroyMenu(menu);
    ASSERT_EQ(categories.size(), 3u);
    struct Expected { const wchar_t* name; std::vector<std::pair<UINT, const wchar_t*>> commands; };
    const Expected expected[] = {
        {L"File", {{1, L"New"}, {2, L"Exit"}}},
        // Submenus count to their popup; the toolbar list's placeholder and toolbars do not.
        {L"View", {{126, L"Customize..."}, {3, L"Status Bar"}}},
        {L"Twice", {{1, L"Save & Go"}}},
    };
    for (size_t i = 0; i < categories.size(); ++i) {
        EXPECT_EQ(categories[i].name, expected[i].name);
        ASSERT_EQ(categories[i].commands.size(), expected[i].commands.size()) << i;
        for (size_t k = 0; k < expected[i].commands.size(); ++k) {
            EXPECT_EQ(categories[i].commands[k].id, expected[i].commands[k].first);
            EXPECT_EQ(categories[i].commands[k].name, expected[i].commands[k].second);
        }
    }
}

}  // namespace
