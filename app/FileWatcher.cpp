/*
 * Watches the folders of a plan on a thread of its own and calls back when a change matters to the
 * plan. The registry's Start launches WatchPlanFolders, which keeps one overlapped directory read
 * pending per root and waits on their events together with a stop event. Each finished read is
 * searched through ChangeFilter, reported at most once, and armed again. Stop sets the flag,
 * signals the event and joins the thread before closing the event. The callbacks run on the
 * watching thread, not on the caller's.
 */
#include "app/FileWatcher.h"

#include "engine/Paths.h"
#include "engine/SnapshotReader.h"

namespace {

constexpr DWORD kChangeBufferBytes = 65536;
constexpr DWORD kChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// Failed reads in a row after which a root counts as lost even though it can still be
// re-armed: a read that fails at once every time would otherwise keep the thread busy.
constexpr int kMaxFailedReadsInRow = 4;

// The system writes into overlapped and buffer while a read is pending, so a RootWatch must
// neither move nor be freed then. It is therefore held by unique_ptr, and Close() must run before
// it is destroyed.
struct RootWatch {
    HANDLE directory = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    // DWORD elements: the change records must be DWORD-aligned.
    std::unique_ptr<DWORD[]> buffer{new DWORD[kChangeBufferBytes / sizeof(DWORD)]};
    CString path;
    bool recursive = true;
    // True from a successfully queued read until its result is collected; tells Close() whether
    // there is a read to cancel and wait for.
    bool readPending = false;
    int failedReadsInRow = 0;

    bool IsOpen() const { return directory != INVALID_HANDLE_VALUE; }

    // Starting the read also clears the event left signalled by the previous one. The system keeps
    // collecting changes for the open directory handle between two reads, so those arriving while
    // a result is handled turn up in the next read.
    bool ArmRead() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event;
        readPending = ReadDirectoryChangesW(directory, buffer.get(), kChangeBufferBytes, recursive ? TRUE : FALSE,
                                            kChangeFilter, nullptr, &overlapped, nullptr) != FALSE;
        return readPending;
    }

    // May be called again on a closed root, where it does nothing. The event is closed last
    // because the wait for the cancelled read uses it.
    void Close() {
        if (directory != INVALID_HANDLE_VALUE) {
            if (readPending) {
                CancelIoEx(directory, &overlapped);
                // The cancelled read must be finished before its buffer and record go away.
                DWORD ignored = 0;
                GetOverlappedResult(directory, &overlapped, &ignored, TRUE);
            }
            CloseHandle(directory);
            directory = INVALID_HANDLE_VALUE;
        }
        readPending = false;
        if (event) {
            CloseHandle(event);
            event = nullptr;
        }
    }
};

bool IsExistingFolder(const CString& path) {
    const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// True when one record of the buffer counts; the walk stops at the first one.
bool BufferHasRelevantChange(const RootWatch& root, DWORD bytes, const ChangeFilter& filter) {
    const BYTE* const start = reinterpret_cast<const BYTE*>(root.buffer.get());
    const DWORD limit = bytes < kChangeBufferBytes ? bytes : kChangeBufferBytes;
    DWORD offset = 0;
    while (offset + 16 <= limit) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(start + offset);
        const DWORD nameOffset = offset + static_cast<DWORD>(offsetof(FILE_NOTIFY_INFORMATION, FileName));
        DWORD nameBytes = record->FileNameLength;
        // A name running past the valid bytes is cut: with limit 100, nameOffset 92 and a length
        // of 20, only 8 bytes are read, which is 4 characters.
        if (nameOffset + nameBytes > limit) nameBytes = limit - nameOffset;
        // FileName has no terminating null and its length is in bytes, so the string is built from
        // an explicit character count.
        const CString name(std::wstring(record->FileName, nameBytes / sizeof(wchar_t)));
        // The old name of a rename counts as removed because nothing exists there any more; the
        // new name arrives in a record of its own.
        const bool removed =
            record->Action == FILE_ACTION_REMOVED || record->Action == FILE_ACTION_RENAMED_OLD_NAME;
        if (!name.IsEmpty() && filter.IsRelevant(root.path, name, removed)) return true;
        if (record->NextEntryOffset == 0) break;
        offset += record->NextEntryOffset;
    }
    return false;
}

}  // namespace

// The result is meant for comparison: "D:/Data/" becomes "d:\data", and the drive root "D:\"
// becomes "d:", which no longer names the root folder.
CString NormalizeWatchPath(const CString& path) {
    CString text = FromExtendedLengthPath(path);
    text.Replace(L'/', L'\\');
    while (!text.IsEmpty() && text[text.GetLength() - 1] == L'\\') text = text.Left(text.GetLength() - 1);
    text.MakeLower();
    return text;
}

bool IsSameOrInsideFolder(const CString& path, const CString& folder) {
    const CString p = NormalizeWatchPath(path);
    const CString f = NormalizeWatchPath(folder);
    if (p.IsEmpty() || f.IsEmpty()) return false;
    if (p == f) return true;
    // The character after the prefix must be a separator, otherwise "d:\data2" would count as
    // inside "d:\data".
    return f.GetLength() < p.GetLength() && p.Left(f.GetLength()) == f && p[f.GetLength()] == L'\\';
}

