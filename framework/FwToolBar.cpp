// CMFCToolBar: buttons, layout, painting, tooltips, clicks, and dragging buttons between bars.
#include "framework/FwToolBar.h"

#include <windowsx.h>
#undef SubclassWindow  // windowsx.h's macro would hide CWnd::SubclassWindow

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwAppEx.h"
#include "framework/FwBarTheme.h"
#include "framework/FwCustomize.h"
#include "framework/FwDraw.h"
#include "framework/FwFrameEx.h"
#include "framework/FwPaneFrame.h"
#include "framework/FwToolBarImages.h"

namespace {

bool g_customizeMode = false;
bool g_quickCustomization = false;
bool g_altMouseUsed = false;
CMFCToolBarImages* g_userImages = nullptr;

// Commands of the customize menu of a button (local to that menu).
constexpr UINT kCustomizeMenuAppearance = 1;
constexpr UINT kCustomizeMenuDelete = 2;

}  // namespace

namespace bartheme {

ToolBarMetrics ScaledToolBarMetrics(bool gripper, bool customizeButton) {
    ToolBarMetrics m;
    m.border = Scale(m.border);
    m.gripper = gripper ? Scale(m.gripper) : 0;
    m.customize = customizeButton ? Scale(m.customize) : 0;
    m.gap = Scale(m.gap);
    m.emptyLength = Scale(m.emptyLength);
    m.emptyThickness = Scale(m.emptyThickness);
    return m;
}

}  // namespace bartheme

DWORD AlignmentOfSide(DockSide side) {
    switch (side) {
    case DockSide::Top: return CBRS_ALIGN_TOP;
    case DockSide::Bottom: return CBRS_ALIGN_BOTTOM;
    case DockSide::Left: return CBRS_ALIGN_LEFT;
    case DockSide::Right: return CBRS_ALIGN_RIGHT;
    default: return 0;
    }
}

CString MenuItemText(HMENU menu, int position) {
    const int length = ::GetMenuStringW(menu, static_cast<UINT>(position), nullptr, 0, MF_BYPOSITION);
    if (length <= 0) return CString();
    CString text;
    ::GetMenuStringW(menu, static_cast<UINT>(position), text.GetBuffer(length + 1), length + 1, MF_BYPOSITION);
    text.ReleaseBuffer();
    return text;
}

CString CommandNameFromMenuText(const CString& text) {
    CString name = text;
    const int tab = name.Find(L'\t');
    if (tab >= 0) name = name.Left(tab);
    // "&&" stands for one '&'; a single '&' only marks the mnemonic.
    CString plain;
    for (int i = 0; i < name.GetLength(); ++i) {
        if (name[i] == L'&') {
            if (i + 1 < name.GetLength() && name[i + 1] == L'&') {
                plain += L'&';
                ++i;
            }
            continue;
        }
        plain += name[i];
    }
    plain.Trim();
    return plain;
}

// ---- Statics ------------------------------------------------------------------------------

void CMFCToolBar::SetCustomizeMode(bool on) {
    if (g_customizeMode == on) return;
    g_customizeMode = on;
    // Every bar shows the change (the selection frame goes away when the mode ends).
    auto* frame = dynamic_cast<CFrameWndEx*>(AfxGetMainWnd());
    if (!frame) return;
    for (CMFCToolBar* bar : frame->GetPanes()) {
        bar->m_selected = -1;
        bar->m_insertMark = -1;
        if (bar->m_hWnd) bar->Invalidate(FALSE);
    }
}
bool CMFCToolBar::IsCustomizeMode() { return g_customizeMode; }
void CMFCToolBar::EnableQuickCustomization(bool enable) { g_quickCustomization = enable; }
bool CMFCToolBar::IsQuickCustomizationEnabled() { return g_quickCustomization; }
void CMFCToolBar::SetUserImages(CMFCToolBarImages* images) { g_userImages = images; }
CMFCToolBarImages* CMFCToolBar::GetUserImages() { return g_userImages; }
bool CMFCToolBar::ConsumeAltMouseUse() {
    const bool used = g_altMouseUsed;
    g_altMouseUsed = false;
    return used;
}
void CMFCToolBar::ClearAltMouseUse() { g_altMouseUsed = false; }

