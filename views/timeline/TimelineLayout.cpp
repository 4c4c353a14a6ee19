/*
 * Does the geometry and selection logic of the timeline without painting anything. Snapshots are
 * mapped to x positions, gathered into bar groups and measured as bars, and the hit tests and
 * rubber band reuse the same functions, so what can be clicked agrees with what is laid out. Two
 * mappings exist: the Events mode spaces snapshots evenly by rank, the others place them by time.
 * Model index 0 is the newest snapshot and the highest index the oldest, while the screen runs
 * from old to new, hence the frequent n - index - 1. Selection functions return a change to apply
 * and leave the model untouched.
 */
#include "views/timeline/TimelineLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "resource.h"
#include "views/DrawingHelpers.h"

namespace {

// The right and bottom edges lie outside, as is usual for a RECT, so a point on a shared edge
// belongs to one rectangle only.
bool InRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool Intersects(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A snapshot whose source is "pre-restore" counts as named even without a label.
bool IsNamed(const SnapshotSummary& s) { return !s.label.IsEmpty() || s.source == L"pre-restore"; }

// How far outside the plot a far-off time is held: off screen, yet far from int overflow
// in the sums that follow.
constexpr double kFarOutside = 1000000.0;

}  // namespace

// ---- Coordinate mappings ---------------------------------------------------------------

int GetVisibleSlotCount(const TimelineGeometry& g) { return std::max(1, g.InnerWidth() / g.S(34)); }

int TimeToX(const TimelineViewState& s, const TimelineGeometry& g, uint64_t time) {
    // Without a usable range the division below has no meaning, so a fixed place near the left
    // edge is returned.
    if (!s.rangeValid || s.viewStart >= s.viewEnd) return g.plot.left + g.S(20);
    const double width = std::max(1, g.InnerWidth());
    // Signed difference: times before the range fall left of the plot.
    const double offset = static_cast<double>(static_cast<int64_t>(time - s.viewStart));
    const double span = static_cast<double>(s.viewEnd - s.viewStart);
    // With a width of 600 and a range from 0 to 1000, time 250 lands 150 pixels from the left. The
    // clamp must come before the cast, as converting a double too large for an int is undefined.
    double dx = std::trunc(width * offset / span);
    dx = std::clamp(dx, -kFarOutside, width + kFarOutside);
    return g.inner.left + static_cast<int>(dx);
}

int IndexToX(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, int index) {
    const int n = m.Count();
    if (index < 0 || index >= n) return g.plot.left;
    if (s.viewMode != TimelineViewMode::Events) {
        const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(index)];
        return item.hasTime ? TimeToX(s, g, item.time) : g.plot.left;
    }
    const int slots = GetVisibleSlotCount(g);
    // One slot goes in the middle; the formula below would divide by zero.
    if (slots == 1) return (g.plot.left + g.plot.right) / 2;
    // Slot number counted from the left of the view. With 10 snapshots and a scroll of 2, index 7
    // is at slot 0 and index 0 at slot 7. Indices scrolled off to the left get negative slots.
    const int64_t position = static_cast<int64_t>(n) - s.eventsScroll - index - 1;
    const int64_t x = g.plot.left + g.S(18) + (static_cast<int64_t>(g.PlotWidth()) - g.S(36)) * position / (slots - 1);
    // Keeps the result within a quarter of the int range, so callers can add offsets to it without
    // overflow.
    return static_cast<int>(std::clamp<int64_t>(x, INT_MIN / 4, INT_MAX / 4));
}

bool IsIndexVisible(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, int index) {
    const int n = m.Count();
    if (index < 0 || index >= n) return false;
    if (s.viewMode != TimelineViewMode::Events) {
        const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(index)];
        // Both ends of the range count as visible.
        return item.hasTime && s.viewStart <= item.time && item.time <= s.viewEnd;
    }
    const int reversed = n - index - 1;
    return s.eventsScroll <= reversed && reversed < s.eventsScroll + GetVisibleSlotCount(g);
}

