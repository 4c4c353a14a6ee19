/*
 * Shows the caller's caption, button text and name when the dialog starts, then on OK reads the
 * name back, trims it and closes with IDOK.
 */
#include "dialogs/SnapshotNameDialog.h"

#include "resources/resource.h"

CCreateSnapshotDialog::CCreateSnapshotDialog(CWnd* parent) : CDialogEx(IDD_CREATE_SNAPSHOT, parent) {}

CCreateSnapshotDialog::~CCreateSnapshotDialog() = default;

void CCreateSnapshotDialog::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_SNAPSHOT_NAME, name);
}

BOOL CCreateSnapshotDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    SetWindowText(caption);
    // An empty okText keeps the button text of the dialog template.
    if (!okText.IsEmpty()) SetDlgItemText(IDOK, okText);
    SetDlgItemText(IDC_SNAPSHOT_NAME_NOTE,
                   L"A named snapshot is protected: automatic cleanup will never delete it, and the timeline marks "
                   L"it with an amber diamond.\r\n\r\nLeave the name empty for an ordinary snapshot, which cleanup "
                   L"may later thin out along with other unnamed ones.");
    UpdateData(FALSE);
    return TRUE;
}

void CCreateSnapshotDialog::OnOK() {
    // When the exchange fails, the dialog stays open and the caller gets no IDOK.
    if (!UpdateData(TRUE)) return;
    // An empty name is a valid answer: an ordinary, unnamed snapshot.
    name.Trim();
    EndDialog(IDOK);
}