CMFCToolBar* CMFCToolBar::FromPoint(POINT screen) {
    for (HWND h = ::WindowFromPoint(screen); h; h = ::GetParent(h)) {
        if (auto* bar = dynamic_cast<CMFCToolBar*>(CWnd::FromHandlePermanent(h))) return bar;
        if (!(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return nullptr;
}

// ---- Creation and state ---------------------------------------------------------------------

CMFCToolBar::CMFCToolBar() = default;
CMFCToolBar::~CMFCToolBar() = default;

const MessageTable* CMFCToolBar::GetMessageTable() const {
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_CREATE, &CMFCToolBar::OnCreate),
        MapMessage(WM_PAINT, &CMFCToolBar::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CMFCToolBar::OnPrintClient),
        MapEraseBkgndNoErase(),
        MapMessage(WM_SIZE, &CMFCToolBar::OnSize),
        MapMessage(WM_MOUSEMOVE, &CMFCToolBar::OnMouseMove),
        MapMessage(WM_MOUSELEAVE, &CMFCToolBar::OnMouseLeave),
        MapMessage(WM_LBUTTONDOWN, &CMFCToolBar::OnLButtonDown),
        MapMessage(WM_LBUTTONDBLCLK, &CMFCToolBar::OnLButtonDown),
        MapMessage(WM_LBUTTONUP, &CMFCToolBar::OnLButtonUp),
        MapMessage(WM_CAPTURECHANGED, &CMFCToolBar::OnCaptureChanged),
        MapMessage(WM_CONTEXTMENU, &CMFCToolBar::OnContextMenu),
        MapMessage(WM_NOTIFY, &CMFCToolBar::OnNotifyMsg),
        MapMessage(WM_SETTINGCHANGE, &CMFCToolBar::OnSettingChange),
    });
    return &table;
}

BOOL CMFCToolBar::CreateEx(CFrameWndEx* frame, UINT id, const CString& name, DWORD paneStyle) {
    if (!frame || !frame->m_hWnd) return FALSE;
    m_frame = frame;
    m_name = name;
    m_paneStyle = paneStyle;
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
    const RECT none = {0, 0, 0, 0};
    if (!CWnd::CreateEx(0, className, name, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, none, frame, id)) return FALSE;
    frame->AddPane(this);
    return TRUE;
}

LRESULT CMFCToolBar::OnCreate(WPARAM, LPARAM) {
    if (Default() == -1) return -1;
    CreateFont();
    if (m_toolTip.CreateFor(this)) {
        // Short waits: a bar's buttons are read at a glance.
        ::SendMessageW(m_toolTip.m_hWnd, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
    }
    Relayout();
    return 0;
}

void CMFCToolBar::CreateFont() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        m_font.CreateFontIndirect(&metrics.lfMenuFont);
}

LRESULT CMFCToolBar::OnSettingChange(WPARAM, LPARAM) {
    CreateFont();
    Relayout();
    if (m_frame) m_frame->RecalcLayout();
    return Default();
}

void CMFCToolBar::SetPaneStyle(DWORD style) {
    m_paneStyle = style;
    Relayout();
}

void CMFCToolBar::SetName(const CString& name) {
    m_name = name;
    if (m_hWnd) SetWindowText(name);
    if (m_floatFrame) m_floatFrame->Invalidate(FALSE);
}

void CMFCToolBar::SetDockState(DockSide side, CPaneFrameWnd* floating) {
    m_side = side;
    if (side != DockSide::Float) m_lastDockSide = side;
    m_floatFrame = floating;
    Relayout();
}

void CMFCToolBar::InsertButton(const CMFCToolBarButton& button, int index) {
    if (index < 0 || index > GetCount()) index = GetCount();
    m_buttons.insert(m_buttons.begin() + index, button);
    m_selected = -1;
    Relayout();
    UpdateCommandStates();
}

bool CMFCToolBar::RemoveButton(int index) {
    if (index < 0 || index >= GetCount()) return false;
    m_buttons.erase(m_buttons.begin() + index);
    m_selected = -1;
    m_hot = m_pressed = -1;
    Relayout();
    return true;
}

