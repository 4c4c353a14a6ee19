/*
 * Turns a text into measured lines that a window can draw without knowing any markdown.
 * LayoutMarkdownText walks the source lines, tests each kind in a fixed order where the first
 * match wins, and hands the styled runs to a Layouter, which wraps them and adds up the height.
 * Two things carry over from line to line: whether a code fence is open, and the loop index, which
 * jumps past the rows of a table. The table functions share one cell splitter, so that detection,
 * alignment and content agree on where a column starts.
 */
#include "controls/MarkdownLayout.h"

#include <algorithm>

#include "framework/FwDpi.h"

namespace {

CString Trimmed(const CString& text) {
    CString t = text;
    t.Trim();
    return t;
}

CString TrimmedRight(const CString& text) {
    CString t = text;
    t.TrimRight();
    return t;
}

bool IsMarker(wchar_t ch) { return ch == L'*' || ch == L'_' || ch == L'`'; }

// Expects text trimmed at both ends. Three or more of one character make a rule, so "----" is one,
// while "--", "-*-" and "- - -" are not.
bool IsRuleLine(const CString& trimmed) {
    if (trimmed.GetLength() < 3) return false;
    const wchar_t first = trimmed[0];
    if (first != L'-' && first != L'*' && first != L'_') return false;
    for (int i = 1; i < trimmed.GetLength(); ++i)
        if (trimmed[i] != first) return false;
    return true;
}

// Runs with styles, before wrapping, and the indent and quote flag of one source line.
struct SourceLine {
    std::vector<TextSegment> runs;
    int indent = 0;
    bool quote = false;
};

// Collects the finished lines of one layout run. It keeps references to the parameters and the
// measurer, so both must outlive it; the caller moves the result out at the end.
class Layouter {
public:
    Layouter(const MarkdownLayoutParams& params, const MarkdownMeasurer& measure) : p(params), m(measure) {
        // The scroll bar's width is taken off whether or not the bar shows, so its appearing does
        // not rewrap the text. At 96 DPI a client width of 400 with a bar of 17 and a margin of 10
        // gives 373.
        right = p.clientWidth - p.scrollBarWidth - ScaleForDpi(p.rightMargin, p.screenDpi);
    }

    bool HasRoom() const { return p.clientWidth > 0 && ScaleForDpi(p.leftMargin, p.screenDpi) < right; }
    // Until the control has measured its normal font the height is 0, and 16 scaled pixels stand
    // in for it.
    int BaseLineHeight() const { return p.lineHeight > 0 ? p.lineHeight : ScaleForDpi(16, p.screenDpi); }

    // Wraps greedily: pieces are added while they fit, and the first that would cross the right
    // edge opens a new line. With a start of 14 and an edge of 100, pieces of 50 and 40 end at 64
    // and 104, so the second wraps and ends at 54.
    void Emit(const SourceLine& source) {
        bool anyText = false;
        for (const TextSegment& run : source.runs)
            if (!run.text.IsEmpty()) anyText = true;
        // A line without text still takes the base height; otherwise blank lines between
        // paragraphs would collapse.
        if (!anyText) {
            FormattedLine empty;
            empty.height = BaseLineHeight();
            Append(std::move(empty));
            return;
        }
        const int startX = ScaleForDpi(p.leftMargin, p.screenDpi) + ScaleForDpi(20, p.screenDpi) * source.indent;
        FormattedLine line;
        line.indentLevel = source.indent;
        line.isQuote = source.quote;
        int x = startX;
        for (const TextSegment& run : source.runs) {
            if (run.text.IsEmpty()) continue;
            const MarkdownFont font = MarkdownFontOf(run);
            const CString& t = run.text;
            int start = 0;
            while (start < t.GetLength()) {
                const int space = t.Find(L' ', start);
                // The space stays with the word before it, so the pieces joined together give back
                // the run unchanged: "ab cd" becomes "ab " and "cd". Further spaces in a row
                // become pieces of their own.
                const int end = space < 0 ? t.GetLength() : space + 1;
                TextSegment piece = run;
                piece.text = t.Mid(start, end - start);
                start = end;
                const int width = m.textWidth(font, piece.text);
                // A piece wider than the whole area stays on a line of its own. Without the test
                // for existing segments it would first push out an empty line.
                if (x + width > right && !line.segments.empty()) {
                    Finish(line);
                    // Finish has moved the contents away, so the line is built anew, and indent
                    // and quote flag must be set again for the continuation.
                    line = FormattedLine();
                    line.indentLevel = source.indent;
                    line.isQuote = source.quote;
                    x = startX;
                }
                line.segments.push_back(std::move(piece));
                x += width;
            }
        }
        Finish(line);
    }

