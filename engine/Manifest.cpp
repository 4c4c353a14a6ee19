#include "engine/Manifest.h"

#include <cwchar>

#include "engine/Paths.h"
#include "engine/Scanner.h"
#include "engine/SnapshotCreate.h"

namespace {

struct OriginRow {
    const wchar_t* name;
    const wchar_t* category;
};

const OriginRow kOrigins[] = {
    {L"manual", L"user"},       {L"schedule", L"automatic"}, {L"filechange", L"automatic"},
    {L"pre-restore", L"user"},  {L"post-restore", L"user"},  {L"cli", L"user"},
    {L"union", L"user"},        {L"mcp", L"ai"},
};

const OriginRow& OriginRowOf(SnapshotOrigin origin) {
    const int value = static_cast<int>(origin);
    return (value >= 0 && value <= 7) ? kOrigins[value] : kOrigins[0];
}

}  // namespace

CString SnapshotOriginName(SnapshotOrigin origin) { return OriginRowOf(origin).name; }

CString SnapshotOriginCategory(SnapshotOrigin origin) { return OriginRowOf(origin).category; }

CString FormatSnapshotIdFromTime(const SYSTEMTIME& utc) {
    return FormatString(L"%04u-%02u-%02uT%02u-%02u-%02u.%03uZ", static_cast<unsigned>(utc.wYear),
                        static_cast<unsigned>(utc.wMonth), static_cast<unsigned>(utc.wDay),
                        static_cast<unsigned>(utc.wHour), static_cast<unsigned>(utc.wMinute),
                        static_cast<unsigned>(utc.wSecond), static_cast<unsigned>(utc.wMilliseconds));
}

bool ParseSnapshotTime(const CString& text, SYSTEMTIME& utc) {
    int v[7] = {};
    if (swscanf(text.GetString(), L"%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) !=
            7 &&
        swscanf(text.GetString(), L"%4d-%2d-%2dT%2d-%2d-%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) !=
            7)
        return false;
    for (const int value : v) {
        if (value < 0 || value > 0xFFFF) return false;
    }
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(v[0]);
    st.wMonth = static_cast<WORD>(v[1]);
    st.wDay = static_cast<WORD>(v[2]);
    st.wHour = static_cast<WORD>(v[3]);
    st.wMinute = static_cast<WORD>(v[4]);
    st.wSecond = static_cast<WORD>(v[5]);
    st.wMilliseconds = static_cast<WORD>(v[6]);
    st.wDayOfWeek = 0;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    utc = st;
    return true;
}

bool GetSnapshotTimeOverride(SYSTEMTIME& utc) {
    const DWORD length = GetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", nullptr, 0);
    if (length == 0) return false;
    CString value;
    const DWORD got = GetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", value.GetBuffer(static_cast<int>(length)), length);
    value.ReleaseBuffer(got < length ? static_cast<int>(got) : -1);
    value.Trim();
    if (value.IsEmpty()) return false;
    return ParseSnapshotTime(value, utc);
}

CString MakeSnapshotId() {
    SYSTEMTIME utc{};
    if (!GetSnapshotTimeOverride(utc)) GetSystemTime(&utc);
    return FormatSnapshotIdFromTime(utc);
}

bool NextSnapshotId(const CString& snapshotId, CString& next) {
    SYSTEMTIME st{};
    if (!ParseSnapshotTime(snapshotId, st)) return false;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    ULARGE_INTEGER value;
    value.LowPart = ft.dwLowDateTime;
    value.HighPart = ft.dwHighDateTime;
    value.QuadPart += 10000;  // 1 ms in 100 ns units
    ft.dwLowDateTime = value.LowPart;
    ft.dwHighDateTime = value.HighPart;
    if (!FileTimeToSystemTime(&ft, &st)) return false;
    next = FormatSnapshotIdFromTime(st);
    return true;
}

CString GetSnapshotsFolder(const CString& repositoryDataFolder) { return JoinPath(repositoryDataFolder, L"snapshots"); }

CString GetSnapshotFolder(const CString& repositoryDataFolder, const CString& snapshotId) {
    return JoinPath(GetSnapshotsFolder(repositoryDataFolder), snapshotId);
}

CString MakeSnapshotId(const CString& repositoryDataFolder) {
    CString id = MakeSnapshotId();
    // Never hand out the id of a snapshot that exists, also when the time is pinned.
    for (int step = 0; step < 1000000; ++step) {
        if (GetFileAttributesW(ToExtendedLengthPath(GetSnapshotFolder(repositoryDataFolder, id))) ==
            INVALID_FILE_ATTRIBUTES)
            break;
        CString next;
        if (!NextSnapshotId(id, next)) break;
        id = next;
    }
    return id;
}

CString FormatLastWriteUtc(const FILETIME& time) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&time, &st)) return CString();
    return FormatString(L"%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(st.wYear),
                        static_cast<unsigned>(st.wMonth), static_cast<unsigned>(st.wDay),
                        static_cast<unsigned>(st.wHour), static_cast<unsigned>(st.wMinute),
                        static_cast<unsigned>(st.wSecond));
}

