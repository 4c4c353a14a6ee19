#include "engine/Maintenance.h"

#include <windows.h>

#include <algorithm>

#include "engine/Manifest.h"
#include "engine/ManifestFile.h"
#include "engine/ObjectHash.h"
#include "engine/ObjectStore.h"
#include "engine/Paths.h"
#include "engine/Scanner.h"
#include "engine/SnapshotReader.h"
#include "engine/SnapshotSummaryCache.h"
#include "framework/FwFile.h"

namespace {

// The callback may be empty, so callers never test it themselves. They pass a total of 0 while the
// number of steps is still unknown, as during a walk over the object files.
void Report(const ProgressCallback& progress, int done, int total, const wchar_t* stage) {
    if (progress) progress(done, total, stage);
}

CString ObjectsFolderOf(const BackupPlan& plan) {
    return JoinPath(GetRepositoryDataFolder(plan.repositoryFolder), L"objects");
}

// The comparison ignores case, as Windows file names do. A name that consists of nothing but
// ".tmp" counts too.
bool EndsWithTmp(const CString& name) {
    return name.GetLength() >= 4 && name.Right(4).CompareNoCase(L".tmp") == 0;
}

// 64 hex digits are the 32 bytes of a SHA-256 hash. The exact length also keeps out names with a
// suffix: such a hash followed by ".tmp" has 68 characters and one followed by ".corrupt" has 72,
// so compaction does not take either for an object. Both letter cases pass, which is why callers
// lower the name before a lookup.
bool IsObjectFileName(const CString& name) {
    if (name.GetLength() != 64) return false;
    for (int i = 0; i < 64; ++i) {
        const wchar_t ch = name[i];
        if (!((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F'))) return false;
    }
    return true;
}

// The size is the one seen during the enumeration; compaction adds it to the reclaimed bytes after
// the file itself is gone.
struct ObjectFile {
    CString path;  // ordinary form
    CString name;
    uint64_t size = 0;
};

// Calls visit for every file inside the sub-folders of the objects folder (files directly in it and
// deeper folders are not objects).
template <typename Visit>
void ForEachObjectFile(const BackupPlan& plan, Visit visit) {
    const CString objects = ObjectsFolderOf(plan);
    // A repository without an objects folder is no error here: nothing is visited, and the callers
    // see an empty store.
    const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(objects));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // The sub-folder names are collected first, so the outer enumeration is closed before any
    // visitor runs. The files of a sub-folder, in contrast, are visited while its enumeration is
    // still open, so a visitor that renames or adds files there must be ready to meet the new
    // names.
    std::vector<CString> subFolders;
    {
        CFileFind finder;
        BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(objects, L"*")));
        while (more) {
            // The result tells whether another item follows, not whether this one is valid. The
            // body must therefore still handle the current item when it is false, or the last one
            // would be lost.
            more = finder.FindNextFile();
            if (finder.IsDots() || !finder.IsDirectory()) continue;
            subFolders.push_back(JoinPath(objects, finder.GetFileName()));
        }
    }
    for (const CString& folder : subFolders) {
        CFileFind finder;
        BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
        while (more) {
            more = finder.FindNextFile();
            if (finder.IsDots() || finder.IsDirectory()) continue;
            ObjectFile file;
            file.name = finder.GetFileName();
            file.path = JoinPath(folder, file.name);
            file.size = finder.GetLength();
            visit(file);
        }
    }
}

bool EndsWithCorrupt(const CString& name) {
    return name.GetLength() >= 8 && name.Right(8).CompareNoCase(L".corrupt") == 0;
}

// Temporary files of writes that never finished: ".tmp" names in the object folders, everything
// in the staging folder, and the temporary file of the snapshot summary cache (the cache file
// itself is no leftover: it is rebuilt from the manifests whenever it is missing or stale).
std::vector<CString> FindTemporaryObjectFiles(const BackupPlan& plan) {
    std::vector<CString> files;
    ForEachObjectFile(plan, [&](const ObjectFile& file) {
        if (EndsWithTmp(file.name)) files.push_back(file.path);
    });
    const CString staging = GetStagingFolder(GetRepositoryDataFolder(plan.repositoryFolder));
    CFileFind finder;
    BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(staging, L"*")));
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || finder.IsDirectory()) continue;
        files.push_back(JoinPath(staging, finder.GetFileName()));
    }
    const CString cacheTemp = GetSnapshotSummaryCachePath(GetRepositoryDataFolder(plan.repositoryFolder)) + L".tmp";
    const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(cacheTemp));
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(cacheTemp);
    return files;
}