    // The tallest font on the line sets its height, plus 4 scaled pixels of spacing. The line is
    // moved from, and the caller must not go on using its contents.
    void Finish(FormattedLine& line) {
        int tallest = 0;
        for (const TextSegment& run : line.segments) tallest = std::max(tallest, m.fontHeight(MarkdownFontOf(run)));
        line.height = ScaleForDpi(4, p.screenDpi) + tallest;
        Append(std::move(line));
    }

    void Rule() {
        FormattedLine rule;
        rule.isRule = true;
        rule.height = BaseLineHeight() + ScaleForDpi(8, p.screenDpi);
        Append(std::move(rule));
    }

    // Every body row must have at least as many cells as the header, because row[c] is read
    // without a check; LayoutMarkdownText resizes the rows to ensure it.
    void Table(const std::vector<CString>& header, const CString& separator, const std::vector<std::vector<CString>>& body) {
        const size_t columns = header.size();
        std::vector<int> alignments;
        GetMarkdownColumnAlignments(separator, alignments);
        // Afterwards there is exactly one alignment per header column: a short separator row is
        // filled up with 0 (left), and surplus entries are cut off.
        alignments.resize(std::max(alignments.size(), columns), 0);
        alignments.resize(columns);

        // A cell's text is drawn inset by 6 on either side: a column is that much wider than
        // its widest text (and a little more, for the glyphs' overhang), or that text would
        // always be cut.
        const int padding = 2 * ScaleForDpi(6, p.screenDpi) + ScaleForDpi(2, p.screenDpi);
        std::vector<int> widths(columns, 0);
        for (size_t c = 0; c < columns; ++c) {
            // Header cells are measured in bold and body cells in the normal font, the same fonts
            // they are painted in.
            widths[c] = padding + m.textWidth(MarkdownFont::Bold, header[c]);
            for (const auto& row : body) widths[c] = std::max(widths[c], padding + m.textWidth(MarkdownFont::Normal, row[c]));
        }
        // A table wider than the text area shrinks to the room that is really there: the
        // text area's right edge less the left margin and a little space for the grid line.
        long long sum = 0;
        for (int w : widths) sum += w;
        const int available = right - ScaleForDpi(p.leftMargin, p.screenDpi) - ScaleForDpi(8, p.screenDpi);
        if (available > 0 && sum > available) {
            // Columns shrink in proportion: 300 and 100 in 200 pixels become 150 and 50. The
            // minimum of 40 scaled pixels wins over the fit, so at 96 DPI 360 and 40 become 180
            // and 40, which is 20 more than the room.
            for (int& w : widths)
                w = std::max(ScaleForDpi(40, p.screenDpi), ::MulDiv(w, available, static_cast<int>(sum)));
        }
        // Table rows do not wrap, so one height serves them all.
        const int rowHeight = ScaleForDpi(8, p.screenDpi) + m.fontHeight(MarkdownFont::Normal);
        AddTableLine(header, true, true, widths, alignments, rowHeight);
        for (const auto& row : body) AddTableLine(row, false, false, widths, alignments, rowHeight);
    }

