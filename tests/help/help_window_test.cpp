// The help window: where topics are looked for and how they are read, the document shown
// for a missing topic, and in the running program Help > User Guide and F1, the placement
// beside the asking window, the minimum size, Esc and Enter, and the help of a dialog that
// closes with the dialog (also while its modal loop runs).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "controls/MarkdownLayout.h"
#include "dialogs/DebounceDialog.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"
#include "windows/HelpWindow.h"

using namespace apptest;

namespace {

TEST(HelpTopicFiles, PathIsBesideTheProgramAndFilesAreReadWithinTheirLimit) {
    EXPECT_EQ(GetHelpTopicPath(L"user_guide"), AfxGetModuleFolder() + L"\\help\\user_guide.md");

    TempFolder temp;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        CString text;
        CString error;
    };
    // The longest content accepted. The last case adds a single byte and must be refused with the
    // size message.
    const std::string limit(static_cast<size_t>(kMaxHelpFileBytes), 'a');
    const std::vector<Case> cases = {
        {"empty", "", true, L"", L""},
        {"only the byte-order mark", "\xEF\xBB\xBF", true, L"", L""},
        {"byte-order mark skipped", "\xEF\xBB\xBF# Hi", true, L"# Hi", L""},
        {"UTF-8 decoded, line ends kept", "Stra\xC3\x9F" "e\r\nx", true, L"Stra\x00DF" L"e\r\nx", L""},
        {"exactly the limit", limit, true, CString(L'a', static_cast<int>(kMaxHelpFileBytes)), L""},
        {"one byte more", limit + "a", false, L"", L"Help file is suspiciously large (>8 MB) and was not loaded."},
    };
    for (const Case& c : cases) {
        const CString path = temp / L"topic.md";
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        // Starts with old content, so the check of text shows that loading replaces it, and that a
        // refused file leaves it empty.
        CString text = L"stale";
        CString error;
        EXPECT_EQ(LoadHelpFile(path, text, error), c.ok) << c.name;
        // Compared inside EXPECT_TRUE, which keeps a failure from printing texts that can be
        // megabytes long.
        EXPECT_TRUE(text == c.text) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    CString text, error;
    EXPECT_FALSE(LoadHelpFile(temp / L"missing.md", text, error));
    EXPECT_EQ(error, CString(L"File could not be opened."));
}

TEST(HelpTopicFiles, MissingTopicDocumentShowsThePathWhole) {
    // Underscores, backticks, asterisks and backslashes all mean something in Markdown, so this
    // path comes out unchanged only if the document quotes it properly.
    const CString path = L"C:\\Program Files\\my_tools\\a`b`c\\**x**\\help\\some_topic.md";
    const CString document = BuildMissingTopicDocument(L"some_topic", path);
    MarkdownMeasurer measure;
    // Fixed sizes make the layout independent of installed fonts. At 7 a character the
    // 56-character path needs 392 of the 4000 available, so it has no reason to wrap.
    measure.textWidth = [](MarkdownFont, const CString& t) { return 7 * t.GetLength(); };
    measure.fontHeight = [](MarkdownFont) { return 20; };
    MarkdownLayoutParams params;
    params.clientWidth = 4000;
    const MarkdownLayout layout = LayoutMarkdownText(document, params, measure);

    std::vector<CString> shown;
    // A line may be split into several segments; joining their text gives what a reader sees.
    // shown keeps one entry per layout line, so an index into one is valid in the other.
    for (const FormattedLine& line : layout.lines) {
        CString text;
        for (const TextSegment& s : line.segments) text += s.text;
        shown.push_back(text);
    }
    ASSERT_GE(layout.lines.size(), 7u);
    EXPECT_EQ(layout.lines[0].segments[0].headingLevel, 1);
    EXPECT_EQ(shown[0], CString(L"Help topic \"some_topic\" is not available"));
    const auto at = std::find(shown.begin(), shown.end(), path);
    ASSERT_NE(at, shown.end()) << "the path is one line, unchanged";
    // The position found in shown picks the same line in the layout, where every segment must
    // carry the code style.
    for (const TextSegment& s : layout.lines[static_cast<size_t>(at - shown.begin())].segments) EXPECT_TRUE(s.code);
    EXPECT_EQ(shown.back(), CString(L"This topic hasn't been written yet, or the install is missing the help folder."));
}

TEST(HelpTopicFiles, EveryTopicTheProgramAsksForIsShippedAndWellFormed) {
    MarkdownMeasurer measure;
    measure.textWidth = [](MarkdownFont, const CString& t) { return 7 * t.GetLength(); };
    measure.fontHeight = [](MarkdownFont) { return 20; };
    MarkdownLayoutParams params;
    params.clientWidth = 900;
    // The topics are read from the help folder beside the test program, so they must have been put
    // there before this test runs. A new topic key needs an entry here to be covered.
    for (const wchar_t* key : {L"user_guide", L"plan_manager", L"timeline_view", L"new_backup", L"schedule_edit",
                               L"ai_debounce", L"restore_all", L"restore_selected", L"retention"}) {
        CString text, error;
        ASSERT_TRUE(LoadHelpFile(GetHelpTopicPath(key), text, error)) << key << ": " << error.GetString();
        const MarkdownLayout layout = LayoutMarkdownText(text, params, measure);
        ASSERT_FALSE(layout.lines.empty()) << key;
        // A first line without segments counts as level 0, which fails the check instead of
        // reading past an empty list.
        EXPECT_EQ(layout.lines[0].segments.empty() ? 0 : layout.lines[0].segments[0].headingLevel, 1) << key;
        // A marker left unpaired shows as a literal character: the topic's markup is broken.
        for (const FormattedLine& line : layout.lines)
            for (const TextSegment& s : line.segments)
                EXPECT_TRUE(s.code || (s.text.Find(L"**") < 0 && s.text.Find(L'`') < 0 && !s.italic))
                    << key << ": " << s.text.GetString();
    }
}

// ---- In the running program ------------------------------------------------------------------

class HelpWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override {
        // A help window left by an earlier test would be reused and carry its topic, size and
        // owner into this one.
        Close();
        main = theApp.GetMainFrame();
        ASSERT_NE(main, nullptr);
        main->ShowFromTray();
    }
    void TearDown() override { Close(); }
    static void Close() {
        if (theApp.helpWindow) theApp.helpWindow->DestroyWindow();
        // Destroying the window is expected to reset the application's pointer. The tests rely on
        // this when they take null to mean closed.
        ASSERT_EQ(theApp.helpWindow, nullptr);
    }
    static RECT WindowRect(HWND hwnd) {
        RECT r;
        ::GetWindowRect(hwnd, &r);
        return r;
    }
    // The part of the nearest monitor not covered by the taskbar. The nearest-monitor flag gives a
    // result even for a rectangle that lies off every screen.
    static RECT WorkArea(const RECT& reference) {
        MONITORINFO info = {};
        // GetMonitorInfoW fails unless cbSize is filled in first.
        info.cbSize = sizeof(info);
        ::GetMonitorInfoW(::MonitorFromRect(&reference, MONITOR_DEFAULTTONEAREST), &info);
        return info.rcWork;
    }
    void PlaceMain(int left, int top, int width, int height) {
        main->SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Posted rather than sent, so the key passes through the message loop as real input does.
    // Nothing has happened yet on return; callers pump messages before they check.
    static void PostKey(HWND target, UINT key) { ::PostMessageW(target, WM_KEYDOWN, key, 1); }

    // Borrowed from the application and fetched again by SetUp for each test.
    CMainFrame* main = nullptr;
};

TEST_F(HelpWindowTest, UserGuideAndF1OpenTheShippedGuideBesideTheMainWindow) {
    PlaceMain(20, 30, 380, 600);
    main->SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP_USER_GUIDE, 0), 0);
    CHelpWindow* help = theApp.helpWindow;
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->IsWindowVisible());
    EXPECT_EQ(help->GetWindowText(), CString(L"Tervane Help - user_guide"));
    EXPECT_EQ(help->GetCurrentTopic(), CString(L"user_guide"));
    // Help opened from the main window has no owning dialog, so no dialog's end should close it.
    EXPECT_EQ(help->ownerDialog, nullptr);
    CString shipped, error;
    ASSERT_TRUE(LoadHelpFile(GetHelpTopicPath(L"user_guide"), shipped, error)) << "the build puts the topics beside the program";
    EXPECT_EQ(help->GetView().GetMarkdownText(), shipped);
    // The layout is finished while messages are handled, some time after the text is set, so the
    // lines can't be read straight away.
    ASSERT_TRUE(PumpUntil([&] { return !help->GetView().IsLayoutPending(); }));
    ASSERT_FALSE(help->GetView().GetLines().empty());
    EXPECT_EQ(help->GetView().GetLines()[0].segments[0].headingLevel, 1);

    // Right of the main window, its own width, the main window's height.
    const RECT mainRect = WindowRect(main->m_hWnd);
    const RECT helpRect = WindowRect(help->m_hWnd);
    const int width = helpRect.right - helpRect.left;
    const RECT work = WorkArea(mainRect);
    // If this did not hold, the window would have to go elsewhere and the checks below would test
    // the wrong case. A main window ending at 400 puts help at 408.
    ASSERT_LE(mainRect.right + 8 + width, work.right) << "the screen is wide enough for the first case";
    EXPECT_EQ(helpRect.left, mainRect.right + 8);
    EXPECT_EQ(helpRect.top, mainRect.top);
    EXPECT_EQ(helpRect.bottom - helpRect.top, mainRect.bottom - mainRect.top);

    // F1 in the main window: the same window, now left of a main window at the right edge.
    PlaceMain(work.right - 300, 40, 300, 500);
    PostKey(main->m_hWnd, VK_F1);
    const RECT right = WindowRect(main->m_hWnd);
    // With the main window starting at 1620 and help 600 wide, help must start at 1012, again
    // leaving a gap of 8.
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(help->m_hWnd).left == right.left - width - 8; }));
    EXPECT_EQ(theApp.helpWindow, help);
    EXPECT_EQ(WindowRect(help->m_hWnd).right - WindowRect(help->m_hWnd).left, width);

    // Room on neither side: against the work area's right edge; a tall window is moved up.
    PlaceMain(work.left, work.top + 100, work.right - work.left, work.bottom - work.top - 50);
    theApp.OnUserGuide();
    const RECT wide = WindowRect(main->m_hWnd);
    const RECT placed = WindowRect(help->m_hWnd);
    EXPECT_EQ(placed.right, work.right);
    EXPECT_EQ(placed.bottom - placed.top, wide.bottom - wide.top);
    EXPECT_EQ(placed.bottom, work.bottom);
}

