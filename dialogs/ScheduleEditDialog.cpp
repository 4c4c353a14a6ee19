/*
 * Edits when a plan's backups run and which cleanup limits go with them. The base initialisation
 * runs the data exchange, which fills the controls from the members; OnInitDialog then adds the
 * cleanup part, which stays outside the exchange. A click on a mode radio updates mode and enables
 * the fields that belong to it. OK takes the cleanup choice first, then the exchange reads and
 * checks the schedule fields, while disabling the schedule skips both.
 */
#include "dialogs/ScheduleEditDialog.h"

#include "app/Schedule.h"
#include "dialogs/RetentionPresets.h"
#include "framework/FwApp.h"
#include "resources/resource.h"

// The second value is the day's bit in weekdayMask, Sunday being bit 0. Monday to Friday is 2 + 4
// + 8 + 16 + 32 = 62.
const WeekdayCheckBox WeekdayCheckBoxes[7] = {
    {IDC_SCHEDULE_SUNDAY, 0},   {IDC_SCHEDULE_MONDAY, 1}, {IDC_SCHEDULE_TUESDAY, 2},  {IDC_SCHEDULE_WEDNESDAY, 3},
    {IDC_SCHEDULE_THURSDAY, 4}, {IDC_SCHEDULE_FRIDAY, 5}, {IDC_SCHEDULE_SATURDAY, 6},
};

namespace {

// A radio's index here is its mode number, which is cast to ScheduleMode, so the order must follow
// that enumeration.
const int kModeRadios[] = {IDC_SCHEDULE_MODE_INTERVAL, IDC_SCHEDULE_MODE_DAILY, IDC_SCHEDULE_MODE_FILE_CHANGE};

// The control a problem of the fields is about: the focus goes there.
int ProblemControl(ScheduleFieldsProblem problem) {
    switch (problem) {
    case ScheduleFieldsProblem::Interval: return IDC_SCHEDULE_INTERVAL;
    case ScheduleFieldsProblem::Time: return IDC_SCHEDULE_HOUR;
    case ScheduleFieldsProblem::NoWeekday: return IDC_SCHEDULE_SUNDAY;
    default: return 0;
    }
}

}  // namespace

CScheduleEditDialog::CScheduleEditDialog(CWnd* parent) : CDialogEx(IDD_SCHEDULE_EDIT, parent) {}

CScheduleEditDialog::~CScheduleEditDialog() = default;

const MessageTable* CScheduleEditDialog::GetMessageTable() const {
    // The radios use range entries because OnModeChanged needs the id of the one clicked.
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapCommand(IDC_SCHEDULE_DISABLE, &CScheduleEditDialog::OnDisableSchedule),
        MapCommandRange(IDC_SCHEDULE_MODE_INTERVAL, IDC_SCHEDULE_MODE_DAILY, &CScheduleEditDialog::OnModeChanged),
        MapCommandRange(IDC_SCHEDULE_MODE_FILE_CHANGE, IDC_SCHEDULE_MODE_FILE_CHANGE, &CScheduleEditDialog::OnModeChanged),
        MapCommand(IDC_SCHEDULE_HELP, &CScheduleEditDialog::OnHelpButton),
        MapMessage(WM_HELP, &CScheduleEditDialog::OnHelpInfo),
    });
    return &table;
}

// Takes the first checked radio; with none checked, mode keeps its value.
void CScheduleEditDialog::ReadModeRadios() {
    for (int i = 0; i < 3; ++i) {
        if (::SendMessageW(GetDlgItem(kModeRadios[i]), BM_GETCHECK, 0, 0) == BST_CHECKED) {
            mode = i;
            return;
        }
    }
}

void CScheduleEditDialog::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_SCHEDULE_INTERVAL, intervalMinutes);
    DDX_Text(dx, IDC_SCHEDULE_HOUR, hour);
    DDX_Text(dx, IDC_SCHEDULE_MINUTE, minute);
    DDX_Control(dx, IDC_SCHEDULE_CLEANUP_PRESET, cleanupPresetCombo);
    // Loading ends at the return below, so stored values are shown without being checked.
    if (!dx->m_bSaveAndValidate) {
        for (int i = 0; i < 3; ++i)
            ::SendMessageW(GetDlgItem(kModeRadios[i]), BM_SETCHECK, i == mode ? BST_CHECKED : BST_UNCHECKED, 0);
        // With a mask of 62, shifting by 1 gives an odd number and ticks Monday; shifting by 0
        // gives an even one and leaves Sunday clear.
        for (const WeekdayCheckBox& box : WeekdayCheckBoxes)
            ::SendMessageW(GetDlgItem(box.controlId), BM_SETCHECK,
                           (weekdayMask >> box.bit) & 1 ? BST_CHECKED : BST_UNCHECKED, 0);
        return;
    }
    ReadModeRadios();
    ScheduleFields fields;
    fields.mode = static_cast<ScheduleMode>(mode);
    fields.intervalMinutes = intervalMinutes;
    fields.hour = hour;
    fields.minute = minute;
    fields.weekdayMask = 0;
    for (const WeekdayCheckBox& box : WeekdayCheckBoxes) {
        if (::SendMessageW(GetDlgItem(box.controlId), BM_GETCHECK, 0, 0) == BST_CHECKED)
            fields.weekdayMask |= 1 << box.bit;
    }
    // Stored before the check, so the member matches the ticks even when a problem is reported.
    weekdayMask = fields.weekdayMask;
    // The rule the plan manager stores by: the mode's own fields must be in range, the
    // others are clamped into theirs, so nothing is dropped when the values are stored.
    const ScheduleFieldsProblem problem = NormalizeScheduleFields(fields);
    if (problem != ScheduleFieldsProblem::None) {
        AfxMessageBox(ScheduleFieldsProblemText(problem), MB_ICONWARNING);
        dx->PrepareCtrl(ProblemControl(problem));
        dx->Fail();
    }
    intervalMinutes = fields.intervalMinutes;
    hour = fields.hour;
    minute = fields.minute;
    weekdayMask = fields.weekdayMask;
}

