// Test helper for the command-line tests: looks at, stands in for, or ends a running
// Tervane instance in the same Wine prefix.
// Usage:
//   instance_probe state                       prints "visible", "hidden" or "none"; exit 0
//   instance_probe wait <ms>                   waits for the main window; exit 0 found, 1 not
//   instance_probe watch <ms> <marker>         creates the marker, then until the main window
//                                              has come and gone (or ms passed) prints
//                                              "seen=<0|1> visible=<0|1>"
//   instance_probe exit <ms>                   Exit from the tray menu, then waits until the
//                                              window is gone; exit 0 gone, 1 not
//   instance_probe command <id>                posts WM_COMMAND id to the main window; exit 0 posted
//   instance_probe press <title> <id> <ms>     waits for a top-level window of that title, then
//                                              presses its button id; exit 0 pressed, 1 no window
//   instance_probe fake <marker> <stop> [window|vanishing]
//                                              holds the single-instance mutex (and, with
//                                              "window", a main-frame window that never
//                                              answers; with "vanishing", one that takes a
//                                              forwarded command line and then goes away
//                                              without a word), creates the marker, and ends
//                                              when the stop file appears (at most 5 minutes)
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "resources/resource.h"

namespace {

const wchar_t kClass[] = L"TervaneMainFrame";

HWND FindFrame() { return FindWindowW(kClass, nullptr); }

DWORD Millis(const wchar_t* text) { return static_cast<DWORD>(wcstoul(text, nullptr, 10)); }

bool WaitForFrame(DWORD ms, bool present) {
    const DWORD start = GetTickCount();
    for (;;) {
        if ((FindFrame() != nullptr) == present) return true;
        if (GetTickCount() - start >= ms) return false;
        Sleep(10);
    }
}

bool Touch(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

LRESULT CALLBACK VanishingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int Fake(const wchar_t* marker, const wchar_t* stop, bool withWindow, bool vanishing) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Tervane.SingleInstance");
    if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
        fwprintf(stderr, L"instance_probe: the mutex is taken or cannot be made\n");
        return 1;
    }
    HWND window = nullptr;
    if (withWindow) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = vanishing ? VanishingProc : DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
        window = CreateWindowW(kClass, L"Tervane", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        if (!window) return 1;
    }
    if (!Touch(marker)) return 1;
    // Without "vanishing" no message loop: sent messages are never answered, like a hung instance.
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(stop) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 300000) {
        MSG msg;
        while (vanishing && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(50);
    }
    if (window && IsWindow(window)) DestroyWindow(window);
    CloseHandle(mutex);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && wcscmp(argv[1], L"state") == 0) {
        HWND frame = FindFrame();
        wprintf(L"%ls\n", !frame ? L"none" : IsWindowVisible(frame) ? L"visible" : L"hidden");
        return 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"wait") == 0) return WaitForFrame(Millis(argv[2]), true) ? 0 : 1;
    if (argc >= 4 && wcscmp(argv[1], L"watch") == 0) {
        const DWORD ms = Millis(argv[2]);
        if (!Touch(argv[3])) return 1;
        const DWORD start = GetTickCount();
        bool seen = false, visible = false;
        while (GetTickCount() - start < ms) {
            HWND frame = FindFrame();
            if (frame) {
                seen = true;
                if (IsWindowVisible(frame)) visible = true;
            } else if (seen) {
                break;
            }
            Sleep(2);
        }
        wprintf(L"seen=%d visible=%d\n", seen ? 1 : 0, visible ? 1 : 0);
        return 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"exit") == 0) {
        HWND frame = FindFrame();
        if (frame) PostMessageW(frame, WM_COMMAND, ID_TRAY_EXIT, 0);
        return WaitForFrame(Millis(argv[2]), false) ? 0 : 1;
    }
    if (argc >= 3 && wcscmp(argv[1], L"command") == 0) {
        HWND frame = FindFrame();
        return frame && PostMessageW(frame, WM_COMMAND, Millis(argv[2]), 0) ? 0 : 1;
    }
    if (argc >= 5 && wcscmp(argv[1], L"press") == 0) {
        const DWORD ms = Millis(argv[4]);
        const DWORD start = GetTickCount();
        HWND dialog = nullptr;
        while (!(dialog = FindWindowW(nullptr, argv[2])) && GetTickCount() - start < ms) Sleep(10);
        if (!dialog) return 1;
        const int id = static_cast<int>(Millis(argv[3]));
        // Posted, so that a box the button opens does not block this helper.
        return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)))
                   ? 0
                   : 1;
    }
    if (argc >= 4 && wcscmp(argv[1], L"fake") == 0)
        return Fake(argv[2], argv[3], argc >= 5, argc >= 5 && wcscmp(argv[4], L"vanishing") == 0);
    fwprintf(stderr, L"usage: instance_probe state | wait <ms> | watch <ms> <marker> | exit <ms> | command <id> | "
                     L"press <title> <id> <ms> | fake <marker> <stop> [window|vanishing]\n");
    return 2;
}
