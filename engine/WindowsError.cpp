/*
 * Turns a Windows error code into the system's own text and appends it to a caller's message,
 * which comes back unchanged when there is no text.
 */
#include "engine/WindowsError.h"

CString GetWindowsErrorText(DWORD code) {
    if (code == 0) return CString();
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, so LocalFree must release it; inserts are ignored because
    // no arguments are passed.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    CString text;
    if (length > 0 && buffer) text = CString(buffer);
    if (buffer) LocalFree(buffer);
    text.Trim();  // the system ends its texts with a line break
    return text;
}

CString WithWindowsErrorText(const CString& message, DWORD code) {
    const CString text = GetWindowsErrorText(code);
    return text.IsEmpty() ? message : message + L" " + text;
}
