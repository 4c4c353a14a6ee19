// The folder tree and the file list in the running program, read back through Win32: what
// they show while a plan loads and once it is loaded, browsing folders, the list's rows for the
// view options, sorting, status colours, the context menu and the selection the other views
// follow.
#include <gtest/gtest.h>

#include <memory>

#include "resources/resource.h"
#include "tests/browser/BrowserFixture.h"
#include "tests/common/WindowPicture.h"
#include "views/browser/BrowserTheme.h"
#include "windows/DiffWindow.h"

using namespace browsertest;
using apptest::Doc;
using apptest::PumpUntil;

namespace {

using Texts = std::vector<CString>;

// A plan whose browse state the test sets by hand (nothing of it is on disk).
BackupPlan HandMadePlan() {
    BackupPlan plan;
    plan.name = L"Hand";
    plan.repositoryFolder = L"C:\\nowhere";
    plan.watchedRoots = {{L"root-01", L"src", L"C:\\src", true}, {L"root-02", L"other", L"C:\\other", false}};
    plan.currentSnapshotId = kSecondId;
    // The entries are out of sorted order, keep.txt before edit.txt, so the lists the tests expect
    // prove that the view sorted them. Files carry different made-up hashes and folders none.
    plan.entries = {
        Item(L"docs", L"directory", L"unchanged"),
        Item(L"keep.txt", L"file", L"unchanged", L"root-01", MadeUpHash(L'1')),
        Item(L"edit.txt", L"file", L"modified", L"root-01", MadeUpHash(L'2')),
        Item(L"docs\\new.txt", L"file", L"new", L"root-01", MadeUpHash(L'3')),
        Item(L"docs\\deep", L"directory", L"new"),
        Item(L"docs\\deep\\x.txt", L"file", L"modified", L"root-01", MadeUpHash(L'4')),
    };
    // Deleted items live in their own list, so they appear just in views that ask for them. The
    // folder "old" has a file below it, which tells a view of one folder from a flat one.
    plan.deletedEntries = {
        Item(L"gone.txt", L"file", L"deleted", L"root-01", MadeUpHash(L'5')),
        Item(L"old", L"directory", L"deleted"),
        Item(L"old\\x.txt", L"file", L"deleted", L"root-01", MadeUpHash(L'6')),
    };
    return plan;
}

// Puts the document straight into a browsed state, past the load through the read queue. The views
// rebuild from the document when notified, so the fields must be complete before NotifyViews; an
// earlier call would show the new plan with the folder or options of the previous case.
void Show(const BackupPlan& plan, const wchar_t* folder, ListOptions options = {}) {
    CZelborinDoc* doc = Doc();
    doc->plan = plan;
    doc->loadState = DocLoadState::Ready;
    doc->currentRootId = L"root-01";
    doc->currentFolderPath = folder;
    // A rebuild keeps the document's item selected, so a file chosen in the previous case must not
    // be carried over into this one.
    doc->ClearSelectedItem();
    doc->showDeleted = options.showDeleted;
    doc->changesVsPrevious = options.changesVsPrevious;
    doc->changesVsSource = options.changesVsSource;
    doc->NotifyViews(UpdateHint::All);
}

// Common controls report to their parent through WM_NOTIFY, so a notification sent this way takes
// the same path as a real one. The header must be the first member of the struct the code belongs
// to, because the handler reads the rest through the same pointer. The handler's answer is
// returned, and its changes to the struct stay visible to the caller.
LRESULT SendNotify(CWnd* control, NMHDR& header) {
    header.hwndFrom = control->m_hWnd;
    header.idFrom = control->GetDlgCtrlID();
    return ::SendMessageW(control->GetParentHandle(), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void ClickColumn(CFileListView* list, int column) {
    NMLISTVIEW click = {};
    click.hdr.code = LVN_COLUMNCLICK;
    click.iItem = -1;
    click.iSubItem = column;
    SendNotify(list, click.hdr);
}

// "id text [checked]" per item, "-" for a separator.
Texts MenuTexts(HMENU menu) {
    Texts texts;
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            texts.push_back(L"-");
            continue;
        }
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        texts.push_back(FormatString(L"%u %s%s", ::GetMenuItemID(menu, i), text, (state & MF_CHECKED) ? L" [checked]" : L""));
    }
    return texts;
}

class BrowserViewsTest : public BrowserAppTest {
protected:
    void TearDown() override {
        // The sort order lives as long as the view: leave it as the next test expects it.
        if (list->GetSortColumn() != 0) ClickColumn(list, 0);
        // Clicking another column starts ascending, so the click above is enough when column 3 was
        // sorted. This second click is for column 0 left descending, where the first condition did
        // not hold.
        if (!list->IsSortAscending()) ClickColumn(list, 0);
        BrowserAppTest::TearDown();
        theApp.DestroyDiffWindow();
    }
};

}  // namespace

