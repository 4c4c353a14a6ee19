// The two panes of the main window's split until their own views exist: the plan manager
// pane (left) and the workspace host (right). Each paints its name on a quiet background.
#pragma once

#include "framework/FwDoc.h"

class CPlaceholderPaneView : public CView {
public:
    explicit CPlaceholderPaneView(const wchar_t* caption, COLORREF background) : m_caption(caption), m_background(background) {}
    void OnDraw(HDC dc) override;
    const CString& GetCaption() const { return m_caption; }

private:
    CString m_caption;
    COLORREF m_background;
};

class CPlanManagerPaneView : public CPlaceholderPaneView {
public:
    CPlanManagerPaneView() : CPlaceholderPaneView(L"Backup Plans", RGB(245, 247, 250)) {}
};

class CWorkspaceHostView : public CPlaceholderPaneView {
public:
    CWorkspaceHostView() : CPlaceholderPaneView(L"Workspace", RGB(255, 255, 255)) {}
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
        cs.style |= WS_CLIPCHILDREN;
        return CPlaceholderPaneView::PreCreateWindow(cs);
    }
};
