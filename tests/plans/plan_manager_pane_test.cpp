// The plan manager in the running program: the cards of the catalog, opening a plan by
// clicking its card, the selection of cards whose plan cannot be opened, the schedule
// buttons and the stored schedule with its watcher, summaries of stale rebuilds, a manual
// snapshot's states on its card, scrolling, and the cards' pixels.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/FileWatcher.h"
#include "app/MainFrame.h"
#include "app/Schedule.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "views/plans/PlanManagerDialog.h"
#include "dialogs/ScheduleEditDialog.h"
#include "resources/resource.h"
#include "tests/app/AppFixture.h"
#include "tests/common/WindowPicture.h"
#include "framework/FwDraw.h"
#include "views/DrawingHelpers.h"
#include "views/plans/PlanCardPainter.h"

namespace {

using apptest::FindLog;
using apptest::PumpUntil;

// Integer midpoint, rounded toward zero: the rectangle {4, 4, 36, 36} gives (20, 20).
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Records the box like the fixture's hook, and answers a Yes/No question with Yes.
int AnswerYes(const wchar_t* text, UINT type) {
    // The box is recorded before it is answered, so a test can still check its text and count. The
    // mask strips the icon and default-button bits, leaving the button set to compare.
    apptest::RecordBox(text, type);
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

// A task that holds a queue until released, so that what is queued behind it waits.
class QueueBlocker {
public:
    // The event is manual-reset and starts unsignalled: once released it stays signalled, and a
    // second SetEvent changes nothing, so an explicit Release may precede the one in the
    // destructor.
    explicit QueueBlocker(TaskQueue& queue) : m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        HANDLE release = m_release;
        // The task holds a copy of the handle and not the object. The wait ends after 30 seconds
        // at the latest, so a queue that is never released still moves on.
        queue.Enqueue([release](CancelToken) { ::WaitForSingleObject(release, 30000); });
    }
    ~QueueBlocker() {
        // The waiting task must be let go before the handle it waits on is closed.
        Release();
        ::CloseHandle(m_release);
    }
    void Release() { ::SetEvent(m_release); }

private:
    HANDLE m_release;
};

// Runs each test against the application's one shared dialog and catalog. The catalog's entries
// are emptied beforehand and put back afterwards, so tests must not rely on plans of earlier ones.
// The helpers send real window messages, so a click takes the same path through the dialog as a
// user's.
class PlanPane : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::EnsureAppStarted();
        dialog = FindPlanManagerDialog();
        ASSERT_NE(dialog, nullptr);
        // Borrowed from the dialog, which owns the control.
        list = &dialog->m_cardList;
        // The copy must be taken before the clear, since TearDown restores the catalog from it.
        savedEntries = theApp.catalog.entries;
        theApp.catalog.entries.clear();
        apptest::Boxes().clear();
        // The pane does not follow the direct change of entries above, so it is rebuilt to drop
        // the old cards.
        Rebuild();
    }
    void TearDown() override {
        // Watchers and pending bursts live in process-wide objects keyed by plan id. They are
        // removed here, while the plans still exist, so that none outlives its test.
        for (const auto& plan : plans) {
            FileChangeWatcherRegistry::Instance().Stop(plan->plan.planId);
            theApp.debounce.RemovePlan(plan->plan.planId);
        }
        theApp.catalog.entries = savedEntries;
        CString error;
        // Tests save their own entries to the stored catalog, so restoring only the copy in memory
        // would leave test plans behind in it.
        theApp.catalog.Save(error);
        Rebuild();
        // Jobs queued by the last rebuild run to their end first, then the pump handles the
        // messages they posted. Otherwise they could reach the next test's cards.
        apptest::DrainQueue(GetReadQueue());
        apptest::Pump(20);
    }

    apptest::FixturePlan& AddPlan(const wchar_t* name) {
        // Each plan is allocated on its own, so the references handed out stay valid when a later
        // AddPlan makes the vector grow.
        plans.push_back(std::make_unique<apptest::FixturePlan>(name));
        apptest::FixturePlan& plan = *plans.back();
        // This only enters the plan in the catalog. A test calls Rebuild before it looks for the
        // card.
        theApp.catalog.AddOrUpdatePlan(plan.definitionPath, name, plan.plan.planId);
        return plan;
    }
    // Edits the catalog's own record in place and saves it, without touching the cards or the
    // watcher. A failed assertion leaves only this helper, not the calling test.
    void SetSchedule(const apptest::FixturePlan& plan, ScheduleRunState state, ScheduleMode mode = ScheduleMode::Interval) {
        PlanSchedule* schedule = theApp.catalog.FindSchedule(plan.plan.planId);
        ASSERT_NE(schedule, nullptr);
        schedule->exists = true;
        schedule->runState = state;
        schedule->mode = mode;
        // Keeps the rule that a stopped schedule has no start time while a running or paused one
        // has. The fixed time makes the record the same on every run.
        schedule->runStartedUtc = state == ScheduleRunState::Stopped ? CString() : CString(L"2026-01-01T10:00:00Z");
        CString error;
        theApp.catalog.Save(error);
    }
    // Goes through the main frame, so the pane is refreshed as a whole: cards, plan count and a
    // new set of summary jobs.
    void Rebuild() { theApp.GetMainFrame()->RefreshPlanPane(); }

    // Searches by plan id, so tests need not assume an order of cards. The index holds only until
    // the next rebuild, and -1 means the plan has no card.
    int IndexOf(const apptest::FixturePlan& plan) const {
        for (size_t i = 0; i < list->cards.size(); ++i)
            if (list->cards[i].key == plan.plan.planId) return static_cast<int>(i);
        return -1;
    }
    // A missing card yields a placeholder text instead of an index out of range, so a wait for its
    // status simply times out.
    CString StatusOf(const apptest::FixturePlan& plan) const {
        const int i = IndexOf(plan);
        return i < 0 ? CString(L"(no card)") : list->cards[static_cast<size_t>(i)].statusText;
    }
    // Summaries are loaded on a queue and delivered as messages, so the status changes only while
    // messages are pumped. The card is looked up again on each try and may move in between.
    bool WaitForStatus(const apptest::FixturePlan& plan, const wchar_t* status) {
        return PumpUntil([&] { return StatusOf(plan) == status; });
    }
    // The point is in the list's client coordinates. SendMessage returns only after the handler
    // has run, so the effects of the click can be checked at once.
    void ClickAt(POINT point) {
        list->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    }
    void ClickCard(const apptest::FixturePlan& plan) {
        const RECT card = list->GetCardRect(IndexOf(plan));
        // The offset from the top is scaled with the DPI, so the click lands on the same part of
        // the card at any scaling.
        ClickAt({(card.left + card.right) / 2, card.top + ScaleToSystemDpi(20)});
    }
    // Buttons count from the left: 0 starts, 1 pauses or resumes, 2 stops. On a card without a
    // schedule these places belong to its link.
    void ClickButton(const apptest::FixturePlan& plan, int button) {
        ClickAt(Centre(list->GetScheduleButtonRect(IndexOf(plan), button)));
    }
    // Empty when no document is open, so it can be compared before and after a step without a null
    // check.
    CString OpenPath() const {
        CZelborinDoc* doc = apptest::Doc();
        return doc ? doc->plan.definitionPath : CString();
    }
    // Asks the dialog which entry its commands would act on. This can differ from OpenPath when
    // the clicked plan could not be opened.
    CString SelectedPath() const {
        PlanCatalogEntry entry;
        return dialog->GetSelectedCatalogEntry(entry) ? entry.definitionPath : CString();
    }
    int CountLog(const CString& text, size_t from) const {
        int count = 0;
        // Each search resumes one past the last match. With matches at 7 and 9 and a start of 5,
        // it finds 7, then 9 from 8, then nothing from 10, and the count is 2.
        for (int i = FindLog(text, from); i >= 0; i = FindLog(text, static_cast<size_t>(i) + 1)) ++count;
        return count;
    }
    // Sends the command straight to the dialog, so it arrives whether or not the toolbar shows a
    // button for it.
    void Command(UINT id) { dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // Clicks the toolbar button of a command, as the user does.
    void ClickToolbar(UINT id) {
        for (const ToolbarRuntimeItem& item : dialog->m_toolbar.GetItems()) {
            if (item.CommandId() != static_cast<int>(id)) continue;
            // An empty rectangle means the button is not laid out, and a click at its centre would
            // hit something else.
            ASSERT_LT(item.rect.left, item.rect.right) << "the button is shown";
            // The point is copied before the messages go out and the loop is left right after
            // them, so the item is not used once the click may have changed the toolbar.
            const POINT at = Centre(item.rect);
            dialog->m_toolbar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
            dialog->m_toolbar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            return;
        }
        FAIL() << "no toolbar button for " << id;
    }

    CPlanManagerDialog* dialog = nullptr;
    CPlanCardListCtrl* list = nullptr;
    std::vector<PlanCatalogEntry> savedEntries;
    // Owns the plans until the fixture is destroyed, which is after TearDown has used their ids.
    std::vector<std::unique_ptr<apptest::FixturePlan>> plans;
};

}  // namespace

