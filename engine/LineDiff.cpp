#include "engine/LineDiff.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

// Myers' greedy forward search over line numbers (equal lines share a number). The
// backward pass needs the V array as it stood at the start of every step D; keeping all
// of them takes D x (N + M) integers, gigabytes near the size limit. Instead only every
// S-th state is kept and the states of one block of S steps are recomputed when the
// backward pass reaches that block: the same script for about twice the search time.
// A state is kept as its band: the D values of V[-D+1], V[-D+3] ... V[D-1], the only
// ones step D reads.
class GreedySearch {
public:
    GreedySearch(const std::vector<int>& a, const std::vector<int>& b)
        : m_a(a), m_b(b), m_n(static_cast<int>(a.size())), m_m(static_cast<int>(b.size())), m_max(m_n + m_m),
          m_offset(m_max + 1), m_v(static_cast<size_t>(2 * m_max + 3), 0) {}

    // Runs step D; true when (N, M) is reached.
    bool Step(int d) {
        for (int k = -d; k <= d; k += 2) {
            int x;
            if (k == -d || (k != d && V(k - 1) < V(k + 1))) {
                x = V(k + 1);
            } else {
                x = V(k - 1) + 1;
            }
            int y = x - k;
            while (x < m_n && y < m_m && m_a[static_cast<size_t>(x)] == m_b[static_cast<size_t>(y)]) {
                ++x;
                ++y;
            }
            V(k) = x;
            if (x >= m_n && y >= m_m) return true;
        }
        return false;
    }

    void SaveBand(int d, std::vector<int>& band) const {
        band.resize(static_cast<size_t>(d));
        for (int i = 0; i < d; ++i) band[static_cast<size_t>(i)] = m_v[static_cast<size_t>(m_offset - d + 1 + 2 * i)];
    }

    void LoadBand(int d, const std::vector<int>& band) {
        std::fill(m_v.begin(), m_v.end(), 0);
        for (int i = 0; i < d; ++i) m_v[static_cast<size_t>(m_offset - d + 1 + 2 * i)] = band[static_cast<size_t>(i)];
    }

    int Max() const { return m_max; }

private:
    int& V(int k) { return m_v[static_cast<size_t>(m_offset + k)]; }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    int m_n;
    int m_m;
    int m_max;
    int m_offset;
    std::vector<int> m_v;
};

// V[k] of the state at the start of step D, read from its band.
int BandValue(const std::vector<int>& band, int d, int k) { return band[static_cast<size_t>((k + d - 1) / 2)]; }

// Numbers the lines so that the search compares integers.
void NumberLines(const std::vector<CString>& oldLines, const std::vector<CString>& newLines, std::vector<int>& a,
                 std::vector<int>& b) {
    std::unordered_map<std::wstring, int> numbers;
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = numbers.emplace(oldLines[i].Str(), static_cast<int>(numbers.size())).first->second;
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = numbers.emplace(newLines[i].Str(), static_cast<int>(numbers.size())).first->second;
}

// Runs the search to its end, keeping the state at the start of every blockSize-th step;
// returns the step that reached the end.
int SearchForward(GreedySearch& search, int blockSize, std::vector<std::vector<int>>& checkpoints) {
    const int max = search.Max();
    for (int d = 0; d <= max; ++d) {
        if (d % blockSize == 0) {
            checkpoints.emplace_back();
            search.SaveBand(d, checkpoints.back());
        }
        if (search.Step(d)) return d;
    }
    throw std::logic_error("line diff search did not reach the end");
}

// Walks back from the end through the steps, block by block from the newest checkpoint,
// appending the script to result last line first.
void AppendScriptBackwards(GreedySearch& search, int lastStep, int blockSize,
                           std::vector<std::vector<int>>& checkpoints, const std::vector<CString>& oldLines,
                           const std::vector<CString>& newLines, std::vector<DiffLine>& result) {
    int x = static_cast<int>(oldLines.size());
    int y = static_cast<int>(newLines.size());
    std::vector<std::vector<int>> block;
    for (int c = lastStep / blockSize; c >= 0; --c) {
        const int first = c * blockSize;
        const int last = std::min(lastStep, first + blockSize - 1);
        if (last < 1) break;
        block.assign(static_cast<size_t>(last - first + 1), std::vector<int>());
        block[0] = checkpoints[static_cast<size_t>(c)];
        search.LoadBand(first, block[0]);
        for (int d = first; d < last; ++d) {
            search.Step(d);
            search.SaveBand(d + 1, block[static_cast<size_t>(d + 1 - first)]);
        }
        for (int d = last; d >= std::max(first, 1); --d) {
            const std::vector<int>& band = block[static_cast<size_t>(d - first)];
            const int k = x - y;
            const bool down = k == -d || (k != d && BandValue(band, d, k - 1) < BandValue(band, d, k + 1));
            const int prevK = down ? k + 1 : k - 1;
            const int prevX = BandValue(band, d, prevK);
            const int prevY = prevX - prevK;
            while (x > prevX && y > prevY) {
                result.push_back(DiffLine{DiffOp::Equal, oldLines[static_cast<size_t>(x - 1)]});
                --x;
                --y;
            }
            if (x == prevX) {
                result.push_back(DiffLine{DiffOp::Added, newLines[static_cast<size_t>(y - 1)]});
                --y;
            } else {
                result.push_back(DiffLine{DiffOp::Removed, oldLines[static_cast<size_t>(x - 1)]});
                --x;
            }
        }
        block.clear();
        checkpoints.pop_back();
    }
    while (x > 0 && y > 0) {
        result.push_back(DiffLine{DiffOp::Equal, oldLines[static_cast<size_t>(x - 1)]});
        --x;
        --y;
    }
    while (x > 0) {
        result.push_back(DiffLine{DiffOp::Removed, oldLines[static_cast<size_t>(x - 1)]});
        --x;
    }
    while (y > 0) {
        result.push_back(DiffLine{DiffOp::Added, newLines[static_cast<size_t>(y - 1)]});
        --y;
    }
}

}  // namespace

std::vector<DiffLine> ComputeLineDiff(const std::vector<CString>& oldLines, const std::vector<CString>& newLines) {
    std::vector<DiffLine> result;
    const size_t n = oldLines.size();
    const size_t m = newLines.size();
    if (n == 0 && m == 0) return result;
    if (n == 0 || m == 0 || n + m > kLineDiffMaxLines) {
        result.reserve(n + m);
        for (const CString& line : oldLines) result.push_back(DiffLine{DiffOp::Removed, line});
        for (const CString& line : newLines) result.push_back(DiffLine{DiffOp::Added, line});
        return result;
    }

    std::vector<int> a(n);
    std::vector<int> b(m);
    NumberLines(oldLines, newLines, a, b);

    GreedySearch search(a, b);
    const int max = search.Max();
    const int blockSize = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(max) + 1.0))));
    std::vector<std::vector<int>> checkpoints;  // state at the start of step c * blockSize
    const int lastStep = SearchForward(search, blockSize, checkpoints);

    result.reserve(n + m);
    AppendScriptBackwards(search, lastStep, blockSize, checkpoints, oldLines, newLines, result);
    std::reverse(result.begin(), result.end());
    return result;
}