bool CMFCToolBar::MoveButton(int from, int to) {
    if (from < 0 || from >= GetCount() || to < 0 || to > GetCount()) return false;
    if (to == from || to == from + 1) return false;  // it would land where it is
    const CMFCToolBarButton button = m_buttons[static_cast<size_t>(from)];
    m_buttons.erase(m_buttons.begin() + from);
    if (to > from) --to;
    m_buttons.insert(m_buttons.begin() + to, button);
    m_selected = to;
    Relayout();
    return true;
}

void CMFCToolBar::SetButtonAppearance(int index, int image, const CString& text) {
    if (index < 0 || index >= GetCount()) return;
    CMFCToolBarButton& button = m_buttons[static_cast<size_t>(index)];
    button.image = image;
    if (!text.IsEmpty()) button.text = text;
    Relayout();
}

bool CMFCToolBar::AcceptsButton(const CMFCToolBarButton& button, const CMFCToolBar* source) const {
    (void)source;
    return m_userDefined && button.id != 0 && !button.popup;
}

void CMFCToolBar::EnableCustomizeButton(bool enable, UINT command, const CString& text) {
    m_customizeCommand = enable ? command : 0;
    m_customizeText = enable ? text : CString();
    Relayout();
    if (m_frame) m_frame->RecalcLayout();
}

void CMFCToolBar::SetInsertMark(int index) {
    if (index == m_insertMark) return;
    m_insertMark = index;
    if (m_hWnd) Invalidate(FALSE);
}

// ---- Command states ----------------------------------------------------------------------

void CMFCToolBar::UpdateCommandStates() {
    if (!m_frame || !m_frame->m_hWnd) return;
    bool changed = false;
    for (CMFCToolBarButton& button : m_buttons) {
        if (button.id == 0) continue;
        CCmdUI ui;
        ui.m_nID = button.id;
        ui.m_pOther = this;
        bool enabled, checked = false;
        if (m_frame->OnUpdateCmdMsg(&ui)) {
            enabled = ui.m_enabled;
            checked = ui.m_check != 0;
        } else {
            // As in the menus: a command nobody handles is not offered.
            enabled = m_frame->HasCommandHandler(button.id);
        }
        if (enabled != button.enabled || checked != button.checked) changed = true;
        button.enabled = enabled;
        button.checked = checked;
    }
    if (changed && m_hWnd) Invalidate(FALSE);
}

void CMFCToolBar::OnIdleUpdateCmdUI(CFrameWnd*) { UpdateCommandStates(); }

// ---- Layout -----------------------------------------------------------------------------------

SIZE CMFCToolBar::MeasureButton(HDC dc, const CMFCToolBarButton& button) const {
    const int imageSize = bartheme::Scale(16);
    if (button.image >= 0 && g_userImages && button.image < g_userImages->GetCount()) {
        const int side = imageSize + 2 * bartheme::Scale(bartheme::kImagePad);
        return {side, side};
    }
    RECT r = {0, 0, 0, 0};
    const CString text = button.text.IsEmpty() ? CString(L" ") : button.text;
    ::DrawTextW(dc, text.GetString(), text.GetLength(), &r, DT_SINGLELINE | DT_CALCRECT | LabelFormat());
    const int width = r.right - r.left + 2 * bartheme::Scale(bartheme::kButtonPadX);
    const int height = std::max<int>(r.bottom - r.top, imageSize) + 2 * bartheme::Scale(bartheme::kButtonPadY);
    return {width, height};
}

ToolBarLayout CMFCToolBar::ComputeLayout(bool vertical) const {
    std::vector<SIZE> sizes;
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, Font());
    for (const CMFCToolBarButton& button : m_buttons) sizes.push_back(MeasureButton(dc, button));
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const bool gripper = (m_paneStyle & CBRS_GRIPPER) && m_side != DockSide::Float;
    return LayoutBarButtons(sizes, vertical, bartheme::ScaledToolBarMetrics(gripper, HasCustomizeButton()));
}

SIZE CMFCToolBar::CalcSize(bool vertical) const { return ComputeLayout(vertical).size; }

void CMFCToolBar::Relayout() {
    if (!m_hWnd) return;
    m_layout = ComputeLayout(IsVertical());
    UpdateTooltips();
    Invalidate(FALSE);
    // A floating bar's frame fits itself around the bar.
    if (m_floatFrame && m_floatFrame->m_hWnd) m_floatFrame->RecalcLayout();
}