TEST_F(PlanPane, EmptyCatalogShowsNoCardAndTheCommandsDoNothing) {
    EXPECT_EQ(apptest::ItemText(dialog->m_hWnd, IDC_PLAN_COUNT), L"0");
    EXPECT_TRUE(list->cards.empty());
    EXPECT_EQ(list->selectedIndex, -1);
    EXPECT_TRUE(dialog->summaryJobTokens.empty()) << "no summary job without plans";

    const CString open = OpenPath();
    // The size of the log serves as a baseline: with no card selected the commands must add no
    // line, show no box and open nothing.
    const size_t logged = theApp.activityLog.size();
    for (UINT id : {ID_PLAN_EDIT, ID_BACKUP_CREATE_SNAPSHOT, ID_PLAN_REMOVE_FROM_CATALOG, ID_PLAN_SCHEDULE}) Command(id);
    EXPECT_EQ(theApp.activityLog.size(), logged);
    EXPECT_TRUE(apptest::Boxes().empty());
    EXPECT_EQ(OpenPath(), open);

    // The list sits 6 below the toolbar's row with a 10 margin around it.
    RECT client, placed;
    dialog->GetClientRect(&client);
    // GetWindowRect answers in screen coordinates, so both corners are mapped into the dialog's
    // client area before they are compared.
    list->GetWindowRect(&placed);
    ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, ScaleToSystemDpi(10));
    EXPECT_EQ(placed.top, ScaleToSystemDpi(74));
    EXPECT_EQ(placed.right, client.right - ScaleToSystemDpi(10));
    EXPECT_EQ(placed.bottom, client.bottom - ScaleToSystemDpi(10));
}