ChangeFilter::ChangeFilter(const BackupPlan& plan)
    : m_filter(plan), m_repositoryDataFolder(GetRepositoryDataFolder(plan.repositoryFolder)) {}

bool ChangeFilter::IsRelevant(const CString& rootPath, const CString& relativeName, bool removed) const {
    CString relative(relativeName);
    relative.Replace(L'/', L'\\');
    relative.Trim(L"\\");
    if (relative.IsEmpty()) return false;
    // JoinPath keeps a drive root such as "D:\" intact ("D:\.tervane", not "D:\\.tervane").
    const CString fullPath = JoinPath(rootPath, relative);
    // When the repository lies inside a watched root, writing a snapshot would otherwise count as
    // a new change.
    if (IsSameOrInsideFolder(fullPath, m_repositoryDataFolder)) return false;

    // Every folder above the item, as the scan meets it on its way down.
    for (int separator = relative.Find(L'\\'); separator >= 0; separator = relative.Find(L'\\', separator + 1)) {
        // For "src\lib\a.txt" this tests "src" and then "src\lib"; the item itself is left to the
        // pattern checks below.
        const CString folderPath = relative.Left(separator);
        if (m_filter.ExcludesFolder(folderPath, GetLeafName(folderPath))) return false;
    }

    bool isDirectory = false;
    // A removed item can no longer be asked for its type, so it is treated as a file and has to
    // match an include pattern. The same happens to an item that vanished before this query.
    if (!removed) {
        const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(fullPath));
        isDirectory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    const CString leaf = GetLeafName(relative);
    // Folders skip the include patterns: with "*.txt" included, a new folder "photos" still
    // counts, unless an exclude pattern matches it.
    if (!isDirectory && !MatchesAnyPattern(relative, leaf, m_filter.includePatterns)) return false;
    return !MatchesAnyPattern(relative, leaf, m_filter.excludePatterns);
}

// Blocks until a stop is requested, the wait fails or no open root is left. The stop flag and the
// stop event belong together: the event wakes the wait, the flag ends the loop.
void WatchPlanFolders(const CString& planId, const BackupPlan& plan, const FileChangeCallback& onChange,
                      const StopFlag& stopFlag, HANDLE stopEvent, const RootLostCallback& onRootLost,
                      const StopFlag& armed) {
    if (plan.watchedRoots.empty() || !stopFlag || !stopEvent) return;
    const ChangeFilter filter(plan);
    auto report = [&]() {
        if (onChange) onChange(planId);
    };

    std::vector<std::unique_ptr<RootWatch>> roots;
    for (const WatchedRoot& watched : plan.watchedRoots) {
        // One wait covers the stop event and at most 63 roots.
        if (roots.size() + 1 >= MAXIMUM_WAIT_OBJECTS) break;
        auto root = std::make_unique<RootWatch>();
        root->path = watched.path;
        root->recursive = watched.recursive;
        root->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!root->event) continue;
        // Backup semantics are required to open a folder, and the overlapped flag lets one thread
        // serve many roots. Sharing delete access lets other programs rename or delete folders
        // while they are watched.
        root->directory = CreateFileW(ToExtendedLengthPath(watched.path), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
        // A root that cannot be opened or armed is left out and the others are still watched.
        // onRootLost is called only for roots lost later.
        if (root->directory == INVALID_HANDLE_VALUE || !root->ArmRead()) {
            root->Close();
            continue;
        }
        roots.push_back(std::move(root));
    }
    // Set only after the loop, when every root that opened has its first read queued, so changes
    // in those roots are collected from here on.
    if (armed) armed->store(true);

    // The wait list: the stop event, then the event of every root still open, in root order.
    std::vector<HANDLE> handles;
    std::vector<RootWatch*> waitRoots;
    // Keeps handles[i + 1] and waitRoots[i] on the same root. Lost roots stay in the roots vector,
    // so the raw pointers remain valid.
    auto rebuildWaitList = [&]() {
        handles.assign(1, stopEvent);
        waitRoots.clear();
        for (const auto& root : roots) {
            if (!root->IsOpen()) continue;
            handles.push_back(root->event);
            waitRoots.push_back(root.get());
        }
    };
    rebuildWaitList();

    while (!stopFlag->load() && !waitRoots.empty()) {
        // The lowest signalled index is returned, so the stop event at index 0 wins over busy
        // roots. The wait is alertable, and a wake-up by a queued call gives a value outside the
        // range checked below, which leads to another wait.
        const DWORD waited = WaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                                      INFINITE, TRUE);
        if (waited == WAIT_FAILED || stopFlag->load()) break;
        if (waited < WAIT_OBJECT_0 + 1 || waited >= WAIT_OBJECT_0 + handles.size()) continue;
        // Index 0 is the stop event, so a result of 2 means waitRoots[1].
        RootWatch& root = *waitRoots[waited - WAIT_OBJECT_0 - 1];

        DWORD bytes = 0;
        const BOOL completed = GetOverlappedResult(root.directory, &root.overlapped, &bytes, FALSE);
        if (!completed && GetLastError() == ERROR_IO_INCOMPLETE) {
            // Signalled without a finished read: wait again rather than spin on the event.
            ResetEvent(root.event);
            continue;
        }
        root.readPending = false;
        if (completed) {
            root.failedReadsInRow = 0;
            // No bytes from a successful read: the change buffer overflowed and the changes
            // in it were lost, so something changed.
            if (bytes == 0 || BufferHasRelevantChange(root, bytes, filter)) report();
        } else {
            ++root.failedReadsInRow;
            // A failed read may have missed changes, so it is reported as one rather than dropped.
            if (bytes == 0) report();
        }

        // ArmRead() comes last so that no new read is started on a root already judged lost. The
        // folder is looked up by path because the open handle can outlive a rename or deletion.
        const bool lost = root.failedReadsInRow >= kMaxFailedReadsInRow || !IsExistingFolder(root.path) ||
                          !root.ArmRead();
        if (lost) {
            // The folder was deleted, renamed or its drive removed: watch the others on.
            root.Close();
            if (onRootLost) onRootLost(planId, root.path);
            // Without this the closed event would stay in the wait list and make the next wait
            // fail. Once the last root is gone, the list is empty and the loop ends.
            rebuildWaitList();
        }
    }

    // Ends the reads still pending before their buffers are freed; roots already lost are
    // unaffected.
    for (auto& root : roots) root->Close();
}

