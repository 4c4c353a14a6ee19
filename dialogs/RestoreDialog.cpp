#include "dialogs/RestoreDialog.h"

#include <algorithm>
#include <exception>

#include "app/FileWatcher.h"
#include "app/MainFrame.h"
#include "app/RestorePlanning.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/SnapshotReader.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "resources/resource.h"

// The base class reads three things from these records: the dialog template, the help topic and
// the title of the folder picker. The remaining differences between the two dialogs are the
// selection fields set in the constructor of CRestoreSelectionDialog.
const RestoreDialogTraits RestoreAllTraits = {IDD_RESTORE_ALL, L"restore_all",
                                              L"Choose a destination folder for the restored snapshot"};
const RestoreDialogTraits RestoreSelectionTraits = {IDD_RESTORE_SELECTION, L"restore_selected",
                                                    L"Choose a destination folder for the restored items"};

namespace {

// While a job runs the dialog also looks at the job's completion record, in case the
// finished message never arrives.
constexpr UINT_PTR kCompletionTimerId = 1;
// If the finished message is lost, the outcome is picked up at the next tick, about a quarter of a
// second after the job records it.
constexpr UINT kCompletionTimerMs = 250;

// Both dialogs use this one profile section, so a target confirmed in one of them is preselected
// in the other.
const wchar_t kSection[] = L"Restore";

}  // namespace

// The template id has to come from the traits_ parameter: the CDialogEx base is constructed before
// the traits member exists.
CRestoreDialogBase::CRestoreDialogBase(const BackupPlan& plan_, const CString& snapshotId_, const CString& label_,
                                       const CString& countsText_, const std::vector<SnapshotEntry>& entries_,
                                       const std::vector<SnapshotEntry>& comparisonEntries_,
                                       const RestoreDialogTraits& traits_, CWnd* parent)
    : CDialogEx(traits_.templateId, parent),
      traits(traits_),
      plan(plan_),
      snapshotId(snapshotId_),
      label(label_),
      countsText(countsText_),
      entries(entries_),
      comparisonEntries(comparisonEntries_) {}

CRestoreDialogBase::~CRestoreDialogBase() = default;

CRestoreAllDialog::CRestoreAllDialog(const BackupPlan& plan, const CString& snapshotId, const CString& label,
                                     const CString& countsText, const std::vector<SnapshotEntry>& entries,
                                     const std::vector<SnapshotEntry>& comparisonEntries, CWnd* parent)
    : CRestoreDialogBase(plan, snapshotId, label, countsText, entries, comparisonEntries, RestoreAllTraits, parent) {}

CRestoreSelectionDialog::CRestoreSelectionDialog(const BackupPlan& plan, const CString& snapshotId,
                                                 const CString& label, const CString& countsText,
                                                 const std::vector<SnapshotEntry>& entries,
                                                 const std::vector<SnapshotEntry>& comparisonEntries,
                                                 const std::vector<SnapshotEntry>& selected, CWnd* parent)
    : CRestoreDialogBase(plan, snapshotId, label, countsText, entries, comparisonEntries, RestoreSelectionTraits,
                         parent) {
    // The base still receives the full entry lists, and the selection is kept beside them.
    // Planning is told about it through isSelection rather than by testing whether selectedItems
    // is empty, so the flag and the list must be set together.
    selectedItems = selected;
    isSelection = true;
    selectionText = FormatSelectionText(selectedItems);
}

