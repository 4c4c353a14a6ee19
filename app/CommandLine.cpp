#include "app/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "app/JobResults.h"
#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/Paths.h"
#include "engine/PlanCatalog.h"

namespace {

// Used under HKEY_CURRENT_USER, so the entry concerns only the current user's sign-in and can be
// written without administrator rights.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool IsOneOf(const CString& argument, std::initializer_list<const wchar_t*> switches) {
    for (const wchar_t* s : switches)
        if (argument.CompareNoCase(s) == 0) return true;
    return false;
}

bool EndsWithNoCase(const CString& text, const wchar_t* suffix) {
    const int n = static_cast<int>(wcslen(suffix));
    return text.GetLength() >= n && text.Right(n).CompareNoCase(suffix) == 0;
}

}  // namespace

bool IsSilentSwitch(const CString& argument) { return IsOneOf(argument, {L"/silent", L"-silent", L"--silent"}); }

bool IsTrayStartSwitch(const CString& argument) {
    return IsOneOf(argument, {L"/startintray", L"-startintray", L"--startintray", L"/startup", L"-startup", L"--startup"});
}

// False is kept for a line that cannot be split and for a command without its operand. An unknown
// command gives true, with kind None and the word in unrecognized. For example, app.exe /silent
// /snapshot D:\a.zbd.json before update leaves five arguments and gives Snapshot, the path, and
// the label "before update".
bool ParseCommandLine(const CString& commandLine, bool barePathOpens, CommandLineAction& action) {
    action = CommandLineAction();
    int argc = 0;
    // The line has to start with the program's name, as the system's own command line does,
    // because the first argument is never examined as a command.
    LPWSTR* argv = ::CommandLineToArgvW(commandLine, &argc);
    if (!argv) return false;
    std::vector<CString> args;
    for (int i = 0; i < argc; ++i) {
        // These two kinds of switch are dropped wherever they stand, so "/silent /open x" and
        // "/open x /silent" parse alike. They are read elsewhere and must not end up in a label.
        if (i > 0 && (IsSilentSwitch(argv[i]) || IsTrayStartSwitch(argv[i]))) continue;
        // The strings are copied because the single LocalFree below releases the array together
        // with its texts.
        args.emplace_back(argv[i]);
    }
    ::LocalFree(argv);
    if (args.size() < 2) return true;

    const CString& first = args[1];
    const size_t n = args.size();
    // Joins the remaining arguments with one space each, so a label needs no quotes; runs of
    // spaces between unquoted words are not kept.
    auto takeLabel = [&](size_t from) {
        for (size_t i = from; i < n; ++i) {
            if (!action.label.IsEmpty()) action.label += L' ';
            action.label += args[i];
        }
    };
    if (IsOneOf(first, {L"/snapshot", L"-snapshot", L"/take-snapshot", L"-take-snapshot"}) ||
        IsOneOf(first, {L"/quicksnapshot", L"-quicksnapshot"})) {
        if (n <= 2) return false;
        action.kind = IsOneOf(first, {L"/quicksnapshot", L"-quicksnapshot"}) ? CommandLineActionKind::QuickSnapshot
                                                                             : CommandLineActionKind::Snapshot;
        action.argument = args[2];
        takeLabel(3);
        return true;
    }
    if (IsOneOf(first, {L"/listplans", L"-listplans", L"--listplans"})) {
        action.kind = CommandLineActionKind::ListPlans;
        return true;
    }
    if (IsOneOf(first, {L"/open", L"-open"})) {
        if (n <= 2) return false;
        action.kind = CommandLineActionKind::Open;
        action.argument = args[2];
        return true;
    }
    // A path counts as a command only when it stands alone and has the definition file's ending,
    // as when a file is opened from the desktop. With anything after it, the path is reported as
    // unrecognized.
    if (barePathOpens && n == 2 && EndsWithNoCase(first, L".zbd.json")) {
        action.kind = CommandLineActionKind::Open;
        action.argument = first;
        return true;
    }
    action.unrecognized = first;
    return true;
}

bool IsListPlansCommand(const CString& commandLine) {
    CommandLineAction action;
    return ParseCommandLine(commandLine, false, action) && action.kind == CommandLineActionKind::ListPlans;
}