// ---- Bars ------------------------------------------------------------------------------

std::map<int, BarGroup> BuildBarGroups(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g) {
    std::map<int, BarGroup> groups;
    const int n = m.Count();
    for (int j = 0; j < n; ++j) {
        if (!IsIndexVisible(m, s, g, j)) continue;
        const SnapshotSummary& summary = m.At(j);
        // The oldest snapshot carries no weight, so its change count does not flatten the other
        // bars; BarHeight gives its group the full height instead.
        const int weight = j == n - 1 ? 0 : std::max(0, summary.changed);
        const int x = IndexToX(m, s, g, j);
        // In the Events mode each snapshot is its own group. By time, snapshots in the same 6
        // pixel column share one: offsets of 13 and 17 from the left both give key 2.
        const int key = s.viewMode == TimelineViewMode::Events ? j : std::max(0, (x - static_cast<int>(g.inner.left)) / 6);
        BarGroup& group = groups[key];
        // The last member added decides where the group's bar stands, not the middle of the
        // column.
        group.x = x;
        group.indices.push_back(j);
        group.total += weight;
        if (j == n - 1) group.oldest = true;
        if (summary.id == m.currentId) group.current = true;
        if (j == s.hoverSnapshotIndex) group.hovered = true;
        if (IsNamed(summary)) group.named = true;
        if (!m.selectedIds.empty() && m.IsMultiSelected(summary.id)) group.multiSelected = true;
    }
    return groups;
}

BarLayout ComputeBarLayout(const std::map<int, BarGroup>& groups, const TimelineViewState& s, const TimelineGeometry& g) {
    int largest = 0;
    for (const auto& [key, group] : groups) largest = std::max(largest, group.total);
    // Keeps the logarithmic scale above zero when no group has any changes.
    if (groups.empty() || largest < 2) largest = 1;
    BarLayout layout;
    layout.logScale = std::log1p(static_cast<double>(largest));
    layout.minHeight = g.S(10);
    if (s.viewMode == TimelineViewMode::Events) {
        const int slots = GetVisibleSlotCount(g);
        const int step = slots > 1 ? g.InnerWidth() / std::max(1, slots - 1) : g.InnerWidth();
        // A bar takes 70 percent of the distance between slots, within fixed limits: 34 pixels
        // give 23.
        layout.barWidth = std::max(g.S(8), std::min(g.S(26), step * 7 / 10));
    } else {
        layout.barWidth = g.S(6);
    }
    layout.baseline = g.axisY;
    layout.maxHeight = std::max(g.S(20), g.axisY - g.S(6) - g.barsTop);
    layout.overhang = g.S(2);
    return layout;
}

// Heights grow with the logarithm of the change count, so one huge snapshot does not hide the
// small ones. If the largest total is 99, a total of 9 gives ln 10 / ln 100, half the full height.
// Groups with no changes still get the minimum height.
int BarHeight(const BarGroup& group, const BarLayout& layout) {
    if (group.oldest) return layout.maxHeight;
    double f = 0.0;
    if (group.total > 0 && layout.logScale > 0.0) f = std::log1p(static_cast<double>(group.total)) / layout.logScale;
    return std::max(layout.minHeight, static_cast<int>(std::ceil(layout.maxHeight * f)));
}

RECT BarRect(const BarGroup& group, const BarLayout& layout) {
    const int left = group.x - layout.barWidth / 2;
    return {left, layout.baseline - BarHeight(group, layout), left + layout.barWidth, layout.baseline + layout.overhang};
}

POINT NamedMarkerCentre(const BarGroup& group, const BarLayout& layout, const TimelineGeometry& g) {
    return {group.x, layout.baseline - BarHeight(group, layout) - g.S(7)};
}

RECT ClusterBadgeRect(const BarGroup& group, const BarLayout& layout, const TimelineGeometry& g) {
    const int top = layout.baseline - BarHeight(group, layout);
    // The horizontal span from g.S(6) to g.S(26) is the one HitTestCluster tests, so the two must
    // change together.
    return {group.x + g.S(6), top - g.S(14), group.x + g.S(26), top + g.S(2)};
}

