// Fixtures of the snapshot browser tests: hand-made entries, a repository with two snapshots at
// chosen ids opened in the running program, the browser's two views, what they show read back
// through Win32, and answers for the message boxes and the shell's file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "engine/BackupPlan.h"
#include "engine/JsonDocument.h"
#include "engine/Paths.h"
#include "engine/PlanCatalog.h"
#include "engine/SnapshotCreate.h"
#include "framework/FwShellDialogs.h"
#include "tests/app/AppFixture.h"
#include "tests/common/TestSupport.h"
#include "tests/engine/SnapshotFixture.h"
#include "views/WorkspaceHostView.h"
#include "views/browser/FileListView.h"
#include "views/browser/FolderTreeView.h"

namespace browsertest {

// "sha256:" and 64 copies of one hex digit: a well-formed hash that names a made-up object.
inline CString MadeUpHash(wchar_t digit) { return L"sha256:" + CString(digit, 64); }

inline SnapshotEntry Item(const CString& path, const wchar_t* type = L"file", const wchar_t* status = L"new",
                          const wchar_t* root = L"root-01", const CString& hash = CString(), int64_t size = 0) {
    SnapshotEntry entry;
    entry.rootId = root;
    entry.relativePath = path;
    entry.type = type;
    entry.status = status;
    entry.hash = hash;
    entry.size = size;
    return entry;
}

// ---- The running program ---------------------------------------------------------------------

inline CWorkspaceHostView* Host() {
    CMainFrame* frame = theApp.GetMainFrame();
    return frame ? dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1)) : nullptr;
}
inline CFolderTreeView* Tree() {
    CWorkspaceHostView* host = Host();
    return host ? dynamic_cast<CFolderTreeView*>(host->m_wndInnerSplitter.GetPane(0, 0)) : nullptr;
}
inline CFileListView* List() { return CFileListView::FromDocument(apptest::Doc()); }

// "name|path|type|status" of every list item, as the control holds them.
inline std::vector<CString> ListTexts(CFileListView* list) {
    std::vector<CString> texts;
    const int count = list->GetItemCount();
    for (int i = 0; i < count; ++i) {
        texts.push_back(list->GetItemText(i, 0) + L"|" + list->GetItemText(i, 1) + L"|" + list->GetItemText(i, 2) + L"|" +
                        list->GetItemText(i, 3));
    }
    return texts;
}

// "depth|text" of every tree item, depth first, as the control holds them.
inline void CollectTreeTexts(CFolderTreeView* tree, HTREEITEM item, int depth, std::vector<CString>& texts) {
    for (; item; item = tree->GetNextSiblingItem(item)) {
        texts.push_back(FormatString(L"%d|%s", depth, tree->GetItemText(item).GetString()));
        CollectTreeTexts(tree, tree->GetChildItem(item), depth + 1, texts);
    }
}
inline std::vector<CString> TreeTexts(CFolderTreeView* tree) {
    std::vector<CString> texts;
    CollectTreeTexts(tree, tree->GetRootItem(), 0, texts);
    return texts;
}
// The first item, depth first, whose text is 'text'.
inline HTREEITEM FindTreeItem(CFolderTreeView* tree, HTREEITEM item, const CString& text) {
    for (; item; item = tree->GetNextSiblingItem(item)) {
        if (tree->GetItemText(item) == text) return item;
        if (HTREEITEM below = FindTreeItem(tree, tree->GetChildItem(item), text)) return below;
    }
    return nullptr;
}

// Selects exactly one list item (none for -1), as a click would.
inline void SelectOnly(CFileListView* list, int item) {
    list->SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (item >= 0) list->SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}
inline int FindListItem(CFileListView* list, const CString& name) {
    for (int i = 0; i < list->GetItemCount(); ++i)
        if (list->GetItemText(i, 0) == name) return i;
    return -1;
}

// Records the hints the document sends, as a view of it.
class HintProbe : public CView {
public:
    explicit HintProbe(CDocument* doc) { doc->AddView(this); }  // the base's destructor removes it
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(static_cast<UpdateHint>(hint)); }
    int Count(UpdateHint hint) const {
        int n = 0;
        for (UpdateHint h : hints) n += h == hint ? 1 : 0;
        return n;
    }
    std::vector<UpdateHint> hints;
};

// ---- Answers for message boxes and the shell's dialogs --------------------------------------

