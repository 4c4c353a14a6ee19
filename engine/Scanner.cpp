#include "engine/Scanner.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/ContentHash.h"
#include "engine/Manifest.h"
#include "engine/ObjectStore.h"
#include "engine/SnapshotIndex.h"
#include "engine/Paths.h"
#include "engine/ScanFilter.h"
#include "engine/SnapshotCreate.h"
#include "engine/WindowsError.h"
#include "framework/FwFile.h"

namespace {

bool IsInsideNormalized(const CString& normalizedPath, const CString& normalizedFolder) {
    if (normalizedFolder.IsEmpty()) return false;
    const std::wstring& p = normalizedPath.Str();
    const std::wstring& f = normalizedFolder.Str();
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0) return false;
    return p.size() == f.size() || p[f.size()] == L'\\';
}

}  // namespace

CString NormalizePathForCompare(const CString& path) {
    CString text = GetFullPath(FromExtendedLengthPath(path));
    text.Replace(L'/', L'\\');
    while (text.GetLength() > 1 && text[text.GetLength() - 1] == L'\\') text = text.Left(text.GetLength() - 1);
    text.MakeLower();
    return text;
}

bool IsInsideRepository(const CString& path, const CString& repositoryDataFolder) {
    return IsInsideNormalized(NormalizePathForCompare(path), NormalizePathForCompare(repositoryDataFolder));
}

CString GetRelativePath(const CString& rootPath, const CString& fullPath) {
    CString root(rootPath);
    root.Replace(L'/', L'\\');
    while (!root.IsEmpty() && root[root.GetLength() - 1] == L'\\') root = root.Left(root.GetLength() - 1);
    CString full(fullPath);
    full.Replace(L'/', L'\\');
    if (root.GetLength() >= full.GetLength()) return CString();
    CString rest = full.Mid(root.GetLength());
    if (!rest.IsEmpty() && rest[0] == L'\\') rest = rest.Mid(1);
    return rest;
}

namespace {

struct FileHandle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
};

}  // namespace

bool HashFileSha256(const CString& path, CString& hash, CString& error, bool& unavailable) {
    unavailable = false;
    FileHandle file;
    file.value = CreateFileW(ToExtendedLengthPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.value == INVALID_HANDLE_VALUE) {
        unavailable = true;
        return false;
    }
    Sha256Hash sha;
    if (!sha.Begin(error)) return false;
    unsigned char* const buffer = Sha256Hash::Buffer();
    for (;;) {
        DWORD read = 0;
        // A read error part-way through is a failure of this file, not an exception of the scan.
        if (!ReadFile(file.value, buffer, Sha256Hash::kBlockSize, &read, nullptr)) {
            const DWORD code = GetLastError();
            error = WithWindowsErrorText(FormatString(L"Failed to hash '%s'.", path.GetString()), code);
            return false;
        }
        if (!sha.Add(buffer, read)) {
            error.Format(L"Failed to hash '%s'.", path.GetString());
            return false;
        }
        if (read == 0) break;
    }
    if (!sha.Finish(hash)) {
        error.Format(L"Failed to finish hash for '%s'.", path.GetString());
        return false;
    }
    return true;
}

namespace {

// ERROR_NO_SUCH_DEVICE, which not every SDK's headers name: the answer for a socket.
constexpr DWORD kErrorNoSuchDevice = 433;

// Characters that a Windows file name cannot hold; a tree written by another system may have them.
bool HasCharacterWindowsNamesCannotHold(const CString& name) {
    for (int i = 0; i < name.GetLength(); ++i) {
        const wchar_t c = name[i];
        if (c == L'/' || c == L'\\' || IsUnusableNameCharacter(c)) return true;
    }
    return false;
}

CString SystemErrorText(DWORD error) {
    const CString text = GetWindowsErrorText(error);
    return text.IsEmpty() ? FormatString(L"error %lu", error) : FormatString(L"error %lu: %s", error, text.GetString());
}

}  // namespace

