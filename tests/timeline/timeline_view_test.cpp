// The timeline pane in the running program, on plans with chosen snapshot times: what it
// paints, how its commands, clicks, drags, wheel and context menu reach the document, and
// the history marks of the file selected in the browser.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <typeinfo>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "engine/SnapshotCreate.h"
#include "engine/SnapshotReader.h"
#include "resource.h"
#include "tests/app/AppFixture.h"
#include "tests/engine/SnapshotFixture.h"
#include "tests/common/WindowPicture.h"
#include "tests/timeline/TimelineFixture.h"
#include "views/ClampingSplitterWnd.h"
#include "views/WorkspaceHostView.h"
#include "views/timeline/TimelineCalendar.h"
#include "views/timeline/TimelineLayout.h"
#include "views/timeline/TimelinePaneView.h"
#include "views/timeline/TimelineRange.h"
#include "views/timeline/TimelineTheme.h"
#include "framework/FwDraw.h"
#include "views/DrawingHelpers.h"

using namespace apptest;

namespace {

CTimelinePaneView* Timeline() {
    CMainFrame* frame = theApp.GetMainFrame();
    auto* host = frame ? dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1)) : nullptr;
    return host ? dynamic_cast<CTimelinePaneView*>(host->m_wndOuterSplitter.GetPane(1, 0)) : nullptr;
}

COLORREF Rgb(timeline_theme::Argb argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// Pixels of a rectangle that are dark (text and marks, not the light fills).
int CountDark(const ClientPicture& picture, const RECT& r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = picture.At(x, y);
            if (c != CLR_INVALID && GetRValue(c) < 0xA0 && GetGValue(c) < 0xA0 && GetBValue(c) < 0xA0) ++count;
        }
    return count;
}

// A plan whose snapshots are taken at chosen UTC times; ids are kept oldest first.
struct TimelinePlan : FixturePlan {
    std::vector<CString> ids;

    CString Take(const wchar_t* stamp, const wchar_t* label = L"") {
        std::string bytes;
        for (const wchar_t* p = stamp; *p; ++p) bytes += static_cast<char>(*p);
        Write(L"a.txt", bytes);
        ScopedEnvironment time(L"TERVANE_SNAPSHOT_TIME_UTC", stamp);
        SnapshotCreateResult result;
        CString error;
        EXPECT_TRUE(plan.CreateSnapshot(label, SnapshotOrigin::Manual, result, error)) << error.GetString();
        ids.push_back(result.snapshotId);
        return result.snapshotId;
    }
    // Five snapshots an hour apart from 08:00 UTC on 10 December 2026.
    void TakeFive() {
        for (int i = 0; i < 5; ++i) Take(FormatString(L"2026-12-10T%02d-00-00.000Z", 8 + i));
    }
};

// The ids of the "Requesting snapshot" lines logged since 'from'.
std::vector<CString> RequestedSince(size_t from) {
    std::vector<CString> ids;
    for (const CString& line : LogSince(from)) {
        if (line.Find(L"Requesting snapshot [req=") != 0) continue;
        CString id = line.Mid(line.Find(L"]: ") + 3);
        const int vs = id.Find(L" (vs ");
        ids.push_back(vs >= 0 ? id.Left(vs) : id);
    }
    return ids;
}

