// What the program takes from every manifest of a repository (the snapshot list's facts and
// the root ids the items use), kept so that listing a plan of many snapshots costs one look
// at each manifest's size and last-write time instead of a parse of the whole file.
//
// Entries are keyed by the manifest's path, size and last-write time: a manifest that
// changed, appeared or went away is read again (or forgotten) the next time it is listed,
// so the cache never answers for a manifest other than the one on disk. It is shared by the
// whole process (the document, the plan cards, the commands, the queues) and kept beside the
// snapshots as "snapshot-summaries.json" in the repository data folder, so that a new process
// starts warm. That file is only ever a cache: it is rebuilt when missing, stale or
// unreadable, written atomically, and holds only manifests that were read whole.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ManifestFile.h"
#include "framework/FwString.h"

// A file's size and last-write time (as one 100-ns count); false when the file is not there.
struct ManifestStamp {
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    bool operator==(const ManifestStamp& other) const { return size == other.size && lastWrite == other.lastWrite; }
};
bool ReadManifestStamp(const CString& path, ManifestStamp& stamp);

// What is kept of one manifest.
struct ManifestDigest {
    ManifestFacts facts;
    // Every root id its items name, sorted, each once; for a manifest that could not be read,
    // those of the items read before the failure.
    std::vector<CString> rootIds;
};

// Reads one manifest whole: its facts, and its items into the sink. The cache calls the
// snapshot reader's own routine, so what makes a manifest readable is decided there alone.
using ManifestDigestReader = std::function<bool(ManifestFacts& facts, ManifestEntrySink& entries, CString& error)>;

// "<repository data folder>\snapshot-summaries.json".
CString GetSnapshotSummaryCachePath(const CString& repositoryDataFolder);

namespace snapshot_summary_cache {

// The digest of one snapshot's manifest (at manifestPath, for the snapshot named snapshotId in
// that repository data folder): the cached one while the manifest's size and last-write time
// are those it was read with, else read through 'reader' and kept. A manifest that cannot be
// read gives false with the reader's error, remembered (in this process only) until it changes.
bool Read(const CString& repositoryDataFolder, const CString& snapshotId, const CString& manifestPath,
          const ManifestDigestReader& reader, ManifestDigest& digest, CString& error);

// Ends a walk over every snapshot folder of the repository: forgets the snapshots that are no
// longer among 'presentIds' and writes the cache file when what it holds has changed.
void Settle(const CString& repositoryDataFolder, const std::vector<CString>& presentIds);

// This process has written (or removed) that snapshot's manifest: read it again when next asked,
// whatever its size and time say.
void Forget(const CString& repositoryDataFolder, const CString& snapshotId);

// Drops what this process holds in memory (the files stay).
void ClearMemory();

}  // namespace snapshot_summary_cache