const MessageTable* CRestoreDialogBase::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapCommand(IDC_RESTORE_ORIGINAL, &CRestoreDialogBase::OnOriginalLocations),
        MapCommand(IDC_RESTORE_DIFFERENT, &CRestoreDialogBase::OnDifferentFolder),
        MapCommand(IDC_RESTORE_BROWSE, &CRestoreDialogBase::OnBrowse),
        MapCommand(IDC_RESTORE_DELETE, &CRestoreDialogBase::OnDeleteOption),
        MapControl(EN_CHANGE, IDC_RESTORE_DESTINATION, &CRestoreDialogBase::OnDestinationChange),
        MapCommand(IDC_RESTORE_HELP, &CRestoreDialogBase::OnHelpButton),
        MapMessage(WM_HELP, &CRestoreDialogBase::OnHelpInfo),
        MapMessage(WM_RESTORE_PROGRESS, &CRestoreDialogBase::OnRestoreProgress),
        MapMessage(WM_RESTORE_FINISHED, &CRestoreDialogBase::OnRestoreFinished),
        MapMessage(WM_RESTORE_CHECKED, &CRestoreDialogBase::OnRestoreChecked),
        MapMessage(WM_TIMER, &CRestoreDialogBase::OnTimer),
        MapMessage(WM_DESTROY, &CRestoreDialogBase::OnDestroy),
    });
    return &table;
}

void CRestoreDialogBase::DoDataExchange(CDataExchange* dx) {
    CDialogEx::DoDataExchange(dx);
    // ConfirmRestore depends on this exchange to fetch the typed destination through
    // UpdateData(TRUE).
    DDX_Text(dx, IDC_RESTORE_DESTINATION, destinationFolder);
}

BOOL CRestoreDialogBase::OnInitDialog() {
    CDialogEx::OnInitDialog();
    helpTopic.Set(this, traits.helpTopic);

    const CString line = label.IsEmpty()
                             ? FormatString(L"%s    %s", countsText.GetString(), snapshotId.GetString())
                             : FormatString(L"%s    %s    (%s)", label.GetString(), countsText.GetString(),
                                            snapshotId.GetString());
    SetDlgItemText(IDC_RESTORE_SNAPSHOT,
                   selectionText.IsEmpty()
                       ? line.GetString()
                       : FormatString(L"%s   -   %s", selectionText.GetString(), line.GetString()).GetString());

    // With nothing stored yet the default of 1 selects the original locations.
    useOriginalLocations = theApp.GetProfileInt(kSection, L"UseOriginalLocations", 1) != 0;
    destinationFolder = theApp.GetProfileString(kSection, L"DestinationFolder", L"");

    ::CheckRadioButton(m_hWnd, IDC_RESTORE_ORIGINAL, IDC_RESTORE_DIFFERENT,
                       useOriginalLocations ? IDC_RESTORE_ORIGINAL : IDC_RESTORE_DIFFERENT);
    ::CheckDlgButton(m_hWnd, IDC_RESTORE_DELETE, BST_UNCHECKED);
    // The delete option is not read from the profile: it starts unticked each time the dialog
    // opens, so deleting files takes a fresh decision.
    deleteRemovedFiles = false;
    // Filling the edit box raises EN_CHANGE. The initialised flag is still false here, so
    // OnDestinationChange ignores it and no preview is planned for a half-filled dialog.
    SetDlgItemText(IDC_RESTORE_DESTINATION, destinationFolder);
    m_progress.SubclassDlgItem(IDC_RESTORE_PROGRESS, this);
    m_progress.SetRange32(0, 100);
    m_progress.SetPos(0);
    SetDlgItemText(IDC_RESTORE_STATUS, L"Ready.");

    // Must come after the controls are filled and before the user can type, because
    // OnDestinationChange does nothing until it is set.
    initialised = true;
    EnableControls();
    UpdatePreview();
    UpdateSummary();
    return TRUE;
}

bool CRestoreDialogBase::IsEntryInSelection(const SnapshotEntry& entry) const {
    // The leading :: is required: the member hides the free function of the same name.
    return ::IsEntryInSelection(entry, isSelection, selectedItems);
}