// ---- Hit tests -------------------------------------------------------------------------

int HitTestSnapshot(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g, POINT point) {
    // The result is a model index, or -1 when nothing is near enough.
    if (!s.rangeValid || m.Count() == 0 || !InRect(g.plot, point)) return -1;
    int tolerance = g.S(12);
    if (s.viewMode == TimelineViewMode::Events) {
        const int slots = g.InnerWidth() / g.S(34);
        if (slots > 1) {
            const int step = g.InnerWidth() / (slots - 1);
            // Half the distance between slots, plus one for the rounding, leaves no dead gap
            // between neighbours. Only the horizontal distance counts, so the pointer need not be
            // on the bar itself.
            tolerance = std::max(g.S(12), step / 2 + 1);
        } else {
            tolerance = g.InnerWidth();
        }
    }
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < m.Count(); ++i) {
        if (!IsIndexVisible(m, s, g, i)) continue;
        const int64_t distance = std::llabs(static_cast<int64_t>(IndexToX(m, s, g, i)) - point.x);
        if (distance > tolerance) continue;
        // The strict comparison lets the lower index, the newer snapshot, win when two are equally
        // near.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ClusterHit> HitTestCluster(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                         POINT point) {
    // Groups in the Events mode hold one snapshot each, so there is no cluster to hit.
    if (s.viewMode == TimelineViewMode::Events || !s.rangeValid || m.Count() == 0) return std::nullopt;
    for (const auto& [key, group] : BuildBarGroups(m, s, g)) {
        if (group.indices.size() < 2) continue;
        // The sensitive column reaches from clusterTop down to the axis, taller than the badge
        // drawn over the bar.
        const RECT column = {group.x + g.S(6), g.clusterTop, group.x + g.S(26), g.axisY};
        if (!InRect(column, point)) continue;
        ClusterHit hit;
        hit.count = static_cast<int>(group.indices.size());
        hit.x = group.x;
        bool any = false;
        for (const int index : group.indices) {
            const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(index)];
            if (!item.hasTime) continue;
            // lo and hi become the earliest and latest time among the members; the first timed
            // member sets both.
            hit.lo = any ? std::min(hit.lo, item.time) : item.time;
            hit.hi = any ? std::max(hit.hi, item.time) : item.time;
            any = true;
        }
        if (!any) return std::nullopt;
        return hit;
    }
    return std::nullopt;
}

// ---- Selection ---------------------------------------------------------------------------

SelectionChange ClickSelection(const TimelineModel& m, const CString& pressedId, bool shift) {
    SelectionChange change;
    if (pressedId.IsEmpty()) return change;
    const int n = m.Count();
    // A shift click selects the range from the current snapshot to the pressed one. It needs both
    // in the model and a current snapshot that is not the oldest; otherwise it acts as a plain
    // click.
    if (shift && !m.currentId.IsEmpty() && m.currentId != pressedId) {
        const int c = m.FindIndex(m.currentId);
        const int h = m.FindIndex(pressedId);
        if (c >= 0 && h >= 0 && c != n - 1) {
            const int lo = std::min(c, h);
            const int hi = std::max(c, h);
            // The oldest snapshot, index n - 1, is kept out of ranges. With 6 snapshots and index
            // 1 current, pressing index 4 or index 5 both selects 2, 3 and 4. The current one is
            // left out of the set, which lists only the others.
            const int upper = hi < n - 1 ? hi : n - 2;
            if (lo <= upper) {
                std::set<CString> ids;
                for (int i = lo; i <= upper; ++i)
                    if (m.IdAt(i) != m.currentId) ids.insert(m.IdAt(i));
                change.selectedIds = ids;
                return change;
            }
        }
    }
    // A plain click only asks for the pressed snapshot to be loaded.
    change.requestId = pressedId;
    return change;
}

