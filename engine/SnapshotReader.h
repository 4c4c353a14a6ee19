// How the program sees a plan's snapshots: the snapshot list, the items of one snapshot,
// the label rewrite, and the display texts of a snapshot id.
#pragma once

#include <vector>

#include "engine/BackupPlan.h"
#include "engine/JsonDocument.h"
#include "framework/FwString.h"

// Receives warnings such as a skipped snapshot; set once at start-up, called on any thread.
using EngineWarningFunction = void (*)(const CString& text);
extern EngineWarningFunction EngineWarningHook;

// "<repository data folder>\snapshots\<id>\manifest.json" (ordinary path).
CString GetManifestPath(const BackupPlan& plan, const CString& snapshotId);
// A snapshot id names one folder: not empty, no separators, not "." or "..".
bool IsValidSnapshotId(const CString& snapshotId);

bool ReadManifest(const BackupPlan& plan, const CString& snapshotId, JsonView& view, CString& error);
// "summary"."key", else the top-level key, else 0.
int GetSummaryCount(const JsonView& view, const char* key);

// Newest first; the id of each snapshot is its folder's name. No "snapshots" folder is an empty list;
// a folder that cannot be enumerated is a failure with a sentence in 'error'.
// skipped (optional) counts snapshot folders whose manifest could not be read.
bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, int* skipped, CString& error);
bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, CString& error);

bool ReadSnapshotEntries(const BackupPlan& plan, const CString& snapshotId, std::vector<SnapshotEntry>& entries,
                         CString& error);
// The items of a manifest already loaded (for callers that read other members too).
bool ReadManifestEntries(const JsonView& manifest, std::vector<SnapshotEntry>& entries, CString& error);

bool SetSnapshotLabel(const BackupPlan& plan, const CString& snapshotId, const CString& label, CString& error);

// "2025-01-31 23:05 (UTC 22:05)" in the current time zone; other texts come back unchanged.
CString FormatSnapshotId(const CString& snapshotId);
CString GetSnapshotDisplayName(const CString& label, const CString& snapshotId);
