// The Tools menu's settings: debounce times stored in milliseconds within their bounds, and
// Start With Windows adding and removing the Run value.
#include <gtest/gtest.h>

#include "app/CommandLine.h"
#include "resources/resource.h"
#include "tests/planedit/PlanEditFixture.h"

using namespace planedit;
using apptest::ActOnDialog;
using apptest::Click;
using apptest::PendingDialogAction;

namespace {

// The commands under test change state that outlives a test: the application object, its stored
// profile and the current user's real Run key. Each test calls the menu handler directly, answers
// its dialog where there is one, and then compares the live values, the stored values and the
// activity log. TearDown puts everything back to the defaults, also after a failed ASSERT.
class SettingsCommandsTest : public PlanEditTest {
protected:
    void TearDown() override {
        theApp.debounce.SetTimes(kDefaultQuietMs, kDefaultMaxWaitMs, kDefaultCooldownMs);
        theApp.WriteProfileInt(L"AiDebounce", L"QuietMs", kDefaultQuietMs);
        theApp.WriteProfileInt(L"AiDebounce", L"MaxMs", kDefaultMaxWaitMs);
        theApp.WriteProfileInt(L"AiDebounce", L"CooldownMs", kDefaultCooldownMs);
        theApp.WriteProfileInt(L"Startup", L"StartWithWindows", 0);
        // The flag has to be cleared before SyncRunKey, which makes the registry follow it; the
        // other way round a Run value left by the test would stay.
        theApp.startWithWindows = false;
        theApp.SyncRunKey();
        PlanEditTest::TearDown();
    }
};

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The "Tervane" Run value's type and bytes; false when there is none.
bool ReadRunValue(DWORD& type, std::wstring& data, DWORD& size) {
    wchar_t buffer[1024] = {};
    // RegGetValueW takes the buffer size in bytes, not characters, and overwrites it with the size
    // of the data, terminating zero included. The caller checks that number.
    size = sizeof(buffer);
    type = 0;
    // All types are accepted and expansion is turned off, so the type and text come back as stored
    // and the test can tell REG_SZ from an expandable string.
    if (::RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Tervane", RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) !=
        ERROR_SUCCESS)
        return false;
    data = buffer;
    return true;
}

}  // namespace

TEST_F(SettingsCommandsTest, DebounceSecondsAreStoredAsMillisecondsWithinOneSecondAndOneDay) {
    struct Row {
        const wchar_t* quiet;
        const wchar_t* max;
        const wchar_t* cooldown;
        uint32_t quietMs, maxMs, cooldownMs;
    };
    // The second row goes past the upper bound: 90000 seconds would be 90000000 ms and are cut to
    // one day, 86400000. 2147483647 seconds times 1000 does not fit 32 bits, so it must be limited
    // without wrapping. In the third row a cooldown of 0 is raised to 1000 ms.
    const Row rows[] = {
        {L"30", L"300", L"60", 30000, 300000, 60000},
        {L"90000", L"5000000", L"2147483647", 86400000, 86400000, 86400000},
        {L"1", L"2", L"0", 1000, 2000, 1000},
    };
    CString shown;
    for (const Row& row : rows) {
        ActOnDialog(L"AI Debounce Settings", [&](HWND h) {
            shown = Text(h, 1054) + L"," + Text(h, 1055) + L"," + Text(h, 1056);
            ::SetDlgItemTextW(h, 1054, row.quiet);
            ::SetDlgItemTextW(h, 1055, row.max);
            ::SetDlgItemTextW(h, 1056, row.cooldown);
            Click(h, IDOK);
        });
        // Taken just before the command, so the comparison below sees this row's entries only and
        // also proves that there is exactly one. The logged seconds are the limited ones: the
        // second row logs 86400 three times.
        const size_t logStart = theApp.activityLog.size();
        theApp.OnAiDebounceSettings();
        ASSERT_TRUE(PendingDialogAction().ran) << row.quiet;
        EXPECT_EQ(theApp.debounce.quietMs, row.quietMs) << row.quiet;
        EXPECT_EQ(theApp.debounce.maxWaitMs, row.maxMs) << row.quiet;
        EXPECT_EQ(theApp.debounce.cooldownMs, row.cooldownMs) << row.quiet;
        EXPECT_EQ(theApp.GetProfileInt(L"AiDebounce", L"QuietMs", 0), row.quietMs) << row.quiet;
        EXPECT_EQ(theApp.GetProfileInt(L"AiDebounce", L"MaxMs", 0), row.maxMs) << row.quiet;
        EXPECT_EQ(theApp.GetProfileInt(L"AiDebounce", L"CooldownMs", 0), row.cooldownMs) << row.quiet;
        EXPECT_EQ(apptest::LogSince(logStart),
                  (std::vector<CString>{FormatString(L"AI debounce updated: quiet=%us, max=%us, cooldown=%us",
                                                     row.quietMs / 1000, row.maxMs / 1000, row.cooldownMs / 1000)}));
    }
    // The dialog starts from the stored times, in seconds.
    ActOnDialog(L"AI Debounce Settings", [&](HWND h) {
        shown = Text(h, 1054) + L"," + Text(h, 1055) + L"," + Text(h, 1056);
        Click(h, IDCANCEL);
    });
    theApp.OnAiDebounceSettings();
    // These come from the last row, where the cooldown was typed as 0: the field shows the stored
    // 1 second, not the typed text. Cancel then leaves the times as they were.
    EXPECT_EQ(shown, L"1,2,1");
    EXPECT_EQ(theApp.debounce.quietMs, 1000u);
}

