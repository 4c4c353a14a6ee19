#include "engine/Manifest.h"

#include <cwchar>

#include "engine/ManifestFile.h"
#include "engine/Paths.h"
#include "engine/Scanner.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotSummaryCache.h"
#include "engine/WindowsError.h"

namespace {

// Both members point to string literals, which live as long as the program, so rows can be handed
// out by reference.
struct OriginRow {
    const wchar_t* name;
    const wchar_t* category;
};

// The position is the numeric value of the origin, so rows must stay in the order of the
// enumeration: value 1 gives "schedule" and "automatic", value 7 gives "mcp" and "ai".
const OriginRow kOrigins[] = {
    {L"manual", L"user"},       {L"schedule", L"automatic"}, {L"filechange", L"automatic"},
    {L"pre-restore", L"user"},  {L"post-restore", L"user"},  {L"cli", L"user"},
    {L"union", L"user"},        {L"mcp", L"ai"},
};

const OriginRow& OriginRowOf(SnapshotOrigin origin) {
    const int value = static_cast<int>(origin);
    // A value outside the table falls back to the first row, "manual". The upper bound is the last
    // index and has to grow together with the table.
    return (value >= 0 && value <= 7) ? kOrigins[value] : kOrigins[0];
}

}  // namespace

CString SnapshotOriginName(SnapshotOrigin origin) { return OriginRowOf(origin).name; }

CString SnapshotOriginCategory(SnapshotOrigin origin) { return OriginRowOf(origin).category; }

// Hyphens replace the colons of the usual time form, because Windows does not allow colons in file
// names. The fixed widths with leading zeros make alphabetical order equal to time order: 5 March
// gives "03-05", which sorts before "03-10".
CString FormatSnapshotIdFromTime(const SYSTEMTIME& utc) {
    return FormatString(L"%04u-%02u-%02uT%02u-%02u-%02u.%03uZ", static_cast<unsigned>(utc.wYear),
                        static_cast<unsigned>(utc.wMonth), static_cast<unsigned>(utc.wDay),
                        static_cast<unsigned>(utc.wHour), static_cast<unsigned>(utc.wMinute),
                        static_cast<unsigned>(utc.wSecond), static_cast<unsigned>(utc.wMilliseconds));
}

