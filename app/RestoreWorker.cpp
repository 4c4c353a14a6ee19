#include "app/RestoreWorker.h"

#include <algorithm>
#include <exception>

#include "app/RestorePlanning.h"
#include "app/SnapshotJob.h"
#include "engine/Manifest.h"
#include "engine/ObjectHash.h"
#include "engine/Paths.h"
#include "engine/RestoreEntry.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "resources/resource.h"

namespace {

// A post that fails while the window still exists means a full queue: give it a moment.
constexpr int kFinishedPostAttempts = 10;
constexpr DWORD kFinishedPostRetryMs = 20;

bool IsExistingFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Clears the read-only attribute of an existing file; true when it had one (attributes then
// holds the old value, to be put back when the file stays).
bool ClearReadOnly(const CString& path, DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
    DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(ToExtendedLengthPath(path), cleared) != FALSE;
}

// The newest snapshot becomes the named checkpoint when the safety snapshot found nothing to
// write. Its label comes from the plan's list, or from the repository when the list is older.
void LabelUnchangedNewest(const BackupPlan& plan, const CString& snapshotId, const CString& label) {
    if (snapshotId.IsEmpty()) return;
    const SnapshotSummary* found = nullptr;
    for (const SnapshotSummary& summary : plan.snapshots)
        if (summary.id == snapshotId) found = &summary;
    std::vector<SnapshotSummary> fresh;
    CString error;
    if (!found && ListSnapshots(plan, fresh, error)) {
        for (const SnapshotSummary& summary : fresh)
            if (summary.id == snapshotId) found = &summary;
    }
    if (found && found->label.IsEmpty()) SetSnapshotLabel(plan, snapshotId, label, error);
}

class RestoreRun {
public:
    explicit RestoreRun(RestoreJob& job) : m_job(job) {}

    void Run() {
        const RestoreOptions options{m_job.isSelection, m_job.useOriginalLocations, m_job.deleteRemovedFiles,
                                     m_job.destinationFolder};
        // Everything the restore will touch is worked out, and checked, before anything is written.
        m_work = PrepareRestoreWork(m_job.plan, m_job.entries, m_job.comparisonEntries, m_job.selectedItems, options);
        m_total = m_job.filesToRestore + (m_job.useOriginalLocations && m_job.deleteRemovedFiles ? m_job.filesToDelete : 0);

        if (!m_job.useOriginalLocations && m_job.destinationFolder.IsEmpty())
            return Stop(L"Choose a destination folder, or switch to 'Restore to original locations'.");
        if (m_job.useOriginalLocations) RecreateMissingRoots();
        if (m_job.useOriginalLocations && !TakeSafetySnapshot()) return;
        if (!m_work.error.IsEmpty()) return Stop(m_work.error);
        if (!CreateFolders() || !CopyFiles()) return;
        if (m_job.useOriginalLocations && m_job.deleteRemovedFiles) DeleteRemovedFiles();
        if (m_job.useOriginalLocations) RecordRestore();
        Stop(CString());
    }

    // Ends the job with the counters so far and the error (empty: success).
    void Stop(const CString& error) {
        if (m_finished) return;
        m_finished = true;
        RestoreResult result;
        result.restored = m_restored;
        result.overwritten = m_overwritten;
        result.deleted = m_deleted;
        result.deleteFailures = m_deleteFailures;
        result.error = error;
        result.skippedFiles = m_work.skipped;
        m_job.PostFinished(std::move(result));
    }

private:
    void Report(const CString& text, bool force = false) {
        m_job.PostProgress(m_position, m_total, m_restored, m_overwritten, m_deleted, m_deleteFailures, text, force);
    }

    // A watched root that is gone, files and all, is what a restore to the original locations
    // brings back: it is made again, empty, so that the safety snapshot can record the plan as it
    // is (a snapshot refuses a missing root). Only roots that receive something, and only when
    // nothing at all stands at the path; a failure here leaves the refusal to the snapshot.
    void RecreateMissingRoots() {
        if (!m_work.error.IsEmpty()) return;
        const std::vector<CString>& receiving = m_work.receivingRootIds;
        for (const WatchedRoot& root : m_job.plan.watchedRoots) {
            if (std::find(receiving.begin(), receiving.end(), root.id) == receiving.end()) continue;
            if (::GetFileAttributesW(ToExtendedLengthPath(root.path)) != INVALID_FILE_ATTRIBUTES) continue;
            const DWORD reason = ::GetLastError();
            if (reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND) continue;
            CString error;
            CreateDirectoryRecursive(root.path, error);
        }
    }

    bool TakeSafetySnapshot() {
        Report(L"Creating safety snapshot before restore...", true);
        SnapshotCreateResult created;
        CString error;
        if (!m_job.plan.CreateSnapshot(m_job.preRestoreLabel, SnapshotOrigin::PreRestore, created, error)) {
            Stop(FormatString(L"Pre-restore safety snapshot failed: %s", error.GetString()));
            return false;
        }
        if (created.unchanged) LabelUnchangedNewest(m_job.plan, created.snapshotId, m_job.preRestoreLabel);
        // A file the safety snapshot could not read (held open, over the size cap) has no copy
        // anywhere: it is left as it is rather than replaced or deleted.
        SkipFilesNotKeptBySafetySnapshot(m_work, created.skippedFiles);
        return true;
    }

    bool CreateFolders() {
        for (const CString& folder : m_work.folders) {
            CString error;
            if (!CreateDirectoryRecursive(folder, error)) {
                Stop(error);
                return false;
            }
        }
        return true;
    }

    bool CopyFiles() {
        for (const RestoreFileItem& item : m_work.files) {
            CString error, hex;
            GetObjectHex(item.entry.hash, hex);  // the plan has checked the hash
            const CString objectPath = GetObjectPath(m_job.plan, hex);
            if (::GetFileAttributesW(ToExtendedLengthPath(objectPath)) == INVALID_FILE_ATTRIBUTES) {
                Stop(FormatString(L"Object '%s' not found in the repository.", objectPath.GetString()));
                return false;
            }
            const CString parent = GetParentPath(item.target);
            if (!parent.IsEmpty() && !CreateDirectoryRecursive(parent, error)) {
                Stop(error);
                return false;
            }
            const DWORD attributes = ::GetFileAttributesW(ToExtendedLengthPath(item.target));
            const bool existed = attributes != INVALID_FILE_ATTRIBUTES;
            if (IsExistingFolder(attributes)) {
                Stop(FormatString(L"Cannot restore file to '%s' because the path is an existing directory.",
                                  item.target.GetString()));
                return false;
            }
            const bool readOnly = ClearReadOnly(item.target, attributes);
            // The engine checks the stored object against its hash and replaces the user's file
            // only with a copy that passed, so a failure leaves that file as it was.
            if (!RestoreFileEntry(m_job.plan, item.entry, item.target, true, error)) {
                if (readOnly && ::GetFileAttributesW(ToExtendedLengthPath(item.target)) != INVALID_FILE_ATTRIBUTES)
                    ::SetFileAttributesW(ToExtendedLengthPath(item.target), attributes);
                // A failed copy names the target itself; a damaged object is named with it.
                const bool namesTarget = error.Find(L"'" + item.target + L"'") >= 0;
                Stop(namesTarget ? error
                                 : FormatString(L"Could not restore '%s': %s", item.target.GetString(), error.GetString()));
                return false;
            }
            if (existed) ++m_overwritten;
            ++m_restored;
            ++m_position;
            Report(FormatString(L"Restoring (%d / %d): %s", m_restored, static_cast<int>(m_work.files.size()),
                                item.entry.relativePath.GetString()));
        }
        return true;
    }

    void DeleteRemovedFiles() {
        for (const RestoreFileItem& item : m_work.deletions) {
            const CString path = ToExtendedLengthPath(item.target);
            const DWORD attributes = ::GetFileAttributesW(path);
            if (attributes == INVALID_FILE_ATTRIBUTES || IsExistingFolder(attributes)) continue;
            const bool readOnly = ClearReadOnly(item.target, attributes);
            if (::DeleteFileW(path)) {
                ++m_deleted;
            } else {
                ++m_deleteFailures;
                if (readOnly) ::SetFileAttributesW(path, attributes);
            }
            ++m_position;
            Report(FormatString(L"Deleting (%d / %d): %s", m_deleted + m_deleteFailures, m_job.filesToDelete,
                                item.entry.relativePath.GetString()));
        }
    }

    void RecordRestore() {
        m_position = m_total;
        Report(L"Recording restore in timeline...", true);
        SnapshotCreateResult created;
        CString error;
        // Nothing changed means no record; a failed record is not reported either.
        m_job.plan.CreateSnapshot(m_job.postRestoreLabel, SnapshotOrigin::PostRestore, created, error);
    }

    RestoreJob& m_job;
    RestoreWork m_work;
    int m_total = 0;
    int m_position = 0;
    int m_restored = 0;
    int m_overwritten = 0;
    int m_deleted = 0;
    int m_deleteFailures = 0;
    bool m_finished = false;
};

}  // namespace

void RestoreJob::PostProgress(int position, int total, int restored, int overwritten, int deleted, int deleteFailures,
                              const CString& text, bool force) {
    if (!dialogWindow) return;
    // Throttled as the snapshot job's progress is: a burst of small files must not fill the
    // dialog's message queue, where the finished message has to fit too.
    const uint32_t now = ::GetTickCount();
    if (force)
        lastProgressTick = now;
    else if (!ShouldPostProgress(lastProgressTick, now, position, total))
        return;
    auto* progress = new RestoreProgress{position, total, restored, overwritten, deleted, deleteFailures, text};
    if (!::IsWindow(dialogWindow) ||
        !::PostMessageW(dialogWindow, WM_RESTORE_PROGRESS, 0, reinterpret_cast<LPARAM>(progress)))
        delete progress;
}

void RestoreJob::PostFinished(RestoreResult result) {
    if (completion) {
        std::lock_guard<std::mutex> lock(completion->mutex);
        completion->result = result;
        completion->done = true;
    }
    if (!dialogWindow) return;
    auto* payload = new RestoreResult(std::move(result));
    for (int attempt = 0; attempt < kFinishedPostAttempts; ++attempt) {
        if (!::IsWindow(dialogWindow)) break;
        if (::PostMessageW(dialogWindow, WM_RESTORE_FINISHED, 0, reinterpret_cast<LPARAM>(payload))) return;
        ::Sleep(kFinishedPostRetryMs);
    }
    // Not delivered: the dialog reads the completion record instead.
    delete payload;
}

void RunRestoreJob(RestoreJob& job) {
    RestoreRun run(job);
    try {
        run.Run();
    } catch (const std::exception&) {
        run.Stop(L"The restore stopped because of an unexpected error.");
    } catch (...) {
        run.Stop(L"The restore stopped because of an unexpected error.");
    }
}

CString MakePreRestoreLabel(const CString& displayName) {
    return FormatString(L"Before restore from %s", displayName.GetString());
}

CString MakePostRestoreLabel(const CString& displayName) {
    return FormatString(L"Restored from %s", displayName.GetString());
}
