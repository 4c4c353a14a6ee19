/*
 * Tests ComputeLineDiff with short hand-written cases, with random inputs and at the size where it
 * gives up searching. Small results are turned into text by Render and compared whole, so
 * operation, text and order all count. The random test takes its expected script from
 * ReferenceDiff, a direct search that keeps every state. The large tests count operations and look
 * at single positions instead.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/LineDiff.h"

namespace {

std::vector<CString> Lines(std::initializer_list<const wchar_t*> texts) {
    std::vector<CString> lines;
    for (const wchar_t* text : texts) lines.emplace_back(text);
    return lines;
}

// "=a -b +x" style, for readable expectations.
std::wstring Render(const std::vector<DiffLine>& diff) {
    std::wstring out;
    for (const DiffLine& line : diff) {
        if (!out.empty()) out += L' ';
        out += line.op == DiffOp::Equal ? L'=' : (line.op == DiffOp::Added ? L'+' : L'-');
        out += line.text.Str();
    }
    return out;
}

// The search exactly as first designed: one full copy of V per step. Only usable for small inputs.
std::vector<DiffLine> ReferenceDiff(const std::vector<CString>& a, const std::vector<CString>& b) {
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    std::vector<DiffLine> out;
    if (n == 0 && m == 0) return out;
    // Removing all of a and adding all of b is a script of n + m steps, so the search ends by then
    // at the latest.
    const int max = n + m;
    // Shifts diagonal k, which may be negative, to a valid index. The neighbours read for k run
    // from -max - 1 to max + 1, so they land on 0 to 2 * max + 2, which is why v has 2 * max + 3
    // slots.
    const int off = max + 1;
    std::vector<int> v(2 * max + 3, 0);
    std::vector<std::vector<int>> trace;
    bool done = false;
    for (int d = 0; d <= max && !done; ++d) {
        // Saved before step d writes to v, so trace[d] holds the ends reached after d - 1 steps.
        // The walk back relies on that.
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            // Coming from k + 1 keeps x and adds a line of b; coming from k - 1 raises x and
            // removes a line of a. On a tie the removal wins. The walk back must repeat the same
            // test, or it would follow a path that was never taken.
            int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[off + k] = x;
            if (x >= n && y >= m) {
                done = true;
                break;
            }
        }
    }
    int x = n, y = m;
    // Walks from the end to the start, one added or removed line per step. For a b c against a x
    // c, step 2 gives =c and +x, step 1 gives -b, and the loops below give the leading =a. Step 0
    // has no edit, so it is left to them.
    for (int d = static_cast<int>(trace.size()) - 1; d >= 1; --d) {
        const std::vector<int>& t = trace[d];
        const int k = x - y;
        const int prev = (k == -d || (k != d && t[off + k - 1] < t[off + k + 1])) ? k + 1 : k - 1;
        const int px = t[off + prev], py = px - prev;
        while (x > px && y > py) out.push_back({DiffOp::Equal, a[--x]}), --y;
        // With the equal lines consumed, an x that still matches the previous end means only y
        // moved, which is an addition.
        if (x == px) out.push_back({DiffOp::Added, b[--y]});
        else out.push_back({DiffOp::Removed, a[--x]});
    }
    while (x > 0 && y > 0) out.push_back({DiffOp::Equal, a[--x]}), --y;
    while (x > 0) out.push_back({DiffOp::Removed, a[--x]});
    while (y > 0) out.push_back({DiffOp::Added, b[--y]});
    // The lines were collected from last to first, so they are turned round here.
    return std::vector<DiffLine>(out.rbegin(), out.rend());
}

TEST(LineDiff, Examples) {
    struct Case {
        std::vector<CString> oldLines, newLines;
        // Rendered form of the result. The case with "a " and "B" shows that a trailing space and
        // letter case both count as differences; the double blank in its text is the line's own
        // space plus the separator.
        const wchar_t* expected;
    } cases[] = {
        {Lines({L"a", L"b"}), Lines({L"a", L"b"}), L"=a =b"},
        {Lines({L"a", L"b", L"c"}), Lines({L"a", L"x", L"c"}), L"=a -b +x =c"},
        {Lines({}), Lines({L"a", L"b"}), L"+a +b"},
        {Lines({L"a", L"b"}), Lines({}), L"-a -b"},
        {Lines({}), Lines({}), L""},
        {Lines({L"a ", L"B"}), Lines({L"a", L"b"}), L"-a  -B +a +b"},
        {Lines({L"x", L"a", L"b"}), Lines({L"a", L"b", L"y"}), L"-x =a =b +y"},
    };
    for (const Case& c : cases) EXPECT_EQ(std::wstring(c.expected), Render(ComputeLineDiff(c.oldLines, c.newLines)));
}

TEST(LineDiff, SameScriptAsTheFullTrace) {
    // A fixed seed gives the same inputs on every run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 400; ++round) {
        // Two to six different letters make many lines repeat, so several shortest scripts often
        // exist. Equal text then means that both searches break ties the same way.
        const int alphabet = 2 + round % 5;
        std::vector<CString> a(random() % 60), b(random() % 60);
        for (auto& line : a) line = CString(static_cast<wchar_t>(L'a' + random() % alphabet));
        for (auto& line : b) line = CString(static_cast<wchar_t>(L'a' + random() % alphabet));
        // Every seventh round compares a list with itself plus one line in the middle, a long
        // match that random letters hardly ever produce.
        if (round % 7 == 0) b = a, b.insert(b.begin() + static_cast<long>(b.size() / 2), CString(L"new"));
        ASSERT_EQ(Render(ReferenceDiff(a, b)), Render(ComputeLineDiff(a, b))) << "round " << round;
    }
}

std::vector<CString> Numbered(const wchar_t* prefix, int count) {
    std::vector<CString> lines;
    for (int i = 0; i < count; ++i) lines.emplace_back(prefix + std::to_wstring(i));
    return lines;
}

size_t Count(const std::vector<DiffLine>& diff, DiffOp op) {
    size_t n = 0;
    for (const auto& line : diff) n += line.op == op ? 1 : 0;
    return n;
}

TEST(LineDiff, SizeLimitSwitchesToRemoveAllAddAll) {
    const std::vector<CString> oldLines = Numbered(L"line ", 10000);
    std::vector<CString> newLines = oldLines;
    newLines.push_back(L"extra");
    const std::vector<DiffLine> cheap = ComputeLineDiff(oldLines, newLines);  // 20001 lines together
    // 10000 removals followed by 10001 additions. Nothing is matched, although the first 10000
    // lines are the same on both sides, so index 9999 is the last removal and index 10000 the
    // first addition.
    ASSERT_EQ(20001u, cheap.size());
    EXPECT_EQ(10000u, Count(cheap, DiffOp::Removed));
    EXPECT_EQ(DiffOp::Removed, cheap[9999].op);
    EXPECT_EQ(DiffOp::Added, cheap[10000].op);
    EXPECT_EQ(CString(L"line 0"), cheap[10000].text);

    // Back to 10000 lines on each side. The limit applies to the sum, and 20000 is still within
    // it.
    newLines.pop_back();
    newLines[5000] = L"changed";
    const std::vector<DiffLine> diffed = ComputeLineDiff(oldLines, newLines);  // 20000: searched
    EXPECT_EQ(9999u, Count(diffed, DiffOp::Equal));
    EXPECT_EQ(CString(L"line 5000"), diffed[5000].text);
    EXPECT_EQ(DiffOp::Removed, diffed[5000].op);
    EXPECT_EQ(DiffOp::Added, diffed[5001].op);
}

// Nothing in common at the size limit: the search runs all 20000 steps. A full trace would
// need about 3 GB; the result must come with bounded memory and keep each side in order.
TEST(LineDiff, WorstCaseAtTheLimitCompletes) {
    const std::vector<CString> oldLines = Numbered(L"old ", 10000);
    const std::vector<CString> newLines = Numbered(L"new ", 10000);
    const std::vector<DiffLine> diff = ComputeLineDiff(oldLines, newLines);
    ASSERT_EQ(20000u, diff.size());
    // One cursor per side. Each line must be the next unused one of its side, and the final counts
    // show that none was dropped, however removals and additions are mixed.
    size_t nextOld = 0, nextNew = 0;
    for (const DiffLine& line : diff) {
        ASSERT_NE(DiffOp::Equal, line.op);
        if (line.op == DiffOp::Removed) ASSERT_EQ(oldLines[nextOld++], line.text);
        else ASSERT_EQ(newLines[nextNew++], line.text);
    }
    EXPECT_EQ(10000u, nextOld);
    EXPECT_EQ(10000u, nextNew);
}

}  // namespace
