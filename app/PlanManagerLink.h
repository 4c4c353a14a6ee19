// What the application's commands ask of the plan manager pane: the live marks on a plan's
// card while its snapshot waits in the write queue or runs, and a rebuild of the cards after
// the catalog changed. The plan manager implements it, so that the commands and the main
// frame reach it without including its dialog (which includes the application back).
#pragma once

#include "framework/FwString.h"

class PlanManagerLink {
public:
    virtual ~PlanManagerLink() = default;

    // Rebuilds the cards from the catalog and queues their summaries.
    virtual void RefreshPlanList() = 0;
    // The card shows "Queued" while a snapshot of the plan waits in the write queue.
    virtual void SetPlanQueued(const CString& planKey, bool on) = 0;
    // The card shows "Snapshotting" while the plan's snapshot runs.
    virtual void SetPlanSnapshotting(const CString& planKey, bool on) = 0;
};

// The plan manager in the main frame's left pane, or null while there is none (no frame
// yet, or its window is gone).
PlanManagerLink* FindPlanManager();
