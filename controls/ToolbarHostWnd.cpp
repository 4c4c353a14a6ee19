/*
 * Runs a toolbar window whose buttons, group toggles, separators and labels live in m_items.
 * LayoutItems gives each item its rectangle, and painting, mouse handling and tooltips all work
 * from those rectangles, so a change of items, font, icons or size has to be followed by a new
 * layout. Command states are pulled through command routing into the items by UpdateCommandUI, and
 * a completed click leaves as WM_COMMAND. The hot and pressed items are kept as indexes into
 * m_items, with -1 for none.
 */
#include "controls/ToolbarHostWnd.h"

#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include "framework/FwApp.h"
#include "framework/FwDpi.h"
#include "framework/FwDraw.h"
#include "framework/FwFrame.h"

namespace {

void FillRect(CDC& dc, const RECT& rect, COLORREF color) { dc.FillSolidRect(rect, color); }

}  // namespace

// ---- Life -----------------------------------------------------------------------------------

CToolbarHostWnd::CToolbarHostWnd() : m_palette(GetToolbarThemePalette(0)) {}

// OnDestroy releases the same three things, so after a normal window life these calls must cope
// with having nothing left to release.
CToolbarHostWnd::~CToolbarHostWnd() {
    ClearIconCaches();
    m_toolTip.DestroyWindow();
    m_font.DeleteObject();
}

const MessageTable* CToolbarHostWnd::GetMessageTable() const {
    // Built once on the first call and shared by all instances; CWnd's table is passed in as the
    // base.
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_CREATE, &CToolbarHostWnd::OnCreate),
        MapMessage(WM_DESTROY, &CToolbarHostWnd::OnDestroy),
        MapMessage(WM_SIZE, &CToolbarHostWnd::OnSize),
        MapMessage(WM_PAINT, &CToolbarHostWnd::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CToolbarHostWnd::OnPrintClient),
        MapMessage(WM_MOUSEMOVE, &CToolbarHostWnd::OnMouseMove),
        MapMessage(WM_MOUSELEAVE, &CToolbarHostWnd::OnMouseLeave),
        MapMessage(WM_LBUTTONDOWN, &CToolbarHostWnd::OnLButtonDown),
        // The class has CS_DBLCLKS: the second press of a quick double click arrives as a
        // double-click message and must count as a press, or that click is lost.
        MapMessage(WM_LBUTTONDBLCLK, &CToolbarHostWnd::OnLButtonDown),
        MapMessage(WM_LBUTTONUP, &CToolbarHostWnd::OnLButtonUp),
        MapEraseBkgndNoErase(),
        MapMessage(WM_NOTIFY, &CToolbarHostWnd::OnNotifyMsg),
        MapMessage(WM_IDLEUPDATECMDUI, &CToolbarHostWnd::OnIdleUpdateCmdUIMsg),
        MapMessage(WM_DPICHANGED, &CToolbarHostWnd::OnDpiChanged),
    });
    return &table;
}

// The window starts with an empty rectangle, so its parent has to size it; the WM_SIZE that
// follows brings the layout. The class has no background brush because Paint covers the whole
// client area.
BOOL CToolbarHostWnd::Create(CWnd* parent, UINT id) {
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), nullptr, nullptr);
    const RECT none = {0, 0, 0, 0};
    return CreateEx(0, className, L"ToolbarHost", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, none, parent,
                    id);
}

LRESULT CToolbarHostWnd::OnCreate(WPARAM, LPARAM) {
    // The default handling goes first; returning -1 from WM_CREATE makes the window creation fail.
    if (Default() == -1) return -1;
    UpdateFont();
    CreateToolTip();
    // CreateToolTip reports nothing, so its success is read from the handle. A toolbar without a
    // tooltip window is not created at all.
    if (!m_toolTip.GetSafeHwnd()) return -1;
    UpdateTooltips();
    return 0;
}

LRESULT CToolbarHostWnd::OnDestroy(WPARAM, LPARAM) {
    m_toolTip.DestroyWindow();
    ClearIconCaches();
    m_font.DeleteObject();
    // Forgets the DPI together with the font, so the pair stays consistent if the object gets a
    // new window.
    m_fontDpi = 0;
    return Default();
}