struct Answers {
    std::vector<std::pair<CString, UINT>> boxes;
    int yesNo = IDNO;  // the answer to every Yes/No question
    std::vector<ShellDialogRequest> dialogs;
    INT_PTR dialogResult = IDCANCEL;
    CString dialogPath;
};
inline Answers& TheAnswers() {
    static Answers answers;
    return answers;
}
inline int AnswerBox(const wchar_t* text, UINT type) {
    TheAnswers().boxes.emplace_back(text, type);
    return (type & MB_TYPEMASK) == MB_YESNO ? TheAnswers().yesNo : IDOK;
}
inline INT_PTR AnswerShellDialog(const ShellDialogRequest& request, CString& path) {
    TheAnswers().dialogs.push_back(request);
    path = TheAnswers().dialogPath;
    return TheAnswers().dialogResult;
}

// ---- A repository with two snapshots, opened in the program -------------------------------

constexpr wchar_t kFirstId[] = L"2024-05-01T10-00-00.000Z";
constexpr wchar_t kSecondId[] = L"2024-05-02T10-00-00.000Z";

// The first snapshot ("first") holds keep.txt, edit.txt ("one"), gone.txt, docs\a.txt,
// docs\deep\b.txt and the folder old with old\x.txt and old\sub\y.txt. The second (no label)
// has edit.txt changed to "two" (last written 2024-04-30T08:00:00Z), gone.txt and old removed
// and added.txt new.
struct TwoSnapshotRepo {
    apptest::FixturePlan fixture;

    TwoSnapshotRepo() {
        fixture.Write(L"keep.txt", "keep");
        fixture.Write(L"edit.txt", "one");
        fixture.Write(L"gone.txt", "bye");
        fixture.Write(L"docs\\a.txt", "alpha");
        fixture.Write(L"docs\\deep\\b.txt", "beta");
        fixture.Write(L"old\\x.txt", "x in old");
        fixture.Write(L"old\\sub\\y.txt", "y in old\\sub");
        Take(kFirstId, L"first");
        fixture.Write(L"edit.txt", "two");
        SetLastWriteUtc(Source(L"edit.txt"), L"2024-04-30T08:00:00Z");
        ::DeleteFileW(Source(L"gone.txt"));
        RemoveTree(Source(L"old"));
        fixture.Write(L"added.txt", "new!");
        Take(kSecondId, L"");
    }

    CString Source(const wchar_t* relative) const { return JoinPath(fixture.source, relative); }
    CString Temp(const wchar_t* relative) const { return fixture.temp / relative; }

    void Take(const wchar_t* id, const wchar_t* label) {
        ScopedEnvironment time(L"TERVANE_SNAPSHOT_TIME_UTC", id);
        SnapshotCreateResult result;
        CString error;
        ASSERT_TRUE(fixture.plan.CreateSnapshot(label, SnapshotOrigin::Manual, result, error)) << ToUtf8(error);
        ASSERT_EQ(result.snapshotId, CString(id));
    }
};

// The program started once; each test opens its plan and finds the views.
class BrowserAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { apptest::EnsureAppStarted(); }

    void SetUp() override {
        ASSERT_NE(apptest::Doc(), nullptr);
        savedEntries = theApp.catalog.entries;
        TheAnswers() = Answers();
        AfxSetMessageBoxHook(&AnswerBox);
        AfxSetShellDialogHook(&AnswerShellDialog);
        tree = Tree();
        list = List();
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(list, nullptr);
    }

    void TearDown() override {
        apptest::DrainQueue(GetReadQueue());
        apptest::Pump(20);
        AfxSetShellDialogHook(nullptr);
        AfxSetMessageBoxHook(&apptest::RecordBox);
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedEntries;
    }

    // Opens the repository's plan and waits until its newest snapshot is shown.
    void Open(const TwoSnapshotRepo& repo) {
        ASSERT_TRUE(theApp.OpenPlan(repo.fixture.definitionPath));
        ASSERT_TRUE(WaitReady());
    }
    static bool WaitReady() {
        return apptest::PumpUntil([] {
            const DocLoadState state = apptest::Doc()->loadState;
            return state == DocLoadState::Ready || state == DocLoadState::Failed;
        });
    }

    CFolderTreeView* tree = nullptr;
    CFileListView* list = nullptr;
    std::vector<PlanCatalogEntry> savedEntries;
};

// Holds the read queue until released, so a test can look at the states a load passes through.
class QueueGate {
public:
    QueueGate() {
        std::shared_ptr<void> event(::CreateEventW(nullptr, TRUE, FALSE, nullptr), &::CloseHandle);
        m_event = event;
        GetReadQueue().Enqueue([event](CancelToken) { ::WaitForSingleObject(event.get(), 30000); });
    }
    ~QueueGate() { Release(); }
    void Release() { ::SetEvent(m_event.get()); }

private:
    std::shared_ptr<void> m_event;  // the task holds it too, so it stays open until both are done
};

}  // namespace browsertest
