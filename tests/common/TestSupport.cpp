/*
 * Gives the tests throwaway folders and plain file access on top of the Win32 calls. TempFolder
 * creates a uniquely named folder and hands it to RemoveTree when it is destroyed, so files
 * written below it last as long as the object. Writing creates missing parent folders through
 * MakeFolders first. Failures come back as false or a fallback value and not as exceptions, while
 * RemoveTree reports nothing, so callers have to check results themselves.
 */
#include "tests/common/TestSupport.h"

#include "framework/FwWnd.h"

#include <atomic>
#include <cstdio>

namespace {
// Shared by the TempFolder objects of one process; being atomic, it gives two threads different
// numbers.
std::atomic<unsigned> g_counter{0};
}

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    CString base(temp);
    if (!base.IsEmpty() && base[base.GetLength() - 1] != L'\\') base += L'\\';
    // Only a name already taken leads to another round, and the counter makes the next name
    // different. On other errors, such as a missing parent, MakeFolders tries to build the whole
    // path and the loop ends with that name.
    for (;;) {
        CString candidate;
        candidate.Format(L"%stervane-test-%lu-%u-%lu", base.GetString(), GetCurrentProcessId(), g_counter++, GetTickCount());
        if (CreateDirectoryW(candidate, nullptr)) {
            m_path = candidate;
            break;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            m_path = candidate;
            MakeFolders(candidate);
            break;
        }
    }
}

TempFolder::~TempFolder() { RemoveTree(m_path); }

CString TempFolder::operator/(const wchar_t* relative) const { return m_path + L"\\" + relative; }

// Works upwards by recursion until it meets something that exists, then creates the levels on the
// way back. An existing folder counts as success, an existing file of that name as failure.
bool MakeFolders(const CString& path) {
    if (path.IsEmpty()) return false;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const int slash = path.ReverseFind(L'\\');
    if (slash > 0) MakeFolders(path.Left(slash));
    // The folder may have been created by someone else since the check above, which is as good as
    // creating it here.
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteBytes(const CString& path, const std::string& bytes) {
    const int slash = path.ReverseFind(L'\\');
    if (slash > 0) MakeFolders(path.Left(slash));
    HANDLE h = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty content skips WriteFile; written stays 0 and equals the size, so an empty file counts
    // as success.
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// The output is cleared first, so a file that cannot be opened leaves it empty. After a read error
// it holds what was read until then, along with a false result.
bool ReadBytes(const CString& path, std::string& bytes) {
    bytes.clear();
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD read = 0;
    bool ok = true;
    for (;;) {
        if (!ReadFile(h, buffer, sizeof buffer, &read, nullptr)) {
            ok = false;
            break;
        }
        // A successful read of 0 bytes is how ReadFile reports the end of a file.
        if (read == 0) break;
        bytes.append(buffer, read);
    }
    CloseHandle(h);
    return ok;
}

// A partly read file gives the fallback too, not the part. With the default fallback, an
// unreadable file and an empty one look the same.
std::string ReadBytesOr(const CString& path, const std::string& fallback) {
    std::string bytes;
    return ReadBytes(path, bytes) ? bytes : fallback;
}

bool PathExists(const CString& path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const CString& given) {
    if (given.IsEmpty()) return;
    // The extended-length form reaches names that end in a dot or a blank, and long paths.
    const bool drivePath = given.GetLength() >= 3 && given[1] == L':' && given[2] == L'\\';
    // Recursive calls pass paths that already carry the prefix; their second character is a
    // backslash and not a colon, so it is not added twice.
    const CString path = drivePath ? L"\\\\?\\" + given : given;
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A read-only file cannot be deleted, so its attributes are reset first.
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path);
        return;
    }
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(path + L"\\*", &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const CString name(data.cFileName);
            if (name == L"." || name == L"..") continue;
            RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &data));
        // The search handle keeps the folder in use and must be closed before RemoveDirectoryW can
        // remove it.
        FindClose(find);
    }
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path);
}

bool SetLastWriteUtc(const CString& path, const wchar_t* utc) {
    SYSTEMTIME st{};
    unsigned y, mo, d, h, mi, s;
    if (swscanf(utc, L"%u-%u-%uT%u:%u:%uZ", &y, &mo, &d, &h, &mi, &s) != 6) return false;
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    FILETIME ft;
    // Rejects dates that do not exist, such as month 13, before the file is opened.
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so the time of a folder
    // can be set as well.
    HANDLE handle = CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = SetFileTime(handle, nullptr, nullptr, &ft);
    CloseHandle(handle);
    return ok != 0;
}

CString ToolsFolder() {
    return AfxGetModuleFolder();
}

bool StartProcess(const CString& commandLine, STARTUPINFOW& startup, bool inheritHandles, PROCESS_INFORMATION& process,
                  DWORD* error) {
    DWORD last = 0;
    // Up to 20 attempts with half a second between them, so a command that cannot start at all
    // takes about 9.5 seconds to fail. The kind of error makes no difference to the retries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) Sleep(500);
        // Copied anew for each attempt, so a retry does not start from a buffer the previous call
        // changed.
        std::wstring line(commandLine.GetString());  // CreateProcessW may write into it
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, 0, nullptr, nullptr,
                           &startup, &process))
            return true;
        last = GetLastError();
    }
    if (error) *error = last;
    return false;
}

void PrintTo(const CString& text, std::ostream* os) {
    std::string out;
    // The first call just measures. The length leaves out the terminating null, so none ends up in
    // the output; an empty text measures 0 and prints as a pair of quotes.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
        out.resize(static_cast<size_t>(needed));
        WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), out.data(), needed, nullptr, nullptr);
    }
    *os << '"' << out << '"';
}