SelectionChange RubberBandSelection(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                    const RECT& band) {
    SelectionChange change;
    const int n = m.Count();
    // A band of one pixel or less in either direction is taken as no band at all.
    if (band.right - band.left <= 1 || band.bottom - band.top <= 1 || s.viewMode == TimelineViewMode::Calendar || n == 0)
        return change;
    const std::map<int, BarGroup> groups = BuildBarGroups(m, s, g);
    const BarLayout layout = ComputeBarLayout(groups, s, g);
    // Starting from the present selection makes the band add to it rather than replace it.
    std::set<CString> hit = m.selectedIds;
    for (const auto& [key, group] : groups) {
        RECT bar = BarRect(group, layout);
        ::InflateRect(&bar, g.S(2), g.S(2));
        if (!Intersects(bar, band)) continue;
        for (const int index : group.indices) hit.insert(m.IdAt(index));
    }
    if (hit.empty()) return change;

    // Only the outermost hits matter from here on: the selection becomes the whole range between
    // them. Selected ids that the model no longer holds are passed over.
    int lo = -1;
    int hi = -1;
    for (int i = 0; i < n; ++i) {
        if (hit.count(m.IdAt(i)) == 0) continue;
        if (lo < 0) lo = i;
        hi = i;
    }
    const int current = m.FindIndex(m.currentId);
    // The current snapshot is missing from selectedIds, so it is checked on its own. It widens the
    // range when its x lies within the band, even if the band passes above its bar.
    if (current >= 0 && hit.count(m.currentId) == 0 && IsIndexVisible(m, s, g, current)) {
        const int x = IndexToX(m, s, g, current);
        if (x >= band.left && x <= band.right) {
            lo = lo < 0 ? current : std::min(lo, current);
            hi = std::max(hi, current);
        }
    }
    if (lo < 0) return change;
    const int upper = hi < n - 1 ? hi : n - 2;
    if (lo > upper) {
        // Only the oldest snapshot is involved: it joins the selection alone.
        hit.erase(m.currentId);
        change.selectedIds = hit;
        return change;
    }
    // The anchor is the snapshot that will be current, and the set lists the rest. With hits at 2
    // and 5 of 8 and index 3 current, the set is 2, 4, 5 and nothing is requested. With index 0
    // current, index 2 is requested and the set is 3, 4, 5.
    const int currentInRange = current >= lo && current <= upper ? current : -1;
    const CString anchor = currentInRange >= 0 ? m.currentId : m.IdAt(lo);
    std::set<CString> ids;
    for (int i = lo; i <= upper; ++i)
        if (m.IdAt(i) != anchor) ids.insert(m.IdAt(i));
    if (anchor != m.currentId) change.requestId = anchor;
    change.selectedIds = ids;
    return change;
}

// ---- Axis, labels, overview --------------------------------------------------------------

uint64_t ChooseTickStep(uint64_t span) {
    // The steps must stay in ascending order, since the first that divides the span at most 8
    // times is taken. A span of 3600000 gives 60 and 12 for the first two steps and 4 for 900000,
    // which is chosen. Spans too long for all of them get the last.
    static const uint64_t kSteps[] = {60000ull,    300000ull,    900000ull,     1800000ull,
                                      3600000ull,  21600000ull,  43200000ull,   86400000ull,
                                      604800000ull, 2592000000ull, 7776000000ull, 31536000000ull};
    span = std::max<uint64_t>(1, span);
    for (const uint64_t step : kSteps)
        if (span / step <= 8) return step;
    return 31536000000ull;
}

std::vector<uint64_t> TickTimes(const TimelineViewState& s, uint64_t step) {
    std::vector<uint64_t> ticks;
    if (step == 0 || s.viewEnd < s.viewStart) return ticks;
    const uint64_t last = s.viewEnd + step;
    // Ticks are multiples of the step, so they keep their places while the view scrolls. With a
    // step of 100 and a view from 250 to 700, the walk starts at 200, skips it and yields 300 to
    // 800, one step past the end.
    for (uint64_t v = s.viewStart / step * step; v <= last; v += step) {
        if (v >= s.viewStart) ticks.push_back(v);
        if (ticks.size() > 64) break;  // the step keeps this at 9; a guard all the same
    }
    return ticks;
}

