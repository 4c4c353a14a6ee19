#include "engine/Scanner.h"

#include <bcrypt.h>

#include <memory>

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

bool HashFileSha256(const CString& path, CString& hash, CString& error, bool& unavailable) {
    unavailable = false;
    CFile file;
    if (!file.Open(ToExtendedLengthPath(path), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
        unavailable = true;
        return false;
    }

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        error = L"Failed to open SHA-256 provider.";
        return false;
    }
    BCRYPT_HASH_HANDLE hashHandle = nullptr;
    // Closes the hash, the provider and the file on every way out.
    struct Cleanup {
        BCRYPT_ALG_HANDLE& algorithm;
        BCRYPT_HASH_HANDLE& hashHandle;
        ~Cleanup() {
            if (hashHandle) BCryptDestroyHash(hashHandle);
            if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    } cleanup{algorithm, hashHandle};

    DWORD objectLength = 0, digestLength = 0, got = 0;
    if (BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                          &got, 0) != 0 ||
        BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength), sizeof digestLength,
                          &got, 0) != 0) {
        error = L"Failed to query SHA-256 provider properties.";
        return false;
    }
    std::vector<UCHAR> hashObject(objectLength, 0);
    std::vector<UCHAR> digest(digestLength, 0);
    if (BCryptCreateHash(algorithm, &hashHandle, hashObject.data(), objectLength, nullptr, 0, 0) != 0) {
        hashHandle = nullptr;
        error = L"Failed to create SHA-256 hash.";
        return false;
    }

    constexpr UINT kBlock = 65536;
    std::unique_ptr<UCHAR[]> buffer(new UCHAR[kBlock]);
    for (;;) {
        UINT read = 0;
        try {
            read = file.Read(buffer.get(), kBlock);
        } catch (const CFileException&) {
            // A read error part-way through is a failure of this file, not an exception of the scan.
            error.Format(L"Failed to hash '%s'.", path.GetString());
            return false;
        }
        if (read == 0) break;
        if (BCryptHashData(hashHandle, buffer.get(), read, 0) != 0) {
            error.Format(L"Failed to hash '%s'.", path.GetString());
            return false;
        }
    }
    if (BCryptFinishHash(hashHandle, digest.data(), digestLength, 0) != 0) {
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

bool HashAndStoreFile(const CString& fullPath, const CString& repositoryDataFolder, ScanEntry& entry,
                      SnapshotCreateResult& result, CString& error, bool& transient) {
    transient = false;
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
    bool stored = false;
    if (!PutObject(fullPath, repositoryDataFolder, hex, stored, transient, error)) return false;

    WIN32_FILE_ATTRIBUTE_DATA after{};
    if (GetFileAttributesExW(extended, GetFileExInfoStandard, &after) &&
        CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime) != 0) {
        // Changed while it was read; the object already stored stays.
        transient = true;
        return false;
    }
    entry.hash = L"sha256:" + hex;
    ++result.files;
    if (stored) ++result.storedObjects;
    return true;
}

bool ScanRoot(const WatchedRoot& root, const CString& startFolder, const CString& repositoryDataFolder,
              const ScanFilter& filter, bool hashMode, std::vector<PendingFile>& pending, std::vector<ScanEntry>& entries,
              SnapshotCreateResult& result, CString& error, const ProgressCallback& progress) {
    const CString normalizedRepository = NormalizePathForCompare(repositoryDataFolder);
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
                entries.push_back(entry);
                ++result.directories;
                if (root.recursive) stack.push_back(fullPath);
                continue;
            }

            if (!filter.AdmitsFile(entry.relativePath, name)) continue;
            entry.type = L"file";
            entry.size = finder.GetLength();
            if (filter.sizeCapEnabled && entry.size > filter.sizeCapBytes) {
                result.skippedPaths.push_back(FormatString(L"size cap: %s", fullPath.GetString()));
                ++result.skipped;
                continue;
            }
            if (!hashMode) {
                entries.push_back(std::move(entry));
                ++result.files;
                continue;
            }
            bool transient = false;
            if (HashAndStoreFile(fullPath, repositoryDataFolder, entry, result, error, transient)) {
                entries.push_back(std::move(entry));
                if (progress) progress(result.files, 0, L"Hashing source files");
            } else if (transient) {
                pending.push_back(PendingFile{fullPath, std::move(entry)});
            } else {
                return false;
            }
        }
    }
    return true;
}

bool RetryLockedFiles(const CString& repositoryDataFolder, std::vector<PendingFile>& pending,
                      std::vector<ScanEntry>& entries, SnapshotCreateResult& result, CString& error,
                      const ProgressCallback& progress) {
    int retried = 0;
    for (int pass = 0; pass < 6 && !pending.empty(); ++pass) {
        if (pass > 0) Sleep(500);
        std::vector<PendingFile> still;
        for (PendingFile& file : pending) {
            bool transient = false;
            if (HashAndStoreFile(file.fullPath, repositoryDataFolder, file.entry, result, error, transient)) {
                entries.push_back(file.entry);
                ++retried;
                if (progress) progress(retried, 0, L"Retrying locked files");
            } else if (transient) {
                still.push_back(std::move(file));
            } else {
                return false;
            }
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
    }
}