LRESULT CMFCToolBar::OnSize(WPARAM, LPARAM) {
    Invalidate(FALSE);
    return Default();
}

int CMFCToolBar::HitTestButton(POINT client) const {
    for (size_t i = 0; i < m_layout.buttons.size(); ++i)
        if (::PtInRect(&m_layout.buttons[i], client)) return static_cast<int>(i);
    return -1;
}

// ---- Tooltips -----------------------------------------------------------------------------

void CMFCToolBar::UpdateTooltips() {
    if (!m_toolTip.m_hWnd) return;
    auto removeTool = [this](UINT_PTR id) {
        TTTOOLINFOW ti = {};
        ti.cbSize = sizeof(ti);
        ti.hwnd = m_hWnd;
        ti.uId = id;
        m_toolTip.SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    };
    for (int i = 0; i < m_toolCount; ++i) removeTool(kToolIdBase + static_cast<UINT_PTR>(i));
    if (m_customizeTool) removeTool(kCustomizeToolId);
    m_toolCount = 0;
    m_customizeTool = false;
    if (!(m_paneStyle & CBRS_TOOLTIPS)) return;
    for (size_t i = 0; i < m_layout.buttons.size() && i < m_buttons.size(); ++i) {
        if (ShowsTooltipFor(m_buttons[i]))
            m_toolTip.AddTool(m_hWnd, kToolIdBase + i, m_layout.buttons[i], LPSTR_TEXTCALLBACKW, TTF_SUBCLASS);
        m_toolCount = static_cast<int>(i) + 1;
    }
    if (HasCustomizeButton()) {
        m_toolTip.AddTool(m_hWnd, kCustomizeToolId, m_layout.customize, LPSTR_TEXTCALLBACKW, TTF_SUBCLASS);
        m_customizeTool = true;
    }
}

LRESULT CMFCToolBar::OnNotifyMsg(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->code != TTN_NEEDTEXTW || header->hwndFrom != m_toolTip.m_hWnd) return Default();
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    UINT command = 0;
    CString fallback;
    if (header->idFrom == kCustomizeToolId) {
        command = m_customizeCommand;
        fallback = m_customizeText;
    } else if (header->idFrom >= kToolIdBase && header->idFrom - kToolIdBase < m_buttons.size()) {
        const CMFCToolBarButton& button = m_buttons[header->idFrom - kToolIdBase];
        command = button.id;
        fallback = CommandNameFromMenuText(button.text);
    } else {
        return 0;
    }
    CString title, description;
    if (!CTooltipManager::GetCommandTexts(command, title, description)) title = description = fallback;
    const CTooltipManager* tips = AfxGetTooltipManager();
    if (tips && tips->UsesTitleAndDescription(AFX_TOOLTIP_TYPE_TOOLBAR) && description != title) {
        m_toolTip.ShowTitle(title);
        m_tipText = description;
    } else {
        m_toolTip.ShowTitle(CString());
        m_tipText = title;
    }
    info->lpszText = const_cast<wchar_t*>(m_tipText.GetString());
    info->hinst = nullptr;
    return 0;
}

// ---- Painting ------------------------------------------------------------------------------------

