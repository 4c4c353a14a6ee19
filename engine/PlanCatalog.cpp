/*
 * Keeps the list of known backup plans, with one JSON file per plan in the catalog folder that
 * holds a copy of the definition plus the schedule, retention rules and recent activity. Loading
 * reads the folder into entries, then sorts them and removes duplicates; saving writes the entries
 * back and deletes files that no longer belong to one. Deletion depends on what the last listing
 * saw: the sets of known and unreadable files and the incomplete flag protect files that were
 * never taken into memory. After an incomplete load, the methods that change the catalog try the
 * reading again first and merge what it finds.
 */
#include "engine/PlanCatalog.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "engine/JsonDocument.h"
#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

namespace {

// Bounds the list both when it is read and when it is written.
constexpr size_t kMaxRecentActivity = 10;

// Keeps the low 32 bits and drops the rest without an error: 4294967301 becomes 5. The steps
// through unsigned types make the cut explicit.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

// The fallback stands in for a missing member or one that is not an integer. A number too large
// for 32 bits is cut by Low32 and does not bring the fallback.
int32_t ReadInt32(const JsonValue* object, const char* key, int32_t fallback) {
    const JsonValue* member = JsonFindMember(object, key);
    int64_t value = 0;
    if (!member || !JsonGetInt64(*member, value)) return fallback;
    return Low32(value);
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

// Keeps the end of the list: of 12 values those from index 2 on remain. Negative values become 0,
// so they keep their place.
std::vector<int32_t> LastTenNonNegative(const std::vector<int32_t>& values) {
    const size_t first = values.size() > kMaxRecentActivity ? values.size() - kMaxRecentActivity : 0;
    std::vector<int32_t> out;
    for (size_t i = first; i < values.size(); ++i) out.push_back(values[i] < 0 ? 0 : values[i]);
    return out;
}

CString CurrentUtcText() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FormatLastWriteUtc(now);
}

bool FileExists(const CString& path) {
    return !path.IsEmpty() && GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

CString LowerAscii(CString text) {
    text.MakeLower();
    return text;
}

// Used for definition paths, where two spellings that differ only in case mean one file.
bool SameTextNoCase(const CString& a, const CString& b) { return a.GetLength() == b.GetLength() && a.CompareNoCase(b) == 0; }

// Copies only what the definition file owns. The schedule, retention, activity and addedTicks
// belong to the catalog and must survive a refresh from the definition.
void TakeDefinition(PlanCatalogEntry& entry, const BackupPlan& plan) {
    entry.planId = plan.planId;
    entry.name = plan.name;
    entry.definitionPath = plan.definitionPath;
    entry.includePatterns = plan.includePatterns;
    entry.excludePatterns = plan.excludePatterns;
    entry.watchedRoots = plan.watchedRoots;
}

// The difference between the first two decides what Save may delete: a file that did not load is
// kept, while one that loaded but holds no object counts as read and can be cleaned up.
enum class ReadOutcome { NotLoaded, NotObject, Read };

// Missing members leave an empty text or a default, so Read does not mean that the entry is
// usable; callers test IsValid as well.
ReadOutcome ReadEntryFile(const CString& path, PlanCatalogEntry& entry) {
    const JsonDocumentPtr document = LoadJsonFile(path);
    if (!document) return ReadOutcome::NotLoaded;
    const JsonValue* root = document.get();
    if (!root->is_object()) return ReadOutcome::NotObject;

    // Reset only after both early returns, so a file that cannot be read leaves the caller's entry
    // as it was.
    entry = PlanCatalogEntry();
    int64_t ticks = 0;
    if (const JsonValue* member = JsonFindMember(root, "addedTicks")) {
        // Stored as a signed number because JSON integers are handled that way here; Save makes
        // the opposite cast and the value comes back unchanged.
        if (JsonGetInt64(*member, ticks)) entry.addedTicks = static_cast<uint64_t>(ticks);
    }
    entry.definitionPath = JsonReadString(root, "definitionPath");
    entry.excludePatterns = JsonReadString(root, "excludePatterns");
    entry.includePatterns = JsonReadString(root, "includePatterns");
    entry.name = JsonReadString(root, "name");
    entry.planId = JsonReadString(root, "planId");

    if (const JsonValue* activity = JsonFindMember(root, "recentActivity"); activity && activity->is_array()) {
        const size_t count = activity->size();
        const size_t first = count > kMaxRecentActivity ? count - kMaxRecentActivity : 0;
        for (size_t i = first; i < count; ++i) {
            int64_t value = 0;
            // An element that is not an integer becomes 0 instead of being skipped, so the other
            // values keep their positions.
            int32_t v = JsonGetInt64((*activity)[i], value) ? Low32(value) : 0;
            entry.recentActivity.push_back(v < 0 ? 0 : v);
        }
    }

    // Without this object the entry keeps the defaults of RetentionSettings. The fallbacks below
    // apply to an object that lacks single members.
    if (const JsonValue* retention = JsonFindMember(root, "retention"); retention && retention->is_object()) {
        RetentionSettings& r = entry.retention;
        r.denseBucketMinutes = ReadInt32(retention, "denseBucketMinutes", 15);
        r.denseWindowHours = ReadInt32(retention, "denseWindowHours", 24);
        r.enabled = JsonReadBool(retention, "enabled", false);
        r.hourlyWindowDays = ReadInt32(retention, "hourlyWindowDays", 30);
        r.keepAllMinutes = ReadInt32(retention, "keepAllMinutes", 30);
        r.lastResult = JsonReadString(retention, "lastResult");
        r.lastRunUtc = JsonReadString(retention, "lastRunUtc");
        // The file may have been edited by hand, so the numbers are brought into range before
        // anything uses them.
        r.Clamp();
    }

    if (const JsonValue* schedule = JsonFindMember(root, "schedule"); schedule && schedule->is_object()) {
        PlanSchedule& s = entry.schedule;
        s.exists = JsonReadBool(schedule, "exists", false);
        s.firingHour = ReadInt32(schedule, "firingHour", 22);
        s.firingMinute = ReadInt32(schedule, "firingMinute", 0);
        s.intervalMinutes = ReadInt32(schedule, "intervalMinutes", 60);
        s.lastFireUtc = JsonReadString(schedule, "lastFireUtc");
        s.lastResult = JsonReadString(schedule, "lastResult");
        const int32_t mode = ReadInt32(schedule, "mode", 0);
        // Only 1 and 2 are cast; a number such as 7 becomes Interval rather than an enum value no
        // code expects. The run state below is treated the same way and falls back to Stopped.
        s.mode = (mode == 1 || mode == 2) ? static_cast<ScheduleMode>(mode) : ScheduleMode::Interval;
        s.runStartedUtc = JsonReadString(schedule, "runStartedUtc");
        const int32_t state = ReadInt32(schedule, "runState", 0);
        s.runState = (state == 1 || state == 2) ? static_cast<ScheduleRunState>(state) : ScheduleRunState::Stopped;
        s.weekdayMask = ReadInt32(schedule, "weekdayMask", 127);
    }

    if (const JsonValue* roots = JsonFindMember(root, "watchedRoots"); roots && roots->is_array()) {
        for (const JsonValue& element : *roots) {
            if (!element.is_object()) continue;
            WatchedRoot watched;
            watched.displayName = JsonReadString(&element, "displayName");
            watched.id = JsonReadString(&element, "id");
            watched.path = JsonReadString(&element, "path");
            watched.recursive = JsonReadBool(&element, "recursive", true);
            // A root without a path names nothing to watch and is left out; the other roots are
            // kept.
            if (watched.path.IsEmpty()) continue;
            entry.watchedRoots.push_back(watched);
        }
    }
    return ReadOutcome::Read;
}

// The names of the "*.json" files in the catalog folder. False when the listing
// stopped early (the names found so far are still returned).
bool ListCatalogFiles(const CString& folder, std::vector<CString>& names, std::vector<CString>* paths = nullptr,
                      std::vector<FILETIME>* times = nullptr) {
    CFileFind finder;
    BOOL more = finder.FindFile(JoinPath(folder, L"*.json").GetString());
    if (!more) {
        // An empty folder also ends up here. It counts as a complete listing, while another error,
        // such as a refused access, does not.
        const DWORD error = finder.GetFindError();
        return error == 0 || error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    }
    while (more) {
        // FindFile only opens the search, and this call steps to the next file. Its result tells
        // whether a further one follows, so the current file is still handled when 'more' turns
        // false.
        more = finder.FindNextFile();
        if (finder.IsDots() || finder.IsDirectory()) continue;
        names.push_back(finder.GetFileName());
        if (paths) paths->push_back(finder.GetFilePath());
        if (times) {
            FILETIME time{};
            // A time that cannot be read is stored as zero, not skipped, because the three lists
            // share one index.
            if (!finder.GetLastWriteTime(time)) time = FILETIME{};
            times->push_back(time);
        }
    }
    // The loop also ends on an error; only an end without one means that every file was seen.
    return finder.GetFindError() == 0;
}

}  // namespace

// Compares every setting, the times and the last result. A field added to PlanSchedule has to be
// added here, or Equals and IsUntouchedProgramState will not notice a change in it.
bool PlanSchedule::operator==(const PlanSchedule& o) const {
    return exists == o.exists && runState == o.runState && mode == o.mode && intervalMinutes == o.intervalMinutes &&
           firingHour == o.firingHour && firingMinute == o.firingMinute && weekdayMask == o.weekdayMask &&
           runStartedUtc == o.runStartedUtc && lastFireUtc == o.lastFireUtc && lastResult == o.lastResult;
}

// The last run and its result count too, so settings with the same rules but another lastRunUtc
// are different.
bool RetentionSettings::operator==(const RetentionSettings& o) const {
    return enabled == o.enabled && keepAllMinutes == o.keepAllMinutes && denseBucketMinutes == o.denseBucketMinutes &&
           denseWindowHours == o.denseWindowHours && hourlyWindowDays == o.hourlyWindowDays &&
           lastRunUtc == o.lastRunUtc && lastResult == o.lastResult;
}

// Limits the four numbers and leaves the switch and the texts alone. The bucket length starts at
// 1, so a bucket of no length cannot occur: 0 becomes 1, and 2000 becomes 1440.
void RetentionSettings::Clamp() {
    keepAllMinutes = ClampInt(keepAllMinutes, 0, 43200);
    denseBucketMinutes = ClampInt(denseBucketMinutes, 1, 1440);
    denseWindowHours = ClampInt(denseWindowHours, 0, 720);
    hourlyWindowDays = ClampInt(hourlyWindowDays, 0, 3650);
}

// Calling this also tries to create the folder. The result is empty when the Documents folder is
// not known, and CreateDirectoryRecursive then refuses it with an error text.
CString GetCatalogFolder() { return GetDocumentsAppFolder(CString(), L"Backups"); }

// PlanCatalog::Save builds the same file name from the plan id to know which files it wrote. The
// two must stay alike, or its cleanup would delete fresh files.
CString GetCatalogEntryPath(const CString& planId) {
    return GetCatalogFolder() + L"\\" + SanitizeFileName(planId) + L".json";
}

// False can also follow a file that was read but gave an invalid entry; 'entry' has been
// overwritten in that case.
bool ReadCatalogEntry(const CString& path, PlanCatalogEntry& entry) {
    return ReadEntryFile(path, entry) == ReadOutcome::Read && entry.IsValid();
}

// Writes a new document from memory, so members of the old file that are unknown here are not
// carried over. An exception on the way is turned into false, like a failed write.
bool PlanCatalogEntry::Save() const {
    try {
        const JsonNodeRef root = NewJsonDocument();
        root.SetInt64("schemaVersion", 1);
        root.SetString("planId", planId);
        root.SetString("name", name);
        root.SetString("definitionPath", definitionPath);
        root.SetString("includePatterns", includePatterns);
        root.SetString("excludePatterns", excludePatterns);
        root.SetInt64("addedTicks", static_cast<int64_t>(addedTicks));

        // The node behind the reference is needed to append values. The list is cut and cleaned
        // again here because callers can change recentActivity directly.
        const JsonNodeRef activity = root.EnsureArray("recentActivity");
        JsonValue* activityNode = activity.Resolve();
        if (!activityNode) return false;
        for (const int32_t value : LastTenNonNegative(recentActivity)) activityNode->push_back(static_cast<int64_t>(value));

        WriteWatchedRoots(root, watchedRoots);

        const JsonNodeRef s = root.EnsureObject("schedule");
        s.SetBool("exists", schedule.exists);
        s.SetInt64("runState", static_cast<int>(schedule.runState));
        s.SetInt64("mode", static_cast<int>(schedule.mode));
        s.SetInt64("intervalMinutes", schedule.intervalMinutes);
        s.SetInt64("firingHour", schedule.firingHour);
        s.SetInt64("firingMinute", schedule.firingMinute);
        s.SetInt64("weekdayMask", schedule.weekdayMask);
        s.SetString("runStartedUtc", schedule.runStartedUtc);
        s.SetString("lastFireUtc", schedule.lastFireUtc);
        s.SetString("lastResult", schedule.lastResult);

        const JsonNodeRef r = root.EnsureObject("retention");
        r.SetBool("enabled", retention.enabled);
        r.SetInt64("keepAllMinutes", retention.keepAllMinutes);
        r.SetInt64("denseBucketMinutes", retention.denseBucketMinutes);
        r.SetInt64("denseWindowHours", retention.denseWindowHours);
        r.SetInt64("hourlyWindowDays", retention.hourlyWindowDays);
        r.SetString("lastRunUtc", retention.lastRunUtc);
        r.SetString("lastResult", retention.lastResult);

        return root.SaveAtomic(GetCatalogEntryPath(planId));
    } catch (...) {
        return false;
    }
}

// Leaves out addedTicks and retention. AddOrUpdatePlan, which uses this to skip a needless save,
// copies both from the old entry before it compares. The order of the watched roots matters.
bool PlanCatalogEntry::Equals(const PlanCatalogEntry& o) const {
    if (planId != o.planId || name != o.name || definitionPath != o.definitionPath ||
        includePatterns != o.includePatterns || excludePatterns != o.excludePatterns ||
        recentActivity != o.recentActivity || watchedRoots.size() != o.watchedRoots.size() || schedule != o.schedule) {
        return false;
    }
    // The sizes were found equal above, so one index serves both lists.
    for (size_t i = 0; i < watchedRoots.size(); ++i) {
        const WatchedRoot& a = watchedRoots[i];
        const WatchedRoot& b = o.watchedRoots[i];
        if (a.id != b.id || a.displayName != b.displayName || a.path != b.path || a.recursive != b.recursive) return false;
    }
    return true;
}

namespace {

// What one reading of the catalog folder found: the entries and the file names of both kinds.
struct CatalogFolderContents {
    std::vector<PlanCatalogEntry> entries;
    // Files that could be parsed, including those that gave no valid entry.
    std::set<std::wstring> readFiles;
    // Files that could not be loaded. They may still hold a plan, so Save leaves them in place.
    std::set<std::wstring> unreadableFiles;
    bool complete = false;  // the folder was made and listed to its end
};

// False only when the folder cannot be made. A listing that breaks off still returns true with
// what was found, and 'complete' stays false.
bool ReadCatalogFolder(CatalogFolderContents& contents, CString& error) {
    contents = CatalogFolderContents();
    const CString folder = GetCatalogFolder();
    if (!CreateDirectoryRecursive(folder, error)) return false;

    std::vector<CString> names;
    std::vector<CString> paths;
    std::vector<FILETIME> times;
    contents.complete = ListCatalogFiles(folder, names, &paths, &times);

    for (size_t i = 0; i < names.size(); ++i) {
        PlanCatalogEntry entry;
        const ReadOutcome outcome = ReadEntryFile(paths[i], entry);
        if (outcome == ReadOutcome::NotLoaded) {
            contents.unreadableFiles.insert(names[i].Str());
            continue;
        }
        // Recorded before the entry is judged, so a parsed file without a valid entry counts as
        // known and the next Save may remove it.
        contents.readFiles.insert(names[i].Str());
        if (outcome != ReadOutcome::Read || !entry.IsValid()) continue;

        // An entry without a time takes the last write time of its file, joined from two 32-bit
        // halves, so that it still gets a sensible place in the sort order.
        if (entry.addedTicks == 0) {
            const FILETIME& time = times[i];
            entry.addedTicks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        }
        // Only a copy that lacks its name or its roots is filled from the definition file, which
        // spares loading a definition for every plan. If that fails the entry stays as it was
        // read.
        if ((entry.name.IsEmpty() || entry.watchedRoots.empty()) && FileExists(entry.definitionPath)) {
            BackupPlan plan;
            CString loadError;
            if (LoadBackupDefinition(entry.definitionPath, plan, loadError)) TakeDefinition(entry, plan);
        }
        contents.entries.push_back(std::move(entry));
    }
    return true;
}

// Equal to the defaults in all three parts means that the user and the program have set nothing on
// this entry yet, so the values on disk may replace them.
bool IsUntouchedProgramState(const PlanCatalogEntry& entry) {
    return entry.schedule == PlanSchedule() && entry.recentActivity.empty() && entry.retention == RetentionSettings();
}

}  // namespace

// Empties the catalog first, so after a failure it holds no entries. The flag then remains set,
// which makes later changes try again and keeps Save from deleting files it has not seen.
bool PlanCatalog::Load(CString& error) {
    entries.clear();
    m_unreadableFiles.clear();
    m_knownFiles.clear();
    // Until the folder has been listed to its end, nothing unseen may be deleted.
    m_listingIncomplete = true;

    CatalogFolderContents contents;
    if (!ReadCatalogFolder(contents, error)) return false;
    entries = std::move(contents.entries);
    m_knownFiles = std::move(contents.readFiles);
    m_unreadableFiles = std::move(contents.unreadableFiles);
    m_listingIncomplete = !contents.complete;
    SortAndDeduplicate();
    return true;
}

// Does nothing once a listing was complete, so callers can run it before every change at little
// cost. True means that the catalog grew, not merely that the reading worked.
bool PlanCatalog::RetryIncompleteLoad() {
    if (!m_listingIncomplete) return false;
    CatalogFolderContents contents;
    CString error;
    if (!ReadCatalogFolder(contents, error)) return false;
    const size_t before = entries.size();
    // What memory holds was changed since the failed load and wins; a plan added meanwhile
    // takes over the schedule, activity and cleanup rules that its copy on disk kept, as
    // AddOrUpdatePlan does with an entry it knows.
    for (PlanCatalogEntry& found : contents.entries) {
        // One plan can be known by its id or by its definition path, for instance when it was
        // added again under a new id.
        auto same = [&](const PlanCatalogEntry& e) {
            return e.planId == found.planId || SameTextNoCase(e.definitionPath, found.definitionPath);
        };
        // Searched anew for each file, because push_back may move the vector and make an earlier
        // iterator invalid.
        const auto known = std::find_if(entries.begin(), entries.end(), same);
        if (known == entries.end()) {
            entries.push_back(std::move(found));
        } else if (IsUntouchedProgramState(*known)) {
            known->addedTicks = found.addedTicks;
            known->schedule = found.schedule;
            known->recentActivity = found.recentActivity;
            known->retention = found.retention;
        }
    }
    // Added to the sets rather than replacing them, since a Save after the failed load may already
    // have recorded names.
    m_knownFiles.insert(contents.readFiles.begin(), contents.readFiles.end());
    m_unreadableFiles.insert(contents.unreadableFiles.begin(), contents.unreadableFiles.end());
    m_listingIncomplete = !contents.complete;
    SortAndDeduplicate();
    return entries.size() > before;
}

// Puts the newest entry first, with ties ordered by name, and then keeps the first entry of each
// plan id and each path. Of two entries with the same id and the ticks 5 and 9, the one with 9
// remains. The sort must therefore come before the removal.
void PlanCatalog::SortAndDeduplicate() {
    std::stable_sort(entries.begin(), entries.end(), [](const PlanCatalogEntry& a, const PlanCatalogEntry& b) {
        if (a.addedTicks != b.addedTicks) return a.addedTicks > b.addedTicks;
        return _wcsicmp(a.name.GetString(), b.name.GetString()) < 0;
    });
    std::vector<PlanCatalogEntry> kept;
    std::set<std::wstring> ids;
    std::set<std::wstring> paths;
    for (PlanCatalogEntry& entry : entries) {
        // Checked again here because filling an entry from its definition can change its id and
        // path after the first check.
        if (!entry.IsValid()) continue;
        const std::wstring lowered = LowerAscii(entry.definitionPath).Str();
        if (ids.count(entry.planId.Str()) || paths.count(lowered)) continue;
        // Both keys are recorded before the entry is moved, as a moved entry no longer holds its
        // texts.
        ids.insert(entry.planId.Str());
        paths.insert(lowered);
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
}

// Writes all entries first and cleans up afterwards. The first failed write ends the call, so no
// file is deleted unless every valid entry is on disk.
bool PlanCatalog::Save(CString& error) {
    // Has to come before the writing: plans that an earlier load missed join the entries and are
    // written with them.
    RetryIncompleteLoad();
    const CString folder = GetCatalogFolder();
    if (!CreateDirectoryRecursive(folder, error)) return false;

    std::set<std::wstring> written;
    for (const PlanCatalogEntry& entry : entries) {
        if (!entry.IsValid()) continue;
        const CString fileName = SanitizeFileName(entry.planId) + L".json";
        written.insert(fileName.Str());
        if (!entry.Save()) {
            // Taken at once, before building the message can change the thread's last error.
            const DWORD code = GetLastError();
            error = WithWindowsErrorText(
                FormatString(L"Failed to save manager copy for plan '%s'.", entry.name.GetString()), code);
            return false;
        }
        m_knownFiles.insert(fileName.Str());
        m_unreadableFiles.erase(fileName.Str());  // replaced by a good copy
    }

    // From here on files without an entry are removed, which is how a plan removed from memory
    // loses its file. The result of the listing is not needed, since a file that is not listed
    // simply stays.
    std::vector<CString> names;
    ListCatalogFiles(folder, names);
    for (const CString& name : names) {
        const std::wstring& key = name.Str();
        if (written.count(key) || m_unreadableFiles.count(key)) continue;
        // After an incomplete listing an unknown file may be a plan that was never loaded, so only
        // names that were read or written before may go.
        if (m_listingIncomplete && !m_knownFiles.count(key)) continue;
        // A deletion that fails does not fail the save. The name stays known, so the next Save
        // tries it again.
        if (DeleteFileW(ToExtendedLengthPath(JoinPath(folder, name)).GetString())) m_knownFiles.erase(key);
    }
    return true;
}

// For callers that report only success or failure, or nothing; the change in memory stands either
// way.
bool PlanCatalog::SaveQuietly() {
    CString ignored;
    return Save(ignored);
}

// The definition file has precedence, and the arguments only fill what it left empty. An entry
// that still has no id is not added.
void PlanCatalog::AddOrUpdatePlan(const CString& definitionPath, const CString& name, const CString& planId) {
    if (definitionPath.IsEmpty()) return;
    RetryIncompleteLoad();

    PlanCatalogEntry entry;
    if (FileExists(definitionPath)) {
        BackupPlan plan;
        CString loadError;
        if (LoadBackupDefinition(definitionPath, plan, loadError)) TakeDefinition(entry, plan);
    }
    if (entry.definitionPath.IsEmpty()) entry.definitionPath = definitionPath;
    if (entry.name.IsEmpty()) entry.name = name.IsEmpty() ? definitionPath : name;
    if (entry.planId.IsEmpty()) entry.planId = planId;
    if (entry.planId.IsEmpty()) return;

    // Matches by id or by path, so a plan whose id changed replaces its old entry instead of
    // standing beside it.
    auto matches = [&](const PlanCatalogEntry& e) {
        return e.planId == entry.planId || SameTextNoCase(e.definitionPath, definitionPath);
    };
    const auto existing = std::find_if(entries.begin(), entries.end(), matches);
    if (existing != entries.end()) {
        // These four belong to the catalog, not to the definition. Without the copies an update
        // would reset the schedule and the cleanup rules of the plan.
        entry.addedTicks = existing->addedTicks;
        entry.schedule = existing->schedule;
        entry.recentActivity = existing->recentActivity;
        entry.retention = existing->retention;
        // Nothing changed, so the order of the list and the file on disk are left alone.
        if (entry.Equals(*existing)) return;
    } else if (entry.addedTicks == 0) {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        entry.addedTicks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }

    // Puts the plan at the front and drops every match, so two old entries, one with the same id
    // and one with the same path, become one. 'existing' is not used after this point, as its
    // entry is moved or dropped.
    std::vector<PlanCatalogEntry> rebuilt;
    rebuilt.reserve(entries.size() + 1);
    rebuilt.push_back(entry);
    for (PlanCatalogEntry& other : entries) {
        if (matches(other)) continue;
        rebuilt.push_back(std::move(other));
    }
    entries = std::move(rebuilt);
    SaveQuietly();
}

// Takes the entry out of memory; its file goes in the cleanup of Save. True means that an entry
// was removed, whether or not the save succeeded.
bool PlanCatalog::RemoveByDefinitionPath(const CString& definitionPath) {
    if (definitionPath.IsEmpty()) return false;
    RetryIncompleteLoad();
    const size_t before = entries.size();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const PlanCatalogEntry& e) { return SameTextNoCase(e.definitionPath, definitionPath); }),
                  entries.end());
    if (entries.size() == before) return false;
    SaveQuietly();
    return true;
}

