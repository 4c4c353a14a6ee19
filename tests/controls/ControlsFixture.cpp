/*
 * Supplies what a control test needs around the control: GDI+ started before the first test and
 * shut down after the last, PNG files, a message loop with a deadline, and two parent windows.
 * Both parents answer update queries from their states table through AnswerFromStates and append
 * commands to a list, so a test fills in states first and reads commands afterwards.
 */
#include "tests/controls/ControlsFixture.h"

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

namespace controlstest {

namespace {

// GDI+ runs for the whole test program, as it does for the whole life of the application.
class GdiplusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

// Registered during static initialisation, before the tests run. Google Test owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const g_gdiplus = ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

bool WriteSolidPng(const CString& path, int width, int height, DWORD argb) {
    // The built-in PNG encoder.
    static const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    MakeFolders(path.Left(path.ReverseFind(L'\\')));
    Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppARGB);
    {
        // The inner block destroys the Graphics before Save reads the bitmap, so no drawing is
        // pending.
        Gdiplus::Graphics g(&bitmap);
        g.Clear(Gdiplus::Color(argb));
    }
    return bitmap.Save(path.GetString(), &kPngEncoder, nullptr) == Gdiplus::Ok;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps to 0. The condition gets a
        // last look, as it may have come true meanwhile.
        if (::GetTickCount() - start > timeoutMs) return done();
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(2);
    }
    return true;
}

bool CommandHost::CreateHost(int width, int height) {
    const RECT rect = {20, 20, 20 + width, 20 + height};
    return CreateEx(0, nullptr, L"Control test host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect, nullptr, 0) != FALSE;
}

namespace {

// An update handler for each id in the table; false (no handler) for any other id.
bool AnswerFromStates(const std::map<UINT, CommandHost::State>& states, CCmdUI* ui) {
    const auto found = states.find(ui->m_nID);
    // Returning false leaves ui untouched, so the caller can tell a missing handler from a
    // disabled command.
    if (found == states.end()) return false;
    ui->Enable(found->second.enabled);
    ui->SetCheck(found->second.check);
    ui->m_handled = true;
    return true;
}

}  // namespace

bool CommandHost::OnUpdateCmdMsg(CCmdUI* ui) { return AnswerFromStates(states, ui); }

BOOL CommandHost::OnCommand(WPARAM wParam, LPARAM lParam) {
    commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return TRUE;
}

bool StateFrame::OnUpdateCmdMsg(CCmdUI* ui) { return AnswerFromStates(states, ui); }

BOOL StateFrame::OnCommand(WPARAM wParam, LPARAM) {
    commands.push_back(LOWORD(wParam));
    return TRUE;
}

}  // namespace controlstest