// A program with a window usually has no standard output of its own, so the attached console is
// opened by name. Without a console either, the text is dropped silently.
void WriteConsoleLine(const CString& text) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    bool opened = false;
    if (out == INVALID_HANDLE_VALUE || !out) {
        out = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        if (out == INVALID_HANDLE_VALUE) return;
        opened = true;
    }
    const CString line = text + L"\r\n";
    // WriteConsoleW works only on a real console. Output redirected to a file or a pipe takes the
    // other branch and is written as bytes in the thread's ANSI code page.
    if (::GetFileType(out) == FILE_TYPE_CHAR) {
        DWORD written = 0;
        ::WriteConsoleW(out, line.GetString(), static_cast<DWORD>(line.GetLength()), &written, nullptr);
    } else {
        // The first call only measures. The explicit length keeps the terminating zero out of the
        // count, so none is written to the file.
        const int bytes = ::WideCharToMultiByte(CP_THREAD_ACP, 0, line.GetString(), line.GetLength(), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            std::string ansi(static_cast<size_t>(bytes), '\0');
            ::WideCharToMultiByte(CP_THREAD_ACP, 0, line.GetString(), line.GetLength(), ansi.data(), bytes, nullptr, nullptr);
            DWORD written = 0;
            ::WriteFile(out, ansi.data(), static_cast<DWORD>(bytes), &written, nullptr);
        }
    }
    // Only a handle opened here is closed; the standard handle belongs to the process and is
    // needed for the next line.
    if (opened) ::CloseHandle(out);
}

int ListPlansToConsole() {
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    // The list is read from disk into a catalog of its own, so it does not depend on the
    // application's catalog being loaded. The return value serves as the exit code, and an empty
    // catalog counts as success.
    PlanCatalog catalog;
    CString error;
    if (!catalog.Load(error)) {
        catalog.entries.clear();
        WriteConsoleLine(FormatString(L"Failed to load plans: %s", error.GetString()));
        return 1;
    }
    if (catalog.entries.empty()) {
        WriteConsoleLine(L"No Tervane plans are cataloged.");
        return 0;
    }
    WriteConsoleLine(L"PlanName\tDisplayName\tDefinitionPath");
    for (const PlanCatalogEntry& entry : catalog.entries) {
        CString path = entry.definitionPath;
        path.Trim();
        // The first column is the name of the folder that holds the definition, so
        // D:\Plans\Photos\plan.zbd.json is listed as Photos. The path is trimmed for this column
        // only; the last one prints it as stored.
        WriteConsoleLine(FormatString(L"%s\t%s\t%s", GetLeafName(GetParentPath(path)).GetString(), entry.name.GetString(),
                                      entry.definitionPath.GetString()));
    }
    return 0;
}

// The quotes keep a path with spaces together as one argument. IsRunKeyCurrent compares against
// this text, so a change here makes existing entries count as outdated and be rewritten.
CString BuildRunKeyValue() {
    return FormatString(L"\"%s\" /startintray", AfxGetModuleFilePath().GetString());
}