// Being const, this does not retry an incomplete load and answers only from memory.
bool PlanCatalog::ContainsDefinitionPath(const CString& definitionPath) const {
    if (definitionPath.IsEmpty()) return false;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const PlanCatalogEntry& e) { return SameTextNoCase(e.definitionPath, definitionPath); });
}

// Compares the name of the folder that holds the definition: for "D:\Repo\Work\Work.zbd.json" the
// parent is "D:\Repo\Work" and its leaf is "Work". With several matches the first in list order
// wins.
bool PlanCatalog::FindBySubfolder(const CString& folderName, CString& definitionPath) const {
    definitionPath.Empty();
    CString wanted = folderName;
    wanted.Trim();
    if (wanted.IsEmpty()) return false;
    for (const PlanCatalogEntry& entry : entries) {
        CString path = entry.definitionPath;
        path.Trim();
        if (SameTextNoCase(GetLeafName(GetParentPath(path)), wanted)) {
            definitionPath = entry.definitionPath;
            return true;
        }
    }
    return false;
}

bool PlanCatalog::UpdateRecentActivity(const CString& planId, const std::vector<int32_t>& values) {
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry) return false;
    std::vector<int32_t> list = LastTenNonNegative(values);
    // Compared after cutting and cleaning, so input that differs only in dropped or negative
    // values causes no write.
    if (list == entry->recentActivity) return true;
    entry->recentActivity = std::move(list);
    return SaveQuietly();
}

