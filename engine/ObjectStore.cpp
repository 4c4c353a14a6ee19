#include "engine/ObjectStore.h"

#include <windows.h>

#include "engine/Paths.h"
#include "engine/Scanner.h"

CString GetObjectPathInDataFolder(const CString& repositoryDataFolder, const CString& hex) {
    return JoinPath(JoinPath(JoinPath(repositoryDataFolder, L"objects"), hex.Left(2)), hex);
}

bool PutObject(const CString& sourcePath, const CString& repositoryDataFolder, const CString& hex, bool& stored,
               bool& transient, CString& error) {
    stored = false;
    transient = false;

    const CString objectsFolder = JoinPath(repositoryDataFolder, L"objects");
    const CString subFolder = JoinPath(objectsFolder, hex.Left(2));
    const CString objectPath = JoinPath(subFolder, hex);
    const CString extendedObject = ToExtendedLengthPath(objectPath);

    // An existing object is never copied again; testing it first keeps a known content at one query.
    if (GetFileAttributesW(extendedObject) != INVALID_FILE_ATTRIBUTES) return true;

    // Most new objects land in a sub-folder made by an earlier one; testing it spares two creation attempts.
    const DWORD subAttributes = GetFileAttributesW(ToExtendedLengthPath(subFolder));
    if (subAttributes == INVALID_FILE_ATTRIBUTES || !(subAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!CreateDirectoryRecursive(objectsFolder, error)) return false;
        if (!CreateDirectoryRecursive(subFolder, error)) return false;
    }

    const CString tempPath = objectPath + L".tmp";
    const CString extendedTemp = ToExtendedLengthPath(tempPath);
    // A read-only leftover of an interrupted write would refuse to be overwritten.
    const DWORD leftover = GetFileAttributesW(extendedTemp);
    if (leftover != INVALID_FILE_ATTRIBUTES && (leftover & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(extendedTemp, leftover & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    if (!CopyFileW(ToExtendedLengthPath(sourcePath), extendedTemp, FALSE)) {
        const DWORD copyError = GetLastError();
        if (copyError == ERROR_SHARING_VIOLATION || copyError == ERROR_LOCK_VIOLATION ||
            copyError == ERROR_FILE_NOT_FOUND || copyError == ERROR_PATH_NOT_FOUND) {
            DeleteFileW(extendedTemp);
            transient = true;
            return false;
        }
        DeleteFileW(extendedTemp);
        error.Format(L"Failed to copy '%s' into object store.", sourcePath.GetString());
        return false;
    }

    // The copy carries the source's attributes; a read-only object would block later copies and compaction.
    const DWORD tempAttributes = GetFileAttributesW(extendedTemp);
    if (tempAttributes != INVALID_FILE_ATTRIBUTES && (tempAttributes & FILE_ATTRIBUTE_READONLY)) {
        if (!SetFileAttributesW(extendedTemp, tempAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            DeleteFileW(extendedTemp);
            error.Format(L"Failed to copy '%s' into object store.", sourcePath.GetString());
            return false;
        }
    }

    // The source may have changed between hashing and copying: only a copy that matches its name goes in.
    CString copyHex;
    CString hashError;
    bool unavailable = false;
    if (!HashFileSha256(tempPath, copyHex, hashError, unavailable)) {
        DeleteFileW(extendedTemp);
        if (unavailable) {
            transient = true;
            return false;
        }
        error = hashError;
        return false;
    }
    if (copyHex.CompareNoCase(hex) != 0) {
        DeleteFileW(extendedTemp);
        transient = true;
        return false;
    }

    if (MoveFileExW(extendedTemp, extendedObject, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        stored = true;
        return true;
    }
    DeleteFileW(extendedTemp);
    if (GetFileAttributesW(extendedObject) != INVALID_FILE_ATTRIBUTES) {
        // Another writer completed the same object first; both hold the same content.
        stored = true;
        return true;
    }
    error.Format(L"Failed to finalize object '%s'.", objectPath.GetString());
    return false;
}