// WM_COMMAND messages the main frame takes from its queue, with the current snapshot at
// that moment.
struct TakenCommand {
    UINT id;
    CString currentId;
};
std::vector<TakenCommand>& TakenCommands() {
    static std::vector<TakenCommand> commands;
    return commands;
}
LRESULT CALLBACK RecordCommand(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    CMainFrame* frame = theApp.GetMainFrame();
    if (code >= 0 && wParam == PM_REMOVE && msg->message == WM_COMMAND && frame && msg->hwnd == frame->m_hWnd)
        TakenCommands().push_back({LOWORD(msg->wParam), Doc() ? Doc()->plan.currentSnapshotId : CString()});
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// What the context menu looked like when the test's tracker was asked to show it.
CString& MenuCaption() {
    static CString caption;
    return caption;
}
UINT ChooseSnapshotDetails(HMENU popup, POINT, HWND) {
    wchar_t text[128] = {};
    ::GetMenuStringW(popup, 0, text, 128, MF_BYPOSITION);
    MenuCaption() = text;
    return ID_BACKUP_SNAPSHOT_DETAILS;
}

class TimelineViewTest : public ::testing::Test {
protected:
    CTimelinePaneView* view = nullptr;
    std::vector<PlanCatalogEntry> savedEntries;

    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override {
        view = Timeline();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(Doc(), nullptr);
        savedEntries = theApp.catalog.entries;
        view->state = TimelineViewState();
        view->calendarYear = 0;
        Resize(900, 340);
    }
    void TearDown() override {
        SetFailingFontSources(0);
        CTimelinePaneView::SetMenuTracker(nullptr);
        DrainQueue(GetReadQueue());
        Pump(20);
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedEntries;
    }
    void Resize(int width, int height) {
        view->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static bool WaitReady() {
        return PumpUntil([] {
            const DocLoadState state = Doc()->loadState;
            return state == DocLoadState::Ready || state == DocLoadState::Failed;
        });
    }
    void Open(const TimelinePlan& plan) {
        ASSERT_TRUE(theApp.OpenPlan(plan.definitionPath));
        ASSERT_TRUE(WaitReady());
        ASSERT_EQ(Doc()->loadState, DocLoadState::Ready);
    }
    void Command(UINT id) { view->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    LRESULT Mouse(UINT message, POINT p, WPARAM flags = 0) { return view->SendMessage(message, flags, MAKELPARAM(p.x, p.y)); }
    void Click(POINT p, WPARAM flags = 0) {
        Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON | flags);
        Mouse(WM_LBUTTONUP, p, flags);
    }
    // The centre x of the bar of a snapshot (ids oldest first, so the list index is n - 1 - k).
    int BarX(const TimelinePlan& plan, size_t k) {
        const int index = static_cast<int>(plan.ids.size() - 1 - k);
        return IndexToX(view->GetModel(), view->state, view->GetGeometry(), index);
    }
    int AxisY() { return view->GetGeometry().axisY; }
};

TEST_F(TimelineViewTest, BarsShowTheOldestTheCurrentWithItsGlowTheSelectedAndTheNamed) {
    TimelinePlan plan;
    plan.Take(L"2026-12-10T08-00-00.000Z");
    plan.Take(L"2026-12-10T09-00-00.000Z");
    plan.Take(L"2026-12-10T10-00-00.000Z", L"Milestone");
    plan.Take(L"2026-12-10T11-00-00.000Z");
    plan.Take(L"2026-12-10T12-00-00.000Z");
    Open(plan);
    Doc()->SetSelectedSnapshots({plan.ids[1]});
    ASSERT_EQ(Doc()->plan.currentSnapshotId, plan.ids[4]);

    const ClientPicture picture = RenderClient(view->m_hWnd);
    const int y = AxisY() - 4;  // inside every bar: none is lower than 10 pixels
    EXPECT_EQ(picture.At(BarX(plan, 0), y), Rgb(timeline_theme::kOldestFill));
    EXPECT_EQ(picture.At(BarX(plan, 1), y), Rgb(timeline_theme::kSelectedFill));
    EXPECT_EQ(picture.At(BarX(plan, 2), y), Rgb(timeline_theme::kBarFill));
    EXPECT_EQ(picture.At(BarX(plan, 3), y), Rgb(timeline_theme::kBarFill));
    EXPECT_EQ(picture.At(BarX(plan, 4), y), Rgb(timeline_theme::kCurrentFill));

    // The glow around the current bar: its colour at 110/255 over the lane.
    const TimelineModel model = view->GetModel();
    const TimelineGeometry g = view->GetGeometry();
    const auto groups = BuildBarGroups(model, view->state, g);
    const BarLayout layout = ComputeBarLayout(groups, view->state, g);
    const BarGroup& current = groups.at(0);
    const RECT bar = BarRect(current, layout);
    const COLORREF glow = picture.At(bar.left - 3, y);
    const COLORREF lane = picture.At(bar.left - 8, y);  // between the glow and the bar before
    const auto blend = [](int under, int over) { return (under * (255 - 0x6E) + over * 0x6E) / 255; };
    EXPECT_NEAR(GetRValue(glow), blend(GetRValue(lane), 0x5C), 3);
    EXPECT_NEAR(GetGValue(glow), blend(GetGValue(lane), 0xBC), 3);
    EXPECT_NEAR(GetBValue(glow), blend(GetBValue(lane), 0x9C), 3);

    // The named snapshot's amber diamond sits above its bar.
    const BarGroup& named = groups.at(2);
    ASSERT_TRUE(named.named);
    const POINT diamond = NamedMarkerCentre(named, layout, g);
    EXPECT_EQ(picture.At(diamond.x, diamond.y), Rgb(timeline_theme::kNamedFill));
    EXPECT_NE(picture.At(BarX(plan, 3), NamedMarkerCentre(groups.at(1), layout, g).y), Rgb(timeline_theme::kNamedFill));
}

// Where the prefix lacks the program's fonts and GDI+ its generic family, the pane still
// paints, and draws its texts in a font that is there; with no font at all, no text.
TEST_F(TimelineViewTest, PaintsWithAFallbackFontWhereTheFamiliesAreMissing) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    const TimelineGeometry g = view->GetGeometry();
    const RECT title = ComputeHeaderLayout(g.header, g, false, 0, 0).title;
    struct Case {
        unsigned failing;
        bool text;
    };
    const Case cases[] = {
        {kFontNamedFamily | kFontGenericSansSerif, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont | kFontInstalledFamilies, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        SetFailingFontSources(c.failing);
        const ClientPicture picture = RenderClient(view->m_hWnd);
        SetFailingFontSources(0);
        EXPECT_EQ(picture.At(g.client.left + 2, g.client.bottom - 2), Rgb(timeline_theme::kBackground));
        EXPECT_EQ(picture.At(BarX(plan, 0), AxisY() - 4), Rgb(timeline_theme::kOldestFill));
        EXPECT_EQ(picture.At(BarX(plan, 4), AxisY() - 4), Rgb(timeline_theme::kCurrentFill));
        if (c.text) {
            EXPECT_GT(CountDark(picture, title), 20) << "\"Timeline\" in the header";
        } else {
            EXPECT_EQ(CountDark(picture, title), 0);
        }
    }
}

// The header counts the current snapshot's changes as its summary (and Snapshot Details) does:
// files only, deleted files among the changes. A folder made or removed is no change.
TEST_F(TimelineViewTest, TheHeaderCountsTheSnapshotsChangesAsItsSummaryDoes) {
    TimelinePlan plan;
    for (const wchar_t* name : {L"keep\\a.txt", L"keep\\b.txt", L"old\\c.txt", L"old\\d.txt", L"old\\e.txt"}) {
        MakeFolders(GetParentPath(JoinPath(plan.source, name)));
        plan.Write(name, "one");
    }
    plan.Take(L"2026-12-10T08-00-00.000Z");
    RemoveTree(JoinPath(plan.source, L"old"));
    MakeFolders(JoinPath(plan.source, L"fresh"));
    plan.Write(L"fresh\\f.txt", "new");
    plan.Take(L"2026-12-10T09-00-00.000Z", L"Tidy");  // modifies a.txt
    Open(plan);
    ASSERT_EQ(Doc()->plan.currentSnapshotId, plan.ids[1]);

    const SnapshotSummary& summary = Doc()->plan.snapshots.front();
    ASSERT_EQ(summary.id, plan.ids[1]);
    EXPECT_EQ((std::vector<int>{summary.changed, summary.newFiles, summary.modifiedFiles, summary.deletedFiles}),
              (std::vector<int>{5, 1, 1, 3}));
    RenderClient(view->m_hWnd);
    EXPECT_NE(view->shownHeaderSummary.Find(CString(L"(Tidy)  ")), -1) << ToUtf8(view->shownHeaderSummary);
    EXPECT_NE(view->shownHeaderSummary.Find(FormatString(L"  %d changed  (%d new, %d mod, %d del)", summary.changed,
                                                         summary.newFiles, summary.modifiedFiles, summary.deletedFiles)),
              -1)
        << ToUtf8(view->shownHeaderSummary);
}

TEST_F(TimelineViewTest, AnEmptyPlanShowsItsInvitationAndAFailedLoadItsCard) {
    ASSERT_TRUE(Doc()->OnNewDocument());
    ASSERT_EQ(Doc()->loadState, DocLoadState::Idle);
    const TimelineGeometry g = view->GetGeometry();
    {
        const ClientPicture picture = RenderClient(view->m_hWnd);
        // Only the text in the middle of the plot: no lane, no track.
        EXPECT_GT(CountDark(picture, {g.plot.left + 100, (g.plot.top + g.plot.bottom) / 2 - 8, g.plot.right - 100,
                                     (g.plot.top + g.plot.bottom) / 2 + 8}),
                  40);
        EXPECT_EQ(picture.At(g.inner.left + 5, g.axisY - 4), Rgb(timeline_theme::kBackground));
        EXPECT_EQ(picture.At(g.track.left + 30, (g.track.top + g.track.bottom) / 2), Rgb(timeline_theme::kBackground));
    }

    TimelinePlan plan;
    plan.Take(L"2026-12-10T08-00-00.000Z");
    plan.Take(L"2026-12-10T09-00-00.000Z");
    Open(plan);
    ASSERT_TRUE(::DeleteFileW(GetManifestPath(plan.plan, plan.ids[0])));
    Doc()->RequestSnapshot(plan.ids[0]);
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(Doc()->loadState, DocLoadState::Failed);
    const ClientPicture picture = RenderClient(view->m_hWnd);
    const int cx = (g.plot.left + g.plot.right) / 2;
    const int cy = (g.plot.top + g.plot.bottom) / 2;
    EXPECT_EQ(picture.At(cx, cy - 20), RGB(255, 255, 255));  // the card, above its text
    EXPECT_EQ(picture.At(cx, cy + 20), RGB(255, 255, 255));  // and below it
    EXPECT_GT(CountDark(picture, {cx - 60, cy - 8, cx + 60, cy + 8}), 20);  // the message
}

TEST_F(TimelineViewTest, NavigationCommandsRequestTheSnapshotsInTurnAndChangeViewCycles) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    const size_t from = theApp.activityLog.size();
    for (const UINT id : {ID_TIMELINE_NEXT_SNAPSHOT, ID_TIMELINE_FIRST_SNAPSHOT, ID_TIMELINE_PREVIOUS_SNAPSHOT,
                          ID_TIMELINE_LAST_SNAPSHOT, ID_TIMELINE_PREVIOUS_SNAPSHOT, ID_TIMELINE_NEXT_SNAPSHOT}) {
        Command(id);
        ASSERT_TRUE(WaitReady());
    }
    // Next on the newest and Previous on the oldest request nothing.
    EXPECT_EQ(RequestedSince(from), (std::vector<CString>{plan.ids[0], plan.ids[4], plan.ids[3], plan.ids[4]}));

    const TimelineViewMode cycle[] = {TimelineViewMode::TimeScale, TimelineViewMode::Calendar, TimelineViewMode::Events};
    for (const TimelineViewMode mode : cycle) {
        Command(ID_TIMELINE_CHANGE_VIEW);
        EXPECT_EQ(view->state.viewMode, mode);
    }
    // A click on the header's tab does the same.
    RenderClient(view->m_hWnd);
    const RECT tab = view->viewTabRect;
    ASSERT_FALSE(::IsRectEmpty(&tab));
    Click({(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
    EXPECT_EQ(view->state.viewMode, TimelineViewMode::TimeScale);
    EXPECT_TRUE(view->state.rangeValid);
}

TEST_F(TimelineViewTest, ToolbarButtonsSendTheirCommandsToThePane) {
    const std::vector<ToolbarRuntimeItem>& items = view->toolbar.GetItems();
    const int expected[] = {ID_TIMELINE_FULL_RANGE,      0, ID_TIMELINE_FIRST_SNAPSHOT, ID_TIMELINE_PREVIOUS_SNAPSHOT,
                            ID_TIMELINE_NEXT_SNAPSHOT,   ID_TIMELINE_LAST_SNAPSHOT, 0, ID_TIMELINE_CHANGE_VIEW, 0,
                            ID_VIEW_CHANGES_VS_PREVIOUS, ID_VIEW_CHANGES_VS_SOURCE, ID_DIFF_WITH_CURRENT_FILE,
                            ID_BACKUP_RENAME_SNAPSHOT,   0, ID_TIMELINE_HELP};
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].CommandId(), expected[i]) << i;
    EXPECT_EQ(items[2].tooltipTitle, CString(L"First Snapshot"));
    EXPECT_EQ(items[2].tooltipText, CString(L"Jump to the oldest snapshot."));
    RECT bar;
    view->toolbar.GetWindowRect(&bar);
    EXPECT_EQ(bar.bottom - bar.top, ::MulDiv(42, view->toolbar.GetWindowDpi(), 96));
    EXPECT_EQ(view->GetGeometry().header.top, bar.bottom - bar.top + ScaleToSystemDpi(8));

    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    const auto press = [this, &items](size_t index) {
        const RECT r = items[index].rect;
        ASSERT_FALSE(::IsRectEmpty(&r)) << index;
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        view->toolbar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        view->toolbar.SendMessage(WM_LBUTTONUP, 0, at);
    };
    const size_t from = theApp.activityLog.size();
    press(2);  // First Snapshot
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Doc()->plan.currentSnapshotId, plan.ids[0]);
    press(5);  // Last Snapshot
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(RequestedSince(from), (std::vector<CString>{plan.ids[0], plan.ids[4]}));
    press(7);  // Change View
    EXPECT_EQ(view->state.viewMode, TimelineViewMode::TimeScale);
}

TEST_F(TimelineViewTest, TheViewOptionChecksFollowTheDocumentWhicheverViewIsActive) {
    CMainFrame* frame = theApp.GetMainFrame();
    auto* host = dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1));
    ASSERT_NE(host, nullptr);
    // A view of no document, as another pane or window might be.
    auto* stranger = new CView();
    const RECT none = {0, 0, 10, 10};
    ASSERT_TRUE(stranger->CreateEx(0, nullptr, nullptr, WS_CHILD, none, host, 0));
    const std::vector<ToolbarRuntimeItem>& items = view->toolbar.GetItems();
    ASSERT_EQ(items[9].CommandId(), ID_VIEW_CHANGES_VS_PREVIOUS);
    ASSERT_EQ(items[10].CommandId(), ID_VIEW_CHANGES_VS_SOURCE);

    CView* const actives[] = {dynamic_cast<CView*>(host->m_wndInnerSplitter.GetPane(0, 0)),
                              dynamic_cast<CView*>(host->m_wndInnerSplitter.GetPane(0, 1)),
                              dynamic_cast<CView*>(frame->m_wndSplitter.GetPane(0, 0)), view, stranger, nullptr};
    CView* const before = frame->GetActiveView();
    for (const bool on : {true, false}) {
        Doc()->changesVsPrevious = on;
        Doc()->changesVsSource = !on;
        for (CView* active : actives) {
            frame->SetActiveView(active, FALSE);
            view->toolbar.UpdateCommandUI();
            EXPECT_EQ(items[9].checked, on) << (active ? typeid(*active).name() : "no view");
            EXPECT_EQ(items[10].checked, !on) << (active ? typeid(*active).name() : "no view");
            EXPECT_TRUE(items[9].enabled);
        }
    }
    // The button itself switches the document's option, and its mark follows.
    frame->SetActiveView(stranger, FALSE);
    const RECT r = items[9].rect;
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    view->toolbar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    view->toolbar.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(Doc()->changesVsPrevious);
    EXPECT_FALSE(Doc()->changesVsSource);
    EXPECT_TRUE(items[9].checked);
    frame->SetActiveView(before, FALSE);
    stranger->DestroyWindow();
    Doc()->changesVsPrevious = false;
}