// Two gates on the read queue stop the load at its two stages. The queue runs in order: first
// gate, catalog load, second gate, then the snapshot load, which is queued once the catalog has
// arrived.
TEST_F(BrowserViewsTest, TreeAndListShowEachLoadThenThePlansFolders) {
    TwoSnapshotRepo repo;
    // Must be in the queue before OpenPlan adds the catalog load, or that load could finish before
    // the loading text is read.
    auto catalogGate = std::make_unique<QueueGate>();
    ASSERT_TRUE(theApp.OpenPlan(repo.fixture.definitionPath));
    QueueGate snapshotGate;  // queued behind the catalog load, so the snapshot load waits here
    EXPECT_EQ(TreeTexts(tree), Texts{L"0|Loading catalog..."});
    EXPECT_EQ(ListTexts(list), Texts{L"Loading catalog...|||"});
    EXPECT_TRUE(list->IsShowingMessage());

    catalogGate->Release();
    ASSERT_TRUE(PumpUntil([] { return Doc()->loadState == DocLoadState::LoadingSnapshot; }));
    EXPECT_EQ(TreeTexts(tree), Texts{L"0|Loading snapshot..."});
    EXPECT_EQ(ListTexts(list), Texts{L"Loading snapshot...|||"});

    snapshotGate.Release();
    ASSERT_TRUE(WaitReady());
    // The second snapshot is the newest and is the one opened. The folder "old" was removed before
    // it was taken, so the tree has just docs and docs\deep below the root.
    EXPECT_EQ(TreeTexts(tree), (Texts{L"0|Fixture", L"1|src", L"2|docs", L"3|deep"}));
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), L"src");  // the document's folder
    EXPECT_FALSE(list->IsShowingMessage());
    EXPECT_EQ(ListTexts(list), (Texts{L"docs||directory|unchanged", L"added.txt||file|new", L"edit.txt||file|modified",
                                      L"keep.txt||file|unchanged"}));
}

TEST_F(BrowserViewsTest, TreeSelectionBrowsesAFolderAndTheListGoesInAndUp) {
    TwoSnapshotRepo repo;
    Open(repo);
    CZelborinDoc* doc = Doc();

    tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), L"deep"));
    EXPECT_EQ(doc->currentRootId, L"root-01");
    EXPECT_EQ(doc->currentFolderPath, L"docs\\deep");
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"b.txt|docs\\deep|file|unchanged"}));

    // A double-click on "..", as the control reports it.
    SelectOnly(list, 0);
    RECT row;
    ASSERT_TRUE(list->GetItemRect(0, &row, LVIR_LABEL));
    list->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(row.left + 4, (row.top + row.bottom) / 2));
    EXPECT_EQ(doc->currentFolderPath, L"docs");
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"deep|docs|directory|unchanged", L"a.txt|docs|file|unchanged"}));
    // Opening a folder from the list leaves the tree where it was.
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), L"deep");

    SelectOnly(list, 0);
    list->ActivateSelectedRow();  // ".." of a first-level folder: the root's top
    EXPECT_EQ(doc->currentFolderPath, L"");
    EXPECT_EQ(list->GetItemText(0, 0), L"docs");  // no ".." at the top

    SelectOnly(list, FindListItem(list, L"docs"));
    list->ActivateSelectedRow();
    EXPECT_EQ(doc->currentFolderPath, L"docs");

    tree->SelectItem(tree->GetRootItem());  // the plan's own item browses nothing
    EXPECT_EQ(doc->currentFolderPath, L"docs");
    // The selection now rests on the plan's item, so choosing "src" is a real change, and it
    // resets the folder from docs to the root's top.
    tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), L"src"));
    EXPECT_EQ(doc->currentRootId, L"root-01");
    EXPECT_EQ(doc->currentFolderPath, L"");
}

