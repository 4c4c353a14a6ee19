// Export and restore of one file-list item in the running program, with the shell's dialogs and
// the message boxes answered in-process: the written bytes and times, every refusal writing
// nothing, a deleted folder rebuilt from the deleted entries and a root's own folder named
// after the root.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/SnapshotReader.h"
#include "resources/resource.h"
#include "tests/browser/BrowserFixture.h"

using namespace browsertest;
using apptest::Doc;

namespace {

using Texts = std::vector<CString>;

// Gives the last write time to whole seconds in the same form as the expected values, such as
// "2024-04-30T08:00:00Z". A path whose attributes can't be read gives an empty string, so a
// comparison with a real time fails as an ordinary expectation.
CString LastWriteUtcOf(const CString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return CString();
    SYSTEMTIME utc = {};
    ::FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    return FormatString(L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
                        utc.wSecond);
}

// Every file below a folder as "relative path=bytes", sorted.
void CollectFiles(const CString& folder, const CString& prefix, Texts& files) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(JoinPath(folder, L"*"), &data);
    // A folder that can't be opened adds nothing, so an empty result stands for a missing folder
    // as well as for an empty one.
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const CString name = data.cFileName;
        // Windows lists these two entries as folders, and following them would make the recursion
        // go round without end.
        if (name == L"." || name == L"..") continue;
        const CString path = JoinPath(folder, name);
        const CString relative = prefix.IsEmpty() ? name : prefix + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder gets a line of its own ending in a backslash, so an empty folder shows up
            // too and can't be mistaken for a file.
            files.push_back(relative + L"\\");
            CollectFiles(path, relative, files);
        } else {
            files.push_back(relative + L"=" + CString(FromUtf8(ReadBytesOr(path))));
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // Each level sorts the whole list gathered so far, and the outermost call settles the final
    // order. Full relative paths are compared, so "old\sub\y.txt" comes before "old\x.txt" because
    // 's' sorts before 'x'.
    std::sort(files.begin(), files.end());
}
Texts FilesBelow(const CString& folder) {
    Texts files;
    CollectFiles(folder, CString(), files);
    return files;
}

class ItemExportTest : public BrowserAppTest {
protected:
    // The base set-up runs first, then the repository is opened, and the output folder starts out
    // empty. The suffix is the ending shared by the success messages and the replace and merge
    // questions, so the tests can compare whole texts.
    void SetUp() override {
        BrowserAppTest::SetUp();
        Open(repo);
        out = repo.Temp(L"out");
        ASSERT_TRUE(MakeFolders(out));
        suffix = L"\nSnapshot: " + FormatSnapshotId(kSecondId);
    }
    void TearDown() override {
        // The call is a toggle, so it is made only when deleted entries are showing; otherwise it
        // would switch them on for whatever runs next.
        if (Doc()->showDeleted) Doc()->OnToggleShowDeleted();
        BrowserAppTest::TearDown();
    }
    void Select(const wchar_t* name) {
        const int item = FindListItem(list, name);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on with
        // whatever selection the list had before.
        ASSERT_GE(item, 0) << ToUtf8(name);
        SelectOnly(list, item);
    }
    // Sets the replies for the next export and replaces the whole record, including the dialogs
    // and boxes noted so far. Call it before each export: later checks of dialogs[0] or of the
    // full box list then see that one export alone. Questions are answered No unless a test says
    // otherwise.
    void Answer(INT_PTR result, const CString& path, int yesNo = IDNO) {
        TheAnswers() = Answers();
        TheAnswers().dialogResult = result;
        TheAnswers().dialogPath = path;
        TheAnswers().yesNo = yesNo;
    }
    // Keeps the order in which the boxes appeared and leaves out their icon flags, which are
    // checked through the second member where they matter.
    Texts BoxTexts() const {
        Texts texts;
        for (const auto& box : TheAnswers().boxes) texts.push_back(box.first);
        return texts;
    }

    TwoSnapshotRepo repo;
    CString out;
    CString suffix;
};

}  // namespace

