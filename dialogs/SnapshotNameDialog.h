// Asks for an optional snapshot name; a named snapshot is protected from cleanup. Used by
// Create Snapshot ("Create Snapshot" / "Create") and by Rename Snapshot, which sets its
// own caption and button text. The caller fills the members and reads name after IDOK.
#pragma once

#include "framework/FwDialog.h"
#include "framework/FwString.h"

class CCreateSnapshotDialog : public CDialogEx {
public:
    explicit CCreateSnapshotDialog(CWnd* parent = nullptr);
    ~CCreateSnapshotDialog() override;

    CString name;
    CString caption = L"Create Snapshot";
    CString okText = L"Create";

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
};