    void AddTableLine(const std::vector<CString>& cells, bool header, bool topBorder, const std::vector<int>& widths,
                      const std::vector<int>& alignments, int height) {
        FormattedLine line;
        line.isTableRow = true;
        line.isHeaderRow = header;
        line.hasTopBorder = topBorder;
        line.cells = cells;
        line.columnWidths = widths;
        line.columnAlignments = alignments;
        line.height = height;
        Append(std::move(line));
    }

    // The lines and the height grow together here, which keeps contentHeight equal to the sum of
    // the line heights until the margins are added.
    void Append(FormattedLine&& line) {
        result.contentHeight += line.height;
        result.lines.push_back(std::move(line));
    }

    const MarkdownLayoutParams& p;
    const MarkdownMeasurer& m;
    int right = 0;
    MarkdownLayout result;
};

// Gives at least one line, even for an empty text. A line feed at the very end yields a last empty
// line: "a\n" becomes "a" and "".
std::vector<CString> SplitLines(const CString& text) {
    std::vector<CString> lines;
    int start = 0;
    for (;;) {
        const int feed = text.Find(L'\n', start);
        CString line = feed < 0 ? text.Mid(start) : text.Mid(start, feed - start);
        // A file with CRLF line ends would otherwise keep the CR in code and plain lines,
        // where it is measured and drawn as a glyph.
        if (!line.IsEmpty() && line[line.GetLength() - 1] == L'\r') line = line.Left(line.GetLength() - 1);
        lines.push_back(line);
        if (feed < 0) break;
        start = feed + 1;
    }
    return lines;
}

// On success digits tells the caller where to cut: "12. Save" gives 2, the number is Left(2) and
// the text starts at 4. It is also written when the result is false, so it means nothing then.
bool StartsWithDigitsDotSpace(const CString& line, int& digits) {
    digits = 0;
    while (digits < line.GetLength() && line[digits] >= L'0' && line[digits] <= L'9') ++digits;
    return digits >= 1 && digits + 1 < line.GetLength() && line[digits] == L'.' && line[digits + 1] == L' ';
}

void AppendRuns(std::vector<TextSegment>& runs, const std::vector<TextSegment>& more) {
    runs.insert(runs.end(), more.begin(), more.end());
}

}  // namespace

MarkdownFont MarkdownFontOf(const TextSegment& segment) {
    switch (segment.headingLevel) {
    case 1: return MarkdownFont::Heading1;
    case 2: return MarkdownFont::Heading2;
    case 3: return MarkdownFont::Heading3;
    default: break;
    }
    if (segment.code) return MarkdownFont::Code;
    if (segment.bold && segment.italic) return MarkdownFont::BoldItalic;
    if (segment.bold) return MarkdownFont::Bold;
    if (segment.italic) return MarkdownFont::Italic;
    return MarkdownFont::Normal;
}

// One bar at either end is taken as the row's border; the others separate cells. "| a | b |" gives
// "a" and "b", "a||b" gives an empty middle cell, and an empty row gives one empty cell.
void SplitMarkdownTableRow(const CString& row, std::vector<CString>& cells) {
    cells.clear();
    CString t = Trimmed(row);
    if (!t.IsEmpty() && t[0] == L'|') t = t.Mid(1);
    if (!t.IsEmpty() && t[t.GetLength() - 1] == L'|') t = t.Left(t.GetLength() - 1);
    int start = 0;
    for (;;) {
        const int bar = t.Find(L'|', start);
        cells.push_back(Trimmed(bar < 0 ? t.Mid(start) : t.Mid(start, bar - start)));
        if (bar < 0) break;
        start = bar + 1;
    }
}

// Each cell needs at least one dash, with an optional colon on either side: "|:--|-|" passes,
// while an empty cell or a lone colon fails the row.
bool IsMarkdownTableSeparatorRow(const CString& row) {
    if (row.Find(L'|') < 0) return false;
    std::vector<CString> cells;
    SplitMarkdownTableRow(row, cells);
    for (CString cell : cells) {
        if (cell.IsEmpty()) return false;
        if (cell[0] == L':') cell = cell.Mid(1);
        if (!cell.IsEmpty() && cell[cell.GetLength() - 1] == L':') cell = cell.Left(cell.GetLength() - 1);
        if (cell.IsEmpty()) return false;
        for (int i = 0; i < cell.GetLength(); ++i)
            if (cell[i] != L'-') return false;
    }
    return true;
}

