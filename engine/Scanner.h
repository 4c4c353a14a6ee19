// Walking the watched roots of a plan: counting mode (no content read) and hashing mode
// (every admitted file hashed with SHA-256 and stored in the object store).
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/BackupPlan.h"
#include "framework/FwString.h"

struct ScanFilter;
struct SnapshotCreateResult;
class SnapshotFileIndex;

struct ScanEntry {
    CString rootId;
    CString relativePath;  // "\" separated, no leading "\"
    CString type;          // "directory" or "file"
    CString status;        // "new" when scanned
    CString hash;          // "sha256:" + 64 lower-case hex digits for a hashed file
    uint64_t size = 0;
    FILETIME lastWrite{};  // UTC
};

// A file whose hashing failed. Most reasons may pass (locked, vanished, changed while read) and
// the file is tried again; some never do (a name Windows cannot open, a pipe or a device).
struct PendingFile {
    CString fullPath;  // ordinary path
    ScanEntry entry;
    CString reason;     // why it cannot be read; empty while it only looks busy (locked, changing)
    bool retry = true;  // false: the reason lasts, trying again is of no use
};

// Why a file that the walk found cannot be read. error: the Windows error of the failed call;
// fileType: GetFileType of a handle opened on it, FILE_TYPE_UNKNOWN when none could be opened.
// lasting: waiting will not help. An empty reason means the file only looks busy (locked by
// another program, being replaced or removed): it counts as in flight.
struct ReadFailure {
    CString reason;
    bool lasting = false;
};
ReadFailure DescribeReadFailure(const CString& fileName, DWORD error, DWORD fileType);
// The line a skipped file leaves in SnapshotCreateResult::skippedPaths: its path when it was busy,
// "cannot be read: <path> (<reason>)" otherwise.
CString FormatSkippedFileLine(const CString& fullPath, const CString& reason);
// The starts of the skipped-file lines that are not "busy": a lasting read failure and a file
// over the size cap. Readers of skippedPaths tell the kinds apart by them.
inline constexpr wchar_t kUnreadableLinePrefix[] = L"cannot be read: ";
inline constexpr wchar_t kSizeCapLinePrefix[] = L"size cap: ";

// In hashing mode the files are hashed and stored on a few worker threads; entries, counters,
// progress (always called on the calling thread) and the first failure come out in walk order,
// exactly as if the files were hashed one after the other. previous (optional): the files of the
// newest snapshot, which tell which contents are likely stored already. In counting mode the
// progress is (files so far, 0, "Counting files") after each folder. A set cancel token ends
// the walk before the next folder with kScanCancelled.
bool ScanRoot(const WatchedRoot& root, const CString& startFolder, const CString& repositoryDataFolder,
              const ScanFilter& filter, bool hashMode, std::vector<PendingFile>& pending, std::vector<ScanEntry>& entries,
              SnapshotCreateResult& result, CString& error, const ProgressCallback& progress,
              const SnapshotFileIndex* previous = nullptr, const CancelToken& cancel = CancelToken());
extern const wchar_t kScanCancelled[];

bool HashAndStoreFile(const CString& fullPath, const CString& repositoryDataFolder, ScanEntry& entry,
                      SnapshotCreateResult& result, CString& error, bool& transient);

// Up to 6 passes, 500 ms apart, over the files that may still become readable; files still
// failing are listed in skippedPaths (FormatSkippedFileLine). One that still
// exists and that previous recorded keeps that entry (its last stored content), so it is never
// counted as deleted for being unreadable.
bool RetryLockedFiles(const CString& repositoryDataFolder, std::vector<PendingFile>& pending,
                      std::vector<ScanEntry>& entries, SnapshotCreateResult& result, CString& error,
                      const ProgressCallback& progress, const SnapshotFileIndex* previous = nullptr);

// hash: 64 lower-case hex digits. unavailable: the file could not be opened (no error text then).
// A read error part-way through ends as "Failed to hash '%s'.".
bool HashFileSha256(const CString& path, CString& hash, CString& error, bool& unavailable);

CString GetRelativePath(const CString& rootPath, const CString& fullPath);
bool IsInsideRepository(const CString& path, const CString& repositoryDataFolder);
// Absolute, ordinary form with "\" separators, no trailing "\", A-Z folded.
CString NormalizePathForCompare(const CString& path);
