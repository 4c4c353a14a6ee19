/*
 * Wraps Win32 file handles and directory searches. CFile holds one handle: Open replaces it, the
 * transfer and position calls work on it, and the destructor closes it silently. Open reports
 * failure by its return value, while the constructor and the other operations throw a
 * CFileException built from the last system error. CFileFind reads one entry ahead, so FindFile
 * only starts the search and FindNextFile must be called before the first name is available.
 */
#include "framework/FwFile.h"
#include <algorithm>

CFile::CFile(const wchar_t* path, UINT flags) {
    // Placeholder that Open overwrites with the real error. A failed Open holds no handle, so
    // nothing leaks although the destructor does not run after this throw.
    CFileException error(0, CString(), "");
    if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const wchar_t* path, UINT flags, CFileException* error) {
    // Any file still open is closed first, with errors ignored, so the object can be reused.
    Abort();
    m_path = path ? path : L"";
    DWORD access = GENERIC_READ;
    // The low two bits choose the access; a value without a case here opens for reading.
    switch (flags & 3) {
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default: break;
    }
    DWORD share = 0;
    switch (flags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    // No sharing at all: other opens fail while this handle exists.
    default: share = 0; break;
    }
    DWORD disposition = OPEN_EXISTING;
    // Without modeCreate the file must exist. modeCreate alone empties an existing file; together
    // with modeNoTruncate it keeps the contents and creates the file only when it is absent.
    if (flags & modeCreate) disposition = (flags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags & osWriteThrough) attributes |= FILE_FLAG_WRITE_THROUGH;
    if (flags & osSequentialScan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    // Child processes can inherit the handle unless modeNoInherit is given.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, (flags & modeNoInherit) ? FALSE : TRUE};
    m_hFile = CreateFileW(m_path.GetString(), access, share, &sa, disposition, attributes, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE) {
        if (error) *error = CFileException(GetLastError(), m_path, "Failed to open file.");
        return FALSE;
    }
    return TRUE;
}

void CFile::Close() {
    if (m_hFile != INVALID_HANDLE_VALUE) {
        const BOOL ok = CloseHandle(m_hFile);
        // Cleared before the throw, so the destructor does not close the same handle again.
        m_hFile = INVALID_HANDLE_VALUE;
        if (!ok) Throw("Failed to close file.");
    }
}

void CFile::Abort() {
    if (m_hFile != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hFile);
        m_hFile = INVALID_HANDLE_VALUE;
    }
}

// Reads the last system error, so call it directly after the failed call, before anything else can
// change that value.
void CFile::Throw(const char* what) const { throw CFileException(GetLastError(), m_path, what); }

UINT CFile::Read(void* buffer, UINT count) {
    if (count == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) Throw("Failed to read file.");
    // May be less than count; 0 for a nonzero count means the end of the file.
    return read;
}

void CFile::Write(const void* buffer, UINT count) {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
        DWORD written = 0;
        // A successful call that wrote nothing counts as failure, or the loop would never end.
        // After a partial write of 4 out of 10 bytes, p moves on by 4 and 6 remain.
        if (!WriteFile(m_hFile, p, count, &written, nullptr) || written == 0) Throw("Failed to write file.");
        p += written;
        count -= written;
    }
}

void CFile::Flush() {
    if (m_hFile != INVALID_HANDLE_VALUE && !FlushFileBuffers(m_hFile)) Throw("Failed to flush file.");
}

ULONGLONG CFile::GetLength() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_hFile, &size)) Throw("Failed to get file length.");
    return static_cast<ULONGLONG>(size.QuadPart);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = offset;
    if (!SetFilePointerEx(m_hFile, distance, &position, from)) Throw("Failed to seek in file.");
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    LARGE_INTEGER distance{}, position{};
    // Moving by 0 from the current position changes nothing and reports where the pointer is.
    if (!SetFilePointerEx(m_hFile, distance, &position, FILE_CURRENT)) Throw("Failed to seek in file.");
    return static_cast<ULONGLONG>(position.QuadPart);
}

void CFile::SetLength(ULONGLONG length) {
    // SetEndOfFile cuts or extends at the file pointer, so the seek must come first. The position
    // stays at the new end.
    Seek(static_cast<LONGLONG>(length), begin);
    if (!SetEndOfFile(m_hFile)) Throw("Failed to set file length.");
}

BOOL CFileFind::FindFile(const wchar_t* pattern) {
    Close();
    const CString text(pattern ? pattern : L"*.*");
    const int slash = (std::max)(text.ReverseFind(L'\\'), text.ReverseFind(L'/'));
    // The search results carry names without a folder, so it is kept for GetFilePath: "C:\a\*.txt"
    // gives "C:\a".
    m_root = slash >= 0 ? text.Left(slash) : CString();
    m_find = FindFirstFileW(text.GetString(), &m_next);
    if (m_find == INVALID_HANDLE_VALUE) {
        m_error = GetLastError();
        return FALSE;
    }
    m_haveNext = true;
    return TRUE;
}

// Makes the entry read ahead current and fetches the one after it. The result tells whether
// another follows, so with three files the calls return TRUE, TRUE, FALSE and the third file is
// current after the FALSE. Callers must handle the entry before they stop.
BOOL CFileFind::FindNextFile() {
    if (!m_haveNext) return FALSE;
    m_current = m_next;
    m_haveCurrent = true;
    m_haveNext = false;
    if (::FindNextFileW(m_find, &m_next)) {
        m_haveNext = true;
        return TRUE;
    }
    const DWORD error = GetLastError();
    // Running out of entries is the normal end and leaves no error.
    m_error = error == ERROR_NO_MORE_FILES ? 0 : error;
    return FALSE;
}

void CFileFind::Close() {
    if (m_find != INVALID_HANDLE_VALUE) {
        FindClose(m_find);
        m_find = INVALID_HANDLE_VALUE;
    }
    m_haveCurrent = m_haveNext = false;
    m_error = 0;
}

CString CFileFind::GetFilePath() const {
    if (m_root.IsEmpty()) return GetFileName();
    CString path = m_root;
    // A root such as "C:" gets its separator back here, giving "C:\name".
    if (path[path.GetLength() - 1] != L'\\' && path[path.GetLength() - 1] != L'/') path += L'\\';
    return path + GetFileName();
}

BOOL CFileFind::IsDots() const {
    // Only the directory entries "." and ".." count; a loop into subfolders must skip them or it
    // would revisit the same folder or its parent.
    if (!IsDirectory()) return FALSE;
    const wchar_t* n = m_current.cFileName;
    return (n[0] == L'.' && n[1] == 0) || (n[0] == L'.' && n[1] == L'.' && n[2] == 0);
}