TEST_F(PlanPane, ClickingACardOpensItsPlanOnceAndSelectsIt) {
    apptest::FixturePlan& first = AddPlan(L"First Plan");
    apptest::FixturePlan& second = AddPlan(L"Second Plan");
    Rebuild();
    EXPECT_EQ(apptest::ItemText(dialog->m_hWnd, IDC_PLAN_COUNT), L"2");
    ASSERT_TRUE(WaitForStatus(first, L"Never Run"));
    ASSERT_TRUE(WaitForStatus(second, L"Never Run"));

    // All counts below start from this one mark, so a second opening of the same plan would raise
    // its count from 1 to 2.
    const size_t from = theApp.activityLog.size();
    ClickCard(second);
    EXPECT_EQ(OpenPath(), second.definitionPath);
    EXPECT_EQ(CountLog(L"Opening plan: Second Plan", from), 1);
    EXPECT_EQ(list->selectedIndex, IndexOf(second));

    ClickCard(second);  // already open: nothing is opened again
    EXPECT_EQ(CountLog(L"Opening plan: Second Plan", from), 1);
    ClickCard(first);
    EXPECT_EQ(OpenPath(), first.definitionPath);
    EXPECT_EQ(list->selectedIndex, IndexOf(first));
    EXPECT_EQ(CountLog(L"Opening plan: First Plan", from), 1);
}