LRESULT CMFCToolBar::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    CBorrowedDC target(::BeginPaint(m_hWnd, &ps));
    RECT client;
    GetClientRect(&client);
    if (client.right > 0 && client.bottom > 0) {
        CMemDC2 memory(&target, client);
        Paint(memory);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CMFCToolBar::OnPrintClient(WPARAM wParam, LPARAM) {
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CMFCToolBar::Paint(HDC hdc) {
    CBorrowedDC dc(hdc);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(client, bartheme::kBackground);
    // A line on the edge that faces the client area.
    const int line = std::max(1, bartheme::Scale(1));
    switch (m_side) {
    case DockSide::Top: dc.FillSolidRect({client.left, client.bottom - line, client.right, client.bottom}, bartheme::kEdgeLine); break;
    case DockSide::Bottom: dc.FillSolidRect({client.left, client.top, client.right, client.top + line}, bartheme::kEdgeLine); break;
    case DockSide::Left: dc.FillSolidRect({client.right - line, client.top, client.right, client.bottom}, bartheme::kEdgeLine); break;
    case DockSide::Right: dc.FillSolidRect({client.left, client.top, client.left + line, client.bottom}, bartheme::kEdgeLine); break;
    default: break;
    }
    DrawGripper(dc);
    HGDIOBJ oldFont = ::SelectObject(dc, Font());
    ::SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < m_layout.buttons.size() && i < m_buttons.size(); ++i)
        DrawButton(dc, static_cast<int>(i), m_layout.buttons[i]);
    DrawCustomizeButton(dc);
    if (m_insertMark >= 0) {
        const int width = std::max(2, bartheme::Scale(2));
        RECT mark;
        const bool vertical = IsVertical();
        if (m_insertMark < static_cast<int>(m_layout.buttons.size())) {
            const RECT& b = m_layout.buttons[static_cast<size_t>(m_insertMark)];
            mark = vertical ? RECT{b.left, b.top - width, b.right, b.top} : RECT{b.left - width, b.top, b.left, b.bottom};
        } else if (!m_layout.buttons.empty()) {
            const RECT& b = m_layout.buttons.back();
            mark = vertical ? RECT{b.left, b.bottom, b.right, b.bottom + width} : RECT{b.right, b.top, b.right + width, b.bottom};
        } else {
            const int at = bartheme::Scale(4);
            mark = vertical ? RECT{client.left, at, client.right, at + width} : RECT{at, client.top, at + width, client.bottom};
        }
        dc.FillSolidRect(mark, bartheme::kInsertMark);
    }
    ::SelectObject(dc, oldFont);
}

void CMFCToolBar::DrawGripper(CDC& dc) const {
    const RECT& g = m_layout.gripper;
    if (g.right <= g.left) return;
    // A column (or row) of small dots along the bar's thickness.
    const int dot = std::max(2, bartheme::Scale(2));
    const int step = dot * 2;
    const bool vertical = IsVertical();
    const int cx = (g.left + g.right) / 2 - dot / 2;
    const int cy = (g.top + g.bottom) / 2 - dot / 2;
    if (vertical) {
        for (int x = g.left + dot; x + dot <= g.right - dot; x += step) dc.FillSolidRect({x, cy, x + dot, cy + dot}, bartheme::kGripper);
    } else {
        for (int y = g.top + dot; y + dot <= g.bottom - dot; y += step) dc.FillSolidRect({cx, y, cx + dot, y + dot}, bartheme::kGripper);
    }
}

void CMFCToolBar::DrawButton(CDC& dc, int index, const RECT& r) {
    const CMFCToolBarButton& button = m_buttons[static_cast<size_t>(index)];
    const bool hot = index == m_hot || index == GetHighlightedButton();
    if (g_customizeMode) {
        if (index == m_selected) {
            dc.FrameRect1(r, bartheme::kSelectedFrame);
            dc.FrameRect1({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, bartheme::kSelectedFrame);
        }
    } else if (button.enabled && index == m_pressed && hot) {
        dc.FillSolidRect(r, bartheme::kPressedFill);
        dc.FrameRect1(r, bartheme::kHotFrame);
    } else if (button.enabled && hot) {
        dc.FillSolidRect(r, bartheme::kHotFill);
        dc.FrameRect1(r, bartheme::kHotFrame);
    } else if (button.checked) {
        dc.FillSolidRect(r, bartheme::kCheckedFill);
        dc.FrameRect1(r, bartheme::kCheckedFrame);
    }
    if (button.image >= 0 && g_userImages && button.image < g_userImages->GetCount()) {
        const int size = bartheme::Scale(16);
        g_userImages->Draw(dc, button.image, (r.left + r.right - size) / 2, (r.top + r.bottom - size) / 2, size,
                           !button.enabled && !g_customizeMode);
        return;
    }
    ::SetTextColor(dc, button.enabled || g_customizeMode ? bartheme::kText : bartheme::kDisabledText);
    RECT text = r;
    ::DrawTextW(dc, button.text.GetString(), button.text.GetLength(), &text,
                DT_SINGLELINE | DT_CENTER | DT_VCENTER | LabelFormat());
}

void CMFCToolBar::DrawCustomizeButton(CDC& dc) const {
    const RECT& r = m_layout.customize;
    if (r.right <= r.left) return;
    if (m_hot == -2 && !g_customizeMode) {
        dc.FillSolidRect(r, m_pressed == -2 ? bartheme::kPressedFill : bartheme::kHotFill);
        dc.FrameRect1(r, bartheme::kHotFrame);
    }
    // A small bar above a downward triangle: the usual sign of a bar's options.
    const int s = std::max(1, bartheme::Scale(1));
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    dc.FillSolidRect({cx - 3 * s, cy - 3 * s, cx + 3 * s + 1, cy - 2 * s}, bartheme::kText);
    for (int row = 0; row < 3; ++row)
        dc.FillSolidRect({cx - (2 - row) * s, cy + row * s, cx + (2 - row) * s + 1, cy + (row + 1) * s}, bartheme::kText);
}

void CMFCToolBar::InvalidateButton(int index) {
    if (!m_hWnd) return;
    if (index == -2) {
        ::InvalidateRect(m_hWnd, &m_layout.customize, FALSE);
    } else if (index >= 0 && index < static_cast<int>(m_layout.buttons.size())) {
        ::InvalidateRect(m_hWnd, &m_layout.buttons[static_cast<size_t>(index)], FALSE);
    }
}

// ---- Mouse ------------------------------------------------------------------------------------------

LRESULT CMFCToolBar::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!m_mouseTracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_mouseTracking = ::TrackMouseEvent(&track) != FALSE;
    }
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int hot = IsOnCustomizeButton(point) ? -2 : HitTestButton(point);
    if (hot != m_hot) {
        InvalidateButton(m_hot);
        m_hot = hot;
        InvalidateButton(m_hot);
    }
    return Default();
}

