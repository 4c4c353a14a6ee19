// How the file selected in the snapshot browser changed across the plan's snapshots: one
// mark per snapshot (present, added, modified, removed), computed from a compact index of
// the manifests that keeps only each file's hash, read once on the read queue.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"
#include "resource.h"
#include "views/timeline/TimelineModel.h"

struct FileHistoryMark {
    CString snapshotId;
    bool present = false;
    bool added = false;     // present here, absent in the previous (older) snapshot
    bool removed = false;   // absent here, present in the previous snapshot
    bool modified = false;  // present in both with another hash
};

// For each indexed snapshot, the hash of each file it holds, and nothing else. Paths and
// hashes are stored once for all snapshots; a snapshot costs eight bytes per file.
class FileHistoryIndex {
public:
    // Indexes (or replaces) one manifest: the first "file" entry of each root and path.
    void AddManifest(const CString& snapshotId, const std::vector<SnapshotEntry>& entries);
    // Takes over every snapshot of 'other', replacing those already held. The larger part is
    // taken over as it stands: only the snapshots 'other' lacks are carried into it.
    void MergeFrom(FileHistoryIndex&& other);
    void Clear();

    bool Has(const CString& snapshotId) const { return m_files.count(snapshotId) != 0; }
    bool HasAll(const std::vector<SnapshotSummary>& snapshots) const;
    size_t SnapshotCount() const { return m_files.size(); }

    // The marks of one file, oldest snapshot first; a snapshot that is not indexed gets no
    // mark and leaves the walk as it was.
    std::vector<FileHistoryMark> ComputeMarks(const std::vector<SnapshotSummary>& snapshots, const CString& rootId,
                                              const CString& relativePath) const;

private:
    using FileList = std::vector<std::pair<uint32_t, uint32_t>>;  // (path id, hash id), by path id
    static uint32_t Intern(std::unordered_map<CString, uint32_t>& ids, std::vector<CString>& names, const CString& name);
    static CString FileKey(const CString& rootId, const CString& relativePath);
    const uint32_t* FindHash(const FileList& files, uint32_t keyId) const;

    std::unordered_map<CString, uint32_t> m_keyIds;
    std::vector<CString> m_keys;
    std::unordered_map<CString, uint32_t> m_hashIds;
    std::vector<CString> m_hashes;
    std::unordered_map<CString, FileList> m_files;  // snapshot id
};

// What a history task takes by value.
struct FileHistoryRequest {
    BackupPlan plan;  // only the repository folder is set
    std::vector<SnapshotSummary> snapshots;  // newest first
    CString rootId;
    CString relativePath;
    int generation = 0;
    HWND window = nullptr;
};

// The payload of WM_FILE_HISTORY_READY; it belongs to the message.
struct FileHistoryResult {
    int generation = 0;
    CString rootId;
    CString relativePath;
    FileHistoryIndex manifests;          // every manifest that was read
    std::vector<FileHistoryMark> marks;  // oldest first
    bool failed = false;                 // the task ran out of memory; nothing was indexed
};

// The task body on the read queue, run to its end. It never throws: running out of memory
// gives a result marked failed (or, when even that cannot be made, no result at all).
void LoadFileHistory(const FileHistoryRequest& request, const CancelToken& token);

// Queues the history task on the queue, where it gives way to other work: between two
// manifests, when another task waits, it queues the rest of itself behind that task, so that
// a snapshot the user asks for never waits for the whole history. The token returned stands
// for the whole task; 'finished' (when given) is set once the task has ended, whether it
// posted its result, was cancelled, or was dropped with the queue.
CancelToken QueueFileHistory(TaskQueue& queue, const FileHistoryRequest& request,
                             std::shared_ptr<std::atomic<bool>> finished = nullptr);

// Where the marks are drawn: presence lines and the coloured dots of visible changes.
struct FileHistoryDot {
    int x = 0;
    uint32_t color = 0;
};
struct FileHistoryLayout {
    int y = 0;  // the lane's centre line
    std::vector<std::pair<int, int>> lines;
    std::vector<FileHistoryDot> dots;
};
FileHistoryLayout ComputeFileHistoryLayout(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                           const std::vector<FileHistoryMark>& marks);