TEST_F(BrowserViewsTest, ListRowsForEachLevelAndViewOption) {
    BackupPlan planLevel = HandMadePlan();
    // Without a snapshot id the list leaves the manifest and shows one row per watched root; the
    // entries are still in the plan and are ignored.
    planLevel.currentSnapshotId.Empty();
    struct Case {
        const char* name;
        BackupPlan plan;
        const wchar_t* folder;
        ListOptions options;
        Texts expected;
    };
    // In the flat view the new folder docs\deep is missing, while the deleted folder "old" is
    // there and comes first as a folder. The two x.txt rows have equal names, so their paths
    // decide: docs\deep before old.
    const Case cases[] = {
        {"plan level: the watched roots", planLevel, L"", {},
         {L"src|C:\\src|Recursive|Configured", L"other|C:\\other|Single Folder|Configured"}},
        {"a root's top: folders first, no '..'", HandMadePlan(), L"", {},
         {L"docs||directory|unchanged", L"edit.txt||file|modified", L"keep.txt||file|unchanged"}},
        {"a folder below: '..' first", HandMadePlan(), L"docs", {},
         {L"..|||", L"deep|docs|directory|new", L"new.txt|docs|file|new"}},
        {"deleted items of this folder added", HandMadePlan(), L"", {true, false, false},
         {L"docs||directory|unchanged", L"old||directory|deleted", L"edit.txt||file|modified",
          L"gone.txt||file|deleted", L"keep.txt||file|unchanged"}},
        {"changes vs previous: changed and deleted items below, flat", HandMadePlan(), L"", {false, true, false},
         {L"old||directory|deleted", L"edit.txt||file|modified", L"gone.txt||file|deleted", L"new.txt|docs|file|new",
          L"x.txt|docs\\deep|file|modified", L"x.txt|old|file|deleted"}},
    };
    for (const Case& c : cases) {
        Show(c.plan, c.folder, c.options);
        EXPECT_EQ(ListTexts(list), c.expected) << c.name;
        EXPECT_FALSE(list->IsShowingMessage()) << c.name;
    }

    BackupPlan many = HandMadePlan();
    many.entries.clear();
    many.deletedEntries.clear();
    for (int i = 0; i < 1000; ++i)
        many.entries.push_back(Item(FormatString(L"f%04d.txt", i), L"file", L"new", L"root-01", MadeUpHash(L'a')));
    Show(many, L"", {false, true, false});
    EXPECT_EQ(list->GetItemCount(), 1000);
    EXPECT_FALSE(list->IsShowingMessage());
    // One row over the limit: with 1001 rows the whole list gives way to a single message row, and
    // no part of the rows is shown.
    many.entries.push_back(Item(L"f1000.txt", L"file", L"new", L"root-01", MadeUpHash(L'a')));
    Show(many, L"", {false, true, false});
    EXPECT_EQ(ListTexts(list),
              Texts{L"1001 changed files - too many to list. Pick a smaller folder, or refine your filters.|||"});
    EXPECT_TRUE(list->IsShowingMessage());
}