LRESULT CMFCToolBar::OnMouseLeave(WPARAM, LPARAM) {
    m_mouseTracking = false;
    InvalidateButton(m_hot);
    m_hot = -1;
    return 0;
}

bool CMFCToolBar::StartButtonDragIfAsked(int index, POINT client) {
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    if (!g_customizeMode && !(g_quickCustomization && alt)) return false;
    if (alt) g_altMouseUsed = true;
    if (g_customizeMode) {
        InvalidateButton(m_selected);
        m_selected = index;
        InvalidateButton(m_selected);
    }
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    if (::DragDetect(m_hWnd, screen)) RunButtonDrag(m_buttons[static_cast<size_t>(index)], this, index, m_hWnd);
    return true;
}

LRESULT CMFCToolBar::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (IsOnGripper(point)) {
        if (::GetKeyState(VK_MENU) < 0) g_altMouseUsed = true;
        POINT screen = point;
        ::ClientToScreen(m_hWnd, &screen);
        if (m_frame) m_frame->DragPane(this, screen, m_hWnd);
        return 0;
    }
    if (IsOnCustomizeButton(point)) {
        if (g_customizeMode) return 0;
        m_pressed = -2;
        InvalidateButton(-2);
        ::SetCapture(m_hWnd);
        return 0;
    }
    const int index = HitTestButton(point);
    if (index < 0) return 0;
    if (StartButtonDragIfAsked(index, point)) return 0;
    if (m_buttons[static_cast<size_t>(index)].enabled) OnPressButton(index);
    return 0;
}

void CMFCToolBar::OnPressButton(int index) {
    m_pressed = index;
    InvalidateButton(index);
    ::SetCapture(m_hWnd);
}

LRESULT CMFCToolBar::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int pressed = m_pressed;
    m_pressed = -1;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    InvalidateButton(pressed);
    if (pressed == -2 && IsOnCustomizeButton(point)) {
        if (m_frame && m_customizeCommand) ::SendMessageW(m_frame->m_hWnd, WM_COMMAND, MAKEWPARAM(m_customizeCommand, 0), 0);
        return 0;
    }
    if (pressed >= 0 && HitTestButton(point) == pressed && pressed < GetCount() && m_buttons[static_cast<size_t>(pressed)].enabled)
        OnClickButton(pressed);
    return 0;
}

