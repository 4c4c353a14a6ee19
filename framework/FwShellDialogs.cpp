/*
 * Shows the shell's open, save and folder dialogs by turning a dialog object's fields into one
 * ShellDialogRequest and running it modally. The constructors fill most of the request, DoModal
 * adds the texts that callers may set later, and RunModal picks an owner, brackets the run with
 * the application's modal count and normalises the answer. RunItemDialog then either asks the
 * process-wide hook or drives the COM item dialog. The chosen path comes back through a CString
 * reference that stays empty unless the result is IDOK.
 */
#include "framework/FwShellDialogs.h"

#include <shobjidl.h>

#include <vector>

#include "framework/FwApp.h"

namespace {

ShellDialogHook g_shellDialogHook = nullptr;

// GetActiveWindow sees only windows of the calling thread, so the main window is the fallback when
// this thread has none active. A null result leaves the dialog without an owner.
HWND OwnerOf(CWnd* parent) {
    if (parent && parent->IsWindow()) return parent->m_hWnd;
    HWND active = ::GetActiveWindow();
    if (active) return active;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// "Name|pattern|Name|pattern||" as the pairs the item dialogs take; the texts live in names.
std::vector<COMDLG_FILTERSPEC> ParseFilter(const CString& filter, std::vector<CString>& parts) {
    parts.clear();
    CString part;
    for (int i = 0; i < filter.GetLength(); ++i) {
        if (filter[i] == L'|') {
            if (part.IsEmpty()) break;  // "||" ends the list
            parts.push_back(part);
            part.Empty();
        } else {
            part += filter[i];
        }
    }
    if (!part.IsEmpty()) parts.push_back(part);
    // The specs hold raw pointers into parts, so they are built only once parts has stopped
    // growing, and parts must outlive them. "Text|*.txt|All|*.*||" gives four parts and two specs;
    // a trailing name without a pattern is dropped.
    std::vector<COMDLG_FILTERSPEC> specs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) specs.push_back({parts[i].GetString(), parts[i + 1].GetString()});
    return specs;
}

IShellItem* ItemFromPath(const CString& path) {
    if (path.IsEmpty()) return nullptr;
    IShellItem* item = nullptr;
    if (FAILED(::SHCreateItemFromParsingName(path.GetString(), nullptr, IID_PPV_ARGS(&item)))) return nullptr;
    return item;
}

INT_PTR RunItemDialog(const ShellDialogRequest& request, CString& path) {
    if (g_shellDialogHook) return g_shellDialogHook(request, path);

    // Success includes S_FALSE (already initialised on this thread), which also needs its
    // CoUninitialize. When the thread already uses another apartment model the call fails, and
    // uninitialising would then upset someone else's count.
    const bool ownCom = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    INT_PTR result = IDCANCEL;
    IFileDialog* dialog = nullptr;
    const CLSID clsid = request.kind == ShellDialogKind::Save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    const IID iid = request.kind == ShellDialogKind::Save ? IID_IFileSaveDialog : IID_IFileOpenDialog;
    if (SUCCEEDED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Limits choices to items with a file system path, which SIGDN_FILESYSPATH below depends
        // on. The request's flags only add to the dialog's default options, and OFN flags not
        // tested here have no effect.
        options |= FOS_FORCEFILESYSTEM;
        if (request.kind == ShellDialogKind::Folder) options |= FOS_PICKFOLDERS | FOS_PATHMUSTEXIST;
        if (request.flags & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
        if (request.flags & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
        if (request.flags & OFN_OVERWRITEPROMPT) options |= FOS_OVERWRITEPROMPT;
        dialog->SetOptions(options);
        if (!request.title.IsEmpty()) dialog->SetTitle(request.title.GetString());
        std::vector<CString> parts;
        const auto specs = ParseFilter(request.filter, parts);
        if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        if (!request.defaultExtension.IsEmpty()) dialog->SetDefaultExtension(request.defaultExtension.GetString());
        if (!request.fileName.IsEmpty()) dialog->SetFileName(request.fileName.GetString());
        if (IShellItem* folder = ItemFromPath(request.initialFolder)) {
            dialog->SetFolder(folder);
            folder->Release();
        }
        // Cancelling makes Show return a failure code, so cancel and error both leave result at
        // IDCANCEL.
        if (SUCCEEDED(dialog->Show(request.owner))) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetResult(&item)) && item) {
                PWSTR chosen = nullptr;
                if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &chosen)) && chosen) {
                    path = chosen;
                    ::CoTaskMemFree(chosen);
                    result = IDOK;
                }
                item->Release();
            }
        }
        // The dialog has to be released before CoUninitialize, which may unload the server behind
        // it.
        dialog->Release();
    }
    if (ownCom) ::CoUninitialize();
    return result;
}

// Counted as a modal loop of the application, so a close that arrives meanwhile waits for it.
INT_PTR RunModal(ShellDialogRequest& request, CString& path) {
    if (!request.owner) request.owner = OwnerOf(nullptr);
    path.Empty();
    CWinApp* app = AfxGetApp();
    if (app) app->EnterModal();
    const INT_PTR result = RunItemDialog(request, path);
    if (app) app->LeaveModal();
    // A hook may fill path and still decline, or return some other code; callers see a path only
    // together with IDOK.
    if (result != IDOK) path.Empty();
    return result == IDOK ? IDOK : IDCANCEL;
}

}  // namespace

void AfxSetShellDialogHook(ShellDialogHook hook) { g_shellDialogHook = hook; }

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension, const wchar_t* fileName, DWORD flags,
                         const wchar_t* filter, CWnd* parent, DWORD, BOOL) {
    m_request.kind = openFileDialog ? ShellDialogKind::Open : ShellDialogKind::Save;
    m_request.defaultExtension = defaultExtension;
    m_request.fileName = fileName;
    m_request.flags = flags;
    m_request.filter = filter;
    m_request.owner = parent && parent->IsWindow() ? parent->m_hWnd : nullptr;
}

// Title and folder are copied here, not in the constructor, because callers set these public
// members after construction.
INT_PTR CFileDialog::DoModal() {
    m_request.title = m_title;
    m_request.initialFolder = m_initialFolder;
    return RunModal(m_request, m_path);
}

// For "C:\a\b.txt" the last backslash is at 4, so Mid(5) gives "b.txt". Without a backslash the
// whole path is returned.
CString CFileDialog::GetFileName() const {
    const int slash = m_path.ReverseFind(L'\\');
    return slash >= 0 ? m_path.Mid(slash + 1) : m_path;
}

CFolderPickerDialog::CFolderPickerDialog(const wchar_t* folder, DWORD flags, CWnd* parent, DWORD, BOOL) {
    m_request.kind = ShellDialogKind::Folder;
    m_request.initialFolder = folder;
    m_request.flags = flags;
    m_request.owner = parent && parent->IsWindow() ? parent->m_hWnd : nullptr;
}

INT_PTR CFolderPickerDialog::DoModal() {
    m_request.title = m_title;
    return RunModal(m_request, m_path);
}
