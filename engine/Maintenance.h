// Repository maintenance: verifying every stored object and snapshot reference, and
// compacting the object store by deleting objects no snapshot refers to.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/BackupPlan.h"

struct VerifyResult {
    int32_t objectsChecked = 0;
    int32_t objectsOk = 0;
    std::vector<CString> corruptedObjects;   // full object paths
    std::vector<CString> unreadableObjects;  // full object paths
    std::vector<CString> missingObjects;     // "<snapshot id>: <relative path>"
    // "<snapshot id>: <message>" for every snapshot whose manifest could not be read, and the
    // listing's message when the snapshots could not be listed at all.
    std::vector<CString> unreadableManifests;
    // "<snapshot id>: entry %d has no valid "x"" for every element of a manifest's entries that was
    // left out because it does not name an item and its content: its file cannot be restored.
    std::vector<CString> damagedEntries;
    // The corrupted objects that were moved aside ("<object path>.corrupt", kept for inspection), by
    // the paths they have now: the next snapshot of such a content stores it afresh.
    std::vector<CString> movedAsideObjects;
    // Leftovers of interrupted writes, which Compact Repository removes; no damage. Snapshot folders
    // by id (empty, or holding only a temporary manifest: never a snapshot), and temporary object
    // and summary cache files by full path.
    std::vector<CString> leftoverSnapshotFolders;
    std::vector<CString> leftoverTemporaryFiles;

    bool HasProblems() const {
        return !corruptedObjects.empty() || !unreadableObjects.empty() || !missingObjects.empty() ||
               !unreadableManifests.empty() || !damagedEntries.empty();
    }
};

struct CompactResult {
    int32_t liveObjects = 0;
    int32_t deletedObjects = 0;
    uint64_t bytesReclaimed = 0;
    // Leftovers of interrupted writes that were removed: snapshot folders that never held a
    // manifest (by id) and temporary object and summary cache files (by full path).
    std::vector<CString> removedSnapshotFolders;
    std::vector<CString> removedTemporaryFiles;
};

// Always true: problems are reported in the result. A corrupted object is moved aside.
bool VerifyRepository(const BackupPlan& plan, VerifyResult& result,
                      const ProgressCallback& progress = ProgressCallback());

// The lower-case hex digits referenced by all manifests (a damaged entry's hash among them), and the
// number of snapshots whose manifest could not be read. False (with 'error') only when the snapshots could not be listed.
bool CollectLiveHashes(const BackupPlan& plan, std::set<CString>& hashes, int& unreadableManifests, CString& error,
                       const ProgressCallback& progress = ProgressCallback());

// The snapshot folders that a listing left out because their manifest could not be read, with the
// reading message. Leftovers of an interrupted write or removal (IsSnapshotLeftover) are passed over.
struct UnreadableSnapshot {
    CString id;
    CString message;
};
bool FindUnreadableSnapshotFolders(const BackupPlan& plan, const std::vector<SnapshotSummary>& listed,
                                   std::vector<UnreadableSnapshot>& unreadable, CString& error);
// The ids of the snapshot folders that are leftovers of an interrupted write, sorted.
bool FindSnapshotLeftovers(const BackupPlan& plan, std::vector<CString>& leftovers, CString& error);