// Labels the first, middle and last positions of the scrolled window. A scroll of 4 with 10 slots
// and 30 snapshots gives 4, 8 and 13. Positions that coincide are added once, and an empty model
// gives none because of the r < n test.
std::vector<int> EventLabelIndices(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g) {
    const int n = m.Count();
    const int slots = GetVisibleSlotCount(g);
    const int first = std::min(std::max(s.eventsScroll, 0), std::max(0, n - 1));
    const int last = std::max(0, std::min(first - 1 + slots, std::max(0, n - 1)));
    const int middle = first + (last - first) / 2;
    std::vector<int> labels;
    const auto add = [&](int r) {
        if (r >= first && r <= last && r < n) labels.push_back(r);
    };
    add(first);
    if (middle != first && middle != last) add(middle);
    if (last != first) add(last);
    return labels;
}

Overview ComputeOverview(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                         uint64_t fullStart, uint64_t fullEnd) {
    Overview overview;
    const int left = g.track.left + g.S(6);
    int width = (g.track.right - g.S(6)) - left;
    overview.top = g.track.top + g.S(4);
    overview.bottom = g.track.bottom - g.S(4);
    int height = overview.bottom - overview.top;
    if (height < 2) height = 1;
    int bins = 16;
    if (width < 2) {
        width = 1;
    } else {
        // About one bin for every three pixels, but at least 16.
        bins = std::max(16, width / 3);
    }
    std::vector<int64_t> weight(static_cast<size_t>(bins), 0);
    std::vector<int> count(static_cast<size_t>(bins), 0);
    const int n = m.Count();
    const bool events = s.viewMode == TimelineViewMode::Events;
    // A full range of no length is replaced by 1 to keep the division valid.
    const double fullSpan = fullEnd > fullStart ? static_cast<double>(fullEnd - fullStart) : 1.0;
    std::vector<std::pair<double, bool>> positions;
    for (int i = 0; i < n; ++i) {
        const TimelineSnapshot& item = m.snapshots[static_cast<size_t>(i)];
        if (!item.hasTime) continue;
        double p = 0.0;
        if (events) {
            // Evenly spaced by rank with the oldest at 0 and the newest at 1; a single snapshot
            // sits at 0.
            p = n > 1 ? static_cast<double>(n - i - 1) / (n - 1) : 0.0;
        } else {
            p = static_cast<double>(static_cast<int64_t>(item.time - fullStart)) / fullSpan;
        }
        // Snapshots outside the full range are counted in the first or last bin.
        const int bin = static_cast<int>(std::clamp(std::trunc((bins - 1) * p), 0.0, static_cast<double>(bins - 1)));
        // A snapshot without changes still weighs 1, so it adds to the height of its bin.
        weight[static_cast<size_t>(bin)] += std::max(1, item.summary->changed);
        count[static_cast<size_t>(bin)] += 1;
        positions.emplace_back(p, item.summary->id == m.currentId);
    }
    int64_t scale = 1;
    for (const int64_t w : weight) scale = std::max(scale, w);
    for (int i = 0; i < bins; ++i) {
        if (count[static_cast<size_t>(i)] == 0) continue;
        HistogramBar bar;
        const int64_t x0 = static_cast<int64_t>(i) * width / bins;
        // Both edges come from the same integer scaling, so bins meet without gaps or drift. With
        // a width of 300 and 100 bins, bin 2 runs from 6 to 9 and its bar is 2 wide, leaving one
        // pixel free.
        const int64_t x1 = (static_cast<int64_t>(i) * width + width) / bins;
        const int barWidth = std::max<int>(2, static_cast<int>(x1 - x0 - 1));
        const int barHeight =
            std::max<int>(3, static_cast<int>(static_cast<int64_t>(height) * weight[static_cast<size_t>(i)] / scale));
        bar.rect = {left + static_cast<int>(x0), overview.bottom - barHeight, left + static_cast<int>(x0) + barWidth,
                    overview.bottom};
        // The height shows the amount of change and the opacity the number of snapshots: one gives
        // 90, six give 180, and seven or more stop at 196.
        bar.alpha = std::min(196, 72 + 18 * count[static_cast<size_t>(i)]);
        overview.bars.push_back(bar);
    }
    // Marks are kept per snapshot, not per bin, so the current one can be told apart inside a
    // crowded bin.
    for (const auto& [p, current] : positions) {
        OverviewMark mark;
        mark.x = left + static_cast<int>(std::trunc(std::max(0, width - 1) * std::clamp(p, 0.0, 1.0)));
        mark.current = current;
        overview.marks.push_back(mark);
    }
    return overview;
}

