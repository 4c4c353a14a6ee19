#include "framework/FwFrame.h"

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwIds.h"

// ---- CStatusBar -----------------------------------------------------------------------

namespace {

// Measures in the window's own font, since a fresh DC starts with a different one selected.
// WM_GETFONT yields null when no font was set, hence the stock font. The old font must be selected
// back before the DC is released.
int TextWidth(HWND hwnd, const CString& text) {
    HDC dc = ::GetDC(hwnd);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    return size.cx;
}

bool IsKeyIndicator(UINT id) {
    return id == ID_INDICATOR_CAPS || id == ID_INDICATOR_NUM || id == ID_INDICATOR_SCRL;
}

}  // namespace

const MessageTable* CStatusBar::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_SIZE, &CStatusBar::OnSizeMsg),
        MapMessage(WM_DRAWITEM, &CStatusBar::OnDrawItem),
    });
    return &table;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    const RECT none = {0, 0, 0, 0};
    // CBRS_BOTTOM is a placement flag of this framework, so it is masked out before the bits reach
    // the control as a window style. The empty rectangle is enough because the control sizes
    // itself on WM_SIZE.
    if (!CreateEx(0, STATUSCLASSNAMEW, nullptr, (style & ~static_cast<DWORD>(CBRS_BOTTOM)) | WS_CHILD, none, parent, id))
        return FALSE;
    // The frame keeps a plain pointer and does not own the bar. Under a parent that is not a
    // CFrameWnd the bar still works, but RecalcLayout never sees it.
    if (auto* frame = dynamic_cast<CFrameWnd*>(parent)) frame->SetStatusBar(this);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids[i];
        pane.text = AfxLoadString(ids[i]);
        // The key indicators are as wide as their text; the program sets the others.
        pane.width = TextWidth(m_hWnd, pane.text.IsEmpty() ? CString(L"SCRL") : pane.text) + 10;
        // Cleared only after the width was measured, so the pane has room for its text but stays
        // blank until the idle update finds the key switched on.
        if (IsKeyIndicator(pane.id)) pane.text.Empty();
        m_panes.push_back(pane);
    }
    RecalcParts();
    return TRUE;
}

// Returns the first match when an id occurs twice, and -1 when it is absent; the index methods
// accept that -1 and treat it as out of range.
int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount()) return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = width;
    RecalcParts();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount()) return;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