TEST_F(HelpWindowTest, KeepsItsMinimumSizeAndItsViewFillsIt) {
    theApp.ShowHelpTopic(L"timeline_view", nullptr);
    CHelpWindow* help = theApp.helpWindow;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetWindowText(), CString(L"Tervane Help - timeline_view"));
    // Asks for far less than allowed; the window must come out at 360 by 240 instead.
    help->SetWindowPos(nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT small = WindowRect(help->m_hWnd);
    EXPECT_EQ(small.right - small.left, 360);
    EXPECT_EQ(small.bottom - small.top, 240);
    // The view took over the dialog's placeholder static, as a control created in code does.
    EXPECT_EQ(help->GetView().GetStyle() & SS_TYPEMASK, 0u);
    // Without SS_NOTIFY a static control lets mouse input fall through to its parent.
    EXPECT_TRUE(help->GetView().GetStyle() & SS_NOTIFY);
    // The scroll bar may not exist until messages have been handled, so its handle is waited for.
    EXPECT_TRUE(PumpUntil([&] { return help->GetView().GetScrollBar().GetSafeHwnd() != nullptr; }));
    help->SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client, view;
    help->GetClientRect(&client);
    help->GetView().GetClientRect(&view);
    // Client rectangles start at 0,0, so this compares the sizes of the two areas.
    EXPECT_TRUE(::EqualRect(&client, &view));
}