// The names of the snapshot folders; an enumeration that fails is an error (a missing folder is none).
bool ListSnapshotFolders(const CString& snapshots, std::vector<CString>& names, CString& error) {
    names.clear();
    CFileFind finder;
    BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(snapshots, L"*")));
    const DWORD firstError = more ? 0 : finder.GetFindError();
    if (!more && firstError != ERROR_FILE_NOT_FOUND && firstError != ERROR_PATH_NOT_FOUND &&
        firstError != ERROR_NO_MORE_FILES) {
        error = FormatSnapshotListingFailure(snapshots, firstError);
        return false;
    }
    while (more) {
        more = finder.FindNextFile();
        if (finder.IsDots() || !finder.IsDirectory()) continue;
        names.push_back(finder.GetFileName());
    }
    if (firstError == 0 && finder.GetFindError() != 0) {
        names.clear();
        error = FormatSnapshotListingFailure(snapshots, finder.GetFindError());
        return false;
    }
    return true;
}

}  // namespace

// Sorting makes the result independent of the order in which the file system returns the folders.
// On failure the list is empty.
bool FindSnapshotLeftovers(const BackupPlan& plan, std::vector<CString>& leftovers, CString& error) {
    leftovers.clear();
    std::vector<CString> names;
    if (!ListSnapshotFolders(GetSnapshotsFolder(GetRepositoryDataFolder(plan.repositoryFolder)), names, error))
        return false;
    for (const CString& name : names)
        if (IsSnapshotLeftover(plan, name)) leftovers.push_back(name);
    std::sort(leftovers.begin(), leftovers.end());
    return true;
}

// Works by subtraction: all folders on disk, less the listed ids, less the leftovers. The listing
// has to be taken before this call, so a snapshot created in between also turns up here and is
// reported instead of being overlooked.
bool FindUnreadableSnapshotFolders(const BackupPlan& plan, const std::vector<SnapshotSummary>& listed,
                                   std::vector<UnreadableSnapshot>& unreadable, CString& error) {
    unreadable.clear();
    std::set<CString> listedIds;
    for (const SnapshotSummary& summary : listed) listedIds.insert(summary.id);
    std::vector<CString> names;
    if (!ListSnapshotFolders(GetSnapshotsFolder(GetRepositoryDataFolder(plan.repositoryFolder)), names, error))
        return false;
    for (const CString& name : names) {
        if (listedIds.count(name) != 0 || IsSnapshotLeftover(plan, name)) continue;
        UnreadableSnapshot item;
        item.id = name;
        ManifestFacts facts;
        // On failure the reader supplies the message for the row; the facts themselves are not
        // used.
        if (ReadManifestFacts(plan, name, facts, item.message)) {
            // Readable now but left out of the listing: its references were not part of what was seen.
            item.message = L"The snapshot appeared while the snapshots were being listed.";
        }
        unreadable.push_back(std::move(item));
    }
    // Descending by id. Ids written as fixed-width times thus come newest first.
    std::sort(unreadable.begin(), unreadable.end(),
              [](const UnreadableSnapshot& a, const UnreadableSnapshot& b) { return b.id < a.id; });
    return true;
}