BOOL CStatusBar::SetPaneText(int index, const wchar_t* text, BOOL update) {
    if (index < 0 || index >= GetCount()) return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    // An unchanged text ends here without touching the control, which keeps the repeated calls
    // from the idle update from causing repaints.
    if (pane.text == text) return TRUE;
    pane.text = text;
    ApplyPaneText(index);
    if (update && m_hWnd) ::UpdateWindow(m_hWnd);
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

// The colour decides how the pane is drawn: ApplyPaneText switches it to owner drawing, or back to
// plain text once both colours are CLR_DEFAULT.
void CStatusBar::SetPaneBackgroundColor(int index, COLORREF color, BOOL update) {
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].background = color;
    ApplyPaneText(index);
    if (update && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CStatusBar::SetPaneTextColor(int index, COLORREF color, BOOL update) {
    if (index < 0 || index >= GetCount()) return;
    m_panes[static_cast<size_t>(index)].textColor = color;
    ApplyPaneText(index);
    if (update && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

COLORREF CStatusBar::GetPaneBackgroundColor(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].background : CLR_DEFAULT;
}

COLORREF CStatusBar::GetPaneTextColor(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].textColor : CLR_DEFAULT;
}

// Asks the control rather than computing from the panes. Without a window the result has one zero
// per pane.
std::vector<int> CStatusBar::GetPartEdges() const {
    std::vector<int> edges(m_panes.size());
    if (!edges.empty() && m_hWnd)
        ::SendMessageW(m_hWnd, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    return edges;
}

// Turns pane widths into the right edges the control expects. With a client width of 400, a
// stretch pane of 50 and fixed panes of 60 and 40, fixed is 100, the stretch pane gets 300 and the
// edges are 300, 360 and 400. At width 120 only 20 would remain, so the stretch pane keeps its own
// 50 and the edges become 50, 110 and 150, past the client area. The sum assumes a single stretch
// pane: a second one would also be given the whole remainder.
void CStatusBar::RecalcParts() {
    if (!m_hWnd || m_panes.empty()) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    int fixed = 0;
    for (const Pane& pane : m_panes)
        if (!(pane.style & SBPS_STRETCH)) fixed += pane.width;
    std::vector<int> edges;
    int x = 0;
    for (const Pane& pane : m_panes) {
        int width = pane.width;
        if (pane.style & SBPS_STRETCH) width = std::max(pane.width, static_cast<int>(client.right) - fixed);
        x += width;
        edges.push_back(x);
    }
    ::SendMessageW(m_hWnd, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    // Texts go out after the parts, since a text can only be set on a part that exists.
    for (int i = 0; i < GetCount(); ++i) ApplyPaneText(i);
}

// For an owner-drawn part the control stores the last argument as plain data, not as text, and
// OnDrawItem looks the pane up again by its index. That index stays the same when text or colour
// changes, so the repaint is forced here.
void CStatusBar::ApplyPaneText(int index) {
    if (!m_hWnd) return;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    if (pane.background != CLR_DEFAULT || pane.textColor != CLR_DEFAULT) {
        ::SendMessageW(m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(index) | SBT_OWNERDRAW, static_cast<LPARAM>(index));
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    } else {
        ::SendMessageW(m_hWnd, SB_SETTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(pane.text.GetString()));
    }
}

LRESULT CStatusBar::OnSizeMsg(WPARAM, LPARAM) {
    // The control has to take its new size first, because RecalcParts reads the client width.
    const LRESULT result = Default();
    RecalcParts();
    return result;
}

LRESULT CStatusBar::OnDrawItem(WPARAM, LPARAM lParam) {
    const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const int index = static_cast<int>(dis->itemID);
    if (index < 0 || index >= GetCount()) return FALSE;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    RECT r = dis->rcItem;
    // Each colour falls back separately, so a pane with only a text colour set still gets the
    // system background.
    const COLORREF bg = pane.background != CLR_DEFAULT ? pane.background : ::GetSysColor(COLOR_BTNFACE);
    const COLORREF fg = pane.textColor != CLR_DEFAULT ? pane.textColor : ::GetSysColor(COLOR_BTNTEXT);
    HBRUSH brush = ::CreateSolidBrush(bg);
    ::FillRect(dis->hDC, &r, brush);
    ::DeleteObject(brush);
    ::SetBkMode(dis->hDC, TRANSPARENT);
    ::SetTextColor(dis->hDC, fg);
    r.left += 4;
    r.right -= 2;
    ::DrawTextW(dis->hDC, pane.text.GetString(), pane.text.GetLength(), &r,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS | DT_NOPREFIX);
    return TRUE;
}

void CStatusBar::OnIdleUpdateCmdUI(CFrameWnd*) {
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = m_panes[static_cast<size_t>(i)].id;
        if (!IsKeyIndicator(id)) continue;
        const int key = id == ID_INDICATOR_CAPS ? VK_CAPITAL : id == ID_INDICATOR_NUM ? VK_NUMLOCK : VK_SCROLL;
        // The low bit of GetKeyState is the toggle state; the high bit would only tell whether the
        // key is held down.
        const bool on = (::GetKeyState(key) & 1) != 0;
        // The loaded string is a temporary that lasts until SetPaneText returns. Storing its
        // pointer in a variable first would leave it dangling.
        SetPaneText(i, on ? AfxLoadString(id).GetString() : L"", FALSE);
    }
}

// ---- CFrameWnd ------------------------------------------------------------------------

CFrameWnd::~CFrameWnd() {
    if (CWinApp* app = AfxGetApp()) {
        app->UnregisterFrame(this);
        if (app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    }
    if (m_loadedMenu && !m_hWnd) ::DestroyMenu(m_loadedMenu);
    if (m_ownsAccelerators && m_accelerators) ::DestroyAcceleratorTable(m_accelerators);
}

void CFrameWnd::SetAccelerators(HACCEL table, bool owned) {
    if (m_ownsAccelerators && m_accelerators && m_accelerators != table) ::DestroyAcceleratorTable(m_accelerators);
    m_accelerators = table;
    m_ownsAccelerators = owned && table;
}

const MessageTable* CFrameWnd::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_CREATE, &CFrameWnd::OnCreate),
        MapMessage(WM_DESTROY, &CFrameWnd::OnDestroy),
        MapMessage(WM_CLOSE, &CFrameWnd::OnClose),
        MapMessage(WM_SIZE, &CFrameWnd::OnSize),
        MapMessage(WM_INITMENUPOPUP, &CFrameWnd::OnInitMenuPopup),
        MapMessage(WM_SETFOCUS, &CFrameWnd::OnSetFocusMsg),
        MapCommand(ID_VIEW_STATUS_BAR, &CFrameWnd::OnViewStatusBar),
        MapUpdateCommand(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateViewStatusBar),
        MapCommand(ID_NEXT_PANE, &CFrameWnd::OnNextPane),
        MapCommand(ID_PREV_PANE, &CFrameWnd::OnPrevPane),
    });
    return &table;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!CWnd::PreCreateWindow(cs)) return FALSE;
    // For a child window hMenu carries the control id, so the loaded menu may only go to a
    // non-child, and a menu already chosen wins.
    if (!cs.hMenu && !(cs.style & WS_CHILD)) cs.hMenu = m_loadedMenu;
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    HINSTANCE instance = AfxGetInstanceHandle();
    m_pDocument = context ? context->m_pCurrentDoc : nullptr;
    m_resourceId = resourceId;
    m_loadedMenu = ::LoadMenuW(instance, MAKEINTRESOURCEW(resourceId));
    m_accelerators = ::LoadAcceleratorsW(instance, MAKEINTRESOURCEW(resourceId));

    CString title = AfxLoadString(resourceId);
    if (title.Find(L'\n') >= 0) title = title.Left(title.Find(L'\n'));
    if (title.IsEmpty() && AfxGetApp()) title = AfxGetApp()->m_appName;

    const RECT rect = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};
    m_creating = true;
    const BOOL created = CreateEx(0, nullptr, title, style, rect, parent, 0, context);
    m_creating = false;
    if (!created) return FALSE;
    if (HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(resourceId))) {
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    return TRUE;
}

