// Colours and metrics of the framework's bars (menu bar, user toolbars), their floating
// frames and the docking markers: one place, so that every piece draws alike. Metrics are
// 96-DPI pixels, scaled with the process DPI.
#pragma once

#include <windows.h>

#include "framework/FwDockLayout.h"
#include "framework/FwDpi.h"

namespace bartheme {

constexpr COLORREF kBackground = RGB(245, 246, 248);
constexpr COLORREF kEdgeLine = RGB(218, 220, 224);     // the bar's edge toward the client area
constexpr COLORREF kGripper = RGB(160, 164, 172);
constexpr COLORREF kHotFill = RGB(228, 238, 250);
constexpr COLORREF kHotFrame = RGB(150, 184, 226);
constexpr COLORREF kPressedFill = RGB(204, 222, 246);
constexpr COLORREF kCheckedFill = RGB(218, 232, 250);
constexpr COLORREF kCheckedFrame = RGB(120, 160, 212);
constexpr COLORREF kText = RGB(30, 30, 30);
constexpr COLORREF kDisabledText = RGB(150, 150, 150);
constexpr COLORREF kSelectedFrame = RGB(20, 20, 20);   // the button picked in customize mode
constexpr COLORREF kInsertMark = RGB(20, 20, 20);      // where a dragged button would go

constexpr COLORREF kCaption = RGB(92, 112, 140);       // caption of a floating bar
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
constexpr COLORREF kFrameBorder = RGB(92, 112, 140);

constexpr COLORREF kMarkerFill = RGB(236, 240, 246);
constexpr COLORREF kMarkerFrame = RGB(110, 130, 160);
constexpr COLORREF kMarkerArrow = RGB(70, 100, 150);
constexpr COLORREF kMarkerHotFill = RGB(70, 120, 200);
constexpr COLORREF kMarkerHotArrow = RGB(255, 255, 255);
constexpr COLORREF kOutline = RGB(70, 120, 200);        // the drop place while a bar is dragged

constexpr int kButtonPadX = 7;   // around a button's text
constexpr int kButtonPadY = 3;
constexpr int kImagePad = 4;     // around a button's image
constexpr int kCaptionHeight = 18;
constexpr int kFrameBorderWidth = 2;
constexpr int kMarkerSize = 32;
constexpr int kMarkerMargin = 10;
constexpr int kOutlineWidth = 3;

// A 96-DPI metric of the bars at the process DPI.
inline int Scale(int value) { return ScaleToSystemDpi(value); }
// The bar metrics at the screen's DPI; without gripper or customize button when not asked.
ToolBarMetrics ScaledToolBarMetrics(bool gripper, bool customizeButton);

}  // namespace bartheme
