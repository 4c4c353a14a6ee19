#include "engine/Scanner.h"

#include <bcrypt.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "engine/ObjectStore.h"
#include "engine/Paths.h"
#include "engine/ScanFilter.h"
#include "engine/SnapshotCreate.h"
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

// One SHA-256 provider and one read buffer per thread: opening a provider is costly on Windows,
// and the scan's workers hash many small files each.
struct HashContext {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    DWORD objectLength = 0;
    DWORD digestLength = 0;
    std::vector<UCHAR> hashObject;
    std::unique_ptr<UCHAR[]> buffer;
    ~HashContext() {
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

constexpr DWORD kReadBlock = 1 << 20;

// Null with the error text when the provider cannot be had; a later call tries again.
HashContext* GetHashContext(CString& error) {
    thread_local HashContext context;
    if (context.algorithm) return &context;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        error = L"Failed to open SHA-256 provider.";
        return nullptr;
    }
    DWORD objectLength = 0, digestLength = 0, got = 0;
    if (BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                          &got, 0) != 0 ||
        BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength), sizeof digestLength,
                          &got, 0) != 0) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        error = L"Failed to query SHA-256 provider properties.";
        return nullptr;
    }
    context.hashObject.assign(objectLength, 0);
    if (!context.buffer) context.buffer.reset(new UCHAR[kReadBlock]);
    context.objectLength = objectLength;
    context.digestLength = digestLength;
    context.algorithm = algorithm;
    return &context;
}

// Closes the handles of one hashing on every way out.
struct HashHandles {
    HANDLE file = INVALID_HANDLE_VALUE;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~HashHandles() {
        if (hash) BCryptDestroyHash(hash);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
};

}  // namespace

bool HashFileSha256(const CString& path, CString& hash, CString& error, bool& unavailable) {
    unavailable = false;
    HashHandles handles;
    handles.file = CreateFileW(ToExtendedLengthPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handles.file == INVALID_HANDLE_VALUE) {
        unavailable = true;
        return false;
    }

    HashContext* context = GetHashContext(error);
    if (!context) return false;
    std::fill(context->hashObject.begin(), context->hashObject.end(), UCHAR{0});
    std::vector<UCHAR> digest(context->digestLength, 0);
    if (BCryptCreateHash(context->algorithm, &handles.hash, context->hashObject.data(), context->objectLength, nullptr,
                         0, 0) != 0) {
        handles.hash = nullptr;
        error = L"Failed to create SHA-256 hash.";
        return false;
    }

    UCHAR* const buffer = context->buffer.get();
    for (;;) {
        DWORD read = 0;
        // A read error part-way through is a failure of this file, not an exception of the scan.
        if (!ReadFile(handles.file, buffer, kReadBlock, &read, nullptr)) {
            error.Format(L"Failed to hash '%s'.", path.GetString());
            return false;
        }
        if (read == 0) break;
        if (BCryptHashData(handles.hash, buffer, read, 0) != 0) {
            error.Format(L"Failed to hash '%s'.", path.GetString());
            return false;
        }
    }
    if (BCryptFinishHash(handles.hash, digest.data(), context->digestLength, 0) != 0) {
        error.Format(L"Failed to finish hash for '%s'.", path.GetString());
        return false;
    }
    static const wchar_t kHex[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(digest.size() * 2);
    for (const UCHAR byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    hash = CString(std::move(text));
    return true;
}

namespace {

// Contents that the scan's workers are putting into the store right now. Two files of one content
// must not be copied into the same temporary file at once: the second waits, then finds the object.
class ObjectClaims {
public:
    void Acquire(const CString& hex) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_released.wait(lock, [&] { return m_held.count(hex) == 0; });
        m_held.insert(hex);
    }
    void Release(const CString& hex) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held.erase(hex);
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::unordered_set<CString> m_held;
};

struct ClaimGuard {
    ObjectClaims* claims;
    const CString& hex;
    ClaimGuard(ObjectClaims* c, const CString& h) : claims(c), hex(h) {
        if (claims) claims->Acquire(hex);
    }
    ~ClaimGuard() {
        if (claims) claims->Release(hex);
    }
};

// HashAndStoreFile without touching the counters, so that it can run on a worker thread.
bool HashAndStoreEntry(const CString& fullPath, const CString& repositoryDataFolder, ScanEntry& entry, bool& stored,
                       CString& error, bool& transient, ObjectClaims* claims) {
    transient = false;
    stored = false;
    const CString extended = ToExtendedLengthPath(fullPath);
    WIN32_FILE_ATTRIBUTE_DATA before{};
    if (!GetFileAttributesExW(extended, GetFileExInfoStandard, &before)) {
        transient = true;
        return false;
    }
    entry.lastWrite = before.ftLastWriteTime;
    // The size read next to the time, so that the recorded size belongs to the content hashed.
    entry.size = (static_cast<uint64_t>(before.nFileSizeHigh) << 32) | before.nFileSizeLow;

    CString hex;
    bool unavailable = false;
    if (!HashFileSha256(fullPath, hex, error, unavailable)) {
        transient = unavailable;
        return false;
    }
    {
        const ClaimGuard claim(claims, hex);
        if (!PutObject(fullPath, repositoryDataFolder, hex, stored, transient, error)) return false;
    }

    WIN32_FILE_ATTRIBUTE_DATA after{};
    if (GetFileAttributesExW(extended, GetFileExInfoStandard, &after) &&
        CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime) != 0) {
        // Changed while it was read; the object already stored stays.
        transient = true;
        return false;
    }
    entry.hash = L"sha256:" + hex;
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
        ScanEntry entry;
        bool done = false;
        bool ok = false;
        bool stored = false;
        bool transient = false;
        CString error;
        std::exception_ptr exception;
    };

    explicit HashWorkers(const CString& repositoryDataFolder) : m_repositoryDataFolder(repositoryDataFolder) {
        // At least two even on one core: much of the time goes to waiting on the file system.
        const unsigned cores = std::thread::hardware_concurrency();
        m_threadLimit = std::clamp(cores, 2u, 8u);
    }
    ~HashWorkers() { Stop(); }
    HashWorkers(const HashWorkers&) = delete;
    HashWorkers& operator=(const HashWorkers&) = delete;

    // Returns the job's number; numbers count up from 0 in submission order.
    size_t Submit(const CString& fullPath, ScanEntry entry) {
        size_t number = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            Job& job = m_jobs.emplace_back();
            job.fullPath = fullPath;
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
            job.ok = HashAndStoreEntry(job.fullPath, m_repositoryDataFolder, job.entry, job.stored, job.error,
                                       job.transient, &m_claims);
        } catch (...) {
            job.exception = std::current_exception();
        }
    }

    void Run() {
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
    ObjectClaims m_claims;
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
    if (!HashAndStoreEntry(fullPath, repositoryDataFolder, entry, stored, error, transient, nullptr)) return false;
    ++result.files;
    if (stored) ++result.storedObjects;
    return true;
}