// The id must match exactly, including case. The pointer leads into the vector of entries, so it
// is valid only until a call that adds, removes or sorts them, and that includes a save that
// retries the load.
PlanCatalogEntry* PlanCatalog::FindEntry(const CString& planId) {
    if (planId.IsEmpty()) return nullptr;
    // Every setter finds its entry here first: a plan that a failed load left out is found too.
    RetryIncompleteLoad();
    for (PlanCatalogEntry& entry : entries) {
        if (entry.planId == planId) return &entry;
    }
    return nullptr;
}

// Changes made through the pointer are not saved by themselves; the caller has to save, and should
// do so before keeping the pointer any longer.
PlanSchedule* PlanCatalog::FindSchedule(const CString& planId) {
    PlanCatalogEntry* entry = FindEntry(planId);
    return entry ? &entry->schedule : nullptr;
}

// True means that the plan is known, even if there was nothing to clear; 'changed' tells the two
// cases apart. It is reset first so that an unknown plan reports no change.
bool PlanCatalog::ClearSchedule(const CString& planId, bool* changed) {
    if (changed) *changed = false;
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry) return false;
    const PlanSchedule& s = entry->schedule;
    // Only the state and the run history are tested. A schedule that does not exist, is stopped
    // and never ran is left as it is, even if its interval or hours differ from the defaults.
    if (s.exists || s.runState != ScheduleRunState::Stopped || !s.runStartedUtc.IsEmpty() || !s.lastFireUtc.IsEmpty() ||
        !s.lastResult.IsEmpty()) {
        entry->schedule = PlanSchedule();
        if (changed) *changed = true;
        SaveQuietly();
    }
    return true;
}

