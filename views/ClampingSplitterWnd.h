// A static splitter that shares its space among rows and columns in proportion to their
// ideal sizes, never giving a pane less than its minimum; a dragged bar stays where it is
// dropped, within the minimums of the panes beside it.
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

    // Where the user drops bar 'bar' (after record 'bar'): the pane before it gets 'size',
    // held so that neither pane beside the bar goes below its minimum, and the one after it
    // the rest of the two. Every record's ideal size becomes its size as left, so that the
    // layout puts the bar where it was dropped and keeps these proportions as the window's
    // size changes.
    static void MoveBar(CRowColInfo* records, int count, int bar, int size);

protected:
    void OnBarDropped(bool vertical, int index, int size) override;
};
