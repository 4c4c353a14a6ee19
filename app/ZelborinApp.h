// The application object: start-up, shutdown, and the state the whole UI thread shares
// (catalog, status line and activity log, debounce times, running snapshot jobs).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "app/ActivityLog.h"
#include "app/Debounce.h"
#include "engine/BackupPlan.h"
#include "engine/DiffPreparation.h"
#include "engine/PlanCatalog.h"
#include "framework/FwApp.h"
#include "framework/FwAppEx.h"
#include "framework/FwDialog.h"
#include "framework/FwString.h"

class CZelborinDoc;
class CMainFrame;
class CDiffWindow;
class CHelpWindow;
struct StartupCheckResult;
struct RestorePreparation;
struct RenameResult;
struct SnapshotRemovalResult;
struct VerifyJobResult;
struct CompactJobResult;
struct CleanupJobResult;
struct DiffJobResult;


// Plans with a snapshot queued or running, and the window that snapshot jobs post to.
struct SnapshotRequest;
struct SnapshotJobResult;

struct SnapshotJobManager {
    std::set<CString> runningPlans;
    HWND frameWindow = nullptr;

    // Puts the plan into the running set and queues its job on the write queue with a copy
    // of the plan (app/SnapshotJob.cpp).
    bool Start(const SnapshotRequest& request, const BackupPlan& plan);
};

// Where the help window goes beside its reference window: its own width, the reference's
// height, right of the reference when it fits in the work area, else left of it.
RECT PlaceHelpWindow(const RECT& reference, int helpWidth, const RECT& workArea);

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
};

class CZelborinApp : public CWinAppEx {
public:
    CZelborinApp();
    ~CZelborinApp() override;

    int exitCode = 0;
    bool silentStart = false;
    bool trayStart = false;
    bool startWithWindows = true;
    ULONG_PTR gdiplusToken = 0;
    CDiffWindow* diffWindow = nullptr;
    CHelpWindow* helpWindow = nullptr;
    // The diff window's state: the latest request's number, whether a request has a file to
    // compare again (cleared when the browser's selection holds no file), its mode, copies of
    // its plan and entry, and whether its result may take the focus (an explicit command).
    int diffRequestId = 0;
    bool hasDiffContext = false;
    DiffMode diffMode = DiffMode::CurrentDisk;
    BackupPlan diffPlan;
    SnapshotEntry diffEntry;
    bool diffActivates = false;
    HANDLE instanceMutex = nullptr;
    PlanCatalog catalog;
    bool busy = false;
    int32_t busyPercent = -1;
    CString statusText;
    std::deque<ActivityLogEntry> activityLog;  // oldest first, at most kActivityLogLimit
    DebounceTracker debounce;
    SnapshotJobManager snapshotJobs;
    bool exitWhenIdle = false;

    // The command line start-up works on; the process's own unless set before InitInstance.
    CString commandLine;
    // This process read the catalog from disk; only then may shutdown write it back (a save
    // of a catalog that was never loaded would delete every manager copy).
    bool catalogLoaded = false;
    // Scheduler ticks that ran (the timer skips them while an exit is pending).
    int schedulerTicks = 0;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void PreLoadState() override;
    void LoadCustomState() override;
    void SaveCustomState() override;
    // A catalog that could not be read at start-up (a redirected Documents folder that is not
    // ready at logon) is read as soon as it can be, on the scheduler's tick: its plans' cards,
    // schedules and file-change watchers come back without a restart.
    void RetryCatalogLoad();

    // Activity log and status line.
    void LogActivity(LogLevel level, const CString& text);
    void SetStatus(const CString& text, LogLevel level = LogLevel::Info);
    void SetBusy(const CString& text);
    void RefreshStatusPane();
    // The engine's warning hook; any thread. Warnings from other threads are handed to the
    // UI thread through the main frame, which owns the log.
    static void OnEngineWarning(const CString& text);
    void ShowHelpTopic(const CString& topic, CWnd* ownerDialog);