TEST_F(TimelineViewTest, ClickShiftClickAndRubberBandSelect) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    CZelborinDoc* doc = Doc();
    RenderClient(view->m_hWnd);
    Click({BarX(plan, 2), AxisY() - 4});
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(doc->plan.currentSnapshotId, plan.ids[2]);

    // Shift toward the oldest stops before it.
    Click({BarX(plan, 0), AxisY() - 4}, MK_SHIFT);
    EXPECT_EQ(doc->plan.currentSnapshotId, plan.ids[2]);
    EXPECT_EQ(doc->selectedSnapshotIds, (std::set<CString>{plan.ids[1]}));

    // A press that moves past the drag distance becomes a band over the two newest bars; with
    // the selection it already has, it selects the whole range around the current snapshot.
    const POINT start = {BarX(plan, 3) - 8, AxisY() - 6};
    const POINT end = {BarX(plan, 4) + 8, AxisY() - 2};
    Mouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, {start.x + 20, start.y + 2}, MK_LBUTTON);
    EXPECT_TRUE(view->bandActive);
    Mouse(WM_LBUTTONUP, end);
    EXPECT_FALSE(view->bandActive);
    EXPECT_EQ(doc->plan.currentSnapshotId, plan.ids[2]);
    EXPECT_EQ(doc->selectedSnapshotIds, (std::set<CString>{plan.ids[1], plan.ids[3], plan.ids[4]}));

    // Without a selection the band's newest snapshot becomes current.
    doc->SetSelectedSnapshots({});
    Mouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, {start.x + 20, start.y + 2}, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, end);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(doc->plan.currentSnapshotId, plan.ids[4]);
    EXPECT_EQ(doc->selectedSnapshotIds, (std::set<CString>{plan.ids[3]}));
}

