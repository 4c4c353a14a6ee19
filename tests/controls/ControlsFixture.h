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

namespace controlstest {

// Writes a PNG of one colour (0xAARRGGBB) through GDI+.
bool WriteSolidPng(const CString& path, int width, int height, DWORD argb);

// Pumps messages until done() holds or the time is up; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

// The picture of a window's client area as it paints itself.
struct ClientPicture {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
    // Every pixel of a rectangle (clipped to the picture) has this colour.
    bool AllOf(const RECT& r, COLORREF color) const;
    int CountOf(const RECT& r, COLORREF color) const;
};
ClientPicture RenderClient(HWND window);

inline ::testing::AssertionResult NearColor(COLORREF got, COLORREF want, int tolerance) {
    const int dr = std::abs(GetRValue(got) - GetRValue(want));
    const int dg = std::abs(GetGValue(got) - GetGValue(want));
    const int db = std::abs(GetBValue(got) - GetBValue(want));
    if (got != CLR_INVALID && dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << GetRValue(got) << "," << GetGValue(got) << "," << GetBValue(got)
                                         << ") is not near (" << GetRValue(want) << "," << GetGValue(want) << ","
                                         << GetBValue(want) << ")";
}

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
