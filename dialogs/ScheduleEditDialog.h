// The schedule of one plan's automatic snapshots (every N minutes, daily at a local time on
// chosen weekdays, or after file changes) and its automatic cleanup preset. The caller fills
// the members from the plan's catalog entry and stores them after IDOK; the result
// kScheduleDisableResult removes the schedule; Cancel changes nothing.
#pragma once

#include "engine/PlanCatalog.h"
#include "framework/FwControls.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"
#include "windows/HelpWindow.h"

// "Disable Schedule" ends the dialog with this result, without checking the fields.
constexpr int kScheduleDisableResult = 1040;

// The weekday check boxes and the bits of the weekday mask that they stand for.
struct WeekdayCheckBox {
    int controlId;
    int bit;
};
extern const WeekdayCheckBox WeekdayCheckBoxes[7];

class CScheduleEditDialog : public CDialogEx {
public:
    explicit CScheduleEditDialog(CWnd* parent = nullptr);
    ~CScheduleEditDialog() override;

    DialogHelpTopic helpTopic;  // this dialog and its topic, set when the dialog starts
    CString planName;
    bool scheduleExists = false;
    int mode = 0;  // ScheduleMode: Interval 0, Daily 1, FileChange 2
    int intervalMinutes = 60;
    int hour = 22;
    int minute = 0;
    int weekdayMask = 127;  // bit 0 Sunday .. bit 6 Saturday
    // Enabled and the four limits; the last run and result pass through unchanged.
    RetentionSettings cleanup;
    CComboBox cleanupPresetCombo;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnDisableSchedule();
    void OnModeChanged(UINT id);
    void OnHelpButton();
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);
    void UpdateModeControls();

    const MessageTable* GetMessageTable() const override;

private:
    // The mode of the first checked radio button; unchanged when none is.
    void ReadModeRadios();
};
