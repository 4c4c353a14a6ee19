/*
 * Turns snapshot entries, a selection and the restore options into a list of copies, folders and
 * deletions, with one error text that blocks the whole restore. Entries pass through in stages:
 * files first, which also records a folded key for each accepted one, then folders, then deletion
 * candidates, which are dropped when their key was recorded. Targets come either from the watched
 * root's own path or from a folder named after the root inside the chosen destination. That
 * destination is checked last, because the check needs the roots found to receive something.
 * Problems are collected along the way and ranked at the end.
 */
#include "app/RestorePlanning.h"

#include <windows.h>

#include <set>

#include "engine/ObjectHash.h"
#include "engine/Paths.h"
#include "engine/Scanner.h"

namespace {

// Upper case over all of Unicode, as the file system compares names.
CString FoldCase(const CString& text) {
    // LCMapStringEx fails on a source length of zero, so empty text has to leave here.
    if (text.IsEmpty()) return text;
    CString folded;
    const int length = text.GetLength();
    wchar_t* buffer = folded.GetBuffer(length);
    // The explicit source length means no terminator is written; ReleaseBuffer sets the length
    // afterwards. This mapping goes character for character, so any count other than the source
    // length is treated as a failure.
    const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.GetString(), length, buffer,
                                        length, nullptr, nullptr, 0);
    // A failed mapping leaves the string empty rather than half filled, and MakeUpper below then
    // folds the original text.
    folded.ReleaseBuffer(written == length ? length : 0);
    if (written != length) {
        folded = text;
        folded.MakeUpper();
    }
    return folded;
}

bool IsNameCharacterAllowed(wchar_t ch) {
    // The range test must come first: wcschr also finds the terminating zero of its list, and
    // control characters are refused anyway.
    return ch >= 0x20 && !wcschr(L"<>:\"/\\|?*", ch);
}

// One plain folder name from a root's display name or id; empty when nothing usable is left.
CString MakePlainFolderName(const CString& text) {
    CString name;
    // Bad characters are replaced, not dropped, so separators cannot survive: "..\.." becomes
    // ".._..", and the trimming below leaves ".._".
    for (int i = 0; i < text.GetLength(); ++i) name += IsNameCharacterAllowed(text[i]) ? text[i] : L'_';
    // Windows drops trailing dots and spaces from names; leading spaces only confuse.
    name.TrimRight(L" .");
    name.TrimLeft(L' ');
    if (name.IsEmpty()) return CString();
    // Tested after trimming, because trimming can expose a device name: "CON." becomes "CON" and
    // then "CON_".
    if (IsReservedDeviceName(name)) name += L"_";
    return IsSafeRelativePath(name) ? name : CString();
}

// Plain text comparison, case included, so both paths must already be folded and use backslashes.
// An empty folder contains nothing except an empty path.
bool IsSameOrInside(const CString& path, const CString& folder) {
    if (path == folder) return true;
    if (folder.IsEmpty() || path.GetLength() <= folder.GetLength() || path.Left(folder.GetLength()) != folder)
        return false;
    // A matching prefix must end at a separator: "c:\data2" begins with "c:\data", but the next
    // character is '2', so it is outside. A folder such as "c:\" already ends with its separator.
    return folder[folder.GetLength() - 1] == L'\\' || path[folder.GetLength()] == L'\\';
}

bool Overlaps(const CString& first, const CString& second) {
    return IsSameOrInside(first, second) || IsSameOrInside(second, first);
}

// Null means the plan has no such root. The pointer leads into the plan's own list and lives only
// as long as that does.
const WatchedRoot* FindRoot(const std::map<CString, const WatchedRoot*>& roots, const CString& id) {
    const auto found = roots.find(id);
    return found == roots.end() ? nullptr : found->second;
}

// Returns the reason as text, empty when the hash is usable. The restore worker later calls
// GetObjectHex without looking at its result and relies on this check.
CString HashProblem(const SnapshotEntry& entry) {
    CString hex;
    if (entry.hash.Left(7) != L"sha256:") return L"Snapshot entry is missing a supported object hash.";
    if (!GetObjectHex(entry.hash, hex)) return L"Snapshot entry hash is invalid.";
    return CString();
}

// Keeps the earliest problem of its kind, so the message names the first offending entry in
// manifest order. Empty text leaves the slot open.
void KeepFirst(CString& slot, const CString& text) {
    if (slot.IsEmpty()) slot = text;
}

