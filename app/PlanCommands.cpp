// The application's plan commands: New Backup and Backup Properties run the plan editor and
// save its values as the plan's definition through the document; Import opens an existing
// definition and so catalogs it; Remove from catalog forgets a plan and leaves its files.
#include <windows.h>

#include <set>
#include <vector>

#include "app/FileWatcher.h"
#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/NewBackupDialog.h"
#include "dialogs/PlanEditorFunctions.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "resources/resource.h"

namespace {

bool HasNewFolder(const std::vector<WatchedRoot>& roots, const std::vector<CString>& folders) {
    for (const CString& folder : folders) {
        bool known = false;
        for (const WatchedRoot& root : roots) {
            if (root.path.CompareNoCase(folder) == 0) {
                known = true;
                break;
            }
        }
        if (!known) return true;
    }
    return false;
}

// The plan fields that the editor sets, shared by New Backup and Backup Properties.
void TakeEditorValues(BackupPlan& plan, const CNewBackupDialog& dialog) {
    plan.name = dialog.name;
    plan.includePatterns = dialog.includePatterns.IsEmpty() ? CString(L"*.*") : dialog.includePatterns;
    plan.excludePatterns = dialog.excludePatterns;
    plan.skipLargeFilesEnabled = dialog.skipLargeFiles == 1;
    plan.skipLargeFilesThresholdBytes = static_cast<int64_t>(dialog.skipThresholdBytes);
}

const PlanCatalogEntry* FindEntryByPlanId(const PlanCatalog& catalog, const CString& planId) {
    if (planId.IsEmpty()) return nullptr;
    for (const PlanCatalogEntry& entry : catalog.entries) {
        if (entry.planId == planId) return &entry;
    }
    return nullptr;
}

}  // namespace

void CZelborinApp::OnNewBackup() {
    CNewBackupDialog dialog(m_pMainWnd);
    CString root = GetProfileString(L"NewBackup", L"LastBackupRoot", L"");
    root.Trim();
    if (!root.IsEmpty()) {
        dialog.destination = root;
        dialog.UpdatePlanFolderName(false);
    }
    if (dialog.DoModal() != IDOK) return;
    CZelborinDoc* document = GetOrCreateDocument();
    if (!document) return;

    const CString repositoryFolder = MakeUniqueRepositoryFolderPath(dialog.destination, dialog.planFolderName);
    // Named after the folder it lives in, even when that folder's name had to change again.
    const CString definitionPath = MakeDefinitionFilePath(repositoryFolder, GetLeafName(repositoryFolder));
    BackupPlan plan;
    plan.Reset(definitionPath, repositoryFolder);
    plan.planId = NewPlanId();
    TakeEditorValues(plan, dialog);
    plan.watchedRoots = BuildWatchedRoots(dialog.folders, dialog.includeSubfolders == 1);
    plan.ClearSnapshotState();

    document->SetPlan(plan);
    if (!document->OnSaveDocument(definitionPath)) return;
    WriteProfileString(L"NewBackup", L"LastBackupRoot", dialog.destination);
    catalog.AddOrUpdatePlan(definitionPath, document->plan.name, document->plan.planId);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();
    StartSnapshot(document, CString(), false);
}

void CZelborinApp::OnUpdateBackupProperties(CCmdUI* ui) {
    CZelborinDoc* document = GetOpenDocument();
    ui->Enable(document && !document->plan.definitionPath.IsEmpty());
}

