#include "windows/DiffWindow.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/ZelborinApp.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "resources/resource.h"
#include "views/DrawingHelpers.h"
#include "windows/DiffText.h"

namespace {

ToolbarItemSpec Button(int command, const wchar_t* icon, const wchar_t* title, const wchar_t* text) {
    ToolbarItemSpec item;
    item.kind = ToolbarItemKind::Button;
    item.button.commandId = command;
    item.button.iconName = icon;
    item.button.imageSource = ToolbarImageSource::File;
    item.button.tooltipTitle = title;
    item.button.tooltipText = text;
    return item;
}

ToolbarItemSpec Separator(int width) {
    ToolbarItemSpec item;
    item.kind = ToolbarItemKind::Separator;
    item.separatorWidth = width;
    return item;
}

}  // namespace

CDiffWindow::CDiffWindow() = default;
CDiffWindow::~CDiffWindow() = default;

const MessageTable* CDiffWindow::GetMessageTable() const {
    // Built once, on the first call. Scrolling in the text and scrolling by the minimap both end
    // in OnTextScroll, so the minimap's viewport follows whichever of them moved.
    static const MessageTable table(CFrameWnd::GetMessageTable(), {
        MapMessage(WM_CREATE, &CDiffWindow::OnCreate),
        MapMessage(WM_SIZE, &CDiffWindow::OnSize),
        MapMessage(WM_ERASEBKGND, &CDiffWindow::OnEraseBkgnd),
        MapMessage(WM_CLOSE, &CDiffWindow::OnClose),
        MapMessage(WM_SETFOCUS, &CDiffWindow::OnSetFocusMsg),
        MapMessage(WM_DIFF_SELECTION_CHECK, &CDiffWindow::OnSelectionCheck),
        MapCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT, &CDiffWindow::OnComparePrevious),
        MapCommand(ID_DIFF_WITH_CURRENT_FILE, &CDiffWindow::OnCompareCurrent),
        MapCommand(ID_DIFF_SAVE, &CDiffWindow::OnSaveDiff),
        MapUpdateCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT, &CDiffWindow::OnUpdateComparePrevious),
        MapUpdateCommand(ID_DIFF_WITH_CURRENT_FILE, &CDiffWindow::OnUpdateCompareCurrent),
        MapUpdateCommand(ID_DIFF_SAVE, &CDiffWindow::OnUpdateSaveDiff),
        MapControl(EN_VSCROLL, IDC_DIFF_TEXT, &CDiffWindow::OnTextScroll),
        MapControl(kMinimapScrolled, IDC_DIFF_MINIMAP, &CDiffWindow::OnTextScroll),
    });
    return &table;
}

BOOL CDiffWindow::CreateDiffWindow(CWnd* owner) {
    const RECT rect = {ScaleToSystemDpi(120), ScaleToSystemDpi(120), ScaleToSystemDpi(980), ScaleToSystemDpi(760)};
    return Create(nullptr, L"Snapshot Diff", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, rect, owner);
}

void CDiffWindow::PostNcDestroy() {
    // Forgets the window only if the application still points at this one.
    if (theApp.diffWindow == this) theApp.diffWindow = nullptr;
    CFrameWnd::PostNcDestroy();
}

// ---- Children ------------------------------------------------------------------------------------

LRESULT CDiffWindow::OnCreate(WPARAM wParam, LPARAM lParam) {
    if (CFrameWnd::OnCreate(wParam, lParam) == -1) return -1;
    if (!CreateToolbar()) return -1;

    const RECT none = {0, 0, 0, 0};
    if (!m_header.Create(L"", WS_CHILD | WS_VISIBLE, none, this, IDC_DIFF_HEADER)) return -1;
    m_header.SetMarkdownEnabled(true);
    m_header.SetBackgroundColor(kDiffHeaderBackground);
    m_header.SetTextColor(kDiffHeaderText);
    m_header.SetBaseFontSize(15);
    m_header.SetMargins(10, 7, 10, 7);

    // No vertical scroll bar: the minimap scrolls the text.
    if (!m_text.Create(WS_CHILD | WS_VISIBLE | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY,
                       none, this, IDC_DIFF_TEXT))
        return -1;
    // A rich edit's default limit is 32,767 characters, which a long diff can exceed.
    m_text.LimitText(0x7FFFFFFE);
    m_text.SetBackgroundColor(FALSE, kDiffTextBackground);
    // The control sends EN_VSCROLL only with ENM_SCROLL set; without it the minimap would not
    // follow the text. The other event bits are kept.
    m_text.SetEventMask(m_text.GetEventMask() | ENM_SCROLL);

    if (!m_minimap.Create(this, IDC_DIFF_MINIMAP)) return -1;
    m_minimap.SetOwner(this);
    // Needs the text's window handle, so the text must be created before this.
    m_minimap.SetScrollTarget(m_text.m_hWnd);
    m_minimap.SetDpi(GetSystemDpi());
    return 0;
}

