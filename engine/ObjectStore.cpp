#include "engine/ObjectStore.h"

#include <vector>

#include "engine/ContentHash.h"
#include "engine/Paths.h"
#include "engine/WindowsError.h"

namespace {

struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    ~Handle() { Close(); }
    void Close() {
        if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
        value = INVALID_HANDLE_VALUE;
    }
};

// A temporary object file in the staging folder, written while its content is read. Each
// thread has its own name, so the scan's workers never share one; a leftover of an earlier
// run under that name is simply written over.
class StagedObject {
public:
    ~StagedObject() { Discard(); }

    bool Create(const CString& dataFolder, const CString& sourcePath, CString& error) {
        const CString staging = GetStagingFolder(dataFolder);
        DWORD createError = 0;
        m_path = JoinPath(staging, FormatString(L"%lu-%lu.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                                                static_cast<unsigned long>(GetCurrentThreadId())));
        const CString extended = ToExtendedLengthPath(m_path);
        for (int attempt = 0; attempt < 3; ++attempt) {
            // DELETE access: the file is renamed, or deleted, through this handle.
            m_file.value = CreateFileW(extended, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (m_file.value != INVALID_HANDLE_VALUE) {
                if (GetLastError() == ERROR_ALREADY_EXISTS) ClearReadOnly();
                return true;
            }
            createError = GetLastError();
            if (createError == ERROR_PATH_NOT_FOUND) {
                if (!CreateDirectoryRecursive(staging, error)) return false;
                continue;
            }
            // A read-only leftover of an interrupted write refuses to be replaced.
            const DWORD attributes = GetFileAttributesW(extended);
            if (createError == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_READONLY) &&
                SetFileAttributesW(extended, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
                continue;
            break;
        }
        error = WithWindowsErrorText(FormatString(L"Failed to copy '%s' into object store.", sourcePath.GetString()),
                                     createError);
        return false;
    }

    // A leftover that could be opened although it is read-only (an administrator may) would give
    // the object its attribute, and a read-only object blocks later writes and compaction.
    void ClearReadOnly() {
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(m_file.value, FileBasicInfo, &basic, sizeof basic) ||
            !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
            return;
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(m_file.value, FileBasicInfo, &basic, sizeof basic);
    }

    // False with the system's error left for GetLastError (a full disk, for one).
    bool Write(const void* bytes, DWORD length) {
        const char* at = static_cast<const char*>(bytes);
        while (length > 0) {
            DWORD wrote = 0;
            if (!WriteFile(m_file.value, at, length, &wrote, nullptr)) return false;
            if (wrote == 0) {
                SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            at += wrote;
            length -= wrote;
        }
        return true;
    }

    // Renames the file to objectPath. Through the open handle where the system allows it: one
    // request, where a move by name costs several (under Wine each of them lists the target
    // folder when the name is not there yet). ERROR_ALREADY_EXISTS when the name is taken and
    // replace is not set.
    DWORD Rename(const CString& objectPath, bool replace) {
        const CString target = ToExtendedLengthPath(objectPath);
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + (target.GetLength() + 1) * sizeof(wchar_t), 0);
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->ReplaceIfExists = replace ? TRUE : FALSE;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD>(target.GetLength() * sizeof(wchar_t));
        memcpy(info->FileName, target.GetString(), (target.GetLength() + 1) * sizeof(wchar_t));
        if (SetFileInformationByHandle(m_file.value, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
            m_file.Close();
            m_path.Empty();
            return ERROR_SUCCESS;
        }
        const DWORD renameError = GetLastError();
        if (renameError == ERROR_ALREADY_EXISTS || renameError == ERROR_FILE_EXISTS ||
            renameError == ERROR_PATH_NOT_FOUND)
            return renameError == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : renameError;
        // A system without the rename by handle: close the file and move it by name.
        m_file.Close();
        if (MoveFileExW(ToExtendedLengthPath(m_path), target, replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
            m_path.Empty();
            return ERROR_SUCCESS;
        }
        const DWORD moveError = GetLastError();
        return moveError == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : moveError;
    }

    void Discard() {
        if (m_path.IsEmpty()) return;
        if (m_file.value != INVALID_HANDLE_VALUE) {
            FILE_DISPOSITION_INFO disposition{};
            disposition.DeleteFile = TRUE;
            const bool marked =
                SetFileInformationByHandle(m_file.value, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
            m_file.Close();
            if (marked) {
                m_path.Empty();
                return;
            }
        }
        DeleteFileW(ToExtendedLengthPath(m_path));
        m_path.Empty();
    }

private:
    Handle m_file;
    CString m_path;
};

// Reads the whole file once through the thread's buffer, hashing every block and, with a staged
// object, writing the same block there.
bool ReadAndHash(const CString& sourcePath, StagedObject* staged, FileContent& content, bool& transient,
                 CString& error) {
    transient = false;
    content = FileContent();
    Handle file;
    file.value = CreateFileW(ToExtendedLengthPath(sourcePath), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.value == INVALID_HANDLE_VALUE) {
        transient = true;  // locked or gone: the scan retries it
        return false;
    }
    Sha256Hash hash;
    if (!hash.Begin(error)) return false;
    unsigned char* const buffer = Sha256Hash::Buffer();
    for (;;) {
        DWORD read = 0;
        // A read error part-way through is a failure of this file, not an exception of the scan.
        if (!ReadFile(file.value, buffer, Sha256Hash::kBlockSize, &read, nullptr)) {
            const DWORD code = GetLastError();
            error = WithWindowsErrorText(FormatString(L"Failed to hash '%s'.", sourcePath.GetString()), code);
            return false;
        }
        if (!hash.Add(buffer, read)) {
            error.Format(L"Failed to hash '%s'.", sourcePath.GetString());
            return false;
        }
        if (read == 0) break;
        content.bytes += read;
        if (staged && !staged->Write(buffer, read)) {
            const DWORD code = GetLastError();
            error = WithWindowsErrorText(FormatString(L"Failed to copy '%s' into object store.", sourcePath.GetString()),
                                         code);
            return false;
        }
    }
    if (!hash.Finish(content.hex)) {
        error.Format(L"Failed to finish hash for '%s'.", sourcePath.GetString());
        return false;
    }
    return true;
}

enum class ObjectState { Sound, Missing, WrongSize };

// A look-up of a name that is there is cheap; only a miss costs a listing of the folder under Wine.
ObjectState InspectObject(const CString& objectPath, uint64_t size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ToExtendedLengthPath(objectPath), GetFileExInfoStandard, &data)) return ObjectState::Missing;
    const uint64_t length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return length == size ? ObjectState::Sound : ObjectState::WrongSize;
}

// Puts a staged content under its object name: an object of that name with the content's size
// stays as it is, one of another size is replaced.
bool CommitStaged(StagedObject& staged, const CString& dataFolder, const FileContent& content, StoreOutcome& outcome,
                  CString& error) {
    const CString objectPath = GetObjectPathInDataFolder(dataFolder, content.hex);
    bool replace = false;
    DWORD result = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 4; ++attempt) {
        result = staged.Rename(objectPath, replace);
        if (result == ERROR_SUCCESS) {
            outcome.stored = true;
            outcome.replaced = replace;
            return true;
        }
        if (result == ERROR_PATH_NOT_FOUND) {
            // The first object of its sub-folder.
            if (!CreateDirectoryRecursive(GetParentPath(objectPath), error)) return false;
            continue;
        }
        if (result == ERROR_ALREADY_EXISTS && !replace) {
            const ObjectState state = InspectObject(objectPath, content.bytes);
            if (state == ObjectState::Sound) {
                staged.Discard();
                return true;
            }
            // Damaged (or gone again at once): written over with the content just read.
            replace = state == ObjectState::WrongSize;
            continue;
        }
        break;
    }
    error = WithWindowsErrorText(FormatString(L"Failed to finalize object '%s'.", objectPath.GetString()), result);
    return false;
}

bool StoreRead(const CString& sourcePath, const CString& dataFolder, const CString* expectedHex, FileContent& content,
               StoreOutcome& outcome, bool& transient, CString& error) {
    StagedObject staged;
    if (!staged.Create(dataFolder, sourcePath, error)) return false;
    if (!ReadAndHash(sourcePath, &staged, content, transient, error)) return false;
    if (expectedHex && content.hex.CompareNoCase(*expectedHex) != 0) {
        // Not the content that was hashed before: the file changed in between.
        transient = true;
        return false;
    }
    return CommitStaged(staged, dataFolder, content, outcome, error);
}

}  // namespace

CString GetObjectPathInDataFolder(const CString& repositoryDataFolder, const CString& hex) {
    return JoinPath(JoinPath(JoinPath(repositoryDataFolder, L"objects"), hex.Left(2)), hex);
}

CString GetStagingFolder(const CString& repositoryDataFolder) { return JoinPath(repositoryDataFolder, L"staging"); }

bool StoreFileContent(const CString& sourcePath, const CString& repositoryDataFolder, bool writeObject,
                      FileContent& content, StoreOutcome& outcome, bool& transient, CString& error) {
    outcome = StoreOutcome();
    transient = false;
    if (writeObject) return StoreRead(sourcePath, repositoryDataFolder, nullptr, content, outcome, transient, error);

    if (!ReadAndHash(sourcePath, nullptr, content, transient, error)) return false;
    const ObjectState state = InspectObject(GetObjectPathInDataFolder(repositoryDataFolder, content.hex), content.bytes);
    if (state == ObjectState::Sound) return true;
    const CString hex = content.hex;
    return StoreRead(sourcePath, repositoryDataFolder, &hex, content, outcome, transient, error);
}

bool PutObject(const CString& sourcePath, const CString& repositoryDataFolder, const CString& hex, bool& stored,
               bool& transient, CString& error) {
    stored = false;
    transient = false;
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (!GetFileAttributesExW(ToExtendedLengthPath(sourcePath), GetFileExInfoStandard, &source)) {
        transient = true;
        return false;
    }
    const uint64_t size = (static_cast<uint64_t>(source.nFileSizeHigh) << 32) | source.nFileSizeLow;
    if (InspectObject(GetObjectPathInDataFolder(repositoryDataFolder, hex), size) == ObjectState::Sound) return true;
    FileContent content;
    StoreOutcome outcome;
    if (!StoreRead(sourcePath, repositoryDataFolder, &hex, content, outcome, transient, error)) return false;
    stored = true;
    return true;
}