// The repository's data folder (objects, manifests) may lie inside a watched root, where the
// scan passes over it. A manifest that names a path in there must never make a restore to the
// original locations write or delete in it: that would damage the backup itself.
class DataFolderGuard {
public:
    explicit DataFolderGuard(const BackupPlan& plan) {
        if (plan.repositoryFolder.IsEmpty()) return;
        // Both sides are normalized before comparing, and the stored remainder is relative. With
        // data in "c:\work\backup\data" and a root at "c:\work", "backup\data" is kept.
        const CString data = NormalizePathForCompare(GetRepositoryDataFolder(plan.repositoryFolder));
        for (const WatchedRoot& root : plan.watchedRoots) {
            const CString rootPath = NormalizePathForCompare(root.path);
            if (root.path.IsEmpty() || !IsSameOrInside(data, rootPath)) continue;
            m_inside.emplace(root.id, GetRelativePath(rootPath, data));  // empty: the root is the data folder
        }
    }
    // Expects a path relative to the root, with either kind of slash. Roots that do not hold the
    // data folder have no record and answer false.
    bool Contains(const CString& rootId, const CString& relativePath) const {
        const auto found = m_inside.find(rootId);
        if (found == m_inside.end()) return false;
        if (found->second.IsEmpty()) return true;
        CString path = relativePath;
        path.Replace(L'/', L'\\');
        path.MakeLower();  // as the folder above was folded
        return IsSameOrInside(path, found->second);
    }

private:
    std::map<CString, CString> m_inside;  // root id -> data folder relative to the root, folded
};

}  // namespace

// The comparison is exact; an entry of another type becomes Other, which the planning passes leave
// out.
RestoreItemType GetRestoreItemType(const SnapshotEntry& entry) {
    if (entry.type == L"file") return RestoreItemType::File;
    if (entry.type == L"directory") return RestoreItemType::Directory;
    return RestoreItemType::Other;
}

bool IsEntryInSelection(const SnapshotEntry& entry, bool isSelection, const std::vector<SnapshotEntry>& selectedItems) {
    if (!isSelection) return true;
    const RestoreItemType entryType = GetRestoreItemType(entry);
    for (const SnapshotEntry& item : selectedItems) {
        if (item.rootId != entry.rootId) continue;
        const RestoreItemType itemType = GetRestoreItemType(item);
        if (itemType == RestoreItemType::File && entryType == RestoreItemType::File &&
            item.relativePath == entry.relativePath)
            return true;
        // The entry's own type is not tested here, so folders below a selected folder come along
        // with the files.
        if (itemType == RestoreItemType::Directory && IsPathUnderPrefix(entry.relativePath, item.relativePath))
            return true;
    }
    return false;
}

// Items of type Other are counted nowhere, so one file plus one such item still reads "1 selected
// file".
CString FormatSelectionText(const std::vector<SnapshotEntry>& selectedItems) {
    int files = 0, folders = 0;
    for (const SnapshotEntry& item : selectedItems) {
        const RestoreItemType type = GetRestoreItemType(item);
        if (type == RestoreItemType::File) ++files;
        if (type == RestoreItemType::Directory) ++folders;
    }
    if (files + folders == 1) return FormatString(L"1 selected %s", folders == 1 ? L"folder" : L"file");
    return FormatString(L"%d selected item(s): %d file(s), %d folder(s)", files + folders, files, folders);
}

// names, plainIds and roots share one index throughout. The result depends on the whole list and
// its order, so callers must pass the plan's full root list to get the same folders each time.
std::map<CString, CString> MakeRootFolderNames(const std::vector<WatchedRoot>& roots) {
    std::vector<CString> names, plainIds;
    for (const WatchedRoot& root : roots) {
        CString id = MakePlainFolderName(root.id);
        if (id.IsEmpty()) id = L"root";
        CString name = MakePlainFolderName(root.displayName.IsEmpty() ? root.id : root.displayName);
        names.push_back(name.IsEmpty() ? id : name);
        plainIds.push_back(id);
    }
    std::map<CString, int> uses;
    // Counted before anything is renamed, so each colliding root gets its id, not just the later
    // ones: two roots shown as "src" become "src (root-01)" and "src (root-02)".
    for (const CString& name : names) ++uses[FoldCase(name)];
    for (size_t i = 0; i < names.size(); ++i) {
        if (uses[FoldCase(names[i])] > 1) names[i] = FormatString(L"%s (%s)", names[i].GetString(), plainIds[i].GetString());
    }
    // Ids may repeat too, or a display name may already read like "src (root-02)": number what is left.
    std::map<CString, CString> byId;
    std::set<CString> taken;
    for (size_t i = 0; i < names.size(); ++i) {
        CString name = names[i];
        // Numbers are added to the unnumbered name, so a second "src (root-02)" becomes "src
        // (root-02) 2", and the next one ends in 3, not "2 3".
        for (int n = 2; taken.count(FoldCase(name)) != 0; ++n) name = FormatString(L"%s %d", names[i].GetString(), n);
        taken.insert(FoldCase(name));
        byId.emplace(roots[i].id, name);  // a repeated id keeps its first root's folder
    }
    return byId;
}

