/*
 * Turns the plan editor's text fields and folder list into the values a plan stores, and stored
 * values back into text. Typed sizes go through ParseSizeText, with ResolveSizeCap in front of it
 * to keep an untouched stored value exact. Pattern lists pass through NormalizePatternList before
 * they are split, cleaned or merged, so the later steps deal with ";" as the one separator. Free
 * space is read through a replaceable function pointer, the only shared state here. Rebuilding the
 * watched roots first finds the highest root number in use and then numbers new folders from
 * there.
 */
#include "dialogs/PlanEditorFunctions.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "engine/Paths.h"

namespace {

// Units are powers of 1024, so "KB" and "KIB" mean the same: 1 KB is 1024 bytes and 1 MB is
// 1048576.
constexpr uint64_t kKilobyte = 1024ULL;
constexpr uint64_t kMegabyte = 1048576ULL;
constexpr uint64_t kGigabyte = 1073741824ULL;
constexpr uint64_t kTerabyte = 1099511627776ULL;
// 2^63: the first byte count that the plan's signed cap cannot hold.
constexpr double kSizeLimit = 9223372036854775808.0;

struct SizeUnit {
    const wchar_t* name;
    uint64_t multiplier;
};

// The empty name is what makes a bare number megabytes: "100" leaves no unit text, matches the
// first entry and gives 104857600 bytes.
const SizeUnit kSizeUnits[] = {
    {L"", kMegabyte},  {L"M", kMegabyte},  {L"MB", kMegabyte},  {L"MIB", kMegabyte}, {L"B", 1},
    {L"BYTE", 1},      {L"BYTES", 1},      {L"K", kKilobyte},   {L"KB", kKilobyte},  {L"KIB", kKilobyte},
    {L"G", kGigabyte}, {L"GB", kGigabyte}, {L"GIB", kGigabyte}, {L"T", kTerabyte},   {L"TB", kTerabyte},
    {L"TIB", kTerabyte},
};

// Accepts the ten ASCII digits only, which RootNumber relies on when it subtracts L'0'.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The items of a normalized list, trimmed, empty ones dropped.
std::vector<CString> SplitNormalized(const CString& normalized) {
    std::vector<CString> items;
    CString item;
    // Ends the current item and clears it for the next one; an item that is blank after trimming
    // is not stored.
    auto flush = [&]() {
        item.Trim();
        if (!item.IsEmpty()) items.push_back(item);
        item.Empty();
    };
    for (int i = 0; i < normalized.GetLength(); ++i) {
        if (normalized[i] == L';') flush();
        else item += normalized[i];
    }
    // The last item has no ";" behind it, so it must be flushed here or it would be lost.
    flush();
    return items;
}

CString JoinItems(const std::vector<CString>& items) {
    CString joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += L';';
        joined += items[i];
    }
    return joined;
}

// The n of "root-<n>"; 0 for any other id.
unsigned RootNumber(const CString& id) {
    // "root-" is five characters long, so a shorter id than six has no digit to read.
    if (id.GetLength() < 6 || id.Left(5) != L"root-") return 0;
    unsigned value = 0;
    for (int i = 5; i < id.GetLength(); ++i) {
        // The limit is tested before the multiplication: the largest value let through is
        // 100000000, which becomes at most 1000000009 and still fits in 32 bits. One character
        // that is no digit makes the whole id count as 0, as in "root-7a".
        if (!IsDigit(id[i]) || value > 100000000u) return 0;
        value = value * 10 + static_cast<unsigned>(id[i] - L'0');
    }
    return value;
}

// The id is padded to two digits at least: 7 gives "root-07", 123 gives "root-123". A path without
// a leaf name is shown as "Root 7" instead.
WatchedRoot MakeRoot(unsigned number, const CString& path, bool recursive) {
    WatchedRoot root;
    root.id.Format(L"root-%02u", number);
    root.displayName = GetLeafName(path);
    if (root.displayName.IsEmpty()) root.displayName.Format(L"Root %u", number);
    root.path = path;
    root.recursive = recursive;
    return root;
}

}  // namespace

// ---- Sizes ----------------------------------------------------------------------------------

