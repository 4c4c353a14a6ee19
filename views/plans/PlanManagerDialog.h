// The plan manager: the modeless child dialog of the left pane with the plan count, the
// toolbar and the card list. It rebuilds the cards from the catalog, fills them with
// summaries read on the read queue (stale generations dropped), overlays the live states
// (queued, snapshotting, loading, a running schedule) and runs the plan commands for the
// selected card.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <vector>

#include "app/PlanManagerLink.h"
#include "app/Schedule.h"
#include "controls/ToolbarHostWnd.h"
#include "engine/PlanCatalog.h"
#include "engine/TaskQueue.h"
#include "framework/FwDialog.h"
#include "views/plans/PlanCardListCtrl.h"
#include "views/plans/PlanSummary.h"

// What the schedule dialog hands back: the schedule's fields and the cleanup rules.
struct ScheduleChoice {
    ScheduleFields fields;
    RetentionSettings retention;
};

class CPlanManagerDialog : public CDialogEx, public PlanManagerLink {
public:
    CPlanManagerDialog();
    ~CPlanManagerDialog() override;

    CPlanCardListCtrl m_cardList;
    CToolbarHostWnd m_toolbar;
    bool refreshing = false;
    uint32_t listGeneration = 0;
    std::vector<CancelToken> summaryJobTokens;
    std::map<CString, PlanCardDetails> summaryCache;
    std::set<CString> queuedPlans;
    std::set<CString> snapshottingPlans;

    const MessageTable* GetMessageTable() const override;
    BOOL OnInitDialog() override;

    void RefreshPlanList() override;
    void OnPlanSummaryResult(const PlanSummaryResult& result);
    void SetPlanQueued(const CString& planKey, bool on) override;
    void SetPlanSnapshotting(const CString& planKey, bool on) override;
    void RefreshOpenPlanCard();
    void LayoutControls();
    void CreateToolbar();
    bool GetSelectedCatalogEntry(PlanCatalogEntry& entry) const;
    bool EnsurePlanOpen(const CString& definitionPath);

    // Stores what the schedule dialog returned for a plan: IDOK stores the values (a new
    // schedule starts at once), kScheduleDisableResult removes the schedule, anything else
    // changes nothing. Afterwards a running file-change schedule has its watcher and any
    // other has none.
    void ApplyScheduleChoice(const CString& planId, bool hadSchedule, INT_PTR result, const ScheduleChoice& choice);

    // Handlers.
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnCtlColor(WPARAM wParam, LPARAM lParam);
    void OnCardSelected();
    void OnNewBackup();
    void OnEditPlan();
    void OnCreateSnapshot();
    void OnRemovePlan();
    void OnSchedule();
    void OnHelp();
    void OnUpdateSelectionCommand(CCmdUI* ui);

private:
    bool FindCatalogEntry(const CString& planKey, PlanCatalogEntry& entry) const;
    INT_PTR RunScheduleDialog(const PlanCatalogEntry& entry, ScheduleChoice& choice);
    void SetPlanMark(const CString& planKey, bool on, bool snapshotting);
    void SyncFileChangeWatcher(const CString& planId);
    void ShowDetails(const CString& planKey, const PlanCardDetails& details);

    // The open plan's definition path (lower case) that the previous rebuild saw: a rebuild
    // selects the open plan's card only when a plan was opened since, so a card whose plan
    // could not be opened keeps the user's selection.
    CString m_lastOpenPath;
    HBRUSH m_background = nullptr;
};

// The plan manager of the main frame's left pane, or null while there is none.
CPlanManagerDialog* FindPlanManagerDialog();
