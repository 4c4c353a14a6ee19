#include "views/plans/PlanCardListCtrl.h"

#include <windowsx.h>

#include "app/ZelborinApp.h"
#include "resources/resource.h"
#include "views/DrawingHelpers.h"
#include "views/plans/PlanCardText.h"
#include "views/plans/PlanCardTheme.h"

using namespace Gdiplus;

namespace {

// The order must match IconSlot. The first three also match CardButton 0 to 2, because
// DrawScheduleRow uses one index for both the button and its icon.
const wchar_t* const kIconFiles[] = {L"play.png", L"pause.png", L"stop.png", L"schedule.png"};

float SF(int value) { return static_cast<float>(ScaleToSystemDpi(value)); }
// MulDiv(v) / 10: the fractional widths and offsets of the card outline.
float Tenths(int value) { return static_cast<float>(ScaleToSystemDpi(value)) / 10.0f; }

RectF ToRectF(const RECT& r) {
    return RectF(static_cast<REAL>(r.left), static_cast<REAL>(r.top), static_cast<REAL>(r.right - r.left),
                 static_cast<REAL>(r.bottom - r.top));
}
RectF ToRectF(const CardRectF& r) { return RectF(r.x, r.y, r.width, r.height); }

}  // namespace

CPlanCardListCtrl::~CPlanCardListCtrl() = default;

const MessageTable* CPlanCardListCtrl::GetMessageTable() const {
    // Built once, on the first call, and chained to the table of CWnd. Background erasing is
    // turned off because PaintList fills the whole client area itself; an erase before it would
    // flicker.
    static const MessageTable table(CWnd::GetMessageTable(), {
        MapMessage(WM_PAINT, &CPlanCardListCtrl::OnPaint),
        MapMessage(WM_PRINTCLIENT, &CPlanCardListCtrl::OnPrintClient),
        MapEraseBkgndNoErase(),
        MapMessage(WM_SIZE, &CPlanCardListCtrl::OnSize),
        MapMessage(WM_DESTROY, &CPlanCardListCtrl::OnDestroy),
        MapMessage(WM_TIMER, &CPlanCardListCtrl::OnTimer),
        MapMessage(WM_MOUSEMOVE, &CPlanCardListCtrl::OnMouseMove),
        MapMessage(WM_MOUSELEAVE, &CPlanCardListCtrl::OnMouseLeave),
        MapMessage(WM_LBUTTONDOWN, &CPlanCardListCtrl::OnLButtonDown),
        MapMessage(WM_MOUSEWHEEL, &CPlanCardListCtrl::OnMouseWheel),
        MapMessage(WM_VSCROLL, &CPlanCardListCtrl::OnVScroll),
    });
    return &table;
}

BOOL CPlanCardListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, L"", style, rect, parent, id);
}

// ---- Geometry -------------------------------------------------------------------------------

PlanCardGeometry CPlanCardListCtrl::Geometry() const {
    // A snapshot: it goes stale as soon as the list scrolls or is resized, so callers take a new
    // one instead of keeping it.
    PlanCardGeometry geometry;
    geometry.layout = GetPlanCardLayout();
    geometry.dpi = GetSystemDpi();
    RECT client = {0, 0, 0, 0};
    // Without a window the client size stays 0 by 0, so the geometry can still be asked for before
    // creation. The client rectangle starts at 0, 0, which makes right and bottom the width and
    // height.
    if (m_hWnd) GetClientRect(&client);
    geometry.clientWidth = client.right;
    geometry.clientHeight = client.bottom;
    geometry.scrollPos = m_scrollPos;
    return geometry;
}

// Each of these wrappers takes a fresh Geometry(), so the rectangles are in client coordinates at
// the current scroll position.
int CPlanCardListCtrl::GetContentHeight() const { return Geometry().ContentHeight(cards.size()); }
RECT CPlanCardListCtrl::GetCardRect(int index) const { return Geometry().CardRect(index); }
RECT CPlanCardListCtrl::GetScheduleButtonRect(int index, int button) const {
    return Geometry().ScheduleButtonRect(index, button);
}
RECT CPlanCardListCtrl::GetConfigureLinkRect(int index) const { return Geometry().ConfigureLinkRect(index); }
int CPlanCardListCtrl::HitTestCard(POINT point) const { return Geometry().HitTestCard(cards, point); }
CardButton CPlanCardListCtrl::HitTestButton(POINT point, int& cardIndex) const {
    return Geometry().HitTestButton(cards, point, cardIndex);
}

