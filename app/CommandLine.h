// The command line: switches, the parser, the plan listing on the console and the Run-key
// value that starts the program in the tray at logon.
#pragma once

#include <windows.h>

#include "framework/FwString.h"

// Posted by the running instance to the reply window of a forwarded silent snapshot request:
// wParam is the exit code the forwarding process ends with (0 created or nothing changed, 1
// failed, ignored or cancelled, 2 invalid command line).
extern const UINT g_forwardedOutcomeMessage;

enum class CommandLineActionKind : int {
    None = 0,
    Open = 1,
    Snapshot = 2,
    QuickSnapshot = 3,
    ListPlans = 4,
};

struct CommandLineAction {
    CommandLineActionKind kind = CommandLineActionKind::None;
    CString argument;
    CString label;
    CString unrecognized;
};

// False means an invalid command line.
bool ParseCommandLine(const CString& commandLine, bool barePathOpens, CommandLineAction& action);
bool IsSilentSwitch(const CString& argument);
bool IsTrayStartSwitch(const CString& argument);
bool IsListPlansCommand(const CString& commandLine);
// Prints the cataloged plans to the parent's console; the exit code (0 or 1).
int ListPlansToConsole();
void WriteConsoleLine(const CString& text);
CString BuildRunKeyValue();
bool IsRunKeyCurrent();
