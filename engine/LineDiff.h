// Line diff: a shortest edit script between two lists of lines (Myers' greedy search).
#pragma once

#include <vector>

#include "framework/FwString.h"

enum class DiffOp : int {
    Equal = 0,
    Added = 1,
    Removed = 2,
};

struct DiffLine {
    DiffOp op = DiffOp::Equal;
    CString text;  // without line break
};

// Above this many lines in both sides together no search is made.
constexpr size_t kLineDiffMaxLines = 20000;

// Every old line appears once as Equal or Removed, every new line once as Equal or Added,
// each side in its own order. May throw std::bad_alloc.
std::vector<DiffLine> ComputeLineDiff(const std::vector<CString>& oldLines, const std::vector<CString>& newLines);
