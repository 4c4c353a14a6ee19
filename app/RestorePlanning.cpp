/*
 * Works out which files a restore writes, deletes and skips, and changes nothing on disk itself.
 * PlanRestoreWork drives a RestoreWorkPlanner through files, folders, deletions and a final check,
 * all filling one RestoreWork. PrepareRestoreWork then looks at the disk to settle names that
 * differ only in letter case, and SkipFilesNotKeptBySafetySnapshot later takes out files of which
 * no copy could be kept. A set error refuses the whole restore, while an entry in the skipped list
 * costs just that file; the Format functions turn that list into text. Paths are folded before
 * they are compared, so that two spellings of one file meet.
 */
#include "app/RestorePlanning.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "engine/ObjectHash.h"
#include "engine/Paths.h"
#include "engine/Scanner.h"

namespace {

// Upper case over all of Unicode, as the file system compares names.
CString FoldCase(const CString& text) {
    // LCMapStringEx fails on a source length of zero, so an empty text must not reach it.
    if (text.IsEmpty()) return text;
    CString folded;
    const int length = text.GetLength();
    wchar_t* buffer = folded.GetBuffer(length);
    const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.GetString(), length, buffer,
                                        length, nullptr, nullptr, 0);
    // This mapping keeps the length, so any other count means failure. Releasing with 0 then drops
    // what is in the buffer, and MakeUpper serves as the fallback.
    folded.ReleaseBuffer(written == length ? length : 0);
    if (written != length) {
        folded = text;
        folded.MakeUpper();
    }
    return folded;
}

// The range test comes first and also keeps out the null character, which wcschr would find as the
// terminator of its list.
bool IsNameCharacterAllowed(wchar_t ch) {
    return ch >= 0x20 && !wcschr(L"<>:\"/\\|?*", ch);
}

// One plain folder name from a root's display name or id; empty when nothing usable is left.
CString MakePlainFolderName(const CString& text) {
    CString name;
    // Each forbidden character becomes one underscore: "C:\Work" turns into "C__Work".
    for (int i = 0; i < text.GetLength(); ++i) name += IsNameCharacterAllowed(text[i]) ? text[i] : L'_';
    // Windows drops trailing dots and spaces from names; leading spaces only confuse.
    name.TrimRight(L" .");
    name.TrimLeft(L' ');
    if (name.IsEmpty()) return CString();
    // Tested after trimming, because a text such as "CON." becomes the device name "CON" only by
    // losing its dot. The underscore makes it an ordinary name.
    if (IsReservedDeviceName(name)) name += L"_";
    return IsSafeRelativePath(name) ? name : CString();
}

// Compares character by character, so both paths must already be folded the same way and use
// backslashes. The separator test at the end keeps "c:\data2" out of "c:\data": the character
// after the seven shared ones is '2', not a backslash. A folder that already ends in a backslash,
// such as "c:\", needs no further separator.
bool IsSameOrInside(const CString& path, const CString& folder) {
    if (path == folder) return true;
    if (folder.IsEmpty() || path.GetLength() <= folder.GetLength() || path.Left(folder.GetLength()) != folder)
        return false;
    return folder[folder.GetLength() - 1] == L'\\' || path[folder.GetLength()] == L'\\';
}

// Both directions count: a target above a protected folder can write into it just as one below it
// can.
bool Overlaps(const CString& first, const CString& second) {
    return IsSameOrInside(first, second) || IsSameOrInside(second, first);
}

// A path as both a scan and a restore spell it: backslashes, no extended-length prefix.
CString ComparablePath(const CString& path) {
    CString text = FromExtendedLengthPath(path);
    text.Replace(L'/', L'\\');
    return text;
}

