// CFile: a Win32 file handle with open modes, share modes and typed I/O errors.
// CFileFind: folder enumeration where the last found item stays readable.
#pragma once

#include <windows.h>

#include <stdexcept>

#include "framework/FwString.h"

// The one error type of file I/O: the operation, the file and the Win32 error code.
class CFileException : public std::runtime_error {
public:
    CFileException(DWORD osError, const CString& fileName, const char* what)
        : std::runtime_error(what), m_lOsError(osError), m_strFileName(fileName) {}
    DWORD m_lOsError;
    CString m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,  // accepted and ignored: files are always binary
        typeBinary = 0x8000,
        osWriteThrough = 0x10000,
        osSequentialScan = 0x20000,
    };
    enum SeekPosition { begin = FILE_BEGIN, current = FILE_CURRENT, end = FILE_END };

    CFile() = default;
    // Throws CFileException when the file cannot be opened.
    CFile(const wchar_t* path, UINT flags);
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Returns FALSE (and fills 'error' when given) instead of throwing.
    BOOL Open(const wchar_t* path, UINT flags, CFileException* error = nullptr);
    void Close();
    void Abort();  // closes without throwing
    bool IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

    // Read returns the bytes read, 0 at the end; errors throw.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Flush();
    ULONGLONG GetLength() const;
    ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG GetPosition() const;
    void SetLength(ULONGLONG length);
    const CString& GetFilePath() const { return m_path; }

    HANDLE m_hFile = INVALID_HANDLE_VALUE;

private:
    [[noreturn]] void Throw(const char* what) const;
    CString m_path;
};

class CFileFind {
public:
    CFileFind() = default;
    ~CFileFind() { Close(); }
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    // Starts a search; FALSE when nothing matches or the folder cannot be read
    // (GetFindError then tells which: ERROR_FILE_NOT_FOUND for no match).
    BOOL FindFile(const wchar_t* pattern = L"*.*");
    // Moves to the next item. FALSE means the item it moved to is the last one
    // (it is still readable) or that nothing was found at all.
    BOOL FindNextFile();
    void Close();

    // 0 when the search ended normally (no more files); otherwise the Win32 error
    // that stopped the enumeration early.
    DWORD GetFindError() const { return m_error; }

    CString GetFileName() const { return CString(m_current.cFileName); }
    CString GetFilePath() const;
    CString GetRoot() const { return m_root; }
    ULONGLONG GetLength() const {
        return (static_cast<ULONGLONG>(m_current.nFileSizeHigh) << 32) | m_current.nFileSizeLow;
    }
    BOOL GetLastWriteTime(FILETIME& time) const {
        time = m_current.ftLastWriteTime;
        return m_haveCurrent;
    }
    DWORD GetAttributes() const { return m_current.dwFileAttributes; }
    BOOL MatchesMask(DWORD mask) const { return (m_current.dwFileAttributes & mask) != 0; }
    BOOL IsDots() const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReparsePoint() const { return MatchesMask(FILE_ATTRIBUTE_REPARSE_POINT); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsSystem() const { return MatchesMask(FILE_ATTRIBUTE_SYSTEM); }

private:
    HANDLE m_find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_current{};
    WIN32_FIND_DATAW m_next{};
    bool m_haveCurrent = false;
    bool m_haveNext = false;
    DWORD m_error = 0;
    CString m_root;
};
