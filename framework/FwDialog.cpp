#include "framework/FwDialog.h"

#include <cwchar>

#include "framework/FwApp.h"
#include "framework/FwFrame.h"

namespace {

// Thrown by Fail to leave DoDataExchange from any depth. UpdateData catches it, so Fail belongs
// inside an exchange that UpdateData started.
struct DataExchangeFailure {};

INT_PTR CALLBACK LayerDialogProc(HWND, UINT, WPARAM, LPARAM) {
    // The dialog's object handles every message through its window procedure.
    return FALSE;
}

}  // namespace

// ---- CDataExchange ------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    // Stored even when null, so a later Fail cannot put the focus on a control from an earlier
    // step.
    m_lastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    return m_lastControl;
}

void CDataExchange::Fail() {
    if (m_lastControl) ::SetFocus(m_lastControl);
    throw DataExchangeFailure();
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareCtrl(id);
    // A missing control leaves value as it was, in both directions.
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        value = dx->m_pDlgWnd->GetDlgItemText(id);
    } else {
        ::SetWindowTextW(control, value.GetString());
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        CString text = dx->m_pDlgWnd->GetDlgItemText(id);
        text.Trim();
        wchar_t* end = nullptr;
        // wcstol sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject a good number.
        errno = 0;
        const long parsed = text.IsEmpty() ? 0 : std::wcstol(text.GetString(), &end, 10);
        // The trimmed text must be a number up to its last character: "12" passes, "12x" stops
        // with end at the x and is refused, and so is 3000000000, which does not fit an int. Empty
        // text is tested first because end is still null then.
        if (text.IsEmpty() || !end || *end != L'\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) {
            AfxMessageBox(L"Please enter an integer.", MB_ICONEXCLAMATION);
            // Fail throws, so value keeps its old number.
            dx->Fail();
        }
        value = static_cast<int>(parsed);
    } else {
        ::SetWindowTextW(control, FormatString(L"%d", value).GetString());
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Check(CDataExchange* dx, int id, bool& value) {
    // Seeded from value, so a missing control leaves the bool unchanged. An indeterminate check
    // box reads back as false.
    int state = value ? BST_CHECKED : BST_UNCHECKED;
    DDX_Check(dx, id, state);
    value = state == BST_CHECKED;
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    // This -1 remains when no button of the group is checked.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    for (HWND h = control; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
        // The first button normally carries WS_GROUP itself, so only a later sibling with that
        // style ends the group.
        if (h != control && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_GROUP)) break;
        const LRESULT code = ::SendMessageW(h, WM_GETDLGCODE, 0, 0);
        if (!(code & DLGC_RADIOBUTTON)) continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageW(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData can run many times on one dialog, but the control must be subclassed just once.
    if (control.m_hWnd) return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (hwnd) control.SubclassWindow(hwnd);
}

// ---- CDialog --------------------------------------------------------------------------

BOOL CDialog::CreateFromTemplate(HWND parent) {
    HINSTANCE instance = AfxGetInstanceHandle();
    HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(m_templateId), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
    const auto* dialogTemplate = loaded ? static_cast<const DLGTEMPLATE*>(::LockResource(loaded)) : nullptr;
    if (!dialogTemplate) return FALSE;
    // Announces this object to the creation hook, so that messages sent during creation,
    // WM_INITDIALOG among them, can reach it. FwEndCreate follows at once, on failure too.
    FwBeginCreate(this);
    HWND hwnd = ::CreateDialogIndirectParamW(instance, dialogTemplate, parent, &LayerDialogProc, 0);
    FwEndCreate();
    if (!hwnd) return FALSE;
    if (!m_hWnd) {
        // The creation hook missed the dialog: take it over now and initialise it late.
        SubclassWindow(hwnd);
        OnInitDialog();
    }
    return TRUE;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_templateId = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(parent ? parent->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
    CWinApp* app = AfxGetApp();
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd
                               : (app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr);
    HWND owner = parent ? ::GetAncestor(parent, GA_ROOT) : nullptr;
    if (owner && !::IsWindow(owner)) owner = nullptr;

    m_modal = true;
    m_endModal = false;
    m_modalResult = -1;
    if (app) app->EnterModal();
    if (!CreateFromTemplate(owner)) {
        if (app) app->LeaveModal();
        m_modal = false;
        return -1;
    }
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner) ::EnableWindow(owner, FALSE);
    if (!m_endModal && m_hWnd && m_showWhenModal) ::ShowWindow(m_hWnd, SW_SHOW);

    bool idlePending = true;
    MSG msg;
    while (!m_endModal && m_hWnd) {
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (idlePending && app) app->RunIdle();
            idlePending = false;
            ::WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            break;
        }
        const BOOL taken = app ? app->PreTranslateMessage(&msg) : ::IsDialogMessageW(m_hWnd, &msg);
        if (!taken) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        idlePending = true;
    }

    // Give the owner back its input before the dialog goes, so activation returns to it.
    if (disableOwner && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (owner && ::IsWindow(owner)) ::SetActiveWindow(owner);
        DestroyWindow();
    }
    if (app) app->LeaveModal();
    m_modal = false;
    // A dialog destroyed from outside (its owner went away) ends as cancelled.
    return m_modalResult == -1 ? IDCANCEL : m_modalResult;
}

void CDialog::EndDialog(int result) {
    m_modalResult = result;
    if (m_modal) {
        // The window is not destroyed here. DoModal does that after its loop, so the handler that
        // called this still has a live window when it returns.
        m_endModal = true;
        if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wake the loop
    } else if (m_hWnd) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!m_hWnd) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    // Saved and restored rather than cleared, so an UpdateData nested in another does not end the
    // outer one's hold on notifications.
    const bool wasExchanging = m_exchanging;
    m_exchanging = true;
    BOOL ok = TRUE;
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        ok = FALSE;
    }
    m_exchanging = wasExchanging;
    return ok;
}

bool CDialog::OnCmdMsg(UINT id) {
    // The dialog's own handlers, then those of the window it belongs to, then the application.
    if (CWnd::OnCmdMsg(id)) return true;
    if (CWnd* parent = CWnd::FromHandlePermanent(m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetParent(m_hWnd));
        parent && parent != this && parent->OnCmdMsg(id))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))) return FALSE;
    // A dialog inside a frame lets the frame's accelerators see the keys first; a page of a
    // dialog of its own (its root is that dialog, not a frame) does not.
    if (GetStyle() & WS_CHILD) {
        auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(::GetAncestor(m_hWnd, GA_ROOT)));
        if (frame && frame->TranslateFrameAccelerator(msg)) return TRUE;
    }
    return ::IsDialogMessageW(m_hWnd, msg);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_COMMAND:
        // A nonzero lParam marks a control's notification, which is dropped, not delivered later.
        // Menu and accelerator commands carry 0 and pass.
        if (m_exchanging && lParam) return 0;  // held back during data exchange
        if (OnCommand(wParam, lParam)) return 0;
        // Reached only when OnCommand did not take the command, so a handler for IDOK replaces
        // OnOK. BN_CLICKED is 0, which also matches the command that IsDialogMessageW sends for
        // Enter.
        if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
            OnOK();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
            OnCancel();
            return 0;
        }
        return DefWindowProc(message, wParam, lParam);
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
