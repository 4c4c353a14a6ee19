// The program's one DPI home. Every pixel metric is written for 96 DPI and scaled where it
// is used with ScaleForDpi; the DPI comes from the screen, read once for the process
// (GetSystemDpi), or, for the few windows that follow their own monitor, from the window
// (GetDpiOfWindow).
#pragma once

#include <windows.h>

// A 96-DPI length at that DPI: MulDiv(value, dpi, 96), rounded to the nearest pixel.
inline int ScaleForDpi(int value, int dpi) { return ::MulDiv(value, dpi, 96); }

// The screen's vertical DPI, read once for the whole process (96 when it cannot be read).
int GetSystemDpi();
// A 96-DPI length at the process DPI.
inline int ScaleToSystemDpi(int value) { return ScaleForDpi(value, GetSystemDpi()); }
// MulDiv(value, dpi, 96) with the screen DPI read afresh on every call.
int ScaleByScreenDpi(int value);

// The DPI the window is shown at, as GetDpiForWindow reports it; the process DPI when there
// is no window or no value. The function is looked up at run time: the user32 of older
// Windows does not have it.
int GetDpiOfWindow(HWND window);
