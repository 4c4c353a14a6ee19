// The timeline's context menu, loaded from its resource and fitted to the selection, and
// the rule that makes its commands act on the snapshot that was right-clicked.
#pragma once

#include <windows.h>

#include <cstdint>

#include "app/DocumentHints.h"
#include "framework/FwString.h"

// Owns the loaded menu; Popup() is the menu to track.
class TimelineContextMenu {
public:
    // k: the number of other selected snapshots (0: the menu for one snapshot).
    explicit TimelineContextMenu(int k);
    ~TimelineContextMenu();
    TimelineContextMenu(const TimelineContextMenu&) = delete;
    TimelineContextMenu& operator=(const TimelineContextMenu&) = delete;

    HMENU Popup() const { return m_popup; }

private:
    HMENU m_menu = nullptr;
    HMENU m_popup = nullptr;
};

// A command chosen from the menu while the right-clicked snapshot was still loading: it
// runs once that snapshot is current, and is dropped when its load fails or another load
// replaces it, so it never acts on the snapshot that was current before.
struct PendingSnapshotCommand {
    UINT command = 0;  // 0: none
    CString snapshotId;
    uint32_t loadRequestId = 0;
};

enum class PendingCommandStep { Wait, Run, Drop };
PendingCommandStep DecidePendingCommand(const PendingSnapshotCommand& pending, const CString& currentSnapshotId,
                                        DocLoadState loadState, uint32_t loadRequestId);
