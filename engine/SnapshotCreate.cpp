#include "engine/SnapshotCreate.h"

#include <unordered_map>

#include "engine/Paths.h"
#include "engine/SnapshotReader.h"

namespace {

const wchar_t kNoRoots[] = L"No watched roots are configured for this backup.";

struct FileValue {
    CString type;
    CString stamp;  // hash, or the last-write time text for the quick check
    int64_t size = 0;
    bool operator==(const FileValue& other) const {
        return type == other.type && stamp == other.stamp && size == other.size;
    }
};

using FileMap = std::unordered_map<CString, FileValue>;

CString KeyOf(const CString& rootId, const CString& relativePath) { return rootId + L"|" + relativePath; }

FileMap PreviousMap(const std::vector<SnapshotEntry>& previous, bool quick) {
    FileMap map;
    map.reserve(previous.size());
    for (const SnapshotEntry& entry : previous) {
        if (entry.type != L"file") continue;
        map[MakeEntryKey(entry, entry.relativePath)] = FileValue{entry.type, quick ? entry.lastWriteUtc : entry.hash,
                                                                  entry.size};
    }
    return map;
}

FileMap CurrentMap(const std::vector<ScanEntry>& current, bool quick) {
    FileMap map;
    map.reserve(current.size());
    for (const ScanEntry& entry : current) {
        if (entry.type != L"file") continue;
        map[KeyOf(entry.rootId, entry.relativePath)] =
            FileValue{entry.type, quick ? FormatLastWriteUtc(entry.lastWrite) : entry.hash,
                      static_cast<int64_t>(entry.size)};
    }
    return map;
}

void Count(const FileMap& current, const FileMap& previous, SnapshotCreateResult& result) {
    if (previous.empty()) {
        result.newFiles = static_cast<int>(current.size());
        result.changed = result.newFiles;
        return;
    }
    int added = 0, modified = 0, deleted = 0;
    for (const auto& [key, value] : current) {
        const auto it = previous.find(key);
        if (it == previous.end()) ++added;
        else if (!(it->second == value)) ++modified;
    }
    for (const auto& item : previous) {
        if (current.find(item.first) == current.end()) ++deleted;
    }
    result.newFiles = added;
    result.modifiedFiles = modified;
    result.deletedFiles = deleted;
    result.changed = added + modified + deleted;
}

}  // namespace

void CountChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                  SnapshotCreateResult& result) {
    Count(CurrentMap(current, false), PreviousMap(previous, false), result);
}

void CountQuickChanges(const std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous,
                       SnapshotCreateResult& result) {
    Count(CurrentMap(current, true), PreviousMap(previous, true), result);
}

void MarkEntryStatuses(std::vector<ScanEntry>& current, const std::vector<SnapshotEntry>& previous) {
    const FileMap previousMap = PreviousMap(previous, false);
    for (ScanEntry& entry : current) {
        if (entry.type != L"file") {
            entry.status = L"unchanged";
            continue;
        }
        const auto it = previousMap.find(KeyOf(entry.rootId, entry.relativePath));
        if (it == previousMap.end()) entry.status = L"new";
        else if (it->second == FileValue{entry.type, entry.hash, static_cast<int64_t>(entry.size)})
            entry.status = L"unchanged";
        else
            entry.status = L"modified";
    }
}

bool BackupPlan::CompareWithNewestSnapshot(std::vector<ScanEntry>& entries, SnapshotCreateResult& result,
                                           CString& error) const {
    std::vector<SnapshotSummary> summaries;
    if (!ListSnapshots(*this, summaries, error)) return false;
    if (summaries.empty()) {
        result.newFiles = result.files;
        result.changed = result.files;
        return true;
    }
    std::vector<SnapshotEntry> previous;
    if (!ReadSnapshotEntries(*this, summaries.front().id, previous, error)) return false;
    CountChanges(entries, previous, result);
    MarkEntryStatuses(entries, previous);
    if (result.changed == 0) {
        result.snapshotId = summaries.front().id;
        result.label = summaries.front().label;
        result.created = false;
        result.unchanged = true;
    }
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

        result = SnapshotCreateResult();
        result.snapshotId = MakeSnapshotId(dataFolder);
        result.label = label;
        result.label.Trim();

        std::vector<ScanEntry> entries;
        if (!ScanRoots(dataFolder, true, result, entries, error, progress)) return false;

        if (progress) progress(0, 0, L"Comparing with previous snapshot");
        if (!CompareWithNewestSnapshot(entries, result, error)) return false;
        if (result.unchanged) return true;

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
    hasChanges = false;
    try {
        if (watchedRoots.empty()) {
            error = kNoRoots;
            return false;
        }
        if (refreshDefinitionBackup && !UpdateDefinitionBackup(error)) return false;
        std::vector<SnapshotSummary> summaries;
        if (!ListSnapshots(*this, summaries, error)) return false;
        if (summaries.empty()) {
            hasChanges = true;
            return true;
        }
        std::vector<SnapshotEntry> previous;
        if (!ReadSnapshotEntries(*this, summaries.front().id, previous, error)) return false;
        SnapshotCreateResult scan;
        std::vector<ScanEntry> entries;
        if (!ScanRoots(GetRepositoryDataFolder(repositoryFolder), false, scan, entries, error, ProgressCallback()))
            return false;
        CountQuickChanges(entries, previous, scan);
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

bool BackupPlan::CountFiles(ScanCounts& counts, CString& error) const {
    counts = ScanCounts();
    try {
        if (watchedRoots.empty()) {
            error = kNoRoots;
            return false;
        }
        SnapshotCreateResult scan;
        std::vector<ScanEntry> entries;
        if (!ScanRoots(GetRepositoryDataFolder(repositoryFolder), false, scan, entries, error, ProgressCallback()))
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
