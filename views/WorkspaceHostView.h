// The view of the document template, in the right-hand pane of the main frame: the snapshot
// browser row (folder tree | file list) above the timeline, and the status pane as a fixed
// strip along the bottom.
#pragma once

#include <windows.h>

#include "framework/FwDoc.h"
#include "resources/resource.h"
#include "views/ClampingSplitterWnd.h"

class CStatusPaneView;

// The status pane's child id inside the host.
constexpr UINT kStatusPaneId = IDC_STATUS_PANE;

class CWorkspaceHostView : public CView {
public:
    CWorkspaceHostView() = default;
    ~CWorkspaceHostView() override;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnInitialUpdate() override;
    void OnDraw(HDC dc) override;
    const MessageTable* GetMessageTable() const override;

    // Builds the splitters, the panes and the status pane once; true when they exist.
    bool CreatePanes();
    // Places the outer splitter and the status pane in the client area.
    void LayoutPanes();

    bool ArePanesCreated() const { return m_panesCreated; }

    // Declared outer first, so that the inner splitter goes away first.
    CClampingSplitterWnd m_wndOuterSplitter;  // 2 x 1: browser row, timeline
    CClampingSplitterWnd m_wndInnerSplitter;  // 1 x 2 in the outer row 0: folder tree, file list
    // The bottom strip; it deletes itself with its window, which clears this member.
    CStatusPaneView* m_pStatusPane = nullptr;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);

private:
    bool m_panesCreated = false;
};
