// The diff window and the diff commands in the running program, read back through Win32:
// the placeholder while a diff builds and the finished diff, the switch between the previous
// snapshot and the disk, a failed build, closing and showing again, following the browser's
// selection without taking the focus, Save Diff writing what the window shows, and Ctrl+A and
// Ctrl+C in the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "app/DiffCommands.h"
#include "engine/JsonDocument.h"
#include "engine/SnapshotReader.h"
#include "framework/FwFile.h"
#include "tests/diff/DiffFixture.h"
#include "windows/DiffText.h"

using namespace difftest;
using apptest::Doc;
using apptest::PumpUntil;
using browsertest::QueueGate;
using browsertest::TheAnswers;
using browsertest::TwoSnapshotRepo;

namespace {

using DiffWindowTest = DiffAppTest;

CString SecondName() { return GetSnapshotDisplayName(L"", browsertest::kSecondId); }

bool SawBox(const CString& text, UINT icon) {
    for (const auto& box : TheAnswers().boxes)
        if (box.first == text && (box.second & MB_ICONMASK) == icon) return true;
    return false;
}

// The text control's text without its last paragraph's line break, which Wine's rich edit
// leaves out and Windows' gives.
CString Shown(CDiffWindow* window) {
    CString text = window->GetTextControl().GetText();
    if (text.GetLength() >= 2 && text.Right(2) == L"\r\n") text = text.Left(text.GetLength() - 2);
    return text;
}

// The placeholder as the window shows it, with nothing to save.
void ExpectPlaceholder(CDiffWindow* window) {
    EXPECT_FALSE(window->IsShowingDiff());
    EXPECT_EQ(window->GetHeader().GetMarkdownText(), L"**Building diff, please wait...**");
    EXPECT_EQ(Shown(window), L"Building diff, please wait...");
    EXPECT_FALSE(ToolbarEnabled(window, ID_DIFF_SAVE));
    EXPECT_FALSE(window->GetMinimap().HasContent());
}

TEST_F(DiffWindowTest, DiffWithPreviousShowsThePlaceholderThenTheDiffAndSwitchesToTheDisk) {
    TwoSnapshotRepo repo;
    OpenAndSelect(repo, L"edit.txt");
    CDiffWindow* window = nullptr;
    {
        QueueGate gate;  // the read queue waits, so the placeholder can be seen
        MainCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT);
        window = Window();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->IsWindowVisible());
        EXPECT_EQ(window->GetWindowText(), L"Snapshot Diff");
        ExpectPlaceholder(window);
    }
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    EXPECT_EQ(window->GetWindowText(), L"Diff - edit.txt");
    const CString compare = L"first  <->  " + SecondName() + L" - 1 added, 1 removed";
    EXPECT_EQ(window->GetDiffData().compareLine, compare);
    EXPECT_EQ(window->GetHeader().GetMarkdownText(), L"**" + compare + L"**\n```\nedit.txt\n```");
    EXPECT_EQ(Shown(window), L"- one\r\n+ two");
    EXPECT_EQ(window->GetHeaderLineCount(), 0);
    EXPECT_TRUE(ToolbarEnabled(window, ID_DIFF_SAVE));
    EXPECT_TRUE(ToolbarChecked(window, ID_DIFF_WITH_PREVIOUS_SNAPSHOT));
    EXPECT_FALSE(ToolbarChecked(window, ID_DIFF_WITH_CURRENT_FILE));
    EXPECT_EQ(window->GetMinimap().GetContent().lines.size(), 2u);

    // The toolbar compares the same file with the disk, where it has changed meanwhile.
    repo.fixture.Write(L"edit.txt", "two\nthree");
    ClickToolbar(window, ID_DIFF_WITH_CURRENT_FILE);
    ASSERT_TRUE(PumpUntil([window] { return window->IsShowingDiff() && window->GetDiffData().mode == DiffMode::CurrentDisk; }));
    EXPECT_EQ(window->GetDiffData().compareLine, SecondName() + L"  <->  current disk version - 1 added, 0 removed");
    EXPECT_EQ(window->GetHeader().GetMarkdownText(),
              L"**" + window->GetDiffData().compareLine + L"**\n```\nedit.txt\n" + repo.Source(L"edit.txt") + L"\n```");
    EXPECT_EQ(Shown(window), L"  two\r\n+ three");
    EXPECT_TRUE(ToolbarChecked(window, ID_DIFF_WITH_CURRENT_FILE));
    EXPECT_FALSE(ToolbarChecked(window, ID_DIFF_WITH_PREVIOUS_SNAPSHOT));
    EXPECT_EQ(Window(), window);
}

