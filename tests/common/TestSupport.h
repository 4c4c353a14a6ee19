// Small fixture helpers shared by the test programs: a private temporary folder,
// and whole-file reads and writes in bytes.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>

#include "framework/FwString.h"

class TempFolder {
public:
    TempFolder();  // a new empty folder under %TEMP%
    ~TempFolder(); // removes it with everything below
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const CString& Path() const { return m_path; }
    // Path of a relative name below the folder ("a\\b.txt").
    CString operator/(const wchar_t* relative) const;

private:
    CString m_path;
};

// Creates parent folders as needed. Returns false on failure.
bool WriteBytes(const CString& path, const std::string& bytes);
bool ReadBytes(const CString& path, std::string& bytes);
std::string ReadBytesOr(const CString& path, const std::string& fallback = std::string());
bool MakeFolders(const CString& path);
bool PathExists(const CString& path);
void RemoveTree(const CString& path);
// Sets a file's last-write time from a UTC text "YYYY-MM-DDTHH:MM:SSZ".
bool SetLastWriteUtc(const CString& path, const wchar_t* utc);
// Folder of the helper programs built beside the tests (the test program's own folder).
CString ToolsFolder();

// Starts a process (CreateProcessW). A busy machine can refuse a new process for a moment, so a
// refusal is tried again for a while; false, with the last error in *error, when it never starts.
bool StartProcess(const CString& commandLine, STARTUPINFOW& startup, bool inheritHandles, PROCESS_INFORMATION& process,
                  DWORD* error = nullptr);

// Readable CString values in test failure messages (UTF-8).
void PrintTo(const CString& text, std::ostream* os);