BOOL CScheduleEditDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    helpTopic.Set(this, L"schedule_edit");
    SetDlgItemText(IDC_SCHEDULE_PLAN_NAME, planName);
    ::EnableWindow(GetDlgItem(IDC_SCHEDULE_DISABLE), scheduleExists);
    // cleanupPresetCombo is bound to its control in DoDataExchange, so the base call above must
    // come before its first use.
    cleanupPresetCombo.ResetContent();
    for (const RetentionPreset& preset : RetentionPresets) cleanupPresetCombo.AddString(preset.displayName);
    cleanupPresetCombo.AddString(L"Custom - set in Backup > Cleanup Rules");
    // The result is a valid position even without a match, as Custom was added last, at
    // kRetentionCustomIndex.
    cleanupPresetCombo.SetCurSel(FindRetentionPreset(cleanup.keepAllMinutes, cleanup.denseBucketMinutes,
                                                     cleanup.denseWindowHours, cleanup.hourlyWindowDays));
    ::SendMessageW(GetDlgItem(IDC_SCHEDULE_CLEANUP), BM_SETCHECK, cleanup.enabled ? BST_CHECKED : BST_UNCHECKED, 0);
    UpdateModeControls();
    return TRUE;
}

// Works from mode, not from the radios, so mode must be current. With the file-change mode, the
// interval, time and weekday controls are all disabled.
void CScheduleEditDialog::UpdateModeControls() {
    const bool interval = mode == static_cast<int>(ScheduleMode::Interval);
    const bool daily = mode == static_cast<int>(ScheduleMode::Daily);
    ::EnableWindow(GetDlgItem(IDC_SCHEDULE_INTERVAL), interval);
    ::EnableWindow(GetDlgItem(IDC_SCHEDULE_HOUR), daily);
    ::EnableWindow(GetDlgItem(IDC_SCHEDULE_MINUTE), daily);
    for (const WeekdayCheckBox& box : WeekdayCheckBoxes) ::EnableWindow(GetDlgItem(box.controlId), daily);
}

void CScheduleEditDialog::OnModeChanged(UINT id) {
    // The three radio buttons share a group with the fields between them; the one clicked is
    // made the only one checked here, as not every system's automatic radio buttons do that
    // across the other controls of a group.
    if (::SendMessageW(GetDlgItem(static_cast<int>(id)), BM_GETCHECK, 0, 0) == BST_CHECKED) {
        for (int radio : kModeRadios)
            if (radio != static_cast<int>(id)) ::SendMessageW(GetDlgItem(radio), BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Must follow the unchecking above: ReadModeRadios stops at the first checked radio, so an
    // interval radio still checked would win over a click on daily.
    ReadModeRadios();
    UpdateModeControls();
}

// Reads the cleanup controls directly, since the exchange does not carry their values. With Custom
// selected, the four limits stay as they are in cleanup.
void CScheduleEditDialog::OnOK() {
    cleanup.enabled = ::SendMessageW(GetDlgItem(IDC_SCHEDULE_CLEANUP), BM_GETCHECK, 0, 0) == BST_CHECKED;
    const int selection = cleanupPresetCombo.GetCurSel();
    if (selection >= 0 && selection < kRetentionPresetCount) {
        const RetentionPreset& preset = RetentionPresets[selection];
        cleanup.keepAllMinutes = preset.keepAllMinutes;
        cleanup.denseBucketMinutes = preset.denseBucketMinutes;
        cleanup.denseWindowHours = preset.denseWindowHours;
        cleanup.hourlyWindowDays = preset.hourlyWindowDays;
    }
    // Limits kept under Custom do not come from the preset table, so they are brought into range
    // here.
    cleanup.Clamp();
    CDialogEx::OnOK();
}

// Closes without a data exchange, so an invalid time or interval cannot block it. The caller
// recognises the choice by the result code.
void CScheduleEditDialog::OnDisableSchedule() { EndDialog(kScheduleDisableResult); }

void CScheduleEditDialog::OnHelpButton() { helpTopic.Show(); }

LRESULT CScheduleEditDialog::OnHelpInfo(WPARAM, LPARAM) {
    OnHelpButton();
    return TRUE;
}
