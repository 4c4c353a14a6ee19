/*
 * Shows markdown help pages in a modeless dialog. ShowTopic builds the path from the topic key,
 * loads the file and hands its text to the view, or a substitute page when loading fails; a topic
 * asked for before the view exists waits in m_pendingTopic until OnInitDialog. PostNcDestroy
 * clears the application's pointer, and an initialised window also deletes itself there.
 * DialogHelpTopic ties the window to the dialog that asked for it and closes it when its own life
 * ends.
 */
#include "windows/HelpWindow.h"

#include <string>

#include "app/ZelborinApp.h"
#include "framework/FwFile.h"
#include "framework/FwWnd.h"
#include "resources/resource.h"

// The topic "diff" gives "help\diff.md" under the module's folder; the key goes into the path
// unchanged.
CString GetHelpTopicPath(const CString& topicKey) {
    return FormatString(L"%s\\help\\%s.md", AfxGetModuleFolder().GetString(), topicKey.GetString());
}

bool LoadHelpFile(const CString& path, CString& text, CString& error) {
    text.Empty();
    error.Empty();
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
        error = L"File could not be opened.";
        return false;
    }
    std::string bytes;
    try {
        const ULONGLONG length = file.GetLength();
        if (length > kMaxHelpFileBytes) {
            error = L"Help file is suspiciously large (>8 MB) and was not loaded.";
            file.Abort();
            return false;
        }
        bytes.resize(static_cast<size_t>(length));
        size_t read = 0;
        // Read may return less than asked, so the loop goes on after the bytes it has. A 0 means
        // the file ended before the length it first reported, which becomes an error below.
        while (read < bytes.size()) {
            const UINT got = file.Read(bytes.data() + read, static_cast<UINT>(bytes.size() - read));
            if (got == 0) break;
            read += got;
        }
        if (read < bytes.size()) {
            error = L"File could not be read fully.";
            file.Abort();
            return false;
        }
        file.Close();
    } catch (const CFileException&) {
        error = L"File could not be read fully.";
        file.Abort();
        return false;
    }
    size_t offset = 0;
    // Skips the UTF-8 byte-order mark; the size test comes first so that three bytes exist to look
    // at.
    if (bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF)
        offset = 3;
    // An empty file, or one with only the mark, is a valid empty topic. MultiByteToWideChar fails
    // on a length of 0, which would be reported as a decoding error.
    if (offset == bytes.size()) return true;
    const int size = static_cast<int>(bytes.size() - offset);
    const int chars = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + offset, size, nullptr, 0);
    if (chars == 0) {
        error = L"Failed to decode UTF-8 content.";
        return false;
    }
    std::wstring wide(static_cast<size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data() + offset, size, wide.data(), chars);
    text = CString(std::move(wide));
    return true;
}

CString BuildMissingTopicDocument(const CString& topicKey, const CString& path) {
    // The path goes into a code block: an install folder with "_" or a backtick in its name
    // must show whole, not as italics or code.
    return FormatString(L"# Help topic \"%s\" is not available\n"
                        L"\n"
                        L"Looked for the topic file at:\n"
                        L"\n"
                        L"```\n"
                        L"%s\n"
                        L"```\n"
                        L"\n"
                        L"This topic hasn't been written yet, or the install is missing the help folder.",
                        topicKey.GetString(), path.GetString());
}

// ---- CHelpWindow ------------------------------------------------------------------------------

CHelpWindow::CHelpWindow(CWnd* parent) : CDialogEx(IDD_HELP_WINDOW, parent) {}

CHelpWindow::~CHelpWindow() = default;

const MessageTable* CHelpWindow::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapMessage(WM_SIZE, &CHelpWindow::OnSize),
        MapMessage(WM_GETMINMAXINFO, &CHelpWindow::OnGetMinMaxInfo),
        MapMessage(WM_MOUSEWHEEL, &CHelpWindow::OnMouseWheel),
    });
    return &table;
}

void CHelpWindow::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_HELP_VIEW, m_view);
}