void CRestoreDialogBase::EnableControls() {
    // The options stay locked after the run as well, so the choices and counts on screen remain
    // those of the restore that was carried out. The OK button is not handled here; OnOK and
    // ApplyFinished switch it.
    const bool locked = running || finished;
    auto enable = [this](int id, bool on) { ::EnableWindow(GetDlgItem(id), on ? TRUE : FALSE); };
    enable(IDC_RESTORE_ORIGINAL, !locked);
    enable(IDC_RESTORE_DIFFERENT, !locked);
    enable(IDC_RESTORE_DESTINATION, !locked && !useOriginalLocations);
    enable(IDC_RESTORE_BROWSE, !locked && !useOriginalLocations);
    // Deletion applies just to the original locations, the opposite condition to the destination
    // box and the browse button.
    enable(IDC_RESTORE_DELETE, !locked && useOriginalLocations);
    enable(IDCANCEL, !running);
}

RestorePreview& CRestoreDialogBase::Preview() {
    if (!m_preview)
        m_preview = std::make_unique<RestorePreview>(
            RestorePreviewInputs{plan, entries, comparisonEntries, selectedItems, isSelection});
    return *m_preview;
}

void CRestoreDialogBase::UpdatePreview() {
    std::optional<RestoreDestinationCheck> check =
        Preview().Check(useOriginalLocations, destinationFolder, m_hWnd, diskCheckLimit);
    checkingDisk = !check;
    filesToRestore = check ? check->filesToRestore : 0;
    filesToOverwrite = check ? check->overwrites : 0;
    filesToDelete = check && useOriginalLocations && deleteRemovedFiles ? check->deletions : 0;
    skippedFiles = check ? std::move(check->skipped) : std::vector<RestoreSkippedFile>();
}

void CRestoreDialogBase::UpdateSummary() {
    const wchar_t checking[] = L"(checking the files on disk...)";
    SetDlgItemText(IDC_RESTORE_COUNT, checkingDisk ? CString(checking) : FormatString(L"%d file(s)", filesToRestore));

    CString overwrite = L"(pick a destination folder)";
    if (useOriginalLocations || !destinationFolder.IsEmpty())
        overwrite = checkingDisk ? CString(checking)
                    : filesToOverwrite < 1
                        ? CString(L"none")
                        : FormatString(L"%d file(s) will be replaced at the destination", filesToOverwrite);
    SetDlgItemText(IDC_RESTORE_OVERWRITE, overwrite);

    CString removal = L"(only available when restoring to original locations)";
    if (useOriginalLocations && deleteRemovedFiles && checkingDisk)
        removal = checking;
    else if (useOriginalLocations && deleteRemovedFiles)
        removal = filesToDelete != 0 ? FormatString(L"%d tracked file(s) will be deleted on disk", filesToDelete)
                                     : CString(L"none");
    else if (useOriginalLocations)
        removal = L"none (option is unchecked)";
    SetDlgItemText(IDC_RESTORE_DELETE_COUNT, removal);
    SetDlgItemText(IDC_RESTORE_SKIP_COUNT, checkingDisk ? CString(checking) : FormatRestoreSkippedSummary(skippedFiles));

    SetDlgItemText(IDC_RESTORE_HINT, useOriginalLocations && !running && !finished
                                         ? L"Restoring to original locations overwrites existing files."
                                         : L"");
}