CString FormatRootLostMessage(const CString& planName, const CString& rootPath) {
    return FormatString(
        L"File-change watcher: the watched folder '%s' of '%s' can no longer be read; its changes are no longer "
        L"watched.",
        rootPath.GetString(), planName.GetString());
}

FileChangeWatcherRegistry& FileChangeWatcherRegistry::Instance() {
    static FileChangeWatcherRegistry registry;
    return registry;
}

FileChangeWatcherRegistry::~FileChangeWatcherRegistry() { StopAll(); }

// Replaces a watcher already running for the plan. The thread works on its own copy of the plan,
// so later edits take effect only after another Start.
void FileChangeWatcherRegistry::Start(const CString& planId, const BackupPlan& plan, FileChangeCallback onChange,
                                      RootLostCallback onRootLost) {
    if (planId.IsEmpty()) return;
    Stop(planId);

    WatcherHandle handle;
    handle.stopFlag = std::make_shared<std::atomic<bool>>(false);
    handle.armed = std::make_shared<std::atomic<bool>>(false);
    handle.stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Nothing is registered in this case, so IsRegistered() stays false for the plan.
    if (!handle.stopEvent) return;
    if (!onRootLost) {
        const CString planName = plan.name.IsEmpty() ? planId : plan.name;
        onRootLost = [planName](const CString&, const CString& rootPath) {
            if (EngineWarningHook) EngineWarningHook(FormatRootLostMessage(planName, rootPath));
        };
    }
    try {
        // The flags are shared by pointer, while the stop event is passed as a plain handle. That
        // handle stays valid for the thread because Stop() closes it only after the join.
        handle.thread = std::thread([planId, plan, onChange = std::move(onChange), onRootLost = std::move(onRootLost),
                                     stopFlag = handle.stopFlag, stopEvent = handle.stopEvent, armed = handle.armed]() {
            WatchPlanFolders(planId, plan, onChange, stopFlag, stopEvent, onRootLost, armed);
        });
    } catch (...) {
        // The watcher is not in the map yet, so Stop() could not find this event to close it.
        CloseHandle(handle.stopEvent);
        throw;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watchers[planId] = std::move(handle);
}

// The entry leaves the map under the lock, but the join happens outside it, so a callback that
// queries the registry meanwhile cannot deadlock. It must not be called from the plan's own
// callbacks, since a thread cannot join itself.
void FileChangeWatcherRegistry::Stop(const CString& planId) {
    WatcherHandle handle;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_watchers.find(planId);
        if (it == m_watchers.end()) return;
        handle = std::move(it->second);
        m_watchers.erase(it);
    }
    // The flag is set before the event so that the woken thread finds it set.
    if (handle.stopFlag) handle.stopFlag->store(true);
    if (handle.stopEvent) SetEvent(handle.stopEvent);
    if (handle.thread.joinable()) handle.thread.join();
    if (handle.stopEvent) CloseHandle(handle.stopEvent);
}

// The ids are copied first because Stop() takes the same non-recursive mutex and erases from the
// map.
void FileChangeWatcherRegistry::StopAll() {
    std::vector<CString> planIds;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& item : m_watchers) planIds.push_back(item.first);
    }
    for (const CString& planId : planIds) Stop(planId);
}

// Stays true when the thread has ended because all its roots were lost; only Stop() or a new
// Start() removes the entry.
bool FileChangeWatcherRegistry::IsRegistered(const CString& planId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watchers.count(planId) != 0;
}

bool FileChangeWatcherRegistry::IsArmed(const CString& planId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_watchers.find(planId);
    return it != m_watchers.end() && it->second.armed && it->second.armed->load();
}