// Slashes are unified as well as case, so "Docs/a.txt" and "docs\A.TXT" under root-01 both give
// "ROOT-01|DOCS\A.TXT".
CString MakeFoldedEntryKey(const SnapshotEntry& entry) {
    CString path = entry.relativePath;
    path.Replace(L'/', L'\\');
    return FoldCase(entry.rootId + L"|" + path);
}

// The lists are filled even when an error is found, so a caller must look at error before acting
// on them. Without a chosen destination, files are still listed and counted, with empty targets.
RestoreWork PlanRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                            const std::vector<SnapshotEntry>& comparisonEntries,
                            const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options) {
    RestoreWork work;
    std::map<CString, const WatchedRoot*> roots;
    for (const WatchedRoot& root : plan.watchedRoots) roots.emplace(root.id, &root);
    const std::map<CString, CString> folderNames = MakeRootFolderNames(plan.watchedRoots);
    const bool otherFolderUsable = !options.useOriginalLocations && !options.destinationFolder.IsEmpty();
    const DataFolderGuard dataFolder(plan);
    // Applies only to the original locations; another destination is compared with the whole
    // repository folder further down.
    auto intoDataFolder = [&](const SnapshotEntry& entry) {
        return options.useOriginalLocations && dataFolder.Contains(entry.rootId, entry.relativePath);
    };
    auto targetOf = [&](const WatchedRoot& root, const SnapshotEntry& entry) {
        if (options.useOriginalLocations) return JoinPath(root.path, entry.relativePath);
        if (!otherFolderUsable) return CString();
        // at() finds every root here, since the names were built from the same list.
        return JoinPath(JoinPath(options.destinationFolder, folderNames.at(root.id)), entry.relativePath);
    };
    // Also filters the deletion candidates, so a restore of a selection deletes nothing outside
    // that selection.
    auto restored = [&](const SnapshotEntry& entry, RestoreItemType type) {
        return GetRestoreItemType(entry) == type && entry.status != L"deleted" &&
               IsEntryInSelection(entry, options.isSelection, selectedItems);
    };

    CString unsafeRestore, badHash, unsafeDelete;
    std::set<CString> restoreKeys;
    auto noteReceivingRoot = [&](const CString& id) {
        for (const CString& known : work.receivingRootIds)
            if (known == id) return;
        work.receivingRootIds.push_back(id);
    };

    for (const SnapshotEntry& entry : entries) {
        if (!restored(entry, RestoreItemType::File)) continue;
        if (!IsSafeRelativePath(entry.relativePath) || intoDataFolder(entry)) {
            KeepFirst(unsafeRestore, FormatString(L"Snapshot contains an unsafe restore path: '%s'.",
                                                  entry.relativePath.GetString()));
            continue;
        }
        // Must be complete before the deletion pass reads it.
        restoreKeys.insert(MakeFoldedEntryKey(entry));
        // Counted before the root lookup, so the number equals files plus missingRootFiles: 5
        // accepted files with 2 from unwatched roots give 3 to copy and 5 counted.
        ++work.filesToRestore;
        const WatchedRoot* root = FindRoot(roots, entry.rootId);
        if (!root) {
            work.missingRootFiles.push_back(entry);
            continue;
        }
        // Files of missing roots have already left the loop, so a bad hash on one of them does not
        // block the restore.
        KeepFirst(badHash, HashProblem(entry));
        work.files.push_back({entry, targetOf(*root, entry)});
        noteReceivingRoot(root->id);
    }
    for (const SnapshotEntry& entry : entries) {
        if (!restored(entry, RestoreItemType::Directory)) continue;
        if (!IsSafeRelativePath(entry.relativePath) || intoDataFolder(entry)) {
            KeepFirst(unsafeRestore, FormatString(L"Snapshot contains an unsafe restore path: '%s'.",
                                                  entry.relativePath.GetString()));
            continue;
        }
        const WatchedRoot* root = FindRoot(roots, entry.rootId);
        // Folders of an unwatched root are dropped without a record; only its files are reported.
        if (!root) continue;
        const CString target = targetOf(*root, entry);
        if (!target.IsEmpty()) work.folders.push_back(target);
        noteReceivingRoot(root->id);
    }
    if (options.useOriginalLocations && options.deleteRemovedFiles) {
        for (const SnapshotEntry& entry : comparisonEntries) {
            // The worker deletes after copying. If the snapshot has "Readme.txt" and the
            // comparison "README.txt", the shared key stops the freshly restored file from being
            // deleted.
            if (!restored(entry, RestoreItemType::File) || restoreKeys.count(MakeFoldedEntryKey(entry)) != 0) continue;
            if (!IsSafeRelativePath(entry.relativePath) || intoDataFolder(entry)) {
                KeepFirst(unsafeDelete, FormatString(L"Snapshot contains an unsafe delete path: '%s'.",
                                                     entry.relativePath.GetString()));
                continue;
            }
            const WatchedRoot* root = FindRoot(roots, entry.rootId);
            if (!root) continue;
            work.deletions.push_back({entry, JoinPath(root->path, entry.relativePath)});
        }
    }

    CString overlap;
    if (otherFolderUsable) CheckDestinationOutsideBackup(plan, options.destinationFolder, work.receivingRootIds, overlap);
    // The order is the priority: an overlapping destination is reported ahead of bad entries,
    // because the user can cure it by choosing another folder.
    for (const CString* reason : {&overlap, &unsafeRestore, &badHash, &unsafeDelete}) {
        if (!reason->IsEmpty()) {
            work.error = *reason;
            break;
        }
    }
    return work;
}