    // Documents and plans.
    CZelborinDoc* GetOpenDocument();
    CZelborinDoc* GetOrCreateDocument();
    bool OpenPlan(const CString& definitionPath);
    CString GetPlanDisplayName(const CString& planId) const;
    bool RemovePlanFromCatalog(const CString& definitionPath);
    CMainFrame* GetMainFrame() const;

    // Command line and the single instance.
    bool ForwardToRunningInstance(const CString& line);
    bool RunCommandLineAction(const CString& line, bool barePathOpens);
    bool SyncRunKey();
    // The plan of the snapshot a silent start's command line queued (empty: none). The
    // process waits for its result so that the exit code tells a script the outcome.
    CString awaitedSnapshotPlanId;
    bool commandLineSnapshotFinished = false;
    bool commandLineSnapshotSucceeded = false;
    // Called by the snapshot result handler for every finished manual job; a created snapshot
    // and "nothing changed" count as success, a failed or cancelled job does not.
    void NoteCommandLineSnapshotFinished(const CString& planId, bool succeeded);
    // Pumps messages until the awaited snapshot's result has been handled, then sets exitCode
    // (0 or 1), and until every forwarded command line has been run and every job it started
    // has ended and been answered. Returns at once when nothing was queued.
    void WaitForCommandLineSnapshot();
    // A command line forwarded by a second start, taken by the frame's WM_COPYDATA: kept in
    // pendingForwarded and run from the frame's own queue once start-up is done. False (nothing
    // kept) once this instance is ending: the sender then tries again.
    bool AcceptForwardedCommandLine(const CString& line, HWND replyWindow);
    // Runs the forwarded command lines waiting, in the order they came.
    void RunPendingForwarded();
    // This instance takes no more forwarded command lines; those accepted and not run yet are
    // answered as failed.
    void CloseForwarding();
    struct ForwardedCommandLine {
        CString line;
        HWND reply = nullptr;
    };
    std::deque<ForwardedCommandLine> pendingForwarded;
    // Set by ForwardToRunningInstance when the instance it found was ending and refused the line.
    bool forwardRefused = false;
    // Runs one forwarded command line. A silent snapshot request comes with a reply
    // window of the forwarding process, which is told the job's outcome as an exit code (posted
    // kForwardedOutcomeMessage, wParam 0, 1 or 2). This process's own exit code stays as it was.
    void RunForwardedCommandLine(const CString& line, HWND replyWindow);
    // Forwarded snapshot requests waiting for their job, by plan id.
    std::multimap<CString, HWND> forwardedSnapshotReplies;
    // Answers every forwarded request still waiting (at exit: their jobs will not finish here).
    void AnswerForwardedSnapshots(const CString& planId, int exitCode);
    // A silent run's stand-in for every message box: logs the text and makes the exit code 1.
    static int SilentMessageBox(const wchar_t* text, UINT type);
    bool silentMessageShown = false;

    // Closing: Exit from the menus comes here; deferred while a snapshot runs.
    void RequestClose();
    // No new job may start while an exit waits for the running snapshots.
    bool IsExitPending() const { return exitWhenIdle && !snapshotJobs.runningPlans.empty(); }

    // Snapshot jobs, schedules and watchers (each built in its own file).
    bool StartSnapshot(CZelborinDoc* document, const CString& label, bool interactive);
    void OnSnapshotFinished(const SnapshotJobResult& result);
    void RecordSnapshotActivity(const SnapshotJobResult& result);
    std::vector<CString> FindDuePlans(const FILETIME& utcNow, DWORD tick);
    void RunScheduledSnapshot(const CString& planId);
    void ArmFileChangeWatcher(const CString& planId);
    void QueueStartupChangeCheck(const PlanCatalogEntry& entry);
    void StopAllFileChangeWatchers();
    void OnFileChanged(const CString& planId);
    void OnStartupCheckResult(const StartupCheckResult& result);
    DebounceState GetDebounceState(const CString& planId);
    bool StartSchedule(const CString& planId);
    bool TogglePauseSchedule(const CString& planId);
    bool StopSchedule(const CString& planId);

    // Commands of the application's table.
    void OnAbout();
    void OnCreateSnapshot();
    void OnUserGuide();