TEST_F(ItemExportTest, AFileIsWrittenWithTheSnapshotsBytesAndTime) {
    // The file on disk is changed first, so the bytes "two" can only have come from the snapshot.
    repo.fixture.Write(L"edit.txt", "changed on disk since");
    Select(L"edit.txt");
    const CString target = JoinPath(out, L"copy.txt");
    Answer(IDOK, target);
    EXPECT_TRUE(list->RestoreSelectedItem());
    EXPECT_EQ(ReadBytesOr(target), "two");
    EXPECT_EQ(LastWriteUtcOf(target), L"2024-04-30T08:00:00Z");

    // Must be fatal, because the next line takes a reference to the first element.
    ASSERT_EQ(TheAnswers().dialogs.size(), 1u);
    const ShellDialogRequest& request = TheAnswers().dialogs[0];
    EXPECT_EQ(request.kind, ShellDialogKind::Save);
    EXPECT_EQ(request.title, L"Export Snapshot File To");
    EXPECT_EQ(request.fileName, L"edit.txt");
    EXPECT_EQ(request.filter, L"All Files (*.*)|*.*||");
    EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
    ASSERT_EQ(TheAnswers().boxes.size(), 1u);
    EXPECT_EQ(TheAnswers().boxes[0].first,
              FormatString(L"Exported snapshot file 'edit.txt' to:\n%s%s", target.GetString(), suffix.GetString()));
    EXPECT_EQ(TheAnswers().boxes[0].second, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(ItemExportTest, AnExistingFileIsReplacedOnlyAfterYes) {
    const CString target = JoinPath(out, L"mine.txt");
    struct Case {
        const char* name;
        INT_PTR dialog;
        CString path;
        int yesNo;
        bool written;
        Texts boxes;
        std::string after;
    };
    const CString replace =
        L"The target file already exists.\n\nDo you want to replace it with the exported snapshot version?" + suffix;
    // The target path exists in all the cases. In the folder case the answer is Yes but no
    // question appears, since the path is refused first. The last column is always read from
    // mine.txt, so there it shows that the refusal left the neighbouring file alone.
    const Case cases[] = {
        {"cancelled dialog", IDCANCEL, target, IDNO, false, {}, "my own"},
        {"No keeps the file", IDOK, target, IDNO, false, {replace}, "my own"},
        {"a folder is no file", IDOK, out, IDYES, false,
         {L"The selected target path is an existing folder. Choose a file path instead."}, "my own"},
        {"Yes replaces it", IDOK, target, IDYES, true,
         {replace, FormatString(L"Exported snapshot file 'keep.txt' to:\n%s%s", target.GetString(), suffix.GetString())},
         "keep"},
    };
    for (const Case& c : cases) {
        // Written afresh in each round, so a case never depends on what the one before it left
        // behind.
        ASSERT_TRUE(WriteBytes(target, "my own"));
        Select(L"keep.txt");
        Answer(c.dialog, c.path, c.yesNo);
        EXPECT_EQ(list->RestoreSelectedItem(), c.written) << c.name;
        EXPECT_EQ(BoxTexts(), c.boxes) << c.name;
        EXPECT_EQ(ReadBytesOr(target), c.after) << c.name;
    }
}

TEST_F(ItemExportTest, AFolderIsWrittenBelowTheChosenFolderAndMergedOnlyAfterYes) {
    Select(L"docs");
    Answer(IDOK, out);
    EXPECT_TRUE(list->RestoreSelectedItem());
    const CString target = JoinPath(out, L"docs");
    EXPECT_EQ(FilesBelow(out), (Texts{L"docs\\", L"docs\\a.txt=alpha", L"docs\\deep\\", L"docs\\deep\\b.txt=beta"}));
    ASSERT_EQ(TheAnswers().dialogs.size(), 1u);
    EXPECT_EQ(TheAnswers().dialogs[0].kind, ShellDialogKind::Folder);
    EXPECT_EQ(TheAnswers().dialogs[0].title, L"Choose a destination folder for the exported snapshot directory");
    EXPECT_EQ(TheAnswers().dialogs[0].flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
    EXPECT_EQ(BoxTexts(), Texts{FormatString(L"Exported snapshot folder 'docs' to:\n%s%s", target.GetString(),
                                             suffix.GetString())});

    const CString merge = L"The target folder already exists.\n\nExporting will merge the snapshot folder into that "
                          L"location and replace conflicting files.\n\nDo you want to continue?" +
                          suffix;
    // The changed file makes the merge visible: it stays "edited" after No and returns to "alpha"
    // after Yes. The row "docs" remains selected for all the exports in this test.
    ASSERT_TRUE(WriteBytes(JoinPath(target, L"a.txt"), "edited"));
    Answer(IDOK, out, IDNO);
    EXPECT_FALSE(list->RestoreSelectedItem());
    EXPECT_EQ(BoxTexts(), Texts{merge});
    EXPECT_EQ(ReadBytesOr(JoinPath(target, L"a.txt")), "edited");

    Answer(IDOK, out, IDYES);
    EXPECT_TRUE(list->RestoreSelectedItem());
    EXPECT_EQ(ReadBytesOr(JoinPath(target, L"a.txt")), "alpha");

    // A file where the folder would go.
    const CString blocked = repo.Temp(L"blocked");
    ASSERT_TRUE(WriteBytes(JoinPath(blocked, L"docs"), "a file"));
    // Yes is ready here as well, yet only the refusal is shown, so the merge question is not asked
    // for a file.
    Answer(IDOK, blocked, IDYES);
    EXPECT_FALSE(list->RestoreSelectedItem());
    EXPECT_EQ(BoxTexts(),
              Texts{L"The target export path already exists as a file. Choose a different destination folder."});
    EXPECT_EQ(FilesBelow(blocked), Texts{L"docs=a file"});
}

TEST_F(ItemExportTest, AFolderIsWrittenOnTheReadQueueWhileTheWindowAnswersAndCancelBeforeItStartsWritesNothing) {
    Select(L"docs");
    Answer(IDOK, out);
    CString text;
    bool cancelEnabled = false;
    {
        // The gate lasts until the end of this block, so the export can't start while the window
        // is being answered. The queue may be drained only after the block, when the gate is gone.
        QueueGate gate;  // the export waits behind other work: its window shows, and Cancel ends it
        // Set up before the export, because that call does not return until its window has been
        // answered. The text and button state are read before the click that ends the window.
        apptest::ActOnDialog(L"Export Snapshot Folder", [&](HWND h) {
            text = apptest::ItemText(h, IDC_TASK_PROGRESS_TEXT);
            cancelEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDCANCEL)) != FALSE;
            apptest::Click(h, IDCANCEL);
        });
        EXPECT_FALSE(list->RestoreSelectedItem());
        // Proves that the false result came from the cancelled window and not from an earlier
        // refusal.
        EXPECT_TRUE(apptest::PendingDialogAction().ran);
    }
    apptest::DrainQueue(GetReadQueue());  // its turn came, and it did nothing
    EXPECT_EQ(text, L"Exporting 'docs'...");
    EXPECT_TRUE(cancelEnabled);
    EXPECT_EQ(BoxTexts(), Texts{});
    // Means something only after the drain: before it, the folder would be empty simply because
    // the work had not had its turn.
    EXPECT_EQ(FilesBelow(out), Texts{});
}

TEST_F(ItemExportTest, DeletedItemsAreRestoredFromTheDeletedEntries) {
    Doc()->OnToggleShowDeleted();
    Select(L"old");
    Answer(IDOK, out);
    // This route's result is not checked here, so the files and the message below have to show
    // that it worked.
    list->ActivateSelectedRow();  // a double-click on a deleted folder restores it
    EXPECT_EQ(FilesBelow(out), (Texts{L"old\\", L"old\\sub\\", L"old\\sub\\y.txt=y in old\\sub", L"old\\x.txt=x in old"}));
    ASSERT_EQ(TheAnswers().dialogs.size(), 1u);
    EXPECT_EQ(TheAnswers().dialogs[0].title, L"Choose a destination folder for the restored deleted directory");
    EXPECT_EQ(BoxTexts(), Texts{FormatString(L"Restored deleted folder 'old' to:\n%s%s", JoinPath(out, L"old").GetString(),
                                             suffix.GetString())});

    Select(L"gone.txt");
    const CString target = JoinPath(out, L"gone.txt");
    Answer(IDOK, target);
    EXPECT_TRUE(list->RestoreSelectedItem());
    EXPECT_EQ(ReadBytesOr(target), "bye");
    // The first dialog is the one for this file, since setting the new answers dropped the folder
    // dialog recorded above.
    EXPECT_EQ(TheAnswers().dialogs[0].title, L"Restore Deleted Snapshot File To");
    EXPECT_EQ(BoxTexts(), Texts{FormatString(L"Restored deleted file 'gone.txt' to:\n%s%s", target.GetString(),
                                             suffix.GetString())});
}

TEST_F(ItemExportTest, UnsafeNamesAreRefusedAndARootsFolderIsNamedAfterTheRoot) {
    // Copied rather than pointed to, because filling the list below replaces the rows it came
    // from.
    const SnapshotEntry keep = *list->EntryAt(FindListItem(list, L"keep.txt"));
    // The file rows carry the hash and size of a real entry, leaving the path as the thing that is
    // wrong with them. The last row, with the empty path, is the root and is used after the loop.
    std::vector<SnapshotEntry> rows = {
        Item(L"docs\\..", L"directory", L"unchanged"),
        Item(L"..\\evil.txt", L"file", L"unchanged", L"root-01", keep.hash, keep.size),
        Item(L"C:\\evil.txt", L"file", L"unchanged", L"root-01", keep.hash, keep.size),
        // Written as it stands, this would land in a data stream of "notes.txt".
        Item(L"notes.txt:payload", L"file", L"unchanged", L"root-01", keep.hash, keep.size),
        Item(L"", L"directory", L"unchanged"),
    };
    list->FillRows(rows, {}, {}, false, false);
    // Covers the four unsafe rows and stops before the root row.
    for (int i = 0; i < 4; ++i) {
        const CString path = rows[static_cast<size_t>(i)].relativePath;
        int item = -1;
        // Finds the row by its path, so the test does not rely on the list keeping the order of
        // the vector. If nothing matches, the index stays -1 and the assertion below stops the
        // test.
        for (int j = 0; j < list->GetItemCount(); ++j)
            if (list->EntryAt(j)->relativePath == path) item = j;
        ASSERT_GE(item, 0);
        SelectOnly(list, item);
        // An accepted dialog and a Yes are both ready, so neither can be the reason for the
        // refusal.
        Answer(IDOK, out, IDYES);
        EXPECT_FALSE(list->RestoreSelectedItem()) << ToUtf8(path);
        EXPECT_EQ(BoxTexts(), Texts{FormatString(L"Snapshot entry path '%s' is not safe to restore.", path.GetString())});
        EXPECT_TRUE(TheAnswers().dialogs.empty());  // refused before anything is asked
    }
    EXPECT_EQ(FilesBelow(out), Texts{});

    // The root's own entry: its folder is "src" inside the chosen one, not the chosen folder itself.
    Select(L"(root)");
    Answer(IDOK, out);
    EXPECT_TRUE(list->RestoreSelectedItem());
    // The list holds only the made-up rows at this point, so these files are not taken from the
    // visible rows. The deleted "old" and "gone.txt" are absent.
    EXPECT_EQ(FilesBelow(out), (Texts{L"src\\", L"src\\added.txt=new!", L"src\\docs\\", L"src\\docs\\a.txt=alpha",
                                      L"src\\docs\\deep\\", L"src\\docs\\deep\\b.txt=beta", L"src\\edit.txt=two",
                                      L"src\\keep.txt=keep"}));
    EXPECT_EQ(BoxTexts(), Texts{FormatString(L"Exported snapshot folder 'src' to:\n%s%s", JoinPath(out, L"src").GetString(),
                                             suffix.GetString())});
}

TEST_F(ItemExportTest, NothingSelectedOrTheParentRowOnlyTellsTheUser) {
    // A click makes the list the active view, so the frame routes the export command to it.
    CMainFrame* frame = theApp.GetMainFrame();
    // With no active view to begin with, the check below shows that the mouse message is what
    // activated the list.
    frame->SetActiveView(nullptr, FALSE);
    list->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), MAKELPARAM(HTCLIENT, WM_RBUTTONDOWN));
    EXPECT_EQ(frame->GetActiveView(), list);
    SelectOnly(list, -1);
    // SendMessage returns only after the command has been handled, so the box is already recorded
    // when the next line looks.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_RESTORE_ITEM, 0), 0);
    EXPECT_EQ(BoxTexts(), Texts{L"Select a snapshot item first."});
    EXPECT_EQ(TheAnswers().boxes[0].second, static_cast<UINT>(MB_ICONINFORMATION));

    Doc()->SetCurrentFolder(L"root-01", L"docs");
    // Inside "docs" the first row is the one leading to the parent folder.
    SelectOnly(list, 0);
    Answer(IDOK, out);
    EXPECT_FALSE(list->RestoreSelectedItem());
    EXPECT_EQ(BoxTexts(), Texts{L"This snapshot item type cannot be exported or restored with this action."});
    EXPECT_TRUE(TheAnswers().dialogs.empty());
    EXPECT_EQ(FilesBelow(out), Texts{});
}