bool CRestoreDialogBase::ConfirmRestore() {
    if (!UpdateData(TRUE)) return false;
    useOriginalLocations = ::IsDlgButtonChecked(m_hWnd, IDC_RESTORE_ORIGINAL) == BST_CHECKED;
    deleteRemovedFiles = ::IsDlgButtonChecked(m_hWnd, IDC_RESTORE_DELETE) == BST_CHECKED;
    if (!useOriginalLocations) {
        destinationFolder.Trim();
        deleteRemovedFiles = false;
    }
    // The confirmation quotes what will happen with exactly these choices: a look at the disk
    // still under way (or a folder trimmed to another name) is finished here, once.
    {
        CWaitCursor wait;
        Preview().CheckNow(useOriginalLocations, destinationFolder);
    }
    UpdatePreview();
    UpdateSummary();

    if (isSelection && filesToRestore == 0 && !(useOriginalLocations && deleteRemovedFiles && filesToDelete > 0)) {
        AfxMessageBox(L"Nothing to do - the selection contains no files present in this snapshot.",
                      MB_ICONINFORMATION);
        return false;
    }
    if (!useOriginalLocations && !CheckOtherFolder()) return false;
    const CString text = FormatConfirmation();
    if (AfxMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
    theApp.WriteProfileInt(kSection, L"UseOriginalLocations", useOriginalLocations ? 1 : 0);
    theApp.WriteProfileString(kSection, L"DestinationFolder", destinationFolder);
    return true;
}

bool CRestoreDialogBase::CheckOtherFolder() {
    if (destinationFolder.IsEmpty()) {
        AfxMessageBox(L"Choose a destination folder, or switch to 'Restore to original locations'.",
                      MB_ICONWARNING);
        return false;
    }
    CString relative;
    if (!CheckDestinationIsFullPath(destinationFolder, relative)) {
        AfxMessageBox(relative, MB_ICONWARNING);
        return false;
    }
    // Restoring "elsewhere" on top of the originals would bypass the safety snapshot and the
    // paused watcher that only a restore to the original locations has.
    CString overlap;
    if (!CheckDestinationOutsideBackup(plan, destinationFolder,
                                       Preview().CheckNow(false, destinationFolder).receivingRootIds, overlap)) {
        AfxMessageBox(overlap, MB_ICONWARNING);
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(destinationFolder);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (AfxMessageBox(L"The destination folder does not exist yet. Create it?", MB_YESNO | MB_ICONQUESTION) !=
            IDYES)
            return false;
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        AfxMessageBox(L"The destination path is an existing file. Pick a folder instead.", MB_ICONERROR);
        return false;
    }
    return true;
}

CString CRestoreDialogBase::FormatConfirmation() const {
    const CString subject =
        selectionText.IsEmpty()
            ? FormatString(L"snapshot '%s'", snapshotId.GetString())
            : FormatString(L"%s from snapshot '%s'", selectionText.GetString(), snapshotId.GetString());
    CString text;
    if (useOriginalLocations) {
        text.Format(L"You are about to restore %s to %s ORIGINAL locations on disk.\n\n%d file(s) will be restored "
                    L"from this backup.\n%d existing file(s) will be OVERWRITTEN.\n",
                    subject.GetString(), isSelection ? L"their" : L"its", filesToRestore, filesToOverwrite);
        if (deleteRemovedFiles) {
            if (filesToDelete < 1)
                text += L"No files will be deleted (nothing matches).\n";
            else
                text.AppendFormat(L"%d file(s) %s that were removed in this snapshot will be DELETED.\nOnly files "
                                  L"tracked by this backup are eligible; untracked files will not be touched.\n",
                                  filesToDelete, isSelection ? L"within the selected items" : L"currently on disk");
        }
        text += FormatRestoreSkippedConfirmation(skippedFiles);
        text += L"\nThis operation cannot be undone by this tool. Do you want to continue?";
    } else {
        text.Format(L"You are about to restore %s to:\n%s\n\n%d file(s) will be written.\n%d existing file(s) will be "
                    L"OVERWRITTEN in the chosen folder.\n",
                    subject.GetString(), destinationFolder.GetString(), filesToRestore, filesToOverwrite);
        text += FormatRestoreSkippedConfirmation(skippedFiles);
        text += L"\nNo files on your original backup source will be modified. Continue?";
    }
    return text;
}

void CRestoreDialogBase::OnOK() {
    // One button serves three states: it is ignored during the run, closes the dialog afterwards
    // and otherwise starts the restore. IDOK therefore means that a run has ended, which includes
    // a run that ended with an error.
    if (running) return;
    if (finished) {
        EndDialog(IDOK);
        return;
    }
    if (!ConfirmRestore()) return;
    // The restore's own writes must not look like the user's changes to the file-change schedule.
    if (useOriginalLocations && theApp.GetDebounceState(plan.planId) != DebounceState::None) {
        FileChangeWatcherRegistry::Instance().Stop(plan.planId);
        theApp.debounce.RemovePlan(plan.planId);
        // Records that this dialog stopped the watcher. ApplyFinished and OnDestroy re-arm it only
        // when this is set and clear it afterwards, so a plan that had no active watcher does not
        // gain one and none is armed twice.
        watcherPaused = true;
    }
    // Set before the job is queued: EnableControls reads it, OnCancel refuses to close because of
    // it, and the progress and finished handlers drop reports while it is false.
    running = true;
    EnableControls();
    SetDlgItemText(IDOK, L"Restoring...");
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    SetDlgItemText(IDC_RESTORE_HINT, L"");
    SetStatusLine(L"Starting...");
    StartRestore();
}

void CRestoreDialogBase::StartRestore() {
    restored = overwritten = deleted = deleteFailures = 0;
    lastError.Empty();
    const int total = filesToRestore + (useOriginalLocations && deleteRemovedFiles ? filesToDelete : 0);
    m_progressTotal = std::max(total, 1);
    m_progress.SetRange32(0, m_progressTotal);
    m_progress.SetPos(0);

    RestoreJob job;
    job.plan = plan;
    job.entries = entries;
    job.comparisonEntries = comparisonEntries;
    job.selectedItems = selectedItems;
    job.isSelection = isSelection;
    job.useOriginalLocations = useOriginalLocations;
    job.deleteRemovedFiles = deleteRemovedFiles;
    job.destinationFolder = destinationFolder;
    job.filesToRestore = filesToRestore;
    job.filesToDelete = filesToDelete;
    job.dialogWindow = m_hWnd;
    const CString name = GetSnapshotDisplayName(label, snapshotId);
    job.preRestoreLabel = MakePreRestoreLabel(name);
    job.postRestoreLabel = MakePostRestoreLabel(name);
    m_completion = std::make_shared<RestoreCompletion>();
    job.completion = m_completion;

    try {
        GetWriteQueue().Enqueue([job](CancelToken) mutable { RunRestoreJob(job); });
    } catch (const std::exception&) {
        RestoreResult failed;
        failed.error = L"The restore could not be started: the background queue is not available.";
        ApplyFinished(failed);
        return;
    }
    SetTimer(kCompletionTimerId, kCompletionTimerMs);
}

void CRestoreDialogBase::SetStatusLine(const CString& text) {
    SetDlgItemText(IDC_RESTORE_STATUS, text);
    // Shown at once: the user is watching this line while the job runs.
    if (HWND status = GetDlgItem(IDC_RESTORE_STATUS)) {
        ::InvalidateRect(status, nullptr, TRUE);
        ::UpdateWindow(status);
    }
}

LRESULT CRestoreDialogBase::OnRestoreProgress(WPARAM, LPARAM lParam) {
    // The message hands over a heap object. Taking ownership first means it is freed on the early
    // return too.
    std::unique_ptr<RestoreProgress> progress(reinterpret_cast<RestoreProgress*>(lParam));
    // A report handled after the outcome was applied would move the bar back and replace the final
    // status text.
    if (!progress || !running) return 0;
    restored = progress->restored;
    overwritten = progress->overwritten;
    deleted = progress->deleted;
    deleteFailures = progress->deleteFailures;
    m_progress.SetPos(progress->position);
    SetStatusLine(progress->statusText);
    return 0;
}

LRESULT CRestoreDialogBase::OnRestoreFinished(WPARAM, LPARAM lParam) {
    // Ownership passes to this handler, as with the progress reports.
    std::unique_ptr<RestoreResult> result(reinterpret_cast<RestoreResult*>(lParam));
    // The completion record may have been taken already; then this copy only needs freeing.
    if (result && running) ApplyFinished(*result);
    return 0;
}

LRESULT CRestoreDialogBase::OnRestoreChecked(WPARAM, LPARAM lParam) {
    std::unique_ptr<RestoreCheckResult> result(reinterpret_cast<RestoreCheckResult*>(lParam));
    // An answer for a destination no longer shown is dropped by the preview.
    if (result && Preview().Accept(*result) && !running && !finished) {
        UpdatePreview();
        UpdateSummary();
    }
    return 0;
}

LRESULT CRestoreDialogBase::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kCompletionTimerId) return Default();
    if (!running || !m_completion) return 0;
    // The result is copied under the lock and applied after the lock is released. ApplyFinished
    // can open a message box, and holding the mutex that long would block a worker that needs it.
    RestoreResult result;
    {
        std::lock_guard<std::mutex> lock(m_completion->mutex);
        if (!m_completion->done) return 0;
        result = m_completion->result;
    }
    ApplyFinished(result);
    return 0;
}

