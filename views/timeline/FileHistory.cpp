#include "views/timeline/FileHistory.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "engine/ManifestFile.h"
#include "engine/SnapshotReader.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelineTheme.h"

// ---- Index ------------------------------------------------------------------------------

CString FileHistoryIndex::FileKey(const CString& rootId, const CString& relativePath) {
    // The root id's length first, so that no root and path pair can stand for another.
    return FormatString(L"%d:", rootId.GetLength()) + rootId + relativePath;
}

// Ids are handed out densely from 0, so names[id] gives the string back and ids gives the way in.
// The id is read from the size before the push, which keeps both containers in step.
uint32_t FileHistoryIndex::Intern(std::unordered_map<CString, uint32_t>& ids, std::vector<CString>& names,
                                  const CString& name) {
    const auto found = ids.find(name);
    if (found != ids.end()) return found->second;
    const uint32_t id = static_cast<uint32_t>(names.size());
    names.push_back(name);
    ids.emplace(name, id);
    return id;
}

void FileHistoryIndex::AddManifest(const CString& snapshotId, const std::vector<SnapshotEntry>& entries) {
    FileList files;
    files.reserve(entries.size());
    for (const SnapshotEntry& entry : entries) {
        if (entry.type != L"file") continue;
        const uint32_t key = Intern(m_keyIds, m_keys, FileKey(entry.rootId, entry.relativePath));
        const uint32_t hash = Intern(m_hashIds, m_hashes, entry.hash);
        files.emplace_back(key, hash);
    }
    // The first entry of a path wins, as in a walk of the manifest.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    files.erase(std::unique(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                files.end());
    // The reserve above counted entries of other types and duplicates too, so the spare capacity
    // is given back before the list is kept.
    files.shrink_to_fit();
    m_files[snapshotId] = std::move(files);
}

void FileHistoryIndex::MergeFrom(FileHistoryIndex&& other) {
    if (m_files.empty()) {
        // Nothing held yet (a history read whole): take the other index as it is.
        *this = std::move(other);
        other.Clear();
        return;
    }
    // The other index is the newer one and usually holds every snapshot: keep it whole and
    // carry over only the snapshots it lacks.
    FileHistoryIndex older = std::move(*this);
    *this = std::move(other);
    other.Clear();
    std::vector<uint32_t> keyMap(older.m_keys.size(), UINT32_MAX);
    std::vector<uint32_t> hashMap(older.m_hashes.size(), UINT32_MAX);
    for (auto& [snapshotId, files] : older.m_files) {
        if (m_files.count(snapshotId) != 0) continue;
        for (auto& [key, hash] : files) {
            if (keyMap[key] == UINT32_MAX) keyMap[key] = Intern(m_keyIds, m_keys, older.m_keys[key]);
            if (hashMap[hash] == UINT32_MAX) hashMap[hash] = Intern(m_hashIds, m_hashes, older.m_hashes[hash]);
            key = keyMap[key];
            hash = hashMap[hash];
        }
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        m_files[snapshotId] = std::move(files);
    }
}

void FileHistoryIndex::Clear() {
    m_keyIds.clear();
    m_keys.clear();
    m_hashIds.clear();
    m_hashes.clear();
    m_files.clear();
}

bool FileHistoryIndex::HasAll(const std::vector<SnapshotSummary>& snapshots) const {
    return std::all_of(snapshots.begin(), snapshots.end(), [this](const SnapshotSummary& s) { return Has(s.id); });
}

const uint32_t* FileHistoryIndex::FindHash(const FileList& files, uint32_t keyId) const {
    const auto at = std::lower_bound(files.begin(), files.end(), keyId,
                                     [](const std::pair<uint32_t, uint32_t>& item, uint32_t key) { return item.first < key; });
    return at != files.end() && at->first == keyId ? &at->second : nullptr;
}

std::vector<FileHistoryMark> FileHistoryIndex::ComputeMarks(const std::vector<SnapshotSummary>& snapshots,
                                                            const CString& rootId, const CString& relativePath) const {
    std::vector<FileHistoryMark> marks;
    // A path that no indexed manifest holds has no id. The walk still runs and gives a mark with
    // no flag set for each indexed snapshot.
    const auto keyAt = m_keyIds.find(FileKey(rootId, relativePath));
    bool previousPresent = false;
    uint32_t previousHash = 0;
    // The input is newest first, so walking it backwards compares each snapshot with the next
    // older indexed one. Hash ids 5, 5, 7, absent, 7 from oldest to newest give added, unchanged,
    // modified, removed, added.
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it) {
        const auto files = m_files.find(it->id);
        if (files == m_files.end()) continue;
        FileHistoryMark mark;
        mark.snapshotId = it->id;
        const uint32_t* hash = keyAt != m_keyIds.end() ? FindHash(files->second, keyAt->second) : nullptr;
        if (hash) {
            mark.present = true;
            if (previousPresent)
                mark.modified = *hash != previousHash;
            else
                mark.added = true;
            previousPresent = true;
            previousHash = *hash;
        } else {
            mark.removed = previousPresent;
            previousPresent = false;
            previousHash = 0;
        }
        marks.push_back(mark);
    }
    return marks;
}

// ---- Task -------------------------------------------------------------------------------

namespace {

bool IsSet(const CancelToken& token) { return token && token->load(); }

}  // namespace

