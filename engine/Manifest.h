// The snapshot manifest ("snapshots\<id>\manifest.json"), snapshot ids and their time source,
// last-write time texts and the snapshot origins with their stored names.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/JsonDocument.h"
#include "framework/FwString.h"

// Why a snapshot was taken. Stored in "originDetails"."source" by name.
enum class SnapshotOrigin : int {
    Manual = 0,
    Schedule = 1,
    FileChange = 2,
    PreRestore = 3,
    PostRestore = 4,
    Cli = 5,
    Union = 6,
    Mcp = 7,
};

// "manual", "schedule", "filechange", "pre-restore", "post-restore", "cli", "union", "mcp";
// a value outside the table is "manual".
CString SnapshotOriginName(SnapshotOrigin origin);
// The top-level "origin": "automatic" for Schedule and FileChange, "ai" for Mcp, "user" otherwise.
CString SnapshotOriginCategory(SnapshotOrigin origin);

// "%04u-%02u-%02uT%02u-%02u-%02u.%03uZ" of a UTC time.
CString FormatSnapshotIdFromTime(const SYSTEMTIME& utc);
// From TERVANE_SNAPSHOT_TIME_UTC when it holds a time with milliseconds, else the current UTC time.
CString MakeSnapshotId();
// As MakeSnapshotId, moved forward 1 ms at a time past ids whose snapshot folder already exists.
CString MakeSnapshotId(const CString& repositoryDataFolder);
// The id 1 ms later; false when the id is not of the snapshot id form.
bool NextSnapshotId(const CString& snapshotId, CString& next);
bool GetSnapshotTimeOverride(SYSTEMTIME& utc);
// "%04u-%02u-%02uT%02u:%02u:%02uZ", fraction of a second dropped.
CString FormatLastWriteUtc(const FILETIME& time);
// The time of a last-write text ("%04u-%02u-%02uT%02u:%02u:%02u", anything after the seconds
// ignored); a zero time when the text is no such time.
FILETIME ParseLastWriteUtc(const CString& text);
// Accepts "YYYY-MM-DDTHH:MM:SS.mmmZ" and the id form "YYYY-MM-DDTHH-MM-SS.mmmZ", only with milliseconds.
bool ParseSnapshotTime(const CString& text, SYSTEMTIME& utc);

// "<repositoryDataFolder>\snapshots" and "<...>\snapshots\<id>".
CString GetSnapshotsFolder(const CString& repositoryDataFolder);
CString GetSnapshotFolder(const CString& repositoryDataFolder, const CString& snapshotId);

class JsonStreamWriter;

// The top level of a manifest besides its entries and roots.
struct ManifestHeader {
    CString label;
    CString origin;  // category: "user", "automatic", "ai"
    CString kind;    // "baseline" or "union"
    CString source;  // the stored origin name
    CString includePatterns;
    CString excludePatterns;
    int64_t directories = 0;
    int64_t files = 0;
    int64_t storedObjects = 0;
    int64_t changed = 0;
    int64_t newFiles = 0;
    int64_t modifiedFiles = 0;
    int64_t deletedFiles = 0;
};

// One element of "entries", members in file order; "hash" only when not empty.
void WriteManifestEntry(JsonStreamWriter& writer, const CString& rootId, const CString& relativePath,
                        const CString& type, const CString& status, int64_t size, const CString& lastWriteUtc,
                        const CString& hash);
// Writes a whole manifest ("schemaVersion" 1, the header, the roots, and the entries that
// writeEntries writes) to manifestPath + ".tmp", then moves it over manifestPath. False on any
// failure (an exception of writeEntries included); no temporary file is left then. systemError
// (optional) receives the Windows error of the failed call, 0 when there was none.
bool WriteManifestFile(const CString& manifestPath, const CString& snapshotId, const ManifestHeader& header,
                       const std::vector<WatchedRoot>& roots, const std::function<void(JsonStreamWriter&)>& writeEntries,
                       DWORD* systemError = nullptr);

// Creates a snapshot folder that did not exist before. When the id's folder is taken, the id moves
// forward 1 ms until a free one is created, and snapshotId tells which.
bool CreateNewSnapshotFolder(const CString& repositoryDataFolder, CString& snapshotId, CString& snapshotFolder,
                             CString& error);
// Removes a snapshot folder made by CreateNewSnapshotFolder whose manifest could not be saved, so
// that no folder without a manifest stays behind.
void RemoveNewSnapshotFolder(const CString& snapshotFolder);
// Saves a manifest into a new snapshot folder (CreateNewSnapshotFolder), its "snapshotId" the
// folder's name. A failed save removes the folder it created.
bool SaveNewSnapshotManifest(const CString& repositoryDataFolder, CString& snapshotId, const ManifestHeader& header,
                             const std::vector<WatchedRoot>& roots,
                             const std::function<void(JsonStreamWriter&)>& writeEntries, CString& error);
