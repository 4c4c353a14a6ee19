#include "engine/LiveCompare.h"

#include <windows.h>

#include <map>
#include <string>

#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/ScanFilter.h"
#include "engine/Scanner.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

namespace {

// Relative paths compared with only A-Z folded, as the patterns compare them.
std::wstring ToMatchKey(const CString& relativePath) {
    CString key(relativePath);
    key.MakeLower();
    return key.Str();
}

bool IsInsideFolder(const CString& normalizedPath, const CString& normalizedFolder) {
    if (normalizedFolder.IsEmpty()) return false;
    const std::wstring& p = normalizedPath.Str();
    const std::wstring& f = normalizedFolder.Str();
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
    return p.size() == f.size() || p[f.size()] == L'\\';
}

class RowSink {
public:
    RowSink(LiveCompareResult& result, int rowLimit) : m_result(result), m_rowLimit(rowLimit) {}

    // False once the limit is passed: the caller stops.
    bool Append(SnapshotEntry row, const wchar_t* status) {
        if (m_result.truncated) return false;
        row.status = status;
        m_result.rows.push_back(std::move(row));
        if (static_cast<long long>(m_result.rows.size()) > m_rowLimit) m_result.truncated = true;
        return !m_result.truncated;
    }

private:
    LiveCompareResult& m_result;
    long long m_rowLimit;
};

using RemainingFiles = std::map<std::wstring, const SnapshotEntry*>;

const WatchedRoot* FindWatchedRoot(const std::vector<WatchedRoot>& roots, const CString& rootId) {
    for (const WatchedRoot& candidate : roots) {
        if (candidate.id == rootId) return &candidate;
    }
    return nullptr;
}

// The folder of the root the compare starts in, when it is there.
bool CheckStartFolder(const CString& startFolder, const CString& folderPrefix, CString& error) {
    // The prefix is a folder of the snapshot, read from its manifest: one that could lead out of the
    // root is not a folder of the live root.
    const bool safePrefix = folderPrefix.IsEmpty() || IsSafeRelativePath(folderPrefix);
    const DWORD startAttributes = safePrefix ? GetFileAttributesW(ToExtendedLengthPath(startFolder))
                                             : INVALID_FILE_ATTRIBUTES;
    if (startAttributes == INVALID_FILE_ATTRIBUTES || !(startAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD code = safePrefix && startAttributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        error = WithWindowsErrorText(FormatString(L"The source folder '%s' is not available.", startFolder.GetString()),
                                     code);
        return false;
    }
    return true;
}

// One admitted file found on disk: a row when it is new or differs from the snapshot's entry,
// which it takes off the remaining list.
void CompareLiveFile(const CFileFind& finder, const WatchedRoot& root, const CString& relativePath,
                     RemainingFiles& remaining, RowSink& sink) {
    FILETIME lastWrite{};
    finder.GetLastWriteTime(lastWrite);
    const int64_t size = static_cast<int64_t>(finder.GetLength());
    const CString lastWriteText = FormatLastWriteUtc(lastWrite);

    const auto found = remaining.find(ToMatchKey(relativePath));
    if (found == remaining.end()) {
        SnapshotEntry row;
        row.rootId = root.id;
        row.relativePath = relativePath;
        row.type = L"file";
        row.size = size;
        row.lastWriteUtc = lastWriteText;
        sink.Append(std::move(row), L"added since snapshot");
        return;
    }
    const SnapshotEntry& entry = *found->second;
    if (size != entry.size || lastWriteText != entry.lastWriteUtc) {
        SnapshotEntry row = entry;
        row.size = size;
        row.lastWriteUtc = lastWriteText;
        sink.Append(std::move(row), L"modified since snapshot");
    }
    remaining.erase(found);
}

// The snapshot's files the walk did not find: still there but no longer admitted, or deleted.
void ReportRemainingFiles(const RemainingFiles& remaining, const WatchedRoot& root, RowSink& sink) {
    for (const auto& [key, entry] : remaining) {
        // A path from the manifest is looked up under the root only when it cannot lead out of it;
        // one that could is not in the live folder.
        bool present = false;
        if (IsSafeRelativePath(entry->relativePath)) {
            present = GetFileAttributesW(ToExtendedLengthPath(JoinPath(root.path, entry->relativePath))) !=
                      INVALID_FILE_ATTRIBUTES;
        }
        if (!sink.Append(*entry, present ? L"no longer tracked" : L"deleted since snapshot")) break;
    }
}

}  // namespace

bool BackupPlan::CompareWithLiveFolder(const CString& rootId, const CString& folderPrefix,
                                       const std::vector<SnapshotEntry>& entries, int rowLimit,
                                       LiveCompareResult& result, CString& error) const {
    result = LiveCompareResult();
    const ScanFilter filter(*this);

    const WatchedRoot* root = FindWatchedRoot(watchedRoots, rootId);
    if (!root) {
        error = L"The selected root is no longer available.";
        return false;
    }

    const CString startFolder = folderPrefix.IsEmpty() ? root->path : JoinPath(root->path, folderPrefix);
    if (!CheckStartFolder(startFolder, folderPrefix, error)) return false;

    RemainingFiles remaining;
    for (const SnapshotEntry& entry : entries) {
        if (entry.type == L"file") remaining[ToMatchKey(entry.relativePath)] = &entry;
    }

    // The repository may lie inside a watched root; its objects and manifests are not source files.
    const CString normalizedRepository = NormalizePathForCompare(GetRepositoryDataFolder(repositoryFolder));
    RowSink sink(result, rowLimit);

    std::vector<CString> stack;
    stack.push_back(startFolder);
    while (!stack.empty() && !result.truncated) {
        const CString folder = std::move(stack.back());
        stack.pop_back();

        CFileFind finder;
        // An unreadable folder yields nothing; its files then show as no longer tracked.
        BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
        while (more && !result.truncated) {
            more = finder.FindNextFile();
            if (finder.IsDots() || finder.IsReparsePoint()) continue;
            const CString fullPath = FromExtendedLengthPath(finder.GetFilePath());
            if (IsInsideFolder(NormalizePathForCompare(fullPath), normalizedRepository)) continue;
            const CString relativePath = GetRelativePath(root->path, fullPath);
            const CString name = finder.GetFileName();

            if (finder.IsDirectory()) {
                // Sub-folders are entered whatever the root's recursive flag: the caller asked for this folder.
                if (!filter.ExcludesFolder(relativePath, name)) stack.push_back(fullPath);
                continue;
            }
            if (!filter.AdmitsFile(relativePath, name)) continue;
            CompareLiveFile(finder, *root, relativePath, remaining, sink);
        }
    }

    if (!result.truncated) ReportRemainingFiles(remaining, *root, sink);
    return true;
}
