// Benchmark driver for the main window's responsiveness: starts the program in this process,
// runs the operations a user runs on one plan and prints, for each, the longest time the UI
// thread did not answer. A thread of its own pings the main window with WM_NULL
// (SendMessageTimeout) every 10 ms; the longest wait for an answer is the operation's stall.
//
//   ui_stall_bench <definition> <extraFolder> <wideFolder> <filePath>
//
//   extraFolder  a folder outside the plan that Backup Properties adds as a watched root
//   wideFolder   relative path (below the first root) of the folder with the most files
//   filePath     relative path of a file whose history is shown while a snapshot is clicked
//
// Output: one line per operation, "op=<name> stall_ms=<n> done_ms=<n>"; done_ms is the time
// until the operation's outcome was on screen and all its background work had ended.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/TaskQueue.h"
#include "framework/FwApp.h"
#include "framework/FwShellDialogs.h"
#include "resources/resource.h"
#include "views/browser/FileListView.h"
#include "views/browser/FolderTreeView.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelinePaneView.h"

namespace {

double NowMs() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Pings the window every 10 ms while active and keeps the longest wait for an answer.
class StallMeter {
public:
    explicit StallMeter(HWND window) : m_window(window), m_thread([this] { Run(); }) {}
    ~StallMeter() {
        m_stop = true;
        m_thread.join();
    }
    void Start() {
        m_longest = 0;
        m_active = true;
    }
    // The longest stall since Start, in ms. Waits for a ping under way to come back, answering
    // it when called on the UI thread.
    double Stop() {
        m_active = false;
        while (m_pinging) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            ::Sleep(1);
        }
        return m_longest.load();
    }

private:
    void Run() {
        while (!m_stop) {
            if (m_active) {
                m_pinging = true;
                const double start = NowMs();
                DWORD_PTR answer = 0;
                ::SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &answer);
                const double waited = NowMs() - start;
                if (waited > m_longest) m_longest = waited;
                m_pinging = false;
            }
            ::Sleep(10);
        }
    }

    HWND m_window;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_pinging{false};
    std::atomic<double> m_longest{0};
    std::thread m_thread;
};

// The program's own message loop, one round: every waiting message, then the idle work.
void PumpOnce() {
    MSG msg;
    bool any = false;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        any = true;
        if (msg.message == WM_QUIT) continue;
        if (!theApp.PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    if (any) theApp.RunIdle();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
}

bool PumpUntil(const std::function<bool()>& done, double timeoutMs = 600000) {
    const double start = NowMs();
    while (!done()) {
        if (NowMs() - start > timeoutMs) return false;
        PumpOnce();
    }
    return true;
}

void PumpFor(double ms) {
    const double start = NowMs();
    while (NowMs() - start < ms) PumpOnce();
}

// Pumps until every task queued so far on the read queue has run.
void PumpUntilReadQueueIdle() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    GetReadQueue().Enqueue([done](CancelToken) { done->store(true); });
    PumpUntil([done] { return done->load(); });
}

CZelborinDoc* Doc() { return theApp.GetOpenDocument(); }

template <typename View>
View* FindView() {
    CZelborinDoc* doc = Doc();
    if (!doc) return nullptr;
    for (CView* view : doc->GetViews())
        if (auto* found = dynamic_cast<View*>(view)) return found;
    return nullptr;
}

// The snapshot is shown by a load requested after the one numbered 'after'.
bool ShowsSnapshot(const CString& id, uint32_t after) {
    CZelborinDoc* doc = Doc();
    return doc && doc->loadRequestId > after && doc->loadState == DocLoadState::Ready &&
           doc->plan.currentSnapshotId == id;
}