// The relative path below base as the disk spells each of its components (the names the folder
// listing gives), empty when it does not exist. Letter case is what may differ.
CString SpellingOnDisk(const CString& base, const CString& relativePath) {
    CString folder = ComparablePath(base);
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'\\') folder += L'\\';
    const CString rest = ComparablePath(relativePath);
    CString spelled;
    int start = 0;
    while (start < rest.GetLength()) {
        int end = rest.Find(L'\\', start);
        if (end < 0) end = rest.GetLength();
        WIN32_FIND_DATAW data{};
        // The lookup ignores letter case, but cFileName holds the stored spelling. With
        // "src\A.txt" asked for and "Src\a.txt" on disk, the first round yields "Src\" and the
        // second searches below it and adds "a.txt".
        HANDLE find = ::FindFirstFileW(ToExtendedLengthPath(folder + spelled + rest.Mid(start, end - start)), &data);
        // One missing component makes the whole result empty, never a partly spelled path.
        if (find == INVALID_HANDLE_VALUE) return CString();
        ::FindClose(find);
        spelled += data.cFileName;
        if (end < rest.GetLength()) spelled += L'\\';
        start = end + 1;
    }
    return spelled;
}

// The folder a target was joined under: the target without the entry's relative path.
CString BaseOfTarget(const CString& target, const CString& relativePath) {
    // Works by length alone, so the target must end in the relative path just as it was joined.
    // "D:\Docs\a.txt" has 13 characters; without the 5 of "a.txt" it leaves "D:\Docs\".
    if (target.GetLength() <= relativePath.GetLength()) return CString();
    return target.Left(target.GetLength() - relativePath.GetLength());
}

const WatchedRoot* FindRoot(const std::map<CString, const WatchedRoot*>& roots, const CString& id) {
    const auto found = roots.find(id);
    return found == roots.end() ? nullptr : found->second;
}

// Returns the reason as text, or an empty string when the hash can be used. The prefix is tested
// first so that a missing or differently named hash gets another message than a malformed one.
CString HashProblem(const SnapshotEntry& entry) {
    CString hex;
    if (entry.hash.Left(7) != L"sha256:") return L"Snapshot entry is missing a supported object hash.";
    if (!GetObjectHex(entry.hash, hex)) return L"Snapshot entry hash is invalid.";
    return CString();
}

// An empty text leaves the slot open, so the result of a check that found nothing can be passed in
// directly. Once a reason is stored, later ones are dropped.
void KeepFirst(CString& slot, const CString& text) {
    if (slot.IsEmpty()) slot = text;
}