TEST_F(DiffWindowTest, WithoutASelectedFileTheCommandsAskForOne) {
    TwoSnapshotRepo repo;
    OpenAndSelect(repo, L"docs");
    MainCommand(ID_DIFF_WITH_CURRENT_FILE);
    EXPECT_TRUE(SawBox(L"Select a file in the snapshot browser first.", MB_ICONINFORMATION));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(DiffWindowTest, AFailedBuildKeepsThePlaceholderWithItsMessageAndNothingToSave) {
    TwoSnapshotRepo repo;
    OpenAndSelect(repo, L"edit.txt");
    MainCommand(ID_DIFF_WITH_CURRENT_FILE);
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    CDiffWindow* window = Window();
    EXPECT_TRUE(ToolbarEnabled(window, ID_DIFF_SAVE));
    {
        QueueGate gate;
        ClickToolbar(window, ID_DIFF_WITH_PREVIOUS_SNAPSHOT);
        // The former diff is still in the window, but the placeholder shows: nothing to save.
        ExpectPlaceholder(window);
        window->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DIFF_SAVE, 0), 0);
        EXPECT_TRUE(TheAnswers().dialogs.empty());

        // Builds that throw or fail still answer, as failed, while the real one waits.
        const std::vector<DiffBuildFunction> failing = {
            [](const BackupPlan&, const SnapshotEntry&, DiffMode, DiffData&) -> bool {
                throw CFileException(ERROR_CRC, L"C:\\x", "Failed to read file.");
            },
            [](const BackupPlan&, const SnapshotEntry&, DiffMode, DiffData&) -> bool { throw std::bad_alloc(); },
            [](const BackupPlan&, const SnapshotEntry&, DiffMode, DiffData&) { return false; },
        };
        for (const DiffBuildFunction& build : failing) {
            TheAnswers().boxes.clear();
            RunDiffBuildTask(theApp.diffPlan, theApp.diffEntry, DiffMode::PreviousSnapshot, theApp.diffRequestId,
                             theApp.m_pMainWnd->m_hWnd, build);
            ASSERT_TRUE(PumpUntil([] { return !TheAnswers().boxes.empty(); }));
            EXPECT_TRUE(SawBox(L"Failed to build diff data.", MB_ICONERROR));
            ExpectPlaceholder(window);
        }
        // A result of an older request is dropped unseen.
        TheAnswers().boxes.clear();
        RunDiffBuildTask(theApp.diffPlan, theApp.diffEntry, DiffMode::PreviousSnapshot, theApp.diffRequestId - 1,
                         theApp.m_pMainWnd->m_hWnd, &BuildDiffData);
    }
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    EXPECT_EQ(window->GetDiffData().mode, DiffMode::PreviousSnapshot);
    EXPECT_TRUE(TheAnswers().boxes.empty());
}

TEST_F(DiffWindowTest, ClosingHidesTheWindowAndTheNextDiffShowsItAgain) {
    TwoSnapshotRepo repo;
    OpenAndSelect(repo, L"edit.txt");
    MainCommand(ID_DIFF_WITH_CURRENT_FILE);
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    CDiffWindow* window = Window();
    const HWND hwnd = window->m_hWnd;

    window->SendMessage(WM_CLOSE);
    EXPECT_FALSE(::IsWindowVisible(hwnd));
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(Window(), window);
    // Hidden, it no longer follows the selection.
    const int request = theApp.diffRequestId;
    Select(L"keep.txt");
    EXPECT_EQ(theApp.diffRequestId, request);

    {
        QueueGate gate;
        MainCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT);
        EXPECT_EQ(Window(), window);
        EXPECT_EQ(window->m_hWnd, hwnd);
        EXPECT_TRUE(::IsWindowVisible(hwnd));
        ExpectPlaceholder(window);
    }
    ASSERT_TRUE(WaitForDiff(L"Diff - keep.txt"));
    EXPECT_EQ(window->GetDiffData().compareLine, L"first  <->  " + SecondName() + L" - The file is identical to previous snapshot");
}