LRESULT CToolbarHostWnd::OnSize(WPARAM, LPARAM) {
    // The whole client is invalidated after the layout because the class has no redraw-on-resize
    // styles: without it a taller window would keep the old bottom line in the middle of the bar.
    const LRESULT result = Default();
    LayoutItems();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE);
    return result;
}

LRESULT CToolbarHostWnd::OnDpiChanged(WPARAM, LPARAM) {
    // The font comes first, since LayoutItems measures captions with it, and icons scaled for the
    // old DPI must be gone before the layout asks for their sizes.
    UpdateFont();
    ClearScaledIcons();
    LayoutItems();
    Invalidate(TRUE);
    return 0;
}

// ---- Items and appearance --------------------------------------------------------------------

void CToolbarHostWnd::SetItems(const std::vector<ToolbarItemSpec>& itemSources) {
    m_items.clear();
    m_items.reserve(itemSources.size());
    // Both indexes refer to the old items. Resetting them also cancels a press in progress: the
    // later button release finds -1 and sends nothing.
    m_hotItem = m_pressedItem = -1;
    for (const ToolbarItemSpec& source : itemSources) {
        ToolbarRuntimeItem item = MakeToolbarRuntimeItem(source);
        // Tooltip texts are resolved once here through the string loader; showing a tip later just
        // reads them from the item.
        ResolveToolbarTooltip(item, [](UINT id) { return AfxLoadString(id); });
        m_items.push_back(std::move(item));
    }
    LayoutItems();
    // Fetches the states at once, so the new items are not painted with their initial states until
    // the next idle update.
    UpdateCommandUI();
    if (m_hWnd) Invalidate(TRUE);
}

void CToolbarHostWnd::SetTheme(int theme) {
    m_theme = theme;
    m_palette = GetToolbarThemePalette(theme);
    // Keeps the existing font unless the DPI has changed. The icon caches have to be emptied
    // before LayoutItems, which measures the icons anew.
    UpdateFont();
    ClearIconCaches();
    LayoutItems();
    if (m_hWnd) Invalidate(TRUE);
}

void CToolbarHostWnd::RefreshAppearance() {
    UpdateFont();
    ClearIconCaches();
    LayoutItems();
    if (m_hWnd) Invalidate(TRUE);
}

int CToolbarHostWnd::GetWindowDpi() const { return GetDpiOfWindow(m_hWnd); }

// Before the toolbar has a font of its own, the window is asked through WM_GETFONT. That may give
// null, so callers test the result before selecting it.
HFONT CToolbarHostWnd::CurrentFont() const {
    if (m_font.GetSafeHandle()) return m_font;
    return m_hWnd ? reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)) : nullptr;
}

void CToolbarHostWnd::UpdateFont() {
    if (!m_hWnd) return;
    const int dpi = GetWindowDpi();
    // A font already made for this DPI is kept, which makes the call cheap enough for every theme
    // or appearance change.
    if (dpi == 0 || (m_font.GetSafeHandle() && m_fontDpi == dpi)) return;
    LOGFONTW lf = {};
    NONCLIENTMETRICSW metrics = {};
    // The system call fails unless the structure's size is filled in first.
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        lf = metrics.lfMenuFont;
    } else if (!::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf)) {
        lf = {};
        lf.lfHeight = -::MulDiv(9, dpi, 72);
        lstrcpynW(lf.lfFaceName, L"Segoe UI", LF_FACESIZE);
    }
    // The system's metrics are given for the screen's DPI; the toolbar may sit at another.
    const int height = ::MulDiv(std::abs(static_cast<int>(lf.lfHeight)), dpi, GetSystemDpi());
    // The sign is put back because it has a meaning in GDI: negative is the character height,
    // positive the cell height. A menu font of -12 at a system DPI of 96 becomes -18 for a window
    // at 144.
    lf.lfHeight = lf.lfHeight < 0 ? -height : height;
    m_font.DeleteObject();
    // A failed creation records DPI 0, and CurrentFont then falls back to the window's font.
    m_fontDpi = m_font.CreateFontIndirect(&lf) ? dpi : 0;
}