// ---- Scrolling -------------------------------------------------------------------------------

void CPlanCardListCtrl::ScrollTo(int position) {
    // Callers may pass any position, even a negative one or one past the end; this clamp is what
    // keeps m_scrollPos in range.
    const int target = Geometry().ClampScroll(position, cards.size());
    // An unchanged position costs no repaint. UpdateScrollRange relies on this when it passes the
    // current position back in.
    if (target == m_scrollPos) return;
    m_scrollPos = target;
    if (!m_hWnd) return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // Only the position is sent; the range and page stay as UpdateScrollRange last set them.
    info.fMask = SIF_POS;
    info.nPos = target;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    Invalidate(TRUE);
}

// Tells the scroll bar the content height and the visible height, then brings the position back
// into range. Needed after every change to the number of cards or to the client size.
void CPlanCardListCtrl::UpdateScrollRange() {
    if (!m_hWnd) return;
    const PlanCardGeometry geometry = Geometry();
    const int content = geometry.ContentHeight(cards.size());
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // The range is inclusive and Windows stops the thumb at nMax - nPage + 1. With 1000 pixels of
    // content and 400 visible, nMax is 999 and the last position is 600, exactly content minus
    // client height.
    info.nMax = content < 2 ? 0 : content - 1;
    info.nPage = static_cast<UINT>(std::max(0, geometry.clientHeight));
    info.nPos = m_scrollPos;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    // The content may have shrunk below the old position. At 600, with content now 500 and 400
    // visible, the list moves to 100; a position that still fits is left alone.
    ScrollTo(m_scrollPos);
}

void CPlanCardListCtrl::EnsureCardVisible(int index) {
    if (index < 0 || index >= static_cast<int>(cards.size()) || !m_hWnd) return;
    // The card's rectangle already includes the current scroll, so the result is a distance to add
    // to m_scrollPos and not a new position.
    const int delta = ScrollDeltaToShow(GetCardRect(index), Geometry().clientHeight);
    if (delta != 0) ScrollTo(m_scrollPos + delta);
}

LRESULT CPlanCardListCtrl::OnVScroll(WPARAM wParam, LPARAM) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // The page is read back from the bar, where UpdateScrollRange stored the client height.
    info.fMask = SIF_PAGE;
    ::GetScrollInfo(m_hWnd, SB_VERT, &info);
    const int thumb = static_cast<int>(HIWORD(wParam));
    int target = 0;
    const PlanCardGeometry geometry = Geometry();
    // The limit passed here is negative when all cards fit. That does no harm, because ScrollTo
    // clamps the target, and codes that move nothing return false.
    if (VScrollTarget(LOWORD(wParam), m_scrollPos, static_cast<int>(info.nPage), thumb,
                      geometry.ContentHeight(cards.size()) - geometry.clientHeight, target))
        ScrollTo(target);
    return 0;
}

LRESULT CPlanCardListCtrl::OnMouseWheel(WPARAM wParam, LPARAM) {
    ScrollTo(WheelScrollTarget(m_scrollPos, GET_WHEEL_DELTA_WPARAM(wParam)));
    // Default() is not called, since the default handling would pass the wheel message on to the
    // parent.
    return TRUE;
}

LRESULT CPlanCardListCtrl::OnSize(WPARAM, LPARAM) {
    Default();
    // Changing the range can show or hide the scroll bar, which changes the client width and sends
    // another WM_SIZE from inside this call. The nested call works because the geometry is read
    // anew each time.
    UpdateScrollRange();
    return 0;
}