ReadFailure DescribeReadFailure(const CString& fileName, DWORD error, DWORD fileType) {
    ReadFailure failure;
    // Another program holds it: whatever its name, it is only busy.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return failure;
    failure.lasting = true;
    if (HasCharacterWindowsNamesCannotHold(fileName) || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME) {
        failure.reason = L"its name holds characters that Windows file names cannot hold";
        return failure;
    }
    if ((fileType != FILE_TYPE_UNKNOWN && fileType != FILE_TYPE_DISK) || error == kErrorNoSuchDevice ||
        error == ERROR_CANT_ACCESS_FILE) {
        failure.reason = L"it is not a regular file but a pipe, socket or device";
        return failure;
    }
    failure.lasting = false;
    switch (error) {
    case ERROR_SUCCESS:         // readable now: it changed while it was read
    case ERROR_FILE_NOT_FOUND:  // removed, or being replaced
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DELETE_PENDING:
        break;
    default:
        // It may pass (access denied while another program replaces the file), so it is tried
        // again; if it does not, the reason is told.
        failure.reason = SystemErrorText(error);
        break;
    }
    return failure;
}

CString FormatSkippedFileLine(const CString& fullPath, const CString& reason) {
    return reason.IsEmpty() ? fullPath : FormatString(L"%s%s (%s)", kUnreadableLinePrefix, fullPath.GetString(), reason.GetString());
}