namespace {

// One history task between its steps: what it has read so far and where it goes on.
struct FileHistoryJob {
    FileHistoryRequest request;
    CancelToken token;  // the task's own: set by the timeline to cancel it
    std::unique_ptr<FileHistoryResult> result;
    size_t read = 0;  // snapshots walked so far, oldest first
    std::shared_ptr<std::atomic<bool>> finished;
    ~FileHistoryJob() {
        if (finished) finished->store(true);
    }
};

// Walks on from where the job stopped. Returns false when the job gave way to waiting work
// (otherWorkWaits said so) and must be run again; true when it ended, posted or not.
bool RunFileHistoryJob(FileHistoryJob& job, const std::function<bool()>& otherWorkWaits) {
    const FileHistoryRequest& request = job.request;
    try {
        if (!job.result) {
            job.result = std::make_unique<FileHistoryResult>();
            job.result->generation = request.generation;
            job.result->rootId = request.rootId;
            job.result->relativePath = request.relativePath;
        }
        FileHistoryResult& result = *job.result;
        try {
            const size_t count = request.snapshots.size();
            while (job.read < count) {
                if (IsSet(job.token)) return true;
                if (job.read > 0 && otherWorkWaits && otherWorkWaits()) return false;
                const SnapshotSummary& snapshot = request.snapshots[count - 1 - job.read];
                ++job.read;
                std::vector<SnapshotEntry> entries;
                std::vector<ManifestDamage> damaged;  // told when the snapshot is browsed, not per file looked at
                CString error;
                // An unreadable manifest gets no mark and is never indexed, so a later
                // refresh reads it again.
                if (!ReadSnapshotEntries(request.plan, snapshot.id, entries, &damaged, error)) continue;
                result.manifests.AddManifest(snapshot.id, entries);
            }
            result.marks = result.manifests.ComputeMarks(request.snapshots, request.rootId, request.relativePath);
        } catch (const std::exception&) {
            // Out of memory (or a library failure) reading a large repository: give back
            // what fits, an empty answer the timeline can report, and free the rest here.
            result.manifests.Clear();
            result.marks.clear();
            result.marks.shrink_to_fit();
            result.failed = true;
        }
    } catch (...) {
        return true;  // not even the answer could be made: nothing is posted
    }
    if (IsSet(job.token)) return true;
    if (!request.window || !::IsWindow(request.window)) return true;
    FileHistoryResult* payload = job.result.release();
    if (!::PostMessageW(request.window, WM_FILE_HISTORY_READY, 0, reinterpret_cast<LPARAM>(payload))) delete payload;
    return true;
}

void RunQueuedStep(TaskQueue& queue, const std::shared_ptr<FileHistoryJob>& job) {
    if (RunFileHistoryJob(*job, [&queue] { return queue.HasWaitingTasks(); })) return;
    // Behind the waiting work. Dropped with the queue at exit, the job ends with its lambda.
    try {
        queue.Enqueue([&queue, job](CancelToken) { RunQueuedStep(queue, job); });
    } catch (const std::exception&) {
        // No worker to go on: the job ends unanswered, as a cancelled one does.
    }
}

}  // namespace

void LoadFileHistory(const FileHistoryRequest& request, const CancelToken& token) {
    FileHistoryJob job;
    job.request = request;
    job.token = token;
    RunFileHistoryJob(job, nullptr);
}

CancelToken QueueFileHistory(TaskQueue& queue, const FileHistoryRequest& request,
                             std::shared_ptr<std::atomic<bool>> finished) {
    auto job = std::make_shared<FileHistoryJob>();
    job->request = request;
    job->finished = std::move(finished);
    // The first step's token is the task's: the steps queued later check it, not their own.
    return queue.Enqueue([&queue, job](CancelToken token) {
        job->token = token;
        RunQueuedStep(queue, job);
    });
}

// ---- Layout -------------------------------------------------------------------------------

FileHistoryLayout ComputeFileHistoryLayout(const TimelineModel& m, const TimelineViewState& s, const TimelineGeometry& g,
                                           const std::vector<FileHistoryMark>& marks) {
    FileHistoryLayout layout;
    layout.y = g.historyY;
    std::vector<int> x(marks.size());
    std::vector<int> index(marks.size());
    for (size_t i = 0; i < marks.size(); ++i) {
        index[i] = m.FindIndex(marks[i].snapshotId);
        // A snapshot the model does not know has no place of its own, so a line touching it ends
        // at the left edge; the dot loop skips it.
        x[i] = index[i] >= 0 ? IndexToX(m, s, g, index[i]) : g.inner.left;
    }
    // Both ends are held inside the plot's inner area, so a run lying wholly outside collapses to
    // a point and is dropped, while one that crosses an edge is cut there.
    const auto addLine = [&](int from, int to) {
        const int a = std::clamp(from, static_cast<int>(g.inner.left), static_cast<int>(g.inner.right));
        const int b = std::clamp(to, static_cast<int>(g.inner.left), static_cast<int>(g.inner.right));
        if (b > a) layout.lines.emplace_back(a, b);
    };
    for (size_t i = 0; i < marks.size();) {
        if (!marks[i].present) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end + 1 < marks.size() && marks[end + 1].present) ++end;
        // A run followed by an absence reaches that absence; a run to the end stops at the last mark.
        addLine(x[i], end + 1 < marks.size() ? x[end + 1] : x[end]);
        i = end + 1;
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        const FileHistoryMark& mark = marks[i];
        if (!mark.removed && !mark.added && !mark.modified) continue;
        if (index[i] < 0 || !IsIndexVisible(m, s, g, index[i])) continue;
        FileHistoryDot dot;
        dot.x = x[i];
        dot.color = mark.removed ? timeline_theme::kHistoryRemoved
                    : mark.added ? timeline_theme::kHistoryAdded
                                 : timeline_theme::kHistoryModified;
        layout.dots.push_back(dot);
    }
    return layout;
}
