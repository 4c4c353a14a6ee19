// A static splitter that shares its space among rows and columns in proportion to their
// ideal sizes, never giving a pane less than its minimum.
#pragma once

#include "framework/FwSplitter.h"

class CClampingSplitterWnd : public CSplitterWnd {
public:
    CClampingSplitterWnd() = default;
    ~CClampingSplitterWnd() override = default;

    void RecalcLayout() override;

    // Fills the current sizes of count records from their minimum and ideal sizes so that
    // together they fill total pixels (or overrun it when the minimums do not fit).
    static void DistributeSizes(CRowColInfo* records, int count, int total);
};
