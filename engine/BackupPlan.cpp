/*
 * Keeps a backup plan's definition in a JSON file and fills a plan back from it. SaveDefinition
 * writes the definition fields, LoadBackupDefinition checks them and puts them in a plan, and
 * UpdateDefinitionBackup copies the saved file into the repository's data folder, so it has to
 * follow a save. The state of the browsed snapshot is not stored: a reset or a load clears it, and
 * SetSnapshotContents fills it again. Failed saves, loads and backups return false with a message
 * in error.
 */
#include "engine/BackupPlan.h"

#include <windows.h>
#include <objbase.h>

#include <set>

#include "engine/JsonDocument.h"
#include "engine/Paths.h"
#include "engine/WindowsError.h"

// The new plan has no id yet and watches no folder; nothing is written to disk here.
void BackupPlan::Reset(const CString& newDefinitionPath, const CString& newRepositoryFolder) {
    planId.Empty();
    name = L"Untitled Backup";
    definitionPath = newDefinitionPath;
    repositoryFolder = newRepositoryFolder;
    includePatterns = L"*.*";
    excludePatterns.Empty();
    skipLargeFilesEnabled = false;
    skipLargeFilesThresholdBytes = 0;
    watchedRoots.clear();
    ClearSnapshotState();
}

// Pointers returned by FindEntry lead into these lists, so none of them may be used after this
// call.
void BackupPlan::ClearSnapshotState() {
    currentSnapshotId.Empty();
    entries.clear();
    deletedEntries.clear();
    snapshots.clear();
}

void BackupPlan::SetSnapshotContents(const CString& snapshotId, const std::vector<SnapshotEntry>& newEntries,
                                     const std::vector<SnapshotEntry>& newDeletedEntries) {
    // The id and both lists are replaced together so that the lists match the id; the list of
    // snapshots stays as it was.
    currentSnapshotId = snapshotId;
    entries = newEntries;
    deletedEntries = newDeletedEntries;
}

// An empty string is the only sign of failure.
CString NewPlanId() {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return CString();
    // Room for 38 characters, the two braces and the 36 between them, plus the closing null.
    wchar_t buffer[39] = {};
    if (StringFromGUID2(guid, buffer, 39) == 0) return CString();
    CString text(buffer);
    text.Trim(L"{}");
    return text;
}

void WriteWatchedRoots(const JsonNodeRef& parent, const std::vector<WatchedRoot>& watchedRoots) {
    // Asked for even when there are no roots, because LoadBackupDefinition refuses a file without
    // this array but accepts an empty one. It also refuses blank fields and repeated ids, which
    // are not checked here.
    const JsonNodeRef roots = parent.EnsureArray("watchedRoots");
    for (const WatchedRoot& watched : watchedRoots) {
        const JsonNodeRef item = roots.AppendObject();
        item.SetString("id", watched.id);
        item.SetString("displayName", watched.displayName);
        item.SetString("path", watched.path);
        item.SetBool("recursive", watched.recursive);
    }
}

bool BackupPlan::SaveDefinition(const CString& path, CString& error) const {
    CString trimmed = path;
    trimmed.Trim();
    if (!CreateDirectoryRecursive(GetParentPath(trimmed), error)) return false;

    // Neither definitionPath nor repositoryFolder is written: a load takes both from the place
    // where the file lies.
    JsonNodeRef root = NewJsonDocument();
    root.SetInt64("schemaVersion", 1);
    root.SetString("planId", planId);
    root.SetString("name", name);
    root.SetString("includePatterns", includePatterns);
    root.SetString("excludePatterns", excludePatterns);
    root.SetBool("skipLargeFilesEnabled", skipLargeFilesEnabled);
    root.SetInt64("skipLargeFilesThresholdBytes", skipLargeFilesThresholdBytes);
    WriteWatchedRoots(root, watchedRoots);
    if (!root.SaveAtomic(path)) {
        // Read before the message is built, since the calls that build it could change the
        // thread's last error.
        const DWORD code = GetLastError();
        error = WithWindowsErrorText(FormatString(L"Failed to save backup definition '%s'.", path.GetString()), code);
        return false;
    }
    return true;
}