BOOL CFrameWnd::Create(const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect, CWnd* parent,
                       const wchar_t* menuName, DWORD exStyle, CCreateContext* context) {
    m_pDocument = context ? context->m_pCurrentDoc : nullptr;
    if (menuName) m_loadedMenu = ::LoadMenuW(AfxGetInstanceHandle(), menuName);
    m_creating = true;
    const BOOL created = CreateEx(exStyle, className, title, style, rect, parent, 0, context);
    m_creating = false;
    // If the window had already existed, PostNcDestroy cleared the handle and nothing is freed
    // here. Otherwise the menu is freed and the pointer reset, so that the destructor does not
    // free it again.
    if (!created && m_loadedMenu) {
        ::DestroyMenu(m_loadedMenu);
        m_loadedMenu = nullptr;
    }
    return created;
}

LRESULT CFrameWnd::OnCreate(WPARAM, LPARAM lParam) {
    // Returning -1 from WM_CREATE makes Windows destroy the window and the creation call fail,
    // which is how a failed client pane reaches the caller of LoadFrame or Create.
    if (Default() == -1) return -1;
    if (CWinApp* app = AfxGetApp()) app->RegisterFrame(this);
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    auto* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    if (!OnCreateClient(cs, context)) return -1;
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) {
    // No context or no view class counts as success: the frame simply starts without a view.
    if (!context || !context->m_pNewViewClass) return TRUE;
    return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass) return nullptr;
    CWnd* view = context->m_pNewViewClass();
    if (!view) return nullptr;
    // The view starts without a size; RecalcLayout gives the pane with id AFX_IDW_PANE_FIRST its
    // rectangle.
    const RECT none = {0, 0, 0, 0};
    // A view whose window fails after it existed has already deleted itself.
    if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, none, this, id, context)) return nullptr;
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL) {
    if (!document) document = m_pDocument;
    if (!document) return;
    if (!m_activeView) {
        for (CView* view : document->GetViews()) {
            if (view->GetParentFrame() == this) {
                // Activated without notification, so no view gets OnActivateView or the focus
                // before its initial update.
                SetActiveView(view, FALSE);
                break;
            }
        }
    }
    // Iterates over a copy because OnInitialUpdate may add or remove views. Each pointer is looked
    // up in the current list before use, so a view removed by an earlier one is skipped.
    const std::vector<CView*> views = document->GetViews();
    for (CView* view : views) {
        const auto& now = document->GetViews();
        if (std::find(now.begin(), now.end(), view) != now.end()) view->OnInitialUpdate();
    }
    RecalcLayout();
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_activeView;
    // Stored before the notifications, so a handler that asks for the active view already gets the
    // new one.
    m_activeView = view;
    if (old == view) return;
    if (notify) {
        if (old) old->OnActivateView(FALSE, view, old);
        if (view) {
            view->OnActivateView(TRUE, view, old);
            // Focus already in the view or in one of its children stays put; otherwise a child
            // control would lose it to the view on activation.
            HWND focus = ::GetFocus();
            if (focus != view->m_hWnd && !::IsChild(view->m_hWnd, focus)) view->SetFocus();
        }
    }
}