TEST_F(TimelineViewTest, WheelZoomsTheTimeScaleAndDoubleClickShowsEverything) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    const auto wheel = [this](int delta) {
        const TimelineGeometry g = view->GetGeometry();
        POINT p = {(g.plot.left + g.plot.right) / 2, (g.plot.top + g.plot.bottom) / 2};
        ::ClientToScreen(view->m_hWnd, &p);
        return view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(p.x, p.y));
    };
    const TimelineViewState before = view->state;
    EXPECT_EQ(wheel(120), TRUE);  // the events view does not zoom
    EXPECT_EQ(view->state.viewStart, before.viewStart);
    EXPECT_EQ(view->state.viewEnd, before.viewEnd);

    Command(ID_TIMELINE_CHANGE_VIEW);
    const uint64_t full = view->state.viewEnd - view->state.viewStart;
    EXPECT_EQ(full, 4 * 3600000ull + 2 * 1200000ull);  // four hours with 20 minutes each side
    wheel(120);
    EXPECT_EQ(view->state.viewEnd - view->state.viewStart, full * 4 / 5);
    wheel(120);
    EXPECT_EQ(view->state.viewEnd - view->state.viewStart, full * 16 / 25);
    Mouse(WM_LBUTTONDBLCLK, {100, 100}, MK_LBUTTON);
    EXPECT_EQ(view->state.viewEnd - view->state.viewStart, full);
}