TEST_F(BrowserViewsTest, ColumnClicksSortWithArrowsAndKeepTheParentRowFirst) {
    BackupPlan plan = HandMadePlan();
    plan.entries.push_back(Item(L"docs\\a2.txt", L"file", L"unchanged", L"root-01", MadeUpHash(L'7')));
    Show(plan, L"docs");
    auto arrows = [&] {
        Texts marks;
        for (int i = 0; i < kListColumnCount; ++i) {
            const int format = list->GetColumnFormat(i);
            marks.push_back((format & HDF_SORTUP) ? L"up" : (format & HDF_SORTDOWN) ? L"down" : L"");
        }
        return marks;
    };
    // Holds just if the tests before left the sort on column 0 ascending, which TearDown takes
    // care of.
    EXPECT_EQ(arrows(), (Texts{L"up", L"", L"", L""}));
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"deep|docs|directory|new", L"a2.txt|docs|file|unchanged",
                                      L"new.txt|docs|file|new"}));

    ClickColumn(list, 0);  // the sorted column again: descending, folders still first
    EXPECT_EQ(arrows(), (Texts{L"down", L"", L"", L""}));
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"deep|docs|directory|new", L"new.txt|docs|file|new",
                                      L"a2.txt|docs|file|unchanged"}));

    ClickColumn(list, 3);  // another column: ascending by status, equal statuses by path
    EXPECT_EQ(arrows(), (Texts{L"", L"", L"", L"up"}));
    // The folder is first here because of its path, not because it is a folder: deep and new.txt
    // are both "new", and docs\deep sorts before docs\new.txt.
    EXPECT_EQ(ListTexts(list), (Texts{L"..|||", L"deep|docs|directory|new", L"new.txt|docs|file|new",
                                      L"a2.txt|docs|file|unchanged"}));

    ClickColumn(list, 9);  // no such column: nothing changes
    EXPECT_EQ(list->GetSortColumn(), 3);
}

TEST_F(BrowserViewsTest, CustomDrawColoursEachStatusAndTheGreyMessageRow) {
    Show(HandMadePlan(), L"docs");
    // In the order of the expected colours below, which start one place later because their first
    // row is for "..". The last one is a status the view has no colours of its own for.
    const wchar_t* statuses[] = {L"new", L"modified", L"deleted", L"unchanged", L"added since snapshot",
                                 L"modified since snapshot", L"deleted since snapshot", L"no longer tracked", L"odd"};
    std::vector<SnapshotEntry> rows;
    for (const wchar_t* status : statuses)
        rows.push_back(Item(FormatString(L"docs\\%s.txt", status), L"file", status, L"root-01", MadeUpHash(L'b')));
    // Goes past the document, whose plan holds none of the "since snapshot" statuses. Show came
    // first so that the folder is docs and the list has a ".." row.
    list->FillRows(rows, {}, {}, false, false);
    ASSERT_EQ(list->GetItemCount(), 10);  // the ".." row and one per status

    // Plays the control's question before it paints one item. The handler answers by writing the
    // colours into the struct; RGB(1, 2, 3) is none of the expected colours, so a field left
    // untouched fails.
    auto draw = [&](int item) {
        NMLVCUSTOMDRAW paint = {};
        paint.nmcd.hdr.code = NM_CUSTOMDRAW;
        paint.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        paint.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
        paint.clrText = paint.clrTextBk = RGB(1, 2, 3);
        EXPECT_EQ(SendNotify(list, paint.nmcd.hdr), CDRF_DODEFAULT);
        return std::make_pair(paint.clrText, paint.clrTextBk);
    };
    // The control asks about single items just if the answer for the whole control requests it, so
    // without CDRF_NOTIFYITEMDRAW the colours would never be used.
    NMLVCUSTOMDRAW prepaint = {};
    prepaint.nmcd.hdr.code = NM_CUSTOMDRAW;
    prepaint.nmcd.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendNotify(list, prepaint.nmcd.hdr), CDRF_NOTIFYITEMDRAW);

    struct Expected {
        COLORREF text, background;
    };
    const Expected expected[] = {
        {RGB(33, 37, 41), RGB(255, 255, 255)},    // ".."
        {RGB(24, 93, 65), RGB(231, 247, 239)},    // new
        {RGB(141, 82, 10), RGB(255, 243, 224)},   // modified
        {RGB(142, 32, 32), RGB(252, 233, 233)},   // deleted
        {RGB(93, 100, 110), RGB(247, 249, 252)},  // unchanged
        {RGB(28, 79, 157), RGB(232, 240, 252)},   // added since snapshot
        {RGB(112, 74, 153), RGB(244, 236, 252)},  // modified since snapshot
        {RGB(142, 32, 32), RGB(252, 233, 233)},   // deleted since snapshot
        {RGB(110, 110, 120), RGB(240, 240, 245)}, // no longer tracked
        {RGB(33, 37, 41), RGB(255, 255, 255)},    // any other status
    };
    // The list sorts by name: map each item back to its status.
    for (int item = 0; item < 10; ++item) {
        const SnapshotEntry* entry = list->EntryAt(item);
        ASSERT_NE(entry, nullptr);
        // For "modified", found at position 1 of the statuses, the index ends at 2, its row in the
        // expected colours; the parent row keeps 0. The search relies on each filled row having a
        // status from that array.
        size_t index = 0;
        if (entry->type != L"parent") {
            while (statuses[index] != entry->status) ++index;
            ++index;
        }
        const auto colours = draw(item);
        EXPECT_EQ(colours.first, expected[index].text) << ToUtf8(entry->status);
        EXPECT_EQ(colours.second, expected[index].background) << ToUtf8(entry->status);
    }

    // What the user sees: the row of a new file painted on its background.
    SelectOnly(list, -1);
    const int newRow = FindListItem(list, L"new.txt");
    RECT bounds;
    ASSERT_TRUE(list->GetItemRect(newRow, &bounds, LVIR_BOUNDS));
    {
        // The selection was cleared first, as a selected row is painted in highlight colours,
        // which would hide the status background.
        const ClientPicture picture = RenderClient(list->m_hWnd, PRF_CLIENT | PRF_ERASEBKGND);
        // Inside the empty Path cell's right half, clear of text and grid lines.
        EXPECT_EQ(picture.At(160 + 200, (bounds.top + bounds.bottom) / 2), RGB(231, 247, 239));
    }

    // The fourth argument, true here and false above, puts the limit in force; 1001 rows are the
    // smallest number over it.
    std::vector<SnapshotEntry> tooMany(1001, rows.front());
    list->FillRows(tooMany, {}, {}, true, false);
    ASSERT_TRUE(list->IsShowingMessage());
    EXPECT_EQ(draw(0), std::make_pair(BrowserTheme::kMessageRow.text, BrowserTheme::kMessageRow.background));
    // Pins the grey itself: the check before it compares the view with the constant and would
    // still pass if the constant changed.
    EXPECT_EQ(BrowserTheme::kMessageRow.text, RGB(140, 148, 158));
}