// The repository's data folder (objects, manifests) may lie inside a watched root, where the
// scan passes over it. A manifest that names a path in there must never make a restore to the
// original locations write or delete in it: that would damage the backup itself.
class DataFolderGuard {
public:
    // Notes, for each watched root that holds the data folder, where in that root it lies. For a
    // root "D:\Docs" and a data folder "D:\Docs\Backup\data" the note is "backup\data". With
    // nested roots there can be several notes, since an entry of either root could lead there.
    explicit DataFolderGuard(const BackupPlan& plan) {
        if (plan.repositoryFolder.IsEmpty()) return;
        const CString data = NormalizePathForCompare(GetRepositoryDataFolder(plan.repositoryFolder));
        for (const WatchedRoot& root : plan.watchedRoots) {
            const CString rootPath = NormalizePathForCompare(root.path);
            if (root.path.IsEmpty() || !IsSameOrInside(data, rootPath)) continue;
            m_inside.emplace(root.id, GetRelativePath(rootPath, data));  // empty: the root is the data folder
        }
    }
    // False for a root without a note, because the data folder is not below it. The path is
    // brought to the folded, backslashed form of the note before the comparison, so
    // "Backup/Data/x" is recognised as well.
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

// Other is neither planned nor counted: the planner asks for files and folders by name, and the
// selection text adds up those two alone.
RestoreItemType GetRestoreItemType(const SnapshotEntry& entry) {
    if (entry.type == L"file") return RestoreItemType::File;
    if (entry.type == L"directory") return RestoreItemType::Directory;
    return RestoreItemType::Other;
}

// A selected file matches a file entry with exactly the same path, while a selected folder takes
// in entries of any type below it. With isSelection true and an empty list nothing matches.
bool IsEntryInSelection(const SnapshotEntry& entry, bool isSelection, const std::vector<SnapshotEntry>& selectedItems) {
    if (!isSelection) return true;
    const RestoreItemType entryType = GetRestoreItemType(entry);
    for (const SnapshotEntry& item : selectedItems) {
        // Two roots can hold the same relative path, so the root has to agree before paths are
        // compared.
        if (item.rootId != entry.rootId) continue;
        const RestoreItemType itemType = GetRestoreItemType(item);
        if (itemType == RestoreItemType::File && entryType == RestoreItemType::File &&
            item.relativePath == entry.relativePath)
            return true;
        if (itemType == RestoreItemType::Directory && IsPathUnderPrefix(entry.relativePath, item.relativePath))
            return true;
    }
    return false;
}

CString FormatSelectionText(const std::vector<SnapshotEntry>& selectedItems) {
    int files = 0, folders = 0;
    for (const SnapshotEntry& item : selectedItems) {
        const RestoreItemType type = GetRestoreItemType(item);
        if (type == RestoreItemType::File) ++files;
        if (type == RestoreItemType::Directory) ++folders;
    }
    // The total is the sum of both counters, not the size of the list, so items of another type do
    // not show. Two files and one folder give "3 selected item(s): 2 file(s), 1 folder(s)".
    if (files + folders == 1) return FormatString(L"1 selected %s", folders == 1 ? L"folder" : L"file");
    return FormatString(L"%d selected item(s): %d file(s), %d folder(s)", files + folders, files, folders);
}

// Gives each root id the folder that receives its files below another destination. The result
// depends on nothing but the roots and their order, so the planner and
// CheckDestinationOutsideBackup arrive at the same names from the same plan. Names must differ
// even when folded, or two roots would be restored into one folder.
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
    // Counted before any name is changed, so every member of a clashing group gets its id added:
    // "Docs" and "docs" become "Docs (root-01)" and "docs (root-02)".
    for (const CString& name : names) ++uses[FoldCase(name)];
    for (size_t i = 0; i < names.size(); ++i) {
        if (uses[FoldCase(names[i])] > 1) names[i] = FormatString(L"%s (%s)", names[i].GetString(), plainIds[i].GetString());
    }
    // Ids may repeat too, or a display name may already read like "src (root-02)": number what is left.
    std::map<CString, CString> byId;
    std::set<CString> taken;
    for (size_t i = 0; i < names.size(); ++i) {
        CString name = names[i];
        // Each try starts again from names[i], so numbers do not pile up. Two roots that both read
        // "src (r1)" end as "src (r1)" and "src (r1) 2".
        for (int n = 2; taken.count(FoldCase(name)) != 0; ++n) name = FormatString(L"%s %d", names[i].GetString(), n);
        taken.insert(FoldCase(name));
        byId.emplace(roots[i].id, name);  // a repeated id keeps its first root's folder
    }
    return byId;
}

// Identifies an item across two snapshots regardless of letter case and slash direction: root "r1"
// with "docs/a.txt" gives "R1|DOCS\A.TXT". The bar cannot occur in a Windows file name, so it
// marks where the id ends.
CString MakeFoldedEntryKey(const SnapshotEntry& entry) {
    CString path = entry.relativePath;
    path.Replace(L'/', L'\\');
    return FoldCase(entry.rootId + L"|" + path);
}

namespace {

// PlanRestoreWork's state and its steps, in their order: the files, the folders, the deletions
// to the original locations, and the first reason that refuses the whole restore.
class RestoreWorkPlanner {
public:
    // The arguments are held by reference, so they must outlive the planner, and work is filled in
    // place.
    RestoreWorkPlanner(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                       const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options,
                       RestoreWork& work)
        : m_plan(plan), m_selectedItems(selectedItems), m_options(options), m_work(work), m_roots(RootsById(plan)),
          m_folderNames(MakeRootFolderNames(plan.watchedRoots)), m_relativeDestination(RelativeDestinationError(options)),
          m_otherFolderUsable(!options.useOriginalLocations && !options.destinationFolder.IsEmpty() &&
                              m_relativeDestination.IsEmpty()),
          m_dataFolder(plan) {
        // The roots the restored snapshot knows: only their tracked files can be "removed in this
        // snapshot". A root it does not know (a folder that replaced another gets a new id) is
        // never touched by the delete option.
        for (const SnapshotEntry& entry : entries) m_snapshotRoots.insert(entry.rootId);
    }