bool ParseSizeText(const CString& input, uint64_t& bytes, CString& error) {
    // Set before any check, so a refused text leaves 0 in bytes. On success error is not touched.
    bytes = 0;
    CString text = input;
    text.Trim();
    if (text.IsEmpty()) {
        error = L"Enter a size (e.g. 100, 1.5 GB) or uncheck the option.";
        return false;
    }
    // Finds the end of the leading number: digits with at most one dot. "1.5 GB" stops at the
    // blank; "1.5.2" stops at the second dot and leaves ".2" to be refused as a unit; "-5" stops
    // at once without a digit.
    int end = 0;
    bool sawDot = false;
    bool sawDigit = false;
    for (; end < text.GetLength(); ++end) {
        const wchar_t c = text[end];
        if (IsDigit(c)) {
            sawDigit = true;
        } else if (c == L'.' && !sawDot) {
            sawDot = true;
        } else {
            break;
        }
    }
    if (!sawDigit) {
        error = L"Size must start with a number (e.g. 100, 1.5 GB).";
        return false;
    }
    // Only the scanned run is converted, so wcstod never sees an exponent or a hexadecimal prefix:
    // "1e3" is the number 1 with the unknown unit "e3", not 1000.
    const CString run = text.Left(end);
    const double number = std::wcstod(run.GetString(), nullptr);
    CString unit = text.Mid(end);
    unit.Trim();
    if (!(number > 0)) {
        error = L"Size must be greater than zero.";
        return false;
    }
    const SizeUnit* found = nullptr;
    for (const SizeUnit& candidate : kSizeUnits) {
        if (unit.CompareNoCase(candidate.name) == 0) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        error.Format(L"Unknown size unit '%s'. Use B, KB, MB, GB, or TB (or no unit for MB).", unit.GetString());
        return false;
    }
    // "1.5 GB" gives 1.5 * 1073741824 = 1610612736. A digit run too long for a double becomes
    // infinity and is caught by the upper limit below.
    const double product = static_cast<double>(found->multiplier) * number;
    if (!(product > 0)) {
        error = L"Size must be greater than zero.";
        return false;
    }
    // Must come before the cast, because converting a double outside the integer's range is
    // undefined. 8388608 TB is 2^23 * 2^40 = 2^63. Below the limit, a fraction of a byte such as
    // "0.2 B" becomes 1, not 0.
    if (product >= kSizeLimit) {
        error = L"Size must be less than 8388608 TB.";
        return false;
    }
    // The default rounding mode rounds ties to even.
    bytes = product < 1 ? 1 : static_cast<uint64_t>(std::nearbyint(product));
    return true;
}

// Zeros go before the dot, so the dot shields the whole part: "100.00" becomes "100." and then
// "100". A size under about 0.005 MB comes out as "0", which ParseSizeText would refuse.
CString FormatMegabytes(uint64_t bytes) {
    if (bytes == 0) return CString();
    CString text = FormatString(L"%.2f", static_cast<double>(bytes) / static_cast<double>(kMegabyte));
    text.TrimRight(L'0');
    text.TrimRight(L'.');
    return text;
}

bool ResolveSizeCap(const CString& text, const CString& storedText, uint64_t storedBytes, uint64_t& bytes,
                    CString& error) {
    CString typed = text, shown = storedText;
    typed.Trim();
    shown.Trim();
    // 1000000 bytes are shown as "0.95", which would parse to 996147, so an unchanged text returns
    // the stored number. With nothing stored the text is parsed, and an empty one is refused
    // there.
    if (storedBytes > 0 && typed == shown) {
        bytes = storedBytes;
        return true;
    }
    return ParseSizeText(text, bytes, error);
}

// ---- Pattern lists --------------------------------------------------------------------------

void TrimPatternSeparators(CString& text) { text.Trim(L" \t;"); }

// Works in one pass after folding the separators into line feeds and ";". A run only sets a flag,
// and its ";" is written when the next ordinary character arrives, so ",*.tmp,,*.bak;" becomes
// "*.tmp;*.bak" with nothing at either end.
CString NormalizePatternList(const CString& input) {
    CString text = input;
    text.Replace(L"\r\n", L"\n");
    text.Replace(L'\r', L'\n');
    text.Replace(L'\t', L';');
    text.Replace(L',', L';');
    CString result;
    bool inSeparators = false;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n' || c == L';') {
            inSeparators = true;
            continue;
        }
        if (inSeparators && !result.IsEmpty()) result += L';';
        inSeparators = false;
        result += c;
    }
    TrimPatternSeparators(result);
    return result;
}

// Splitting removes what normalizing leaves: a blank between two separators counts as an ordinary
// character, so "a; ;b" is still three items until the blank one is dropped here.
CString CleanPatternList(const CString& text) { return JoinItems(SplitNormalized(NormalizePatternList(text))); }

void SplitPatternList(const CString& text, std::vector<CString>& list) {
    for (CString& item : SplitNormalized(NormalizePatternList(text))) list.push_back(std::move(item));
}

// Current items come first, so their spelling wins: "*.TMP" in current beats "*.tmp" in preset.
CString MergePatternLists(const CString& current, const CString& preset, bool isExcludeList) {
    std::vector<CString> items;
    SplitPatternList(current, items);
    SplitPatternList(preset, items);
    std::vector<CString> kept;
    for (const CString& item : items) {
        bool seen = false;
        for (const CString& earlier : kept) {
            if (earlier.CompareNoCase(item) == 0) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(item);
    }
    // Counted after duplicates are gone: an include list of "*.*" merged with "*.*" is one item
    // and stays, where counting earlier would have emptied it.
    if (isExcludeList || kept.size() >= 2) {
        std::vector<CString> without;
        for (const CString& item : kept) {
            if (item != L"*.*") without.push_back(item);
        }
        kept = std::move(without);
    }
    return JoinItems(kept);
}

// ---- Free space -----------------------------------------------------------------------------

namespace {

// Asks for the bytes available to the caller, which a disk quota can make smaller than the drive's
// free total.
bool QueryDiskFreeSpace(const CString& path, uint64_t& freeBytes) {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(path.GetString(), &available, nullptr, nullptr)) return false;
    freeBytes = available.QuadPart;
    return true;
}

// Holds a callable function at all times, since GetFreeDiskSpace calls it without a null test.
DiskFreeSpaceQuery g_diskFreeSpaceQuery = &QueryDiskFreeSpace;

}  // namespace