namespace {

// Why a file could not be read, learnt once the read has failed. fileName: its name as the folder
// listing gave it (a name holding a backslash is not the last part of its path); error: the failed
// call's own error, ERROR_SUCCESS when not known.
ReadFailure ExamineReadFailure(const CString& fullPath, const CString& fileName, DWORD error) {
    const CString extended = ToExtendedLengthPath(fullPath);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD type = FILE_TYPE_UNKNOWN;
    // An open that asks for no access tells what kind of file it is (a pipe or a device answers a
    // look at its attributes with "invalid parameter") and is refused by no lock.
    HANDLE probe = CreateFileW(extended, 0, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        if (error == ERROR_SUCCESS || error == ERROR_INVALID_PARAMETER) error = GetLastError();
    } else {
        type = GetFileType(probe);
        CloseHandle(probe);
        if (type == FILE_TYPE_DISK && (error == ERROR_SUCCESS || error == ERROR_INVALID_PARAMETER)) {
            // A file on disk: an open for reading tells what keeps it from being read, if anything.
            probe = CreateFileW(extended, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
            error = probe == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
        }
    }
    return DescribeReadFailure(fileName.IsEmpty() ? GetLeafName(fullPath) : fileName, error, type);
}

CString EntryWarning(const StoreOutcome& outcome, const CString& hex, const CString& fullPath,
                     const CString& repositoryDataFolder, const SnapshotFileIndex* previous) {
    const CString object = GetObjectPathInDataFolder(repositoryDataFolder, hex);
    if (outcome.replaced)
        return FormatString(L"The stored object '%s' was damaged (its size did not match); it was stored again from '%s'.",
                            object.GetString(), fullPath.GetString());
    if (outcome.stored && previous && previous->ContainsHash(hex))
        return FormatString(L"The stored object '%s' was missing; it was stored again from '%s'.", object.GetString(),
                            fullPath.GetString());
    return CString();
}

// HashAndStoreFile without touching the counters, so that it can run on a worker thread.
// warning: a note on a damaged or missing object that this file's content replaced.
// failure: with transient, why the file could not be read (empty while it only looks busy).
// fileName: the name the folder listing gave, when known.
bool HashAndStoreEntry(const CString& fullPath, const CString& fileName, const CString& repositoryDataFolder,
                       const SnapshotFileIndex* previous, ScanEntry& entry, bool& stored, CString& warning,
                       CString& error, bool& transient, ReadFailure& failure) {
    transient = false;
    stored = false;
    warning.Empty();
    failure = ReadFailure();
    const CString extended = ToExtendedLengthPath(fullPath);
    WIN32_FILE_ATTRIBUTE_DATA before{};
    if (!GetFileAttributesExW(extended, GetFileExInfoStandard, &before)) {
        failure = ExamineReadFailure(fullPath, fileName, GetLastError());
        transient = true;
        return false;
    }
    entry.lastWrite = before.ftLastWriteTime;
    // The size read next to the time, so that the recorded size belongs to the content hashed.
    entry.size = (static_cast<uint64_t>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;

    // A file the previous snapshot recorded with this size and time most likely has its content
    // stored already: it is only hashed. Any other is most likely new: stored as it is read.
    bool likelyStored = false;
    if (previous) {
        const SnapshotFileIndex::File* known = previous->Find(entry.rootId, entry.relativePath);
        likelyStored = known && known->size == static_cast<int64_t>(entry.size) &&
                       previous->LastWriteEquals(*known, FormatLastWriteUtc(entry.lastWrite));
    }
    FileContent content;
    StoreOutcome outcome;
    if (!StoreFileContent(fullPath, repositoryDataFolder, !likelyStored, content, outcome, transient, error)) {
        // Its open failed, or its content changed between two reads: a fresh open tells which.
        if (transient) failure = ExamineReadFailure(fullPath, fileName, ERROR_SUCCESS);
        return false;
    }
    stored = outcome.stored;

    WIN32_FILE_ATTRIBUTE_DATA after{};
    if (GetFileAttributesExW(extended, GetFileExInfoStandard, &after)) {
        const uint64_t afterSize = (static_cast<uint64_t>(after.nFileSizeHigh) << 32) | after.nFileSizeLow;
        if (CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime) != 0 || afterSize != entry.size ||
            content.bytes != entry.size) {
            // Changed while it was read; the object already stored stays.
            transient = true;
            return false;
        }
    }
    warning = EntryWarning(outcome, content.hex, fullPath, repositoryDataFolder, previous);
    entry.hash = L"sha256:" + content.hex;
    return true;
}

// Hashes and stores files on a few worker threads. The caller submits files in walk order and takes
// the outcomes back in that same order on its own thread, so entries, counters, progress and the
// first failure are exactly those of hashing one file after the other. Reading and hashing the bytes
// stays the work; the per-file costs of opening, copying and renaming overlap.
class HashWorkers {
public:
    struct Job {
        CString fullPath;
        CString fileName;  // as the folder listing gave it; empty: the last part of the path
        ScanEntry entry;
        bool done = false;
        bool ok = false;
        bool stored = false;
        bool transient = false;
        ReadFailure failure;
        CString warning;
        CString error;
        std::exception_ptr exception;
    };

    HashWorkers(const CString& repositoryDataFolder, const SnapshotFileIndex* previous)
        : m_repositoryDataFolder(repositoryDataFolder), m_previous(previous) {
        // At least two even on one core: much of the time goes to waiting on the file system. No
        // more than four: where one server process handles every file request (Wine), eight
        // workers are slower than four, and four keep a local disk busy on Windows too.
        const unsigned cores = std::thread::hardware_concurrency();
        m_threadLimit = std::clamp(cores, 2u, 4u);
    }
    ~HashWorkers() { Stop(); }
    HashWorkers(const HashWorkers&) = delete;
    HashWorkers& operator=(const HashWorkers&) = delete;

    // Returns the job's number; numbers count up from 0 in submission order.
    size_t Submit(const CString& fullPath, ScanEntry entry, const CString& fileName = CString()) {
        size_t number = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Job& job = m_jobs.emplace_back();
            job.fullPath = fullPath;
            job.fileName = fileName;
            job.entry = std::move(entry);
            number = m_first + m_jobs.size() - 1;
        }
        if (m_threads.size() < m_threadLimit && !m_inline) {
            try {
                m_threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                // No further thread: the ones running carry on, or the caller hashes by itself.
                m_threadLimit = m_threads.size();
                if (m_threads.empty()) m_inline = true;
            }
        }
        m_work.notify_one();
        return number;
    }

    // The oldest job not yet taken back, once it is finished; null while it is still running (without wait).
    Job* Front(bool wait) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_jobs.empty()) return nullptr;
        Job& job = m_jobs.front();
        if (!job.done && m_inline && m_next == m_first) {
            ++m_next;
            lock.unlock();
            Process(job);
            lock.lock();
            job.done = true;
        }
        if (wait) m_finished.wait(lock, [&] { return job.done; });
        return job.done ? &job : nullptr;
    }

    void PopFront() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.pop_front();
        ++m_first;
    }

    // Jobs not yet started are dropped; those running finish first.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads) thread.join();
        m_threads.clear();
    }

