/*
 * Computes, zooms, animates and drags the shown time range while keeping it inside the padded
 * extent of the snapshots that have a time. Times are unsigned milliseconds, so a difference below
 * zero would wrap to a huge value; that is why comparisons precede the subtractions. Zooming,
 * cluster targeting, starting an animation and time-scale visibility call PrepareViewRange before
 * they read viewStart and viewEnd. For the time scale, EnsureSnapshotVisible and
 * ZoomToClusterTarget only propose a range; StartRangeAnimation clamps such a target and
 * StepRangeAnimation moves towards it. GetThumbRect and SetThumbPosition map the same proportions
 * in opposite directions.
 */
#include "views/timeline/TimelineRange.h"

#include <algorithm>
#include <cmath>

#include "views/timeline/TimelineLayout.h"

namespace {

// The earliest and latest snapshot time.
bool TimeExtent(const TimelineModel& m, uint64_t& lo, uint64_t& hi) {
    // Lets the first timed snapshot seed both ends; with no timed snapshot, lo and hi stay as the
    // caller set them.
    bool any = false;
    for (const TimelineSnapshot& item : m.snapshots) {
        if (!item.hasTime) continue;
        lo = any ? std::min(lo, item.time) : item.time;
        hi = any ? std::max(hi, item.time) : item.time;
        any = true;
    }
    return any;
}

// Snapshots spread over 24 hours get 2 hours on each side; a spread under 12 minutes would get
// less than a minute, so the floor applies.
uint64_t FullPad(uint64_t lo, uint64_t hi) { return hi > lo ? std::max<uint64_t>(60000, (hi - lo) / 12) : kOneHourMs; }

uint64_t ToTime(double value) {
    // Written as a negated comparison so that NaN also becomes 0. The upper test sits just below
    // 2^64, because converting a larger double to uint64_t is undefined.
    if (!(value > 0.0)) return 0;
    if (value >= 1.8e19) return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

}  // namespace

uint64_t RangeSpan(uint64_t start, uint64_t end) {
    // The order test comes first, so a reversed pair yields the minimum instead of a wrapped
    // difference.
    return end > start && end - start > kMinimumSpanMs ? end - start : kMinimumSpanMs;
}

bool GetFullRangeBounds(const TimelineModel& m, uint64_t& start, uint64_t& end) {
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (m.snapshots.empty() || !TimeExtent(m, lo, hi)) return false;
    const uint64_t pad = FullPad(lo, hi);
    start = lo > pad ? lo - pad : 0;
    end = std::max(start + kMinimumSpanMs, hi + pad);
    return true;
}

void ComputeFullRange(const TimelineModel& m, TimelineViewState& s) {
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (!TimeExtent(m, lo, hi)) {
        s.rangeValid = false;
        return;
    }
    const uint64_t pad = FullPad(lo, hi);
    s.viewStart = lo > pad ? lo - pad : 0;
    s.viewEnd = hi + pad;
    if (s.viewStart >= s.viewEnd) s.viewEnd = s.viewStart + kOneHourMs;
    s.rangeValid = true;
}

void ClampRangeInto(uint64_t fullStart, uint64_t fullEnd, uint64_t& start, uint64_t& end) {
    const uint64_t v = RangeSpan(start, end);
    const uint64_t f = RangeSpan(fullStart, fullEnd);
    // The width is kept and the range is moved, not cut: in a full range of 0 to 100 minutes, 90
    // to 110 becomes 80 to 100. Past the early return length is below f, so fullEnd - length
    // cannot fall before fullStart.
    const uint64_t length = std::min(v, f);
    if (length >= f) {
        start = fullStart;
        end = fullEnd;
        return;
    }
    start = std::max(fullStart, std::min(start, fullEnd - length));
    end = start + length;
}

void ClampViewRange(const TimelineModel& m, TimelineViewState& s) {
    if (!s.rangeValid) return;
    uint64_t fs = 0;
    uint64_t fe = 0;
    if (!GetFullRangeBounds(m, fs, fe)) {
        s.rangeValid = false;
        return;
    }
    ClampRangeInto(fs, fe, s.viewStart, s.viewEnd);
}

bool PrepareViewRange(const TimelineModel& m, TimelineViewState& s) {
    if (!s.rangeValid) ComputeFullRange(m, s);
    if (!s.rangeValid) return false;
    if (s.viewStart >= s.viewEnd) s.viewEnd = s.viewStart + kOneHourMs;
    ClampViewRange(m, s);
    // Read again because ClampViewRange clears the flag when the model no longer has any time.
    return s.rangeValid;
}

bool StartRangeAnimation(const TimelineModel& m, TimelineViewState& s, RangeAnimation& anim, uint64_t a, uint64_t b,
                         DWORD now) {
    if (!PrepareViewRange(m, s)) return false;
    if (b <= a) b = a + kMinimumSpanMs;
    uint64_t fs = 0;
    uint64_t fe = 0;
    // Clamping the target now keeps the steps from easing towards a place that ClampViewRange
    // would refuse. The source is the range shown at this moment, so a restart in mid-animation
    // continues without a jump.
    if (GetFullRangeBounds(m, fs, fe)) ClampRangeInto(fs, fe, a, b);
    anim.fromStart = s.viewStart;
    anim.fromEnd = s.viewEnd;
    anim.toStart = a;
    anim.toEnd = b;
    anim.animating = true;
    anim.startTick = now;
    return true;
}

bool StepRangeAnimation(const TimelineModel& m, TimelineViewState& s, RangeAnimation& anim, DWORD now) {
    if (!anim.animating) return true;
    const int duration = anim.durationMs < 2 ? 1 : anim.durationMs;
    // The DWORD subtraction stays right when the tick counter rolls over between start and now.
    const double t = std::clamp(static_cast<double>(static_cast<DWORD>(now - anim.startTick)) / duration, 0.0, 1.0);
    if (t >= 1.0) {
        anim.animating = false;
        // The stored target is copied, so rounding in the double arithmetic cannot leave the final
        // range slightly off.
        s.viewStart = anim.toStart;
        s.viewEnd = anim.toEnd;
        ClampViewRange(m, s);
        return true;
    }
    // Fast at first, then slowing: at 90 of 180 ms t is 0.5 and e is 0.875.
    const double e = 1.0 - std::pow(1.0 - t, 3.0);
    // In double precision: a target before the source would wrap an unsigned difference.
    const auto between = [e](uint64_t from, uint64_t to) {
        return ToTime(static_cast<double>(from) + (static_cast<double>(to) - static_cast<double>(from)) * e);
    };
    s.viewStart = between(anim.fromStart, anim.toStart);
    s.viewEnd = between(anim.fromEnd, anim.toEnd);
    ClampViewRange(m, s);
    return false;
}

VisibilityRequest EnsureSnapshotVisible(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g,
                                        int index) {
    VisibilityRequest request;
    const int n = m.Count();
    if (index < 0 || index >= n) return request;
    if (s.viewMode == TimelineViewMode::Events) {
        // Slots count back from the last snapshot, which is slot 0. With 20 snapshots, 5 slots and
        // scroll 0, index 10 is slot 9, so the scroll becomes 5 and slots 5 to 9 show.
        const int r = n - index - 1;
        const int slots = GetVisibleSlotCount(g);
        if (r < s.eventsScroll) {
            s.eventsScroll = r;
        } else if (r >= s.eventsScroll + slots) {
            s.eventsScroll = std::max(0, r - slots + 1);
        }
        request.repaint = true;
        return request;
    }
    const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(index)];
    if (!item.hasTime) return request;
    if (!PrepareViewRange(m, s)) return request;
    const uint64_t t = item.time;
    if (t < s.viewStart || t > s.viewEnd) {
        const uint64_t span = RangeSpan(s.viewStart, s.viewEnd);
        // Centres the snapshot at the current span, stopping at time 0. The state's range is left
        // alone here; the caller has to animate to the returned one.
        const uint64_t start = t > span / 2 ? t - span / 2 : 0;
        request.animate = true;
        request.start = start;
        request.end = start + span;
        return request;
    }
    request.repaint = true;
    return request;
}

