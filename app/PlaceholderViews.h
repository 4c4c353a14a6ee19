// Panes that stand in until their own views exist: the plan manager pane (left of the main
// window's split) and the folder tree, file list and timeline of the workspace. Each paints
// its name on a quiet background.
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

// The workspace panes whose own views are not built yet.
class CFolderTreeView : public CPlaceholderPaneView {
public:
    CFolderTreeView() : CPlaceholderPaneView(L"Folder Tree", RGB(255, 255, 255)) {}
};

class CFileListView : public CPlaceholderPaneView {
public:
    CFileListView() : CPlaceholderPaneView(L"File List", RGB(255, 255, 255)) {}
};

class CTimelinePaneView : public CPlaceholderPaneView {
public:
    CTimelinePaneView() : CPlaceholderPaneView(L"Timeline", RGB(250, 251, 253)) {}
};