TEST_F(ItemExportTest, ARowOfTheLiveCompareIsWrittenAsTheSnapshotHoldsIt) {
    const SnapshotEntry* stored = Doc()->plan.FindEntry(L"root-01", L"keep.txt", L"file");
    ASSERT_NE(stored, nullptr);
    // Copied before the view changes, so the final comparison does not depend on the entry pointer
    // staying valid.
    const CString storedTime = stored->lastWriteUtc;
    repo.fixture.Write(L"keep.txt", "keep, longer on disk now");
    // The disk file now differs in both size, 24 bytes against 4, and time, so an export that read
    // from disk would fail both checks at the end.
    SetLastWriteUtc(repo.Source(L"keep.txt"), L"2030-01-02T03:04:05Z");
    Doc()->OnToggleChangesVsSource();
    // Messages are pumped until the row is there, because the list may be filled only after the
    // toggle has returned.
    ASSERT_TRUE(apptest::PumpUntil([this] { return FindListItem(list, L"keep.txt") >= 0; }));
    Select(L"keep.txt");
    // Confirms that the selected row belongs to the compare and is not the plain snapshot row of
    // the same name.
    ASSERT_EQ(list->GetSelectedEntry()->status, L"modified since snapshot");

    const CString target = JoinPath(out, L"keep.txt");
    Answer(IDOK, target);
    EXPECT_TRUE(list->RestoreSelectedItem());
    EXPECT_EQ(ReadBytesOr(target), "keep");
    EXPECT_EQ(LastWriteUtcOf(target), storedTime);
    // Switched back here because the tear-down resets only the view of deleted entries.
    Doc()->OnToggleChangesVsSource();
}