    // Has to run before PlanDeletions, which reads the keys gathered here, and before Finish,
    // which reads the receiving roots and the reasons.
    void PlanFiles(const std::vector<SnapshotEntry>& entries) {
        std::set<CString> exactKeys;
        for (const SnapshotEntry& entry : entries) {
            if (!Restored(entry, RestoreItemType::File)) continue;
            const RelativePathKind kind = ClassifyRelativePath(entry.relativePath);
            // Such a path is not merely skipped: the reason kept here makes Finish refuse the
            // whole restore.
            if (kind == RelativePathKind::Unsafe || IntoDataFolder(entry)) {
                KeepFirst(m_unsafeRestore, FormatString(L"Snapshot contains an unsafe restore path: '%s'.",
                                                        entry.relativePath.GetString()));
                continue;
            }
            // Recorded ahead of the skip checks below. A file that is skipped for its name or its
            // clash still belongs to the restored snapshot, and without its key PlanDeletions
            // would treat it as removed and delete it.
            m_restoreKeys.insert(MakeFoldedEntryKey(entry));
            // The same item twice (no scan writes that) is one file.
            if (!exactKeys.insert(MakeEntryKey(entry, entry.relativePath)).second) continue;
            const WatchedRoot* root = FindRoot(m_roots, entry.rootId);
            if (!root) {
                Skip(entry, CString(), RestoreSkipReason::RootNotWatched);
                continue;
            }
            // Empty while no usable folder is chosen. The file is planned nevertheless, so the
            // counts are there before the destination is.
            const CString target = TargetOf(*root, entry);
            if (kind == RelativePathKind::UnusableName) {
                Skip(entry, target, RestoreSkipReason::UnusableName);
                continue;
            }
            // Without a target the folded key stands in, so "a.txt" and "A.TXT" of one root are
            // found to clash even before a folder is chosen.
            const CString place = target.IsEmpty() ? MakeFoldedEntryKey(entry) : FoldCase(target);
            // Checked for every file of a group: the disk may yet choose this one (PrepareRestoreWork).
            KeepFirst(m_badHash, HashProblem(entry));
            // Stores the index the file is about to get, which is why this comes before the
            // push_back. If the place is taken, the earlier file keeps it and this one is skipped.
            if (!m_fileAtTarget.emplace(place, m_work.files.size()).second) {
                Skip(entry, target, RestoreSkipReason::SameNameApartFromCase);
                continue;
            }
            m_work.files.push_back({entry, target});
            // Reached just for files that will be written, so a root whose files are all skipped
            // does not bring its folder into the destination check through them.
            NoteReceivingRoot(root->id);
        }
    }

    void PlanFolders(const std::vector<SnapshotEntry>& entries) {
        for (const SnapshotEntry& entry : entries) {
            if (!Restored(entry, RestoreItemType::Directory)) continue;
            const RelativePathKind kind = ClassifyRelativePath(entry.relativePath);
            if (kind == RelativePathKind::Unsafe || IntoDataFolder(entry)) {
                KeepFirst(m_unsafeRestore, FormatString(L"Snapshot contains an unsafe restore path: '%s'.",
                                                        entry.relativePath.GetString()));
                continue;
            }
            const WatchedRoot* root = FindRoot(m_roots, entry.rootId);
            if (!root || kind == RelativePathKind::UnusableName) continue;  // its files are skipped and named
            const CString target = TargetOf(*root, entry);
            // An empty target means that no usable folder is chosen yet; the root is still noted
            // as receiving.
            if (!target.IsEmpty()) m_work.folders.push_back(target);
            NoteReceivingRoot(root->id);
        }
    }