bool ZoomAtPoint(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g, int wheelDelta, POINT point) {
    if (!PrepareViewRange(m, s)) return false;
    const bool inPlot = point.x >= g.plot.left && point.x < g.plot.right && point.y >= g.plot.top && point.y < g.plot.bottom;
    // Outside the plot the zoom is anchored at its middle.
    const int x = inPlot ? point.x : (g.plot.left + g.plot.right) / 2;
    double anchor = static_cast<double>(s.viewStart);
    if (s.viewStart < s.viewEnd) {
        const double f = std::clamp(static_cast<double>(x - g.inner.left) / std::max(1, g.InnerWidth()), 0.0, 1.0);
        anchor += f * static_cast<double>(s.viewEnd - s.viewStart);
    }
    // Only the low 16 bits count, read as signed; a delta of 0 zooms out.
    const short delta = static_cast<short>(wheelDelta);
    double span = static_cast<double>(RangeSpan(s.viewStart, s.viewEnd)) * (delta <= 0 ? 1.25 : 0.8);
    span = std::clamp(span, static_cast<double>(kMinimumSpanMs), static_cast<double>(kMaximumSpanMs));
    const double r = std::clamp(static_cast<double>(x - g.S(18) - g.plot.left) / std::max(1, g.PlotWidth() - g.S(36)), 0.0, 1.0);
    // Puts the anchor at the same fraction of the new span. Zooming in on 10 hours at a quarter of
    // the width, the anchor is 2.5 hours in, the span becomes 8 hours, and the start moves by 0.5
    // hours. This holds while the inner area is the plot less S(18) on each side, as r assumes.
    const double start = anchor - r * span;
    s.viewStart = start > 0.0 ? ToTime(start) : 0;
    s.viewEnd = s.viewStart + static_cast<uint64_t>(span);
    ClampViewRange(m, s);
    return true;
}