TEST_F(DiffWindowTest, TheWindowFollowsTheSelectionWithoutTakingTheFocus) {
    TwoSnapshotRepo repo;
    OpenAndSelect(repo, L"edit.txt");
    MainCommand(ID_DIFF_WITH_PREVIOUS_SNAPSHOT);
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    CDiffWindow* window = Window();
    EXPECT_EQ(::GetActiveWindow(), window->m_hWnd);  // the command brought it to the front

    // The user goes back to the list and arrows on.
    ::SetActiveWindow(theApp.m_pMainWnd->m_hWnd);
    list->SetFocus();
    ASSERT_EQ(::GetFocus(), list->m_hWnd);
    Select(L"keep.txt");
    ASSERT_TRUE(WaitForDiff(L"Diff - keep.txt"));
    EXPECT_EQ(window->GetDiffData().mode, DiffMode::PreviousSnapshot);  // the window's mode stays
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(::GetActiveWindow(), theApp.m_pMainWnd->m_hWnd);
    EXPECT_EQ(::GetFocus(), list->m_hWnd);

    // A folder has no diff: the note, and no build in flight any more.
    Select(L"docs");
    ASSERT_TRUE(PumpUntil([window] { return window->GetDiffData().mode == DiffMode::None; }));
    ASSERT_TRUE(window->IsShowingDiff());
    EXPECT_EQ(window->GetDiffData().note, L"Select a snapshot file to update the diff.");
    EXPECT_EQ(window->GetWindowText(), L"Snapshot Diff");
    EXPECT_EQ(Shown(window), L"Select a snapshot file to update the diff.");
    EXPECT_EQ(window->GetHeaderLineCount(), 1);
    EXPECT_FALSE(theApp.hasDiffContext);
    EXPECT_EQ(::GetFocus(), list->m_hWnd);

    // With no context left, a new file is compared with the disk.
    Select(L"added.txt");
    ASSERT_TRUE(WaitForDiff(L"Diff - added.txt"));
    EXPECT_EQ(window->GetDiffData().mode, DiffMode::CurrentDisk);
    EXPECT_EQ(::GetFocus(), list->m_hWnd);
}

// One line of the text control as it shows it.
CString TextLine(CDiffWindow* window, int line) {
    wchar_t buffer[512] = {};
    *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(std::size(buffer) - 1);
    const LRESULT n = window->GetTextControl().SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer));
    CString text(std::wstring(buffer, static_cast<size_t>(std::max<LRESULT>(n, 0))));
    text.TrimRight(L"\r\n\x000B ");  // Wine gives a soft break as a space
    return text;
}

TEST_F(DiffWindowTest, ANoteOfTwoLinesKeepsTheMinimapRowsOnTheTextLines) {
    TwoSnapshotRepo repo;
    ::DeleteFileW(repo.Source(L"edit.txt"));
    OpenAndSelect(repo, L"edit.txt");
    MainCommand(ID_DIFF_WITH_CURRENT_FILE);
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    CDiffWindow* window = Window();
    ASSERT_EQ(window->GetDiffData().note, L"Current disk file not found:\r\n" + repo.Source(L"edit.txt"));
    // The note, its path on a line of its own, the empty line, then the first diff line: the
    // minimap counts the same lines above it, so its rows and marks stand beside their lines.
    EXPECT_EQ(window->GetHeaderLineCount(), 3);
    EXPECT_EQ(window->GetMinimap().GetHeaderLines(), 3);
    EXPECT_EQ(TextLine(window, 0), L"Current disk file not found:");
    EXPECT_EQ(TextLine(window, 1), repo.Source(L"edit.txt"));
    EXPECT_EQ(TextLine(window, 3), L"- two");
}