// Needs an existing schedule. Starting one that runs already succeeds without a write and keeps
// its start time.
bool PlanCatalog::StartSchedule(const CString& planId) {
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry || !entry->schedule.exists) return false;
    PlanSchedule& s = entry->schedule;
    if (s.runState == ScheduleRunState::Running) return true;
    // A new run begins only from Stopped. From a state that is neither Stopped nor Running it goes
    // on with the earlier start time.
    if (s.runState == ScheduleRunState::Stopped) s.runStartedUtc = CurrentUtcText();
    s.runState = ScheduleRunState::Running;
    SaveQuietly();
    return true;
}

bool PlanCatalog::RecordScheduleRun(const CString& planId, const CString& lastFireUtc, const CString& lastResult) {
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry) return false;
    entry->schedule.lastFireUtc = lastFireUtc;
    entry->schedule.lastResult = lastResult;
    // The caller learns whether the run was recorded on disk, as with the other setters.
    return SaveQuietly();
}

// The pointer gives direct access without Clamp; SetRetention is the way that keeps the numbers in
// range.
RetentionSettings* PlanCatalog::FindRetention(const CString& planId) {
    PlanCatalogEntry* entry = FindEntry(planId);
    return entry ? &entry->retention : nullptr;
}

// Replaces the whole settings, including lastRunUtc and lastResult, so a caller that changes only
// the rules must pass the current values of those two along.
bool PlanCatalog::SetRetention(const CString& planId, const RetentionSettings& settings, bool* changed) {
    if (changed) *changed = false;
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry) return false;
    RetentionSettings clamped = settings;
    clamped.Clamp();
    // Compared after clamping, so a bucket length of 0 over a stored 1 is no change. The save
    // below is made in either case, and its result is what the method returns.
    if (changed) *changed = !(entry->retention == clamped);
    entry->retention = clamped;
    return SaveQuietly();
}

// Touches only the two run fields, so the rules stay as they were set. False stands for an unknown
// plan as well as for a failed save.
bool PlanCatalog::RecordRetentionRun(const CString& planId, const CString& lastRunUtc, const CString& lastResult) {
    PlanCatalogEntry* entry = FindEntry(planId);
    if (!entry) return false;
    entry->retention.lastRunUtc = lastRunUtc;
    entry->retention.lastResult = lastResult;
    return SaveQuietly();
}