    // Plans the removal of files that the newest snapshot tracks and the restored one lacks. If
    // the newest has a.txt and b.txt and the restored one just a.txt, b.txt is listed. Nothing is
    // planned for another destination folder, and a selection limits the deletions as it limits
    // the files.
    void PlanDeletions(const std::vector<SnapshotEntry>& comparisonEntries) {
        if (!m_options.useOriginalLocations || !m_options.deleteRemovedFiles) return;
        for (const SnapshotEntry& entry : comparisonEntries) {
            if (!Restored(entry, RestoreItemType::File) || m_restoreKeys.count(MakeFoldedEntryKey(entry)) != 0) continue;
            if (m_snapshotRoots.count(entry.rootId) == 0) continue;
            const RelativePathKind kind = ClassifyRelativePath(entry.relativePath);
            if (kind == RelativePathKind::Unsafe || IntoDataFolder(entry)) {
                KeepFirst(m_unsafeDelete, FormatString(L"Snapshot contains an unsafe delete path: '%s'.",
                                                       entry.relativePath.GetString()));
                continue;
            }
            // No file on disk can have such a name; nothing to delete.
            if (kind == RelativePathKind::UnusableName) continue;
            const WatchedRoot* root = FindRoot(m_roots, entry.rootId);
            // Without a watched root there is no folder to join the path to, so the file stays.
            if (!root) continue;
            m_work.deletions.push_back({entry, JoinPath(root->path, entry.relativePath)});
        }
    }

    // Runs last: the overlap check needs the receiving roots that the files and folders have
    // noted.
    void Finish() {
        m_work.filesToRestore = static_cast<int>(m_work.files.size());
        CString overlap;
        if (m_otherFolderUsable)
            CheckDestinationOutsideBackup(m_plan, m_options.destinationFolder, m_work.receivingRootIds, overlap);
        // The order of this list is the order of precedence. A bad destination is reported before
        // a bad snapshot path, and just one reason reaches the caller.
        for (const CString* reason : {&m_relativeDestination, &overlap, &m_unsafeRestore, &m_badHash, &m_unsafeDelete}) {
            if (!reason->IsEmpty()) {
                m_work.error = *reason;
                break;
            }
        }
    }

private:
    // The pointers lead into plan.watchedRoots, so the plan must stay unchanged while the map is
    // used. A repeated id keeps its first root, as in MakeRootFolderNames.
    static std::map<CString, const WatchedRoot*> RootsById(const BackupPlan& plan) {
        std::map<CString, const WatchedRoot*> roots;
        for (const WatchedRoot& root : plan.watchedRoots) roots.emplace(root.id, &root);
        return roots;
    }
    // Why the other folder chosen cannot be used (it is no full path); empty when it can.
    static CString RelativeDestinationError(const RestoreOptions& options) {
        // An empty destination gives no error here: it means that no folder has been chosen yet.
        CString error;
        if (!options.useOriginalLocations && !options.destinationFolder.IsEmpty())
            CheckDestinationIsFullPath(options.destinationFolder, error);
        return error;
    }
    // Applies to original locations alone. For another folder, CheckDestinationOutsideBackup
    // compares the targets with the whole repository folder instead.
    bool IntoDataFolder(const SnapshotEntry& entry) const {
        return m_options.useOriginalLocations && m_dataFolder.Contains(entry.rootId, entry.relativePath);
    }
    CString TargetOf(const WatchedRoot& root, const SnapshotEntry& entry) const {
        if (m_options.useOriginalLocations) return JoinPath(root.path, entry.relativePath);
        if (!m_otherFolderUsable) return CString();
        // Both lookups are built from the same watched roots, so at() finds every root that
        // FindRoot returns. "E:\Out", the folder name "Docs" and "a\b.txt" give
        // "E:\Out\Docs\a\b.txt".
        return JoinPath(JoinPath(m_options.destinationFolder, m_folderNames.at(root.id)), entry.relativePath);
    }
    bool Restored(const SnapshotEntry& entry, RestoreItemType type) const {
        // An entry marked deleted is not restored and leaves no key in m_restoreKeys. If the
        // newest snapshot has that file again, the delete option can therefore remove it.
        return GetRestoreItemType(entry) == type && entry.status != L"deleted" &&
               IsEntryInSelection(entry, m_options.isSelection, m_selectedItems);
    }
    void NoteReceivingRoot(const CString& id) {
        for (const CString& known : m_work.receivingRootIds)
            if (known == id) return;
        // Ids are kept once each, in the order they are first met, which is also the order in
        // which the destination check goes through them.
        m_work.receivingRootIds.push_back(id);
    }
    void Skip(const SnapshotEntry& entry, const CString& target, RestoreSkipReason reason) {
        m_work.skipped.push_back({entry, target, reason, false});
    }