TEST_F(BrowserViewsTest, AMessageRowShowsItsSentencePastTheFirstColumn) {
    Show(HandMadePlan(), L"");
    const std::vector<SnapshotEntry> tooMany(1001, Item(L"f.txt", L"file", L"new", L"root-01", MadeUpHash(L'b')));
    list->FillRows(tooMany, {}, {}, true, false);
    ASSERT_TRUE(list->IsShowingMessage());
    RECT row;
    ASSERT_TRUE(list->GetItemRect(0, &row, LVIR_BOUNDS));
    const int nameWidth = static_cast<int>(list->SendMessage(LVM_GETCOLUMNWIDTH, 0));

    // The sentence is far wider than the Name column: its letters go on in the Path column,
    // away from the column's grid lines, on the message row's white.
    const ClientPicture picture = RenderClient(list->m_hWnd, PRF_CLIENT | PRF_ERASEBKGND);
    // Counts the pixels that are not white in a strip 196 wide behind the Name column. The top
    // line and the two lowest lines of the row are left out, so a horizontal grid line is not
    // taken for a letter. Were the sentence cut at the column's edge, the count would be 0.
    int letters = 0;
    for (int x = nameWidth + 4; x < nameWidth + 200; ++x) {
        for (int y = row.top + 1; y < row.bottom - 2; ++y) letters += picture.At(x, y) != RGB(255, 255, 255);
    }
    EXPECT_GT(letters, 20);
    EXPECT_EQ(picture.At(nameWidth + 4, row.top + 1), BrowserTheme::kMessageRow.background);
}

TEST_F(BrowserViewsTest, DoubleClickingAFileShowsItsDiffWithTheDisk) {
    TwoSnapshotRepo repo;
    Open(repo);
    // A diff window left open would satisfy the wait below at once with its old content.
    theApp.DestroyDiffWindow();
    const int item = FindListItem(list, L"edit.txt");
    SelectOnly(list, item);
    RECT label;
    ASSERT_TRUE(list->GetItemRect(item, &label, LVIR_LABEL));
    list->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(label.left + 4, (label.top + label.bottom) / 2));
    // The diff is not ready when the double-click returns, so its window is awaited. edit.txt
    // holds "two" both on disk and in the browsed snapshot; the title and the mode are therefore
    // what is checked, not a difference in text.
    ASSERT_TRUE(PumpUntil([] { return theApp.diffWindow && theApp.diffWindow->IsShowingDiff(); }));
    EXPECT_EQ(theApp.diffWindow->GetDiffData().title, L"Diff - edit.txt");
    EXPECT_EQ(theApp.diffMode, DiffMode::CurrentDisk);
}

