#include "engine/SnapshotRemoval.h"

#include <windows.h>

#include <map>
#include <tuple>

#include "engine/JsonDocument.h"
#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/SnapshotReader.h"
#include "engine/SnapshotSummaryCache.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

namespace {

// A reader on the read queue (the document's snapshot list, a plan card's summary) may hold a
// manifest open for a moment while a removal runs on the write queue. Such a failure passes,
// so the step is tried again for a while before it counts.
constexpr int kRemovalRetries = 40;
constexpr DWORD kRemovalRetryMs = 50;

bool IsPassingFailure(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
           code == ERROR_DIR_NOT_EMPTY;
}

template <class Step>
bool RetryWhilePassing(const Step& step, bool retry, DWORD& lastError) {
    for (int attempt = 0;; ++attempt) {
        if (step()) return true;
        lastError = GetLastError();
        if (!retry || !IsPassingFailure(lastError) || attempt >= kRemovalRetries) return false;
        Sleep(kRemovalRetryMs);
    }
}

}  // namespace

bool DeleteSnapshot(const BackupPlan& plan, const CString& snapshotId, CString& error) {
    if (snapshotId.IsEmpty()) {
        error = L"No snapshot is selected.";
        return false;
    }
    const CString folder = GetSnapshotFolder(GetRepositoryDataFolder(plan.repositoryFolder), snapshotId);
    // An id that is not one folder name (".." or a path) never leads out of the snapshots folder.
    if (!IsValidSnapshotId(snapshotId) || GetFileAttributesW(ToExtendedLengthPath(folder)) == INVALID_FILE_ATTRIBUTES) {
        error.Format(L"Snapshot folder '%s' was not found.", folder.GetString());
        return false;
    }

    snapshot_summary_cache::Forget(GetRepositoryDataFolder(plan.repositoryFolder), snapshotId);
    std::vector<CString> files;
    bool hasSubFolder = false;
    {
        CFileFind finder;
        BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
        while (more) {
            more = finder.FindNextFile();
            if (finder.IsDots()) continue;
            if (finder.IsDirectory()) hasSubFolder = true;
            else files.push_back(JoinPath(folder, finder.GetFileName()));
        }
    }
    DWORD code = 0;
    for (const CString& file : files) {
        const CString extended = ToExtendedLengthPath(file);
        if (!RetryWhilePassing([&extended] { return DeleteFileW(extended) != FALSE; }, true, code)) {
            error = WithWindowsErrorText(
                FormatString(L"Failed to delete '%s' (error %lu).", file.GetString(), static_cast<unsigned long>(code)),
                code);
            return false;
        }
    }
    // A sub-folder is never removed, so the folder stays non-empty: no point in waiting.
    const CString extendedFolder = ToExtendedLengthPath(folder);
    if (!RetryWhilePassing([&extendedFolder] { return RemoveDirectoryW(extendedFolder) != FALSE; }, !hasSubFolder, code)) {
        error = WithWindowsErrorText(FormatString(L"Failed to remove snapshot folder '%s' (error %lu).",
                                                  folder.GetString(), static_cast<unsigned long>(code)),
                                     code);
        return false;
    }
    return true;
}

bool CombineSnapshots(const BackupPlan& plan, const std::vector<CString>& sourceIds, const CString& label,
                      CString& newId, CString& error) {
    if (sourceIds.empty()) {
        error = L"No source snapshots specified for union.";
        return false;
    }

    using Key = std::tuple<std::wstring, std::wstring, std::wstring>;
    std::map<Key, SnapshotEntry> items;
    for (const CString& sourceId : sourceIds) {
        std::vector<SnapshotEntry> entries;
        CString readError;
        if (!ReadSnapshotEntries(plan, sourceId, entries, readError)) {
            error.Format(L"Failed to read source snapshot '%s': %s", sourceId.GetString(), readError.GetString());
            return false;
        }
        for (SnapshotEntry& entry : entries) {
            Key key{entry.rootId.Str(), entry.relativePath.Str(), entry.type.Str()};
            items.emplace(std::move(key), std::move(entry));
        }
    }

    SYSTEMTIME now{};
    GetSystemTime(&now);
    CString id = FormatSnapshotIdFromTime(now);
    int directories = 0, files = 0;
    for (const auto& [key, entry] : items) {
        if (entry.type == L"directory") ++directories;
        if (entry.type == L"file") ++files;
    }

    const CString dataFolder = GetRepositoryDataFolder(plan.repositoryFolder);
    CString folder;
    // A folder that did not exist before: a union never overwrites a snapshot taken in the same millisecond.
    if (!CreateNewSnapshotFolder(dataFolder, id, folder, error)) return false;
    const CString manifestPath = JoinPath(folder, L"manifest.json");

    ManifestHeader header;
    header.label = label;
    header.origin = L"user";
    header.kind = L"union";
    header.source = L"union";
    header.includePatterns = plan.includePatterns;
    header.excludePatterns = plan.excludePatterns;
    header.directories = directories;
    header.files = files;
    DWORD systemError = 0;
    const bool saved = WriteManifestFile(
        manifestPath, id, header, plan.watchedRoots,
        [&](JsonStreamWriter& writer) {
            for (const auto& [key, entry] : items)
                WriteManifestEntry(writer, entry.rootId, entry.relativePath, entry.type, L"unchanged", entry.size,
                                   entry.lastWriteUtc, entry.hash);
        },
        &systemError);
    if (!saved) {
        // No empty snapshot folder stays behind to be listed as a broken snapshot.
        RemoveNewSnapshotFolder(folder);
        error = WithWindowsErrorText(FormatString(L"Failed to save union manifest '%s'.", manifestPath.GetString()),
                                     systemError);
        return false;
    }
    newId = id;
    return true;
}