void CMFCToolBar::OnClickButton(int index) {
    const UINT command = m_buttons[static_cast<size_t>(index)].id;
    if (m_frame && m_frame->m_hWnd && command) ::SendMessageW(m_frame->m_hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    UpdateCommandStates();
}

LRESULT CMFCToolBar::OnCaptureChanged(WPARAM, LPARAM) {
    if (m_pressed != -1) {
        InvalidateButton(m_pressed);
        m_pressed = -1;
    }
    return 0;
}

LRESULT CMFCToolBar::OnContextMenu(WPARAM, LPARAM lParam) {
    POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (screen.x == -1 && screen.y == -1) {  // from the keyboard
        screen = {0, 0};
        ::ClientToScreen(m_hWnd, &screen);
    }
    POINT client = screen;
    ::ScreenToClient(m_hWnd, &client);
    const int index = HitTestButton(client);
    if (g_customizeMode && index >= 0) {
        ShowCustomizeMenu(index, screen);
        return 0;
    }
    if (m_frame) m_frame->ShowToolbarsMenu(screen);
    return 0;
}

void CMFCToolBar::ShowCustomizeMenu(int index, POINT screen) {
    InvalidateButton(m_selected);
    m_selected = index;
    InvalidateButton(m_selected);
    HMENU menu = ::CreatePopupMenu();
    const bool popup = m_buttons[static_cast<size_t>(index)].popup != nullptr;
    ::AppendMenuW(menu, MF_STRING | (popup ? MF_GRAYED : 0), kCustomizeMenuAppearance, L"Button &Appearance...");
    ::AppendMenuW(menu, MF_STRING, kCustomizeMenuDelete, L"&Delete");
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(menu);
    if (chosen == kCustomizeMenuAppearance) {
        RunButtonAppearanceDialog(this, index);
    } else if (chosen == kCustomizeMenuDelete) {
        RemoveButton(index);
        if (m_frame) m_frame->RecalcLayout();
    }
}

// ---- Dragging buttons -----------------------------------------------------------------------------

bool DropToolbarButton(const CMFCToolBarButton& button, CMFCToolBar* source, int sourceIndex, POINT screen) {
    CMFCToolBar* target = CMFCToolBar::FromPoint(screen);
    CFrameWndEx* frame = source ? source->GetDockFrame() : (target ? target->GetDockFrame() : nullptr);
    bool changed = false;
    if (target) {
        if (target != source && !target->AcceptsButton(button, source)) return false;
        POINT client = screen;
        ::ScreenToClient(target->m_hWnd, &client);
        const int at = target->DropIndexAt(client);
        if (target == source) {
            changed = source->MoveButton(sourceIndex, at);
        } else {
            if (source) source->RemoveButton(sourceIndex);
            target->InsertButton(button, at);
            changed = true;
        }
    } else if (source) {
        // Dragged off every bar: the button goes.
        changed = source->RemoveButton(sourceIndex);
    }
    if (changed && frame) frame->RecalcLayout();
    return changed;
}

bool TrackMouseDrag(HWND captureWindow, const std::function<void(POINT screen)>& track) {
    ::SetCapture(captureWindow);
    bool dropped = false;
    MSG msg;
    while (::GetCapture() == captureWindow) {
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            POINT where = {GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ::ClientToScreen(msg.hwnd, &where);
            track(where);
            if (msg.message == WM_LBUTTONUP) {
                dropped = true;
                break;
            }
            continue;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
            continue;  // Alt and the other keys stay out of the drag
        }
        if (msg.message == WM_RBUTTONDOWN) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (::GetCapture() == captureWindow) ::ReleaseCapture();
    return dropped;
}

void RunButtonDrag(const CMFCToolBarButton& button, CMFCToolBar* source, int sourceIndex, HWND captureWindow) {
    CMFCToolBar* marked = nullptr;
    auto mark = [&marked](CMFCToolBar* bar, int index) {
        if (marked && marked != bar) marked->SetInsertMark(-1);
        marked = bar;
        if (bar) bar->SetInsertMark(index);
    };
    const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR refused = ::LoadCursorW(nullptr, IDC_NO);
    POINT where = {};
    const bool drop = TrackMouseDrag(captureWindow, [&](POINT screen) {
        where = screen;
        CMFCToolBar* over = CMFCToolBar::FromPoint(where);
        const bool accepts = over && (over == source || over->AcceptsButton(button, source));
        if (accepts) {
            POINT client = where;
            ::ScreenToClient(over->m_hWnd, &client);
            mark(over, over->DropIndexAt(client));
        } else {
            mark(nullptr, -1);
        }
        ::SetCursor(over && !accepts ? refused : arrow);
    });
    mark(nullptr, -1);
    if (drop) DropToolbarButton(button, source, sourceIndex, where);
}