// ---- Layout ------------------------------------------------------------------------------

void CToolbarHostWnd::LayoutItems() {
    // Without a window there is neither a DPI nor a client size; the items wait for the layout
    // that WM_SIZE starts.
    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ oldFont = nullptr;
    // Measuring needs the font that Paint selects, or captions would not match the widths reserved
    // for them.
    if (HFONT font = CurrentFont()) oldFont = ::SelectObject(dc, font);
    ToolbarMeasurer measure;
    // The two callbacks hold dc and this by reference or handle, so they are usable just until the
    // DC is released below.
    measure.textWidth = [dc](const CString& text) {
        SIZE size = {};
        ::GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &size);
        return static_cast<int>(size.cx);
    };
    measure.iconSize = [this](size_t index, int height) {
        Gdiplus::Bitmap* icon = GetScaledIcon(m_items[index], height);
        // An item without an icon measures 0 by 0.
        return icon ? SIZE{static_cast<LONG>(icon->GetWidth()), static_cast<LONG>(icon->GetHeight())} : SIZE{0, 0};
    };
    LayoutToolbarItems(m_items, client, GetWindowDpi(), m_padding, measure);
    // The toolbar's font is taken out of the DC before the DC goes back to the system.
    if (oldFont) ::SelectObject(dc, oldFont);
    ::ReleaseDC(m_hWnd, dc);
    // Tooltip areas are copies of the item rectangles, so they are rebuilt after each layout.
    UpdateTooltips();
}

// ---- Command states --------------------------------------------------------------------------

void CToolbarHostWnd::UpdateCommandUI() {
    // States come from the frame's routing first (the view, the document, the frame, the
    // application), while clicks go to the owner first.
    CCmdTarget* source = m_stateSource;
    // An explicitly set m_stateSource wins; otherwise the first one found of top-level frame,
    // parent frame and owner window is asked. With none of them, items that have a command stay
    // enabled and unchecked.
    if (!source && m_hWnd) source = GetTopLevelFrame();
    if (!source && m_hWnd) source = GetParentFrame();
    if (!source && m_hWnd) source = CWnd::FromHandlePermanent(GetOwnerHandle());
    bool changed = false;
    for (ToolbarRuntimeItem& item : m_items) {
        if (!item.IsClickable()) continue;
        const int id = item.CommandId();
        bool enabled = true;
        bool checked = false;
        if (id == 0) {
            // An item without a command has nobody to ask, so it keeps the enabled flag from its
            // specification.
            enabled = item.source.kind == ToolbarItemKind::GroupToggle ? item.source.toggle.enabled : item.source.button.enabled;
        } else if (source) {
            CToolbarCmdUIState state;
            state.m_nID = static_cast<UINT>(id);
            state.m_nIndex = 0;
            state.m_nIndexMax = 1;
            state.m_pOther = this;
            const bool handled = source->OnUpdateCmdMsg(&state);
            // The enabled flag is taken over even when no handler was found, so the initial value
            // in CToolbarCmdUIState decides for unhandled commands. A check mark needs a handler
            // and a plain button; group toggles stay unchecked.
            enabled = state.enabled;
            checked = handled && item.source.kind == ToolbarItemKind::Button && state.checked;
        }
        // Comparing first means that an idle update which changes nothing causes no repaint.
        if (enabled != item.enabled || checked != item.checked) changed = true;
        item.enabled = enabled;
        item.checked = checked;
    }
    if (changed && m_hWnd) Invalidate(FALSE);
}

// The frame passed in is ignored, because UpdateCommandUI picks its own state source.
void CToolbarHostWnd::OnIdleUpdateCmdUI(CFrameWnd*) { UpdateCommandUI(); }

LRESULT CToolbarHostWnd::OnIdleUpdateCmdUIMsg(WPARAM, LPARAM) {
    UpdateCommandUI();
    return 0;
}

// ---- Mouse ---------------------------------------------------------------------------------