TEST_F(PlanPane, CardsWhosePlanCannotBeOpenedKeepTheSelection) {
    apptest::FixturePlan& good = AddPlan(L"Good Plan");
    apptest::FixturePlan& broken = AddPlan(L"Broken Plan");
    apptest::FixturePlan& gone = AddPlan(L"Gone Plan");
    // The text breaks off inside an array, so the file exists but cannot be parsed. The next plan
    // covers the other failure, a file that is gone.
    ASSERT_TRUE(WriteBytes(broken.definitionPath, "{ \"name\": \"Broken Plan\", \"watchedRoots\": ["));
    ASSERT_TRUE(::DeleteFileW(gone.definitionPath));
    Rebuild();
    ClickCard(good);
    ASSERT_EQ(OpenPath(), good.definitionPath);
    ASSERT_TRUE(WaitForStatus(gone, L"Missing"));
    // The title cannot come from the deleted file, so the card must fall back on the name given to
    // AddPlan.
    EXPECT_EQ(list->cards[static_cast<size_t>(IndexOf(gone))].title, L"Gone Plan") << "the catalog's title stays";

    ClickCard(broken);
    EXPECT_EQ(OpenPath(), good.definitionPath) << "the open fails";
    // The selection follows the click even though the document does not. From here on the selected
    // plan and the open plan differ.
    EXPECT_EQ(list->selectedIndex, IndexOf(broken));
    EXPECT_EQ(SelectedPath(), broken.definitionPath);
    Rebuild();  // as any catalog change does: the user's choice stands
    EXPECT_EQ(SelectedPath(), broken.definitionPath);

    // A missing definition: the commands reach its card, not the open plan.
    ClickCard(gone);
    EXPECT_EQ(SelectedPath(), gone.definitionPath);
    Command(ID_PLAN_EDIT);
    ASSERT_EQ(apptest::Boxes().size(), 1u);
    EXPECT_EQ(apptest::Boxes()[0].first, L"Failed to open the selected plan.");
    EXPECT_EQ(apptest::Boxes()[0].second, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(SelectedPath(), gone.definitionPath);
    // Its "Configure Schedule" link selects it, keeps it selected and schedules its plan.
    ClickCard(good);
    CString scheduled;
    // The action is set up before the click because the dialog opens and closes within it. Control
    // 1037 holds the plan's name, which tells whose schedule the dialog edits.
    apptest::ActOnDialog(L"Schedule", [&scheduled](HWND schedule) {
        scheduled = apptest::ItemText(schedule, 1037);
        apptest::Click(schedule, IDCANCEL);
    });
    ClickButton(gone, 0);
    EXPECT_EQ(scheduled, L"Gone Plan");
    EXPECT_EQ(SelectedPath(), gone.definitionPath);

    // Remove reaches it as well.
    apptest::Boxes().clear();
    // The answering hook is in place only for this one click. The recording hook comes back at
    // once, so later questions are not answered with Yes.
    AfxSetMessageBoxHook(&AnswerYes);
    ClickToolbar(ID_PLAN_REMOVE_FROM_CATALOG);
    AfxSetMessageBoxHook(&apptest::RecordBox);
    ASSERT_EQ(apptest::Boxes().size(), 1u);
    // Position 0 means the question starts with this text. Whatever follows it is left unchecked.
    EXPECT_EQ(apptest::Boxes()[0].first.Find(L"Remove \"Gone Plan\" from the backup plan catalog?"), 0);
    EXPECT_FALSE(theApp.catalog.ContainsDefinitionPath(gone.definitionPath));
    EXPECT_TRUE(theApp.catalog.ContainsDefinitionPath(good.definitionPath));
    EXPECT_EQ(IndexOf(gone), -1);
    EXPECT_EQ(apptest::ItemText(dialog->m_hWnd, IDC_PLAN_COUNT), L"2");
    // The removed plan was selected but not open, so the open document must stay as it was.
    EXPECT_EQ(OpenPath(), good.definitionPath);

    // Opening another plan moves the selection to it again.
    ASSERT_TRUE(theApp.OpenPlan(good.definitionPath));
    apptest::FixturePlan& third = AddPlan(L"Third Plan");
    ASSERT_TRUE(theApp.OpenPlan(third.definitionPath));
    EXPECT_EQ(SelectedPath(), third.definitionPath);
}

TEST_F(PlanPane, ScheduleButtonsStartPauseResumeAndStop) {
    apptest::FixturePlan& plan = AddPlan(L"Timed Plan");
    apptest::FixturePlan& plain = AddPlan(L"Plain Plan");
    SetSchedule(plan, ScheduleRunState::Stopped);
    Rebuild();
    ClickCard(plan);  // selected and open: the clicks below only work the schedule
    ASSERT_EQ(OpenPath(), plan.definitionPath);
    // Loading goes on after the click returns. Waiting here keeps its log lines out of the counts
    // taken in the steps.
    ASSERT_TRUE(PumpUntil([] { return apptest::Doc()->loadState == DocLoadState::Ready; }));
    const CString id = plan.plan.planId;
    // The schedule is looked up anew on each call, so no pointer into the catalog is held across a
    // click.
    auto state = [&] { return theApp.catalog.FindSchedule(id)->runState; };
    auto started = [&] { return theApp.catalog.FindSchedule(id)->runStartedUtc; };

    struct Step {
        const char* name;
        int button;
        ScheduleRunState after;
        const wchar_t* log;  // null: nothing logged
    };
    // The order matters, since each step starts from the state the one before left: Stopped, then
    // Running, Paused, Running and Stopped again. The greyed clicks in between must leave that
    // state as it is.
    const Step steps[] = {
        {"pause of a stopped schedule is greyed", 1, ScheduleRunState::Stopped, nullptr},
        {"stop of a stopped schedule is greyed", 2, ScheduleRunState::Stopped, nullptr},
        {"start", 0, ScheduleRunState::Running, L"Schedule started: Timed Plan"},
        {"start of a running schedule is greyed", 0, ScheduleRunState::Running, nullptr},
        {"pause", 1, ScheduleRunState::Paused, L"Schedule paused: Timed Plan"},
        {"resume", 1, ScheduleRunState::Running, L"Schedule resumed: Timed Plan"},
        {"stop", 2, ScheduleRunState::Stopped, L"Schedule stopped: Timed Plan"},
    };
    for (const Step& s : steps) {
        const size_t from = theApp.activityLog.size();
        ClickButton(plan, s.button);
        EXPECT_EQ(state(), s.after) << s.name;
        if (s.log) {
            EXPECT_EQ(CountLog(s.log, from), 1) << s.name;
        } else {
            // A greyed button must add no line at all, which is stricter than looking for one
            // particular text.
            EXPECT_EQ(theApp.activityLog.size(), from) << s.name;
        }
        FILETIME time;
        // The start time must parse exactly when the schedule is not stopped: starting sets it,
        // pausing keeps it and stopping clears it.
        EXPECT_EQ(ParseUtcTimestamp(started(), time), s.after != ScheduleRunState::Stopped) << s.name;
        const PlanCard& card = list->cards[static_cast<size_t>(IndexOf(plan))];
        EXPECT_EQ(card.schedule.runState, s.after) << s.name << ": the card follows";
        if (s.after == ScheduleRunState::Running) {
            EXPECT_EQ(card.statusText, L"Running") << s.name;
        }
    }

    // A card without a schedule has only its link, which opens the schedule dialog; a
    // cancelled dialog leaves the plan without one.
    ClickCard(plain);
    ASSERT_TRUE(PumpUntil([] { return apptest::Doc()->loadState == DocLoadState::Ready; }));
    const size_t from = theApp.activityLog.size();
    bool asked = false;
    apptest::ActOnDialog(L"Schedule", [&asked](HWND schedule) {
        asked = true;
        apptest::Click(schedule, IDCANCEL);
    });
    ClickButton(plain, 2);  // the third button's place lies inside the link
    EXPECT_TRUE(asked);
    // The lookup gives a record even for a plan without a schedule. The exists flag tells the two
    // apart, not a null pointer.
    EXPECT_FALSE(theApp.catalog.FindSchedule(plain.plan.planId)->exists);
    EXPECT_EQ(theApp.activityLog.size(), from);
}

TEST_F(PlanPane, StoredScheduleArmsOrStopsTheWatcherAndClampsUnusedFields) {
    apptest::FixturePlan& plan = AddPlan(L"Watched Plan");
    SetSchedule(plan, ScheduleRunState::Running);
    Rebuild();
    const CString id = plan.plan.planId;
    FileChangeWatcherRegistry& watchers = FileChangeWatcherRegistry::Instance();
    // The defaults are valid for every mode: an hour's interval, 22:00, and a mask of 127, whose
    // seven low bits select all weekdays. A call then names only the fields it is about.
    auto choice = [](ScheduleMode mode, int interval = 60, int hour = 22, int minute = 0, int mask = 127) {
        ScheduleChoice c;
        c.fields.mode = mode;
        c.fields.intervalMinutes = interval;
        c.fields.hour = hour;
        c.fields.minute = minute;
        c.fields.weekdayMask = mask;
        return c;
    };

    // Through the schedule dialog, as the user does it.
    ClickCard(plan);
    // Pressing control 1053 selects file changes, as the stored mode shows afterwards. The dialog
    // must be set up before the toolbar click that opens it.
    apptest::ActOnDialog(L"Schedule", [](HWND schedule) {
        ::SendMessageW(::GetDlgItem(schedule, 1053), BM_CLICK, 0, 0);
        apptest::Click(schedule, IDOK);
    });
    ClickToolbar(ID_PLAN_SCHEDULE);
    EXPECT_EQ(theApp.catalog.FindSchedule(id)->mode, ScheduleMode::FileChange);
    EXPECT_TRUE(watchers.IsRegistered(id)) << "a running schedule switched to file changes is watched";
    EXPECT_EQ(theApp.debounce.plans.count(id), 1u);
    EXPECT_EQ(theApp.catalog.FindSchedule(id)->runState, ScheduleRunState::Running) << "the run state is kept";

    // Puts a change into the debounce state, so there is a burst for the next call to forget.
    theApp.debounce.RecordChange(id, ::GetTickCount());
    // In this test the second argument is true exactly where the plan has a schedule at that
    // moment.
    dialog->ApplyScheduleChoice(id, true, IDOK, choice(ScheduleMode::Interval, 15));
    EXPECT_FALSE(watchers.IsRegistered(id)) << "leaving file changes stops the watcher";
    EXPECT_EQ(theApp.debounce.plans.count(id), 0u) << "and forgets the burst";
    EXPECT_EQ(theApp.catalog.FindSchedule(id)->intervalMinutes, 15);

    // Arms the watcher again, so that Disable has one to stop.
    dialog->ApplyScheduleChoice(id, true, IDOK, choice(ScheduleMode::FileChange));
    ASSERT_TRUE(watchers.IsRegistered(id));
    dialog->ApplyScheduleChoice(id, true, kScheduleDisableResult, ScheduleChoice());
    EXPECT_FALSE(watchers.IsRegistered(id)) << "Disable stops the watcher";
    EXPECT_FALSE(theApp.catalog.FindSchedule(id)->exists);

    // Disabling again changes nothing and leaves the cards alone.
    const uint32_t generation = dialog->listGeneration;
    dialog->ApplyScheduleChoice(id, false, kScheduleDisableResult, ScheduleChoice());
    EXPECT_EQ(dialog->listGeneration, generation);

    // A new schedule starts at once; unused fields are clamped, not dropped with the schedule.
    size_t from = theApp.activityLog.size();
    // Interval mode uses only the 45 minutes. Hour -5 becomes 0, minute 99 becomes 59, and the
    // empty weekday mask is stored as it is.
    dialog->ApplyScheduleChoice(id, false, IDOK, choice(ScheduleMode::Interval, 45, -5, 99, 0));
    const PlanSchedule* stored = theApp.catalog.FindSchedule(id);
    ASSERT_TRUE(stored->exists);
    EXPECT_EQ(stored->runState, ScheduleRunState::Running);
    EXPECT_EQ(stored->intervalMinutes, 45);
    EXPECT_EQ(stored->firingHour, 0);
    EXPECT_EQ(stored->firingMinute, 59);
    EXPECT_EQ(stored->weekdayMask, 0);
    EXPECT_EQ(CountLog(L"Schedule started: Watched Plan", from), 1);

    // Values the rule refuses are not stored, and the log says so.
    from = theApp.activityLog.size();
    // Here the bad value is in the field that the mode does use, so the whole choice is refused
    // and the earlier 45 minutes stay.
    dialog->ApplyScheduleChoice(id, true, IDOK, choice(ScheduleMode::Interval, 0));
    EXPECT_EQ(theApp.catalog.FindSchedule(id)->intervalMinutes, 45);
    EXPECT_EQ(CountLog(L"The schedule of 'Watched Plan' was not saved: Interval must be between 1 minute and 30 days.",
                       from),
              1);

    // An existing paused schedule keeps its state, and is not watched while paused.
    SetSchedule(plan, ScheduleRunState::Paused);
    dialog->ApplyScheduleChoice(id, true, IDOK, choice(ScheduleMode::FileChange));
    EXPECT_EQ(theApp.catalog.FindSchedule(id)->runState, ScheduleRunState::Paused);
    EXPECT_FALSE(watchers.IsRegistered(id));
}

TEST_F(PlanPane, OnlyTheLatestRebuildsSummariesReachTheCards) {
    apptest::FixturePlan& plan = AddPlan(L"Summarised Plan");
    std::vector<CancelToken> firstTokens;
    uint32_t firstGeneration = 0;
    {
        // Holds the read queue so that the first rebuild's job cannot finish before the second
        // rebuild cancels it.
        QueueBlocker slow(GetReadQueue());
        Rebuild();
        // The tokens are copied because the next rebuild replaces the dialog's list. The copies
        // share their flags with the job, so the cancellation can still be seen through them.
        firstTokens = dialog->summaryJobTokens;
        firstGeneration = dialog->listGeneration;
        Rebuild();
        ASSERT_EQ(firstTokens.size(), 1u);
        EXPECT_TRUE(firstTokens[0]->load()) << "the older rebuild's job is cancelled";
        EXPECT_EQ(dialog->listGeneration, firstGeneration + 1);
        // With the queue still held no summary can have arrived, so this is the text of a card
        // that has none yet.
        EXPECT_EQ(StatusOf(plan), L"Idle");
    }
    ASSERT_TRUE(WaitForStatus(plan, L"Never Run"));

    // A late result of the older generation changes neither the cache nor the card.
    auto* stale = new PlanSummaryResult();
    stale->generation = static_cast<int32_t>(firstGeneration);
    stale->planKey = plan.plan.planId;
    stale->loaded = true;
    stale->title = L"Stale";
    stale->statusText = L"Ready";
    // The stale result is posted before the fresh one and messages are handled in order. Once the
    // card shows "Fresh", the stale result has therefore been handled too.
    ASSERT_TRUE(PostPlanSummaryResult(theApp.GetMainFrame()->m_hWnd, stale));
    // The copy is made before any message is pumped, while the stale result still waits in the
    // message queue. Only the generation and the title differ, so only they can decide the
    // outcome.
    auto* fresh = new PlanSummaryResult(*stale);
    fresh->generation = static_cast<int32_t>(dialog->listGeneration);
    fresh->title = L"Fresh";
    ASSERT_TRUE(PostPlanSummaryResult(theApp.GetMainFrame()->m_hWnd, fresh));
    ASSERT_TRUE(PumpUntil([&] { return list->cards[0].title == L"Fresh"; }));
    EXPECT_EQ(dialog->summaryCache[plan.plan.planId].title, L"Fresh");
    EXPECT_EQ(StatusOf(plan), L"Ready");
}

TEST_F(PlanPane, ManualSnapshotShowsQueuedSnapshottingThenReady) {
    apptest::FixturePlan& plan = AddPlan(L"Snapshot Plan");
    // The plan's single file is what the "1 files, 0 dirs" at the end counts.
    plan.Write(L"a.txt", "alpha");
    Rebuild();
    ClickCard(plan);
    ASSERT_EQ(OpenPath(), plan.definitionPath);
    ASSERT_TRUE(WaitForStatus(plan, L"Never Run"));
    ASSERT_TRUE(PumpUntil([] { return apptest::Doc()->loadState == DocLoadState::Ready; }));

    std::vector<CString> seen;
    {
        // Holds the write queue so that the snapshot cannot begin before the Queued state has been
        // checked. The end of this block lets it go.
        QueueBlocker writes(GetWriteQueue());
        apptest::ActOnDialog(L"Create Snapshot", [](HWND name) { apptest::Click(name, IDOK); });
        ClickToolbar(ID_BACKUP_CREATE_SNAPSHOT);
        ASSERT_EQ(StatusOf(plan), L"Queued");
        // The list starts with one entry, so the loop below can compare with its last one.
        seen.push_back(StatusOf(plan));
    }
    // One message at a time, so that each state the card passes through is seen.
    const DWORD start = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps. After 20 seconds the loop
    // gives up and the assertion below it reports the last state seen.
    while (StatusOf(plan) != L"Ready" && ::GetTickCount() - start < 20000) {
        MSG msg;
        // Peeking does not block, so the time limit is tested even when no message comes.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::Sleep(2);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        // Only changes are added, so the list holds the sequence of states and not one entry for
        // each message.
        if (StatusOf(plan) != seen.back()) seen.push_back(StatusOf(plan));
    }
    ASSERT_EQ(seen.back(), L"Ready");
    // A state that was not seen gets the index one past the end. For Queued, Snapshotting, Ready
    // the indices are 0, 1 and 2, and 1 < 2 holds. Without Snapshotting its index would be 2 in a
    // list of two, and 2 < 1 fails.
    const auto at = [&](const wchar_t* status) { return std::find(seen.begin(), seen.end(), status) - seen.begin(); };
    EXPECT_LT(at(L"Queued"), at(L"Snapshotting"));
    EXPECT_LT(at(L"Snapshotting"), static_cast<ptrdiff_t>(seen.size()) - 1) << "Snapshotting was shown";
    // Both sets must be empty at the end, or a later rebuild could show the finished plan as still
    // busy.
    EXPECT_TRUE(dialog->queuedPlans.empty());
    EXPECT_TRUE(dialog->snapshottingPlans.empty());
    EXPECT_EQ(list->cards[static_cast<size_t>(IndexOf(plan))].lastRunText, L"Last run: 1 files, 0 dirs");
}

TEST_F(PlanPane, ListScrollsByLineAndWheelWithinItsContent) {
    for (const wchar_t* name : {L"One", L"Two", L"Three", L"Four", L"Five", L"Six"}) AddPlan(name);
    Rebuild();
    RECT client;
    list->GetClientRect(&client);
    const int maximum = std::max(0, list->GetContentHeight() - static_cast<int>(client.bottom));
    // The largest fixed position expected below is 36, so with less room the clamp at the bottom
    // would falsify the steps.
    ASSERT_GT(maximum, 40) << "the list must be shorter than six cards";
    // Reads the position from the window's scroll bar and from the list, and requires both to
    // agree at every step.
    auto position = [&] {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_POS;
        ::GetScrollInfo(list->m_hWnd, SB_VERT, &info);
        EXPECT_EQ(info.nPos, list->GetScrollPos()) << "the scroll bar follows";
        return list->GetScrollPos();
    };
    list->ScrollTo(0);
    list->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(position(), 24);
    // The wheel delta travels in the high word. From 24, going up by 36 would give -12, which is
    // clamped to 0.
    list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(1)));
    EXPECT_EQ(position(), 0) << "up by 36, clamped at the top";
    // -1 is packed as the word 0xFFFF and has to be read back as a signed number to scroll down.
    list->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1)));
    EXPECT_EQ(position(), 36) << "a small delta still scrolls 36";
    list->SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(position(), maximum);
    list->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(position(), maximum) << "clamped at the bottom";
    list->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 10));
    EXPECT_EQ(position(), 10);
    // Card rectangles include the scroll offset: the first card starts at the scaled margin of 10
    // and moves up by the 10 pixels scrolled. The click helpers rely on this.
    EXPECT_EQ(list->GetCardRect(0).top, ScaleToSystemDpi(10) - 10);
    list->ScrollTo(0);
}

