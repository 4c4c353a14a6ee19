// A static splitter: a fixed grid of panes with draggable bars in the gaps between them.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/FwDoc.h"
#include "framework/FwWnd.h"

// One row's or column's sizes, in pixels.
struct CRowColInfo {
    int nMinSize = 0;
    int nIdealSize = 0;
    int nCurSize = 0;
};

class CSplitterWnd : public CWnd {
public:
    CSplitterWnd() = default;

    BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = 59648 /* AFX_IDW_PANE_FIRST */);
    // Creates the pane at (row, column) from a view class; size gives the column's width
    // and the row's height until SetColumnInfo/SetRowInfo say otherwise.
    BOOL CreateView(int row, int column, WndFactory viewClass, SIZE initialSize, CCreateContext* context);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    UINT IdFromRowCol(int row, int column) const { return 59648u + static_cast<UINT>(row * 16 + column); }
    CWnd* GetPane(int row, int column) const;
    void SetRowInfo(int row, int ideal, int minimum);
    void SetColumnInfo(int column, int ideal, int minimum);
    void GetRowInfo(int row, int& current, int& minimum) const;
    void GetColumnInfo(int column, int& current, int& minimum) const;

    // Places the panes; the default gives each column and row its ideal size and the last
    // one what is left.
    virtual void RecalcLayout();
    // The area the panes share (the client area).
    void GetInsideRect(RECT& rect) const;

    const MessageTable* GetMessageTable() const override;
    LRESULT OnSizeMsg(WPARAM, LPARAM);
    LRESULT OnPaintMsg(WPARAM, LPARAM);
    LRESULT OnSetCursorMsg(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnCaptureChanged(WPARAM, LPARAM);

protected:
    // A bar dropped by the user, 'size' being what it leaves the pane before it (index: that
    // pane's column or row): by default that pane's ideal size, or 0 below its minimum. The
    // layout runs afterwards.
    virtual void OnBarDropped(bool vertical, int index, int size);

    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<CRowColInfo> m_rowInfo;
    std::vector<CRowColInfo> m_colInfo;
    int m_cxSplitterGap = 6;  // horizontal distance between adjacent panes
    int m_cySplitterGap = 6;  // vertical distance between adjacent panes

private:
    // The bar under a client point: column bar index (>= 0) or row bar index, else -1.
    bool HitBar(POINT pt, bool& vertical, int& index) const;
    bool m_tracking = false;
    bool m_trackVertical = false;  // a bar between columns
    int m_trackIndex = -1;
    int m_trackOffset = 0;
};
