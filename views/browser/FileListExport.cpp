// Export and restore of the one item selected in the file list: a file to a path the user picks,
// a folder with everything below it into a chosen folder. A deleted item (shown through the view
// options) is worded as a restore. The questions come first, on the UI thread; the copying runs
// on the read queue with the engine's single-item restore, which checks every object against
// its hash, while the command waits in a progress window with Cancel. Nothing existing is
// replaced without a Yes.
#include <memory>

#include "app/ZelborinDoc.h"
#include "dialogs/TaskProgressDialog.h"
#include "engine/Paths.h"
#include "engine/RestoreEntry.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "views/browser/FileListView.h"

namespace {

// The extended-length form lets paths beyond MAX_PATH be queried. The callers read
// INVALID_FILE_ATTRIBUTES as "nothing there" and leave their merge or overwrite flag false.
DWORD AttributesOf(const CString& path) { return ::GetFileAttributesW(ToExtendedLengthPath(path)); }

// What the copying task needs of the plan: where its objects are. The task gets its own copy,
// since the document may load another snapshot while the task runs.
std::shared_ptr<const BackupPlan> StoreOf(const BackupPlan& plan) {
    auto store = std::make_shared<BackupPlan>();
    store->planId = plan.planId;
    store->name = plan.name;
    store->definitionPath = plan.definitionPath;
    store->repositoryFolder = plan.repositoryFolder;
    store->watchedRoots = plan.watchedRoots;
    return store;
}

// The entries of one root at or below a folder (all of the root for an empty folder), as the
// folder restore takes them.
std::vector<SnapshotEntry> EntriesOfFolder(const std::vector<SnapshotEntry>& entries, const CString& rootId,
                                           const CString& folder) {
    std::vector<SnapshotEntry> below;
    const int length = folder.GetLength();
    for (const SnapshotEntry& entry : entries) {
        if (entry.rootId != rootId) continue;
        const CString& path = entry.relativePath;
        if (length == 0 || path == folder ||
            (path.GetLength() > length && path[length] == L'\\' && path.Left(length) == folder))
            below.push_back(entry);
    }
    return below;
}

struct ExportOutcome {
    bool ok = false;
    CString error;
};

}  // namespace

// Checks the selection, finds the stored entry and its export name, then hands over to
// ExportFolder or ExportFile. True means that the item was written; a cancelled dialog or a
// declined question gives false without a further message.
bool CFileListView::RestoreSelectedItem() {
    const std::optional<SnapshotEntry> selected = GetSelectedEntry();
    if (!selected) {
        AfxMessageBox(L"Select a snapshot item first.", MB_ICONINFORMATION);
        return false;
    }
    CZelborinDoc* doc = GetZelborinDoc();
    if (!doc) return false;
    // Turns away the ".." row, whose type is "parent", before anything is looked up in the plan.
    if (selected->type != L"directory" && selected->type != L"file") {
        AfxMessageBox(L"This snapshot item type cannot be exported or restored with this action.", MB_ICONINFORMATION);
        return false;
    }
    // A row of the live compare carries the file on disk's size and time: write the snapshot's.
    const SnapshotEntry entry = ResolveSnapshotEntry(doc->plan, *selected);
    // Taken from the selected row and matched exactly. A live row marked "deleted since snapshot"
    // is missing on disk but still belongs to the snapshot's entries, so it is handled as an
    // export, not as a restore of a deleted item.
    const bool deleted = selected->status == L"deleted";
    CString name, error;
    // Done before a dialog opens, so an entry with a refused path does not first ask the user for
    // a destination.
    if (!GetExportName(doc->plan, entry, name, error)) {
        AfxMessageBox(error, MB_ICONERROR);
        return false;
    }
    const CString suffix = FormatSnapshotSuffix(doc->plan);
    return entry.type == L"directory" ? ExportFolder(*doc, entry, name, suffix, deleted)
                                      : ExportFile(*doc, entry, name, suffix, deleted);
}

