// Test helper: holds a file open with no sharing, so that the tests can see how the engine
// treats a file another process has locked.
// Usage: hold_file <file> <ready-marker> <milliseconds> [release-marker]
// The ready marker is created once the file is held. The file is let go after the given time,
// or as soon as the release marker exists, whichever comes first.
#include <windows.h>

#include <cwchar>
#include <cwctype>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        fwprintf(stderr, L"usage: hold_file <file> <ready-marker> <milliseconds> [release-marker]\n");
        return 2;
    }
    HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        fwprintf(stderr, L"hold_file: cannot open the file (error %lu)\n", GetLastError());
        return 1;
    }
    HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        CloseHandle(held);
        return 1;
    }
    CloseHandle(marker);
    const DWORD limit = static_cast<DWORD>(wcstoul(argv[3], nullptr, 10));
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < limit) {
        if (argc >= 5 && GetFileAttributesW(argv[4]) != INVALID_FILE_ATTRIBUTES) break;
        Sleep(10);
    }
    CloseHandle(held);
    return 0;
}