// Accepts the time form with colons and the id form with hyphens. The output is written only on
// success.
bool ParseSnapshotTime(const CString& text, SYSTEMTIME& utc) {
    int v[7] = {};
    // For an id such as "2024-05-01T10-20-30.123Z" the first format stops after the hour with 4
    // values instead of 7, and the second one then reads all 7.
    if (swscanf(text.GetString(), L"%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) !=
            7 &&
        swscanf(text.GetString(), L"%4d-%2d-%2dT%2d-%2d-%2d.%3dZ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) !=
            7)
        return false;
    for (const int value : v) {
        // The fields are signed here but WORD in SYSTEMTIME; without this test a negative number
        // would wrap into a large positive one.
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
    // The conversion serves as the calendar check: it rejects month 13 or 30 February, which the
    // number formats let through.
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    utc = st;
    return true;
}

// Lets the environment pin the clock. An unset, blank or unparsable value gives false, and the
// caller then uses the system time.
bool GetSnapshotTimeOverride(SYSTEMTIME& utc) {
    const DWORD length = GetEnvironmentVariableW(L"TERVANE_SNAPSHOT_TIME_UTC", nullptr, 0);
    if (length == 0) return false;
    CString value;
    // The first call returned the size including the terminator, while this one returns the length
    // without it, so a successful read gives a smaller number.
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

// Calculating in FILETIME leaves all carries to the system: "2024-12-31T23-59-59.999Z" is followed
// by "2025-01-01T00-00-00.000Z". False means that the text is not a time or that the result cannot
// be converted.
bool NextSnapshotId(const CString& snapshotId, CString& next) {
    SYSTEMTIME st{};
    if (!ParseSnapshotTime(snapshotId, st)) return false;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    // FILETIME consists of two 32-bit halves; the union joins them so that the addition carries
    // from the low half into the high one.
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

// Looks for a free name but does not reserve it. Another writer could still take it, which is why
// the folder creation below repeats the search with the real attempt.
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

// Keeps whole seconds only: a write at 10:20:30.987 becomes "10:20:30Z". Times read back from a
// manifest must therefore be compared at that precision. A time that cannot be converted gives an
// empty string.
CString FormatLastWriteUtc(const FILETIME& time) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&time, &st)) return CString();
    return FormatString(L"%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(st.wYear),
                        static_cast<unsigned>(st.wMonth), static_cast<unsigned>(st.wDay),
                        static_cast<unsigned>(st.wHour), static_cast<unsigned>(st.wMinute),
                        static_cast<unsigned>(st.wSecond));
}

// The zero FILETIME stands for a text that is no valid time, the empty string included. Only the
// six numbers are read; whatever follows the seconds is ignored.
FILETIME ParseLastWriteUtc(const CString& text) {
    FILETIME time{};
    int v[6] = {};
    if (swscanf(text.GetString(), L"%4d-%2d-%2dT%2d:%2d:%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return time;
    for (const int value : v)
        if (value < 0 || value > 0xFFFF) return time;
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(v[0]);
    st.wMonth = static_cast<WORD>(v[1]);
    st.wDay = static_cast<WORD>(v[2]);
    st.wHour = static_cast<WORD>(v[3]);
    st.wMinute = static_cast<WORD>(v[4]);
    st.wSecond = static_cast<WORD>(v[5]);
    if (!SystemTimeToFileTime(&st, &time)) time = FILETIME{};
    return time;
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
            // What was known of an earlier snapshot of that id is not this one's.
            snapshot_summary_cache::Forget(repositoryDataFolder, id);
            return true;
        }
        const DWORD createError = GetLastError();
        CString next;
        if (createError != ERROR_ALREADY_EXISTS || !NextSnapshotId(id, next)) {
            error = WithWindowsErrorText(FormatString(L"Failed to create directory '%s' (error %lu).",
                                                      GetFullPath(folder).GetString(), createError),
                                         createError);
            return false;
        }
        id = next;
    }
    error.Format(L"Failed to create directory '%s' (error %lu).", GetFullPath(JoinPath(snapshotsFolder, id)).GetString(),
                 static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    return false;
}

// The files go first because RemoveDirectoryW refuses a folder that is not empty. Results are
// ignored: a file that does not exist is normal here, as the write may have failed at any stage.
void RemoveNewSnapshotFolder(const CString& snapshotFolder) {
    const CString manifestPath = JoinPath(snapshotFolder, L"manifest.json");
    DeleteFileW(ToExtendedLengthPath(manifestPath + L".tmp"));
    DeleteFileW(ToExtendedLengthPath(manifestPath));
    RemoveDirectoryW(ToExtendedLengthPath(snapshotFolder));
}

// The keys are in byte order here too, so a new one belongs at its sorted place, not at the end.
// An entry without a hash has no "hash" key at all instead of an empty one.
void WriteManifestEntry(JsonStreamWriter& writer, const CString& rootId, const CString& relativePath,
                        const CString& type, const CString& status, int64_t size, const CString& lastWriteUtc,
                        const CString& hash) {
    writer.BeginObject();
    if (!hash.IsEmpty()) writer.String("hash", hash);
    writer.String("lastWriteUtc", lastWriteUtc);
    writer.String("relativePath", relativePath);
    writer.String("rootId", rootId);
    writer.Integer("size", size);
    writer.String("status", status);
    writer.String("type", type);
    writer.EndObject();
}

bool WriteManifestFile(const CString& manifestPath, const CString& snapshotId, const ManifestHeader& header,
                       const std::vector<WatchedRoot>& roots, const std::function<void(JsonStreamWriter&)>& writeEntries,
                       DWORD* systemError) {
    if (systemError) *systemError = 0;
    const CString temp = manifestPath + L".tmp";
    JsonStreamWriter writer;
    bool written = false;
    try {
        if (writer.Open(temp)) {
            // Keys in byte order at every level, as the document layer writes them.
            writer.BeginObject();
            writer.BeginArray("entries");
            writeEntries(writer);
            writer.EndArray();
            writer.String("excludePatterns", header.excludePatterns);
            writer.String("includePatterns", header.includePatterns);
            writer.String("kind", header.kind);
            writer.String("label", header.label);
            writer.String("origin", header.origin);
            writer.BeginObject("originDetails");
            writer.String("source", header.source);
            writer.EndObject();
            writer.BeginArray("roots");
            for (const WatchedRoot& root : roots) {
                writer.BeginObject();
                writer.String("displayName", root.displayName);
                writer.String("path", root.path);
                writer.Boolean("recursive", root.recursive);
                writer.String("rootId", root.id);
                writer.EndObject();
            }
            writer.EndArray();
            writer.Integer("schemaVersion", 1);
            writer.String("snapshotId", snapshotId);
            writer.BeginObject("summary");
            writer.Integer("changed", header.changed);
            writer.Integer("deleted", header.deletedFiles);
            writer.Integer("directories", header.directories);
            writer.Integer("files", header.files);
            writer.Integer("modified", header.modifiedFiles);
            writer.Integer("new", header.newFiles);
            writer.Integer("storedObjects", header.storedObjects);
            writer.EndObject();
            writer.EndObject();
            written = writer.Close();
        }
    } catch (...) {
        written = false;
    }
    if (!written) {
        if (systemError) *systemError = writer.SystemError();
        writer.Abort();
        DeleteFileW(ToExtendedLengthPath(temp));
        return false;
    }
    if (!MoveFileExW(ToExtendedLengthPath(temp), ToExtendedLengthPath(manifestPath),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (systemError) *systemError = GetLastError();
        DeleteFileW(ToExtendedLengthPath(temp));
        return false;
    }
    return true;
}

bool SaveNewSnapshotManifest(const CString& repositoryDataFolder, CString& snapshotId, const ManifestHeader& header,
                             const std::vector<WatchedRoot>& roots,
                             const std::function<void(JsonStreamWriter&)>& writeEntries, CString& error) {
    CString folder;
    if (!CreateNewSnapshotFolder(repositoryDataFolder, snapshotId, folder, error)) return false;
    const CString manifestPath = JoinPath(folder, L"manifest.json");
    DWORD systemError = 0;
    if (WriteManifestFile(manifestPath, snapshotId, header, roots, writeEntries, &systemError)) return true;
    // No folder without a manifest is left behind.
    RemoveNewSnapshotFolder(folder);
    error = WithWindowsErrorText(FormatString(L"Failed to save snapshot manifest '%s'.", manifestPath.GetString()),
                                 systemError);
    return false;
}

bool BackupPlan::WriteManifest(const CString& repositoryDataFolder, SnapshotCreateResult& result,
                               const std::vector<ScanEntry>& entries, SnapshotOrigin origin, CString& error) const {
    ManifestHeader header;
    header.label = result.label;
    // The manifest's "origin" holds the category and its "source" the exact name: a scheduled
    // snapshot is written as "automatic" with the source "schedule".
    header.origin = SnapshotOriginCategory(origin);
    header.kind = L"baseline";
    header.source = SnapshotOriginName(origin);
    header.includePatterns = includePatterns;
    header.excludePatterns = excludePatterns;
    header.directories = result.directories;
    header.files = result.files;
    header.storedObjects = result.storedObjects;
    header.changed = result.changed;
    header.newFiles = result.newFiles;
    header.modifiedFiles = result.modifiedFiles;
    header.deletedFiles = result.deletedFiles;
    // The id in the result is passed by reference and so ends up as the one really used. The
    // lambda may capture the entries by reference because it runs before this call returns.
    return SaveNewSnapshotManifest(repositoryDataFolder, result.snapshotId, header, watchedRoots,
                                   [&](JsonStreamWriter& writer) {
                                       for (const ScanEntry& entry : entries)
                                           WriteManifestEntry(writer, entry.rootId, entry.relativePath, entry.type,
                                                              entry.status, static_cast<int64_t>(entry.size),
                                                              FormatLastWriteUtc(entry.lastWrite), entry.hash);
                                   },
                                   error);
}