    // Snapshot, verify, compact and cleanup commands.
    void OnRenameSnapshot();
    void OnSnapshotDetails();
    void OnRemoveSnapshot();
    void OnSquashToLatest();
    void OnCombineSnapshots();
    void OnSnapshotRenamed(const RenameResult& result);
    void OnSnapshotsRemoved(const SnapshotRemovalResult& result);
    void OnVerifyRepository();
    void OnCompactRepository();
    void OnVerifyFinished(const VerifyJobResult& result);
    void OnCompactFinished(const CompactJobResult& result);
    // Queues the real cleanup of a plan, unless force is off and its rules are not on. False
    // when nothing was queued (no id or path, rules off, a definition that does not load).
    bool RunCleanupForPlan(const CString& planId, const CString& definitionPath, bool force);
    void OnCleanUpNow();
    void OnCleanupRules();
    void OnCleanupFinished(const CleanupJobResult& result);

    // Restore commands.
    void OnRestoreAll();
    void OnRestoreSelected();
    void OnRestoreItem();
    void OnRestorePrepared(const RestorePreparation& preparation);
    // Busy state and the read-queue task that reads the manifests a restore dialog compares.
    void QueueRestorePreparation(const BackupPlan& plan, const std::vector<SnapshotEntry>& selectedItems,
                                 bool isSelection);

    // Diff commands (app/DiffCommands.cpp).
    void OnDiffWithCurrentFile();
    void OnDiffWithPreviousSnapshot();
    // The document's selected file against the disk or the previous snapshot.
    void DiffSelectedFile(DiffMode mode);
    // activate: an explicit command, whose window comes to the front; a refresh does not.
    void OpenDiffWindow(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode, bool activate);
    void StartDiffBuild(const BackupPlan& plan, const SnapshotEntry& entry, DiffMode mode);
    // After every document notification: a visible diff window follows the selected file.
    void RefreshDiffForSelection();
    // The selection still holds no file: the window shows the note and drops the request.
    void ShowDiffSelectionNote();
    void OnDiffReady(const DiffJobResult& result);
    void DestroyDiffWindow();

    // Plan commands and settings.
    void OnNewBackup();
    void OnImportBackupDefinition();
    void OnBackupProperties();
    void OnUpdateBackupProperties(CCmdUI* ui);
    void OnRemoveFromCatalog();
    // Asks, then removes the plan's catalog entry (never its files); true when it went.
    bool ConfirmRemovePlan(const CString& definitionPath, const CString& name);
    void OnAiDebounceSettings();
    void OnStartWithWindows();
    void OnUpdateStartWithWindows(CCmdUI* ui);

    const MessageTable* GetMessageTable() const override;

private:
    // The steps of InitInstance, in their order; a false return ends start-up.
    void ReadStartSwitches(const CString& line);
    bool ClaimSingleInstance(const CString& line);
    bool StartGdiplusAndOle();
    void LoadSettings();
    void ResetFrameworkState();
    void LoadPlanCatalog();
    bool CreateMainWindow();
    void ShowMainWindow();
    // Arms the watcher of every plan whose file-change schedule runs and queues its start-up
    // check; with skipArmed a plan whose watcher is armed already is left as it is.
    void ArmFileChangeWatchers(bool skipArmed);

    // The two paths of OnSnapshotFinished once the shared steps are done; openPlan: the open
    // document when it shows the result's plan, else null.
    void OnUnattendedSnapshotFinished(const SnapshotJobResult& result, CZelborinDoc* openPlan);
    void OnManualSnapshotFinished(const SnapshotJobResult& result, CZelborinDoc* openPlan);

    void CloseMutex();
    bool m_oleStarted = false;
    // The command line being run came from another process (and the window its answer goes to).
    bool m_runningForwarded = false;
    HWND m_forwardReply = nullptr;
    // Start-up has run its own command line: forwarded ones may run now.
    bool m_startupDone = false;
    bool m_runningPending = false;
    bool m_forwardingClosed = false;
    DWORD m_uiThread = 0;
    static std::atomic<HWND> s_warningWindow;
};

extern CZelborinApp theApp;
extern UINT g_activateExistingInstanceMessage;