TEST_F(BrowserViewsTest, ContextMenuHoldsTheSelectionsCommandsAndTheCheckedViewOptions) {
    Show(HandMadePlan(), L"", {true, false, false});
    SelectOnly(list, -1);
    // With nothing selected the menu has just the view options and no separator above them. The
    // caller owns the menu and destroys it after reading.
    HMENU menu = list->BuildContextMenu();
    EXPECT_EQ(MenuTexts(menu), (Texts{L"59649 Show Changes vs Previous Snapshot", L"59650 Show Changes from Current Source",
                                      L"59648 Show Deleted Items [checked]"}));
    ::DestroyMenu(menu);

    SelectOnly(list, FindListItem(list, L"edit.txt"));
    menu = list->BuildContextMenu();
    EXPECT_EQ(MenuTexts(menu),
              (Texts{L"32791 Restore Selected...", L"32790 Restore All...", L"-", L"32789 Diff With Current Disk Version...",
                     L"32802 Diff With Previous Snapshot Version...", L"-", L"59649 Show Changes vs Previous Snapshot",
                     L"59650 Show Changes from Current Source", L"59648 Show Deleted Items [checked]"}));
    ::DestroyMenu(menu);

    SelectOnly(list, FindListItem(list, L"docs"));
    menu = list->BuildContextMenu();
    EXPECT_EQ(MenuTexts(menu), (Texts{L"32791 Restore Selected...", L"32790 Restore All...", L"-",
                                      L"59649 Show Changes vs Previous Snapshot", L"59650 Show Changes from Current Source",
                                      L"59648 Show Deleted Items [checked]"}));
    ::DestroyMenu(menu);
}

TEST_F(BrowserViewsTest, ViewOptionsActOnTheDocumentWhicheverViewIsActive) {
    Show(HandMadePlan(), L"");
    CMainFrame* frame = theApp.GetMainFrame();
    CView* timeline = dynamic_cast<CView*>(Host()->m_wndOuterSplitter.GetPane(1, 0));
    ASSERT_NE(timeline, nullptr);
    CZelborinDoc* doc = Doc();
    CView* before = frame->GetActiveView();

    struct Step {
        UINT command;
        CView* active;
        bool deleted, previous, source;
    };
    // Each step toggles its option on top of what the step before left. Changes vs previous turns
    // changes vs source off and the other way round, while deleted items are independent of both.
    // One step runs with no active view, where the command must still reach the document.
    const Step steps[] = {
        {ID_VIEW_SHOW_DELETED, timeline, true, false, false},
        {ID_VIEW_CHANGES_VS_PREVIOUS, list, true, true, false},
        {ID_VIEW_CHANGES_VS_SOURCE, timeline, true, false, true},  // the two changes options exclude each other
        {ID_VIEW_CHANGES_VS_PREVIOUS, nullptr, true, true, false},
        {ID_VIEW_CHANGES_VS_PREVIOUS, list, true, false, false},
        {ID_VIEW_SHOW_DELETED, timeline, false, false, false},
    };
    for (const Step& step : steps) {
        frame->SetActiveView(step.active, FALSE);
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(step.command, 0), 0);
        EXPECT_EQ(doc->showDeleted, step.deleted) << step.command;
        EXPECT_EQ(doc->changesVsPrevious, step.previous) << step.command;
        EXPECT_EQ(doc->changesVsSource, step.source) << step.command;

        // Every menu showing them gets the document's check marks, through the frame's routing.
        HMENU menu = list->BuildContextMenu();
        ::CheckMenuItem(menu, ID_VIEW_SHOW_DELETED, MF_BYCOMMAND | (step.deleted ? MF_UNCHECKED : MF_CHECKED));
        // The line above set the deleted mark to the opposite of the right value, so it can be
        // correct below just if this call rewrote it.
        frame->UpdateMenuItems(menu);
        const auto checked = [menu](UINT id) { return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
        EXPECT_EQ(checked(ID_VIEW_SHOW_DELETED), step.deleted) << step.command;
        EXPECT_EQ(checked(ID_VIEW_CHANGES_VS_PREVIOUS), step.previous) << step.command;
        EXPECT_EQ(checked(ID_VIEW_CHANGES_VS_SOURCE), step.source) << step.command;
        EXPECT_FALSE(::GetMenuState(menu, ID_VIEW_SHOW_DELETED, MF_BYCOMMAND) & MF_GRAYED);
        ::DestroyMenu(menu);
        apptest::DrainQueue(GetReadQueue());  // the live option queued a compare of a folder that is not there
        apptest::Pump(10);
    }
    // The list followed: deleted items shown while the option was on, gone now.
    EXPECT_EQ(FindListItem(list, L"gone.txt"), -1);
    frame->SetActiveView(before, FALSE);
}