// The closing colon decides, and the opening one only turns right into centre: "|:--|:-:|--:|"
// gives 0, 1, 2. The row is not validated here.
void GetMarkdownColumnAlignments(const CString& row, std::vector<int>& alignments) {
    alignments.clear();
    std::vector<CString> cells;
    SplitMarkdownTableRow(row, cells);
    for (const CString& cell : cells) {
        const bool ends = !cell.IsEmpty() && cell[cell.GetLength() - 1] == L':';
        const bool starts = !cell.IsEmpty() && cell[0] == L':';
        alignments.push_back(ends ? (starts ? 1 : 2) : 0);
    }
}

// Scans once from left to right and pairs a marker with the nearest matching one after it. What
// lies between is copied without another scan, so "**a*b**" is one bold run "a*b".
std::vector<TextSegment> ParseMarkdownInline(const CString& text) {
    std::vector<TextSegment> runs;
    const int n = text.GetLength();
    const auto add = [&runs](const CString& t, bool bold, bool italic, bool code) {
        // A pair with nothing between its markers leaves no run behind.
        if (t.IsEmpty()) return;
        TextSegment s;
        s.text = t;
        s.bold = bold;
        s.italic = italic;
        s.code = code;
        runs.push_back(std::move(s));
    };
    int f = 0;
    while (f < n) {
        const wchar_t ch = text[f];
        // The double marker must be tried before the single one, or the first two stars of "**b**"
        // would pair up as an empty italic run and b would come out plain.
        if ((ch == L'*' || ch == L'_') && f + 1 < n && text[f + 1] == ch) {
            const wchar_t pair[3] = {ch, ch, 0};
            const int c = text.Find(pair, f + 2);
            if (c >= 0) {
                add(text.Mid(f + 2, c - f - 2), true, false, false);
                f = c + 2;
                continue;
            }
        }
        if (ch == L'*' || ch == L'_') {
            const int c = text.Find(ch, f + 1);
            if (c >= 0) {
                add(text.Mid(f + 1, c - f - 1), false, true, false);
                f = c + 1;
                continue;
            }
        }
        if (ch == L'`') {
            const int c = text.Find(L'`', f + 1);
            if (c >= 0) {
                add(text.Mid(f + 1, c - f - 1), false, false, true);
                f = c + 1;
                continue;
            }
        }
        int stop = f;
        while (stop < n && !IsMarker(text[stop])) ++stop;
        if (stop == f) {  // an unpaired marker is plain text
            // The search restarts behind the marker so that f advances. With stop still equal to f
            // the outer loop would never end.
            stop = f + 1;
            while (stop < n && !IsMarker(text[stop])) ++stop;
        }
        add(text.Mid(f, stop - f), false, false, false);
        f = stop;
    }
    return runs;
}