bool CreateNewSnapshotFolder(const CString& repositoryDataFolder, CString& snapshotId, CString& snapshotFolder,
                             CString& error) {
    const CString snapshotsFolder = GetSnapshotsFolder(repositoryDataFolder);
    if (!CreateDirectoryRecursive(snapshotsFolder, error)) return false;
    CString id = snapshotId;
    for (int step = 0; step < 1000000; ++step) {
        const CString folder = JoinPath(snapshotsFolder, id);
        if (CreateDirectoryW(ToExtendedLengthPath(folder), nullptr)) {
            snapshotId = id;
            snapshotFolder = folder;
            return true;
        }
        const DWORD createError = GetLastError();
        CString next;
        if (createError != ERROR_ALREADY_EXISTS || !NextSnapshotId(id, next)) {
            error.Format(L"Failed to create directory '%s' (error %lu).", GetFullPath(folder).GetString(),
                         createError);
            return false;
        }
        id = next;
    }
    error.Format(L"Failed to create directory '%s' (error %lu).", GetFullPath(JoinPath(snapshotsFolder, id)).GetString(),
                 static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    return false;
}

bool SaveNewSnapshotManifest(const CString& repositoryDataFolder, CString& snapshotId, const JsonNodeRef& document,
                             CString& error) {
    CString folder;
    if (!CreateNewSnapshotFolder(repositoryDataFolder, snapshotId, folder, error)) return false;
    const CString manifestPath = JoinPath(folder, L"manifest.json");
    bool saved = false;
    try {
        document.SetString("snapshotId", snapshotId);
        saved = document.SaveAtomic(manifestPath);
    } catch (const std::exception&) {
        saved = false;
    }
    if (saved) return true;
    // No empty snapshot folder is left behind: it would be listed as a broken snapshot.
    DeleteFileW(ToExtendedLengthPath(manifestPath + L".tmp"));
    DeleteFileW(ToExtendedLengthPath(manifestPath));
    RemoveDirectoryW(ToExtendedLengthPath(folder));
    error.Format(L"Failed to save snapshot manifest '%s'.", manifestPath.GetString());
    return false;
}

void WriteManifestRoots(const JsonNodeRef& manifest, const std::vector<WatchedRoot>& roots) {
    JsonValue* rootsArray = manifest.EnsureArray("roots").Resolve();
    if (!rootsArray) return;
    for (const WatchedRoot& watched : roots) {
        JsonValue item = JsonValue::object();
        item["rootId"] = ToUtf8(watched.id);
        item["displayName"] = ToUtf8(watched.displayName);
        item["path"] = ToUtf8(watched.path);
        item["recursive"] = watched.recursive;
        rootsArray->push_back(std::move(item));
    }
}

bool BackupPlan::WriteManifest(const CString& repositoryDataFolder, SnapshotCreateResult& result,
                               const std::vector<ScanEntry>& entries, SnapshotOrigin origin, CString& error) const {
    try {
        const JsonNodeRef root = NewJsonDocument();
        root.SetInt64("schemaVersion", 1);
        root.SetString("snapshotId", result.snapshotId);
        root.SetString("label", result.label);
        root.SetString("origin", SnapshotOriginCategory(origin));
        root.SetString("kind", L"baseline");
        root.EnsureObject("originDetails").SetString("source", SnapshotOriginName(origin));
        root.SetString("includePatterns", includePatterns);
        root.SetString("excludePatterns", excludePatterns);

        const JsonNodeRef summary = root.EnsureObject("summary");
        summary.SetInt64("directories", result.directories);
        summary.SetInt64("files", result.files);
        summary.SetInt64("storedObjects", result.storedObjects);
        summary.SetInt64("changed", result.changed);
        summary.SetInt64("new", result.newFiles);
        summary.SetInt64("modified", result.modifiedFiles);
        summary.SetInt64("deleted", result.deletedFiles);

        WriteManifestRoots(root, watchedRoots);
        // Built directly on the library's array: a handle per element would resolve its path every time.
        JsonValue* entriesArray = root.EnsureArray("entries").Resolve();
        entriesArray->get_ref<JsonValue::array_t&>().reserve(entries.size());
        for (const ScanEntry& entry : entries) {
            JsonValue item = JsonValue::object();
            item["rootId"] = ToUtf8(entry.rootId);
            item["relativePath"] = ToUtf8(entry.relativePath);
            item["type"] = ToUtf8(entry.type);
            item["status"] = ToUtf8(entry.status);
            item["size"] = entry.size;
            item["lastWriteUtc"] = ToUtf8(FormatLastWriteUtc(entry.lastWrite));
            if (!entry.hash.IsEmpty()) item["hash"] = ToUtf8(entry.hash);
            entriesArray->push_back(std::move(item));
        }
        return SaveNewSnapshotManifest(repositoryDataFolder, result.snapshotId, root, error);
    } catch (const std::exception& e) {
        error.Format(L"Failed to write snapshot manifest: %hs", e.what());
        return false;
    }
}
