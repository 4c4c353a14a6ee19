// Dialogs from resource templates: modal (the layer's own modal loop) or modeless, with data
// exchange between controls and members.
//
//   void CScheduleEditDialog::DoDataExchange(CDataExchange* dx) {
//       CDialog::DoDataExchange(dx);
//       DDX_Text(dx, 1038, intervalMinutes);   // reports text that is not an integer
//       DDX_Check(dx, 1058, skipLarge);
//   }
//
// While data is exchanged the controls' change notifications (EN_CHANGE and the like) are
// held back, so handlers of those notifications do not see half-written values.
#pragma once

#include <windows.h>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    // The control that a check failed on gets the focus.
    HWND PrepareCtrl(int id);
    // Ends the exchange as failed (UpdateData returns FALSE).
    [[noreturn]] void Fail();
    HWND m_lastControl = nullptr;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : m_templateId(templateId), m_pParentWnd(parent) {}

    // Runs the dialog modally; IDOK, IDCANCEL or the EndDialog value; -1 when it could not be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless (a child dialog when the template says so).
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    bool IsModal() const { return m_modal; }

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }
    // Reads the controls and closes with IDOK; a failed exchange keeps the dialog open.
    virtual void OnOK();
    virtual void OnCancel();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    bool IsExchangingData() const { return m_exchanging; }

    BOOL PreTranslateMessage(MSG* msg) override;
    bool OnCmdMsg(UINT id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    UINT m_templateId;
    CWnd* m_pParentWnd;
    // Cleared by a modal dialog that shows itself later (a progress window that a quick task
    // never needs).
    bool m_showWhenModal = true;

private:
    BOOL CreateFromTemplate(HWND parent);
    bool m_modal = false;
    bool m_endModal = false;
    int m_modalResult = -1;
    bool m_exchanging = false;
};

// A dialog with the program's look; same behaviour.
using CDialogEx = CDialog;

// The hourglass while a step runs synchronously on the UI thread; the previous cursor
// comes back when the object goes.
class CWaitCursor {
public:
    CWaitCursor() : m_previous(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
    ~CWaitCursor() { ::SetCursor(m_previous); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    // After a message box or anything else that set its own cursor.
    void Restore() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }

private:
    HCURSOR m_previous;
};

// Data exchange helpers.
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, bool& value);
// value is the index of the checked radio button in the group that starts at id (-1 none).
void DDX_Radio(CDataExchange* dx, int id, int& value);
// Binds a control object to the dialog's control (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
