// File-change watchers: one thread per plan whose schedule runs on file changes, listening
// to the plan's watched roots with overlapped ReadDirectoryChangesW and reporting relevant
// changes through a callable. The threads never touch the UI thread's state: the
// application's callable posts a FileChanged result to the main window.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/BackupPlan.h"
#include "engine/ScanFilter.h"
#include "framework/FwString.h"

// Called on the watcher thread with the plan id, at most once per completed read.
using FileChangeCallback = std::function<void(const CString& planId)>;
// Called on the watcher thread, once, when a watched root can no longer be read.
using RootLostCallback = std::function<void(const CString& planId, const CString& rootPath)>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Plain form for comparisons: no "\\?\" prefix, no trailing separators, "\" only, A-Z lowered.
CString NormalizeWatchPath(const CString& path);
// Equal to the folder or below it (both normalized); false when either is empty.
bool IsSameOrInsideFolder(const CString& path, const CString& folder);

// Decides whether one changed path of a root counts for the plan, the way the scan sees it:
// never inside the repository data folder, never below a folder that an exclude pattern
// drops (the scan skips such a folder with everything in it), and otherwise by the plan's
// patterns (folders skip the include test).
class ChangeFilter {
public:
    explicit ChangeFilter(const BackupPlan& plan);
    // relativeName: the record's name, relative to rootPath. removed: the item is gone
    // (removed, or the old name of a rename), so it is taken as a file.
    bool IsRelevant(const CString& rootPath, const CString& relativeName, bool removed) const;

private:
    ScanFilter m_filter;
    CString m_repositoryDataFolder;
};

// The watcher thread's body; returns when stopFlag is set (stopEvent wakes it), or when no
// root is left to watch. armed (optional) is set once every root that could be opened has its
// first read pending: changes from then on are seen.
void WatchPlanFolders(const CString& planId, const BackupPlan& plan, const FileChangeCallback& onChange,
                      const StopFlag& stopFlag, HANDLE stopEvent, const RootLostCallback& onRootLost = {},
                      const StopFlag& armed = nullptr);

struct WatcherHandle {
    std::thread thread;
    StopFlag stopFlag;
    HANDLE stopEvent = nullptr;
    StopFlag armed;
};

// The process-wide set of running watchers, keyed by plan id. Start, Stop and StopAll are
// called on the UI thread; threads are joined outside the lock.
class FileChangeWatcherRegistry {
public:
    static FileChangeWatcherRegistry& Instance();
    ~FileChangeWatcherRegistry();
    FileChangeWatcherRegistry(const FileChangeWatcherRegistry&) = delete;
    FileChangeWatcherRegistry& operator=(const FileChangeWatcherRegistry&) = delete;

    // (Re)starts the plan's watcher. onRootLost may be empty: a lost root is then reported
    // through the engine's warning hook, which reaches the activity log.
    // Throws std::system_error when the thread cannot be created.
    void Start(const CString& planId, const BackupPlan& plan, FileChangeCallback onChange,
               RootLostCallback onRootLost = {});
    void Stop(const CString& planId);
    void StopAll();
    bool IsRegistered(const CString& planId);
    // The plan's watcher has armed its reads (see WatchPlanFolders).
    bool IsArmed(const CString& planId);

private:
    FileChangeWatcherRegistry() = default;

    std::mutex m_mutex;
    std::map<CString, WatcherHandle> m_watchers;
};

// "File-change watcher: the watched folder '%s' of '%s' can no longer be read; its
// changes are no longer watched." The activity log's line for a lost root.
CString FormatRootLostMessage(const CString& planName, const CString& rootPath);