bool CFileListView::ExportFolder(CZelborinDoc& doc, const SnapshotEntry& entry, const CString& name,
                                 const CString& suffix, bool deleted) {
    CFolderPickerDialog dialog(nullptr, OFN_FILEMUSTEXIST, this, 0, TRUE);
    dialog.m_title = deleted ? L"Choose a destination folder for the restored deleted directory"
                             : L"Choose a destination folder for the exported snapshot directory";
    if (dialog.DoModal() != IDOK) return false;

    const CString target = JoinPath(dialog.GetPathName(), name);
    const DWORD attributes = AttributesOf(target);
    bool merge = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            AfxMessageBox(L"The target export path already exists as a file. Choose a different destination folder.",
                          MB_ICONERROR);
            return false;
        }
        const CString question =
            CString(deleted ? L"The target folder already exists.\n\nRestoring will merge the deleted snapshot folder into "
                              L"that location and replace conflicting files.\n\nDo you want to continue?"
                            : L"The target folder already exists.\n\nExporting will merge the snapshot folder into that "
                              L"location and replace conflicting files.\n\nDo you want to continue?") +
            suffix;
        if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
        merge = true;
    }

    // A deleted folder's files exist only among the deleted entries.
    const auto source = std::make_shared<const std::vector<SnapshotEntry>>(
        EntriesOfFolder(deleted ? doc.plan.deletedEntries : doc.plan.entries, entry.rootId, entry.relativePath));
    const std::shared_ptr<const BackupPlan> store = StoreOf(doc.plan);
    const auto outcome = std::make_shared<ExportOutcome>();
    CTaskProgressDialog progress(deleted ? L"Restore Deleted Folder" : L"Export Snapshot Folder",
                                 FormatString(deleted ? L"Restoring '%s'..." : L"Exporting '%s'...", name.GetString()), this);
    const bool ran = progress.Run(GetReadQueue(), [store, source, entry, target, merge, outcome](TaskProgress& report) {
        const auto step = [&report](int done, int total, const CString&) {
            report.Report(done, total, FormatString(L"%d of %d file(s) written", done, total));
        };
        outcome->ok = RestoreFolderEntries(*store, *source, entry, entry.relativePath, target, merge, outcome->error, step,
                                           report.Token());
    });
    if (!ran) return false;  // cancelled before anything was written
    if (!outcome->ok) {
        if (progress.WasCancelled() && outcome->error == kRestoreCancelled) {
            AfxMessageBox(FormatString(deleted ? L"The restore of '%s' was cancelled. The files written before stay in:\n%s"
                                               : L"The export of '%s' was cancelled. The files written before stay in:\n%s",
                                       name.GetString(), target.GetString()),
                          MB_ICONINFORMATION);
        } else {
            AfxMessageBox(outcome->error, MB_ICONERROR);
        }
        return false;
    }
    AfxMessageBox(FormatString(deleted ? L"Restored deleted folder '%s' to:\n%s%s" : L"Exported snapshot folder '%s' to:\n%s%s",
                               name.GetString(), target.GetString(), suffix.GetString()),
                  MB_ICONINFORMATION);
    return true;
}

bool CFileListView::ExportFile(CZelborinDoc& doc, const SnapshotEntry& entry, const CString& name,
                               const CString& suffix, bool deleted) {
    CFileDialog dialog(FALSE, nullptr, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"All Files (*.*)|*.*||", this, 0,
                       TRUE);
    dialog.m_title = deleted ? L"Restore Deleted Snapshot File To" : L"Export Snapshot File To";
    if (dialog.DoModal() != IDOK) return false;

    const CString path = dialog.GetPathName();
    const DWORD attributes = AttributesOf(path);
    bool overwrite = false;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            AfxMessageBox(L"The selected target path is an existing folder. Choose a file path instead.", MB_ICONERROR);
            return false;
        }
        const CString question =
            CString(deleted ? L"The target file already exists.\n\nDo you want to replace it with the restored deleted version?"
                            : L"The target file already exists.\n\nDo you want to replace it with the exported snapshot version?") +
            suffix;
        if (AfxMessageBox(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return false;
        overwrite = true;
    }

    const std::shared_ptr<const BackupPlan> store = StoreOf(doc.plan);
    const auto outcome = std::make_shared<ExportOutcome>();
    CTaskProgressDialog progress(deleted ? L"Restore Deleted File" : L"Export Snapshot File",
                                 FormatString(deleted ? L"Restoring '%s'..." : L"Exporting '%s'...", name.GetString()), this);
    const bool ran = progress.Run(GetReadQueue(), [store, entry, path, overwrite, outcome](TaskProgress&) {
        outcome->ok = RestoreFileEntry(*store, entry, path, overwrite, outcome->error);
    });
    if (!ran) return false;  // cancelled before anything was written
    if (!outcome->ok) {
        AfxMessageBox(outcome->error, MB_ICONERROR);
        return false;
    }
    AfxMessageBox(FormatString(deleted ? L"Restored deleted file '%s' to:\n%s%s" : L"Exported snapshot file '%s' to:\n%s%s",
                               name.GetString(), path.GetString(), suffix.GetString()),
                  MB_ICONINFORMATION);
    return true;
}