// ---- Header and cards --------------------------------------------------------------------

HeaderLayout ComputeHeaderLayout(const RECT& band, const TimelineGeometry& g, bool hasSummary, int summaryWidth,
                                 int numberWidth) {
    HeaderLayout h;
    const int L = band.left;
    h.title = {L + g.S(14), band.top, L + g.S(14) + g.S(80), band.bottom};
    h.dot = {L + g.S(14) + g.S(72), band.top, L + g.S(14) + g.S(72) + g.S(12), band.bottom};
    const int X = L + g.S(14) + g.S(72) + g.S(12);
    h.count = {X, band.top, X + g.S(110), band.bottom};
    h.viewTab = {X + g.S(104), band.top + g.S(4), X + g.S(104) + g.S(114), band.bottom - g.S(4)};
    const int T = X + g.S(104) + g.S(114);
    h.hasSummary = hasSummary;
    if (!hasSummary) return h;

    const int B = std::max(g.S(30), g.S(14) + numberWidth);
    const int block = std::max(250, g.S(32) + summaryWidth);
    // Q is the left edge of the badge. It is set from the right so that the pill gets exactly the
    // width of block, but it may not move left of the view tab's end plus a gap; in a narrow band
    // the pill shrinks instead.
    const int Q = std::max<int>(band.right - g.S(14) - block - B + g.S(8), T + g.S(4) + g.S(12));
    const RECT pill = {Q + B - g.S(8), band.top + g.S(3), band.right - g.S(14), band.bottom - g.S(3)};
    // A pane too narrow for the pill draws neither pill nor text rather than a reversed shape.
    if (pill.right > pill.left && pill.bottom > pill.top) {
        h.pill = pill;
        const RECT text = {Q + B, pill.top, pill.right, pill.bottom};
        if (text.right > text.left) h.summaryText = text;
    }
    const int c = (pill.top + pill.bottom) / 2;
    // The badge is centred on the pill's height and overlaps its left end. Taking g.S(n) as n, Q =
    // 628 and B = 34 put the badge at 638 to 672 and the start of the pill at 654.
    const RECT badge = {Q + g.S(10), c - g.S(15), Q + g.S(10) + B, c - g.S(15) + g.S(30)};
    if (badge.right > badge.left && badge.bottom > badge.top) h.badge = badge;
    return h;
}

CString FitTextToWidth(const CString& text, int width, const std::function<int(const CString&)>& measure) {
    return CutTextWithEllipsis(text, width, [&](const CString& s) { return static_cast<double>(measure(s)); });
}

HoverCardLayout ComputeHoverCard(const TimelineGeometry& g, int x, int textWidth) {
    HoverCardLayout card;
    const int width = std::max(g.S(172), textWidth + g.S(26));
    const int half = width / 2;
    const int low = g.plot.left + half + g.S(6);
    const int high = g.plot.right - half - g.S(6);
    // The card follows x but stays inside the plot. With a plot from 0 to 500 and a width of 172,
    // x = 30 moves the centre to 92 and the card to 6. When the plot is narrower than the card,
    // low exceeds high, which std::clamp does not allow, so the plot's middle is used.
    const int centre = low <= high ? std::clamp(x, low, high) : (g.plot.left + g.plot.right) / 2;
    card.card.left = centre - half;
    card.card.right = card.card.left + width;
    card.card.top = g.hoverCardTop;
    card.card.bottom = card.card.top + g.S(26);
    card.text = {card.card.left + g.S(8), card.card.top + g.S(4), card.card.right - g.S(8), card.card.bottom - g.S(4)};
    // The leader line stays at x even when the card was pushed aside, so it still points at the
    // snapshot.
    card.leaderTop = {x, card.card.bottom};
    card.leaderBottom = {x, g.axisY - g.S(4)};
    return card;
}

