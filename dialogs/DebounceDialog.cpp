/*
 * Edits three times in whole seconds: the members fill the controls at the start, OK reads them
 * back, and values that are too small are raised rather than refused.
 */
#include "dialogs/DebounceDialog.h"

#include "app/ZelborinApp.h"
#include "resources/resource.h"

CAiDebounceDialog::CAiDebounceDialog(CWnd* parent) : CDialogEx(IDD_AI_DEBOUNCE, parent) {}

CAiDebounceDialog::~CAiDebounceDialog() = default;

const MessageTable* CAiDebounceDialog::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapCommand(IDC_DEBOUNCE_DEFAULTS, &CAiDebounceDialog::OnRestoreDefaults),
        MapCommand(IDC_DEBOUNCE_HELP, &CAiDebounceDialog::OnHelpButton),
        MapMessage(WM_HELP, &CAiDebounceDialog::OnHelpInfo),
    });
    return &table;
}

void CAiDebounceDialog::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_DEBOUNCE_QUIET, quietSeconds);
    DDX_Text(dx, IDC_DEBOUNCE_MAX, maxSeconds);
    DDX_Text(dx, IDC_DEBOUNCE_COOLDOWN, cooldownSeconds);
}

BOOL CAiDebounceDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    helpTopic.Set(this, L"ai_debounce");
    UpdateData(FALSE);
    return TRUE;
}

void CAiDebounceDialog::OnOK() {
    // Text that is not an integer keeps the dialog open (the exchange has said why).
    if (!UpdateData(TRUE)) return;
    // The order matters, because the quiet time is the floor for the maximum and must be valid
    // first. Typing 0 and 0 gives 1 and 1; typing 90 and 60 gives 90 and 90. The raised values go
    // to the caller without being shown in the controls.
    if (quietSeconds < 1) quietSeconds = 1;
    if (maxSeconds < quietSeconds) maxSeconds = quietSeconds;
    if (cooldownSeconds < 1) cooldownSeconds = 1;
    EndDialog(IDOK);
}

void CAiDebounceDialog::OnRestoreDefaults() {
    // Only the controls: the members change when OK confirms, so Cancel still changes nothing.
    SetDlgItemText(IDC_DEBOUNCE_QUIET, L"45");
    SetDlgItemText(IDC_DEBOUNCE_MAX, L"600");
    SetDlgItemText(IDC_DEBOUNCE_COOLDOWN, L"180");
}

void CAiDebounceDialog::OnHelpButton() { helpTopic.Show(); }

LRESULT CAiDebounceDialog::OnHelpInfo(WPARAM, LPARAM) {
    // WM_HELP (F1) opens the same topic as the Help button, and TRUE reports the message as
    // handled.
    OnHelpButton();
    return TRUE;
}
