// The schedule dialog run modally: its defaults, the checks of its fields (one rule with the
// plan manager's storing), Disable, and the cleanup preset combo.
#include <gtest/gtest.h>

#include "dialogs/ScheduleEditDialog.h"
#include "tests/planedit/PlanEditFixture.h"

using namespace planedit;
using apptest::ActOnDialog;
using apptest::Click;
using apptest::PendingDialogAction;

namespace {

// DoModal does not return until the dialog closes, so each test first registers a callback under
// the window title and then opens the dialog. The callback runs while the controls exist, copies
// their state into locals and closes the dialog. The checks follow after DoModal, on those copies,
// on the dialog's public fields and on the recorded message boxes.
class ScheduleDialogTest : public PlanEditTest {};

// The message is sent, not posted, so the dialog has handled the click by the time this returns
// and the next steps see the chosen mode.
void Press(HWND dialog, int id) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

void SetDays(HWND dialog, int mask) {
    // Bit by bit, 0x3E (binary 0111110) checks the boxes of bits 1 to 5 and clears those of bits 0
    // and 6. BM_SETCHECK sends the dialog no click notification, so the mask has to be read from
    // the boxes when OK is pressed.
    for (const WeekdayCheckBox& box : WeekdayCheckBoxes)
        ::SendDlgItemMessageW(dialog, box.controlId, BM_SETCHECK, (mask >> box.bit) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

TEST_F(ScheduleDialogTest, APlanWithoutAScheduleOpensWithTheDefaults) {
    CScheduleEditDialog dialog(theApp.m_pMainWnd);
    dialog.planName = L"Docs & notes";
    CString name, interval, hour, minute, preset;
    // These start at the opposite of what is expected, so a value the callback did not set fails
    // its check.
    bool intervalChecked = false, disableEnabled = true, cleanupChecked = true, intervalEnabled = false;
    // allDays and daysEnabled are built up with && over the boxes and have to start as true.
    bool timeEnabled = true, daysEnabled = true, allDays = true;
    int presets = 0;
    ActOnDialog(L"Schedule", [&](HWND h) {
        name = Text(h, 1037);
        // Exactly one of the three mode buttons may be checked: 1041 for the interval, 1042 for
        // daily and 1053 for file changes.
        intervalChecked = Checked(h, 1041) && !Checked(h, 1042) && !Checked(h, 1053);
        interval = Text(h, 1038);
        hour = Text(h, 1044);
        minute = Text(h, 1045);
        for (const WeekdayCheckBox& box : WeekdayCheckBoxes) {
            allDays = allDays && Checked(h, box.controlId);
            daysEnabled = daysEnabled && Enabled(h, box.controlId);
        }
        disableEnabled = Enabled(h, 1040);
        cleanupChecked = Checked(h, 1076);
        presets = static_cast<int>(::SendDlgItemMessageW(h, 1083, CB_GETCOUNT, 0, 0));
        preset = Text(h, 1083);
        intervalEnabled = Enabled(h, 1038);
        // Joined with ||, so the later EXPECT_FALSE requires both the hour and the minute field to
        // be greyed.
        timeEnabled = Enabled(h, 1044) || Enabled(h, 1045);
        Click(h, IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Checked before the copied values, because without the callback they would only hold their
    // start values.
    ASSERT_TRUE(PendingDialogAction().ran);
    EXPECT_EQ(name, L"Docs & notes");
    EXPECT_TRUE(intervalChecked);
    EXPECT_EQ(interval, L"60");
    EXPECT_EQ(hour, L"22");
    EXPECT_EQ(minute, L"0");
    EXPECT_TRUE(allDays);
    EXPECT_FALSE(disableEnabled);
    EXPECT_FALSE(cleanupChecked);
    EXPECT_EQ(presets, 4);
    EXPECT_EQ(preset, L"Balanced - recommended");
    EXPECT_TRUE(intervalEnabled);
    EXPECT_FALSE(timeEnabled);
    EXPECT_FALSE(daysEnabled);
}

TEST_F(ScheduleDialogTest, TheFieldsOfTheChosenModeMustBeInRangeAndTheOthersAreClamped) {
    // A row with a refusal leaves the stored values at their defaults, since nothing is compared
    // with them after a cancel. focus is the control that must hold the input focus after the
    // message.
    struct Row {
        const char* what;
        int radio;
        const wchar_t* interval;
        const wchar_t* hour;
        const wchar_t* minute;
        int days;
        const wchar_t* refusal;  // null: OK closes
        int focus = 0;
        int mode = 0, intervalMinutes = 0, storedHour = 0, storedMinute = 0, mask = 0;
    };
    // The longest interval is 30 x 24 x 60 = 43200 minutes. Fields of the modes not chosen are
    // pulled into range without a message: hour 99 becomes 23, minute -3 becomes 0 and interval
    // 99999 becomes 43200. A missing day matters only in daily mode. A wrong minute also puts the
    // focus on the hour field, 1044.
    const Row rows[] = {
        {"longest interval", 1041, L"43200", L"22", L"0", 127, nullptr, 0, 0, 43200, 22, 0, 127},
        {"interval too long", 1041, L"43201", L"22", L"0", 127, L"Interval must be between 1 minute and 30 days.", 1038},
        {"no interval", 1041, L"0", L"22", L"0", 127, L"Interval must be between 1 minute and 30 days.", 1038},
        {"interval with any time", 1041, L"30", L"99", L"-3", 0, nullptr, 0, 0, 30, 23, 0, 0},
        {"daily at 7:05 on weekdays", 1042, L"60", L"7", L"5", 0x3E, nullptr, 0, 1, 60, 7, 5, 0x3E},
        {"daily at hour 24", 1042, L"60", L"24", L"0", 127, L"Time must be hour 0-23 and minute 0-59.", 1044},
        {"daily at minute 60", 1042, L"60", L"10", L"60", 127, L"Time must be hour 0-23 and minute 0-59.", 1044},
        {"daily without a day", 1042, L"60", L"10", L"0", 0, L"Select at least one day for the schedule to fire.", 1046},
        {"file changes without a day", 1053, L"99999", L"22", L"0", 0, nullptr, 0, 2, 43200, 22, 0, 0},
        {"text in a number field", 1041, L"soon", L"22", L"0", 127, L"Please enter an integer.", 1038},
    };
    for (const Row& row : rows) {
        // The recorded boxes are shared by all rows; without clearing them the count of one per
        // refusal would fail from the second refusal on.
        Boxes().clear();
        CScheduleEditDialog dialog(theApp.m_pMainWnd);
        dialog.scheduleExists = true;
        HWND focus = nullptr, expectedFocus = nullptr;
        // The second step is there for the refused rows: the dialog stays open after OK and would
        // block DoModal without it. For those rows both steps must have run. In an accepted row OK
        // already closes the dialog.
        ActInSteps(L"Schedule", {[&](HWND h) {
                                     Press(h, row.radio);
                                     ::SetDlgItemTextW(h, 1038, row.interval);
                                     ::SetDlgItemTextW(h, 1044, row.hour);
                                     ::SetDlgItemTextW(h, 1045, row.minute);
                                     SetDays(h, row.days);
                                     Click(h, IDOK);
                                     // The focus and the expected control are read here because
                                     // both windows are gone once DoModal has returned.
                                     focus = ::GetFocus();
                                     expectedFocus = ::GetDlgItem(h, row.focus);
                                 },
                                 [](HWND h) { Click(h, IDCANCEL); }});
        const INT_PTR result = dialog.DoModal();
        if (row.refusal) {
            EXPECT_EQ(result, IDCANCEL) << row.what;
            EXPECT_EQ(PendingSteps().ran, 2) << row.what;
            ASSERT_EQ(Boxes().size(), 1u) << row.what;
            EXPECT_EQ(Boxes()[0].text, row.refusal) << row.what;
            EXPECT_EQ(focus, expectedFocus) << row.what;
            // After a cancel only the message and the focus count, so the comparison of stored
            // values is skipped.
            continue;
        }
        EXPECT_EQ(result, IDOK) << row.what;
        EXPECT_TRUE(Boxes().empty()) << row.what;
        EXPECT_EQ(dialog.mode, row.mode) << row.what;
        EXPECT_EQ(dialog.intervalMinutes, row.intervalMinutes) << row.what;
        EXPECT_EQ(dialog.hour, row.storedHour) << row.what;
        EXPECT_EQ(dialog.minute, row.storedMinute) << row.what;
        EXPECT_EQ(dialog.weekdayMask, row.mask) << row.what;
    }
}

TEST_F(ScheduleDialogTest, DisableClosesWithoutCheckingTheFields) {
    CScheduleEditDialog dialog(theApp.m_pMainWnd);
    // Disable is greyed for a plan without a schedule, as the defaults test shows, so the click
    // needs an existing one.
    dialog.scheduleExists = true;
    dialog.intervalMinutes = 15;
    ActOnDialog(L"Schedule", [](HWND h) {
        ::SetDlgItemTextW(h, 1038, L"not a number");
        Click(h, 1040);
    });
    // The text in the interval field would bring up the integer message if the fields were read.
    // No box and an interval still at 15 show that Disable leaves through its own result without
    // taking over the fields.
    EXPECT_EQ(dialog.DoModal(), kScheduleDisableResult);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(dialog.intervalMinutes, 15);
}

// The combo is chosen from the four numbers alone: 60/5/48/90 is entry 0, 15/60/12/7 is entry 2,
// and numbers that match no preset show entry 3. Leaving entry 3 selected keeps those numbers on
// OK; selecting a preset overwrites them.
TEST_F(ScheduleDialogTest, ThePresetComboFollowsTheCleanupValues) {
    struct Row {
        RetentionSettings given;
        int shown;       // combo index when the dialog opens
        int chosen;      // -1: left as shown
        bool checkOn;
        RetentionSettings stored;
    };
    // The last run and its result are the same in every row, because the dialog has to hand them
    // back unchanged whatever happens to the rules.
    auto rules = [](int keep, int bucket, int window, int days, bool enabled = false) {
        RetentionSettings r;
        r.enabled = enabled;
        r.keepAllMinutes = keep;
        r.denseBucketMinutes = bucket;
        r.denseWindowHours = window;
        r.hourlyWindowDays = days;
        r.lastRunUtc = L"2026-01-02T03:04:05Z";
        r.lastResult = L"ok";
        return r;
    };
    // The last row shows the limits applied on OK: -5 becomes 0, a bucket of 0 becomes 1, 999
    // hours become 720 and 9999 days become 3650. Its cleanup also goes from enabled to off,
    // through the check box alone.
    const Row rows[] = {
        {rules(60, 5, 48, 90), 0, -1, false, rules(60, 5, 48, 90)},
        {rules(15, 60, 12, 7, true), 2, -1, true, rules(15, 60, 12, 7, true)},
        {rules(10, 10, 10, 10), 3, -1, true, rules(10, 10, 10, 10, true)},   // custom values are kept
        {rules(10, 10, 10, 10), 3, 0, true, rules(60, 5, 48, 90, true)},     // a chosen preset replaces them
        {rules(-5, 0, 999, 9999, true), 3, -1, false, rules(0, 1, 720, 3650)},  // clamped on OK
    };
    for (const Row& row : rows) {
        CScheduleEditDialog dialog(theApp.m_pMainWnd);
        dialog.cleanup = row.given;
        int shown = -1;
        ActOnDialog(L"Schedule", [&](HWND h) {
            shown = static_cast<int>(::SendDlgItemMessageW(h, 1083, CB_GETCURSEL, 0, 0));
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the dialog gets no notice of this choice and
            // must look at the selection when OK is pressed.
            if (row.chosen >= 0) ::SendDlgItemMessageW(h, 1083, CB_SETCURSEL, row.chosen, 0);
            ::SendDlgItemMessageW(h, 1076, BM_SETCHECK, row.checkOn ? BST_CHECKED : BST_UNCHECKED, 0);
            Click(h, IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK) << row.given.keepAllMinutes;
        EXPECT_EQ(shown, row.shown) << row.given.keepAllMinutes;
        const RetentionSettings& c = dialog.cleanup;
        EXPECT_EQ(c.enabled, row.stored.enabled) << row.given.keepAllMinutes;
        EXPECT_EQ((std::vector<int>{c.keepAllMinutes, c.denseBucketMinutes, c.denseWindowHours, c.hourlyWindowDays}),
                  (std::vector<int>{row.stored.keepAllMinutes, row.stored.denseBucketMinutes,
                                    row.stored.denseWindowHours, row.stored.hourlyWindowDays}))
            << row.given.keepAllMinutes;
        EXPECT_EQ(c.lastRunUtc, L"2026-01-02T03:04:05Z");
        EXPECT_EQ(c.lastResult, L"ok");
    }
}