void CRestoreDialogBase::ApplyFinished(const RestoreResult& result) {
    KillTimer(kCompletionTimerId);
    if (watcherPaused) {
        theApp.ArmFileChangeWatcher(plan.planId);
        watcherPaused = false;
    }
    restored = result.restored;
    overwritten = result.overwritten;
    deleted = result.deleted;
    deleteFailures = result.deleteFailures;
    lastError = result.error;
    m_progress.SetPos(m_progressTotal);

    running = false;
    finished = true;
    EnableControls();
    ::EnableWindow(GetDlgItem(IDOK), TRUE);
    SetDlgItemText(IDOK, L"Close");

    ReportOutcome(result);
    if (!lastError.IsEmpty()) {
        SetStatusLine(L"Error: " + lastError);
        SetDlgItemText(IDC_RESTORE_HINT, L"Restore stopped before completing. See status above.");
        AfxMessageBox(lastError, MB_ICONERROR);
        return;
    }
    CString done = FormatString(L"Done. Restored %d file(s), overwrote %d, deleted %d.", restored, overwritten, deleted);
    if (deleteFailures > 0) done.AppendFormat(L"  %d delete(s) failed.", deleteFailures);
    done += FormatRestoreSkippedOutcome(result.skippedFiles);
    SetStatusLine(done);
    SetDlgItemText(IDC_RESTORE_HINT, L"Review the result above, then click Close.");
}