TEST_F(HelpWindowTest, MissingTopicShowsWhereItWasLookedFor) {
    theApp.ShowHelpTopic(L"no_such_topic", nullptr);
    CHelpWindow* help = theApp.helpWindow;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetWindowText(), CString(L"Tervane Help - no_such_topic"));
    // The expected text is built by the same two functions from the same key, so the check covers
    // the topic and path used and not the wording.
    EXPECT_EQ(help->GetView().GetMarkdownText(), BuildMissingTopicDocument(L"no_such_topic", GetHelpTopicPath(L"no_such_topic")));
}

TEST_F(HelpWindowTest, ReadingKeysScrollTheTopic) {
    theApp.ShowHelpTopic(L"user_guide", nullptr);
    CHelpWindow* help = theApp.helpWindow;
    ASSERT_NE(help, nullptr);
    help->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    CMarkdownTextCtrl& view = help->GetView();
    // Both conditions count: a view with no content yet has height 0 and would make the positions
    // computed below meaningless.
    ASSERT_TRUE(PumpUntil([&] { return !view.IsLayoutPending() && view.GetContentHeight() > 0; }));
    RECT client;
    view.GetClientRect(&client);
    // The furthest scroll position, where the last page just fills the view. Content 2000 high in
    // a view of 260 gives 1740.
    const int bottom = view.GetContentHeight() - client.bottom;
    // With more than a page left above the end, Page Up from there cannot be cut short at 0.
    ASSERT_GT(bottom, client.bottom) << "the guide is longer than two pages";
    struct Step {
        UINT key;
        int expected;
    };
    // Each key starts from where the one before left the view, so the order matters. With a page
    // of 260, a line of 20 and a bottom of 1740 the positions are 260, 280, 260, 1740, 1480 and 0.
    const Step steps[] = {{VK_NEXT, client.bottom}, {VK_DOWN, client.bottom + view.GetLineHeight()},
                          {VK_UP, client.bottom}, {VK_END, bottom}, {VK_PRIOR, bottom - client.bottom}, {VK_HOME, 0}};
    for (const Step& step : steps) {
        PostKey(view.m_hWnd, step.key);
        EXPECT_TRUE(PumpUntil([&] { return view.GetScrollPosition() == step.expected; })) << step.key;
    }
}

