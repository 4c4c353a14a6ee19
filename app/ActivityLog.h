// The activity log's record and its texts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/FwString.h"

enum class LogLevel : int32_t {
    Info = 0,
    Success = 1,
    Warning = 2,
    Error = 3,
};

struct ActivityLogEntry {
    CString time;  // local time "%02u:%02u:%02u.%03u"
    LogLevel level = LogLevel::Info;
    CString message;
};

// The log keeps this many of the newest entries.
constexpr size_t kActivityLogLimit = 500;

CString FormatLogTime(const SYSTEMTIME& local);
// I, S, W or E; any other value gives I.
wchar_t LogLevelLetter(LogLevel level);
// "[ZBD %c %s] %s\n": what each entry sends to the debugger.
CString FormatDebuggerLine(const ActivityLogEntry& entry);