bool VerifyRepository(const BackupPlan& plan, VerifyResult& result, const ProgressCallback& progress) {
    result = VerifyResult();
    std::set<CString> sound;
    ForEachObjectFile(plan, [&](const ObjectFile& file) {
        if (EndsWithTmp(file.name) || EndsWithCorrupt(file.name)) return;
        ++result.objectsChecked;
        Report(progress, result.objectsChecked, 0, L"Hashing repository objects");
        CString computed, hashError;
        bool unavailable = false;
        if (!HashFileSha256(file.path, computed, hashError, unavailable)) {
            result.unreadableObjects.push_back(file.path);
            return;
        }
        if (computed.CompareNoCase(file.name) != 0) {
            result.corruptedObjects.push_back(file.path);
            // Out of the way, so that the next snapshot of this content stores it again instead of
            // pointing at the damage; kept beside for inspection.
            const CString aside = file.path + L".corrupt";
            if (MoveFileExW(ToExtendedLengthPath(file.path), ToExtendedLengthPath(aside),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                result.movedAsideObjects.push_back(aside);
            return;
        }
        CString name(file.name);
        name.MakeLower();
        sound.insert(name);
        ++result.objectsOk;
    });

    result.leftoverTemporaryFiles = FindTemporaryObjectFiles(plan);
    CString leftoverError;
    FindSnapshotLeftovers(plan, result.leftoverSnapshotFolders, leftoverError);

    std::vector<SnapshotSummary> summaries;
    int skipped = 0;
    CString listError;
    // A repository whose snapshots cannot be listed, or whose manifests cannot be read, is damaged:
    // it must never verify clean.
    if (!ListSnapshots(plan, summaries, &skipped, listError)) {
        result.unreadableManifests.push_back(listError);
        return true;
    }
    if (skipped > 0) {
        std::vector<UnreadableSnapshot> unreadable;
        CString findError;
        if (!FindUnreadableSnapshotFolders(plan, summaries, unreadable, findError)) {
            result.unreadableManifests.push_back(findError);
        }
        for (const UnreadableSnapshot& item : unreadable)
            result.unreadableManifests.push_back(FormatString(L"%s: %s", item.id.GetString(), item.message.GetString()));
    }

    const int total = static_cast<int>(summaries.size());
    int done = 0;
    for (const SnapshotSummary& summary : summaries) {
        std::vector<SnapshotEntry> entries;
        std::vector<ManifestDamage> damaged;
        CString readError;
        if (ReadSnapshotEntries(plan, summary.id, entries, &damaged, readError)) {
            for (const SnapshotEntry& entry : entries) {
                if (entry.type != L"file" || entry.hash.Left(7) != L"sha256:") continue;
                CString hex = entry.hash.Mid(7);
                hex.MakeLower();
                if (sound.count(hex) == 0)
                    result.missingObjects.push_back(
                        FormatString(L"%s: %s", summary.id.GetString(), entry.relativePath.GetString()));
            }
            for (const ManifestDamage& damage : damaged)
                result.damagedEntries.push_back(
                    FormatString(L"%s: %s", summary.id.GetString(), DescribeManifestDamage(damage).GetString()));
        } else {
            result.unreadableManifests.push_back(
                FormatString(L"%s: %s", summary.id.GetString(), readError.GetString()));
        }
        Report(progress, ++done, total, L"Verifying snapshots");
    }
    return true;
}

bool CollectLiveHashes(const BackupPlan& plan, std::set<CString>& hashes, int& unreadableManifests, CString& error,
                       const ProgressCallback& progress) {
    hashes.clear();
    unreadableManifests = 0;
    std::vector<SnapshotSummary> summaries;
    int skipped = 0;
    // A failed listing must never look like a repository without snapshots: every object would seem unused.
    if (!ListSnapshots(plan, summaries, &skipped, error)) return false;
    if (skipped > 0) {
        std::vector<UnreadableSnapshot> unreadable;
        if (!FindUnreadableSnapshotFolders(plan, summaries, unreadable, error)) return false;
        unreadableManifests += static_cast<int>(unreadable.size());
    }
    const int total = static_cast<int>(summaries.size());
    int done = 0;
    for (const SnapshotSummary& summary : summaries) {
        std::vector<SnapshotEntry> entries;
        std::vector<ManifestDamage> damaged;
        CString readError;
        if (ReadSnapshotEntries(plan, summary.id, entries, &damaged, readError)) {
            for (const SnapshotEntry& entry : entries) {
                if (entry.type != L"file" || entry.hash.Left(7) != L"sha256:") continue;
                CString hex = entry.hash.Mid(7);
                hex.MakeLower();
                hashes.insert(hex);
            }
            // A damaged entry may still be the only mention of an object the user needs back.
            for (const ManifestDamage& damage : damaged) {
                CString hex;
                if (GetObjectHex(damage.hash, hex)) hashes.insert(hex);
            }
        } else {
            ++unreadableManifests;
        }
        Report(progress, ++done, total, L"Compact: scanning snapshots");
    }
    return true;
}

// False is returned only before the first deletion. From then on, single files that cannot be
// removed are left out of the result and the run continues.
bool BackupPlan::CompactRepository(CompactResult& result, CString& error, const ProgressCallback& progress) const {
    result = CompactResult();
    std::set<CString> live;
    int unreadable = 0;
    if (!CollectLiveHashes(*this, live, unreadable, error, progress)) return false;
    if (unreadable > 0) {
        error.Format(
            L"Compact aborted: %d snapshot manifest(s) could not be read. Compacting now would delete blobs those "
            L"snapshots reference. Investigate the offending snapshot folder(s), then re-run.",
            unreadable);
        return false;
    }
    // This counts distinct referenced hashes, whether or not a file exists for each; a hundred
    // entries with the same content count once.
    result.liveObjects = static_cast<int32_t>(live.size());

    std::vector<ObjectFile> orphans;
    int candidates = 0;
    // The orphans are gathered first and deleted afterwards, so no folder changes while it is
    // being enumerated and the total is known for the progress of the deletion.
    ForEachObjectFile(*this, [&](const ObjectFile& file) {
        // Only names of the object form are ever deleted; ".tmp" leftovers and strangers stay.
        if (!IsObjectFileName(file.name)) return;
        Report(progress, ++candidates, 0, L"Compact: scanning objects");
        CString name(file.name);
        name.MakeLower();
        if (live.count(name) == 0) orphans.push_back(file);
    });

    const int total = static_cast<int>(orphans.size());
    int attempts = 0;
    for (const ObjectFile& orphan : orphans) {
        // Count and bytes grow only for files really deleted, while the progress advances for
        // every attempt and so still reaches its total.
        if (DeleteFileW(ToExtendedLengthPath(orphan.path))) {
            ++result.deletedObjects;
            result.bytesReclaimed += orphan.size;
        }
        Report(progress, ++attempts, total, L"Compact: reclaiming orphans");
    }

    // What interrupted writes left: nothing else writes to the repository while this runs (the
    // write queue runs one task at a time), so every such file is stale.
    for (const CString& file : FindTemporaryObjectFiles(*this)) {
        const CString extended = ToExtendedLengthPath(file);
        const DWORD attributes = GetFileAttributesW(extended);
        // DeleteFileW refuses a read-only file, so that attribute is cleared first and the others
        // are kept.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(extended, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (DeleteFileW(extended)) result.removedTemporaryFiles.push_back(file);
    }
    std::vector<CString> leftovers;
    CString leftoverError;
    // A failure to list the leftovers is not passed on, because the compaction proper is already
    // done by now.
    if (FindSnapshotLeftovers(*this, leftovers, leftoverError)) {
        const CString snapshots = GetSnapshotsFolder(GetRepositoryDataFolder(repositoryFolder));
        for (const CString& id : leftovers) {
            const CString folder = JoinPath(snapshots, id);
            // RemoveDirectoryW removes empty folders only. Deleting just this one known name
            // before it means that a folder holding anything else survives and is not reported as
            // removed.
            DeleteFileW(ToExtendedLengthPath(JoinPath(folder, L"manifest.json.tmp")));
            if (RemoveDirectoryW(ToExtendedLengthPath(folder))) result.removedSnapshotFolders.push_back(id);
        }
    }
    return true;
}