bool LoadBackupDefinition(const CString& path, BackupPlan& plan, CString& error) {
    const JsonView view = OpenJsonDocument(path);
    if (!view.IsObject()) {
        error.Format(L"Failed to parse backup definition '%s'.", path.GetString());
        return false;
    }
    const JsonValue* root = view.node;
    // Everything is read into locals first, so each failed check below can simply return without
    // having touched the plan.
    const CString name = JsonReadString(root, "name");
    if (name.IsEmpty()) {
        error = L"Backup definition file is missing required fields.";
        return false;
    }
    CString planId = JsonReadString(root, "planId");
    // The new id exists only in memory until the plan is saved, so a file without one gets a
    // different id at each load.
    if (planId.IsEmpty()) planId = NewPlanId();
    CString includePatterns = JsonReadString(root, "includePatterns");
    if (includePatterns.IsEmpty()) includePatterns = L"*.*";
    const CString excludePatterns = JsonReadString(root, "excludePatterns");
    const bool skipLarge = JsonReadBool(root, "skipLargeFilesEnabled", false);
    int64_t threshold = JsonReadInt64(root, "skipLargeFilesThresholdBytes", 0);
    // A negative size becomes 0; the enabled flag is kept as read.
    if (threshold < 1) threshold = 0;

    CString trimmed = path;
    trimmed.Trim();
    // For D:\Backups\plan.json this is D:\Backups, so a definition that is moved takes its
    // repository folder along.
    const CString repositoryFolder = GetParentPath(trimmed);

    const JsonValue* rootsValue = view.FindMember("watchedRoots");
    if (!rootsValue || !rootsValue->is_array()) {
        error = L"Backup definition file is missing required fields.";
        return false;
    }
    std::vector<WatchedRoot> roots;
    std::set<CString> ids;
    for (const JsonValue& element : *rootsValue) {
        // An element that is not an object is passed over, while an object with a blank field
        // below fails the whole load.
        if (!element.is_object()) continue;
        WatchedRoot watched;
        watched.id = JsonReadString(&element, "id");
        watched.displayName = JsonReadString(&element, "displayName");
        watched.path = JsonReadString(&element, "path");
        watched.recursive = JsonReadBool(&element, "recursive", true);
        if (watched.id.IsEmpty() || watched.displayName.IsEmpty() || watched.path.IsEmpty()) {
            error = L"Backup definition contains an invalid watched root entry.";
            return false;
        }
        // Snapshot entries are keyed by root id: two roots sharing one would merge their files.
        if (!ids.insert(watched.id).second) {
            error.Format(L"Backup definition contains the watched root id '%s' more than once.", watched.id.GetString());
            return false;
        }
        roots.push_back(std::move(watched));
    }

    // No check follows from here on, so the plan receives the whole definition or none of it.
    plan.planId = planId;
    plan.name = name;
    plan.definitionPath = path;
    plan.repositoryFolder = repositoryFolder;
    plan.includePatterns = includePatterns;
    plan.excludePatterns = excludePatterns;
    plan.skipLargeFilesEnabled = skipLarge;
    plan.skipLargeFilesThresholdBytes = threshold;
    plan.watchedRoots = std::move(roots);
    plan.ClearSnapshotState();
    return true;
}

namespace {

// The caller passes the code because its DeleteFileW call may already have replaced the last
// error.
CString DefinitionBackupFailure(const CString& destination, DWORD code) {
    return WithWindowsErrorText(FormatString(L"Failed to update repository definition backup '%s' (error %lu).",
                                             destination.GetString(), static_cast<unsigned long>(code)),
                                code);
}

}  // namespace

bool BackupPlan::UpdateDefinitionBackup(CString& error) const {
    if (!CreateDirectoryRecursive(repositoryFolder, error)) return false;
    const CString dataFolder = GetRepositoryDataFolder(repositoryFolder);
    if (!CreateDirectoryRecursive(dataFolder, error)) return false;
    const CString legacy = JoinPath(dataFolder, L"repository.json");
    // The result is ignored: a file that can't be deleted does not stop the backup.
    if (GetFileAttributesW(legacy) != INVALID_FILE_ATTRIBUTES) DeleteFileW(legacy);
    // The copy is made from the file on disk, not from this object, so changes not yet saved do
    // not reach the backup.
    if (definitionPath.IsEmpty() || GetFileAttributesW(definitionPath) == INVALID_FILE_ATTRIBUTES) {
        error = L"The backup definition must be saved before the repository backup can be created.";
        return false;
    }
    const CString destination = JoinPath(dataFolder, L"definition-backup.zbd.json");
    // Copied beside the backup first, so a copy that breaks off never replaces a good backup.
    const CString temp = destination + L".tmp";
    // FALSE lets the copy overwrite a temporary file left by an earlier run.
    if (!CopyFileW(definitionPath, temp, FALSE)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp);
        error = DefinitionBackupFailure(destination, code);
        return false;
    }
    // CopyFileW carries the attributes over; a read-only definition would otherwise give a
    // read-only backup, which the next replacing move could not overwrite.
    SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
    // Both names lie in the same folder, so this is a rename, and write-through makes it return
    // only once the move has reached the disk.
    if (!MoveFileExW(temp, destination, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp);
        error = DefinitionBackupFailure(destination, code);
        return false;
    }
    return true;
}