LRESULT CPlanCardListCtrl::OnDestroy(WPARAM, LPARAM) {
    KillTimer(kAnimationTimerId);
    for (IconPair& pair : m_icons) {
        pair.normal.reset();
        pair.greyed.reset();
    }
    // Cleared together with the bitmaps, so that a paint after the window is created again loads
    // them once more instead of drawing empty slots.
    m_iconsLoaded = false;
    return Default();
}

// ---- Cards ------------------------------------------------------------------------------------

bool CPlanCardListCtrl::UpdateCard(const CString& key, const CString& title, const CString& folderLine,
                                   const CString& lastRunText, const CString& statusText, COLORREF statusColor,
                                   std::vector<int> activity) {
    for (size_t i = 0; i < cards.size(); ++i) {
        PlanCard& card = cards[i];
        if (card.key != key) continue;
        // An empty title or folder line means "keep the old one". The other values are taken as
        // they come, so an empty status or run text does clear the card's text.
        if (!title.IsEmpty()) card.title = title;
        if (!folderLine.IsEmpty()) card.folderLine = folderLine;
        card.lastRunText = lastRunText;
        card.statusText = statusText;
        card.statusColor = statusColor;
        // Moving out of the parameter inside the loop is fine because the function returns right
        // after this match.
        card.activity = std::move(activity);
        InvalidateCard(static_cast<int>(i), false);
        return true;
    }
    return false;
}

void CPlanCardListCtrl::InvalidateCard(int index, bool erase) {
    if (!m_hWnd) return;
    const RECT rect = GetCardRect(index);
    ::InvalidateRect(m_hWnd, &rect, erase ? TRUE : FALSE);
}

// Sends the message synchronously: the parent has finished, and may have replaced the cards
// vector, when this returns. Callers must set selectedIndex first and must not keep references
// into cards across the call.
void CPlanCardListCtrl::NotifySelectionChanged() {
    HWND parent = ::GetParent(m_hWnd);
    if (!parent) return;
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), kSelectionNotification),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- Mouse ------------------------------------------------------------------------------------

LRESULT CPlanCardListCtrl::OnMouseMove(WPARAM, LPARAM lParam) {
    // Windows sends one WM_MOUSELEAVE per request, so tracking is asked for again after each
    // leave. If the request fails, m_tracking stays false and the next move tries again.
    if (!m_tracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        m_tracking = ::TrackMouseEvent(&track) != FALSE;
    }
    // These macros keep the sign. A plain LOWORD would turn an x of -5 into 65531.
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const int hover = HitTestCard(point);
    if (hover != m_hoverIndex) {
        m_hoverIndex = hover;
        Invalidate(TRUE);
    }
    // Hover and hot button are compared separately, since the pointer can move from one button to
    // another without leaving the card. A greyed button gives None and so never becomes hot.
    int hotCard = -1;
    const CardButton hot = HitTestButton(point, hotCard);
    if (hot != m_hotButton || hotCard != m_hotButtonCard) {
        m_hotButton = hot;
        m_hotButtonCard = hotCard;
        Invalidate(TRUE);
    }
    return Default();
}

LRESULT CPlanCardListCtrl::OnMouseLeave(WPARAM, LPARAM) {
    m_tracking = false;
    // Compared before the reset, so that leaving from an empty part of the list causes no repaint.
    const bool changed = m_hoverIndex != -1 || m_hotButtonCard != -1 || m_hotButton != CardButton::None;
    m_hoverIndex = -1;
    m_hotButtonCard = -1;
    m_hotButton = CardButton::None;
    if (changed) Invalidate(TRUE);
    return Default();
}

