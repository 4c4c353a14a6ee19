// The DPI a window is shown at, as GetDpiForWindow reports it. The function is looked up at
// run time: the user32 of older Windows does not have it.
#pragma once

#include <windows.h>

// 0 when the window is not there, the function is missing or it gives no value.
inline int QueryDpiForWindow(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (!window || !::IsWindow(window) || !getDpiForWindow) return 0;
    return static_cast<int>(getDpiForWindow(window));
}