TEST_F(TimelineViewTest, NoTickLabelIsCutByThePanesEdge) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    Command(ID_TIMELINE_CHANGE_VIEW);
    // 08:00 to 11:58: half-hour ticks, the one at 12:00 just past the range's end.
    view->state.viewStart = tltest::Utc(2026, 12, 10, 8);
    view->state.viewEnd = tltest::Utc(2026, 12, 10, 11, 58);
    const ClientPicture picture = RenderClient(view->m_hWnd);
    const TimelineGeometry g = view->GetGeometry();
    ASSERT_EQ(view->state.viewEnd, tltest::Utc(2026, 12, 10, 11, 58));
    // The label of 11:30 stands inside the plot; nothing is written beyond the plot's end.
    const int x1130 = TimeToX(view->state, g, tltest::Utc(2026, 12, 10, 11, 30));
    EXPECT_GT(CountDark(picture, {x1130 - 20, g.axisY + 6, x1130 + 20, g.axisY + 22}), 10);
    EXPECT_EQ(CountDark(picture, {g.inner.right + 10, g.axisY + 6, g.client.right, g.axisY + 22}), 0);
}

TEST_F(TimelineViewTest, ALostCaptureEndsEveryDragAndTheThumbMovesOnlyWhileTheButtonIsHeld) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    Command(ID_TIMELINE_CHANGE_VIEW);
    view->state.viewEnd = view->state.viewStart + 3600000;  // an hour of four: the thumb can move
    const TimelineGeometry g = view->GetGeometry();
    const RECT thumb = GetThumbRect(view->GetModel(), view->state, g);
    ASSERT_LT(thumb.right - thumb.left, g.track.right - g.track.left - 50);
    const POINT grip = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    const uint64_t start = view->state.viewStart;

    // A message box (or Alt+Tab) takes the capture during a thumb drag.
    Mouse(WM_LBUTTONDOWN, grip, MK_LBUTTON);
    ASSERT_TRUE(view->thumbDragging);
    ::SetCapture(theApp.GetMainFrame()->m_hWnd);
    ::ReleaseCapture();
    EXPECT_FALSE(view->thumbDragging);
    Mouse(WM_MOUSEMOVE, {grip.x + 200, grip.y});
    EXPECT_EQ(view->state.viewStart, start);

    // A move without the button ends a drag whose release went elsewhere.
    Mouse(WM_LBUTTONDOWN, grip, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, {grip.x + 100, grip.y}, MK_LBUTTON);
    const uint64_t dragged = view->state.viewStart;
    EXPECT_GT(dragged, start);
    Mouse(WM_MOUSEMOVE, {grip.x + 300, grip.y});
    EXPECT_FALSE(view->thumbDragging);
    EXPECT_EQ(view->state.viewStart, dragged);
    EXPECT_NE(::GetCapture(), view->m_hWnd);

    // A rubber band ends with the capture too, and plain moves start none.
    const POINT inPlot = {g.inner.left + 40, g.plot.top + 20};
    Mouse(WM_LBUTTONDOWN, inPlot, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, {inPlot.x + 30, inPlot.y + 30}, MK_LBUTTON);
    ASSERT_TRUE(view->bandActive);
    ::ReleaseCapture();
    EXPECT_FALSE(view->bandActive);
    EXPECT_FALSE(view->buttonDown);
    Mouse(WM_MOUSEMOVE, {inPlot.x + 60, inPlot.y + 40}, MK_LBUTTON);
    EXPECT_FALSE(view->bandActive);
}