std::optional<std::pair<uint64_t, uint64_t>> ZoomToClusterTarget(const TimelineModel& m, TimelineViewState& s,
                                                                 uint64_t lo, uint64_t hi) {
    if (!PrepareViewRange(m, s)) return std::nullopt;
    uint64_t fs = 0;
    uint64_t fe = 0;
    if (!GetFullRangeBounds(m, fs, fe)) return std::nullopt;
    if (hi < lo) std::swap(lo, hi);
    const uint64_t d = hi - lo;
    const uint64_t v = RangeSpan(s.viewStart, s.viewEnd);
    // A cluster 10 minutes wide asks for 20 minutes; a single instant asks for an eighth of the
    // shown span. A window no narrower than the shown one is cut to half of that, so the click
    // still zooms in.
    uint64_t g = lo < hi ? 2 * d : v / 8;
    g = std::max<uint64_t>(g, kMinimumSpanMs);
    if (g >= v) g = std::max<uint64_t>(v / 2, kMinimumSpanMs);
    const uint64_t pad = std::max<uint64_t>(kMinimumSpanMs, g / 5);
    const uint64_t a = lo > pad ? lo - pad : 0;
    const uint64_t b = a < hi + pad ? hi + pad : a + g;
    if (RangeSpan(a, b) < v) return std::make_pair(a, b);
    // Reached when the padded cluster is no narrower than the view. For 10 minutes in a 12-minute
    // view, g is 6 and the padded range 12.4, so 6 minutes around the cluster's middle are
    // returned.
    const uint64_t middle = lo + d / 2;
    const uint64_t m0 = g / 2 >= middle ? 0 : middle - g / 2;
    return std::make_pair(m0, m0 + g);
}

std::pair<int, int> GetThumbLane(const TimelineGeometry& g) {
    return {g.track.left + g.S(6), g.track.right - g.S(6)};
}