TEST_F(DiffWindowTest, SaveDiffWritesWhatTheWindowShows) {
    TwoSnapshotRepo repo;
    repo.fixture.Write(L"edit.txt", "two\nthree\tcaf\xC3\xA9");
    OpenAndSelect(repo, L"edit.txt");
    MainCommand(ID_DIFF_WITH_CURRENT_FILE);
    ASSERT_TRUE(WaitForDiff(L"Diff - edit.txt"));
    CDiffWindow* window = Window();
    // A tab and a non-ASCII character reach the text control unchanged.
    EXPECT_EQ(Shown(window), L"  two\r\n+ three\tcaf\x00E9");

    const CString saved = repo.Temp(L"saved.txt");
    TheAnswers().dialogResult = IDOK;
    TheAnswers().dialogPath = saved;
    ClickToolbar(window, ID_DIFF_SAVE);
    ASSERT_EQ(TheAnswers().dialogs.size(), 1u);
    const ShellDialogRequest& request = TheAnswers().dialogs[0];
    EXPECT_EQ(request.kind, ShellDialogKind::Save);
    EXPECT_EQ(request.fileName, L"edit_diff.txt");
    EXPECT_EQ(request.defaultExtension, L"txt");
    EXPECT_EQ(request.filter, L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(request.flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), DWORD(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    EXPECT_EQ(request.owner, window->m_hWnd);
    EXPECT_EQ(ReadBytesOr(saved), "\xEF\xBB\xBF" + ToUtf8(SecondName()) +
                                      "  <->  current disk version - 1 added, 0 removed\r\n"
                                      "edit.txt\r\n" +
                                      ToUtf8(repo.Source(L"edit.txt")) +
                                      "\r\n"
                                      "\r\n"
                                      "  two\r\n"
                                      "+ three\tcaf\xC3\xA9\r\n");
    EXPECT_TRUE(TheAnswers().boxes.empty());

    // A place that cannot be written: the error, and nothing there.
    TheAnswers().dialogPath = repo.Temp(L"missing\\saved.txt");
    ClickToolbar(window, ID_DIFF_SAVE);
    EXPECT_TRUE(SawBox(L"Failed to open '" + repo.Temp(L"missing\\saved.txt") + L"' for writing.", MB_ICONERROR));
    EXPECT_FALSE(PathExists(repo.Temp(L"missing\\saved.txt")));

    // The list moves on to another file while the dialog is open: the diff that showed when
    // Save was pressed is saved, not the placeholder that has taken its place.
    TheAnswers().dialogPath = repo.Temp(L"again.txt");
    AfxSetShellDialogHook([](const ShellDialogRequest& request, CString& path) -> INT_PTR {
        browsertest::SelectOnly(browsertest::List(), browsertest::FindListItem(browsertest::List(), L"keep.txt"));
        return browsertest::AnswerShellDialog(request, path);
    });
    ClickToolbar(window, ID_DIFF_SAVE);
    AfxSetShellDialogHook(&browsertest::AnswerShellDialog);
    EXPECT_FALSE(window->IsShowingDiff());
    EXPECT_EQ(ReadBytesOr(repo.Temp(L"again.txt")), ReadBytesOr(saved));
}

}  // namespace

namespace {

// Ctrl held in this thread's keyboard state, as GetKeyState reads it while a key is handled.
struct CtrlHeld {
    BYTE saved[256] = {};
    CtrlHeld() {
        ::GetKeyboardState(saved);
        BYTE keys[256];
        std::copy(std::begin(saved), std::end(saved), std::begin(keys));
        keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
    }
    ~CtrlHeld() { ::SetKeyboardState(saved); }
};

TEST_F(DiffWindowTest, CtrlAThenCtrlCInTheTextCopiesTheWholeDiff) {
    CDiffWindow* window = HandWindow();
    ASSERT_NE(window, nullptr);
    window->SetDiffData(LongDiff(3, 2), false);
    CRichEditCtrl& text = window->GetTextControl();
    ASSERT_TRUE(::OpenClipboard(window->m_hWnd));
    ::EmptyClipboard();
    ::CloseClipboard();

    CtrlHeld ctrl;
    for (const WPARAM key : {WPARAM('A'), WPARAM('C')}) {
        MSG msg = {text.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(theApp.PreTranslateMessage(&msg));
    }
    long start = -1, end = -1;
    text.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_GE(end, 26);  // the three lines and their two paragraph marks, at least

    CString copied;
    ASSERT_TRUE(::OpenClipboard(window->m_hWnd));
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        copied = static_cast<const wchar_t*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    if (copied.Right(2) == L"\r\n") copied = copied.Left(copied.GetLength() - 2);
    EXPECT_EQ(copied, L"+ line 0\r\n  line 1\r\n+ line 2");
}

}  // namespace
