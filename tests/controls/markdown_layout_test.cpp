// The markdown subset as the layout sees it: every construct and the order in which the
// checks are made, inline markers, wrapping, table columns and the shrink of a wide table,
// line ends and the empty cases. Measured with fixed widths, so the numbers are exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/MarkdownLayout.h"
#include "tests/common/TestSupport.h"

namespace {

// Every character is 7 pixels wide (bold 8, headings 12); fonts are 20 high (headings 30).
MarkdownMeasurer FixedMeasurer() {
    MarkdownMeasurer m;
    m.textWidth = [](MarkdownFont font, const CString& text) {
        const int per = font == MarkdownFont::Bold || font == MarkdownFont::BoldItalic ? 8
                        : font >= MarkdownFont::Heading1                               ? 12
                                                                                       : 7;
        return per * text.GetLength();
    };
    m.fontHeight = [](MarkdownFont font) { return font >= MarkdownFont::Heading1 ? 30 : 20; };
    return m;
}

MarkdownLayoutParams Params(int clientWidth = 1000, int dpi = 96) {
    MarkdownLayoutParams p;
    p.clientWidth = clientWidth;
    p.scrollBarWidth = 17;
    p.screenDpi = dpi;
    p.lineHeight = 20;
    return p;
}

// A line as text: "E" empty, "R" rule, "T" table row (cells joined by "|", "H" before a
// header), otherwise the indent, ">" for a quote, then the runs, adjacent runs of one style
// joined, a styled run between [b], [i], [bi], [c] or [h1]..[h3] and [/].
std::string Describe(const FormattedLine& line) {
    std::wstring out;
    if (line.isRule) return "R";
    if (line.isTableRow) {
        out = line.isHeaderRow ? L"TH" : L"T";
        for (const CString& cell : line.cells) out += L"|" + cell.Str();
    } else if (line.segments.empty()) {
        return "E";
    } else {
        out = std::to_wstring(line.indentLevel) + (line.isQuote ? L"> " : L" ");
        std::wstring lastStyle;
        for (const TextSegment& s : line.segments) {
            std::wstring style = s.headingLevel        ? L"[h" + std::to_wstring(s.headingLevel) + L"]"
                                 : s.code              ? L"[c]"
                                 : s.bold && s.italic  ? L"[bi]"
                                 : s.bold              ? L"[b]"
                                 : s.italic            ? L"[i]"
                                                       : L"";
            if (style != lastStyle) out += (lastStyle.empty() ? L"" : L"[/]") + style;
            out += s.text.Str();
            lastStyle = style;
        }
        if (!lastStyle.empty()) out += L"[/]";
    }
    std::string narrow;
    for (wchar_t ch : out) narrow += ch == 0x2022 ? '*' : ch < 128 ? static_cast<char>(ch) : '?';
    return narrow;
}

std::vector<std::string> Lay(const CString& text, const MarkdownLayoutParams& params = Params()) {
    std::vector<std::string> lines;
    for (const FormattedLine& line : LayoutMarkdownText(text, params, FixedMeasurer()).lines) lines.push_back(Describe(line));
    return lines;
}

TEST(MarkdownLayout, RecognisesEveryConstructInItsOrder) {
    struct Case {
        const char* name;
        const wchar_t* text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"fence, code kept raw, blank code line, end", L"```\n  **raw**  \n\nx\n```\nafter",
         {"0 [c]  **raw**  [/]", "E", "0 [c]x[/]", "0 after"}},
        {"three backticks with a language are no fence", L"```js", {"0 `js"}},
        {"indented fence still fences", L"  ```  \ncode\n```", {"0 [c]code[/]"}},
        {"heading levels", L"# One\n## Two\n### Three\n#### Four", {"0 [h1]One[/]", "0 [h2]Two[/]", "0 [h3]Three[/]", "0 [h3]Four[/]"}},
        {"heading text has no inline markup", L"## a **b**", {"0 [h2]a **b**[/]"}},
        {"no space after # is a paragraph", L"#Title\n#", {"0 #Title", "0 #"}},
        {"bullets and numbers", L"- one\n* two\n12. twelve\n3.no", {"1 * one", "1 * two", "1 12. twelve", "0 3.no"}},
        {"indented bullet is a paragraph with its spaces", L"  - item", {"0   - item"}},
        {"rules, also indented; two dashes are text", L"---\n  ***  \n___\n--\n-*-", {"R", "R", "R", "0 --", "0 -*-"}},
        {"quote parsed further", L"> quoted **bold**\n>- item\n>", {"1> quoted [b]bold[/]", "1> * item", "E"}},
        {"a bar without a table is plain text", L"a | **b**\n- x | y", {"0 a | **b**", "0 - x | y"}},
        {"inline styles", L"_it_ and `code` and __b__", {"0 [i]it[/] and [c]code[/] and [b]b[/]"}},
        {"bold keeps a single-asterisk pair", L"**a *b* c**", {"0 [b]a *b* c[/]"}},
        {"a lone double asterisk vanishes", L"one ** two", {"0 one  two"}},
        {"unpaired markers are text", L"a * b and `c", {"0 a * b and `c"}},
        {"blank line", L"a\n\nb", {"0 a", "E", "0 b"}},
        {"table: alignment, ragged rows, a second separator ends it",
         L"| A | B | C |\n|:--|:-:|--:|\n| 1 | 2 | 3 | 4 | 5 |\n| x |\n|---|---|\nafter",
         {"TH|A|B|C", "T|1|2|3", "T|x||", "0 |---|---|", "0 after"}},
        {"table ends at a line without a bar", L"A | B\n--- | ---\na | b\nplain", {"TH|A|B", "T|a|b", "0 plain"}},
        {"CRLF: no CR in code or text", L"```\r\ncode\r\n```\r\nplain\r\n| a |\r\n|---|\r\n", {"0 [c]code[/]", "0 plain", "TH|a", "E"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Lay(c.text), c.lines) << c.name;

    MarkdownLayoutParams plain = Params();
    plain.markdownEnabled = false;
    EXPECT_EQ(Lay(L"# not a heading\n**x**", plain), (std::vector<std::string>{"0 # not a heading", "0 **x**"}));
}

TEST(MarkdownLayout, TableAlignmentsAndColumnsFollowTheSeparatorAndHeader) {
    std::vector<int> alignments;
    GetMarkdownColumnAlignments(L"| :-- | :-: | --: | --- | :- |", alignments);
    EXPECT_EQ(alignments, (std::vector<int>{0, 1, 2, 0, 0}));
    for (const wchar_t* row : {L"|---|:-:|", L"---|---", L" | :--- | "})
        EXPECT_TRUE(IsMarkdownTableSeparatorRow(row)) << row;
    for (const wchar_t* row : {L"---", L"| - | x |", L"| :: |", L"|   |"})
        EXPECT_FALSE(IsMarkdownTableSeparatorRow(row)) << row;
    std::vector<CString> cells;
    SplitMarkdownTableRow(L"  | a |  b || ", cells);
    EXPECT_EQ(cells, (std::vector<CString>{L"a", L"b", L""}));
    SplitMarkdownTableRow(L"", cells);
    EXPECT_EQ(cells, (std::vector<CString>{L""}));

    const MarkdownLayout layout = LayoutMarkdownText(L"| A | Bb |\n|--|--:|\n| longer text | x |", Params(), FixedMeasurer());
    ASSERT_EQ(layout.lines.size(), 2u);
    // The widest cell plus the 6 the text is inset by on each side and 2 to spare: header in
    // bold (8 a character), body in the normal font (7).
    EXPECT_EQ(layout.lines[0].columnWidths, (std::vector<int>{14 + 7 * 11, 14 + 8 * 2}));
    EXPECT_EQ(layout.lines[1].columnWidths, layout.lines[0].columnWidths);
    EXPECT_EQ(layout.lines[0].columnAlignments, (std::vector<int>{0, 2}));
    EXPECT_TRUE(layout.lines[0].hasTopBorder);
    EXPECT_FALSE(layout.lines[1].hasTopBorder);
    EXPECT_EQ(layout.lines[0].height, 8 + 20);
}

TEST(MarkdownLayout, WideTableShrinksIntoTheTextAreaAndKeepsItsRightEdgeInside) {
    for (int dpi : {96, 144}) {
        const auto S = [dpi](int v) { return ::MulDiv(v, dpi, 96); };
        const int right = S(500);  // where the text area ends
        const MarkdownLayoutParams p = Params(right + 17 + S(10), dpi);
        const CString wide(L'w', 440 / 7);
        const int natural = 2 * S(6) + S(2) + 7 * wide.GetLength();  // each column about 450 wide
        const MarkdownLayout layout =
            LayoutMarkdownText(L"| a | b |\n|---|---|\n| " + wide + L" | " + wide + L" |", p, FixedMeasurer());
        ASSERT_EQ(layout.lines.size(), 2u);
        const std::vector<int>& widths = layout.lines[1].columnWidths;
        const int available = right - S(14) - S(8);
        EXPECT_EQ(widths, (std::vector<int>{::MulDiv(natural, available, 2 * natural), ::MulDiv(natural, available, 2 * natural)}))
            << dpi;
        // The right grid line (at the left margin plus the widths) stays inside the text area.
        EXPECT_LT(S(14) + widths[0] + widths[1], right) << dpi;

        // A narrow column of a shrunk table keeps 40.
        const MarkdownLayout third =
            LayoutMarkdownText(L"| a | b | c |\n|---|---|---|\n| " + wide + L" | " + wide + L" | c |", p, FixedMeasurer());
        EXPECT_EQ(third.lines[0].columnWidths[2], S(40)) << dpi;
    }
}

TEST(MarkdownLayout, WrapsAtSpacesAndKeepsIndentAndQuoteOnEveryLine) {
    // Room from 14 + 20 (the indent) to 1000 - 17 - 10 = 973: 26 pieces of "word " a line.
    CString words;
    for (int i = 0; i < 40; ++i) words += L"word ";  // 200 characters
    words += L"word";
    const MarkdownLayout layout = LayoutMarkdownText(L"> " + words + L" " + words, Params(), FixedMeasurer());
    ASSERT_EQ(layout.lines.size(), 4u);
    int total = 0;
    for (const FormattedLine& line : layout.lines) {
        EXPECT_TRUE(line.isQuote);
        EXPECT_EQ(line.indentLevel, 1);
        EXPECT_EQ(line.height, 4 + 20);
        int width = 0;
        for (const TextSegment& s : line.segments) width += 7 * s.text.GetLength();
        EXPECT_LE(14 + 20 + width, 973);
        total += line.height;
    }
    EXPECT_EQ(layout.contentHeight, total + 10 + 12);

    // A piece wider than the line stands alone and runs past the edge.
    const MarkdownLayout single = LayoutMarkdownText(L"a " + CString(L'x', 300) + L" b", Params(), FixedMeasurer());
    EXPECT_EQ(Describe(single.lines[0]), "0 a ");
    EXPECT_EQ(single.lines[1].segments.size(), 1u);
    EXPECT_EQ(Describe(single.lines[2]), "0 b");

    // A heading line is as tall as its font.
    EXPECT_EQ(LayoutMarkdownText(L"# Big", Params(), FixedMeasurer()).lines[0].height, 4 + 30);
}

TEST(MarkdownLayout, EmptyTextOrNoRoomGivesNoLines) {
    EXPECT_TRUE(LayoutMarkdownText(L"", Params(), FixedMeasurer()).lines.empty());
    const MarkdownLayout narrow = LayoutMarkdownText(L"text", Params(17 + 10 + 14), FixedMeasurer());
    EXPECT_TRUE(narrow.lines.empty());
    EXPECT_EQ(narrow.contentHeight, 0);
    EXPECT_TRUE(LayoutMarkdownText(L"text", Params(0), FixedMeasurer()).lines.empty());
    // Unmeasured line height: blank lines and rules take 16.
    MarkdownLayoutParams p = Params();
    p.lineHeight = 0;
    const MarkdownLayout blank = LayoutMarkdownText(L"\n---", p, FixedMeasurer());
    ASSERT_EQ(blank.lines.size(), 2u);
    EXPECT_EQ(blank.lines[0].height, 16);
    EXPECT_EQ(blank.lines[1].height, 16 + 8);
}

}  // namespace