void SetDiskFreeSpaceQuery(DiskFreeSpaceQuery query) { g_diskFreeSpaceQuery = query ? query : &QueryDiskFreeSpace; }

// For "D:\Backups\New" it asks for that path, then "D:\Backups", then "D:", and stops at the first
// answer.
uint64_t GetFreeDiskSpace(const CString& path) {
    if (path.IsEmpty()) return 0;
    uint64_t freeBytes = 0;
    CString candidate = path;
    while (!candidate.IsEmpty()) {
        if (g_diskFreeSpaceQuery(candidate, freeBytes)) return freeBytes;
        const int cut = candidate.ReverseFind(L'\\');
        // Covers both no backslash left (-1) and one at the very start (0), where cutting would
        // leave an empty path.
        if (cut <= 0) break;
        // Nothing but backslashes before it (the "\\server" of a share): asking for "\"
        // would answer with the free space of the current drive, not of the destination's.
        CString rest = candidate.Left(cut);
        rest.TrimLeft(L'\\');
        if (rest.IsEmpty()) break;
        candidate = candidate.Left(cut);
    }
    if (path.GetLength() > 2 && path[1] == L':') {
        if (g_diskFreeSpaceQuery(FormatString(L"%c:\\", path[0]), freeBytes)) return freeBytes;
    }
    return 0;
}

CString FormatLowSpaceQuestion(uint64_t freeBytes) {
    // Exactly 6 GiB raises no question. Turning away 0 also keeps "---" out of the sentence built
    // below.
    if (freeBytes == 0 || freeBytes >= 6 * kGigabyte) return CString();
    const CString amount = FormatFreeSpaceText(freeBytes).Mid(6);  // without "Free: "
    return FormatString(L"The destination drive only has %s.\n\nSnapshots can fill that quickly. The initial baseline "
                        L"alone often runs into multiple GB. Continue anyway?",
                        amount.GetString());
}

// KB, MB and GB are cut down to whole units by the shift, so 1.9 GB reads "1 GB"; only TB has a
// decimal. FormatLowSpaceQuestion cuts off the first six characters, so the prefix must keep that
// length.
CString FormatFreeSpaceText(uint64_t bytes) {
    if (bytes == 0) return L"Free: ---";
    if (bytes < kMegabyte) return FormatString(L"Free: %llu KB", static_cast<unsigned long long>(bytes >> 10));
    if (bytes < kGigabyte) return FormatString(L"Free: %llu MB", static_cast<unsigned long long>(bytes >> 20));
    if (bytes < kTerabyte) return FormatString(L"Free: %llu GB", static_cast<unsigned long long>(bytes >> 30));
    return FormatString(L"Free: %.1f TB", static_cast<double>(bytes) / static_cast<double>(kTerabyte));
}

// ---- Watched roots --------------------------------------------------------------------------

std::vector<WatchedRoot> BuildWatchedRoots(const std::vector<CString>& folders, bool includeSubfolders) {
    std::vector<WatchedRoot> roots;
    unsigned number = 0;
    for (const CString& folder : folders) roots.push_back(MakeRoot(++number, folder, includeSubfolders));
    return roots;
}

std::vector<WatchedRoot> RebuildWatchedRoots(const std::vector<WatchedRoot>& current,
                                             const std::vector<CString>& folders, bool includeSubfolders,
                                             bool subfoldersChanged, const std::set<CString>& takenIds) {
    // Roots about to leave the list count too, so their numbers are not given out again in this
    // call. With "root-03" in current and "root-05" in takenIds, the first new folder becomes
    // "root-06".
    unsigned highest = 0;
    for (const WatchedRoot& root : current) highest = (std::max)(highest, RootNumber(root.id));
    for (const CString& id : takenIds) highest = (std::max)(highest, RootNumber(id));

    // Lets each current root be matched once: a folder listed twice cannot produce two roots with
    // the same id.
    std::vector<bool> used(current.size(), false);
    std::vector<WatchedRoot> roots;
    for (const CString& folder : folders) {
        size_t match = current.size();
        for (size_t i = 0; i < current.size(); ++i) {
            if (!used[i] && current[i].path.CompareNoCase(folder) == 0) {
                match = i;
                break;
            }
        }
        if (match == current.size()) {
            roots.push_back(MakeRoot(++highest, folder, includeSubfolders));
            continue;
        }
        used[match] = true;
        // Starting from a copy keeps the id and display name; the path takes the spelling of the
        // new list, which may differ in letter case.
        WatchedRoot kept = current[match];
        kept.path = folder;
        if (subfoldersChanged) kept.recursive = includeSubfolders;
        roots.push_back(kept);
    }
    return roots;
}