// Carries out a button for a card that must outlive the messages sent here, so the caller passes
// its own copy and not an element of cards.
void CPlanCardListCtrl::RunCardButton(const PlanCard& card, CardButton button) {
    const ScheduleRunState state = card.schedule.runState;
    if (button == CardButton::ConfigureLink) {
        // The Schedule command of the plan manager, for this card's plan even when selecting
        // it could not open the plan.
        m_commandCardKey = card.key;
        // SendMessageW returns only after the command has run, so m_commandCardKey is set for
        // exactly that time. With PostMessage the key would be empty again before the parent read
        // it.
        if (HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, WM_COMMAND, ID_PLAN_SCHEDULE, 0);
        m_commandCardKey.Empty();
        return;
    }
    // The schedule commands take a plan id; the card's key is one (see GetPlanKey).
    if (card.key.IsEmpty()) return;
    // Each command checks the state again, by the same rule that greys the buttons: start unless
    // running, pause and stop unless stopped. A paused schedule therefore accepts all three.
    switch (button) {
    case CardButton::Start:
        if (state != ScheduleRunState::Running) theApp.StartSchedule(card.key);
        break;
    case CardButton::PauseResume:
        if (state != ScheduleRunState::Stopped) theApp.TogglePauseSchedule(card.key);
        break;
    case CardButton::Stop:
        if (state != ScheduleRunState::Stopped) theApp.StopSchedule(card.key);
        break;
    default:
        break;
    }
}

LRESULT CPlanCardListCtrl::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int buttonCard = -1;
    const CardButton button = HitTestButton(point, buttonCard);
    if (button != CardButton::None && buttonCard >= 0) {
        // A copy: selecting rebuilds the cards through the parent.
        const PlanCard card = cards[static_cast<size_t>(buttonCard)];
        // Selection comes before the command, so the parent has already switched to this plan when
        // the command runs. A button on the selected card sends no selection notice.
        if (buttonCard != selectedIndex) {
            selectedIndex = buttonCard;
            Invalidate(TRUE);
            NotifySelectionChanged();
        }
        RunCardButton(card, button);
        return 0;
    }
    const int index = HitTestCard(point);
    if (index >= 0) {
        selectedIndex = index;
        Invalidate(TRUE);
        // Paints the new selection at once. Otherwise the highlight would wait until the parent
        // had finished handling the notification.
        UpdateWindow();
        // Also sent when the card was already selected, unlike in the button branch above.
        NotifySelectionChanged();
    }
    return Default();
}

LRESULT CPlanCardListCtrl::OnTimer(WPARAM wParam, LPARAM) {
    // Other timers of the window belong to the default handling.
    if (wParam != kAnimationTimerId) return Default();
    bool advanced = false;
    for (PlanCard& card : cards) {
        if (!card.hasSchedule || card.schedule.runState != ScheduleRunState::Running) continue;
        card.animationFrame = NextAnimationFrame(card);
        advanced = true;
    }
    // Frames move on even while the window is hidden; only the repaint is skipped.
    if (advanced && IsWindowVisible()) Invalidate(FALSE);
    return 0;
}

// ---- Painting ---------------------------------------------------------------------------------

