// A pane that stands in until its own view exists: it paints its name on a quiet background.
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
