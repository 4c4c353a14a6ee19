// Diff preparation: everything the diff window shows for one file of the browsed snapshot,
// against the file on disk now or against the same file in the next older snapshot.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"
#include "engine/LineDiff.h"
#include "framework/FwString.h"

enum class DiffMode : int {
    None = -1,
    CurrentDisk = 0,
    PreviousSnapshot = 1,
};

struct DiffData {
    bool valid = false;
    DiffMode mode = DiffMode::None;
    CString title;
    CString compareLine;
    CString pathsText;
    CString note;
    std::vector<DiffLine> lines;

    // Appends " - " (unless compareLine is empty) and "%d added, %d removed".
    void AppendChangeCounts(const std::vector<DiffLine>& diffLines);
};

// Only text files up to this size are diffed.
constexpr unsigned long long kDiffMaxFileBytes = 2097152;

// True with the outcome in 'diff' (a note explains a diff that could not be made). False only
// when the work itself failed (memory exhausted); the caller reports that as a failed build.
bool BuildDiffData(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, DiffData& diff);

// CR LF and lone CR count as LF; a text ending in a line break ends in two empty lines.
std::vector<CString> SplitLines(const CString& text);
std::vector<DiffLine> MakeEqualDiff(const std::vector<CString>& lines);

// The entry's file on disk; empty when its root is not in the plan or its relative path is
// not safe to join under the root.
CString GetLiveFilePath(const BackupPlan& plan, const SnapshotEntry& entry);
// The object file of the entry's content; empty unless the hash is "sha256:" and 64 hex digits.
CString GetEntryObjectPath(const BackupPlan& plan, const SnapshotEntry& entry);
