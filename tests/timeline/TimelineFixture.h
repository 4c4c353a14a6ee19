// Snapshot lists with chosen times for the timeline's pure functions, and the pane's
// rectangles for a fixed client size at 96 DPI.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

#include "engine/Manifest.h"
#include "views/timeline/TimelineModel.h"
#include "views/timeline/TimelineTime.h"

namespace tltest {

constexpr uint64_t kMinute = 60000;
constexpr uint64_t kHour = 3600000;
constexpr uint64_t kDay = 86400000;

// UTC milliseconds since 1601 of a calendar time.
inline uint64_t Utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    st.wMilliseconds = static_cast<WORD>(ms);
    FILETIME ft;
    EXPECT_TRUE(::SystemTimeToFileTime(&st, &ft));
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return v.QuadPart / 10000;
}

inline CString IdOf(uint64_t ms) {
    ULARGE_INTEGER v;
    v.QuadPart = ms * 10000;
    FILETIME ft{v.LowPart, v.HighPart};
    SYSTEMTIME st{};
    EXPECT_TRUE(::FileTimeToSystemTime(&ft, &st));
    return FormatSnapshotIdFromTime(st);
}

const uint64_t kBase = Utc(2026, 12, 10, 8, 0, 0);

// A plan's snapshot list, newest first as the document holds it, built from times given
// oldest first; 'changed' defaults to 1 for every snapshot.
struct Snapshots {
    std::vector<SnapshotSummary> list;
    CString currentId;
    std::set<CString> selected;

    Snapshots() = default;
    explicit Snapshots(std::initializer_list<uint64_t> oldestFirst) {
        for (const uint64_t t : oldestFirst) AddOlderFirst(t);
    }
    // Adds a newer snapshot (the list stays newest first).
    SnapshotSummary& AddOlderFirst(uint64_t time, int changed = 1) {
        SnapshotSummary s;
        s.id = IdOf(time);
        s.changed = changed;
        list.insert(list.begin(), s);
        return list.front();
    }
    static Snapshots Evenly(int count, uint64_t step, uint64_t start = kBase) {
        Snapshots s;
        for (int i = 0; i < count; ++i) s.AddOlderFirst(start + step * static_cast<uint64_t>(i));
        return s;
    }
    const CString& Id(int index) const { return list[static_cast<size_t>(index)].id; }
    TimelineModel Model() const { return BuildTimelineModel(list, currentId, selected); }
};

// An 800 x 300 pane without a toolbar window, at 96 DPI: plot (12, 44, 788, 258), inner
// plot (30, 44, 770, 258), axis at 236, bars from 120, track (18, 272, 782, 290), 21 slots.
inline TimelineGeometry Pane(int width = 800, int height = 300, int dpi = 96) {
    return ComputeTimelineGeometry({0, 0, width, height}, dpi, -1);
}

inline TimelineViewState Shown(TimelineViewMode mode, uint64_t start, uint64_t end) {
    TimelineViewState s;
    s.viewMode = mode;
    s.rangeValid = true;
    s.viewStart = start;
    s.viewEnd = end;
    return s;
}

}  // namespace tltest