TEST_F(TimelineViewTest, TheClusterBadgeUnderThePointerLightsUp) {
    TimelinePlan plan;
    plan.Take(L"2026-12-10T08-00-00.000Z");
    plan.Take(L"2026-12-10T12-00-00.000Z");
    plan.Take(L"2026-12-10T12-00-30.000Z");
    plan.Take(L"2026-12-10T16-00-00.000Z");
    Open(plan);
    Command(ID_TIMELINE_CHANGE_VIEW);
    const TimelineModel model = view->GetModel();
    const TimelineGeometry g = view->GetGeometry();
    const auto groups = BuildBarGroups(model, view->state, g);
    const BarLayout layout = ComputeBarLayout(groups, view->state, g);
    const BarGroup* cluster = nullptr;
    for (const auto& [key, group] : groups)
        if (group.indices.size() == 2) cluster = &group;
    ASSERT_NE(cluster, nullptr);
    const RECT badge = ClusterBadgeRect(*cluster, layout, g);

    // Right of the badge's middle, beyond the reach of the bar itself.
    Mouse(WM_MOUSEMOVE, {badge.right - 4, (badge.top + badge.bottom) / 2});
    EXPECT_EQ(view->state.hoverClusterCount, 2);
    EXPECT_EQ(view->state.hoverClusterX, cluster->x);
    const ClientPicture picture = RenderClient(view->m_hWnd);
    EXPECT_EQ(picture.At(badge.left + 3, badge.top + 3), Rgb(timeline_theme::kBadgeFillHot));

    // A click on the cluster's column zooms to it.
    Click({badge.left + 4, (badge.top + badge.bottom) / 2});
    ASSERT_TRUE(PumpUntil([this] { return !view->animation.animating; }));
    EXPECT_LT(view->state.viewEnd - view->state.viewStart, 10 * 60000ull);
}

TEST_F(TimelineViewTest, ALowPaneDrawsItsBarsBelowTheHeader) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    Resize(690, 144);  // the lower row of the main window at its first size
    const TimelineGeometry g = view->GetGeometry();
    ASSERT_TRUE(g.compact);
    {
        const ClientPicture picture = RenderClient(view->m_hWnd);
        const int y = AxisY() - 4;
        EXPECT_EQ(picture.At(BarX(plan, 0), y), Rgb(timeline_theme::kOldestFill));
        EXPECT_EQ(picture.At(BarX(plan, 4), y), Rgb(timeline_theme::kCurrentFill));
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const int x = BarX(plan, k);
            if (k > 0) {
                EXPECT_EQ(picture.At(x, y), Rgb(timeline_theme::kBarFill));
            }
            for (int row = g.header.top; row < g.header.bottom; ++row) {
                const COLORREF c = picture.At(x, row);
                EXPECT_NE(c, Rgb(timeline_theme::kBarFill)) << row;
                EXPECT_NE(c, Rgb(timeline_theme::kOldestFill)) << row;
            }
        }
    }
}

