// Fixture of the diff window tests: the running program with a two-snapshot repository open
// in the browser (tests/browser/BrowserFixture.h), the diff window as the application keeps it,
// its toolbar's command states, a picture of a child rendered through WM_PRINTCLIENT, and a
// hand-made diff of any length.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "app/ZelborinApp.h"
#include "engine/DiffPreparation.h"
#include "resources/resource.h"
#include "tests/browser/BrowserFixture.h"
#include "tests/common/WindowPicture.h"
#include "windows/DiffWindow.h"

namespace difftest {

inline CDiffWindow* Window() { return theApp.diffWindow; }

// The toolbar button of a command, as the toolbar holds it.
inline const ToolbarRuntimeItem* ToolbarItem(CDiffWindow* window, int command) {
    for (const ToolbarRuntimeItem& item : window->GetToolbar().GetItems())
        if (item.IsClickable() && item.CommandId() == command) return &item;
    return nullptr;
}
inline bool ToolbarEnabled(CDiffWindow* window, int command) {
    const ToolbarRuntimeItem* item = ToolbarItem(window, command);
    return item && item->enabled;
}
inline bool ToolbarChecked(CDiffWindow* window, int command) {
    const ToolbarRuntimeItem* item = ToolbarItem(window, command);
    return item && item->checked;
}

// A click on a toolbar button, as the toolbar sends it to its owner.
inline void ClickToolbar(CDiffWindow* window, int command) {
    window->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), reinterpret_cast<LPARAM>(window->GetToolbar().m_hWnd));
}
// A command from the main window's menus and the file list.
inline void MainCommand(int command) { theApp.m_pMainWnd->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0); }

// A diff of count lines "line N", every changedEvery-th one added (0: none).
inline DiffData LongDiff(int count, int changedEvery = 0) {
    DiffData diff;
    diff.valid = true;
    diff.mode = DiffMode::CurrentDisk;
    diff.title = L"Diff - long.txt";
    diff.compareLine = L"Long";
    diff.pathsText = L"long.txt";
    for (int i = 0; i < count; ++i) {
        DiffLine line;
        line.op = changedEvery > 0 && i % changedEvery == 0 ? DiffOp::Added : DiffOp::Equal;
        line.text = FormatString(L"line %d", i);
        diff.lines.push_back(line);
    }
    return diff;
}

// The program started once; each test opens its repository and leaves no diff window behind.
class DiffAppTest : public browsertest::BrowserAppTest {
protected:
    void SetUp() override {
        browsertest::BrowserAppTest::SetUp();
        theApp.DestroyDiffWindow();
    }
    void TearDown() override {
        browsertest::BrowserAppTest::TearDown();
        theApp.DestroyDiffWindow();
    }

    // Opens the repository at its root's top and selects one file of the list.
    void OpenAndSelect(const browsertest::TwoSnapshotRepo& repo, const wchar_t* name) {
        Open(repo);
        apptest::Doc()->SetCurrentFolder(L"root-01", L"");
        Select(name);
    }
    void Select(const wchar_t* name) {
        const int item = browsertest::FindListItem(list, name);
        ASSERT_GE(item, 0) << ToUtf8(name);
        browsertest::SelectOnly(list, item);
    }
    // The diff window shows a finished diff of this title.
    static bool WaitForDiff(const wchar_t* title) {
        return apptest::PumpUntil([title] {
            return Window() && Window()->IsShowingDiff() && Window()->GetDiffData().title == title;
        });
    }
    // A diff window the test fills by hand (no request behind it).
    static CDiffWindow* HandWindow() {
        if (!theApp.diffWindow) {
            auto* window = new CDiffWindow();
            if (!window->CreateDiffWindow(theApp.m_pMainWnd)) {
                delete window;
                return nullptr;
            }
            theApp.diffWindow = window;
        }
        return theApp.diffWindow;
    }
};

}  // namespace difftest