bool CDiffWindow::CreateToolbar() {
    if (m_toolbar.GetSafeHwnd()) return true;
    if (!m_toolbar.Create(this, IDC_DIFF_TOOLBAR)) return false;
    m_toolbar.SetOwner(this);
    m_toolbar.SetHeight(36);
    m_toolbar.SetPadding(7);
    m_toolbar.SetResourceFolder(L"resources");
    m_toolbar.SetResolveRelativeFolder(true);
    m_toolbar.SetColors(DiffToolbarPalette());
    m_toolbar.SetInvertIconsOnDark(false);
    m_toolbar.SetItems({
        Button(ID_DIFF_WITH_PREVIOUS_SNAPSHOT, L"diff_previous.png", L"Compare With Previous Snapshot",
               L"Compare this snapshot file with the previous snapshot version."),
        Button(ID_DIFF_WITH_CURRENT_FILE, L"diff_current.png", L"Compare With Current File",
               L"Compare this snapshot file with the current file on disk."),
        Separator(12),
        Button(ID_DIFF_SAVE, L"savediff.png", L"Save Diff", L"Save the displayed diff text to a file."),
    });
    return true;
}

LRESULT CDiffWindow::OnSize(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFrameWnd::OnSize(wParam, lParam);
    const int cx = static_cast<short>(LOWORD(lParam));
    const int cy = static_cast<short>(HIWORD(lParam));
    if (cx <= 0 || cy <= 0) return result;
    if (!m_toolbar.GetSafeHwnd() || !m_header.GetSafeHwnd() || !HasText() || !m_minimap.GetSafeHwnd()) return result;
    const int toolbarHeight = ScaleForDpi(m_toolbar.GetHeight(), m_toolbar.GetWindowDpi());
    m_toolbar.MoveWindow(0, 0, cx, toolbarHeight);
    m_header.MoveWindow(0, toolbarHeight, cx, ScaleToSystemDpi(76));
    const int top = toolbarHeight + ScaleToSystemDpi(76);
    const int height = std::max(0, cy - top);
    if (cx < ScaleToSystemDpi(1) + ScaleToSystemDpi(80) + ScaleToSystemDpi(120)) {
        m_minimap.ShowWindow(SW_HIDE);
        m_text.MoveWindow(0, top, cx, height);
    } else {
        m_minimap.ShowWindow(SW_SHOW);
        m_minimap.MoveWindow(cx - ScaleToSystemDpi(120), top, ScaleToSystemDpi(120), height);
        // The gap of one scaled pixel between the text and the minimap shows the frame's background.
        m_text.MoveWindow(0, top, cx - ScaleToSystemDpi(1) - ScaleToSystemDpi(120), height);
    }
    SyncMinimap();
    return result;
}

LRESULT CDiffWindow::OnEraseBkgnd(WPARAM wParam, LPARAM) {
    RECT client;
    GetClientRect(&client);
    CBorrowedDC dc(reinterpret_cast<HDC>(wParam));
    dc.FillSolidRect(client, kDiffFrameBackground);
    return TRUE;
}

LRESULT CDiffWindow::OnClose(WPARAM, LPARAM) {
    // The window lives until the program ends; closing only hides it.
    ShowWindow(SW_HIDE);
    // Returning without Default() keeps the default handling of WM_CLOSE from destroying the
    // window.
    return 0;
}

LRESULT CDiffWindow::OnSetFocusMsg(WPARAM, LPARAM) {
    const LRESULT result = Default();
    // The keys that scroll and select belong to the text.
    if (HasText() && m_text.IsWindowVisible()) m_text.SetFocus();
    return result;
}

LRESULT CDiffWindow::OnSelectionCheck(WPARAM, LPARAM) {
    MSG pending;
    // One check for a burst of selection changes.
    while (::PeekMessageW(&pending, m_hWnd, WM_DIFF_SELECTION_CHECK, WM_DIFF_SELECTION_CHECK, PM_REMOVE)) {
    }
    theApp.ShowDiffSelectionNote();
    return 0;
}

// ---- Content -------------------------------------------------------------------------------------

void CDiffWindow::StreamRtf(const std::string& rtf) {
    m_text.SetReadOnly(FALSE);
    m_text.SetRedraw(FALSE);
    m_text.SetWindowText(L"");
    // A local is enough here, and so is a pointer to the caller's string: StreamIn returns only
    // after the callback has delivered the whole stream.
    RtfStreamSource source;
    source.rtf = &rtf;
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = &RtfStreamCallback;
    m_text.StreamIn(SF_RTF, stream);
    m_text.SetSel(0, 0);
    m_text.SetRedraw(TRUE);
    // Turning redraw on does not repaint by itself. UpdateWindow then paints at once, so the
    // placeholder is visible even if the caller goes on to keep the thread busy.
    m_text.Invalidate(TRUE);
    m_text.UpdateWindow();
    m_text.SetReadOnly(TRUE);
}