TEST_F(PlanPane, CardsArePaintedWithTheBadgeColourOfEachState) {
    struct State {
        const wchar_t* status;
        COLORREF color;
    };
    // The test puts these colours on the cards itself. It checks that the painter uses a card's
    // colour, not which colour the program picks for a status.
    const State states[] = {{L"Ready", RGB(80, 166, 110)},        {L"Never Run", RGB(136, 149, 165)},
                            {L"Missing", RGB(198, 122, 71)},      {L"Queued", RGB(112, 126, 154)},
                            {L"Snapshotting", RGB(80, 130, 200)}, {L"Running", RGB(212, 56, 56)},
                            {L"Loading", RGB(120, 135, 165)},     {L"Failed", RGB(198, 71, 71)}};
    const int count = static_cast<int>(std::size(states));
    // The cards are written straight into the list, without catalog entries, so no summary job
    // belongs to them. A rebuild would discard them.
    list->cards.clear();
    for (const State& s : states) {
        PlanCard card;
        card.key = s.status;
        card.title = s.status;
        card.statusText = s.status;
        card.statusColor = s.color;
        card.activity = {1, 2, 3};
        list->cards.push_back(card);
    }
    // One card is selected so that both ways of drawing a badge are covered, opaque and blended.
    list->selectedIndex = 0;
    RECT saved;
    list->GetWindowRect(&saved);
    ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&saved), 2);
    const int width = ScaleToSystemDpi(300);
    const int height = list->Geometry().ContentHeight(list->cards.size());
    // The list is made as tall as its content, so all the cards can be painted at once without
    // scrolling.
    list->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    list->ScrollTo(0);

    RECT client;
    list->GetClientRect(&client);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // The bitmap is made from the screen's DC because a new memory DC starts with a monochrome
    // bitmap, and one compatible with it would hold no colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // The list paints into the bitmap and not onto the screen, so windows lying over it do not
    // alter the pixels.
    list->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);

    // Allows 3 steps in each channel for rounding in the blending.
    auto similar = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 3;
    };
    for (int i = 0; i < count; ++i) {
        const bool selected = i == 0;
        // Uses the layout function with the card's own rectangle and selection, so the sample
        // point moves with the badge when the layout changes.
        const CardTextLayout text = LayoutCardText(list->GetCardRect(i), selected, GetSystemDpi());
        // The point lies near the badge's left edge at half its height, to meet the fill and not
        // the letters.
        const int x = static_cast<int>(text.badge.x) + ScaleToSystemDpi(3);
        const int y = static_cast<int>(text.badge.y + text.badge.height / 2);
        // Unselected badges are drawn with alpha 235 over the card's fill.
        COLORREF want = states[i].color;
        if (!selected) {
            // The weights 235 and 20 add up to 255. For "Never Run" the red channel gives (136 *
            // 235 + 251 * 20) / 255 = 145.
            auto blend = [](int c, int under) { return (c * 235 + under * 20) / 255; };
            want = RGB(blend(GetRValue(want), 251), blend(GetGValue(want), 252), blend(GetBValue(want), 253));
        }
        const COLORREF got = ::GetPixel(dc, x, y);
        EXPECT_TRUE(similar(got, want)) << ::testing::PrintToString(CString(states[i].status)) << ": got " << std::hex << got
                                     << ", want " << want;
    }
    EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(245, 247, 250)) << "the list's background";
    const RECT first = list->GetCardRect(0);
    EXPECT_EQ(::GetPixel(dc, first.left + ScaleToSystemDpi(8), first.top + ScaleToSystemDpi(40)), RGB(73, 140, 212))
        << "the selected card's accent strip";
    const RECT second = list->GetCardRect(1);
    EXPECT_TRUE(similar(::GetPixel(dc, second.right - ScaleToSystemDpi(6), second.top + ScaleToSystemDpi(60)),
                     RGB(251, 252, 253)))
        << "an unselected card's fill";

    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    // The dialog is shared by all the tests, so the list must get back its place and size. The
    // cards themselves are replaced by the rebuild in TearDown.
    list->SetWindowPos(nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    list->selectedIndex = -1;
}

