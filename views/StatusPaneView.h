// The strip along the bottom of the workspace: the application's status text, a progress
// bar (filled to a percent, or a marquee while busy without one) and the activity log with
// its own scroll bar. It reads everything from the application object and is repainted by
// it after each change.
#pragma once

#include <windows.h>

#include <utility>
#include <vector>

#include "framework/FwDoc.h"
#include "framework/FwGdi.h"

class CStatusPaneView : public CView {
public:
    static constexpr UINT_PTR kMarqueeTimerId = 1;
    static constexpr UINT kMarqueeTimerMs = 100;

    CStatusPaneView() = default;
    ~CStatusPaneView() override;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void OnDraw(HDC dc) override;
    const MessageTable* GetMessageTable() const override;

    void UpdateMarqueeTimer();
    // Recomputes the scroll bar; a null DC measures with a client DC.
    void UpdateScrollBar(CDC* dc);
    void ScrollToLine(int line, bool follow);
    int GetLineHeight(CDC* dc);
    HFONT GetPaneFont();

    // The areas of the pane for a client rectangle, at the process DPI.
    static RECT StatusAreaRect(const RECT& client);
    static RECT ProgressBarRect(const RECT& client);
    static RECT LogAreaRect(const RECT& client);

    // What the last paint showed (the status line and the log lines with their colours).
    const CString& GetShownStatusText() const { return m_shownStatus; }
    const std::vector<std::pair<CString, COLORREF>>& GetShownLogLines() const { return m_shownLines; }
    int GetFirstLine() const { return m_firstLine; }
    int GetPageLines() const { return m_pageLines; }
    bool IsFollowingNewest() const { return m_followNewest; }
    bool IsMarqueeTimerRunning() const { return m_marqueeTimerRunning != FALSE; }

    // The slot that points at this pane (the workspace host's member): cleared when the
    // window goes away, so no one is left holding a deleted pane.
    void SetOwnerSlot(CStatusPaneView** slot) { m_ownerSlot = slot; }

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);

protected:
    void PostNcDestroy() override;

private:
    void DrawStatusArea(CDC* dc, const RECT& area);
    void DrawActivityLog(CDC* dc, const RECT& area);

    int m_marqueeOffset = 0;
    BOOL m_marqueeTimerRunning = FALSE;
    int m_firstLine = 0;
    int m_pageLines = 1;
    int m_knownCount = 0;
    bool m_followNewest = true;
    CFont m_font;

    CStatusPaneView** m_ownerSlot = nullptr;
    CString m_shownStatus;
    std::vector<std::pair<CString, COLORREF>> m_shownLines;
};