TEST_F(BrowserViewsTest, SelectionReachesTheDocumentAndItsClearIsAnnounced) {
    Show(HandMadePlan(), L"");
    CZelborinDoc* doc = Doc();
    HintProbe probe(doc);

    SelectOnly(list, FindListItem(list, L"edit.txt"));
    EXPECT_EQ(doc->selectedItemRootId, L"root-01");
    EXPECT_EQ(doc->selectedItemPath, L"edit.txt");
    EXPECT_EQ(doc->selectedItemType, L"file");
    EXPECT_EQ(probe.Count(UpdateHint::Selection), 1);

    // A rebuild keeps the selected file selected and says nothing about the selection.
    doc->NotifyViews(UpdateHint::Snapshot);
    ASSERT_TRUE(list->GetSelectedEntry());
    EXPECT_EQ(list->GetSelectedEntry()->relativePath, L"edit.txt");
    EXPECT_EQ(doc->selectedItemPath, L"edit.txt");
    EXPECT_EQ(probe.Count(UpdateHint::Selection), 1);

    // A folder is no selected file: the document's item is cleared and the views hear of it.
    SelectOnly(list, FindListItem(list, L"docs"));
    EXPECT_EQ(doc->selectedItemPath, L"");
    EXPECT_EQ(doc->selectedItemType, L"");
    // SelectOnly first deselects edit.txt and then selects docs. Clearing the document's item is
    // announced once in the course of this, which takes the count from 1 to 2.
    EXPECT_EQ(probe.Count(UpdateHint::Selection), 2);
    SelectOnly(list, -1);  // already clear: nothing to announce
    EXPECT_EQ(probe.Count(UpdateHint::Selection), 2);

    Show(HandMadePlan(), L"docs");
    list->SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);  // everything, the ".." row too
    Texts selected;
    // GetSelectedEntries leaves out the parent row, which is no item of the snapshot, while
    // GetSelectedEntry below still returns it.
    for (const SnapshotEntry& entry : list->GetSelectedEntries()) selected.push_back(entry.relativePath);
    EXPECT_EQ(selected, (Texts{L"docs\\deep", L"docs\\new.txt"}));
    EXPECT_EQ(list->GetSelectedEntry()->relativePath, L"..");
}