void CToolbarHostWnd::InvalidateItem(int index) {
    // Accepts -1 and indexes past the end, so callers can pass an old hot or pressed index without
    // testing it.
    if (!m_hWnd || index < 0 || index >= static_cast<int>(m_items.size())) return;
    ::InvalidateRect(m_hWnd, &m_items[static_cast<size_t>(index)].rect, FALSE);
}

LRESULT CToolbarHostWnd::OnMouseMove(WPARAM, LPARAM lParam) {
    // Leave tracking ends with each WM_MOUSELEAVE, so it is requested again on the first move
    // after the mouse comes back. If the request fails, the next move tries again.
    if (!m_mouseTracking) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&tme)) m_mouseTracking = true;
    }
    // The casts to short keep the sign. While the mouse is captured it can be left of or above the
    // window: x = -5 arrives as 65531 and would otherwise look far to the right.
    m_lastMouse = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int hot = HitTest(m_lastMouse);
    if (hot != m_hotItem) {
        // Repaints the item that loses the highlight and the one that gains it; -1 on either side
        // is ignored.
        InvalidateItem(m_hotItem);
        m_hotItem = hot;
        InvalidateItem(m_hotItem);
    }
    return Default();
}

LRESULT CToolbarHostWnd::OnMouseLeave(WPARAM, LPARAM) {
    m_mouseTracking = false;
    const int old = m_hotItem;
    // Cleared although no move message follows outside the window; without this the last item
    // would stay highlighted.
    m_hotItem = -1;
    InvalidateItem(old);
    return 0;
}

LRESULT CToolbarHostWnd::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int index = HitTest(point);
    // Capturing the mouse below brings the button release here even when it happens outside the
    // window, so the pressed look can be taken back. A press on a disabled item starts nothing.
    if (index >= 0 && m_items[static_cast<size_t>(index)].enabled) {
        m_pressedItem = index;
        InvalidateItem(index);
        ::SetCapture(m_hWnd);
    }
    return 0;
}

LRESULT CToolbarHostWnd::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // Capture and pressed state are given up before the command is sent, because its handler may
    // run for long, open a dialog or repaint this toolbar.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    const int pressed = m_pressedItem;
    m_pressedItem = -1;
    InvalidateItem(pressed);
    // A click counts when the button goes up over the item it went down on; moving off before
    // releasing cancels it. The range test covers items replaced in between.
    if (pressed < 0 || pressed >= static_cast<int>(m_items.size()) || HitTest(point) != pressed) return 0;
    ToolbarRuntimeItem& item = m_items[static_cast<size_t>(pressed)];
    // Checked again, since a state update may have disabled the item between press and release.
    if (!item.IsClickable() || !item.enabled) return 0;
    const bool toggle = item.source.kind == ToolbarItemKind::GroupToggle;
    if (toggle) item.expanded = !item.expanded;
    // The command may replace m_items, which would leave the item reference dangling. Everything
    // needed later is therefore copied out before the send, and item is not touched after it.
    const int id = item.CommandId();

    // The owner is tried first, then the top-level frame, then the parent frame.
    HWND target = GetOwnerHandle();
    if (!target) {
        CFrameWnd* frame = GetTopLevelFrame();
        if (!frame) frame = GetParentFrame();
        target = frame ? frame->m_hWnd : nullptr;
    }
    // A toggle without a command skips the send and just changes the layout here. MAKEWPARAM keeps
    // the low 16 bits of the id, so command ids have to fit in them.
    if (target && id != 0) {
        // The handle is copied to the stack because this object may be deleted during the send,
        // and m_hWnd could not be read then. The test after it also compares the object, as a
        // destroyed window's handle can be reused.
        const HWND self = m_hWnd;
        ::SendMessageW(target, WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), 0), reinterpret_cast<LPARAM>(self));
        // The command may have closed the window that holds this toolbar.
        if (!::IsWindow(self) || CWnd::FromHandlePermanent(self) != this) return 0;
    }
    if (toggle) LayoutItems();
    // The command may have changed what is enabled or checked, so the states are refreshed now and
    // not at the next idle time.
    UpdateCommandUI();
    Invalidate(FALSE);
    return 0;
}

// ---- Painting ------------------------------------------------------------------------------