RECT GetThumbRect(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g) {
    const auto [TL, TR] = GetThumbLane(g);
    const int W = std::max(18, TR - TL);
    const RECT lane = {TL, g.track.top + g.S(2), TR, g.track.bottom - g.S(2)};
    if (s.viewMode == TimelineViewMode::Events) {
        const int n = m.Count();
        if (n == 0) return g.track;
        const int shown = std::min(std::max(1, GetVisibleSlotCount(g)), n);
        // Returning here also keeps n - shown above zero for the division below.
        if (shown >= n) return lane;
        // With 40 snapshots, 10 shown and a 400-pixel lane, the thumb is 100 wide and has 300 to
        // travel; scroll 15 of 30 puts it 150 from the left. The 64-bit product avoids overflow.
        const int w = std::max(24, static_cast<int>(static_cast<int64_t>(shown) * W / n));
        const int free = std::max(0, W - w);
        const double p = std::min(1.0, static_cast<double>(s.eventsScroll) / (n - shown));
        const int left = TL + static_cast<int>(std::trunc(std::max(0.0, p) * free));
        return {left, lane.top, std::min(TR, left + w), lane.bottom};
    }
    uint64_t fs = 0;
    uint64_t fe = 0;
    if (!s.rangeValid || !GetFullRangeBounds(m, fs, fe)) return g.track;
    const uint64_t v = RangeSpan(s.viewStart, s.viewEnd);
    const uint64_t f = RangeSpan(fs, fe);
    // As in the events case, leaving early keeps the divisor f - v above zero.
    if (v >= f) return lane;
    const int w = std::max(g.S(24), static_cast<int>(std::trunc(static_cast<double>(v) / f * W)));
    const int free = std::max(0, W - w);
    // Signed: a shown range that starts before the full range puts the thumb at the left.
    const double p = std::clamp(static_cast<double>(static_cast<int64_t>(s.viewStart - fs)) / static_cast<double>(f - v), 0.0, 1.0);
    const int left = TL + static_cast<int>(std::trunc(p * free));
    return {left, lane.top, std::min(TR, left + w), lane.bottom};
}

void SetThumbPosition(const TimelineModel& m, TimelineViewState& s, const TimelineGeometry& g, int left, int width) {
    const auto [TL, TR] = GetThumbLane(g);
    double frac = 0.0;
    // The fraction is taken of the free travel, not of the lane, so width must be the thumb's own.
    // Without any travel it stays 0.
    if (TR - width - TL >= 1) {
        const int clamped = std::clamp(left, TL, TR - width);
        frac = std::min(1.0, static_cast<double>(clamped - TL) / (TR - width - TL));
    }
    if (s.viewMode == TimelineViewMode::Events) {
        const int n = m.Count();
        if (n < 1) return;
        const int slots = GetVisibleSlotCount(g);
        if (slots < n) {
            s.eventsScroll = std::clamp(static_cast<int>(std::lround(frac * (n - slots))), 0, n - slots);
        } else {
            s.eventsScroll = 0;
        }
        return;
    }
    uint64_t fs = 0;
    uint64_t fe = 0;
    if (!s.rangeValid || !GetFullRangeBounds(m, fs, fe)) return;
    const uint64_t v = RangeSpan(s.viewStart, s.viewEnd);
    const uint64_t f = RangeSpan(fs, fe);
    if (v < f) {
        // Dragging keeps the span: with 100 hours in full, 20 shown and a fraction of 0.25, the
        // view starts 20 hours after fs.
        s.viewStart = fs + static_cast<uint64_t>(std::trunc(frac * static_cast<double>(f - v)));
        s.viewEnd = s.viewStart + v;
        ClampViewRange(m, s);
    } else {
        s.viewStart = fs;
        s.viewEnd = fe;
    }
}

// Takes the same steps as PrepareViewRange but reports nothing; without any timed snapshot
// rangeValid is false afterwards.
void PrepareTimeScale(const TimelineModel& m, TimelineViewState& s) {
    if (!s.rangeValid) ComputeFullRange(m, s);
    if (!s.rangeValid) return;
    if (s.viewStart >= s.viewEnd) s.viewEnd = s.viewStart + kOneHourMs;
    ClampViewRange(m, s);
}