LRESULT CPlanCardListCtrl::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (dc) PaintList(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CPlanCardListCtrl::OnPrintClient(WPARAM wParam, LPARAM) {
    // A WM_PRINTCLIENT message carries the target DC in wParam, so no BeginPaint is needed and the
    // same painting code serves both.
    if (wParam) PaintList(reinterpret_cast<HDC>(wParam));
    return 0;
}

void CPlanCardListCtrl::PaintList(HDC dc) {
    RECT client;
    GetClientRect(&client);
    CBorrowedDC target(dc);
    CMemDC2 memory(&target, client);
    memory.FillSolidRect(client, plantheme::kBackground);
    // Declared after the memory DC and so destroyed before it: the Graphics object must not
    // outlive the DC it draws on.
    Graphics graphics(memory.GetSafeHdc());
    graphics.SetSmoothingMode(SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    EnsureIcons();
    for (size_t i = 0; i < cards.size(); ++i) {
        const int index = static_cast<int>(i);
        const RECT rect = GetCardRect(index);
        // Skips cards wholly above or below the client area, so a long list costs little more to
        // paint than a short one.
        if (rect.bottom < client.top || rect.top > client.bottom) continue;
        DrawCard(graphics, rect, index, index == selectedIndex, index == m_hoverIndex);
    }
}

void CPlanCardListCtrl::EnsureIcons() {
    const int size = GetPlanCardLayout().IconSize();
    // Icons are scaled once per size. A change in the layout's icon size makes the next paint load
    // them again.
    if (m_iconsLoaded && m_loadedIconSize == size) return;
    for (int slot = 0; slot < kIconCount; ++slot) {
        IconPair& pair = m_icons[static_cast<size_t>(slot)];
        pair.normal.reset();
        pair.greyed.reset();
        GdiplusBitmapPtr loaded = LoadResourceIcon(kIconFiles[slot]);
        // A missing image leaves its slot empty, yet the set still counts as loaded, so a failed
        // load is not repeated on every paint.
        if (!loaded || size <= 0) continue;
        pair.normal = ScaleIconBitmap(loaded.get(), size);
        pair.greyed = CreateDisabledBitmap(pair.normal.get());
    }
    m_iconsLoaded = true;
    m_loadedIconSize = size;
}

void CPlanCardListCtrl::DrawCard(Graphics& graphics, const RECT& rect, int index, bool selected, bool hovered) {
    using namespace plantheme;
    const PlanCard& card = cards[static_cast<size_t>(index)];
    const PlanCardLayout& layout = GetPlanCardLayout();
    const RectF cardRect = ToRectF(rect);
    const float radius = static_cast<float>(layout.cornerRadius);

    // Selection wins over hover, so a selected card looks the same with the pointer on it.
    uint32_t fill = kCardFill, outline = kCardOutline;
    if (selected) {
        fill = kCardSelectedFill;
        outline = kCardSelectedOutline;
    } else if (hovered) {
        fill = kCardHoverFill;
        outline = kCardHoverOutline;
    }
    if (selected) {
        RectF shadow = cardRect;
        // One pixel right and two down at 96 DPI. The shadow is drawn first, so the card covers
        // all but its edge.
        shadow.Offset(Tenths(10), Tenths(20));
        FillRoundedRect(graphics, shadow, radius, kCardShadow, 0, 0.0f);
    }
    FillRoundedRect(graphics, cardRect, radius, fill, outline, selected ? Tenths(22) : Tenths(10));
    if (selected) {
        // A bar 5 wide, 6 in from the left. It starts 10 below the top and is 20 shorter than the
        // card, which leaves 10 free at the bottom too.
        const RectF accent(cardRect.X + SF(6), cardRect.Y + SF(10), SF(5), cardRect.Height - SF(20));
        FillRoundedRect(graphics, accent, 2.5f, kCardAccent, 0, 0.0f);
    }

    const CardTextLayout text = LayoutCardText(rect, selected, GetSystemDpi());
    DrawCardText(graphics, card.title, ToRectF(text.title), 10.7f, 1, selected ? kTitleSelected : kTitle,
                 StringAlignmentNear, StringTrimmingEllipsisCharacter);

    // The debounce state is asked for on every paint, so the badge can change without a call to
    // UpdateCard.
    const CardBadge badge = ChooseCardBadge(card, theApp.GetDebounceState(card.key));
    FillRoundedRect(graphics, ToRectF(text.badge), 9.0f, ArgbOf(badge.color, selected ? kBadgeAlphaSelected : kBadgeAlpha),
                    0, 0.0f);
    DrawCardText(graphics, badge.text, ToRectF(text.badge), 8.4f, 0, kBadgeText, StringAlignmentCenter,
                 StringTrimmingEllipsisCharacter);

    DrawCardText(graphics, card.folderLine, ToRectF(text.folderLine), 8.8f, 0, selected ? kFolderLineSelected : kFolderLine,
                 StringAlignmentNear, StringTrimmingEllipsisPath);
    DrawCardText(graphics, card.lastRunText, ToRectF(text.lastRun), 8.2f, 0, selected ? kLastRunSelected : kLastRun,
                 StringAlignmentNear, StringTrimmingEllipsisCharacter);

    const float baseline = text.activityBaseline - 1.0f;
    Pen line{Color(selected ? kActivityLineSelected : kActivityLine), 1.0f};
    graphics.DrawLine(&line, text.activityLeft, baseline, text.activityLeft + text.activityWidth, baseline);
    // The bar whose index equals animationFrame gets the highlight colour. With a single bar the
    // frame alternates between 0 and 1, and since 1 matches no bar, that bar blinks.
    const bool animated = card.hasSchedule && card.schedule.runState == ScheduleRunState::Running;
    const std::vector<CardRectF> bars =
        LayoutActivityBars(card.activity, text.activityLeft, text.activityWidth, text.activityBaseline);
    const uint32_t alpha = selected ? kActivityBarAlphaSelected : kActivityBarAlpha;
    for (size_t k = 0; k < bars.size(); ++k) {
        const bool current = animated && static_cast<int>(k) == card.animationFrame;
        SolidBrush brush{Color(ArgbOf(current ? kActivityBarAnimated : kActivityBar, alpha))};
        graphics.FillRectangle(&brush, ToRectF(bars[k]));
    }

    // The card's rectangle covers both parts; the schedule row is what remains below cardHeight,
    // 104 pixels down at 96 DPI.
    RECT row = rect;
    row.top += layout.cardHeight;
    DrawScheduleRow(graphics, row, index);
}

void CPlanCardListCtrl::DrawScheduleRow(Graphics& graphics, const RECT& row, int index) {
    using namespace plantheme;
    const PlanCard& card = cards[static_cast<size_t>(index)];
    Pen divider{Color(kScheduleDivider), 1.0f};
    const float top = static_cast<float>(row.top);
    graphics.DrawLine(&divider, static_cast<float>(row.left + ScaleToSystemDpi(12)), top,
                      static_cast<float>(row.right - ScaleToSystemDpi(12)), top);

    if (card.hasSchedule) {
        for (int j = 0; j < 3; ++j) {
            const auto button = static_cast<CardButton>(j);
            const bool enabled = IsScheduleButtonEnabled(card, button);
            const IconPair& icon = m_icons[static_cast<size_t>(j)];
            const bool hot = enabled && m_hotButton == button && m_hotButtonCard == index;
            DrawIconButton(graphics, GetScheduleButtonRect(index, j), enabled ? icon.normal.get() : icon.greyed.get(),
                           enabled, hot);
        }
        const RECT last = GetScheduleButtonRect(index, 2);
        const float left = static_cast<float>(last.right + ScaleToSystemDpi(10));
        const float right = static_cast<float>(row.right - ScaleToSystemDpi(12));
        if (right <= left) return;
        const CString line = FormatScheduleLine(card);
        if (line.IsEmpty()) return;
        const std::vector<CString> lines = BreakScheduleLine(
            line, right - left, [&](const CString& text) { return MeasureCardText(graphics, text, 8.4f, 0); });
        if (lines.size() == 1) {
            const RectF area(left, top + 1.0f, right - left, static_cast<float>(row.bottom - row.top - 2));
            DrawCardText(graphics, line, area, 8.4f, 0, kScheduleText, StringAlignmentNear,
                         StringTrimmingEllipsisCharacter);
            return;
        }
        // Too narrow for one line: the last run above the state, each in half the buttons' height.
        const float half = static_cast<float>(last.bottom - last.top) / 2.0f;
        for (size_t k = 0; k < lines.size(); ++k) {
            const RectF area(left, static_cast<float>(last.top) + half * static_cast<float>(k), right - left, half);
            DrawCardText(graphics, lines[k], area, 8.4f, 0, kScheduleText, StringAlignmentNear,
                         StringTrimmingEllipsisCharacter);
        }
        return;
    }
    const RECT button = GetScheduleButtonRect(index, 0);
    const bool hot = m_hotButton == CardButton::ConfigureLink && m_hotButtonCard == index;
    DrawIconButton(graphics, button, m_icons[kScheduleIcon].normal.get(), true, hot);
    const RECT link = GetConfigureLinkRect(index);
    const float left = static_cast<float>(button.right + ScaleToSystemDpi(8));
    const RectF area(left, static_cast<float>(button.top), static_cast<float>(link.right) - left,
                     static_cast<float>(button.bottom - button.top));
    DrawCardText(graphics, L"Configure Schedule", area, 8.6f, 0, hot ? kLinkHot : kScheduleText, StringAlignmentNear,
                 StringTrimmingEllipsisCharacter);
}