LRESULT CToolbarHostWnd::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Paint(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CToolbarHostWnd::OnPrintClient(WPARAM wParam, LPARAM) {
    // wParam carries the DC to draw on, and the same Paint serves both messages, so a printed copy
    // matches the screen.
    Paint(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CToolbarHostWnd::Paint(HDC target) {
    RECT client;
    GetClientRect(&client);
    // A minimised or not yet sized toolbar has no area to make a bitmap for.
    if (::IsRectEmpty(&client) || !target) return;
    CDC dc;
    if (!dc.Attach(::CreateCompatibleDC(target))) return;
    // The bitmap must be made from target: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, client.right, client.bottom);
    if (!bitmap) return;
    HGDIOBJ oldBitmap = dc.SelectObject(bitmap);
    HGDIOBJ oldFont = nullptr;
    if (HFONT font = CurrentFont()) oldFont = dc.SelectObject(font);

    FillRect(dc, client, m_palette[kToolbarBackground]);
    const int dpi = GetWindowDpi();
    const int line = std::max(1, ScaleForDpi(1, dpi));
    // Drawn before the items, so an item that reaches the bottom edge covers the line.
    FillRect(dc, RECT{0, client.bottom - line, client.right, client.bottom}, m_palette[kToolbarLine]);

    for (size_t i = 0; i < m_items.size(); ++i) {
        const ToolbarRuntimeItem& item = m_items[i];
        const RECT& r = item.rect;
        // An empty rectangle means the layout gave the item no room.
        if (::IsRectEmpty(&r)) continue;
        switch (item.source.kind) {
        case ToolbarItemKind::Button:
        case ToolbarItemKind::GroupToggle: {
            const int index = static_cast<int>(i);
            // The order of the tests is the priority: disabled, pressed, hot, checked, plain. A
            // checked button under the mouse therefore shows the hot colours, and a pressed one
            // keeps its look while the mouse is dragged off it.
            if (!item.enabled) {
                FillRect(dc, r, m_palette[kToolbarBackground]);
            } else if (index == m_pressedItem) {
                FillRect(dc, r, m_palette[kToolbarPressedFill]);
                dc.FrameRect1(r, m_palette[kToolbarHotFrame]);
            } else if (index == m_hotItem) {
                FillRect(dc, r, m_palette[kToolbarHotFill]);
                dc.FrameRect1(r, m_palette[kToolbarHotFrame]);
            } else if (item.checked) {
                FillRect(dc, r, m_palette[kToolbarCheckedFill]);
                dc.FrameRect1(r, m_palette[kToolbarCheckedFrame]);
            } else {
                FillRect(dc, r, m_palette[kToolbarBackground]);
            }
            DrawButton(dc, item);
            if (item.source.kind == ToolbarItemKind::GroupToggle) DrawGroupToggle(dc, item);
            break;
        }
        case ToolbarItemKind::Separator: {
            // The line stands in the middle of the item: one that starts at 100 and is 8 pixels
            // wide gets it at 104.
            const int x = r.left + (r.right - r.left) / 2;
            FillRect(dc, RECT{x, r.top + ScaleForDpi(3, dpi), x + line, r.bottom - ScaleForDpi(3, dpi)},
                     m_palette[kToolbarLine]);
            break;
        }
        case ToolbarItemKind::Label: {
            RECT text = {r.left + ScaleForDpi(6, dpi), r.top, r.right - ScaleForDpi(6, dpi), r.bottom};
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(kToolbarLabelText);
            // DT_NOPREFIX draws an ampersand as it is, not as an underline; text that is too wide
            // ends in dots.
            dc.DrawText(item.source.labelText.GetString(), item.source.labelText.GetLength(), &text,
                        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            break;
        }
        }
    }

    ::BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    if (oldFont) dc.SelectObject(oldFont);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    dc.SelectObject(oldBitmap);
    ::DeleteObject(bitmap);
}

void CToolbarHostWnd::DrawButton(CDC& dc, const ToolbarRuntimeItem& item) {
    const RECT& r = item.rect;
    const int dpi = GetWindowDpi();
    const int itemHeight = r.bottom - r.top;
    // At 96 DPI an item 32 pixels high gets a 24 pixel icon; below 20 pixels the icon stays at 12.
    const int iconHeight = std::max(ScaleForDpi(12, dpi), itemHeight - ScaleForDpi(8, dpi));
    const bool toggle = item.source.kind == ToolbarItemKind::GroupToggle;
    // A group toggle gives up 16 scaled pixels at the right for the divider and arrow that
    // DrawGroupToggle adds afterwards, and its icon is centred in the rest.
    const int contentRight =
        toggle ? std::max(static_cast<int>(r.left), static_cast<int>(r.right) - ScaleForDpi(16, dpi)) : r.right;
    Gdiplus::Bitmap* icon = GetScaledIcon(item, iconHeight);
    const int iconWidth = icon ? static_cast<int>(icon->GetWidth()) : 0;
    const bool hasCaption = !toggle && item.source.button.displayMode == ToolbarDisplayMode::IconAndCaption &&
                            !item.source.button.caption.IsEmpty();
    int iconX = r.left + (contentRight - r.left - iconWidth) / 2;
    RECT captionRect = {};
    if (hasCaption) {
        // With a caption the icon moves to the left. At 96 DPI, a button from 0 to 100 with a 24
        // pixel icon has the icon at 8 and the caption from 38 to 92.
        iconX = r.left + ScaleForDpi(8, dpi);
        captionRect = RECT{r.left + ScaleForDpi(8, dpi) + iconWidth + ScaleForDpi(6, dpi), r.top,
                           contentRight - ScaleForDpi(8, dpi), r.bottom};
    }
    if (icon && icon->GetWidth() > 0 && icon->GetHeight() > 0) {
        const int iconY = r.top + (itemHeight - static_cast<int>(icon->GetHeight())) / 2;
        Gdiplus::Graphics g(dc.GetSafeHdc());
        SetHighQuality(g);
        // The greyed bitmap is made for this one drawing and deleted right after it, while icon
        // must not be deleted here. If no greyed copy can be made, the normal icon is shown.
        Gdiplus::Bitmap* greyed = item.enabled ? nullptr : MakeDisabledIcon(icon, m_palette[kToolbarDisabledTint]);
        Gdiplus::Bitmap* shown = greyed ? greyed : icon;
        g.DrawImage(shown, iconX, iconY, static_cast<INT>(shown->GetWidth()), static_cast<INT>(shown->GetHeight()));
        delete greyed;
    } else {
        // Without a usable icon a plain frame marks its place.
        const RECT frame = {r.left + ScaleForDpi(10, dpi), r.top + ScaleForDpi(8, dpi), r.right - ScaleForDpi(10, dpi),
                            r.bottom - ScaleForDpi(8, dpi)};
        dc.FrameRect1(frame, kToolbarMissingIconFrame);
    }
    if (hasCaption) {
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(item.enabled ? kToolbarCaptionText : kToolbarCaptionDisabled);
        dc.DrawText(item.source.button.caption.GetString(), item.source.button.caption.GetLength(), &captionRect,
                    DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
}

void CToolbarHostWnd::DrawGroupToggle(CDC& dc, const ToolbarRuntimeItem& item) {
    const RECT& r = item.rect;
    const int dpi = GetWindowDpi();
    // Normally 16 pixels from the right edge at 96 DPI, but at least 10 from the left: an item
    // from 100 to 140 gets the divider at 124, one from 100 to 120 at 110.
    const int divider = std::max(static_cast<int>(r.left) + ScaleForDpi(10, dpi),
                                 static_cast<int>(r.right) - ScaleForDpi(2, dpi) - ScaleForDpi(14, dpi));
    const int width = std::max(1, ScaleForDpi(1, dpi));
    dc.FillSolidRect(RECT{divider, r.top + ScaleForDpi(4, dpi), divider + width, r.bottom - ScaleForDpi(4, dpi)},
                     kToolbarToggleDivider);
    RECT chevron = {divider + width, r.top, r.right - ScaleForDpi(2, dpi), r.bottom};
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(item.enabled ? kToolbarChevron : kToolbarChevronDisabled);
    dc.DrawText(item.expanded ? L"<" : L">", 1, &chevron, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---- Tooltips ------------------------------------------------------------------------------

void CToolbarHostWnd::CreateToolTip() {
    // On failure the handle stays null, which the callers test.
    if (!m_toolTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) return;
    // Setting a maximum width also makes the tooltip wrap long texts and honour line breaks.
    m_toolTip.SetMaxTipWidth(420);
    m_toolTip.Activate(TRUE);
}

void CToolbarHostWnd::UpdateTooltips() {
    // Before OnCreate has made the tooltip there is nothing to rebuild, and a layout passes
    // through here without effect.
    if (!m_toolTip.GetSafeHwnd()) return;
    // Re-created rather than edited, so no tool of an old layout survives.
    m_toolTip.DestroyWindow();
    CreateToolTip();
    if (!m_toolTip.GetSafeHwnd()) return;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const ToolbarRuntimeItem& item = m_items[i];
        if (!item.IsClickable() || ::IsRectEmpty(&item.rect)) continue;
        // The tool id carries the item's index, so skipped items leave gaps but the index stays
        // right. The text is asked for when a tip is about to show, and TTF_SUBCLASS lets the
        // tooltip watch this window's mouse messages itself.
        m_toolTip.AddTool(m_hWnd, kToolIdBase + i, item.rect, LPSTR_TEXTCALLBACKW, TTF_SUBCLASS);
    }
}

BOOL CToolbarHostWnd::PreTranslateMessage(MSG* msg) {
    // The tooltip just sees the message; normal translation goes on afterwards.
    if (m_toolTip.GetSafeHwnd()) m_toolTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CToolbarHostWnd::OnNotifyMsg(WPARAM, LPARAM lParam) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // The tooltip may ask for narrow or wide text, so both codes lead to the same handler.
    if (header && (header->code == TTN_NEEDTEXTA || header->code == TTN_NEEDTEXTW)) {
        OnToolTipNeedText(header);
        return 0;
    }
    return Default();
}

BOOL CToolbarHostWnd::OnToolTipNeedText(NMHDR* header) {
    // Ids below the base do not belong to items, and subtracting would wrap the unsigned index
    // around.
    if (!header || header->idFrom < kToolIdBase) return FALSE;
    const size_t index = header->idFrom - kToolIdBase;
    if (index >= m_items.size()) return FALSE;
    const ToolbarRuntimeItem& item = m_items[index];
    // The texts are copied into members because the tooltip reads the returned pointer after this
    // method has ended; a local string would be gone by then.
    m_tooltipTitleBuffer = item.tooltipTitle;
    m_tooltipTextBuffer = item.tooltipText.IsEmpty() ? item.tooltipTitle : item.tooltipText;
    if (m_toolTip.GetSafeHwnd()) {
        // One tooltip window serves all items, so an item without a title has to clear the one
        // left by the item before it.
        if (m_tooltipTitleBuffer.IsEmpty())
            m_toolTip.SetTitle(TTI_NONE, L"");
        else
            m_toolTip.SetTitle(TTI_INFO, m_tooltipTitleBuffer.GetString());
    }
    if (header->code == TTN_NEEDTEXTA) {
        // A length of -1 includes the terminating zero in the count: "Open" needs 5 bytes. If the
        // conversion fails, the buffer still holds one zero byte and the tip gets an empty text.
        const int needed = ::WideCharToMultiByte(CP_ACP, 0, m_tooltipTextBuffer.GetString(), -1, nullptr, 0, nullptr, nullptr);
        m_tooltipNarrowBuffer.assign(static_cast<size_t>(std::max(needed, 1)), '\0');
        if (needed > 0)
            ::WideCharToMultiByte(CP_ACP, 0, m_tooltipTextBuffer.GetString(), -1, m_tooltipNarrowBuffer.data(), needed,
                                  nullptr, nullptr);
        reinterpret_cast<NMTTDISPINFOA*>(header)->lpszText = m_tooltipNarrowBuffer.data();
    } else {
        reinterpret_cast<NMTTDISPINFOW*>(header)->lpszText = const_cast<wchar_t*>(m_tooltipTextBuffer.GetString());
    }
    return TRUE;
}