TEST_F(SettingsCommandsTest, StartWithWindowsAddsAndRemovesExactlyTheRunValue) {
    // A Run value left on the machine would spoil the first check, so the test starts by syncing
    // with the flag off. That must succeed whether or not there is a value to remove.
    theApp.startWithWindows = false;
    ASSERT_TRUE(theApp.SyncRunKey());
    DWORD type = 0, size = 0;
    std::wstring data;
    ASSERT_FALSE(ReadRunValue(type, data, size));

    theApp.OnStartWithWindows();
    EXPECT_TRUE(theApp.startWithWindows);
    ASSERT_TRUE(ReadRunValue(type, data, size));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(CString(data), BuildRunKeyValue());
    // The byte count catches a value written without its terminating zero or with extra bytes
    // behind it, which comparing the text would not show.
    EXPECT_EQ(size, static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));  // with its terminating zero
    // The default of 7 is neither on nor off, so an entry that was not written cannot pass for
    // either.
    EXPECT_EQ(theApp.GetProfileInt(L"Startup", L"StartWithWindows", 7), 1u);
    EXPECT_EQ(apptest::LogSince(m_logStart).back(), L"Start with Windows enabled.");
    CCmdUI ui;
    ui.m_nID = ID_TOOLS_START_WITH_WINDOWS;
    // The menu state is asked for by command id through the application's routing, so a missing
    // update handler fails here as well.
    ASSERT_TRUE(theApp.OnUpdateCmdMsg(&ui));
    EXPECT_TRUE(ui.m_enabled);
    EXPECT_EQ(ui.m_check, 1);

    theApp.OnStartWithWindows();
    EXPECT_FALSE(theApp.startWithWindows);
    EXPECT_FALSE(ReadRunValue(type, data, size));
    EXPECT_EQ(theApp.GetProfileInt(L"Startup", L"StartWithWindows", 7), 0u);
    EXPECT_EQ(apptest::LogSince(m_logStart).back(), L"Start with Windows disabled.");

    // Turned off while no value is there (removed by hand): still a success.
    theApp.startWithWindows = true;
    // The flag says on while the registry has no value. The toggle turns it off and has to treat
    // the missing value as already removed: same log line, no message box.
    theApp.OnStartWithWindows();
    EXPECT_FALSE(theApp.startWithWindows);
    EXPECT_FALSE(ReadRunValue(type, data, size));
    EXPECT_EQ(apptest::LogSince(m_logStart).back(), L"Start with Windows disabled.");
    EXPECT_TRUE(Boxes().empty());
    // A fresh object, so the check mark set by the first query cannot carry over into this one.
    ui = CCmdUI();
    ui.m_nID = ID_TOOLS_START_WITH_WINDOWS;
    ASSERT_TRUE(theApp.OnUpdateCmdMsg(&ui));
    EXPECT_EQ(ui.m_check, 0);
}
