#include "framework/FwDpi.h"

namespace {

int ReadScreenDpi(int fallback) {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return fallback;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

int GetSystemDpi() {
    // A function-local static is initialised once even when several threads race to it.
    static const int dpi = [] {
        const int value = ReadScreenDpi(96);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int ScaleByScreenDpi(int value) { return ScaleForDpi(value, ReadScreenDpi(96)); }

int GetDpiOfWindow(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window && ::IsWindow(window) && getDpiForWindow) {
        if (const int dpi = static_cast<int>(getDpiForWindow(window)); dpi > 0) return dpi;
    }
    // A process that is DPI-aware at system DPI sees one DPI on every monitor.
    return GetSystemDpi();
}