bool ScanRoot(const WatchedRoot& root, const CString& startFolder, const CString& repositoryDataFolder,
              const ScanFilter& filter, bool hashMode, std::vector<PendingFile>& pending, std::vector<ScanEntry>& entries,
              SnapshotCreateResult& result, CString& error, const ProgressCallback& progress) {
    const CString normalizedRepository = NormalizePathForCompare(repositoryDataFolder);

    // Items in walk order; a file being hashed holds back the items after it until its outcome is in.
    struct Item {
        enum Kind { Entry, SizeCap, Hashed } kind;
        ScanEntry entry;  // Entry: a folder, or a file of counting mode
        CString line;     // SizeCap
    };
    std::deque<Item> waiting;
    std::unique_ptr<HashWorkers> workers;
    if (hashMode) workers = std::make_unique<HashWorkers>(repositoryDataFolder);

    // Takes in the items whose outcome is known, in order; false on a failure that ends the scan.
    auto commit = [&](bool wait) {
        while (!waiting.empty()) {
            Item& item = waiting.front();
            if (item.kind == Item::Entry) {
                if (item.entry.type == L"directory") ++result.directories;
                else ++result.files;
                entries.push_back(std::move(item.entry));
            } else if (item.kind == Item::SizeCap) {
                result.skippedPaths.push_back(std::move(item.line));
                ++result.skipped;
            } else {
                HashWorkers::Job* job = workers->Front(wait);
                if (!job) return true;
                if (job->exception) std::rethrow_exception(job->exception);
                if (job->ok) {
                    ++result.files;
                    if (job->stored) ++result.storedObjects;
                    entries.push_back(std::move(job->entry));
                    if (progress) progress(result.files, 0, L"Hashing source files");
                } else if (job->transient) {
                    pending.push_back(PendingFile{job->fullPath, std::move(job->entry)});
                } else {
                    error = job->error;
                    return false;
                }
                workers->PopFront();
            }
            waiting.pop_front();
        }
        return true;
    };

    std::vector<CString> stack;
    stack.push_back(startFolder);
    while (!stack.empty()) {
        const CString folder = std::move(stack.back());
        stack.pop_back();

        CFileFind finder;
        // A folder that cannot be enumerated adds nothing; the scan goes on.
        BOOL more = finder.FindFile(ToExtendedLengthPath(JoinPath(folder, L"*")));
        while (more) {
            more = finder.FindNextFile();
            if (finder.IsDots()) continue;
            const CString fullPath = FromExtendedLengthPath(finder.GetFilePath());
            if (finder.IsReparsePoint()) continue;
            if (IsInsideNormalized(NormalizePathForCompare(fullPath), normalizedRepository)) continue;

            ScanEntry entry;
            entry.rootId = root.id;
            entry.relativePath = GetRelativePath(root.path, fullPath);
            finder.GetLastWriteTime(entry.lastWrite);
            entry.status = L"new";
            const CString name = finder.GetFileName();

            if (finder.IsDirectory()) {
                if (filter.ExcludesFolder(entry.relativePath, name)) continue;
                entry.type = L"directory";
                entry.size = 0;
                waiting.push_back(Item{Item::Entry, std::move(entry), CString()});
                if (root.recursive) stack.push_back(fullPath);
            } else {
                if (!filter.AdmitsFile(entry.relativePath, name)) continue;
                entry.type = L"file";
                entry.size = finder.GetLength();
                if (filter.sizeCapEnabled && entry.size > filter.sizeCapBytes) {
                    waiting.push_back(Item{Item::SizeCap, ScanEntry(), FormatString(L"size cap: %s", fullPath.GetString())});
                } else if (!hashMode) {
                    waiting.push_back(Item{Item::Entry, std::move(entry), CString()});
                } else {
                    workers->Submit(fullPath, std::move(entry));
                    waiting.push_back(Item{Item::Hashed, ScanEntry(), CString()});
                }
            }
            if (!commit(false)) return false;
        }
    }
    return commit(true);
}