void CRestoreDialogBase::ReportOutcome(const RestoreResult& result) {
    for (const CString& line : FormatRestoreSkippedLog(result.skippedFiles)) theApp.LogActivity(LogLevel::Warning, line);
    const CString name = GetSnapshotDisplayName(label, snapshotId);
    const bool failed = !result.error.IsEmpty();
    const CString outcome =
        // A restore that stopped part-way has changed files already: say how many.
        failed ? FormatString(L"Restore from %s failed after restoring %d file(s) (overwrote %d, deleted %d): %s",
                              name.GetString(), result.restored, result.overwritten, result.deleted,
                              result.error.GetString())
               : FormatString(L"Restore from %s finished: restored %d file(s), overwrote %d, deleted %d.",
                              name.GetString(), result.restored, result.overwritten, result.deleted) +
                     FormatRestoreSkippedOutcome(result.skippedFiles);
    // The status line is the restore's unless another job has it busy meanwhile.
    if (theApp.busy)
        theApp.LogActivity(failed ? LogLevel::Error : LogLevel::Success, outcome);
    else
        theApp.SetStatus(outcome, failed ? LogLevel::Error : LogLevel::Success);
    // The safety and record snapshots belong in the timeline and on the plan's card now.
    if (useOriginalLocations) {
        CZelborinDoc* document = theApp.GetOpenDocument();
        if (document && !plan.planId.IsEmpty() && document->plan.planId == plan.planId)
            document->RequestCatalog(document->plan.currentSnapshotId);
        if (CMainFrame* frame = theApp.GetMainFrame()) frame->RefreshPlanPane();
    }
}

