// The geometry of docking bars, with no window: where docked bars go around the client area,
// where the buttons of one bar go, where a dragged button would be inserted, and where the
// docking markers stand while a bar is dragged. The bar and frame classes call these; the
// tests check them as tables.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

// Where a bar is: docked along one edge of its frame, or floating in a window of its own.
enum class DockSide { Top = 0, Bottom = 1, Left = 2, Right = 3, Float = 4 };

inline bool IsVerticalSide(DockSide side) { return side == DockSide::Left || side == DockSide::Right; }

// One docked bar: its edge and its thickness across that edge (height along the top and
// bottom, width along the left and right).
struct DockRow {
    DockSide side = DockSide::Top;
    int thickness = 0;
};

struct DockRowsLayout {
    std::vector<RECT> rows;  // one per input row, in input order
    RECT rest = {};          // what is left for the client pane
};

// Each bar takes a whole row (or column) of its edge, in input order from the edge inwards.
// Rows along the top and bottom span the full width; columns along the left and right take
// the height between them. A bar thicker than the room left gets what is left (maybe none).
DockRowsLayout LayoutDockRows(const RECT& area, const std::vector<DockRow>& rows);

// Pixel metrics of a bar at the current DPI.
struct ToolBarMetrics {
    int border = 2;        // space around the buttons
    int gripper = 8;       // the gripper's thickness along the bar's length (0: none)
    int customize = 14;    // the customize button's length (0: none)
    int gap = 1;           // between buttons
    int emptyLength = 40;  // the length of a bar with no buttons, so that it can still take a drop
    int emptyThickness = 22;
};

struct ToolBarLayout {
    std::vector<RECT> buttons;  // one per button, in the bar's client coordinates
    RECT gripper = {};          // empty without a gripper
    RECT customize = {};        // empty without a customize button
    SIZE size = {};             // the bar's own size (length along its edge, thickness across)
};

// Buttons in a row from the left (horizontal) or a column from the top (vertical); in a row
// every button takes the tallest height, in a column the widest width.
ToolBarLayout LayoutBarButtons(const std::vector<SIZE>& buttons, bool vertical, const ToolBarMetrics& metrics);

// The index at which a button dropped at point goes: before the first button whose middle
// lies past the point along the bar, or after the last.
int DropIndexAt(const ToolBarLayout& layout, POINT point, bool vertical);

// The four docking markers (top, bottom, left, right, in that order) inside the frame's
// client rectangle, each size pixels square, margin pixels in from its edge and centred on it.
std::array<RECT, 4> LayoutDockMarkers(const RECT& client, int size, int margin);
// The side of the marker under point; Float when the point is on none of them.
DockSide HitTestDockMarkers(const std::array<RECT, 4>& markers, POINT point);
