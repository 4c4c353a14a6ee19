// The markdown subset of the text control and its layout: a text is cut into lines at line
// feeds, each line is recognised as a fence, code, table, rule, quote, heading, bullet,
// numbered item, blank or paragraph line, its inline bold, italic and code runs are found,
// and the runs are wrapped at spaces into the available width. Pure: measuring is handed
// in, so the layout is tested without a window.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/FwString.h"

// One run of text with one style.
struct TextSegment {
    CString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    int headingLevel = 0;  // 0 none, 1 to 3
};

// One laid-out line.
struct FormattedLine {
    std::vector<TextSegment> segments;
    int indentLevel = 0;  // 0 or 1; each level indents by 20 pixels at 96 DPI
    int height = 0;
    bool isTableRow = false;
    bool isHeaderRow = false;
    bool hasTopBorder = false;  // the table's top line is drawn above this row
    std::vector<CString> cells;
    std::vector<int> columnWidths;
    std::vector<int> columnAlignments;  // 0 left, 1 centre, 2 right
    bool isRule = false;
    bool isQuote = false;
};

// The eight fonts of the control, in the order it keeps them.
enum class MarkdownFont : int {
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldItalic = 3,
    Code = 4,
    Heading1 = 5,
    Heading2 = 6,
    Heading3 = 7,
};
constexpr int kMarkdownFontCount = 8;

// The font a run is drawn in: heading, else code, else bold/italic.
MarkdownFont MarkdownFontOf(const TextSegment& segment);

struct MarkdownMeasurer {
    std::function<int(MarkdownFont font, const CString& text)> textWidth;
    // tmHeight + tmExternalLeading of a font.
    std::function<int(MarkdownFont font)> fontHeight;
};

struct MarkdownLayoutParams {
    bool markdownEnabled = true;
    int clientWidth = 0;
    int scrollBarWidth = 0;  // the system's vertical scroll bar width, always kept free
    int screenDpi = 96;      // margins, indents and paddings follow the screen's DPI
    int leftMargin = 14, topMargin = 10, rightMargin = 10, bottomMargin = 12;  // 96-DPI pixels
    int lineHeight = 0;  // base line height of the normal font; 0 when not measured yet
};

struct MarkdownLayout {
    std::vector<FormattedLine> lines;
    int contentHeight = 0;  // lines plus top and bottom margins; 0 for no lines
};

MarkdownLayout LayoutMarkdownText(const CString& text, const MarkdownLayoutParams& params, const MarkdownMeasurer& measure);

// Table rows: the cells of a row, whether a row is the separator below a header, and the
// column alignments that a separator row gives.
void SplitMarkdownTableRow(const CString& row, std::vector<CString>& cells);
bool IsMarkdownTableSeparatorRow(const CString& row);
void GetMarkdownColumnAlignments(const CString& row, std::vector<int>& alignments);

// The inline runs of a text: bold, italic and code markers, no nesting.
std::vector<TextSegment> ParseMarkdownInline(const CString& text);
