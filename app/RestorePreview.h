// The restore dialog's counts without a pass over the snapshot on the UI thread for every
// keystroke. The restore to one destination (the original locations, or a folder as typed) is
// prepared and its places looked at once per destination, and kept: at once when the snapshot
// is small, on the read queue when it is large. The answer comes back to the dialog as
// WM_RESTORE_CHECKED, and only the newest request's answer is kept. No window code but the post.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/RestorePlanning.h"
#include "engine/BackupPlan.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"

// What a restore to one destination does, and what its places hold.
struct RestoreDestinationCheck {
    int filesToRestore = 0;
    int overwrites = 0;  // files to restore whose place holds a file
    int deletions = 0;   // tracked files to delete that exist (the original locations only)
    std::vector<RestoreSkippedFile> skipped;  // the files left alone, with their places there
    std::vector<CString> receivingRootIds;    // the roots that get a file or a folder
};

// One background check's answer (lParam of WM_RESTORE_CHECKED, owned by the message).
struct RestoreCheckResult {
    int requestId = 0;
    bool originalLocations = true;
    CString folder;  // the other folder; empty for the original locations
    RestoreDestinationCheck check;
};

// The restore's inputs, as the dialog holds them.
struct RestorePreviewInputs {
    const BackupPlan& plan;
    const std::vector<SnapshotEntry>& entries;
    const std::vector<SnapshotEntry>& comparisonEntries;
    const std::vector<SnapshotEntry>& selectedItems;
    bool isSelection = false;
};

// Prepares the restore to one destination (the original locations, or 'folder') as the job
// will carry it out, with its deletions, and counts what its places hold. Empty when the token
// is set part-way.
std::optional<RestoreDestinationCheck> CheckRestoreDestination(const RestorePreviewInputs& inputs,
                                                               bool originalLocations, const CString& folder,
                                                               const CancelToken& cancel);

class RestorePreview {
public:
    // The inputs are the dialog's own and must outlive the preview.
    explicit RestorePreview(const RestorePreviewInputs& inputs);
    ~RestorePreview();

    // What a restore to one destination does, once known ('folder' counts only without the
    // original locations). Otherwise, for a snapshot of no more than 'limit' entries, it is
    // worked out now; for a larger one it starts on the read queue, posting its answer to
    // 'window', and nothing is known yet.
    std::optional<RestoreDestinationCheck> Check(bool originalLocations, const CString& folder, HWND window, int limit);
    // The same, looked at now when not known yet.
    RestoreDestinationCheck CheckNow(bool originalLocations, const CString& folder);
    // Keeps a posted answer; false (nothing kept) when a newer request has replaced it.
    bool Accept(const RestoreCheckResult& result);
    // Stops the look under way, if any; its answer will not be kept.
    void CancelCheck();

private:
    // A destination; its own comparison, since a pair holding a text would compare pointers.
    struct Key {
        bool originalLocations = true;
        CString folder;
        bool operator<(const Key& other) const;
        bool operator==(const Key& other) const {
            return originalLocations == other.originalLocations && folder == other.folder;
        }
    };
    // Copies of the inputs for a task on the read queue, which may outlive the dialog.
    struct SharedInputs {
        BackupPlan plan;
        std::vector<SnapshotEntry> entries;
        std::vector<SnapshotEntry> comparisonEntries;
        std::vector<SnapshotEntry> selectedItems;
        bool isSelection = false;
    };
    static Key KeyOf(bool originalLocations, const CString& folder);
    const RestoreDestinationCheck& CheckHere(const Key& key);

    RestorePreviewInputs m_inputs;
    std::shared_ptr<const SharedInputs> m_shared;
    std::map<Key, RestoreDestinationCheck> m_known;
    std::optional<Key> m_checking;
    int m_requestId = 0;
    CancelToken m_checkCancel;
};