// The calendar in the main window: at its first size, and at 1200 x 770 before the bar above
// the timeline is dragged up, the pane is too low for it and asks for room; dragged up as far
// as it goes at 1200 x 770, the pane holds a legible calendar: apart rows, the selected day's
// fill, and the late hours' squares inside the day panel, nothing below it.
TEST_F(TimelineViewTest, TheCalendarAsksForRoomOrIsDrawnLegiblyAtTheWindowsSizes) {
    TimelinePlan plan;
    for (const wchar_t* stamp : {L"2026-12-10T00-05-00.000Z", L"2026-12-10T09-00-00.000Z", L"2026-12-10T13-30-00.000Z",
                                 L"2026-12-10T20-00-00.000Z", L"2026-12-10T21-15-00.000Z", L"2026-12-10T23-40-00.000Z"})
        plan.Take(stamp);
    Open(plan);
    Command(ID_TIMELINE_CHANGE_VIEW);
    Command(ID_TIMELINE_CHANGE_VIEW);
    ASSERT_EQ(view->state.viewMode, TimelineViewMode::Calendar);

    CMainFrame* frame = theApp.GetMainFrame();
    auto* host = dynamic_cast<CWorkspaceHostView*>(frame->m_wndSplitter.GetPane(0, 1));
    ASSERT_NE(host, nullptr);
    CClampingSplitterWnd& outer = host->m_wndOuterSplitter;
    RECT saved;
    frame->GetWindowRect(&saved);
    const auto resetSplit = [&] {
        outer.SetRowInfo(0, ScaleToSystemDpi(360), ScaleToSystemDpi(180));
        outer.SetRowInfo(1, ScaleToSystemDpi(220), ScaleToSystemDpi(140));
        outer.RecalcLayout();
    };
    struct Case {
        int width, height;
        bool dragged;  // the bar above the timeline dragged as far up as it goes
        bool drawn;
    };
    const Case cases[] = {{960, 600, false, false}, {960, 600, true, false}, {1200, 770, false, false}, {1200, 770, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.dragged ? " dragged" : ""));
        frame->SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE);
        resetSplit();
        if (c.dragged) {
            int browser = 0, minimum = 0;
            outer.GetRowInfo(0, browser, minimum);
            outer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, browser + 3));
            outer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(40, 3));
        }
        const ClientPicture picture = RenderClient(view->m_hWnd);
        const TimelineGeometry g = view->GetGeometry();
        const RECT area = ChooseCalendarArea(g, false).rect;
        EXPECT_EQ(area.bottom, g.client.bottom - ScaleToSystemDpi(8));
        if (!c.drawn) {
            EXPECT_TRUE(view->dayCells.empty());
            const int cx = (area.left + area.right) / 2;
            const int cy = (area.top + area.bottom) / 2;
            EXPECT_GT(CountDark(picture, {cx - 80, cy - 8, cx + 80, cy + 8}), 20) << "the message";
            EXPECT_EQ(picture.At(area.left + 4, area.top + 4), Rgb(timeline_theme::kBackground)) << "no panel";
            continue;
        }
        ASSERT_EQ(view->dayCells.size(), 42u);
        // Week rows apart, with the panel's fill between them, each at least 16 high.
        for (size_t i = 0; i + 7 < view->dayCells.size(); i += 7) {
            const RECT& cell = view->dayCells[i + 3].rect;
            EXPECT_GE(cell.bottom - cell.top, ScaleToSystemDpi(16)) << i;
            EXPECT_EQ(picture.At((cell.left + cell.right) / 2, cell.bottom + 1), Rgb(timeline_theme::kCalPanelFill)) << i;
            EXPECT_LT(cell.bottom, view->dayCells[i + 10].rect.top) << i;
        }
        const auto selected = std::find_if(view->dayCells.begin(), view->dayCells.end(), [](const CalendarDayCell& cell) {
            return cell.month == 12 && cell.day == 10;
        });
        ASSERT_NE(selected, view->dayCells.end());
        EXPECT_EQ(selected->snapshotCount, 6);
        const RECT& day = selected->rect;
        EXPECT_EQ(picture.At(day.left + (day.right - day.left) * 3 / 4, day.top + 3), Rgb(timeline_theme::kCalSelectedFill));
        // Every square of the day, the late ones too, in its colour above the panel's bottom;
        // below the panels only the pane's background.
        ASSERT_EQ(view->calendarItems.size(), 6u);
        for (const CalendarItem& item : view->calendarItems) {
            SCOPED_TRACE(item.snapshotId.GetString());
            const bool current = item.snapshotId == plan.ids.back();
            const POINT centre = {(item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2};
            EXPECT_EQ(picture.At(centre.x, centre.y),
                      Rgb(current ? timeline_theme::kCalSquareCurrentFill : timeline_theme::kCalSquareFill));
            EXPECT_LT(item.rect.bottom, area.bottom - ScaleToSystemDpi(8));
        }
        for (int y = area.bottom + 1; y < g.client.bottom; ++y)
            for (int x = area.left; x < area.right; x += 3) {
                ASSERT_EQ(picture.At(x, y), Rgb(timeline_theme::kBackground)) << x << "," << y;
            }
    }
    frame->SetWindowPos(nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                        SWP_NOZORDER | SWP_NOACTIVATE);
    resetSplit();
}

