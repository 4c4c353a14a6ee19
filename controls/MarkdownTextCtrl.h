// CMarkdownTextCtrl: a read-only viewer of a small markdown subset (headings, lists, code,
// quotes, rules, tables; bold, italic and code runs), painted double-buffered with its own
// vertical scroll bar. It lives on a dialog's placeholder static (data exchange) or is
// created in code; either way it remakes its fonts for its window's DPI and creates its
// scroll bar once the window is fully there. Text changes only mark the layout pending;
// the next paint lays the text out.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "controls/MarkdownLayout.h"
#include "framework/FwGdi.h"
#include "framework/FwIds.h"
#include "framework/FwScrollBar.h"
#include "framework/FwStatic.h"

class CMarkdownTextCtrl : public CStatic {
public:
    static constexpr UINT kScrollBarId = 1;

    CMarkdownTextCtrl();
    ~CMarkdownTextCtrl() override;

    // Setters for clients; each repaints.
    void SetMarkdownText(const CString& text) {
        m_text = text;
        m_scrollPos = 0;
        m_layoutPending = true;
        Repaint();
        if (m_hWnd) UpdateWindow();
    }
    void SetMarkdownEnabled(bool enabled) {
        m_markdownEnabled = enabled;
        m_layoutPending = true;
        Repaint();
    }
    void SetTextColor(COLORREF color) {
        m_textColor = color;
        Repaint();
    }
    void SetBackgroundColor(COLORREF color) {
        m_backgroundColor = color;
        Repaint();
    }
    void SetBaseFontSize(int size) {
        m_baseFontSize = size;
        RecreateFonts();
        UpdateLineHeight();
        m_layoutPending = true;
        Repaint();
    }
    void SetMargins(int left, int top, int right, int bottom) {
        m_leftMargin = left;
        m_topMargin = top;
        m_rightMargin = right;
        m_bottomMargin = bottom;
        m_layoutPending = true;
        Repaint();
    }

    // Table rows (the layout's helpers).
    static void SplitTableRow(const CString& row, std::vector<CString>& cells) { SplitMarkdownTableRow(row, cells); }
    static bool IsTableSeparatorRow(const CString& row) { return IsMarkdownTableSeparatorRow(row); }
    static void GetColumnAlignments(const CString& row, std::vector<int>& alignments) {
        GetMarkdownColumnAlignments(row, alignments);
    }

    // Rebuilds the lines and the content height, measuring on dc.
    void LayoutText(HDC dc);

    // What tests and clients read back.
    const CString& GetMarkdownText() const { return m_text; }
    const std::vector<FormattedLine>& GetLines() const { return m_lines; }
    int GetScrollPosition() const { return m_scrollPos; }
    int GetContentHeight() const { return m_contentHeight; }
    int GetLineHeight() const { return m_lineHeight; }
    bool IsLayoutPending() const { return m_layoutPending; }
    CScrollBar& GetScrollBar() { return m_scrollBar; }
    HFONT GetFont(MarkdownFont font) const { return m_fonts[static_cast<size_t>(font)]; }
    int GetFontDpi() const { return m_fontDpi; }

    void PreSubclassWindow() override;
    const MessageTable* GetMessageTable() const override;

    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChangedAfterParent(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeferredSetup(WPARAM wParam, LPARAM lParam);

private:
    void RecreateFonts();
    void DeleteFonts();
    void UpdateLineHeight();
    void UpdateScrollBar();
    void ScrollTo(int position);
    void Repaint() {
        if (m_hWnd) Invalidate(TRUE);
    }
    void Paint(HDC target);
    int MaxScroll() const;

    CString m_text;
    COLORREF m_textColor = RGB(255, 255, 255);
    COLORREF m_backgroundColor = RGB(0, 0, 0);
    std::array<HFONT, kMarkdownFontCount> m_fonts{};
    int m_fontDpi = 0;
    int m_scrollPos = 0;
    int m_contentHeight = 0;
    int m_lineHeight = 0;
    RECT m_client = {0, 0, 0, 0};
    std::vector<FormattedLine> m_lines;
    bool m_layoutPending = true;
    bool m_markdownEnabled = true;
    CScrollBar m_scrollBar;
    int m_baseFontSize = 16;
    int m_leftMargin = 14;
    int m_topMargin = 10;
    int m_rightMargin = 10;
    int m_bottomMargin = 12;
};

// Fixed colours of the control: rule lines and table grid, table header fill, quote bar,
// code runs. Everything else uses the control's text and background colours.
constexpr COLORREF kMarkdownRuleColor = RGB(212, 222, 236);
constexpr COLORREF kMarkdownHeaderFill = RGB(245, 247, 251);
constexpr COLORREF kMarkdownQuoteBar = RGB(99, 138, 196);
constexpr COLORREF kMarkdownCodeColor = RGB(100, 200, 255);
// The light blue of code runs is made for a dark background (the diff header); on a light
// one (the help window's white) it is barely readable, so there code takes a deep blue.
constexpr COLORREF kMarkdownCodeColorOnLight = RGB(20, 100, 170);
constexpr COLORREF MarkdownCodeColorOn(COLORREF background) {
    return (299 * GetRValue(background) + 587 * GetGValue(background) + 114 * GetBValue(background)) / 1000 < 140
               ? kMarkdownCodeColor
               : kMarkdownCodeColorOnLight;
}
