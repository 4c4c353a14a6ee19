/*
 * Checks how pattern text becomes a list, how paths are matched against it, and how a backup plan
 * turns its settings into a ScanFilter. The tables feed ParsePatternList straight into
 * MatchesAnyPattern, while the later tests go through BackupPlan. Nothing here touches the disk;
 * paths are plain strings.
 */
#include <gtest/gtest.h>

#include "engine/BackupPlan.h"
#include "engine/ScanFilter.h"

namespace {

TEST(PatternList, ParsingSplitsTrimsAndLowers) {
    struct Case {
        const wchar_t* text;
        std::vector<CString> expected;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L";;,\t\r\n\r;", {}},
        {L"*.TXT;  Docs/*.md,\r\nbuild", {L"*.txt", L"docs\\*.md", L"build"}},
        {L" a ;a", {L"a", L"a"}},  // duplicates kept in order
        {L"\u00C4*.Log", {L"\u00C4*.log"}},  // only A-Z folded
    };
    for (const Case& c : cases) {
        // The pointer difference gives the index of the failing row.
        EXPECT_EQ(c.expected, ParsePatternList(c.text)) << "case #" << (&c - cases);
    }
}

// "*.*" also matches names without a dot, but "readme.*" still needs one.
TEST(PatternList, MatchingTable) {
    struct Case {
        const wchar_t* relativePath;
        const wchar_t* patterns;
        bool expected;
    } cases[] = {
        {L"a\\NOTES.TXT", L"*.txt", true},
        {L"notes.txt.bak", L"*.txt", false},
        {L"a", L"a*", true},
        {L"", L"?", false},
        {L"anything.at.all", L"*", true},
        {L"Makefile", L"*.*", true},
        {L"x.y", L"*.*", true},
        {L"readme", L"readme.*", false},
        {L"readme.md", L"readme.*", true},
        {L"docs\\a.md", L"docs\\*.md", true},
        {L"docs\\sub\\deep\\a.md", L"docs/*.md", true},  // "*" crosses folder levels
        {L"src\\docs\\a.md", L"docs\\*.md", false},      // path patterns are anchored at the root
        {L"src\\deep\\x.tmp", L"*.tmp", true},           // name patterns apply at every depth
        {L"\u00C4rger.txt", L"\u00E4rger.txt", false},   // letters outside A-Z compared as they are
        {L"\u00C4rger.txt", L"\u00C4RGER.TXT", true},
        {L"b.cpp", L"*.h; *.cpp", true},
        {L"b.c", L"", false},
    };
    for (const Case& c : cases) {
        const CString path(c.relativePath);
        const int slash = path.ReverseFind(L'\\');
        // Passes the last path part separately, since patterns without a backslash are tested
        // against the name alone.
        const CString name = slash >= 0 ? path.Mid(slash + 1) : path;
        EXPECT_EQ(c.expected, MatchesAnyPattern(path, name, ParsePatternList(c.patterns)))
            << "path #" << (&c - cases);
    }
}

TEST(ScanFilter, DefaultsAndSizeCap) {
    BackupPlan plan;
    // Holds no pattern once parsed, so the filter falls back to "*.*".
    plan.includePatterns = L" ; ";
    plan.excludePatterns = L"";
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 0;
    ScanFilter filter(plan);
    EXPECT_EQ(std::vector<CString>{L"*.*"}, filter.includePatterns);
    EXPECT_TRUE(filter.excludePatterns.empty());
    EXPECT_FALSE(filter.sizeCapEnabled);  // a cap of 0 is no cap

    plan.skipLargeFilesThresholdBytes = 10;
    EXPECT_TRUE(ScanFilter(plan).sizeCapEnabled);
    plan.skipLargeFilesEnabled = false;
    ScanFilter off(plan);
    EXPECT_FALSE(off.sizeCapEnabled);
    // The threshold is kept even while the cap is off, so sizeCapEnabled has to be checked first.
    EXPECT_EQ(10u, off.sizeCapBytes);
}

// A folder passes even if its name fails the include patterns, as "*.txt" would otherwise hide
// sub\a.TXT along with its folder. Exclude patterns do apply to folders.
TEST(ScanFilter, IsPathIncludedSkipsIncludeTestForFolders) {
    BackupPlan plan;
    plan.includePatterns = L"*.txt";
    EXPECT_TRUE(plan.IsPathIncluded(L"sub\\folder", true));
    EXPECT_FALSE(plan.IsPathIncluded(L"sub\\folder", false));
    EXPECT_TRUE(plan.IsPathIncluded(L"sub\\a.TXT", false));
    plan.excludePatterns = L"folder";
    EXPECT_FALSE(plan.IsPathIncluded(L"sub\\folder", true));
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 1;
    EXPECT_TRUE(plan.IsPathIncluded(L"sub\\big.txt", false));  // no size cap here
}

}  // namespace