void CRestoreDialogBase::OnCancel() {
    // Closing is impossible while the job runs: Esc, the close box and Cancel all come here.
    if (running) return;
    // After a finished run the dialog can also be left this way, so IDCANCEL does not tell the
    // caller that nothing was restored.
    EndDialog(IDCANCEL);
}

void CRestoreDialogBase::OnOriginalLocations() {
    useOriginalLocations = true;
    ::CheckRadioButton(m_hWnd, IDC_RESTORE_ORIGINAL, IDC_RESTORE_DIFFERENT, IDC_RESTORE_ORIGINAL);
    EnableControls();
    UpdatePreview();
    UpdateSummary();
}

void CRestoreDialogBase::OnDifferentFolder() {
    useOriginalLocations = false;
    ::CheckRadioButton(m_hWnd, IDC_RESTORE_ORIGINAL, IDC_RESTORE_DIFFERENT, IDC_RESTORE_DIFFERENT);
    ::CheckDlgButton(m_hWnd, IDC_RESTORE_DELETE, BST_UNCHECKED);
    // The box and the field are cleared together, since the box is about to be disabled. Switching
    // back to the original locations leaves the option off until the user ticks it again.
    deleteRemovedFiles = false;
    EnableControls();
    UpdatePreview();
    UpdateSummary();
}

void CRestoreDialogBase::OnBrowse() {
    CFolderPickerDialog picker(destinationFolder.IsEmpty() ? nullptr : destinationFolder.GetString(), 0, this);
    picker.m_title = traits.folderPickerTitle;
    if (picker.DoModal() != IDOK) return;
    destinationFolder = picker.GetPathName();
    SetDlgItemText(IDC_RESTORE_DESTINATION, destinationFolder);
    // Reuses the radio button's handler, so the selected mode, the controls and the counts match
    // the picked folder.
    OnDifferentFolder();
}

void CRestoreDialogBase::OnDeleteOption() {
    deleteRemovedFiles = ::IsDlgButtonChecked(m_hWnd, IDC_RESTORE_DELETE) == BST_CHECKED;
    UpdatePreview();
    UpdateSummary();
}

void CRestoreDialogBase::OnDestinationChange() {
    if (!initialised) return;
    // The text is stored even while the original locations are selected, so a later switch starts
    // from it. The recount is skipped in that case because the destination plays no part in it.
    destinationFolder = GetDlgItemText(IDC_RESTORE_DESTINATION);
    if (useOriginalLocations) return;
    UpdatePreview();
    UpdateSummary();
}

void CRestoreDialogBase::OnHelpButton() { helpTopic.Show(); }

LRESULT CRestoreDialogBase::OnHelpInfo(WPARAM, LPARAM) {
    OnHelpButton();
    return TRUE;
}

LRESULT CRestoreDialogBase::OnDestroy(WPARAM, LPARAM) {
    KillTimer(kCompletionTimerId);
    // A dialog taken down from outside must not leave the plan's schedule without its watcher.
    if (watcherPaused) {
        theApp.ArmFileChangeWatcher(plan.planId);
        watcherPaused = false;
    }
    // A look at the disk still running stops; reports still queued for this window die with it.
    if (m_preview) m_preview->CancelCheck();
    MSG msg;
    while (::PeekMessageW(&msg, m_hWnd, WM_RESTORE_PROGRESS, WM_RESTORE_CHECKED, PM_REMOVE)) {
        if (msg.message == WM_RESTORE_PROGRESS)
            delete reinterpret_cast<RestoreProgress*>(msg.lParam);
        else if (msg.message == WM_RESTORE_FINISHED)
            delete reinterpret_cast<RestoreResult*>(msg.lParam);
        else
            delete reinterpret_cast<RestoreCheckResult*>(msg.lParam);
    }
    return Default();
}