bool IsRunKeyCurrent() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // The query may fill 8190 bytes, which is 4095 characters, while the buffer has 4096 zeroed
    // ones. The last stays zero, so the text ends properly even if the registry value was stored
    // without a terminator.
    std::vector<wchar_t> buffer(8190 / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0;
    DWORD size = 8190;
    const LONG rc = ::RegQueryValueExW(key, L"Tervane", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    ::RegCloseKey(key);
    // A longer value makes the query fail, which also counts as not current and leads to a
    // rewrite.
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    CString value(buffer.data());
    CString expected = BuildRunKeyValue();
    return value.Trim().CompareNoCase(expected.Trim()) == 0;
}

bool CZelborinApp::SyncRunKey() {
    // An entry that already matches is left unwritten. A missing entry, or one with another path,
    // falls through and is written anew.
    if (startWithWindows && IsRunKeyCurrent()) return true;
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    bool ok;
    if (startWithWindows) {
        const CString value = BuildRunKeyValue();
        // The size is in bytes and includes the terminating zero, as REG_SZ values require.
        ok = ::RegSetValueExW(key, L"Tervane", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                              static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    } else {
        const LONG rc = ::RegDeleteValueW(key, L"Tervane");
        // An entry that does not exist is already in the wanted state, so switching the option off
        // twice succeeds.
        ok = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    }
    ::RegCloseKey(key);
    return ok;
}

namespace {

// The forwarding process's side of a silent snapshot request: a message-only window that the
// running instance posts the job's outcome to.
class ForwardReplyWindow {
public:
    // A window can be destroyed only by the thread that created it, so an object must be created,
    // waited on and destroyed in one thread.
    ~ForwardReplyWindow() {
        if (m_window) ::DestroyWindow(m_window);
    }

    bool Create() {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ForwardReplyWindow::Proc;
        wc.hInstance = instance;
        wc.lpszClassName = L"TervaneForwardReply";
        ::RegisterClassW(&wc);  // fails harmlessly when it is registered already
        // The object's address goes along as the creation parameter and is kept by the window, so
        // the object must stay in place while the window exists.
        m_window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
        return m_window != nullptr;
    }
    HWND Handle() const { return m_window; }

    // The outcome the instance posted, or 1 when it gave none: its window went away, or no answer
    // came within the time a long snapshot may take.
    int Wait(HWND instance) {
        const DWORD started = ::GetTickCount();
        constexpr DWORD kLongest = 60u * 60u * 1000u;
        while (!m_answered) {
            // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000100 it gives 0x200, or 512 ms. The wait below returns after 250 ms at the
            // latest, so a vanished instance is noticed soon. An answer already dispatched wins,
            // because the loop's own condition is tested first.
            if (!::IsWindow(instance) || ::GetTickCount() - started >= kLongest) return 1;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 250, QS_ALLINPUT);
            MSG msg;
            // The posted outcome reaches Proc only through this dispatching; without it m_answered
            // would never be set.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        return m_outcome;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Stores the object's address at creation and then falls through to the default handling,
        // whose result lets the creation go on.
        if (message == WM_NCCREATE) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        } else if (message == g_forwardedOutcomeMessage && message != 0) {
            if (auto* self = reinterpret_cast<ForwardReplyWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
                // Only the exit codes 0, 1 and 2 are passed on; any other value, such as 7,
                // becomes 1. The test for zero in the condition above keeps WM_NULL from being
                // taken for an answer if the message could not be registered.
                self->m_outcome = wParam <= 2 ? static_cast<int>(wParam) : 1;
                self->m_answered = true;
            }
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    bool m_answered = false;
    // Failure is assumed until an answer says otherwise.
    int m_outcome = 1;
};

bool IsSnapshotKind(CommandLineActionKind kind) {
    return kind == CommandLineActionKind::Snapshot || kind == CommandLineActionKind::QuickSnapshot;
}

}  // namespace

// Registered by name, so that the forwarding process and the running instance get the same message
// number.
const UINT g_forwardedOutcomeMessage = ::RegisterWindowMessageW(L"Tervane.ForwardedSnapshotOutcome");

bool CZelborinApp::ForwardToRunningInstance(const CString& line) {
    forwardRefused = false;
    HWND target = nullptr;
    for (int attempt = 0; attempt < 10 && !target; ++attempt) {
        target = ::FindWindowW(kMainFrameClassName, nullptr);
        if (!target) ::Sleep(100);
    }
    if (!target) return false;
    CommandLineAction action;
    ParseCommandLine(line, true, action);
    // A script's silent snapshot must learn the outcome, not only that the request arrived: the
    // request carries a window of ours (WM_COPYDATA's wParam, 0 for every other command line)
    // and we wait for the instance to post the outcome to it.
    ForwardReplyWindow reply;
    const bool awaitOutcome = silentStart && IsSnapshotKind(action.kind);
    const bool canReply = awaitOutcome && reply.Create();
    COPYDATASTRUCT data = {};
    data.dwData = kCommandLineCopyTag;
    data.cbData = static_cast<DWORD>((line.GetLength() + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(line.GetString());
    DWORD_PTR answer = 0;
    // A command line that never reached the running instance is a failure a script must see,
    // even though the instance itself was found.
    if (!::SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(canReply ? reply.Handle() : nullptr),
                               reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 3000, &answer)) {
        // A window that went away meanwhile was that of an instance that has ended: none found.
        if (!::IsWindow(target)) return false;
        exitCode = 1;
        return true;
    }
    // The instance answers at once; FALSE means it is ending and takes no more work: this start
    // tries again, and becomes the instance once the ending one has gone.
    if (answer == FALSE) {
        forwardRefused = true;
        return false;
    }
    if (!IsSnapshotKind(action.kind))
        ::SendMessageTimeoutW(target, g_activateExistingInstanceMessage, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer);
    // Without a window of our own no answer can come: the outcome is unknown.
    if (awaitOutcome) exitCode = canReply ? reply.Wait(target) : 1;
    return true;
}

bool CZelborinApp::AcceptForwardedCommandLine(const CString& line, HWND replyWindow) {
    if (m_forwardingClosed) return false;
    pendingForwarded.push_back(ForwardedCommandLine{line, replyWindow});
    // Until start-up has run its own command line the frame is not ready to take jobs; the
    // request waits in the list, and start-up runs it.
    if (m_startupDone && m_pMainWnd && m_pMainWnd->IsWindow())
        ::PostMessageW(m_pMainWnd->m_hWnd, WM_RUN_FORWARDED, 0, 0);
    return true;
}

void CZelborinApp::RunPendingForwarded() {
    // A message box of one command line runs a message loop, which may come here again: the
    // outer call goes on with the rest.
    if (!m_startupDone || m_runningPending) return;
    m_runningPending = true;
    while (!pendingForwarded.empty()) {
        const ForwardedCommandLine next = pendingForwarded.front();
        pendingForwarded.pop_front();
        RunForwardedCommandLine(next.line, next.reply);
    }
    m_runningPending = false;
}

void CZelborinApp::CloseForwarding() {
    m_forwardingClosed = true;
    // Accepted, never run: their senders must not wait for ever.
    for (const ForwardedCommandLine& request : pendingForwarded)
        if (request.reply && ::IsWindow(request.reply)) ::PostMessageW(request.reply, g_forwardedOutcomeMessage, 1, 0);
    pendingForwarded.clear();
}

void CZelborinApp::RunForwardedCommandLine(const CString& line, HWND replyWindow) {
    if (IsExitPending()) {
        LogActivity(LogLevel::Warning, L"Exit is pending - the forwarded command line was not run.");
        if (replyWindow && ::IsWindow(replyWindow)) ::PostMessageW(replyWindow, g_forwardedOutcomeMessage, 1, 0);
        return;
    }
    const int ownExitCode = exitCode;
    const size_t waitingBefore = forwardedSnapshotReplies.size();
    m_runningForwarded = true;
    m_forwardReply = replyWindow && ::IsWindow(replyWindow) ? replyWindow : nullptr;
    exitCode = 0;
    const bool ok = RunCommandLineAction(line, true);
    const int outcome = exitCode != 0 ? exitCode : ok ? 0 : 1;
    exitCode = ownExitCode;
    m_runningForwarded = false;
    const bool jobQueued = forwardedSnapshotReplies.size() > waitingBefore;
    // Refused or failed before any job started (an ignored request among them): answered now.
    if (m_forwardReply && !jobQueued)
        ::PostMessageW(m_forwardReply, g_forwardedOutcomeMessage, static_cast<WPARAM>(outcome), 0);
    m_forwardReply = nullptr;
}

// An empty plan id answers all the waiting windows. Each entry is erased once handled, even if its
// window has gone, so nobody is answered twice.
void CZelborinApp::AnswerForwardedSnapshots(const CString& planId, int code) {
    for (auto it = forwardedSnapshotReplies.begin(); it != forwardedSnapshotReplies.end();) {
        if (!planId.IsEmpty() && it->first != planId) {
            ++it;
            continue;
        }
        if (::IsWindow(it->second)) ::PostMessageW(it->second, g_forwardedOutcomeMessage, static_cast<WPARAM>(code), 0);
        it = forwardedSnapshotReplies.erase(it);
    }
}

bool CZelborinApp::RunCommandLineAction(const CString& line, bool barePathOpens) {
    CommandLineAction action;
    if (!ParseCommandLine(line, barePathOpens, action)) {
        LogActivity(LogLevel::Error, L"Invalid command line arguments.");
        exitCode = 2;
        return false;
    }
    switch (action.kind) {
    case CommandLineActionKind::Open:
        // An empty path, as from /open "", is accepted and does nothing.
        if (action.argument.IsEmpty()) return true;
        if (!OpenPlan(action.argument)) {
            exitCode = 1;
            return false;
        }
        return true;
    case CommandLineActionKind::Snapshot:
    case CommandLineActionKind::QuickSnapshot: {
        const bool quick = action.kind == CommandLineActionKind::QuickSnapshot;
        if (action.argument.IsEmpty()) {
            LogActivity(LogLevel::Error, quick ? L"Quick snapshot command is missing a plan subfolder name."
                                               : L"Snapshot command is missing a plan definition path.");
            exitCode = 2;
            return false;
        }
        CString definitionPath = action.argument;
        // For a quick snapshot the argument is a subfolder name, and the lookup replaces
        // definitionPath with the path from the catalog.
        if (quick && !catalog.FindBySubfolder(action.argument, definitionPath)) {
            LogActivity(LogLevel::Error, FormatString(L"No cataloged backup plan matches subfolder '%s'.", action.argument.GetString()));
            exitCode = 1;
            return false;
        }
        // The plan has to be opened first, because the snapshot is started from the open document.
        if (!OpenPlan(definitionPath)) {
            LogActivity(LogLevel::Error,
                        quick ? FormatString(L"Failed to open the requested backup plan '%s' for quick snapshot.", action.argument.GetString())
                              : CString(L"Failed to open the requested backup plan for snapshot."));
            exitCode = 1;
            return false;
        }
        CZelborinDoc* document = GetOpenDocument();
        // A silent start waits for this snapshot (set before the job starts, so that even a
        // result handled at once is matched). A command line forwarded to the silent process
        // never becomes the one it waits for.
        const bool awaited = silentStart && !m_runningForwarded && awaitedSnapshotPlanId.IsEmpty() && document;
        if (awaited) {
            awaitedSnapshotPlanId = document->plan.planId;
            commandLineSnapshotFinished = false;
            commandLineSnapshotSucceeded = false;
        }
        if (!StartSnapshot(document, action.label, false)) {
            // A job that did not start delivers no result, so the mark is taken back; otherwise
            // the failed start would still look like an awaited snapshot.
            if (awaited) awaitedSnapshotPlanId.Empty();
            exitCode = 1;
            return false;
        }
        // This entry tells RunForwardedCommandLine that a job now owes the answer.
        if (m_forwardReply) forwardedSnapshotReplies.emplace(document->plan.planId, m_forwardReply);
        return true;
    }
    case CommandLineActionKind::ListPlans:
        exitCode = ListPlansToConsole();
        return exitCode == 0;
    case CommandLineActionKind::None:
    default:
        // An unknown argument is only logged: the program goes on and exitCode keeps its value.
        if (!action.unrecognized.IsEmpty())
            LogActivity(LogLevel::Warning, FormatString(L"Unrecognized command-line argument: %s", action.unrecognized.GetString()));
        return true;
    }
}

void CZelborinApp::NoteCommandLineSnapshotFinished(const CString& planId, bool succeeded) {
    if (!planId.IsEmpty()) AnswerForwardedSnapshots(planId, succeeded ? 0 : 1);
    // A later job of the same plan, forwarded once the awaited one had ended, is not this start's.
    if (awaitedSnapshotPlanId.IsEmpty() || planId != awaitedSnapshotPlanId || commandLineSnapshotFinished) return;
    commandLineSnapshotFinished = true;
    commandLineSnapshotSucceeded = succeeded;
}

void CZelborinApp::WaitForCommandLineSnapshot() {
    RunPendingForwarded();
    if (awaitedSnapshotPlanId.IsEmpty() && forwardedSnapshotReplies.empty() && pendingForwarded.empty() &&
        snapshotJobs.runningPlans.empty())
        return;
    // A silent process exists only for its action: no scheduled snapshot starts meanwhile.
    if (m_pMainWnd && m_pMainWnd->IsWindow()) ::KillTimer(m_pMainWnd->m_hWnd, kSchedulerTimerId);
    // Every job still running was started by a command line, this start's own or one forwarded
    // here: ending before they are handled would drop a queued one and leave its sender without
    // an answer. The result handler leaves the running set in the same call that reports the
    // outcome, so the wait always ends with the last job.
    auto done = [this] {
        if (!pendingForwarded.empty() || !snapshotJobs.runningPlans.empty()) return false;
        // Jobs that ended without a result reaching us (none should): answered as failed.
        AnswerForwardedSnapshots(CString(), 1);
        return true;
    };
    MSG msg;
    while (!done()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            // Someone asked the process to quit: leave that to the caller's loop.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        RunPendingForwarded();
    }
    // An earlier failure (a message the silent run could not show, for one) still counts.
    if (!awaitedSnapshotPlanId.IsEmpty() && (!commandLineSnapshotFinished || !commandLineSnapshotSucceeded))
        exitCode = 1;
    awaitedSnapshotPlanId.Empty();
}
