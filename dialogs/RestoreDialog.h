// The restore dialogs: Restore Snapshot (a whole snapshot) and Restore Selected Items (the
// snapshot browser's selection). The user picks the original locations or another folder and
// whether tracked files that the snapshot lacks are deleted; the dialog shows what would
// happen, asks once more, pauses the plan's file-change watcher for a restore to the original
// locations, runs the restore job on the write queue and shows its progress and outcome.
// While the job runs the dialog cannot be closed, so its window outlives the job. The counts
// come from a preview that plans the restore once per kind of destination and looks at the
// disk once per destination, on the read queue when many files are to be looked at.
#pragma once

#include <memory>
#include <vector>

#include "app/RestorePreview.h"
#include "app/RestoreWorker.h"
#include "engine/BackupPlan.h"
#include "framework/FwControls.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"
#include "windows/HelpWindow.h"

struct RestoreDialogTraits {
    UINT templateId;
    const wchar_t* helpTopic;
    const wchar_t* folderPickerTitle;
};

extern const RestoreDialogTraits RestoreAllTraits;
extern const RestoreDialogTraits RestoreSelectionTraits;

class CRestoreDialogBase : public CDialogEx {
public:
    // The plan stays the caller's: it must outlive the dialog.
    CRestoreDialogBase(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                       const CString& countsText, const std::vector<SnapshotEntry>& entries,
                       const std::vector<SnapshotEntry>& comparisonEntries, const RestoreDialogTraits& traits,
                       CWnd* parent = nullptr);
    ~CRestoreDialogBase() override;

    DialogHelpTopic helpTopic;  // this dialog and the traits' topic, set when the dialog starts
    RestoreDialogTraits traits;
    const BackupPlan& plan;
    CString snapshotId;
    CString label;
    CString countsText;
    std::vector<SnapshotEntry> entries;
    std::vector<SnapshotEntry> comparisonEntries;
    std::vector<SnapshotEntry> selectedItems;
    CString selectionText;
    bool isSelection = false;
    bool useOriginalLocations = true;
    CString destinationFolder;
    bool deleteRemovedFiles = false;
    bool initialised = false;
    int filesToRestore = 0;
    int filesToOverwrite = 0;
    int filesToDelete = 0;
    bool running = false;
    bool finished = false;
    bool watcherPaused = false;
    int restored = 0;
    int overwritten = 0;
    int deleted = 0;
    int deleteFailures = 0;
    CString lastError;
    // The files the last preview leaves as they are, with the reason.
    std::vector<RestoreSkippedFile> skippedFiles;
    // The restore is being worked out for the counts shown; the lines say so meanwhile.
    bool checkingDisk = false;
    // For a snapshot of more entries than this, that runs on the read queue instead of here.
    int diskCheckLimit = 2000;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    bool IsEntryInSelection(const SnapshotEntry& entry) const;
    void EnableControls();
    void UpdatePreview();
    void UpdateSummary();
    bool ConfirmRestore();
    void StartRestore();

    void OnOriginalLocations();
    void OnDifferentFolder();
    void OnBrowse();
    void OnDeleteOption();
    void OnDestinationChange();
    void OnHelpButton();
    LRESULT OnHelpInfo(WPARAM wParam, LPARAM lParam);
    LRESULT OnRestoreProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnRestoreFinished(WPARAM wParam, LPARAM lParam);
    LRESULT OnRestoreChecked(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);

    const MessageTable* GetMessageTable() const override;

private:
    // The steps of ConfirmRestore: the checks of another folder chosen as the destination (a
    // box tells what is wrong), and the question with the counts of these choices.
    bool CheckOtherFolder();
    CString FormatConfirmation() const;
    void ApplyFinished(const RestoreResult& result);
    void SetStatusLine(const CString& text);
    void ReportOutcome(const RestoreResult& result);
    RestorePreview& Preview();

    CProgressCtrl m_progress;
    int m_progressTotal = 1;
    std::shared_ptr<RestoreCompletion> m_completion;
    std::unique_ptr<RestorePreview> m_preview;
};

class CRestoreAllDialog : public CRestoreDialogBase {
public:
    CRestoreAllDialog(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                      const CString& countsText, const std::vector<SnapshotEntry>& entries,
                      const std::vector<SnapshotEntry>& comparisonEntries, CWnd* parent = nullptr);
};

class CRestoreSelectionDialog : public CRestoreDialogBase {
public:
    CRestoreSelectionDialog(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                            const CString& countsText, const std::vector<SnapshotEntry>& entries,
                            const std::vector<SnapshotEntry>& comparisonEntries,
                            const std::vector<SnapshotEntry>& selectedItems, CWnd* parent = nullptr);
};
