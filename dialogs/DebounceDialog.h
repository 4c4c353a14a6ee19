// Edits the three times of the file-change debounce in whole seconds: the quiet window,
// the maximum wait and the cooldown between automatic snapshots. The caller fills the
// members and reads them after IDOK; Cancel leaves its values alone.
#pragma once

#include "framework/FwDialog.h"
#include "framework/FwString.h"
#include "windows/HelpWindow.h"

class CAiDebounceDialog : public CDialogEx {
public:
    explicit CAiDebounceDialog(CWnd* parent = nullptr);
    ~CAiDebounceDialog() override;

    int quietSeconds = 45;
    int maxSeconds = 600;
    int cooldownSeconds = 180;
    DialogHelpTopic helpTopic;  // this dialog and its topic, set when the dialog starts

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    void OnRestoreDefaults();
    void OnHelpButton();
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);

    const MessageTable* GetMessageTable() const override;
};
