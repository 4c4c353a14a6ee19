// How the program sees a plan's snapshots: the snapshot list, the items of one snapshot,
// the label rewrite, and the display texts of a snapshot id.
#pragma once

#include <set>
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

struct ManifestFacts;
struct ManifestDamage;
class ManifestEntrySink;
// Reads and checks one manifest (ManifestFile.h says what makes one readable) for its top level.
bool ReadManifestFacts(const BackupPlan& plan, const CString& snapshotId, ManifestFacts& facts, CString& error);
// A snapshot folder that holds nothing, or only the temporary file of a manifest whose write was
// cut short: it never was a snapshot, so listings pass over it without a warning.
bool IsSnapshotLeftover(const BackupPlan& plan, const CString& snapshotId);

// Newest first; the id of each snapshot is its folder's name. Each manifest is parsed only when it
// is new or changed since it was last read (the snapshot summary cache). No "snapshots" folder is an empty list;
// a folder that cannot be enumerated is a failure with a sentence in 'error'.
// skipped (optional) counts snapshot folders whose manifest could not be read; leftovers of an
// interrupted write are passed over without a warning and are not counted.
bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, int* skipped, CString& error);
bool ListSnapshots(const BackupPlan& plan, std::vector<SnapshotSummary>& summaries, CString& error);
// "Failed to list the snapshots in '%s' (error %lu)." with the system's text of the error.
CString FormatSnapshotListingFailure(const CString& folder, DWORD code);

// Every root id that the items of the plan's snapshots use (a combined snapshot may hold items
// of a root that its roots list no longer names), unreadable manifests included as far as they
// were read. False only when the snapshots cannot be listed.
bool CollectSnapshotRootIds(const BackupPlan& plan, std::set<CString>& rootIds, CString& error);

// The newest readable snapshot (its id and label) and its entries, reading no other manifest in
// full; found is false when there is none. Unreadable ones on the way are warned about as the
// listing does, and so are damaged entries of the one read (they are left out: the files they
// stood for count as new). False only when the snapshots cannot be listed.
bool FindNewestSnapshot(const BackupPlan& plan, SnapshotSummary& newest, bool& found, ManifestEntrySink& entries,
                        CString& error);

// The good entries of one snapshot. Damaged elements of its "entries" are left out: given a list,
// the caller receives them there; without one they are warned about through the hook.
bool ReadSnapshotEntries(const BackupPlan& plan, const CString& snapshotId, std::vector<SnapshotEntry>& entries,
                         CString& error);
bool ReadSnapshotEntries(const BackupPlan& plan, const CString& snapshotId, std::vector<SnapshotEntry>& entries,
                         std::vector<ManifestDamage>* damaged, CString& error);
// "Skipping a damaged entry of snapshot '%s': ..." for the damaged elements of one snapshot.
CString FormatDamagedEntriesWarning(const CString& snapshotId, const std::vector<ManifestDamage>& damaged);

bool SetSnapshotLabel(const BackupPlan& plan, const CString& snapshotId, const CString& label, CString& error);

// "2025-01-31 23:05 (UTC 22:05)" in the current time zone; other texts come back unchanged.
CString FormatSnapshotId(const CString& snapshotId);
CString GetSnapshotDisplayName(const CString& label, const CString& snapshotId);
