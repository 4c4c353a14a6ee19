/*
 * Compares the files under the watched roots with the newest snapshot and turns the difference
 * into a new manifest, a yes/no answer or entry statuses. Creating a snapshot loads the newest one
 * into an index, scans in hashing mode, compares, and writes a manifest only when a file differs.
 * The change check takes the same path without reading content. Every comparison with a snapshot
 * that exists ends in one routine, which fills the counters of a SnapshotCreateResult and, on
 * request, the status of each entry. The operations that scan turn exceptions into an error text
 * and a false return.
 */
#include "engine/SnapshotCreate.h"

#include <cstring>

#include "engine/ContentHash.h"
#include "engine/ObjectHash.h"
#include "engine/Paths.h"
#include "engine/SnapshotIndex.h"
#include "engine/SnapshotReader.h"

namespace {

const wchar_t kNoRoots[] = L"No watched roots are configured for this backup.";

// A record without a digest, or an entry hash that does not convert to 32 bytes, matches nothing,
// so such a file counts as modified.
bool SameContent(const SnapshotFileIndex::File& previous, const CString& hash) {
    CString hex;
    unsigned char digest[32];
    return previous.hasDigest && GetObjectHex(hash, hex) && HexToDigest(hex, digest) &&
           std::memcmp(digest, previous.digest, 32) == 0;
}

// Compares scanned entries (each key once, as a scan gives them) with the files of a snapshot:
// by hash and size, or for the quick check by last-write time text and size. With an empty
// snapshot every file counts as new and the other counts are left as they are.
void CompareWithFiles(std::vector<ScanEntry>& current, const SnapshotFileIndex& previous, bool quick,
                      bool markStatuses, SnapshotCreateResult& result) {
    // Indexed by record number, so it is sized by Records(): when two entries share a key there
    // can be more records than keys.
    std::vector<bool> seen(previous.Records(), false);
    int files = 0, added = 0, modified = 0;
    for (ScanEntry& entry : current) {
        // Directories and other types get a status but are left out of all counts.
        if (entry.type != L"file") {
            if (markStatuses) entry.status = L"unchanged";
            continue;
        }
        ++files;
        const SnapshotFileIndex::File* known = previous.Find(entry.rootId, entry.relativePath);
        if (!known) {
            ++added;
            if (markStatuses) entry.status = L"new";
            continue;
        }
        seen[previous.NumberOf(known)] = true;
        // Size goes first: when it differs, neither the time text nor the digest is worked out.
        const bool same = known->size == static_cast<int64_t>(entry.size) &&
                          (quick ? previous.LastWriteEquals(*known, FormatLastWriteUtc(entry.lastWrite))
                                 : SameContent(*known, entry.hash));
        if (!same) ++modified;
        if (markStatuses) entry.status = same ? L"unchanged" : L"modified";
    }
    // Also true for a snapshot that holds only directories. The statuses were already set to "new"
    // in the loop above.
    if (previous.Empty()) {
        result.newFiles = files;
        result.changed = files;
        return;
    }
    int deleted = 0;
    // Records replaced by a later one with the same key are not counted as deleted. Example: the
    // snapshot has A, B and C, the scan finds A unchanged, B altered and D; that gives 1 new, 1
    // modified, 1 deleted, changed 3. A renamed file counts twice, as one new and one deleted.
    for (size_t i = 0; i < previous.Records(); ++i)
        if (previous.IsCurrent(i) && !seen[i]) ++deleted;
    result.newFiles = added;
    result.modifiedFiles = modified;
    result.deletedFiles = deleted;
    result.changed = added + modified + deleted;
}

// Seal has to follow the last Add, because Find works on the look-ups it builds.
SnapshotFileIndex IndexOf(const std::vector<SnapshotEntry>& entries) {
    SnapshotFileIndex index;
    for (const SnapshotEntry& entry : entries) index.Add(entry);
    index.Seal();
    return index;
}

// The comparison of a new snapshot with the newest one (found false: there is none).
void CompareWithNewest(std::vector<ScanEntry>& entries, bool found, const SnapshotSummary& newest,
                       const SnapshotFileIndex& previous, SnapshotCreateResult& result) {
    // A first snapshot without any files has changed 0 but leaves unchanged false, so it is still
    // written.
    if (!found) {
        result.newFiles = result.files;
        result.changed = result.files;
        return;
    }
    CompareWithFiles(entries, previous, false, true, result);
    // Only files are counted, so a directory that was added or removed does not by itself lead to
    // a new snapshot. The caller's label gives way to the newest snapshot's own.
    if (result.changed == 0) {
        result.snapshotId = newest.id;
        result.label = newest.label;
        result.created = false;
        result.unchanged = true;
    }
}

}  // namespace

void CountChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                  SnapshotCreateResult& result) {
    // Works on a copy because the comparison takes entries it may alter; the caller's list is
    // const.
    std::vector<ScanEntry> copy(current);
    CompareWithFiles(copy, IndexOf(previous), false, false, result);
}

void CountQuickChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                       SnapshotCreateResult& result) {
    std::vector<ScanEntry> copy(current);
    CompareWithFiles(copy, IndexOf(previous), true, false, result);
}

void MarkEntryStatuses(std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous) {
    SnapshotCreateResult ignored;
    CompareWithFiles(current, IndexOf(previous), false, true, ignored);
}

bool BackupPlan::CompareWithNewestSnapshot(std::vector<ScanEntry>& entries, SnapshotCreateResult& result,
                                           CString& error) const {
    SnapshotSummary newest;
    bool found = false;
    SnapshotFileIndex previous;
    if (!LoadNewestSnapshotIndex(*this, newest, found, previous, error)) return false;
    CompareWithNewest(entries, found, newest, previous, result);
    return true;
}

bool BackupPlan::CreateSnapshot(const CString& label, SnapshotOrigin origin, SnapshotCreateResult& result,
                                CString& error, const ProgressCallback& progress) const {
    try {
        if (watchedRoots.empty()) {
            error = kNoRoots;
            return false;
        }
        if (!UpdateDefinitionBackup(error)) return false;
        const CString dataFolder = GetRepositoryDataFolder(repositoryFolder);

        // Clears whatever the caller's result held before the scan adds to it. The id made here is
        // replaced by the newest one's when nothing changed.
        result = SnapshotCreateResult();
        result.snapshotId = MakeSnapshotId(dataFolder);
        result.label = label;
        result.label.Trim();

        // The newest snapshot is read first: the scan stores against it, and carries files that
        // cannot be read forward from it.
        SnapshotSummary newest;
        bool found = false;
        SnapshotFileIndex previous;
        if (!LoadNewestSnapshotIndex(*this, newest, found, previous, error)) return false;

        std::vector<ScanEntry> entries;
        if (!ScanRoots(dataFolder, true, result, entries, error, progress, found ? &previous : nullptr)) return false;

        if (progress) progress(0, 0, L"Comparing with previous snapshot");
        CompareWithNewest(entries, found, newest, previous, result);
        // Success without a manifest: created stays false and snapshotId names the existing
        // snapshot.
        if (result.unchanged) return true;
        // Gives the index's memory back before the manifest is written; nothing below looks at it.
        previous = SnapshotFileIndex();

        if (progress) progress(0, 0, L"Writing snapshot manifest");
        if (!WriteManifest(dataFolder, result, entries, origin, error)) return false;
        result.created = true;
        return true;
    } catch (const std::exception& e) {
        error.Format(L"The snapshot failed: %hs", e.what());
        return false;
    } catch (...) {
        error = L"The snapshot failed.";
        return false;
    }
}

bool BackupPlan::CheckForChanges(bool& hasChanges, CString& error, bool refreshDefinitionBackup) const {
    // Stays false on every failure, so a caller has to test the return value before reading it as
    // "no changes".
    hasChanges = false;
    try {
        if (watchedRoots.empty()) {
            error = kNoRoots;
            return false;
        }
        if (refreshDefinitionBackup && !UpdateDefinitionBackup(error)) return false;
        SnapshotSummary newest;
        bool found = false;
        SnapshotFileIndex previous;
        if (!LoadNewestSnapshotIndex(*this, newest, found, previous, error)) return false;
        // Without a snapshot the answer is yes and no scan is made, even when the roots hold no
        // files.
        if (!found) {
            hasChanges = true;
            return true;
        }
        SnapshotCreateResult scan;
        std::vector<ScanEntry> entries;
        if (!ScanRoots(GetRepositoryDataFolder(repositoryFolder), false, scan, entries, error, ProgressCallback()))
            return false;
        // A file whose time changed but whose content did not counts as a change here, while
        // CreateSnapshot, comparing hashes, may then find nothing to write.
        CompareWithFiles(entries, previous, true, false, scan);
        hasChanges = scan.changed > 0;
        return true;
    } catch (const std::exception& e) {
        error.Format(L"The change check failed: %hs", e.what());
        return false;
    } catch (...) {
        error = L"The change check failed.";
        return false;
    }
}

bool BackupPlan::CountFiles(ScanCounts& counts, CString& error, const ProgressCallback& progress,
                            const CancelToken& cancel) const {
    // The counts stay zero unless the whole walk succeeds; a cancelled or failed one gives no
    // partial numbers.
    counts = ScanCounts();
    try {
        if (watchedRoots.empty()) {
            error = kNoRoots;
            return false;
        }
        SnapshotCreateResult scan;
        std::vector<ScanEntry> entries;
        if (!ScanRoots(GetRepositoryDataFolder(repositoryFolder), false, scan, entries, error, progress, nullptr, cancel))
            return false;
        counts.files = scan.files;
        counts.directories = scan.directories;
        counts.skipped = scan.skipped;
        return true;
    } catch (const std::exception& e) {
        error.Format(L"Counting files failed: %hs", e.what());
        return false;
    } catch (...) {
        error = L"Counting files failed.";
        return false;
    }
}