// Where the prefix lacks the program's fonts and GDI+ its generic family, the cards are still
// painted, with their texts in a font that is there; with no font at all, without text.
TEST_F(PlanPane, CardsArePaintedWithAFallbackFontWhereTheFamiliesAreMissing) {
    list->cards.clear();
    PlanCard card;
    card.key = L"fonts";
    // Wide letters give the title plenty of dark pixels to count.
    card.title = L"WWWWWWWW";
    card.statusText = L"Ready";
    card.statusColor = RGB(80, 166, 110);
    list->cards.push_back(card);
    list->selectedIndex = -1;
    list->ScrollTo(0);
    const RECT cardRect = list->GetCardRect(0);
    const CardTextLayout text = LayoutCardText(cardRect, false, GetSystemDpi());
    const RECT title = {static_cast<LONG>(text.title.x), static_cast<LONG>(text.title.y),
                        static_cast<LONG>(text.title.x + text.title.width), static_cast<LONG>(text.title.y + text.title.height)};
    struct Case {
        // A set of bits: the font sources that are made to fail while the picture is taken.
        unsigned failing;
        bool text;
    };
    // Each case takes away one more source. The first two leave the installed families to fall
    // back on, and the last leaves nothing to draw text with.
    const Case cases[] = {
        {kFontNamedFamily | kFontGenericSansSerif, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont, true},
        {kFontNamedFamily | kFontGenericSansSerif | kFontGuiFont | kFontInstalledFamilies, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // The switch is global, so it is set only around the painting and cleared before anything
        // is checked. A failed check cannot leave it on for later tests.
        SetFailingFontSources(c.failing);
        const ClientPicture picture = RenderClient(list->m_hWnd);
        SetFailingFontSources(0);
        EXPECT_EQ(picture.At(2, 2), RGB(245, 247, 250)) << "the list's background";
        EXPECT_TRUE(NearColor(picture.At(cardRect.right - ScaleToSystemDpi(6), cardRect.top + ScaleToSystemDpi(60)),
                              RGB(251, 252, 253)))
            << "the card's fill";
        // A pixel counts as ink when its red is below 0x90, which is 144. The card's fill has a
        // red of 251, so it adds nothing and only dark text does.
        int inked = 0;
        for (int y = title.top; y < title.bottom; ++y)
            for (int x = title.left; x < title.right; ++x) inked += GetRValue(picture.At(x, y)) < 0x90 ? 1 : 0;
        if (c.text) {
            EXPECT_GT(inked, 20) << "the title";
        } else {
            // Exactly zero, since a single dark pixel would mean that something was still drawn in
            // the title's place.
            EXPECT_EQ(inked, 0);
        }
    }
}

TEST(PlanCardPainter, MissingIconLeavesAnOutlineButton) {
    // This test has no fixture and may run before the application has started, so it starts GDI+
    // for itself.
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    EXPECT_EQ(LoadResourceIcon(L"no-such-icon.png"), nullptr);
    {
        // The inner scope ends the life of every bitmap before GdiplusShutdown, because GDI+
        // objects must be gone by then.
        Gdiplus::Bitmap canvas(40, 40, PixelFormat32bppARGB);
        {
            // The graphics object gets its own block, so that drawing has ended before the pixels
            // are read.
            Gdiplus::Graphics graphics(&canvas);
            graphics.Clear(Gdiplus::Color(255, 255, 255, 255));
            // The button's rectangle is centred on the canvas: its middle is (20, 20) and its top
            // edge lies at y = 4.
            DrawIconButton(graphics, {4, 4, 36, 36}, nullptr, true, false);
        }
        Gdiplus::Color centre, edge;
        canvas.GetPixel(20, 20, &centre);
        EXPECT_EQ(centre.GetValue(), 0xFFFFFFFFu) << "no fill without an icon";
        // The outline runs along the top edge, in (162,188,222) antialiased over white.
        bool outlined = false;
        // Antialiasing can spread the line over neighbouring rows, so one matching pixel in rows 3
        // to 5 is enough. At half coverage red is about 208 and blue about 238, which passes,
        // while plain white fails on red.
        for (int y = 3; y <= 5; ++y) {
            canvas.GetPixel(20, y, &edge);
            outlined = outlined || (edge.GetR() < 235 && edge.GetB() > edge.GetR() && edge.GetB() >= 222);
        }
        EXPECT_TRUE(outlined);
        // A greyed copy keeps the size and 130/255 of the alpha.
        Gdiplus::Bitmap coloured(2, 1, PixelFormat32bppARGB);
        // An opaque pixel with three different channels, so that swapped weights would show in the
        // grey value.
        coloured.SetPixel(0, 0, Gdiplus::Color(255, 200, 100, 50));
        // A translucent pixel: its alpha becomes 51 * 130 / 255 = 26, and its pure blue becomes
        // (29 * 255) >> 8 = 28.
        coloured.SetPixel(1, 0, Gdiplus::Color(51, 0, 0, 255));
        const GdiplusBitmapPtr grey = CreateDisabledBitmap(&coloured);
        ASSERT_NE(grey, nullptr);
        Gdiplus::Color a, b;
        grey->GetPixel(0, 0, &a);
        grey->GetPixel(1, 0, &b);
        // The weights for blue, green and red add up to 256, so the shift by 8 divides by their
        // sum. Here 1450 + 15000 + 15400 = 31850, which gives 124.
        const int greyA = (29 * 50 + 150 * 100 + 77 * 200) >> 8;
        EXPECT_EQ(a.GetValue(), Gdiplus::Color::MakeARGB(130, greyA, greyA, greyA));
        EXPECT_EQ(b.GetValue(), Gdiplus::Color::MakeARGB(26, 28, 28, 28));
    }
    Gdiplus::GdiplusShutdown(token);
}