namespace {

// Controls that report selection changes while their items are deleted, as some versions of
// the common controls do: the list deselects everything first, the tree moves its selection to
// the plan's first root before the items go.
LRESULT CALLBACK DeselectingList(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == LVM_DELETEALLITEMS) {
        // The state is zero and the mask names two bits, so both are cleared on every item (-1).
        // The control then reports the changes to the view while the rows still exist.
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::DefSubclassProc(window, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK ReselectingTree(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == TVM_DELETEITEM && reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT) {
        HTREEITEM top = reinterpret_cast<HTREEITEM>(::DefSubclassProc(window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        // The tree's one top item is the plan, and its first child is the first root. An empty
        // tree has neither, and then no selection is moved.
        HTREEITEM root = top ? reinterpret_cast<HTREEITEM>(
                                   ::DefSubclassProc(window, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(top)))
                             : nullptr;
        if (root) ::DefSubclassProc(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// A rebuild must not take the controls' own reports for choices of the user. If it did, the list's
// deselection would clear the document's file, and the tree's move to "src" would set the folder
// from docs\deep back to the top.
TEST_F(BrowserViewsTest, RebuildsKeepTheFolderAndTheSelectedFileWhenControlsReportChangesWhileDeleting) {
    Show(HandMadePlan(), L"docs");
    CZelborinDoc* doc = Doc();
    tree->SelectItem(FindTreeItem(tree, tree->GetRootItem(), L"deep"));
    ASSERT_EQ(doc->currentFolderPath, L"docs\\deep");
    SelectOnly(list, FindListItem(list, L"x.txt"));
    ASSERT_EQ(doc->selectedItemPath, L"docs\\deep\\x.txt");

    // Installed after the folder and the file were chosen and removed right after the rebuild, so
    // that just the rebuild runs with them and later tests get the plain controls.
    ASSERT_TRUE(::SetWindowSubclass(list->m_hWnd, &DeselectingList, 1, 0));
    ASSERT_TRUE(::SetWindowSubclass(tree->m_hWnd, &ReselectingTree, 1, 0));
    HintProbe probe(doc);
    doc->NotifyViews(UpdateHint::Snapshot);  // both views rebuild
    ::RemoveWindowSubclass(list->m_hWnd, &DeselectingList, 1);
    ::RemoveWindowSubclass(tree->m_hWnd, &ReselectingTree, 1);

    EXPECT_EQ(doc->currentFolderPath, L"docs\\deep");
    EXPECT_EQ(doc->selectedItemPath, L"docs\\deep\\x.txt");
    // Clearing the file and setting it again would leave the same values behind; the hint counts
    // would show it.
    EXPECT_EQ(probe.Count(UpdateHint::Selection), 0);
    EXPECT_EQ(probe.Count(UpdateHint::Folder), 0);
    ASSERT_TRUE(list->GetSelectedEntry());
    EXPECT_EQ(list->GetSelectedEntry()->relativePath, L"docs\\deep\\x.txt");
    EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), L"deep");
}

TEST_F(BrowserViewsTest, ARangeChosenInTheTimelineKeepsWhatTheUserOpenedAndSelected) {
    TwoSnapshotRepo repo;
    Open(repo);
    CZelborinDoc* doc = Doc();
    HTREEITEM docs = FindTreeItem(tree, tree->GetRootItem(), L"docs");
    ASSERT_NE(docs, nullptr);
    tree->Expand(docs, TVE_EXPAND);
    SelectOnly(list, FindListItem(list, L"edit.txt"));
    // Adds to the selection instead of replacing it, so the test covers more than the one item the
    // document remembers.
    list->SetItemState(FindListItem(list, L"keep.txt"), LVIS_SELECTED, LVIS_SELECTED);
    const auto selectedPaths = [this] {
        Texts paths;
        for (const SnapshotEntry& entry : list->GetSelectedEntries()) paths.push_back(entry.relativePath);
        return paths;
    };
    // Looks the item up again each time: a rebuild deletes the tree's items, and a handle taken
    // before it, such as docs, would no longer be valid.
    const auto opened = [this] {
        HTREEITEM item = FindTreeItem(tree, tree->GetRootItem(), L"docs");
        return item && (tree->GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    };
    ASSERT_TRUE(opened());
    ASSERT_EQ(selectedPaths(), (Texts{L"edit.txt", L"keep.txt"}));

    // Shift+click in the timeline chooses a range; the browsed snapshot stays the same. So does
    // the snapshot list read again while the snapshot stays.
    doc->SetSelectedSnapshots({kFirstId, kSecondId});
    doc->NotifyViews(UpdateHint::Catalog);
    EXPECT_TRUE(opened());
    EXPECT_EQ(selectedPaths(), (Texts{L"edit.txt", L"keep.txt"}));

    // Another snapshot: both views show it.
    doc->RequestSnapshot(kFirstId);
    // WaitReady also ends when a load failed, so the texts below are what prove that the first
    // snapshot arrived.
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(TreeTexts(tree), (Texts{L"0|Fixture", L"1|src", L"2|docs", L"3|deep", L"2|old", L"3|sub"}));
    EXPECT_GE(FindListItem(list, L"gone.txt"), 0);
}
