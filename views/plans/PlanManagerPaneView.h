// The plan manager pane, left of the main window's split: a view that hosts the plan
// manager dialog over its whole client area and passes the document's load changes on to
// the open plan's card.
#pragma once

#include "framework/FwDoc.h"

class CPlanManagerDialog;
class PlanManagerLink;

class CPlanManagerPaneView : public CView {
public:
    CPlanManagerPaneView() = default;
    ~CPlanManagerPaneView() override;

    const MessageTable* GetMessageTable() const override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
    void OnDraw(HDC dc) override;

    // The hosted dialog while its window exists, else null.
    PlanManagerLink* GetPlanManager() const;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);

private:
    CPlanManagerDialog* m_pDialog = nullptr;
};
