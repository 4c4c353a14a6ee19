// What the timeline's geometry, hit tests and painting work on, without a window: the
// snapshot list as the document holds it (newest first) with each snapshot's time, the
// display state of the pane (view mode, shown time range, events scroll, hover), and the
// pane's rectangles for a client size and DPI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwDpi.h"
#include "framework/FwString.h"

enum class TimelineViewMode : int {
    Events = 0,
    TimeScale = 1,
    Calendar = 2,
};

// "Events view", "Time scale", "Calendar".
const wchar_t* TimelineViewModeName(TimelineViewMode mode);

// The shortest span of time a range ever has, and the widest a zoom reaches (3650 days).
constexpr uint64_t kMinimumSpanMs = 60000;
constexpr uint64_t kMaximumSpanMs = 315360000000ull;
constexpr uint64_t kOneHourMs = 3600000;

struct TimelineSnapshot {
    const SnapshotSummary* summary = nullptr;
    bool hasTime = false;
    uint64_t time = 0;  // UTC ms since 1601, when hasTime
};

// A read-only picture of the document's snapshots; it points into the document's list and
// is made afresh whenever the timeline works on it.
struct TimelineModel {
    std::vector<TimelineSnapshot> snapshots;  // index 0 = newest, n - 1 = oldest
    CString currentId;
    std::set<CString> selectedIds;  // the other selected snapshots (never the current one)

    int Count() const { return static_cast<int>(snapshots.size()); }
    const SnapshotSummary& At(int index) const { return *snapshots[static_cast<size_t>(index)].summary; }
    const CString& IdAt(int index) const { return At(index).id; }
    // The first index with this id (exact), else -1.
    int FindIndex(const CString& id) const;
    // -1 for an empty list; the current snapshot's index; 0 (the newest) when it is not listed.
    int GetCurrentIndex() const;
    bool IsCurrentListed() const { return !currentId.IsEmpty() && FindIndex(currentId) >= 0; }
    bool HasAnyTime() const;
    bool IsMultiSelected(const CString& id) const { return selectedIds.count(id) != 0; }
};

TimelineModel BuildTimelineModel(const std::vector<SnapshotSummary>& snapshots, const CString& currentId,
                                 const std::set<CString>& selectedIds);

// The pane's display state that geometry and hit tests read.
struct TimelineViewState {
    TimelineViewMode viewMode = TimelineViewMode::Events;
    bool rangeValid = false;
    uint64_t viewStart = 0;
    uint64_t viewEnd = 0;
    int eventsScroll = 0;  // reversed index (0 = oldest) of the first events slot shown
    int hoverSnapshotIndex = -1;
    int hoverClusterCount = 0;
    int hoverClusterX = -1;
};

// The pane's rectangles, in client coordinates, at one DPI.
struct TimelineGeometry {
    int dpi = 96;
    RECT client{};
    bool hasToolbar = false;
    RECT toolbar{};  // empty without a toolbar window
    RECT header{};   // the header band
    RECT plot{};
    RECT inner{};    // the plot without its side margins
    RECT track{};    // the overview strip
    RECT lane{};     // background of the bars
    int barsTop = 0;
    int axisY = 0;   // the axis line

    // Where the pieces above and below the bars go. A pane too short for the full layout
    // (the lower row of a small main window) lifts the bars into the room kept for the file
    // lane and the hover card, and moves the axis over its labels when even that is too
    // little, so that nothing is drawn over the header or the overview strip.
    bool compact = false;
    int clusterTop = 0;     // top of the columns that hit a cluster
    int hoverCardTop = 0;
    bool axisLabels = true;  // there is room for the labels below the axis
    RECT fileName{};         // the "File: ..." line; empty when there is no room for it
    int historyY = 0;        // the file lane's centre line
    bool historyOverBars = false;  // the file lane lies on the axis, drawn over the bars
    // The calendar draws no bars, labels or overview: its room is all below the header down
    // to the pane's margin, or all below the file lane.
    RECT calendar{};
    RECT calendarBelowFileLane{};

    int S(int value) const { return ScaleForDpi(value, dpi); }
    int InnerWidth() const { return inner.right - inner.left; }
    int PlotWidth() const { return plot.right - plot.left; }
};

// toolbarBottom: the toolbar window's bottom edge in client coordinates; below 0 when the
// toolbar has no window.
TimelineGeometry ComputeTimelineGeometry(const RECT& client, int dpi, int toolbarBottom);