TEST_F(HelpWindowTest, EscapeAndEnterCloseIt) {
    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
        // Opened anew for each key, because the key before has closed the window.
        theApp.ShowHelpTopic(L"user_guide", nullptr);
        ASSERT_NE(theApp.helpWindow, nullptr);
        // The key goes to the view inside the help window, so the window has to react to keys
        // aimed at its child.
        PostKey(theApp.helpWindow->GetView().m_hWnd, key);
        EXPECT_TRUE(PumpUntil([] { return theApp.helpWindow == nullptr; })) << key;
    }
}

TEST_F(HelpWindowTest, DialogHelpClosesWithItsDialogAndMainHelpStays) {
    // Help asked for by the dialog goes when the dialog goes.
    {
        CAiDebounceDialog dialog(theApp.m_pMainWnd);
        CHelpWindow* seen = nullptr;
        // Set up before DoModal, which does not return until the dialog ends; the action runs from
        // inside its message loop.
        ActOnDialog(L"AI Debounce Settings", [&](HWND hwnd) {
            Click(hwnd, IDC_DEBOUNCE_HELP);
            seen = theApp.helpWindow;
            ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        dialog.DoModal();
        ASSERT_NE(seen, nullptr);
        // Ending the modal loop is not enough to close the help. It goes when the dialog object is
        // destroyed at the end of this scope, which the check after the brace confirms.
        ASSERT_EQ(theApp.helpWindow, seen);  // the dialog object is still there
        EXPECT_EQ(seen->ownerDialog, &dialog);
        EXPECT_EQ(seen->GetCurrentTopic(), CString(L"ai_debounce"));
    }
    EXPECT_EQ(theApp.helpWindow, nullptr);

    // Help from the main window outlives a dialog that never asked...
    theApp.OnUserGuide();
    CHelpWindow* mainHelp = theApp.helpWindow;
    ASSERT_NE(mainHelp, nullptr);
    {
        CAiDebounceDialog dialog(theApp.m_pMainWnd);
        // This dialog closes without asking for help, so it never becomes the owner and its end
        // must leave the window alone.
        ActOnDialog(L"AI Debounce Settings", [](HWND hwnd) { Click(hwnd, IDCANCEL); });
        dialog.DoModal();
    }
    EXPECT_EQ(theApp.helpWindow, mainHelp);

    // ...but a dialog's "?" (or F1) takes the same window over, which then goes with it.
    {
        CAiDebounceDialog dialog(theApp.m_pMainWnd);
        // Filled while the dialog is on screen, because its window no longer exists once DoModal
        // returns.
        RECT dialogRect = {};
        ActOnDialog(L"AI Debounce Settings", [&](HWND hwnd) {
            ::SendMessageW(hwnd, WM_HELP, 0, 0);
            ::GetWindowRect(hwnd, &dialogRect);
            ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        dialog.DoModal();
        // The same window is kept and only its owner changes, which is why the help first opened
        // from the main window closes with this dialog.
        ASSERT_EQ(theApp.helpWindow, mainHelp);
        EXPECT_EQ(mainHelp->ownerDialog, &dialog);
        const RECT helpRect = WindowRect(mainHelp->m_hWnd);
        EXPECT_EQ(helpRect.top, dialogRect.top);  // beside the dialog now
        EXPECT_EQ(helpRect.bottom - helpRect.top, dialogRect.bottom - dialogRect.top);
    }
    EXPECT_EQ(theApp.helpWindow, nullptr);
}

TEST_F(HelpWindowTest, EscapeClosesItWhileAModalDialogRuns) {
    theApp.OnUserGuide();
    ASSERT_NE(theApp.helpWindow, nullptr);
    // Shows that the key was handled by the dialog's loop and not by a later pump in the test.
    bool closedInLoop = false;
    {
        CAiDebounceDialog dialog(theApp.m_pMainWnd);
        ActOnDialog(L"AI Debounce Settings", [&](HWND hwnd) {
            PostKey(theApp.helpWindow->GetView().m_hWnd, VK_ESCAPE);
            // Queued behind the key: the dialog ends only after its loop has handled the key.
            ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        dialog.DoModal();
        // Read while the dialog object still exists, so its destruction can't be what closed the
        // help window.
        closedInLoop = theApp.helpWindow == nullptr;
    }
    EXPECT_TRUE(closedInLoop);
}

}  // namespace
