/*
 * Turns a plan's include and exclude texts into pattern lists and tests paths against them.
 * Patterns are brought to match form once, when parsed; each path or name is brought to it on
 * every test, so the matcher can compare characters exactly. A file needs an include match and no
 * exclude match, while folders are tested against the excludes alone. The size cap is only stored
 * here, for the scan to apply.
 */
#include "engine/ScanFilter.h"

#include "engine/BackupPlan.h"
#include "engine/Paths.h"

PatternList ParsePatternList(const CString& text) {
    CString work(text);
    work.Replace(L"\r\n", L";");
    for (const wchar_t separator : {L'\r', L'\n', L'\t', L','}) work.Replace(separator, L';');

    PatternList patterns;
    const std::wstring& s = work.Str();
    size_t start = 0;
    for (;;) {
        const size_t end = s.find(L';', start);
        CString piece(s.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        piece.Trim();
        if (!piece.IsEmpty()) patterns.push_back(ToMatchText(piece));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return patterns;
}

CString ToMatchText(const CString& text) {
    std::wstring s = text.Str();
    for (wchar_t& ch : s) {
        // Only ASCII letters are folded, so "Ä" and "ä" stay different.
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
        else if (ch == L'/') ch = L'\\';
    }
    return CString(std::move(s));
}

namespace {

bool MatchFrom(const wchar_t* text, const wchar_t* pattern) {
    while (*pattern) {
        if (*pattern == L'*') {
            while (*pattern == L'*') ++pattern;
            if (!*pattern) return true;
            // Tries the rest of the pattern at each position: for "*.txt" on "a.b.txt", ".txt"
            // fails at the first dot and matches at the second.
            for (; *text; ++text) {
                if (MatchFrom(text, pattern)) return true;
            }
            // The rest begins with something other than a star, so it needs at least one more
            // character.
            return false;
        }
        if (!*text) return false;
        if (*pattern != L'?' && *pattern != *text) return false;
        ++pattern;
        ++text;
    }
    return *text == 0;
}

}  // namespace

bool WildcardMatch(const CString& text, const CString& pattern) {
    // "*.*" means "every file", also names without a dot.
    if (pattern == L"*.*") return true;
    return MatchFrom(text.GetString(), pattern.GetString());
}

bool MatchesAnyPattern(const CString& relativePath, const CString& fileName, const PatternList& patterns) {
    if (patterns.empty()) return false;
    const CString path = ToMatchText(relativePath);
    const CString name = ToMatchText(fileName);
    for (const CString& pattern : patterns) {
        // A path pattern must cover the whole relative path: "build\*" matches "build\a\b.txt" but
        // not "src\build\a.txt".
        const bool isPathPattern = pattern.Find(L'\\') >= 0 || pattern.Find(L'/') >= 0;
        if (WildcardMatch(isPathPattern ? path : name, pattern)) return true;
    }
    return false;
}

ScanFilter::ScanFilter(const BackupPlan& plan)
    : includePatterns(ParsePatternList(plan.includePatterns)),
      excludePatterns(ParsePatternList(plan.excludePatterns)),
      sizeCapEnabled(plan.skipLargeFilesEnabled && plan.skipLargeFilesThresholdBytes != 0),
      sizeCapBytes(static_cast<uint64_t>(plan.skipLargeFilesThresholdBytes)) {
    // An empty list matches nothing, so without this default no file would be admitted.
    if (includePatterns.empty()) includePatterns.push_back(CString(L"*.*"));
}

ScanFilter::~ScanFilter() = default;

bool ScanFilter::AdmitsFile(const CString& relativePath, const CString& fileName) const {
    return MatchesAnyPattern(relativePath, fileName, includePatterns) &&
           !MatchesAnyPattern(relativePath, fileName, excludePatterns);
}

bool ScanFilter::ExcludesFolder(const CString& relativePath, const CString& folderName) const {
    return MatchesAnyPattern(relativePath, folderName, excludePatterns);
}

// Judges the given path alone, not its parent folders, and ignores the size cap.
bool BackupPlan::IsPathIncluded(const CString& relativePath, bool isDirectory) const {
    const CString fileName = GetLeafName(relativePath);
    const ScanFilter filter(*this);
    if (!isDirectory && !MatchesAnyPattern(relativePath, fileName, filter.includePatterns)) return false;
    return !MatchesAnyPattern(relativePath, fileName, filter.excludePatterns);
}