    const BackupPlan& m_plan;
    const std::vector<SnapshotEntry>& m_selectedItems;
    const RestoreOptions& m_options;
    RestoreWork& m_work;
    const std::map<CString, const WatchedRoot*> m_roots;
    const std::map<CString, CString> m_folderNames;
    // Must stay declared before m_otherFolderUsable, whose initialiser reads it: members are
    // initialised in the order of their declaration.
    CString m_relativeDestination;
    const bool m_otherFolderUsable;
    const DataFolderGuard m_dataFolder;
    CString m_unsafeRestore, m_badHash, m_unsafeDelete;
    // Folded keys of the files the restored snapshot holds within the selection, skipped ones
    // included. A key in here shields its file from PlanDeletions.
    std::set<CString> m_restoreKeys;
    std::set<CString> m_snapshotRoots;
    // One target, one file: the first that goes there, by target folded as the file system
    // compares names (or by key while no folder is chosen).
    std::map<CString, size_t> m_fileAtTarget;
};

}  // namespace

// The lists may be filled even when work.error is set, so a caller has to look at the error before
// acting on them.
RestoreWork PlanRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                            const std::vector<SnapshotEntry>& comparisonEntries,
                            const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options) {
    RestoreWork work;
    RestoreWorkPlanner planner(plan, entries, selectedItems, options, work);
    planner.PlanFiles(entries);
    planner.PlanFolders(entries);
    planner.PlanDeletions(comparisonEntries);
    planner.Finish();
    return work;
}

RestoreWork PrepareRestoreWork(const BackupPlan& plan, const std::vector<SnapshotEntry>& entries,
                               const std::vector<SnapshotEntry>& comparisonEntries,
                               const std::vector<SnapshotEntry>& selectedItems, const RestoreOptions& options) {
    RestoreWork work = PlanRestoreWork(plan, entries, comparisonEntries, selectedItems, options);
    // Of a group that differs only in letter case, the file whose name is on disk exactly as the
    // snapshot writes it keeps that file's name and content together.
    std::map<CString, size_t> fileAtTarget;
    // The indexes stay valid throughout, because the loop below exchanges the contents of elements
    // and never adds or removes a file.
    for (size_t i = 0; i < work.files.size(); ++i)
        if (!work.files[i].target.IsEmpty()) fileAtTarget.emplace(FoldCase(work.files[i].target), i);
    std::map<CString, CString> onDisk;  // folded target -> its relative path as the disk spells it
    for (RestoreSkippedFile& item : work.skipped) {
        if (item.reason != RestoreSkipReason::SameNameApartFromCase || item.target.IsEmpty()) continue;
        const CString place = FoldCase(item.target);
        const auto chosen = fileAtTarget.find(place);
        if (chosen == fileAtTarget.end()) continue;
        RestoreFileItem& file = work.files[chosen->second];
        auto spelled = onDisk.find(place);
        if (spelled == onDisk.end())
            spelled = onDisk.emplace(place, SpellingOnDisk(BaseOfTarget(file.target, file.entry.relativePath),
                                                           file.entry.relativePath))
                          .first;
        const CString& disk = spelled->second;
        // The first choice stands if the file is not on disk, if the disk already agrees with it,
        // or if the disk does not agree with this skipped file either. With "A.txt" chosen,
        // "a.txt" skipped and "a.txt" on disk, the two change places.
        if (disk.IsEmpty() || disk == ComparablePath(file.entry.relativePath) ||
            disk != ComparablePath(item.entry.relativePath))
            continue;
        // Entry and target move together, so content and name stay a pair. The displaced file
        // takes over the skipped slot with its reason, and filesToRestore remains right because
        // the number of files does not change.
        std::swap(file.entry, item.entry);
        std::swap(file.target, item.target);
    }
    return work;
}