private:
    void Process(Job& job) {
        try {
            job.ok = HashAndStoreEntry(job.fullPath, job.fileName, m_repositoryDataFolder, m_previous, job.entry,
                                       job.stored, job.warning, job.error, job.transient, job.failure);
        } catch (...) {
            job.exception = std::current_exception();
        }
    }

    void Run() {
        // This thread ends with the scan: its hashing state goes with it.
        struct ReleaseOnExit {
            ~ReleaseOnExit() { ReleaseThreadHashState(); }
        } release;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [&] { return m_stop || m_next < m_first + m_jobs.size(); });
                if (m_stop) return;
                job = &m_jobs[m_next - m_first];
                ++m_next;
            }
            Process(*job);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                job->done = true;
            }
            m_finished.notify_all();
        }
    }

    const CString m_repositoryDataFolder;
    const SnapshotFileIndex* m_previous;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    std::deque<Job> m_jobs;  // references stay valid while jobs are added and the front removed
    size_t m_first = 0;      // number of m_jobs.front()
    size_t m_next = 0;       // number of the next job to start
    bool m_stop = false;
    bool m_inline = false;
    unsigned m_threadLimit = 1;
    std::vector<std::thread> m_threads;
};

}  // namespace

bool HashAndStoreFile(const CString& fullPath, const CString& repositoryDataFolder, ScanEntry& entry,
                      SnapshotCreateResult& result, CString& error, bool& transient) {
    bool stored = false;
    CString warning;
    ReadFailure failure;
    if (!HashAndStoreEntry(fullPath, CString(), repositoryDataFolder, nullptr, entry, stored, warning, error, transient,
                           failure))
        return false;
    ++result.files;
    if (stored) ++result.storedObjects;
    if (!warning.IsEmpty()) result.warnings.push_back(warning);
    return true;
}

namespace {

constexpr size_t kMaxInFlight = 512;

// The items of one root's walk, in walk order; a file being hashed holds back the items after it
// until its outcome is in, so that entries, counters, progress and the first failure come out as
// if the files were hashed one after the other.
class WalkItems {
public:
    WalkItems(bool hashMode, const CString& repositoryDataFolder, const SnapshotFileIndex* previous,
              std::vector<PendingFile>& pending, std::vector<ScanEntry>& entries, SnapshotCreateResult& result,
              CString& error, const ProgressCallback& progress)
        : m_pending(pending), m_entries(entries), m_result(result), m_error(error), m_progress(progress) {
        if (hashMode) m_workers = std::make_unique<HashWorkers>(repositoryDataFolder, previous);
    }

    // A folder, or a file of counting mode.
    void AddEntry(ScanEntry entry) { m_waiting.push_back(Item{Item::Entry, std::move(entry), CString(), CString()}); }
    void AddOverSizeCap(const CString& fullPath) {
        m_waiting.push_back(Item{Item::SizeCap, ScanEntry(), FormatString(L"%s%s", kSizeCapLinePrefix, fullPath.GetString()), fullPath});
    }
    void AddToHash(const CString& fullPath, ScanEntry entry, const CString& name) {
        m_workers->Submit(fullPath, std::move(entry), name);
        m_waiting.push_back(Item{Item::Hashed, ScanEntry(), CString(), CString()});
    }
    size_t WaitingCount() const { return m_waiting.size(); }

    // Takes in the items whose outcome is known, in order, until no more than 'keep' are left
    // (with wait, waiting for the outcomes); false on a failure that ends the scan.
    bool Commit(bool wait, size_t keep) {
        while (m_waiting.size() > keep) {
            Item& item = m_waiting.front();
            if (item.kind == Item::Entry) {
                if (item.entry.type == L"directory") ++m_result.directories;
                else ++m_result.files;
                m_entries.push_back(std::move(item.entry));
            } else if (item.kind == Item::SizeCap) {
                m_result.skippedPaths.push_back(std::move(item.line));
                m_result.skippedFiles.push_back(std::move(item.path));
                ++m_result.skipped;
            } else {
                HashWorkers::Job* job = m_workers->Front(wait);
                if (!job) return true;
                if (!TakeHashOutcome(*job)) return false;
                m_workers->PopFront();
            }
            m_waiting.pop_front();
        }
        return true;
    }

private:
    struct Item {
        enum Kind { Entry, SizeCap, Hashed } kind;
        ScanEntry entry;  // Entry: a folder, or a file of counting mode
        CString line;     // SizeCap
        CString path;     // SizeCap: the file's full path
    };

    bool TakeHashOutcome(HashWorkers::Job& job) {
        if (job.exception) std::rethrow_exception(job.exception);
        if (job.ok) {
            ++m_result.files;
            if (job.stored) ++m_result.storedObjects;
            if (!job.warning.IsEmpty()) m_result.warnings.push_back(job.warning);
            m_entries.push_back(std::move(job.entry));
            if (m_progress) m_progress(m_result.files, 0, L"Hashing source files");
        } else if (job.transient) {
            m_pending.push_back(PendingFile{job.fullPath, std::move(job.entry), job.failure.reason, !job.failure.lasting});
        } else {
            m_error = job.error;
            return false;
        }
        return true;
    }

