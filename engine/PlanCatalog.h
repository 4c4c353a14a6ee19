// The plan catalog: the program's list of known plans with their schedules and cleanup
// rules, kept in memory and as one manager copy per plan in Documents\Tervane\Backups.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

enum class ScheduleMode : int {
    Interval = 0,
    Daily = 1,
    FileChange = 2,
};

enum class ScheduleRunState : int {
    Stopped = 0,
    Running = 1,
    Paused = 2,
};

struct PlanSchedule {
    bool exists = false;
    ScheduleRunState runState = ScheduleRunState::Stopped;
    ScheduleMode mode = ScheduleMode::Interval;
    int32_t intervalMinutes = 60;
    int32_t firingHour = 22;
    int32_t firingMinute = 0;
    int32_t weekdayMask = 127;  // bit 0 Sunday
    CString runStartedUtc;
    CString lastFireUtc;
    CString lastResult;

    // The next firing time (FILETIME, UTC) counted from lastRun, or from now when there is
    // no last run; false for FileChange and for schedules that never fire. Defined with
    // the scheduler in the application (app/Schedule.cpp).
    bool ComputeNextRun(const FILETIME& now, bool hasLastRun, const FILETIME& lastRun, FILETIME& next) const;

    bool operator==(const PlanSchedule& other) const;
    bool operator!=(const PlanSchedule& other) const { return !(*this == other); }
};

struct RetentionSettings {
    bool enabled = false;
    int32_t keepAllMinutes = 30;      // 0..43200
    int32_t denseBucketMinutes = 15;  // 1..1440
    int32_t denseWindowHours = 24;    // 0..720
    int32_t hourlyWindowDays = 30;    // 0..3650
    CString lastRunUtc;
    CString lastResult;

    bool operator==(const RetentionSettings& other) const;
    // Keeps the four limits within their ranges.
    void Clamp();
};

struct PlanCatalogEntry {
    CString planId;
    CString name;
    CString definitionPath;
    CString includePatterns;
    CString excludePatterns;
    std::vector<WatchedRoot> watchedRoots;
    std::vector<int32_t> recentActivity;  // oldest first, at most 10, none negative
    uint64_t addedTicks = 0;              // FILETIME units; 0 when unknown
    PlanSchedule schedule;
    RetentionSettings retention;

    bool IsValid() const { return !planId.IsEmpty() && !definitionPath.IsEmpty(); }
    // Writes the manager copy atomically to GetCatalogEntryPath(planId).
    bool Save() const;
    // addedTicks and retention do not take part.
    bool Equals(const PlanCatalogEntry& other) const;
};

CString GetCatalogFolder();
CString GetCatalogEntryPath(const CString& planId);
// Resets and fills the entry when the file loads as a JSON object; returns whether the
// result is valid. A file that does not load leaves the entry unchanged and returns false.
bool ReadCatalogEntry(const CString& path, PlanCatalogEntry& entry);

class PlanCatalog {
public:
    std::vector<PlanCatalogEntry> entries;  // newest first

    // A load that could not read the whole folder (it could not be made or listed, as with a
    // redirected Documents folder that is not ready at logon) leaves the catalog incomplete:
    // a save then deletes only copies that were read, and the next change loads again first.
    bool Load(CString& error);
    bool Save(CString& error);
    bool IsLoadComplete() const { return !m_listingIncomplete; }
    // After an incomplete load, reads the folder again and takes in the plans it holds that
    // memory lacks; true when that added any. Every change calls it first, so that a change
    // never works on half a catalog. Pointers from FindSchedule and FindRetention are then stale.
    bool RetryIncompleteLoad();
    void SortAndDeduplicate();

    void AddOrUpdatePlan(const CString& definitionPath, const CString& name, const CString& planId);
    bool RemoveByDefinitionPath(const CString& definitionPath);
    bool ContainsDefinitionPath(const CString& definitionPath) const;
    bool FindBySubfolder(const CString& folderName, CString& definitionPath) const;
    bool UpdateRecentActivity(const CString& planId, const std::vector<int32_t>& values);

    // Valid until the catalog changes.
    PlanSchedule* FindSchedule(const CString& planId);
    // Both report in 'changed' (when given) whether the stored values differ afterwards, so
    // that callers refresh exactly when something changed; the result stays the plan being
    // found (ClearSchedule) or the save succeeding (SetRetention).
    bool ClearSchedule(const CString& planId, bool* changed = nullptr);
    bool StartSchedule(const CString& planId);
    bool RecordScheduleRun(const CString& planId, const CString& lastFireUtc, const CString& lastResult);

    RetentionSettings* FindRetention(const CString& planId);
    bool SetRetention(const CString& planId, const RetentionSettings& settings, bool* changed = nullptr);
    bool RecordRetentionRun(const CString& planId, const CString& lastRunUtc, const CString& lastResult);

private:
    PlanCatalogEntry* FindEntry(const CString& planId);
    bool SaveQuietly();

    // Manager copies that could not be read at load (held open by another program, an
    // offline placeholder, a damaged file). A save never deletes them: they may hold the
    // only copy of a plan's schedule and cleanup rules.
    std::set<std::wstring> m_unreadableFiles;
    // Copies read at load or written since. When the load did not list the whole folder, a save
    // deletes only files of this set, since the others were never looked at.
    std::set<std::wstring> m_knownFiles;
    bool m_listingIncomplete = false;
};