// Meant for the time between the safety snapshot and the restore: a file that the snapshot could
// not keep must be neither overwritten nor deleted, or its present content would be lost. Folders
// are left as planned.
void SkipFilesNotKeptBySafetySnapshot(RestoreWork& work, const std::vector<CString>& skippedFiles) {
    if (skippedFiles.empty()) return;
    std::set<CString> notKept;
    // Both sides are stripped of the extended-length prefix and folded, so "\\?\D:\a.txt" in the
    // list matches the target "D:\A.txt".
    for (const CString& path : skippedFiles) notKept.insert(FoldCase(ComparablePath(path)));
    auto keep = [&](std::vector<RestoreFileItem>& items, bool deletion) {
        std::vector<RestoreFileItem> kept;
        for (RestoreFileItem& item : items) {
            // The deletion flag is stored with the item so that the log can say "did not delete"
            // instead of "skipped". An item without a target cannot match and is kept.
            if (!item.target.IsEmpty() && notKept.count(FoldCase(ComparablePath(item.target))) != 0)
                work.skipped.push_back({item.entry, item.target, RestoreSkipReason::NotKeptBySafetySnapshot, deletion});
            else
                kept.push_back(std::move(item));
        }
        items = std::move(kept);
    };
    keep(work.files, false);
    keep(work.deletions, true);
    // Files may have moved to the skipped list, so the count taken during planning has to be
    // renewed.
    work.filesToRestore = static_cast<int>(work.files.size());
}

// A path such as "Restored" would depend on the current directory of the process. The error text
// is written only when the result is false.
bool CheckDestinationIsFullPath(const CString& destinationFolder, CString& error) {
    if (IsFullyQualifiedPath(destinationFolder)) return true;
    error.Format(L"The destination folder '%s' is not a full path. Choose a folder that begins with a drive letter "
                 L"or a network share, such as 'D:\\Restored'.",
                 destinationFolder.GetString());
    return false;
}