// Tests each root's own folder, not the destination as a whole. With "d:\src" watched, restoring
// into "d:\" passes for a root folder named "docs" but fails for one named "src". On success error
// is left untouched.
bool CheckDestinationOutsideBackup(const BackupPlan& plan, const CString& destinationFolder,
                                   const std::vector<CString>& rootIds, CString& error) {
    const std::map<CString, CString> folderNames = MakeRootFolderNames(plan.watchedRoots);
    const CString repository =
        plan.repositoryFolder.IsEmpty() ? CString() : NormalizePathForCompare(plan.repositoryFolder);
    for (const CString& id : rootIds) {
        const auto name = folderNames.find(id);
        if (name == folderNames.end()) continue;
        const CString folder = JoinPath(destinationFolder, name->second);
        const CString target = NormalizePathForCompare(folder);
        // Compares with all watched roots, not just the receiving ones, since a folder could land
        // on the originals of a root that takes no part.
        for (const WatchedRoot& root : plan.watchedRoots) {
            if (root.path.IsEmpty() || !Overlaps(target, NormalizePathForCompare(root.path))) continue;
            error.Format(L"Cannot restore into '%s': it overlaps the watched folder '%s' of this backup, so original "
                         L"files would be overwritten without a safety snapshot. Choose another folder, or switch to "
                         L"'Restore to original locations'.",
                         folder.GetString(), root.path.GetString());
            return false;
        }
        if (!repository.IsEmpty() && Overlaps(target, repository)) {
            error.Format(L"Cannot restore into '%s': it overlaps the repository folder '%s' of this backup. Choose "
                         L"another folder, or switch to 'Restore to original locations'.",
                         folder.GetString(), plan.repositoryFolder.GetString());
            return false;
        }
    }
    return true;
}

// Items without a target are skipped, and a path whose attributes cannot be read counts as not
// existing. The number holds only for the moment of the call.
int CountExistingFiles(const std::vector<RestoreFileItem>& items) {
    int count = 0;
    for (const RestoreFileItem& item : items) {
        if (item.target.IsEmpty()) continue;
        const DWORD attributes = ::GetFileAttributesW(ToExtendedLengthPath(item.target));
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    }
    return count;
}
