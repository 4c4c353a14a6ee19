// The toolbar's colours: four themes of eight colours each, and the colours every theme
// shares. The one place where toolbar colours are written down.
#pragma once

#include <windows.h>

#include <array>

// Background, bottom line and separators, hot fill, hot and pressed frame, pressed fill,
// checked fill, checked frame, tint of disabled icons.
using ToolbarPalette = std::array<COLORREF, 8>;

enum ToolbarPaletteRole : size_t {
    kToolbarBackground = 0,
    kToolbarLine = 1,
    kToolbarHotFill = 2,
    kToolbarHotFrame = 3,
    kToolbarPressedFill = 4,
    kToolbarCheckedFill = 5,
    kToolbarCheckedFrame = 6,
    kToolbarDisabledTint = 7,
};

// Themes 1, 2 and 3; theme 0 (the default) for any other value.
inline ToolbarPalette GetToolbarThemePalette(int theme) {
    switch (theme) {
    case 1:
        return {RGB(241, 244, 251), RGB(196, 206, 224), RGB(223, 236, 252), RGB(122, 166, 219),
                RGB(203, 224, 248), RGB(209, 227, 248), RGB(98, 142, 198),  RGB(150, 150, 150)};
    case 2:
        return {RGB(249, 249, 246), RGB(221, 221, 214), RGB(255, 243, 210), RGB(226, 176, 67),
                RGB(252, 231, 177), RGB(255, 236, 190), RGB(205, 149, 42),  RGB(150, 150, 150)};
    case 3:
        return {RGB(243, 244, 246), RGB(205, 210, 217), RGB(225, 231, 239), RGB(128, 144, 162),
                RGB(207, 216, 226), RGB(214, 222, 232), RGB(109, 126, 147), RGB(150, 150, 150)};
    default:
        return {RGB(248, 248, 248), RGB(218, 218, 218), RGB(236, 242, 249), RGB(170, 196, 227),
                RGB(222, 232, 245), RGB(226, 236, 248), RGB(158, 186, 218), RGB(150, 150, 150)};
    }
}

constexpr COLORREF kToolbarLabelText = RGB(72, 72, 72);
constexpr COLORREF kToolbarCaptionText = RGB(30, 30, 30);
constexpr COLORREF kToolbarCaptionDisabled = RGB(140, 140, 140);
constexpr COLORREF kToolbarMissingIconFrame = RGB(170, 170, 170);
constexpr COLORREF kToolbarToggleDivider = RGB(208, 208, 208);
constexpr COLORREF kToolbarChevron = RGB(70, 70, 70);
constexpr COLORREF kToolbarChevronDisabled = RGB(140, 140, 140);
