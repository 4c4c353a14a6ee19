// A window's client area as the window paints it (WM_PRINTCLIENT into a 32-bit bitmap), for
// tests that read the pixels back, and a colour comparison with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

struct ClientPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // Every pixel of a rectangle (clipped to the picture) has this colour.
    bool AllOf(const RECT& r, COLORREF color) const;
    int CountOf(const RECT& r, COLORREF color) const;
};
// flags: what WM_PRINTCLIENT is asked to draw (PRF_ERASEBKGND for a control that paints its
// background on erasing).
ClientPicture RenderClient(HWND window, UINT flags = PRF_CLIENT);

::testing::AssertionResult NearColor(COLORREF got, COLORREF want, int tolerance = 2);
