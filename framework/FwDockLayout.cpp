// Docking geometry: rows of docked bars, the buttons of a bar, drop positions and markers.
#include "framework/FwDockLayout.h"

#include <algorithm>

DockRowsLayout LayoutDockRows(const RECT& area, const std::vector<DockRow>& rows) {
    DockRowsLayout layout;
    layout.rows.assign(rows.size(), RECT{});
    RECT rest = area;
    if (rest.right < rest.left) rest.right = rest.left;
    if (rest.bottom < rest.top) rest.bottom = rest.top;
    // The top and bottom rows first, so that they span the whole width.
    for (size_t i = 0; i < rows.size(); ++i) {
        const DockRow& row = rows[i];
        const int room = rest.bottom - rest.top;
        const int take = std::clamp(row.thickness, 0, room);
        if (row.side == DockSide::Top) {
            layout.rows[i] = {rest.left, rest.top, rest.right, rest.top + take};
            rest.top += take;
        } else if (row.side == DockSide::Bottom) {
            layout.rows[i] = {rest.left, rest.bottom - take, rest.right, rest.bottom};
            rest.bottom -= take;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const DockRow& row = rows[i];
        const int room = rest.right - rest.left;
        const int take = std::clamp(row.thickness, 0, room);
        if (row.side == DockSide::Left) {
            layout.rows[i] = {rest.left, rest.top, rest.left + take, rest.bottom};
            rest.left += take;
        } else if (row.side == DockSide::Right) {
            layout.rows[i] = {rest.right - take, rest.top, rest.right, rest.bottom};
            rest.right -= take;
        }
    }
    layout.rest = rest;
    return layout;
}

ToolBarLayout LayoutBarButtons(const std::vector<SIZE>& buttons, bool vertical, const ToolBarMetrics& m) {
    ToolBarLayout layout;
    int thickness = 0;  // the common height of a row, or width of a column
    for (const SIZE& size : buttons) thickness = std::max(thickness, static_cast<int>(vertical ? size.cx : size.cy));
    if (buttons.empty()) thickness = m.emptyThickness;

    int at = m.border;  // position along the bar
    if (m.gripper > 0) {
        layout.gripper = vertical ? RECT{m.border, at, m.border + thickness, at + m.gripper}
                                  : RECT{at, m.border, at + m.gripper, m.border + thickness};
        at += m.gripper + m.gap;
    }
    for (const SIZE& size : buttons) {
        const int length = vertical ? size.cy : size.cx;
        layout.buttons.push_back(vertical ? RECT{m.border, at, m.border + thickness, at + length}
                                          : RECT{at, m.border, at + length, m.border + thickness});
        at += length + m.gap;
    }
    if (buttons.empty()) at += m.emptyLength;
    if (m.customize > 0) {
        layout.customize = vertical ? RECT{m.border, at, m.border + thickness, at + m.customize}
                                    : RECT{at, m.border, at + m.customize, m.border + thickness};
        at += m.customize + m.gap;
    }
    const int length = at - m.gap + m.border;
    const int across = thickness + 2 * m.border;
    layout.size = vertical ? SIZE{across, length} : SIZE{length, across};
    return layout;
}

int DropIndexAt(const ToolBarLayout& layout, POINT point, bool vertical) {
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const RECT& r = layout.buttons[i];
        const int middle = vertical ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
        if ((vertical ? point.y : point.x) < middle) return static_cast<int>(i);
    }
    return static_cast<int>(layout.buttons.size());
}

std::array<RECT, 4> LayoutDockMarkers(const RECT& client, int size, int margin) {
    const int cx = (client.left + client.right) / 2 - size / 2;
    const int cy = (client.top + client.bottom) / 2 - size / 2;
    return {
        RECT{cx, client.top + margin, cx + size, client.top + margin + size},
        RECT{cx, client.bottom - margin - size, cx + size, client.bottom - margin},
        RECT{client.left + margin, cy, client.left + margin + size, cy + size},
        RECT{client.right - margin - size, cy, client.right - margin, cy + size},
    };
}

DockSide HitTestDockMarkers(const std::array<RECT, 4>& markers, POINT point) {
    static const DockSide sides[4] = {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right};
    for (size_t i = 0; i < markers.size(); ++i)
        if (::PtInRect(&markers[i], point)) return sides[i];
    return DockSide::Float;
}
