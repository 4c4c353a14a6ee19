// The shell's file and folder dialogs (the Vista-style common item dialogs): a save or open
// dialog for one file and a folder picker.
//
//   CFileDialog dialog(FALSE, L"txt", L"notes.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
//                      L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this);
//   dialog.m_title = L"Save Diff";
//   if (dialog.DoModal() == IDOK) Save(dialog.GetPathName());
//
// Tests answer the dialogs in-process through AfxSetShellDialogHook instead of clicking.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

enum class ShellDialogKind { Open, Save, Folder };

// What a dialog would have shown; a hook reads it and answers with a path.
struct ShellDialogRequest {
    ShellDialogKind kind = ShellDialogKind::Open;
    CString title;
    CString initialFolder;
    CString fileName;
    CString defaultExtension;
    CString filter;  // "Name|pattern|...||"
    DWORD flags = 0;
    HWND owner = nullptr;
};

// Returns IDOK (path set) or IDCANCEL; null restores the real dialogs.
using ShellDialogHook = INT_PTR (*)(const ShellDialogRequest& request, CString& path);
void AfxSetShellDialogHook(ShellDialogHook hook);

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension = nullptr, const wchar_t* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    CString m_title;          // empty: the shell's own title
    CString m_initialFolder;  // empty: the shell's choice

    // IDOK with a chosen path, IDCANCEL otherwise (also when the dialog cannot be shown).
    INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    CString GetFileName() const;

private:
    ShellDialogRequest m_request;
    CString m_path;
};

class CFolderPickerDialog {
public:
    explicit CFolderPickerDialog(const wchar_t* folder = nullptr, DWORD flags = 0, CWnd* parent = nullptr,
                                 DWORD size = 0, BOOL vistaStyle = TRUE);

    CString m_title;

    INT_PTR DoModal();
    CString GetPathName() const { return m_path; }
    CString GetFolderPath() const { return m_path; }

private:
    ShellDialogRequest m_request;
    CString m_path;
};