TEST_F(TimelineViewTest, TheCalendarPagesOnEveryClickOfAFastPair) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    Command(ID_TIMELINE_CHANGE_VIEW);
    Command(ID_TIMELINE_CHANGE_VIEW);
    ASSERT_EQ(view->state.viewMode, TimelineViewMode::Calendar);
    EXPECT_EQ(view->calendarYear, 2026);
    EXPECT_EQ(view->calendarMonth, 12);  // the current snapshot's month
    RenderClient(view->m_hWnd);
    const RECT next = view->nextMonthRect;
    ASSERT_FALSE(::IsRectEmpty(&next));
    const POINT p = {(next.left + next.right) / 2, (next.top + next.bottom) / 2};
    Mouse(WM_LBUTTONDOWN, p, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, p);
    Mouse(WM_LBUTTONDBLCLK, p, MK_LBUTTON);  // the second click of a quick pair
    Mouse(WM_LBUTTONUP, p);
    EXPECT_EQ(view->calendarYear, 2027);
    EXPECT_EQ(view->calendarMonth, 2);
    EXPECT_EQ(view->state.viewMode, TimelineViewMode::Calendar);

    // A click on a day of another month shows that month with the day selected.
    RenderClient(view->m_hWnd);
    const CalendarDayCell first = view->dayCells.front();  // a day of January
    Click({(first.rect.left + first.rect.right) / 2, (first.rect.top + first.rect.bottom) / 2});
    EXPECT_EQ(view->calendarMonth, first.month);
    EXPECT_EQ(view->selectedDay, first.day);
}

TEST_F(TimelineViewTest, FileMarksFollowTheSelectedFileAndClearWithIt) {
    TimelinePlan plan;
    plan.TakeFive();
    plan.Write(L"b.txt", "late");
    plan.Take(L"2026-12-10T13-00-00.000Z");
    Open(plan);
    CZelborinDoc* doc = Doc();
    const auto select = [doc](const wchar_t* path, const wchar_t* type) {
        doc->selectedItemRootId = L"root-01";
        doc->selectedItemPath = path;
        doc->selectedItemType = type;
        doc->NotifyViews(UpdateHint::Selection);
    };
    select(L"a.txt", L"file");
    ASSERT_TRUE(PumpUntil([this] { return view->historyMarks.size() == 6; }));
    EXPECT_TRUE(view->historyMarks.front().added);
    EXPECT_TRUE(view->historyMarks.back().modified);

    // Every manifest is now held: another file's marks come at once.
    select(L"b.txt", L"file");
    ASSERT_EQ(view->historyMarks.size(), 6u);
    EXPECT_TRUE(view->historyMarks.back().added);
    EXPECT_FALSE(view->historyMarks[4].present);

    // Opening a folder in the browser clears the selected file and its marks.
    doc->SetCurrentFolder(L"root-01", L"somewhere");
    EXPECT_TRUE(view->historyMarks.empty());
    select(L"a.txt", L"directory");
    EXPECT_TRUE(view->historyMarks.empty());

    // A pending answer for a file no longer selected is dropped.
    TimelinePlan other;
    other.TakeFive();
    Open(other);
    select(L"a.txt", L"file");
    doc->SetCurrentFolder(L"root-01", L"elsewhere");
    DrainQueue(GetReadQueue());
    Pump(50);
    EXPECT_TRUE(view->historyMarks.empty());
}

TEST_F(TimelineViewTest, ContextMenuCommandsActOnTheSnapshotThatWasRightClicked) {
    TimelinePlan plan;
    plan.TakeFive();
    Open(plan);
    CZelborinDoc* doc = Doc();
    RenderClient(view->m_hWnd);
    CTimelinePaneView::SetMenuTracker(&ChooseSnapshotDetails);
    TakenCommands().clear();
    struct Hook {
        HHOOK handle = ::SetWindowsHookExW(WH_GETMESSAGE, &RecordCommand, nullptr, ::GetCurrentThreadId());
        ~Hook() {
            if (handle) ::UnhookWindowsHookEx(handle);
        }
    } hook;
    ASSERT_NE(hook.handle, nullptr);

    POINT p = {BarX(plan, 1), AxisY() - 4};
    ::ClientToScreen(view->m_hWnd, &p);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(p.x, p.y));
    EXPECT_EQ(MenuCaption(), CString(L"Selected snapshot"));
    EXPECT_NE(doc->plan.currentSnapshotId, plan.ids[1]);  // still loading while the menu was open
    ASSERT_TRUE(WaitReady());
    ASSERT_TRUE(PumpUntil([] { return !TakenCommands().empty(); }));
    ASSERT_EQ(TakenCommands().size(), 1u);
    EXPECT_EQ(TakenCommands()[0].id, static_cast<UINT>(ID_BACKUP_SNAPSHOT_DETAILS));
    EXPECT_EQ(TakenCommands()[0].currentId, plan.ids[1]);

    // A member of a multi-selection keeps the selection; the command goes at once.
    doc->SetSelectedSnapshots({plan.ids[2], plan.ids[3]});
    TakenCommands().clear();
    p = {BarX(plan, 3), AxisY() - 4};
    ::ClientToScreen(view->m_hWnd, &p);
    view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(view->m_hWnd), MAKELPARAM(p.x, p.y));
    EXPECT_EQ(MenuCaption(), CString(L"(multiple snapshots)"));
    ASSERT_TRUE(PumpUntil([] { return !TakenCommands().empty(); }));
    EXPECT_EQ(TakenCommands()[0].currentId, plan.ids[1]);
    EXPECT_EQ(doc->selectedSnapshotIds.size(), 2u);
}

}  // namespace