bool RetryLockedFiles(const CString& repositoryDataFolder, std::vector<PendingFile>& pending,
                      std::vector<ScanEntry>& entries, SnapshotCreateResult& result, CString& error,
                      const ProgressCallback& progress) {
    int retried = 0;
    for (int pass = 0; pass < 6 && !pending.empty(); ++pass) {
        if (pass > 0) Sleep(500);
        std::vector<PendingFile> still;
        HashWorkers workers(repositoryDataFolder);
        for (PendingFile& file : pending) workers.Submit(file.fullPath, std::move(file.entry));
        pending.clear();
        while (HashWorkers::Job* job = workers.Front(true)) {
            if (job->exception) std::rethrow_exception(job->exception);
            if (job->ok) {
                ++result.files;
                if (job->stored) ++result.storedObjects;
                entries.push_back(std::move(job->entry));
                ++retried;
                if (progress) progress(retried, 0, L"Retrying locked files");
            } else if (job->transient) {
                still.push_back(PendingFile{job->fullPath, std::move(job->entry)});
            } else {
                error = job->error;
                return false;
            }
            workers.PopFront();
        }
        pending.swap(still);
    }
    for (const PendingFile& file : pending) result.skippedPaths.push_back(file.fullPath);
    result.skipped += static_cast<int>(pending.size());
    pending.clear();
    return true;
}

bool BackupPlan::ScanRoots(const CString& repositoryDataFolder, bool hashMode, SnapshotCreateResult& result,
                           std::vector<ScanEntry>& entries, CString& error, const ProgressCallback& progress) const {
    const ScanFilter filter(*this);
    entries.clear();
    std::vector<PendingFile> pending;
    try {
        for (const WatchedRoot& root : watchedRoots) {
            if (GetFileAttributesW(ToExtendedLengthPath(root.path)) == INVALID_FILE_ATTRIBUTES) {
                error.Format(L"Watched root '%s' does not exist.", root.path.GetString());
                return false;
            }
            if (!ScanRoot(root, root.path, repositoryDataFolder, filter, hashMode, pending, entries, result, error,
                          progress))
                return false;
        }
        if (!hashMode) return true;
        return RetryLockedFiles(repositoryDataFolder, pending, entries, result, error, progress);
    } catch (const std::exception& e) {
        error.Format(L"Scanning failed: %hs", e.what());
        return false;
    } catch (...) {
        error = L"Scanning failed.";
        return false;
    }
}