CDocument* CFrameWnd::GetActiveDocument() const {
    if (m_activeView && m_activeView->GetDocument()) return m_activeView->GetDocument();
    return m_pDocument;
}

void CFrameWnd::RecalcLayout() {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (CStatusBar* bar = GetStatusBar(); bar && bar->IsWindowVisible()) {
        bar->SendMessage(WM_SIZE, 0, 0);  // the control docks itself at the bottom
        RECT barRect;
        bar->GetWindowRect(&barRect);
        client.bottom -= barRect.bottom - barRect.top;
    }
    LayoutDockedBars(client);
    if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) {
        ::SetWindowPos(pane, nullptr, client.left, client.top, std::max(0L, client.right - client.left),
                       std::max(0L, client.bottom - client.top), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT CFrameWnd::OnSize(WPARAM, LPARAM) {
    const LRESULT result = Default();
    RecalcLayout();
    return result;
}

LRESULT CFrameWnd::OnDestroy(WPARAM, LPARAM) {
    if (CWinApp* app = AfxGetApp()) app->UnregisterFrame(this);
    // WM_DESTROY reaches the frame before its children are destroyed. Forgetting the view now
    // keeps later routing and focus changes from using a view that is about to go.
    m_activeView = nullptr;
    return Default();
}

LRESULT CFrameWnd::OnClose(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
}

LRESULT CFrameWnd::OnSetFocusMsg(WPARAM, LPARAM) {
    const LRESULT result = Default();
    // The frame passes the keyboard on, so returning to the window puts the user back in the
    // active view.
    if (m_activeView && m_activeView->IsWindow()) m_activeView->SetFocus();
    return result;
}

void CFrameWnd::PostNcDestroy() {
    m_loadedMenu = nullptr;  // destroyed with the window
    CWinApp* app = AfxGetApp();
    // Only the end of the main window ends the message loop; other frames close without quitting.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    // A document that came from a template is deleted with its frame; one without a template is
    // left to its owner. The member is cleared first, so nothing run by the document's destructor
    // finds it through this frame.
    if (m_pDocument && m_pDocument->GetDocTemplate()) {
        CDocument* document = m_pDocument;
        m_pDocument = nullptr;
        delete document;
    }
    // Must stay the last statement, as no member may be touched afterwards. A frame that was
    // created successfully therefore has to live on the heap.
    if (!m_creating) delete this;
}

// ---- Command routing ----------------------------------------------------------------------

bool CFrameWnd::OnCmdMsg(UINT id) {
    // The first taker ends the search. The document is asked directly only when no view is active.
    // OnUpdateCmdMsg and HasCommandHandler must keep this same order, or a menu item could show
    // the state of one handler and run another.
    if (m_activeView && m_activeView->OnCmdMsg(id)) return true;
    if (!m_activeView && m_pDocument && m_pDocument->OnCmdMsg(id)) return true;
    if (CWnd::OnCmdMsg(id)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id);
}

bool CFrameWnd::OnUpdateCmdMsg(CCmdUI* ui) {
    if (m_activeView && m_activeView->OnUpdateCmdMsg(ui)) return true;
    if (!m_activeView && m_pDocument && m_pDocument->OnUpdateCmdMsg(ui)) return true;
    if (CWnd::OnUpdateCmdMsg(ui)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnUpdateCmdMsg(ui);
}

bool CFrameWnd::HasCommandHandler(UINT id) {
    if (m_activeView && m_activeView->HasCommandHandler(id)) return true;
    if (!m_activeView && m_pDocument && m_pDocument->HasCommandHandler(id)) return true;
    if (CWnd::HasCommandHandler(id)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->HasCommandHandler(id);
}

// Works by position and decides per item. An update handler, if there is one, sets the state.
// Without one, an item that has a command handler is enabled again only if this method had
// disabled it. An item with neither is grayed and remembered: grayed while no view handles it, it
// returns once such a view is active, whereas an item the program grayed has no entry in
// m_layerDisabled and stays gray.
void CFrameWnd::UpdateMenuItems(HMENU popup) {
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mii = {};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &mii)) continue;
        if ((mii.fType & MFT_SEPARATOR) || mii.hSubMenu) continue;
        const UINT id = mii.wID;
        const auto key = std::make_pair(popup, id);
        const bool grayed = (mii.fState & MFS_DISABLED) != 0;

        CCmdUI ui;
        ui.m_nID = id;
        // The handler starts from the item's present state, so whatever it does not set is written
        // back as it was.
        ui.m_enabled = !grayed;
        ui.m_check = (mii.fState & MFS_CHECKED) ? 1 : 0;
        if (OnUpdateCmdMsg(&ui)) {
            ::EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | (ui.m_enabled ? MF_ENABLED : MF_GRAYED));
            ::CheckMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | (ui.m_check ? MF_CHECKED : MF_UNCHECKED));
            if (ui.m_textChanged) ::ModifyMenuW(popup, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, id, ui.m_text);
            m_layerDisabled.erase(key);
        } else if (HasCommandHandler(id)) {
            if (grayed && m_layerDisabled.erase(key))
                ::EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
        } else if (!grayed) {
            ::EnableMenuItem(popup, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
            m_layerDisabled.insert(key);
        }
    }
}

LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
    // Its items are system commands without handlers here, so UpdateMenuItems would gray them all.
    if (HIWORD(lParam)) return Default();  // the system menu
    UpdateMenuItems(reinterpret_cast<HMENU>(wParam));
    return 0;
}

void CFrameWnd::OnIdleUpdateCmdUI(CFrameWnd*) {
    ForEachChildObject(m_hWnd, [this](CWnd* wnd) { wnd->OnIdleUpdateCmdUI(this); });
}

BOOL CFrameWnd::TranslateFrameAccelerator(MSG* msg) {
    // A disabled frame, such as one behind a modal dialog, must not run commands from its
    // shortcuts.
    if (!m_accelerators || !m_hWnd || !::IsWindowEnabled(m_hWnd)) return FALSE;
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
    return ::TranslateAcceleratorW(m_hWnd, m_accelerators, msg) != 0;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) { return TranslateFrameAccelerator(msg); }

// ---- Standard commands --------------------------------------------------------------------

void CFrameWnd::OnViewStatusBar() {
    if (CStatusBar* bar = GetStatusBar()) {
        bar->ShowWindow(bar->IsWindowVisible() ? SW_HIDE : SW_SHOW);
        // Showing or hiding the bar does not resize the frame, so the pane has to be fitted again
        // explicitly.
        RecalcLayout();
    }
}

void CFrameWnd::OnUpdateViewStatusBar(CCmdUI* ui) {
    CStatusBar* bar = GetStatusBar();
    ui->Enable(bar != nullptr);
    ui->SetCheck(bar && bar->IsWindowVisible() ? 1 : 0);
}

// Steps through the visible views of the active document in this frame; its views in other frames
// are left out.
void CFrameWnd::CycleView(int step) {
    CDocument* document = GetActiveDocument();
    if (!document) return;
    std::vector<CView*> views;
    for (CView* view : document->GetViews())
        if (view->GetParentFrame() == this && view->IsWindowVisible()) views.push_back(view);
    if (views.empty()) return;
    const auto at = std::find(views.begin(), views.end(), m_activeView);
    // An active view that is missing from the list, for instance because it is hidden, leads to
    // the first view whatever the step.
    int index = at == views.end() ? 0 : static_cast<int>(at - views.begin()) + step;
    const int n = static_cast<int>(views.size());
    // The remainder of a negative number is negative in C++, so n is added before the second one:
    // with three views, stepping back from 0 gives -1, then 2, the last view.
    index = ((index % n) + n) % n;
    SetActiveView(views[static_cast<size_t>(index)]);
}

void CFrameWnd::OnNextPane() { CycleView(1); }
void CFrameWnd::OnPrevPane() { CycleView(-1); }
