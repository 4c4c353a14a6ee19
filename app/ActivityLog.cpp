/*
 * Turns the parts of a log entry into text: the time as zero-padded fields, the level as one
 * letter, and both joined with the message into a single line that ends in a newline.
 */
#include "app/ActivityLog.h"

CString FormatLogTime(const SYSTEMTIME& local) {
    return FormatString(L"%02u:%02u:%02u.%03u", static_cast<unsigned>(local.wHour), static_cast<unsigned>(local.wMinute),
                        static_cast<unsigned>(local.wSecond), static_cast<unsigned>(local.wMilliseconds));
}

wchar_t LogLevelLetter(LogLevel level) {
    switch (level) {
    case LogLevel::Success: return L'S';
    case LogLevel::Warning: return L'W';
    case LogLevel::Error: return L'E';
    default: return L'I';
    }
}

CString FormatDebuggerLine(const ActivityLogEntry& entry) {
    return FormatString(L"[ZBD %c %s] %s\n", LogLevelLetter(entry.level), entry.time.GetString(),
                        entry.message.GetString());
}
