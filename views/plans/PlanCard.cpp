#include "views/plans/PlanCard.h"

#include <algorithm>

#include "views/DrawingHelpers.h"

namespace {

constexpr int kLineScroll = 24;   // pixels, not scaled
constexpr int kWheelScroll = 36;  // pixels, not scaled

bool Contains(const RECT& r, POINT p) { return ::PtInRect(&r, p) != FALSE; }
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

PlanCardLayout PlanCardLayout::ForDpi(int dpi) {
    const PlanCardLayout base;
    PlanCardLayout scaled;
    scaled.margin = ScaleForDpi(base.margin, dpi);
    scaled.cardHeight = ScaleForDpi(base.cardHeight, dpi);
    scaled.scheduleRowHeight = ScaleForDpi(base.scheduleRowHeight, dpi);
    scaled.cardGap = ScaleForDpi(base.cardGap, dpi);
    scaled.cornerRadius = ScaleForDpi(base.cornerRadius, dpi);
    scaled.buttonSize = ScaleForDpi(base.buttonSize, dpi);
    scaled.buttonGap = ScaleForDpi(base.buttonGap, dpi);
    scaled.iconInset = ScaleForDpi(base.iconInset, dpi);
    return scaled;
}

const PlanCardLayout& GetPlanCardLayout() {
    // Worked out on the first call and kept, so a later change of the system DPI has no effect on
    // it.
    static const PlanCardLayout layout = PlanCardLayout::ForDpi(GetSystemDpi());
    return layout;
}

bool IsScheduleButtonEnabled(const PlanCard& card, CardButton button) {
    switch (button) {
    // Start is refused only while running, whereas the other two buttons need a schedule that is
    // not stopped.
    case CardButton::Start: return card.schedule.runState != ScheduleRunState::Running;
    case CardButton::PauseResume:
    case CardButton::Stop: return card.schedule.runState != ScheduleRunState::Stopped;
    default: return true;
    }
}

// ---- Geometry ---------------------------------------------------------------------------

int PlanCardGeometry::ContentHeight(size_t cardCount) const {
    // Without this, zero cards would count -1 gaps and give a height other than 0.
    if (cardCount == 0) return 0;
    const int n = static_cast<int>(cardCount);
    // Gaps lie only between cards. With margin 10, card 90, row 30 and gap 8, two cards take 20 +
    // 240 + 8 = 268. CardStride must equal card plus row plus gap for CardRect to agree with this
    // sum.
    return 2 * layout.margin + n * (layout.cardHeight + layout.scheduleRowHeight) + (n - 1) * layout.cardGap;
}

int PlanCardGeometry::MaxScroll(size_t cardCount) const { return std::max(0, ContentHeight(cardCount) - clientHeight); }

int PlanCardGeometry::ClampScroll(int position, size_t cardCount) const {
    // std::clamp needs an upper bound not below the lower one, which MaxScroll ensures by never
    // going under 0.
    return std::clamp(position, 0, MaxScroll(cardCount));
}

RECT PlanCardGeometry::CardRect(int index) const {
    RECT r;
    r.left = layout.margin;
    r.right = clientWidth - layout.margin;
    // Client coordinates: a card scrolled off the top has a negative top. The index is not
    // checked, and a client narrower than two margins gives an empty rectangle.
    r.top = layout.margin - scrollPos + index * CardStride();
    r.bottom = r.top + layout.cardHeight + layout.scheduleRowHeight;
    return r;
}

RECT PlanCardGeometry::ScheduleRowRect(int index) const {
    RECT r = CardRect(index);
    r.top += layout.cardHeight;
    return r;
}

RECT PlanCardGeometry::ScheduleButtonRect(int index, int button) const {
    const RECT row = ScheduleRowRect(index);
    if (button < 0 || button > 2 || IsEmpty(row)) return RECT{0, 0, 0, 0};
    RECT r;
    r.left = row.left + ScaleForDpi(14, dpi) + button * (layout.buttonSize + layout.buttonGap);
    r.top = row.top + (layout.scheduleRowHeight - layout.buttonSize) / 2;
    r.right = r.left + layout.buttonSize;
    r.bottom = r.top + layout.buttonSize;
    return r;
}

RECT PlanCardGeometry::ConfigureLinkRect(int index) const {
    const RECT row = ScheduleRowRect(index);
    RECT r = ScheduleButtonRect(index, 0);
    r.right = std::min(r.right + ScaleForDpi(120, dpi), row.right - ScaleForDpi(12, dpi));
    return r;
}

int PlanCardGeometry::HitTestCard(const std::vector<PlanCard>& cards, POINT point) const {
    for (size_t i = 0; i < cards.size(); ++i)
        if (Contains(CardRect(static_cast<int>(i)), point)) return static_cast<int>(i);
    return -1;
}

CardButton PlanCardGeometry::HitTestButton(const std::vector<PlanCard>& cards, POINT point, int& cardIndex) const {
    // Stays -1 unless an enabled button or the link is hit.
    cardIndex = -1;
    for (size_t i = 0; i < cards.size(); ++i) {
        const int index = static_cast<int>(i);
        if (!Contains(CardRect(index), point)) continue;
        const PlanCard& card = cards[i];
        if (card.hasSchedule) {
            for (int j = 0; j < 3; ++j) {
                if (!Contains(ScheduleButtonRect(index, j), point)) continue;
                // Ties position j, counted from the left, to the enumerator with that value, so
                // reordering CardButton changes what a click does.
                const auto button = static_cast<CardButton>(j);
                if (!IsScheduleButtonEnabled(card, button)) return CardButton::None;
                cardIndex = index;
                return button;
            }
        } else if (Contains(ConfigureLinkRect(index), point)) {
            cardIndex = index;
            return CardButton::ConfigureLink;
        }
    }
    return CardButton::None;
}

// ---- Scrolling ----------------------------------------------------------------------------

bool VScrollTarget(int code, int current, int page, int thumb, int maxScroll, int& target) {
    switch (code) {
    case SB_LINEUP: target = current - kLineScroll; return true;
    case SB_LINEDOWN: target = current + kLineScroll; return true;
    case SB_PAGEUP: target = current - page; return true;
    case SB_PAGEDOWN: target = current + page; return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: target = thumb; return true;
    case SB_TOP: target = 0; return true;
    case SB_BOTTOM: target = std::max(0, maxScroll); return true;
    default: return false;
    }
}

// Only the sign of the delta matters; 120 and 240 both move by 36 pixels.
int WheelScrollTarget(int current, int wheelDelta) { return current + (wheelDelta > 0 ? -kWheelScroll : kWheelScroll); }

int ScrollDeltaToShow(const RECT& card, int clientHeight) {
    // The result is added to the scroll position: a top of -30 scrolls back by 30, a bottom of 650
    // in a height of 600 forward by 50. The top is tested first, so a card cut off at both ends
    // shows its beginning.
    if (card.top < 0) return card.top;
    if (card.bottom > clientHeight) return card.bottom - clientHeight;
    return 0;
}

// ---- The card's parts ---------------------------------------------------------------------

CardTextLayout LayoutCardText(const RECT& card, bool selected, int dpi) {
    auto s = [dpi](int v) { return static_cast<float>(ScaleForDpi(v, dpi)); };
    const float left = static_cast<float>(card.left);
    const float top = static_cast<float>(card.top);
    const float width = static_cast<float>(card.right - card.left);
    CardTextLayout t;
    t.textLeft = left + s(10) + (selected ? s(8) : 0.0f);
    t.title = {t.textLeft, top + s(8), width - s(118), s(22)};
    t.badge = {left + width - s(100), top + s(10), s(88), s(18)};
    t.folderLine = {t.textLeft, top + s(34), width - s(28), s(18)};
    t.lastRun = {t.textLeft, top + s(52), width - s(28), s(14)};
    t.activityLeft = t.textLeft;
    t.activityWidth = width - s(28);
    t.activityBaseline = top + s(72) + s(20);
    return t;
}

std::vector<CardRectF> LayoutActivityBars(const std::vector<int>& values, float left, float width, float baseline) {
    std::vector<CardRectF> bars;
    if (values.empty()) return bars;
    const float slot = width / static_cast<float>(values.size());
    const int largest = *std::max_element(values.begin(), values.end());
    // Bars keep at least 6 pixels of width. Ten values over 200 give slots of 20 and bars of 16;
    // over 50 the slots are 5, so neighbouring bars overlap by 1.
    const float barWidth = slot - 4.0f > 6.0f ? slot - 4.0f : 6.0f;
    for (size_t k = 0; k < values.size(); ++k) {
        // Avoids dividing by zero when no value is positive. Heights run from 4 to 18: the values
        // 0, 5 and 10 give 4, 11 and 18.
        const float ratio = largest < 1 ? 0.0f : static_cast<float>(values[k]) / static_cast<float>(largest);
        const float height = 4.0f + 14.0f * ratio;
        bars.push_back({left + static_cast<float>(k) * slot + (slot - barWidth) / 2.0f, baseline - height, barWidth, height});
    }
    return bars;
}

// ---- Badge and animation -------------------------------------------------------------------

COLORREF PulseColor(COLORREF color, int frame) {
    static const int kPulse[4] = {0, -12, 0, 12};
    // The double modulo keeps the index in 0 to 3 even for a negative frame: -1 becomes 3.
    const int step = kPulse[((frame % 4) + 4) % 4];
    auto channel = [step](int v) { return static_cast<BYTE>(std::clamp(v + step, 0, 255)); };
    return RGB(channel(GetRValue(color)), channel(GetGValue(color)), channel(GetBValue(color)));
}

CardBadge ChooseCardBadge(const PlanCard& card, DebounceState debounce) {
    const CString& status = card.statusText;
    // These three states outrank the debounce state, which in turn outranks "Running" and any
    // other status.
    if (status == L"Snapshotting" || status == L"Queued" || status == L"Missing") return {status, card.statusColor};
    switch (debounce) {
    case DebounceState::Watching: return {L"Watching", plantheme::kDebounceWatching};
    case DebounceState::Settling: return {L"Settling", PulseColor(plantheme::kDebounceSettling, card.animationFrame)};
    case DebounceState::CoolingDown: return {L"Cooldown", plantheme::kDebounceCooldown};
    default: break;
    }
    if (status == L"Running") return {status, PulseColor(card.statusColor, card.animationFrame)};
    return {status, card.statusColor};
}

int NextAnimationFrame(const PlanCard& card) {
    // The cast comes before the subtraction, so an empty list gives -1 and not a huge unsigned
    // number. Twelve entries cycle through frames 0 to 11; none or one still alternates 0 and 1,
    // which keeps the pulse visible.
    const int last = std::max(1, static_cast<int>(card.activity.size()) - 1);
    const int next = card.animationFrame + 1;
    return next > last ? 0 : next;
}
