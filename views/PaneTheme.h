// Colours the main window's panes share: the status pane's background and text, which the
// main frame's status bar panes take too, so that the bottom of the window reads as one band.
#pragma once

#include <windows.h>

namespace PaneTheme {

constexpr COLORREF kBackground = RGB(246, 248, 251);
constexpr COLORREF kText = RGB(58, 66, 76);

}  // namespace PaneTheme
