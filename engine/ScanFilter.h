// Include and exclude patterns and the size cap that decide which files a scan admits.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/FwString.h"

struct BackupPlan;

// Patterns in match form: A-Z lowered, "/" turned into "\".
using PatternList = std::vector<CString>;

// Splits at ";", ",", tabs and line breaks; trims and drops empty pieces.
PatternList ParsePatternList(const CString& text);
CString ToMatchText(const CString& text);
// Whole-string match; "*" and "?" also match "\". Both arguments are in match form.
bool WildcardMatch(const CString& text, const CString& pattern);
// Patterns holding a separator match the relative path, the others the file name.
bool MatchesAnyPattern(const CString& relativePath, const CString& fileName, const PatternList& patterns);

struct ScanFilter {
    PatternList includePatterns;  // never empty: "*.*" when the text yields none
    PatternList excludePatterns;
    bool sizeCapEnabled = false;
    uint64_t sizeCapBytes = 0;

    explicit ScanFilter(const BackupPlan& plan);
    ~ScanFilter();

    // A file must match an include pattern and no exclude pattern (the size cap aside).
    bool AdmitsFile(const CString& relativePath, const CString& fileName) const;
    bool ExcludesFolder(const CString& relativePath, const CString& folderName) const;
};