// Tests the folder each root would receive, not the destination itself. With "D:\Docs" watched
// under the name "Docs", the destination "D:\" is refused, since its target would be "D:\Docs"
// again, while "D:\Out" leads to "D:\Out\Docs" and passes. Just the roots in rootIds are tested as
// targets.
bool CheckDestinationOutsideBackup(const BackupPlan& plan, const CString& destinationFolder,
                                   const std::vector<CString>& rootIds, CString& error) {
    const std::map<CString, CString> folderNames = MakeRootFolderNames(plan.watchedRoots);
    const CString repository =
        plan.repositoryFolder.IsEmpty() ? CString() : NormalizePathForCompare(plan.repositoryFolder);
    for (const CString& id : rootIds) {
        const auto name = folderNames.find(id);
        // An id that is no longer watched has no folder below the destination, so nothing would be
        // written for it.
        if (name == folderNames.end()) continue;
        const CString folder = JoinPath(destinationFolder, name->second);
        const CString target = NormalizePathForCompare(folder);
        for (const WatchedRoot& root : plan.watchedRoots) {
            // Compared with every watched root, not just the one being restored, since the files
            // of one root could land in the folder of another.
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

namespace {

// These phrases follow a colon or stand in brackets in the texts below, so they begin in lower
// case and carry no full stop.
const wchar_t* SkipReasonText(RestoreSkipReason reason) {
    switch (reason) {
    case RestoreSkipReason::RootNotWatched:
        return L"its folder is no longer watched";
    case RestoreSkipReason::UnusableName:
        return L"its name cannot be used for a Windows file";
    case RestoreSkipReason::SameNameApartFromCase:
        return L"another file of the snapshot has the same name apart from letter case";
    case RestoreSkipReason::NotKeptBySafetySnapshot:
    default:
        return L"the safety snapshot could not keep a copy of the file on disk";
    }
}

// Falls back to the relative path when there is no target: the root is no longer watched, or no
// destination has been chosen.
CString SkippedName(const RestoreSkippedFile& item) {
    return item.target.IsEmpty() ? item.entry.relativePath : item.target;
}

}  // namespace

CString FormatRestoreSkippedSummary(const std::vector<RestoreSkippedFile>& skipped) {
    if (skipped.empty()) return L"none";
    // The row cuts a long path in its middle; the count comes first so that it always shows.
    if (skipped.size() == 1) return FormatString(L"1 file: %s", SkippedName(skipped.front()).GetString());
    return FormatString(L"%d file(s), the first: %s", static_cast<int>(skipped.size()),
                        SkippedName(skipped.front()).GetString());
}

CString FormatRestoreSkippedConfirmation(const std::vector<RestoreSkippedFile>& skipped, size_t listed) {
    if (skipped.empty()) return CString();
    CString text = FormatString(L"%d file(s) will be SKIPPED and left as they are:\n", static_cast<int>(skipped.size()));
    // At most listed files are named, and the rest become one number: 12 skipped with a limit of
    // 10 give ten lines and "... and 2 more".
    const size_t shown = std::min(skipped.size(), listed);
    for (size_t i = 0; i < shown; ++i)
        text.AppendFormat(L"   %s (%s)\n", SkippedName(skipped[i]).GetString(), SkipReasonText(skipped[i].reason));
    if (skipped.size() > shown) text.AppendFormat(L"   ... and %d more\n", static_cast<int>(skipped.size() - shown));
    return text;
}

CString FormatRestoreSkippedOutcome(const std::vector<RestoreSkippedFile>& skipped) {
    int counts[4] = {};
    // The reason's numeric value is the index, so the enumerators must run from 0 to 3 in the
    // order of the sentences below. A further reason needs a larger array and a sentence of its
    // own.
    for (const RestoreSkippedFile& item : skipped) ++counts[static_cast<int>(item.reason)];
    CString text;
    if (counts[0] > 0) text.AppendFormat(L"  %d file(s) skipped: their folder is no longer watched.", counts[0]);
    if (counts[1] > 0) text.AppendFormat(L"  %d file(s) skipped: their names cannot be used for Windows files.", counts[1]);
    if (counts[2] > 0)
        text.AppendFormat(L"  %d file(s) skipped: another file of the snapshot has the same name apart from letter case.",
                          counts[2]);
    if (counts[3] > 0)
        text.AppendFormat(L"  %d file(s) left as they are: the safety snapshot could not keep a copy of them.", counts[3]);
    return text;
}

std::vector<CString> FormatRestoreSkippedLog(const std::vector<RestoreSkippedFile>& skipped, size_t listed) {
    std::vector<CString> lines;
    std::map<CString, int> byRoot;
    size_t named = 0, unnamed = 0;
    for (const RestoreSkippedFile& item : skipped) {
        // Files of an unwatched root are counted per root and do not use up the listed allowance.
        // With a limit of 2, three unusable names and five files of root "r1" give two named
        // lines, one for the single file left over, and one for the five.
        if (item.reason == RestoreSkipReason::RootNotWatched) {
            ++byRoot[item.entry.rootId];
        } else if (named < listed) {
            lines.push_back(FormatString(item.deletion ? L"Restore did not delete '%s': %s." : L"Restore skipped '%s': %s.",
                                         SkippedName(item).GetString(), SkipReasonText(item.reason)));
            ++named;
        } else {
            ++unnamed;
        }
    }
    if (unnamed > 0) lines.push_back(FormatString(L"Restore skipped %d more file(s).", static_cast<int>(unnamed)));
    for (const auto& [rootId, count] : byRoot)
        lines.push_back(FormatString(L"Restore skipped %d file(s) of root '%s', which this backup no longer watches.", count,
                                     rootId.GetString()));
    return lines;
}

// Returns no value when cancelled, so a partial count cannot be mistaken for the result.
std::optional<int> CountExistingFiles(const std::vector<RestoreFileItem>& items, const CancelToken& cancel) {
    // The token is looked at after this many files.
    constexpr size_t kCancelCheckInterval = 256;
    int count = 0;
    size_t seen = 0;
    for (const RestoreFileItem& item : items) {
        // Items without a target are counted in seen too, so the interval holds for any list. The
        // first look at the token comes at the 256th item; a shorter list runs through without
        // one.
        if (++seen % kCancelCheckInterval == 0 && IsCancelled(cancel)) return std::nullopt;
        if (item.target.IsEmpty()) continue;
        const DWORD attributes = ::GetFileAttributesW(ToExtendedLengthPath(item.target));
        // A folder at the target does not count as a file that exists, and neither does a path
        // whose attributes cannot be read.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    }
    return count;
}

// The dereference relies on a default-made token not counting as cancelled, since cancellation is
// the one case in which the other overload returns no value.
int CountExistingFiles(const std::vector<RestoreFileItem>& items) { return *CountExistingFiles(items, CancelToken()); }