    std::vector<PendingFile>& m_pending;
    std::vector<ScanEntry>& m_entries;
    SnapshotCreateResult& m_result;
    CString& m_error;
    const ProgressCallback& m_progress;
    std::deque<Item> m_waiting;
    std::unique_ptr<HashWorkers> m_workers;
};

// One item that the folder listing found: recorded (a folder also pushed on the stack when the
// root is recursive), or skipped; true when it was added to the walk's items.
bool AddFoundItem(const CFileFind& finder, const WatchedRoot& root, const CString& normalizedRepository,
                  const ScanFilter& filter, bool hashMode, WalkItems& items, std::vector<CString>& stack) {
    if (finder.IsDots()) return false;
    const CString fullPath = FromExtendedLengthPath(finder.GetFilePath());
    if (finder.IsReparsePoint()) return false;
    if (IsInsideNormalized(NormalizePathForCompare(fullPath), normalizedRepository)) return false;

    ScanEntry entry;
    entry.rootId = root.id;
    entry.relativePath = GetRelativePath(root.path, fullPath);
    finder.GetLastWriteTime(entry.lastWrite);
    entry.status = L"new";
    const CString name = finder.GetFileName();

    if (finder.IsDirectory()) {
        if (filter.ExcludesFolder(entry.relativePath, name)) return false;
        entry.type = L"directory";
        entry.size = 0;
        items.AddEntry(std::move(entry));
        if (root.recursive) stack.push_back(fullPath);
        return true;
    }
    if (!filter.AdmitsFile(entry.relativePath, name)) return false;
    entry.type = L"file";
    entry.size = finder.GetLength();
    if (filter.sizeCapEnabled && entry.size > filter.sizeCapBytes) items.AddOverSizeCap(fullPath);
    else if (!hashMode) items.AddEntry(std::move(entry));
    else items.AddToHash(fullPath, std::move(entry), name);
    return true;
}

// Lists one folder into the walk's items; false on a failure that ends the scan.
bool ScanFolder(const CString& folder, const WatchedRoot& root, const CString& normalizedRepository,
                const ScanFilter& filter, bool hashMode, WalkItems& items, std::vector<CString>& stack) {
    CFileFind finder;
    // A folder that cannot be enumerated adds nothing; the scan goes on.
    BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
    while (more) {
        more = finder.FindNextFile();
        if (!AddFoundItem(finder, root, normalizedRepository, filter, hashMode, items, stack)) continue;
        if (!items.Commit(false, 0)) return false;
        // The walk is faster than the hashing: it waits once it is far enough ahead, so that
        // the files queued for hashing never take more memory than a few hundred entries.
        if (items.WaitingCount() > kMaxInFlight && !items.Commit(true, kMaxInFlight / 2)) return false;
    }
    return true;
}

}  // namespace

const wchar_t kScanCancelled[] = L"The scan was cancelled.";

bool ScanRoot(const WatchedRoot& root, const CString& startFolder, const CString& repositoryDataFolder,
              const ScanFilter& filter, bool hashMode, std::vector<PendingFile>& pending, std::vector<ScanEntry>& entries,
              SnapshotCreateResult& result, CString& error, const ProgressCallback& progress,
              const SnapshotFileIndex* previous, const CancelToken& cancel) {
    const CString normalizedRepository = NormalizePathForCompare(repositoryDataFolder);
    WalkItems items(hashMode, repositoryDataFolder, previous, pending, entries, result, error, progress);

    std::vector<CString> stack;
    stack.push_back(startFolder);
    while (!stack.empty()) {
        if (IsCancelled(cancel)) {
            error = kScanCancelled;
            return false;
        }
        const CString folder = std::move(stack.back());
        stack.pop_back();
        if (!ScanFolder(folder, root, normalizedRepository, filter, hashMode, items, stack)) return false;
        if (!hashMode && progress) progress(result.files, 0, L"Counting files");
    }
    return items.Commit(true, 0);
}

