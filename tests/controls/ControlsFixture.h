// Helpers of the control tests: GDI+ for the whole test program, PNG files written for a
// test, a host window that records the commands its children send and answers their state
// queries, a picture of a window rendered through WM_PRINTCLIENT, and a message pump with a
// deadline.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "framework/FwFrame.h"
#include "framework/FwString.h"
#include "framework/FwWnd.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WindowPicture.h"

namespace controlstest {

// Writes a PNG of one colour (0xAARRGGBB) through GDI+.
bool WriteSolidPng(const CString& path, int width, int height, DWORD argb);

// Pumps messages until done() holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// A top-level window of the layer that records WM_COMMAND and answers update queries for
// the ids in its state table (an id missing from the table has no handler).
class CommandHost : public CWnd {
public:
    struct State {
        bool enabled = true;
        int check = 0;
    };
    struct Command {
        UINT id;
        UINT code;
        HWND from;
    };
    std::vector<Command> commands;
    std::map<UINT, State> states;

    bool CreateHost(int width, int height);
    bool OnUpdateCmdMsg(CCmdUI* ui) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// A frame of the layer answering update queries like CommandHost (its own routing).
class StateFrame : public CFrameWnd {
public:
    std::map<UINT, CommandHost::State> states;
    std::vector<UINT> commands;
    bool OnUpdateCmdMsg(CCmdUI* ui) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

}  // namespace controlstest