// Wrapping and measuring also apply with markdown off; each source line is then one normal run
// with its markers shown as typed.
MarkdownLayout LayoutMarkdownText(const CString& text, const MarkdownLayoutParams& params, const MarkdownMeasurer& measure) {
    Layouter layout(params, measure);
    if (text.IsEmpty() || !layout.HasRoom()) return MarkdownLayout();

    const std::vector<CString> lines = SplitLines(text);
    bool inCode = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CString& raw = lines[i];
        const CString trimmed = Trimmed(raw);
        SourceLine source;
        if (!params.markdownEnabled) {
            TextSegment plain;
            plain.text = raw;
            source.runs.push_back(plain);
            layout.Emit(source);
            continue;
        }
        if (trimmed == L"```") {
            // The fence line itself puts out nothing. A fence that is not closed leaves the rest
            // of the text as code.
            inCode = !inCode;
            continue;
        }
        // Comes before all other tests, so bars, hashes and dashes inside a fence stay literal,
        // and the raw line keeps its indentation.
        if (inCode) {
            TextSegment code;
            code.text = raw;
            code.code = true;
            source.runs.push_back(code);
            layout.Emit(source);
            continue;
        }
        const bool hasBar = trimmed.Find(L'|') >= 0;
        // A header is recognised by looking one line ahead; without a separator row below it, a
        // line with a bar falls through to the plain case.
        if (hasBar && i + 1 < lines.size() && IsMarkdownTableSeparatorRow(Trimmed(lines[i + 1]))) {
            std::vector<CString> header;
            SplitMarkdownTableRow(trimmed, header);
            std::vector<std::vector<CString>> body;
            size_t next = i + 2;
            for (; next < lines.size(); ++next) {
                const CString row = Trimmed(lines[next]);
                if (row.IsEmpty() || row.Find(L'|') < 0 || IsMarkdownTableSeparatorRow(row)) break;
                std::vector<CString> cells;
                SplitMarkdownTableRow(row, cells);
                // Short rows get empty cells and surplus cells are dropped, as Table indexes the
                // row by header column.
                cells.resize(header.size());
                body.push_back(std::move(cells));
            }
            layout.Table(header, Trimmed(lines[i + 1]), body);
            // The loop's own increment lands on the first line after the table: with the header at
            // 4 and body rows at 6 and 7, next is 8 and i becomes 7.
            i = next - 1;
            continue;
        }
        if (hasBar) {
            TextSegment plain;
            plain.text = TrimmedRight(raw);
            source.runs.push_back(plain);
            layout.Emit(source);
            continue;
        }
        // Leading spaces stay, so the quote, heading and list tests below match at the first
        // column only. The rule test uses the trimmed text and accepts an indented rule.
        CString l = TrimmedRight(raw);
        if (IsRuleLine(trimmed)) {
            layout.Rule();
            continue;
        }
        if (!l.IsEmpty() && l[0] == L'>') {
            // The rest of the line goes on through the tests below, so "> # Title" is a quoted
            // heading. A quoted bullet stays at indent 1, since the indent is assigned and not
            // added.
            source.quote = true;
            source.indent = 1;
            l = l.Mid(1);
            if (!l.IsEmpty() && l[0] == L' ') l = l.Mid(1);
        }
        // A space must follow the hashes, so "#tag" is a paragraph. Four or more hashes count as
        // level 3, and markers inside a heading are not parsed.
        int hashes = 0;
        while (hashes < l.GetLength() && l[hashes] == L'#') ++hashes;
        int digits = 0;
        if (hashes >= 1 && hashes < l.GetLength() && l[hashes] == L' ') {
            TextSegment heading;
            heading.text = l.Mid(hashes + 1);
            heading.headingLevel = std::min(hashes, 3);
            source.runs.push_back(heading);
        } else if (l.GetLength() >= 2 && (l[0] == L'-' || l[0] == L'*') && l[1] == L' ') {
            source.indent = 1;
            TextSegment bullet;
            bullet.text = L"\x2022 ";
            source.runs.push_back(bullet);
            AppendRuns(source.runs, ParseMarkdownInline(l.Mid(2)));
        } else if (StartsWithDigitsDotSpace(l, digits)) {
            source.indent = 1;
            TextSegment number;
            // The number is shown as written in the source; items are not counted anew.
            number.text = l.Left(digits) + L". ";
            source.runs.push_back(number);
            AppendRuns(source.runs, ParseMarkdownInline(l.Mid(digits + 2)));
        } else {
            source.runs = ParseMarkdownInline(l);
        }
        layout.Emit(source);
    }
    MarkdownLayout result = std::move(layout.result);
    // A text of fence lines alone produces no lines, and its height then stays 0 without margins.
    if (result.contentHeight > 0)
        result.contentHeight +=
            ScaleForDpi(params.topMargin, params.screenDpi) + ScaleForDpi(params.bottomMargin, params.screenDpi);
    return result;
}
