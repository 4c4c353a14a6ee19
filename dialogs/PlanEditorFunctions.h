// The plan editor's free functions: the skip-large-files size as text and bytes, the
// ";"-separated pattern lists, the free space of a destination and its wording, and the
// editor's folder list as a plan's watched roots. No state, no windows.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

// Sizes: "100" (megabytes), "1.5 GB", "2 kib", "512 bytes". False with a sentence in error.
// Sizes of 2^63 bytes or more are refused: the plan stores the cap as a signed 64-bit value.
bool ParseSizeText(const CString& text, uint64_t& bytes, CString& error);
// Megabytes with at most two decimals and no trailing zeros ("1.5", "100"); 0 gives "".
CString FormatMegabytes(uint64_t bytes);
// The size cap that the editor's OK stores. While the size text is the one the editor was
// opened with (storedText, shown for storedBytes), the stored bytes stay as they are: the
// shown text is rounded to two decimals of a megabyte and would not parse back to them.
bool ResolveSizeCap(const CString& text, const CString& storedText, uint64_t storedBytes, uint64_t& bytes,
                    CString& error);

// Pattern lists.
// CR LF, CR, TAB and "," become separators; each run of separators becomes one ";";
// separators and blanks at both ends go. Blanks inside the list stay.
CString NormalizePatternList(const CString& text);
// Normalized, each item trimmed, empty items dropped, joined with ";".
CString CleanPatternList(const CString& text);
// Appends the normalized, trimmed, non-empty items of text to list.
void SplitPatternList(const CString& text, std::vector<CString>& list);
// current's items then preset's, each kept once (letter case ignored); "*.*" is dropped from
// an exclude list always, from an include list when other items are left beside it.
CString MergePatternLists(const CString& current, const CString& preset, bool isExcludeList);
// Removes blanks and ";" at both ends.
void TrimPatternSeparators(CString& text);

// Free bytes available to the caller on the drive of path, trying the path's parents when
// it does not exist yet, then its drive root; 0 when nothing can be read.
uint64_t GetFreeDiskSpace(const CString& path);
// The question OK asks before a destination with less than 6 GiB free (0: unknown, none
// asked); empty when no question is due.
CString FormatLowSpaceQuestion(uint64_t freeBytes);
// The one system call behind GetFreeDiskSpace (GetDiskFreeSpaceExW); tests answer it
// themselves to stand for drives of any size. Null restores the real call.
using DiskFreeSpaceQuery = bool (*)(const CString& path, uint64_t& freeBytes);
void SetDiskFreeSpaceQuery(DiskFreeSpaceQuery query);
// "Free: ---", "Free: 512 KB", "Free: 12 MB", "Free: 5 GB", "Free: 1.5 TB".
CString FormatFreeSpaceText(uint64_t bytes);

// Watched roots of a new plan: ids "root-01", "root-02", ... by position; display names the
// folder's leaf name ("Root <n>" when it has none); one recursive flag for all.
std::vector<WatchedRoot> BuildWatchedRoots(const std::vector<CString>& folders, bool includeSubfolders);
// Watched roots of an edited plan. Snapshots name their items by root id, so a root whose
// folder stays in the list (compared without letter case) keeps its id and display name; a
// new folder gets a number above every id in use by current or named in takenIds (ids
// that older snapshots still use), so no restore can put one root's files into another's
// folder. A kept root keeps its own recursive flag unless subfoldersChanged says the user
// changed the "Include subfolders" choice; then, as for new folders, includeSubfolders holds.
std::vector<WatchedRoot> RebuildWatchedRoots(const std::vector<WatchedRoot>& current,
                                             const std::vector<CString>& folders, bool includeSubfolders,
                                             bool subfoldersChanged, const std::set<CString>& takenIds = {});
