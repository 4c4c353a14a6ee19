// The system's own sentence for a Windows error code, for the engine's messages: a failed
// call named with its code alone reads the same for a full disk and for access denied.
#pragma once

#include <windows.h>

#include "framework/FwString.h"

// FormatMessage's text of the code without its line break ("Access is denied."); empty for 0 or
// a code the system has no text for.
CString GetWindowsErrorText(DWORD code);

// The message followed by a blank and the code's text, or the message alone when there is none.
CString WithWindowsErrorText(const CString& message, DWORD code);
