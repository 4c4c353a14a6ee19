// The snapshot manifest ("snapshots\<id>\manifest.json"), snapshot ids and their time source,
// last-write time texts and the snapshot origins with their stored names.
#pragma once

#include <windows.h>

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
// Accepts "YYYY-MM-DDTHH:MM:SS.mmmZ" and the id form "YYYY-MM-DDTHH-MM-SS.mmmZ", only with milliseconds.
bool ParseSnapshotTime(const CString& text, SYSTEMTIME& utc);

// "<repositoryDataFolder>\snapshots" and "<...>\snapshots\<id>".
CString GetSnapshotsFolder(const CString& repositoryDataFolder);
CString GetSnapshotFolder(const CString& repositoryDataFolder, const CString& snapshotId);

// The manifest's "roots" array: one object per watched root ("rootId", "displayName", "path", "recursive").
void WriteManifestRoots(const JsonNodeRef& manifest, const std::vector<WatchedRoot>& roots);

// Creates a snapshot folder that did not exist before. When the id's folder is taken, the id moves
// forward 1 ms until a free one is created, and snapshotId tells which.
bool CreateNewSnapshotFolder(const CString& repositoryDataFolder, CString& snapshotId, CString& snapshotFolder,
                             CString& error);
// Saves a manifest document into a new snapshot folder (CreateNewSnapshotFolder), setting its
// "snapshotId" to the folder's name. A failed save removes the folder it created.
bool SaveNewSnapshotManifest(const CString& repositoryDataFolder, CString& snapshotId, const JsonNodeRef& document,
                             CString& error);