bool RetryLockedFiles(const CString& repositoryDataFolder, std::vector<PendingFile>& pending,
                      std::vector<ScanEntry>& entries, SnapshotCreateResult& result, CString& error,
                      const ProgressCallback& progress, const SnapshotFileIndex* previous) {
    int retried = 0;
    // Files that no wait makes readable are not tried again; they stay first, in walk order.
    std::vector<PendingFile> unreadable;
    std::vector<PendingFile> busy;
    for (PendingFile& file : pending) (file.retry ? busy : unreadable).push_back(std::move(file));
    pending.swap(busy);
    for (int pass = 0; pass < 6 && !pending.empty(); ++pass) {
        if (pass > 0) Sleep(500);
        std::vector<PendingFile> still;
        HashWorkers workers(repositoryDataFolder, previous);
        for (PendingFile& file : pending) workers.Submit(file.fullPath, std::move(file.entry));
        pending.clear();
        while (HashWorkers::Job* job = workers.Front(true)) {
            if (job->exception) std::rethrow_exception(job->exception);
            if (job->ok) {
                ++result.files;
                if (job->stored) ++result.storedObjects;
                if (!job->warning.IsEmpty()) result.warnings.push_back(job->warning);
                entries.push_back(std::move(job->entry));
                ++retried;
                if (progress) progress(retried, 0, L"Retrying locked files");
            } else if (job->transient) {
                // Once the reason lasts, the next passes are spared.
                (job->failure.lasting ? unreadable : still)
                    .push_back(PendingFile{job->fullPath, std::move(job->entry), job->failure.reason, !job->failure.lasting});
            } else {
                error = job->error;
                return false;
            }
            workers.PopFront();
        }
        pending.swap(still);
    }
    for (PendingFile& file : pending) unreadable.push_back(std::move(file));
    pending.swap(unreadable);
    for (PendingFile& file : pending) {
        result.skippedPaths.push_back(FormatSkippedFileLine(file.fullPath, file.reason));
        result.skippedFiles.push_back(file.fullPath);
        // A file that is still there was not deleted, only unreadable: it keeps its last stored
        // content, so that it never counts as deleted (nor loses its history) for being busy.
        const SnapshotFileIndex::File* known = previous ? previous->Find(file.entry.rootId, file.entry.relativePath) : nullptr;
        if (!known || !known->hasDigest ||
            GetFileAttributesW(ToExtendedLengthPath(file.fullPath)) == INVALID_FILE_ATTRIBUTES)
            continue;
        ScanEntry carried = std::move(file.entry);
        carried.size = static_cast<uint64_t>(known->size);
        carried.hash = previous->Hash(*known);
        carried.lastWrite = ParseLastWriteUtc(previous->LastWriteUtc(*known));
        ++result.files;
        entries.push_back(std::move(carried));
    }
    result.skipped += static_cast<int>(pending.size());
    pending.clear();
    return true;
}

bool BackupPlan::ScanRoots(const CString& repositoryDataFolder, bool hashMode, SnapshotCreateResult& result,
                           std::vector<ScanEntry>& entries, CString& error, const ProgressCallback& progress,
                           const SnapshotFileIndex* previous, const CancelToken& cancel) const {
    const ScanFilter filter(*this);
    entries.clear();
    // A scan mostly finds what the previous snapshot held: room for that much (and its folders)
    // at once spares the copies of a growing array, which briefly take its memory twice over.
    if (previous) entries.reserve(previous->Count() + previous->Count() / 8 + 64);
    std::vector<PendingFile> pending;
    try {
        for (const WatchedRoot& root : watchedRoots) {
            const DWORD attributes = GetFileAttributesW(ToExtendedLengthPath(root.path));
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                const DWORD code = GetLastError();
                error = WithWindowsErrorText(FormatString(L"Watched root '%s' does not exist.", root.path.GetString()),
                                             code);
                return false;
            }
            // A file where the folder was holds none of the root's files: scanning it would record
            // every one of them as deleted.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                error.Format(L"Watched root '%s' is not a folder.", root.path.GetString());
                return false;
            }
            if (!ScanRoot(root, root.path, repositoryDataFolder, filter, hashMode, pending, entries, result, error,
                          progress, previous, cancel))
                return false;
        }
        if (!hashMode) return true;
        return RetryLockedFiles(repositoryDataFolder, pending, entries, result, error, progress, previous);
    } catch (const std::exception& e) {
        error.Format(L"Scanning failed: %hs", e.what());
        return false;
    } catch (...) {
        error = L"Scanning failed.";
        return false;
    }
}