BOOL CHelpWindow::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // From here on PostNcDestroy deletes the object; a window destroyed earlier leaves it to its
    // creator.
    m_initialised = true;
    m_view.SetMarkdownEnabled(true);
    m_view.SetTextColor(RGB(0, 0, 0));
    m_view.SetBackgroundColor(RGB(255, 255, 255));
    m_view.SetBaseFontSize(15);
    RECT client;
    GetClientRect(&client);
    if (m_view.GetSafeHwnd()) m_view.MoveWindow(0, 0, client.right, client.bottom, TRUE);
    if (!m_pendingTopic.IsEmpty()) {
        // Copied and cleared first, because ShowTopic stores the topic again if the view has no
        // window; clearing afterwards would lose it.
        const CString topic = m_pendingTopic;
        m_pendingTopic.Empty();
        ShowTopic(topic);
    }
    return TRUE;
}

void CHelpWindow::ShowTopic(const CString& topicKey) {
    if (!m_view.GetSafeHwnd()) {
        m_pendingTopic = topicKey;
        return;
    }
    m_currentTopic = topicKey;
    const CString path = GetHelpTopicPath(topicKey);
    CString text;
    CString error;
    // Each way LoadHelpFile can fail ends in this page, so the former topic does not stay under
    // the new title.
    if (!LoadHelpFile(path, text, error)) text = BuildMissingTopicDocument(topicKey, path);
    SetWindowText(FormatString(L"Tervane Help - %s", topicKey.GetString()));
    m_view.SetMarkdownText(text);
}

LRESULT CHelpWindow::OnSize(WPARAM, LPARAM lParam) {
    const LRESULT result = Default();
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    if (m_view.GetSafeHwnd() && width > 0 && height > 0) m_view.MoveWindow(0, 0, width, height, TRUE);
    return result;
}

LRESULT CHelpWindow::OnGetMinMaxInfo(WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize.x = 360;
    info->ptMinTrackSize.y = 240;
    return Default();
}

LRESULT CHelpWindow::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    // The wheel goes to the focused window, the dialog itself: the view scrolls. A view with
    // nothing to scroll hands the wheel back to its parent, this window: no second round.
    if (!m_view.GetSafeHwnd() || m_forwardingWheel) return Default();
    // Set before the send: SendMessage returns only when the view is done, so a wheel message
    // handed back arrives while the flag is up.
    m_forwardingWheel = true;
    const LRESULT result = m_view.SendMessage(WM_MOUSEWHEEL, wParam, lParam);
    m_forwardingWheel = false;
    return result;
}

BOOL CHelpWindow::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        // This can delete the object through PostNcDestroy, so no member may be touched
        // afterwards. TRUE keeps the key from being dispatched to a window that is gone.
        DestroyWindow();
        return TRUE;
    }
    // The view takes no focus: the reading keys scroll it from here.
    if (msg->message == WM_KEYDOWN && m_view.GetSafeHwnd()) {
        // -1 marks the other keys, because 0 is a valid code: SB_LINEUP.
        int code = -1;
        switch (msg->wParam) {
        case VK_UP: code = SB_LINEUP; break;
        case VK_DOWN: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: break;
        }
        if (code >= 0) {
            // Imitates a scroll bar control: the code goes in the low word and the bar's handle in
            // lParam.
            m_view.SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(m_view.GetScrollBar().GetSafeHwnd()));
            return TRUE;
        }
    }
    return CDialogEx::PreTranslateMessage(msg);
}

// A modeless dialog has to be destroyed; EndDialog, the usual way out of a modal one, would only
// hide it.
void CHelpWindow::OnOK() { DestroyWindow(); }
void CHelpWindow::OnCancel() { DestroyWindow(); }

void CHelpWindow::PostNcDestroy() {
    if (theApp.helpWindow == this) theApp.helpWindow = nullptr;
    // Must stay the last step, as no member exists after it.
    if (m_initialised) delete this;
}

// ---- DialogHelpTopic ------------------------------------------------------------------------------

DialogHelpTopic::~DialogHelpTopic() {
    CHelpWindow* help = theApp.helpWindow;
    // Help that was opened for another dialog stays open; only a window with the same ownerDialog
    // is closed.
    if (ownerDialog && help && help->IsWindow() && help->ownerDialog == ownerDialog) help->DestroyWindow();
}

bool DialogHelpTopic::Show() const {
    if (!ownerDialog || topicKey.IsEmpty()) return false;
    theApp.ShowHelpTopic(topicKey, ownerDialog);
    return true;
}