// Runs action on the dialog with this caption once it is visible, from inside its modal loop.
struct DialogAction {
    CString caption;
    std::function<void(HWND)> action;
    bool ran = false;
};
DialogAction g_dialogAction;
void CALLBACK DialogActionTimer(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowW(L"#32770", g_dialogAction.caption);
    if (!dialog || !::IsWindowVisible(dialog) || g_dialogAction.ran) return;
    ::KillTimer(nullptr, id);
    g_dialogAction.ran = true;
    g_dialogAction.action(dialog);
}
void ActOnDialog(const wchar_t* caption, std::function<void(HWND)> action) {
    g_dialogAction.caption = caption;
    g_dialogAction.action = std::move(action);
    g_dialogAction.ran = false;
    ::SetTimer(nullptr, 0, 5, &DialogActionTimer);
}
void ClickButton(HWND dialog, int id) {
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

int AnswerBox(const wchar_t* text, UINT type) {
    fwprintf(stderr, L"ui_stall_bench: message box: %ls\n", text ? text : L"");
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

CString g_extraFolder;
INT_PTR AnswerShellDialog(const ShellDialogRequest&, CString& path) {
    path = g_extraFolder;
    return IDOK;
}

void Report(const char* op, double stallMs, double doneMs) {
    printf("op=%s stall_ms=%.0f done_ms=%.0f\n", op, stallMs, doneMs);
    fflush(stdout);
}

HTREEITEM FindFolderItem(CFolderTreeView* tree, HTREEITEM item, const CString& path) {
    for (; item; item = TreeView_GetNextSibling(tree->m_hWnd, item)) {
        CString rootId, relative;
        if (tree->GetItemFolder(item, rootId, relative) && relative == path) return item;
        if (HTREEITEM found = FindFolderItem(tree, TreeView_GetChild(tree->m_hWnd, item), path)) return found;
    }
    return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) {
        fwprintf(stderr, L"usage: ui_stall_bench <definition> <extraFolder> <wideFolder> <filePath>\n");
        return 2;
    }
    const CString definition = argv[1];
    g_extraFolder = argv[2];
    const CString wideFolder = argv[3];
    const CString filePath = argv[4];

    AfxSetMessageBoxHook(&AnswerBox);
    AfxSetShellDialogHook(&AnswerShellDialog);
    theApp.m_hInstance = ::GetModuleHandleW(nullptr);
    theApp.commandLine = L"tervane.exe";
    if (!theApp.InitInstance()) {
        fwprintf(stderr, L"ui_stall_bench: the program did not start\n");
        return 1;
    }
    PumpFor(500);
    PumpUntilReadQueueIdle();
    HWND main = theApp.m_pMainWnd->m_hWnd;
    StallMeter meter(main);
    double start = 0;

    // Opening the plan: until its newest snapshot is shown and the background work has ended.
    start = NowMs();
    meter.Start();
    if (!theApp.OpenPlan(definition)) {
        fwprintf(stderr, L"ui_stall_bench: the plan did not open\n");
        return 1;
    }
    PumpUntil([] { return Doc()->loadState == DocLoadState::Ready && !Doc()->plan.currentSnapshotId.IsEmpty(); });
    const double openDone = NowMs() - start;
    PumpUntilReadQueueIdle();
    PumpFor(300);
    Report("open", meter.Stop(), openDone);
    const std::vector<SnapshotSummary> snapshots = Doc()->plan.snapshots;
    if (snapshots.empty()) {
        fwprintf(stderr, L"ui_stall_bench: the plan has no snapshots\n");
        return 1;
    }
    const CString newest = snapshots.front().id;

    // Create Snapshot, up to its name dialog (cancelled there).
    {
        double shown = 0;
        bool ended = false;
        ActOnDialog(L"Create Snapshot", [&](HWND dialog) {
            shown = NowMs();
            const double stall = meter.Stop();
            Report("create_snapshot_dialog", stall, shown - start);
            ClickButton(dialog, IDCANCEL);
            ended = true;
        });
        start = NowMs();
        meter.Start();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_BACKUP_CREATE_SNAPSHOT, 0), 0);
        PumpUntil([&] { return ended; });
        PumpUntil([] { return Doc()->loadState == DocLoadState::Ready; });
        PumpUntilReadQueueIdle();
        PumpFor(300);
    }

    // Selecting the widest folder in the folder tree: until the file list holds its rows.
    {
        CFolderTreeView* tree = FindView<CFolderTreeView>();
        CFileListView* list = FindView<CFileListView>();
        HTREEITEM item = tree ? FindFolderItem(tree, TreeView_GetRoot(tree->m_hWnd), wideFolder) : nullptr;
        if (!item || !list) {
            fwprintf(stderr, L"ui_stall_bench: folder '%ls' is not in the tree\n", wideFolder.GetString());
        } else {
            start = NowMs();
            meter.Start();
            ::PostMessageW(tree->m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            PumpUntil([&] { return Doc()->currentFolderPath == wideFolder && ListView_GetItemCount(list->m_hWnd) > 1000; });
            const double done = NowMs() - start;
            PumpUntilReadQueueIdle();
            PumpFor(300);
            Report("select_wide_folder", meter.Stop(), done);
            // Back to the root's top for what follows.
            HTREEITEM top = FindFolderItem(tree, TreeView_GetRoot(tree->m_hWnd), CString());
            if (top) ::SendMessageW(tree->m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(top));
            PumpFor(300);
        }
    }

    // Typing ten characters into the restore dialog's destination (another folder chosen).
    {
        bool ended = false;
        std::thread typist;
        ActOnDialog(L"Restore Snapshot", [&](HWND dialog) {
            ClickButton(dialog, IDC_RESTORE_DIFFERENT);
            HWND edit = ::GetDlgItem(dialog, IDC_RESTORE_DESTINATION);
            ::SetWindowTextW(edit, L"");
            typist = std::thread([&, dialog, edit] {
                const double typed = NowMs();
                meter.Start();
                const wchar_t* text = L"C:\\restore";
                for (const wchar_t* ch = text; *ch; ++ch) {
                    DWORD_PTR answer = 0;
                    ::SendMessageTimeoutW(edit, WM_CHAR, *ch, 1, SMTO_NORMAL, 600000, &answer);
                }
                const double typedDone = NowMs() - typed;
                Report("restore_typing", meter.Stop(), typedDone);
                ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                ended = true;
            });
        });
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_RESTORE_ALL, 0), 0);
        PumpUntil([&] { return ended && !::FindWindowW(L"#32770", L"Restore Snapshot"); });
        if (typist.joinable()) typist.join();
        PumpUntilReadQueueIdle();
        PumpFor(300);
    }

    // A click on another snapshot in the timeline (the only one in a one-snapshot plan).
    CTimelinePaneView* timeline = FindView<CTimelinePaneView>();
    const auto clickSnapshot = [&](int index) {
        const int x = IndexToX(timeline->GetModel(), timeline->state, timeline->GetGeometry(), index);
        const int y = timeline->GetGeometry().axisY - 4;
        ::PostMessageW(timeline->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        ::PostMessageW(timeline->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    const int other = snapshots.size() > 1 ? 1 : 0;
    const CString otherId = snapshots[static_cast<size_t>(other)].id;
    if (timeline) {
        uint32_t before = Doc()->loadRequestId;
        start = NowMs();
        meter.Start();
        clickSnapshot(other);
        PumpUntil([&] { return ShowsSnapshot(otherId, before); });
        const double done = NowMs() - start;
        PumpUntilReadQueueIdle();
        PumpFor(300);
        Report("click_snapshot", meter.Stop(), done);

        // The same while a file is selected, so that its history is read meanwhile: how long
        // until the clicked snapshot shows.
        before = Doc()->loadRequestId;
        clickSnapshot(0);
        PumpUntil([&] { return ShowsSnapshot(newest, before); });
        PumpUntilReadQueueIdle();
        PumpFor(300);
        CZelborinDoc* doc = Doc();
        doc->selectedItemRootId = doc->plan.watchedRoots.front().id;
        doc->selectedItemPath = filePath;
        doc->selectedItemType = L"file";
        before = doc->loadRequestId;
        start = NowMs();
        meter.Start();
        doc->NotifyViews(UpdateHint::Selection);
        clickSnapshot(other);
        PumpUntil([&] { return ShowsSnapshot(otherId, before); });
        const double done2 = NowMs() - start;
        PumpUntilReadQueueIdle();
        PumpFor(300);
        Report("click_snapshot_with_history", meter.Stop(), done2);

        // Back to the newest snapshot, with no file selected, for what follows: both plans
        // then start from the same snapshot.
        doc->ClearSelectedItem();
        doc->NotifyViews(UpdateHint::Selection);
        before = doc->loadRequestId;
        clickSnapshot(0);
        PumpUntil([&] { return ShowsSnapshot(newest, before); });
        PumpUntilReadQueueIdle();
        PumpFor(300);
    }

    // Backup Properties with a folder added (browsing the newest snapshot), until the saved plan
    // is shown again.
    {
        bool ended = false;
        ActOnDialog(L"Backup Properties", [&](HWND dialog) {
            ClickButton(dialog, IDC_PLAN_ADD_FOLDER);
            ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            ended = true;
        });
        start = NowMs();
        meter.Start();
        ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(ID_FILE_BACKUP_PROPERTIES, 0), 0);
        PumpUntil([&] { return ended && !::FindWindowW(L"#32770", L"Backup Properties"); });
        PumpUntil([] { return Doc()->loadState == DocLoadState::Ready; });
        const double done = NowMs() - start;
        PumpUntilReadQueueIdle();
        PumpFor(300);
        Report("backup_properties_add_folder", meter.Stop(), done);
        if (Doc()->plan.watchedRoots.size() < 2)
            fwprintf(stderr, L"ui_stall_bench: the folder was not added\n");
    }

    theApp.ExitInstance();
    ::ExitProcess(0);
}