// Centres the card in the area; a card wider or higher than the area sticks out equally on both
// sides, apart from rounding.
RECT ComputeMessageCard(const RECT& area, const TimelineGeometry& g, int textWidth) {
    const int width = std::max(g.S(220), g.S(56) + textWidth);
    const int height = g.S(56);
    const int left = static_cast<int>(area.left + (area.right - area.left - width) * 0.5);
    const int top = static_cast<int>(area.top + (area.bottom - area.top - height) * 0.5);
    return {left, top, left + width, top + height};
}

// ---- Commands ----------------------------------------------------------------------------

int NavigationTarget(const TimelineModel& m, TimelineNavigation step) {
    const int n = m.Count();
    if (n == 0) return -1;
    const int c = m.GetCurrentIndex();
    switch (step) {
    case TimelineNavigation::First: return n - 1;
    case TimelineNavigation::Last: return 0;
    // A result of -1 means there is nowhere to go: the current snapshot is at that end, or none is
    // current.
    case TimelineNavigation::Previous: return c >= 0 && c + 1 < n ? c + 1 : -1;
    case TimelineNavigation::Next: return c > 0 ? c - 1 : -1;
    }
    return -1;
}

int CentredEventsScroll(const TimelineModel& m, const TimelineGeometry& g) {
    const int c = m.GetCurrentIndex();
    if (c < 0) return 0;
    // Puts the current snapshot half a window from the left. With 50 snapshots, 10 slots and index
    // 20 current, the scroll is 24 and the snapshot's own position is 29. Near the oldest end the
    // scroll stops at 0.
    return std::max(0, m.Count() - GetVisibleSlotCount(g) / 2 - c - 1);
}

// k counts the selected snapshots besides the current one, so the texts show k + 1. The
// single-snapshot commands stay in the list but are disabled for several, while squash and combine
// appear only then.
std::vector<TimelineMenuItem> BuildTimelineContextMenu(int k) {
    const bool single = k <= 0;
    std::vector<TimelineMenuItem> items;
    const auto item = [&](UINT id, const CString& text, bool enabled) {
        TimelineMenuItem entry;
        entry.id = id;
        entry.text = text;
        entry.enabled = enabled;
        items.push_back(entry);
    };
    const auto separator = [&] {
        TimelineMenuItem entry;
        entry.separator = true;
        items.push_back(entry);
    };
    item(0, single ? L"Selected snapshot" : L"(multiple snapshots)", false);
    separator();
    item(ID_BACKUP_RENAME_SNAPSHOT, L"Rename Snapshot...", single);
    item(ID_BACKUP_SNAPSHOT_DETAILS, L"Snapshot Details...", single);
    item(ID_BACKUP_OPEN_SNAPSHOT_FOLDER, L"Open Snapshot Folder", single);
    separator();
    item(ID_RESTORE_ALL, L"Restore Entire Snapshot...", single);
    separator();
    if (!single) {
        item(ID_BACKUP_SQUASH, FormatString(L"Squash %d Snapshots to Latest...", k + 1), true);
        item(ID_BACKUP_COMBINE, FormatString(L"Combine %d Snapshots...", k + 1), true);
        item(ID_BACKUP_REMOVE_SNAPSHOT, FormatString(L"Remove %d Snapshots...", k + 1), true);
    } else {
        item(ID_BACKUP_REMOVE_SNAPSHOT, L"Remove Snapshot...", true);
    }
    return items;
}
