/*
 * Builds the two inputs that drawing and hit tests share: the snapshot list with its times, and
 * the pane's rectangles for one client size. BuildTimelineModel keeps the order of the vector it
 * is given, and the index lookups rely on that order. ComputeTimelineGeometry is plain arithmetic:
 * it lays out the full-height pane first, reworks the pieces when the bars lack room, and derives
 * the cluster columns, lane and calendar last, from the final values.
 */
#include "views/timeline/TimelineModel.h"

#include <algorithm>

#include "views/timeline/TimelineTime.h"

const wchar_t* TimelineViewModeName(TimelineViewMode mode) {
    switch (mode) {
    case TimelineViewMode::TimeScale: return L"Time scale";
    case TimelineViewMode::Calendar: return L"Calendar";
    default: return L"Events view";
    }
}

int TimelineModel::FindIndex(const CString& id) const {
    for (int i = 0; i < Count(); ++i)
        if (IdAt(i) == id) return i;
    return -1;
}

int TimelineModel::GetCurrentIndex() const {
    if (snapshots.empty()) return -1;
    const int index = FindIndex(currentId);
    // A current id that is not in the list falls back to the newest snapshot, so a caller that
    // must tell the two cases apart has to ask IsCurrentListed() first.
    return index >= 0 ? index : 0;
}

bool TimelineModel::HasAnyTime() const {
    return std::any_of(snapshots.begin(), snapshots.end(), [](const TimelineSnapshot& s) { return s.hasTime; });
}

TimelineModel BuildTimelineModel(const std::vector<SnapshotSummary>& snapshots, const CString& currentId,
                                 const std::set<CString>& selectedIds) {
    TimelineModel model;
    model.currentId = currentId;
    model.selectedIds = selectedIds;
    model.snapshots.reserve(snapshots.size());
    for (const SnapshotSummary& summary : snapshots) {
        TimelineSnapshot item;
        // This needs the loop to run by reference: the address of a copy would dangle as soon as
        // the iteration ends.
        item.summary = &summary;
        item.hasTime = GetSnapshotTimeMs(summary, item.time);
        model.snapshots.push_back(item);
    }
    return model;
}

TimelineGeometry ComputeTimelineGeometry(const RECT& client, int dpi, int toolbarBottom) {
    TimelineGeometry g;
    g.dpi = dpi > 0 ? dpi : 96;
    g.client = client;
    g.hasToolbar = toolbarBottom >= 0;
    const int width = client.right - client.left;
    if (g.hasToolbar) g.toolbar = {0, 0, width, toolbarBottom};

    const int headerTop = g.hasToolbar ? toolbarBottom + g.S(8) : client.top;
    g.header = {client.left, headerTop, client.right, headerTop + g.S(28)};

    g.plot = {client.left + g.S(12), client.top + g.S(8), client.right - g.S(12), client.bottom - g.S(8)};
    g.plot.top += g.S(36);
    if (g.hasToolbar) g.plot.top = std::max<LONG>(g.plot.top, toolbarBottom + g.S(36));
    g.plot.bottom -= g.S(34);

    g.inner = {g.plot.left + g.S(18), g.plot.top, g.plot.right - g.S(18), g.plot.bottom};

    g.track = {client.left + g.S(18), client.top + g.S(10), client.right - g.S(18), client.bottom - g.S(10)};
    g.track.top = g.track.bottom - g.S(18);

    g.barsTop = g.plot.top + g.S(76);
    g.axisY = g.plot.bottom - g.S(22);
    g.hoverCardTop = g.plot.top + g.S(44);
    g.fileName = {g.inner.left, g.plot.top + g.S(2), g.inner.right, g.plot.top + g.S(18)};
    g.historyY = g.plot.top + g.S(18) + g.S(24) / 2;

    // The tallest bar and its marker need 26 pixels above the axis.
    const int barsRoom = g.S(6) + g.S(20);
    // With no toolbar, client.top 0 and unscaled sizes, a pane 200 high has its axis at 136 and
    // its bars from 120: 16 pixels, so it is compact. Bars from 92, below the file lane, then have
    // 44 and fit. At 170 the axis is at 106, 92 leaves only 14, and the bars start at 50 instead.
    if (g.axisY - g.barsTop < barsRoom) {
        g.compact = true;
        // The card covers the header for a moment rather than the bar it describes.
        g.hoverCardTop = g.header.top + g.S(1);
        // Below the file lane while the bars have their room there, else up to the header
        // with the file lane laid on the axis.
        const int belowFileLane = g.plot.top + g.S(42) + g.S(6);
        if (g.axisY - belowFileLane >= barsRoom) {
            g.barsTop = belowFileLane;
        } else {
            g.barsTop = g.plot.top + g.S(6);
            g.fileName = RECT{};
            g.historyOverBars = true;
            if (g.axisY - g.barsTop < barsRoom) g.axisY = std::min<int>(g.barsTop + barsRoom, g.track.top - g.S(2));
            g.historyY = g.axisY + 1;
        }
        g.axisLabels = g.axisY + g.S(22) <= g.track.top;
        // The plot only grows here, to take in an axis that was moved down, and stops at the
        // overview strip.
        g.plot.bottom = std::max<LONG>(g.plot.bottom, std::min<LONG>(g.track.top, g.axisY + g.S(4)));
        g.inner.bottom = g.plot.bottom;
    }
    g.clusterTop = std::max<int>(g.plot.top, g.barsTop - g.S(44));
    g.lane = {g.inner.left - g.S(6), g.barsTop - g.S(2), g.inner.right + g.S(6), g.axisY + g.S(4)};

    g.calendar = {g.lane.left, g.plot.top + g.S(4), g.lane.right, std::max<LONG>(g.plot.top + g.S(4), client.bottom - g.S(8))};
    g.calendarBelowFileLane = g.calendar;
    g.calendarBelowFileLane.top = std::min<LONG>(g.calendar.bottom, g.plot.top + g.S(42) + g.S(4));
    return g;
}