void CZelborinApp::OnBackupProperties() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document || document->plan.definitionPath.IsEmpty()) return;
    const BackupPlan current = document->plan;
    CString definitionPath = current.definitionPath;
    CString trimmed = definitionPath;
    trimmed.Trim();
    CString folder = GetParentPath(trimmed);
    if (folder.IsEmpty()) folder = current.repositoryFolder;

    CNewBackupDialog dialog(m_pMainWnd);
    dialog.caption = L"Backup Properties";
    dialog.propertiesMode = true;
    dialog.name = current.name;
    dialog.destination = folder;
    dialog.backupPath = folder;
    dialog.includePatterns = current.includePatterns.IsEmpty() ? CString(L"*.*") : current.includePatterns;
    dialog.excludePatterns = current.excludePatterns;
    dialog.patternMode = current.excludePatterns.IsEmpty() ? 0 : 1;
    for (const WatchedRoot& root : current.watchedRoots) dialog.folders.push_back(root.path);
    const int subfoldersShown = current.watchedRoots.empty() || current.watchedRoots.front().recursive ? 1 : 0;
    dialog.includeSubfolders = subfoldersShown;
    dialog.skipLargeFiles = current.skipLargeFilesEnabled ? 1 : 0;
    const uint64_t storedCap =
        current.skipLargeFilesThresholdBytes > 0 ? static_cast<uint64_t>(current.skipLargeFilesThresholdBytes) : 0;
    dialog.sizeText = FormatMegabytes(storedCap);
    dialog.skipThresholdBytes = storedCap;
    dialog.planFolderName = GetLeafName(folder);
    if (dialog.DoModal() != IDOK) return;

    // Snapshots name their items by root id: a folder that stays keeps its root, and a new
    // one must not take an id that an older snapshot gives to another folder.
    // The root ids come from the snapshot summaries (a stat per snapshot), not from the
    // document, which may lag behind the snapshots folder.
    std::set<CString> takenIds;
    if (HasNewFolder(current.watchedRoots, dialog.folders)) {
        CWaitCursor wait;
        CString listError;
        CollectSnapshotRootIds(current, takenIds, listError);
    }
    BackupPlan plan;
    plan.Reset(definitionPath, GetParentPath(trimmed));
    plan.planId = current.planId.IsEmpty() ? NewPlanId() : current.planId;
    TakeEditorValues(plan, dialog);
    plan.watchedRoots = RebuildWatchedRoots(current.watchedRoots, dialog.folders, dialog.includeSubfolders == 1,
                                            dialog.includeSubfolders != subfoldersShown, takenIds);
    plan.ClearSnapshotState();

    document->SetPlan(plan);
    if (!document->OnSaveDocument(definitionPath)) {
        AfxMessageBox(L"The backup properties were updated in memory, but saving the plan failed.", MB_ICONERROR);
        return;
    }
    catalog.AddOrUpdatePlan(definitionPath, plan.name, plan.planId);
    if (CMainFrame* frame = GetMainFrame()) frame->RefreshPlanPane();

    // A running file-change watcher follows the new folders and patterns, and changes made
    // meanwhile are looked for at once.
    const PlanCatalogEntry* entry = FindEntryByPlanId(catalog, plan.planId);
    if (!entry || !entry->schedule.exists || entry->schedule.mode != ScheduleMode::FileChange ||
        entry->schedule.runState != ScheduleRunState::Running)
        return;
    const PlanCatalogEntry watched = *entry;
    FileChangeWatcherRegistry::Instance().Stop(watched.planId);
    debounce.RemovePlan(watched.planId);
    ArmFileChangeWatcher(watched.planId);
    QueueStartupChangeCheck(watched);
}

void CZelborinApp::OnImportBackupDefinition() {
    CFileDialog dialog(TRUE, L"json", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                       L"Zelborin Definitions (*.zbd.json)|*.zbd.json|JSON Files (*.json)|*.json|All Files (*.*)|*.*||",
                       m_pMainWnd);
    dialog.m_title = L"Import Backup Definition";
    dialog.m_initialFolder = GetRepositoriesRoot();
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    const bool known = catalog.ContainsDefinitionPath(path);

    if (!known) {
        // A copied repository carries the plan id of the original: cataloging it would
        // replace the original's entry and take over its schedule and cleanup rules.
        BackupPlan probe;
        CString error;
        if (LoadBackupDefinition(path, probe, error)) {
            if (const PlanCatalogEntry* other = FindEntryByPlanId(catalog, probe.planId)) {
                AfxMessageBox(FormatString(L"This backup definition has the same plan id as the cataloged plan "
                                           L"\"%s\" (%s), probably because its repository folder was copied.\n\n"
                                           L"It was not imported, and the cataloged plan is left as it is.",
                                           other->name.GetString(), other->definitionPath.GetString()),
                              MB_ICONWARNING);
                return;
            }
        }
    }
    if (!OpenPlan(path)) return;
    if (!known) AfxMessageBox(L"Backup plan imported into the catalog.", MB_ICONINFORMATION);
}

void CZelborinApp::OnRemoveFromCatalog() {
    CZelborinDoc* document = GetOpenDocument();
    if (!document) {
        AfxMessageBox(L"Open a plan before removing it from the catalog.", MB_ICONINFORMATION);
        return;
    }
    if (document->plan.definitionPath.IsEmpty()) {
        AfxMessageBox(L"This plan has not been saved yet, so it is not in the catalog.", MB_ICONINFORMATION);
        return;
    }
    ConfirmRemovePlan(document->plan.definitionPath, document->plan.name);
}

bool CZelborinApp::ConfirmRemovePlan(const CString& definitionPath, const CString& name) {
    if (definitionPath.IsEmpty()) return false;
    const CString shown = name.IsEmpty() ? definitionPath : name;
    const CString question = FormatString(
        L"Remove \"%s\" from the backup plan catalog?\n\nThis does not delete the backup itself and it can be imported again.",
        shown.GetString());
    if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return false;
    if (!RemovePlanFromCatalog(definitionPath)) {
        AfxMessageBox(L"That backup plan was not found in the catalog.", MB_ICONINFORMATION);
        return false;
    }
    return true;
}