void CDiffWindow::SetDiffData(const DiffData& diff, bool activate) {
    // Copied first: the steps below read m_diff, not the caller's object.
    m_diff = diff;
    if (!m_diff.title.IsEmpty()) SetWindowText(m_diff.title);
    // Set before RefreshContent, whose toolbar update and SyncMinimap both read it.
    m_showingDiff = true;
    RefreshContent();
    if (activate) {
        ShowWindow(SW_SHOW);
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else if (IsWindowVisible()) {
        // A refresh (the selection moved, the document reloaded) must not take the focus
        // from where the user is working.
        SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void CDiffWindow::RefreshContent() {
    if (!HasText()) return;
    StreamRtf(BuildDiffRtf(m_diff));
    // Must be set before SyncMinimap, which adds it to the number of diff lines.
    m_headerLineCount = CountDiffHeaderLines(m_diff);
    m_header.SetMarkdownText(BuildDiffHeaderMarkdown(m_diff));
    m_toolbar.UpdateCommandUI();
    m_minimap.SetContent(MakeMinimapContent(m_diff));
    m_minimap.SetHeaderLines(m_headerLineCount);
    SyncMinimap();
}

void CDiffWindow::ShowBuildingPlaceholder() {
    if (!HasText()) return;
    // Cleared before the toolbar update, so that Save turns off. m_diff keeps the former diff and
    // its mode, so the compare buttons keep their mark meanwhile.
    m_showingDiff = false;
    m_header.SetMarkdownText(L"**Building diff, please wait...**");
    StreamRtf(kDiffPlaceholderRtf);
    m_minimap.ClearContent();
    m_toolbar.UpdateCommandUI();
    SyncMinimap();
}

void CDiffWindow::SyncMinimap() {
    if (!HasText() || !m_minimap.GetSafeHwnd()) return;
    const int first = m_text.GetFirstVisibleLine();
    RECT client;
    m_text.GetClientRect(&client);
    int visible = 1;
    if (client.bottom > 0) {
        const long ch = m_text.CharFromPos({0, client.bottom - 1});
        if (ch >= 0) visible = std::max(1, static_cast<int>(m_text.LineFromChar(ch)) + 1 - first);
    }
    int total = m_text.GetLineCount();
    // While the placeholder shows, the former diff's lines do not count.
    if (m_showingDiff) total = std::max(total, m_headerLineCount + static_cast<int>(m_diff.lines.size()));
    m_minimap.SetViewport(std::max(0, first), visible, total);
}

void CDiffWindow::OnTextScroll() { SyncMinimap(); }

// ---- Keys ----------------------------------------------------------------------------------------

BOOL CDiffWindow::PreTranslateMessage(MSG* msg) {
    // GetKeyState is negative while the key is down. The keys are caught before dispatch, so they
    // act on the text even when another child has the focus.
    if (msg->message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0 && HasText()) {
        if (msg->wParam == 'C' || msg->wParam == VK_INSERT) {
            m_text.Copy();
            return TRUE;
        }
        if (msg->wParam == 'A') {
            m_text.SetSel(0, -1);
            return TRUE;
        }
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

// ---- Commands ------------------------------------------------------------------------------------

void CDiffWindow::Compare(DiffMode mode) {
    if (theApp.hasDiffContext) {
        // The same file once more, the other way; copies, as the request replaces the originals.
        const BackupPlan plan = theApp.diffPlan;
        const SnapshotEntry entry = theApp.diffEntry;
        theApp.OpenDiffWindow(plan, entry, mode, true);
    } else {
        theApp.DiffSelectedFile(mode);
    }
}

void CDiffWindow::OnComparePrevious() { Compare(DiffMode::PreviousSnapshot); }
void CDiffWindow::OnCompareCurrent() { Compare(DiffMode::CurrentDisk); }

// The mark follows the mode of the last diff received, not the button pressed, so it moves only
// once the new diff has arrived.
void CDiffWindow::OnUpdateComparePrevious(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetRadio(m_diff.mode == DiffMode::PreviousSnapshot);
}

void CDiffWindow::OnUpdateCompareCurrent(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetRadio(m_diff.mode == DiffMode::CurrentDisk);
}

// Keep these conditions equal to the guard in OnSaveDiff; otherwise the button could be enabled
// and do nothing.
void CDiffWindow::OnUpdateSaveDiff(CCmdUI* ui) { ui->Enable(HasText() && m_diff.valid && m_showingDiff); }

void CDiffWindow::OnSaveDiff() {
    // Only what the window shows is saved: never a former diff behind the placeholder.
    if (!HasText() || !m_diff.valid || !m_showingDiff) return;
    // Taken before the dialog: a refresh while it is open (the selection moves, a scheduled
    // reload) may put the placeholder or another file's diff into the window meanwhile.
    const CString text = ComposeDiffSaveText(m_diff, m_text.GetText());
    const CString name = MakeDiffSaveName(m_diff);
    const CString extension = GetDiffSaveExtension(name);
    // FALSE makes this a save dialog; the extension is the one added to a name typed without any.
    CFileDialog dialog(FALSE, extension, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this, 0, TRUE);
    if (dialog.DoModal() != IDOK) return;
    CString error;
    // WriteDiffTextFile leaves a complete sentence in error, so it is shown as it is.
    if (!WriteDiffTextFile(dialog.GetPathName(), text, error)) AfxMessageBox(error, MB_ICONERROR);
}
