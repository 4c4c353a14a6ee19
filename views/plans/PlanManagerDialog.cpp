/*
 * Runs the plan manager: it turns the catalog into cards, keeps them current as background work
 * reports back, and carries out the toolbar's and the cards' commands. RefreshPlanList rebuilds
 * the cards and, outside a silent run, queues a summary read per entry; the route at the end
 * brings each result to OnPlanSummaryResult, which caches it and updates the card. The queued and
 * snapshotting sets and the open document's loading state take precedence over those cached
 * details. Cards and entries are matched by plan key, because positions can differ once the
 * catalog changes.
 */
#include "views/plans/PlanManagerDialog.h"

#include <exception>

#include "app/FileWatcher.h"
#include "app/JobResults.h"
#include "app/MainFrame.h"
#include "app/ZelborinApp.h"
#include "app/ZelborinDoc.h"
#include "dialogs/ScheduleEditDialog.h"
#include "resources/resource.h"
#include "views/DrawingHelpers.h"

namespace {

CString Lower(const CString& text) {
    CString lower = text;
    lower.MakeLower();
    return lower;
}

// Compares spelling only, so another spelling of the same file, such as a short name, counts as
// different. Two empty paths compare equal, so a caller has to rule out an empty path itself.
bool SamePathNoCase(const CString& a, const CString& b) { return Lower(a) == Lower(b); }

bool IsLoading(DocLoadState state) {
    return state == DocLoadState::LoadingCatalog || state == DocLoadState::LoadingSnapshot;
}

// The pointer leads into the catalog's vector and holds only until the entries change. Code that
// opens plans or shows dialogs takes a copy through FindCatalogEntry instead.
const PlanCatalogEntry* FindEntryByKey(const CString& key) {
    for (const PlanCatalogEntry& entry : theApp.catalog.entries)
        if (GetPlanKey(entry) == key) return &entry;
    return nullptr;
}

const PlanCatalogEntry* FindEntryByDefinitionPath(const CString& path) {
    for (const PlanCatalogEntry& entry : theApp.catalog.entries)
        if (SamePathNoCase(entry.definitionPath, path)) return &entry;
    return nullptr;
}

void RefreshPlanPane() {
    if (CMainFrame* frame = theApp.GetMainFrame()) frame->RefreshPlanPane();
}

}  // namespace

// Null when there is no plan manager or it is of another class, so callers must test the result.
CPlanManagerDialog* FindPlanManagerDialog() { return dynamic_cast<CPlanManagerDialog*>(FindPlanManager()); }

CPlanManagerDialog::CPlanManagerDialog() : CDialogEx(IDD_PLAN_MANAGER) {}

// Raises the cancel flags without waiting for the reads. Each job carries its own copy of its data
// and no pointer to the dialog, and a late result is dropped when OnPlanSummaryReady finds no
// dialog.
CPlanManagerDialog::~CPlanManagerDialog() {
    if (m_background) ::DeleteObject(m_background);
    for (const CancelToken& token : summaryJobTokens)
        if (token) token->store(true);
}

// Built once, on the first call, and chained to the base class's table. New Backup and Help have
// no update entry because they do not depend on a selected card.
const MessageTable* CPlanManagerDialog::GetMessageTable() const {
    static const MessageTable table(CDialogEx::GetMessageTable(), {
        MapMessage(WM_SIZE, &CPlanManagerDialog::OnSize),
        MapMessage(WM_CTLCOLORDLG, &CPlanManagerDialog::OnCtlColor),
        MapMessage(WM_CTLCOLORSTATIC, &CPlanManagerDialog::OnCtlColor),
        MapControl(CPlanCardListCtrl::kSelectionNotification, IDC_PLAN_CARD_LIST, &CPlanManagerDialog::OnCardSelected),
        MapCommand(ID_FILE_NEW_BACKUP, &CPlanManagerDialog::OnNewBackup),
        MapCommand(ID_PLAN_EDIT, &CPlanManagerDialog::OnEditPlan),
        MapCommand(ID_BACKUP_CREATE_SNAPSHOT, &CPlanManagerDialog::OnCreateSnapshot),
        MapCommand(ID_PLAN_REMOVE_FROM_CATALOG, &CPlanManagerDialog::OnRemovePlan),
        MapCommand(ID_PLAN_SCHEDULE, &CPlanManagerDialog::OnSchedule),
        MapCommand(ID_PLAN_HELP, &CPlanManagerDialog::OnHelp),
        MapUpdateCommand(ID_PLAN_EDIT, &CPlanManagerDialog::OnUpdateSelectionCommand),
        MapUpdateCommand(ID_BACKUP_CREATE_SNAPSHOT, &CPlanManagerDialog::OnUpdateSelectionCommand),
        MapUpdateCommand(ID_PLAN_REMOVE_FROM_CATALOG, &CPlanManagerDialog::OnUpdateSelectionCommand),
        MapUpdateCommand(ID_PLAN_SCHEDULE, &CPlanManagerDialog::OnUpdateSelectionCommand),
    });
    return &table;
}

// ---- Creation and layout ------------------------------------------------------------------

BOOL CPlanManagerDialog::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // The toolbar comes before RefreshPlanList, which updates the buttons' states at its end.
    CreateToolbar();

    RECT area = {0, 0, 0, 0};
    // The template's placeholder gives the list its first rectangle, mapped from screen to client
    // coordinates as two points. Without it the list starts empty in size, and LayoutControls
    // places it below.
    if (HWND placeholder = GetDlgItem(IDC_PLAN_CARD_AREA)) {
        ::GetWindowRect(placeholder, &area);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
        ::ShowWindow(placeholder, SW_HIDE);
    }
    // Relies on the button ids being consecutive in the resources; an id without a control is
    // skipped.
    for (int id = IDC_PLAN_NEW_BUTTON; id <= IDC_PLAN_SNAPSHOT_BUTTON; ++id)
        if (HWND button = GetDlgItem(id)) ::ShowWindow(button, SW_HIDE);

    if (m_cardList.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, area, this, IDC_PLAN_CARD_LIST))
        m_cardList.SetTimer(CPlanCardListCtrl::kAnimationTimerId, CPlanCardListCtrl::kAnimationTimerMs);

    RefreshPlanList();
    LayoutControls();
    return TRUE;
}

void CPlanManagerDialog::CreateToolbar() {
    // A second call changes nothing while the toolbar window exists.
    if (m_toolbar.m_hWnd) return;
    if (!m_toolbar.Create(this, IDC_PLAN_TOOLBAR)) return;
    // Clicks come to this dialog; the enabled states come from the main frame's routing,
    // which has no handler for these commands, so every button stays enabled and the
    // commands themselves do nothing without a selected card.
    m_toolbar.SetOwner(this);
    m_toolbar.SetTheme(1);
    m_toolbar.SetHeight(36);
    m_toolbar.SetPadding(7);
    m_toolbar.SetResourceFolder(L"resources");
    m_toolbar.SetResolveRelativeFolder(true);

    struct Button {
        int command;
        const wchar_t* icon;
        const wchar_t* title;
        const wchar_t* text;
        ToolbarDisplayMode mode;
    };
    const Button buttons[] = {
        {ID_FILE_NEW_BACKUP, L"add_snapshot.png", L"New Backup Plan", L"Create a new backup plan.",
         ToolbarDisplayMode::IconAndCaption},
        {ID_PLAN_EDIT, L"edit.png", L"Edit Plan", L"Edit the currently loaded backup plan.",
         ToolbarDisplayMode::IconAndCaption},
        {ID_PLAN_REMOVE_FROM_CATALOG, L"delete.png", L"Remove Plan", L"Remove the selected plan from the catalog.",
         ToolbarDisplayMode::IconAndCaption},
        {ID_BACKUP_CREATE_SNAPSHOT, L"backupnow.png", L"Create Snapshot Now",
         L"Create a manual snapshot for the current plan.", ToolbarDisplayMode::IconAndCaption},
        {ID_PLAN_SCHEDULE, L"schedule.png", L"Schedule", L"Configure automatic snapshots for the selected plan.",
         ToolbarDisplayMode::IconAndCaption},
        {0, nullptr, nullptr, nullptr, ToolbarDisplayMode::IconOnly},  // the separator
        {ID_PLAN_HELP, L"help.png", L"Help", L"Open help for the plan manager.", ToolbarDisplayMode::IconOnly},
    };
    std::vector<ToolbarItemSpec> items;
    for (const Button& b : buttons) {
        ToolbarItemSpec item;
        // A row without an icon name is the separator, and its command and texts are not read.
        if (!b.icon) {
            item.kind = ToolbarItemKind::Separator;
            item.separatorWidth = 18;
        } else {
            item.button.commandId = b.command;
            item.button.iconName = b.icon;
            item.button.imageSource = ToolbarImageSource::File;
            item.button.tooltipTitle = b.title;
            item.button.tooltipText = b.text;
            item.button.displayMode = b.mode;
        }
        items.push_back(item);
    }
    m_toolbar.SetItems(items);
}

// The dialog and its labels share the pane's background.
LRESULT CPlanManagerDialog::OnCtlColor(WPARAM wParam, LPARAM) {
    // Made on first use and kept until the destructor. The system goes on using the returned brush
    // and does not free it, so it must outlive this call, and a new one per message would leak.
    if (!m_background) m_background = ::CreateSolidBrush(plantheme::kBackground);
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetBkColor(dc, plantheme::kBackground);
    ::SetTextColor(dc, plantheme::kHeaderText);
    return reinterpret_cast<LRESULT>(m_background);
}

LRESULT CPlanManagerDialog::OnSize(WPARAM, LPARAM) {
    Default();
    LayoutControls();
    return 0;
}

// Sizes can arrive before the toolbar and the list exist, so a missing control is skipped and the
// others are still placed. OnInitDialog calls this again once all of them are there.
void CPlanManagerDialog::LayoutControls() {
    if (!m_hWnd) return;
    RECT client;
    GetClientRect(&client);
    const int width = client.right;
    const int height = client.bottom;
    auto place = [](HWND control, int x, int y, int cx, int cy) {
        if (control) ::MoveWindow(control, x, y, cx, cy, TRUE);
    };
    // The distances are unscaled pixels put through ScaleToSystemDpi. Before scaling, a client
    // area of 400 x 600 puts the count at 356 to 390, the toolbar at 28 to 68 and the list at 74
    // to 590, which leaves a margin of 10 at the right and at the bottom.
    place(GetDlgItem(IDC_PLAN_HEADER), ScaleToSystemDpi(10), ScaleToSystemDpi(8), ScaleToSystemDpi(90),
          ScaleToSystemDpi(18));
    place(GetDlgItem(IDC_PLAN_COUNT), width - ScaleToSystemDpi(44), ScaleToSystemDpi(10), ScaleToSystemDpi(34),
          ScaleToSystemDpi(14));
    place(m_toolbar.m_hWnd, ScaleToSystemDpi(10), ScaleToSystemDpi(28), width - ScaleToSystemDpi(20),
          ScaleToSystemDpi(40));
    place(m_cardList.m_hWnd, ScaleToSystemDpi(10), ScaleToSystemDpi(74), width - ScaleToSystemDpi(20),
          height - ScaleToSystemDpi(84));
}

// ---- Rebuilding the cards ---------------------------------------------------------------------

void CPlanManagerDialog::RefreshPlanList() {
    // While this is set, OnCardSelected only updates the toolbar, so a selection notice during the
    // rebuild can neither open a plan nor start a second rebuild.
    refreshing = true;
    const std::vector<PlanCatalogEntry>& entries = theApp.catalog.entries;
    const int previousSelection = m_cardList.selectedIndex;
    // The key is copied now because the old cards are replaced further down. It stays empty when
    // nothing valid was selected.
    const CString previousKey = previousSelection >= 0 && previousSelection < static_cast<int>(m_cardList.cards.size())
                                    ? m_cardList.cards[static_cast<size_t>(previousSelection)].key
                                    : CString();

    std::vector<PlanCard> cards;
    cards.reserve(entries.size());

    std::set<CString> keys;
    for (const PlanCatalogEntry& entry : entries) keys.insert(GetPlanKey(entry));
    // Forgets the details of plans that left the catalog. The others stay, so their cards show the
    // last known details until the new reads finish. erase returns the next element, which is why
    // the loop header does not advance.
    for (auto it = summaryCache.begin(); it != summaryCache.end();)
        it = keys.count(it->first) == 0 ? summaryCache.erase(it) : std::next(it);

    CZelborinDoc* document = theApp.GetOpenDocument();
    const CString openPath = document ? Lower(document->plan.definitionPath) : CString();
    int openIndex = -1;

    // Raised before any job is queued, so each job carries the number of this rebuild. Cancelling
    // alone would not do: a result of the previous rebuild may already be on its way, and
    // OnPlanSummaryResult recognizes it by its older number.
    const uint32_t generation = ++listGeneration;

    // The jobs get the frame's window, or the main window without a frame, rather than the
    // dialog's own. The dialog is looked up only when a result is handled.
    HWND window = nullptr;
    if (CFrameWnd* frame = GetParentFrame()) window = frame->m_hWnd;
    else if (theApp.m_pMainWnd) window = theApp.m_pMainWnd->m_hWnd;

    // Stops the reads of the previous rebuild, whose results would be dropped anyway, so that they
    // do not hold up the new ones in the queue.
    for (const CancelToken& token : summaryJobTokens)
        if (token) token->store(true);
    summaryJobTokens.clear();
    summaryJobTokens.reserve(entries.size());

    for (size_t i = 0; i < entries.size(); ++i) {
        const PlanCatalogEntry& entry = entries[i];
        const CString key = GetPlanKey(entry);
        const auto cached = summaryCache.find(key);
        // The two sets go in as well, so a plan that is queued or being snapshotted keeps its mark
        // through a rebuild.
        cards.push_back(BuildPlanCard(entry, cached == summaryCache.end() ? nullptr : &cached->second, queuedPlans,
                                      snapshottingPlans));
        // One card is added per entry, so the entry's index is also the card's. The test for an
        // empty path keeps an entry without a path from matching when no document is open.
        if (!openPath.IsEmpty() && Lower(entry.definitionPath) == openPath) openIndex = static_cast<int>(i);

        // A silent run shows no cards: reading every cataloged plan's snapshots would only
        // keep its process (and the script waiting for it) busy.
        if (theApp.silentStart) continue;
        PlanSummaryJob job;
        job.planKey = key;
        job.definitionPath = entry.definitionPath;
        job.generation = generation;
        job.window = window;
        try {
            // The job is captured by value because the worker runs it after this pass of the loop
            // has ended. The token is kept so that the next rebuild or the destructor can cancel
            // the read.
            summaryJobTokens.push_back(GetReadQueue().Enqueue([job](CancelToken token) { LoadPlanSummary(job, token); }));
        } catch (const std::exception&) {
            // No read worker: the card keeps its cached or placeholder details.
        }
    }

    SetDlgItemText(IDC_PLAN_COUNT, FormatString(L"%zu", cards.size()));

    m_cardList.cards = std::move(cards);
    const int count = static_cast<int>(m_cardList.cards.size());
    int selection = -1;
    if (count > 0) {
        // The selection stays with its plan when the catalog order changed; a plan that left
        // the catalog hands it to the card now at its place.
        for (int i = 0; i < count && !previousKey.IsEmpty(); ++i)
            if (m_cardList.cards[static_cast<size_t>(i)].key == previousKey) selection = i;
        // When the last of three plans was selected and then removed, min(2, 2 - 1) selects card
        // 1, the new last one.
        if (selection < 0 && previousSelection >= 0) selection = std::min(previousSelection, count - 1);
    }
    m_cardList.selectedIndex = selection;
    // The scroll range has to match the new cards before EnsureCardVisible below scrolls within
    // it.
    m_cardList.UpdateScrollRange();
    m_cardList.Invalidate(TRUE);

    // The open plan's card is selected when a plan was opened since the previous rebuild (or
    // nothing is selected); otherwise the user's choice stands, even for a card whose plan
    // could not be opened, so that Remove and Schedule reach it.
    const bool openChanged = openPath != m_lastOpenPath;
    // With no open document the empty path is remembered too, so reopening the same plan after
    // such a rebuild counts as a change again.
    m_lastOpenPath = openPath;
    if (openIndex >= 0 && count > 0 && (openChanged || m_cardList.selectedIndex < 0)) {
        openIndex = std::min(openIndex, count - 1);
        m_cardList.selectedIndex = openIndex;
        m_cardList.EnsureCardVisible(openIndex);
        m_cardList.Invalidate(TRUE);
    } else if (openIndex >= 0 && openIndex == m_cardList.selectedIndex) {
        m_cardList.EnsureCardVisible(openIndex);
    }

    refreshing = false;
    if (m_toolbar.m_hWnd) m_toolbar.UpdateCommandUI();
    // Comes last, because the new cards were built from cached details and a loading or failed
    // state of the open plan has to be put over them.
    RefreshOpenPlanCard();
}

// The running schedule is worked into a copy of the status. The cached details keep the status as
// it was read, which can show again once the schedule no longer runs. A key that is not in the
// catalog counts as not running.
void CPlanManagerDialog::ShowDetails(const CString& planKey, const PlanCardDetails& details) {
    const PlanCatalogEntry* entry = FindEntryByKey(planKey);
    const CardStatus status =
        WithRunningSchedule({details.statusText, details.statusColor}, planKey, entry && IsScheduleRunning(*entry));
    m_cardList.UpdateCard(planKey, details.title, details.folderLine, details.lastRunText, status.text, status.color,
                          details.activity);
}

void CPlanManagerDialog::OnPlanSummaryResult(const PlanSummaryResult& result) {
    // Drops results that were queued by an earlier rebuild.
    if (static_cast<uint32_t>(result.generation) != listGeneration) return;
    // Creates the cache entry for a first result. The cache is filled before the checks below can
    // return, so the details are ready when the plan stops loading or loses its mark.
    PlanCardDetails& details = summaryCache[result.planKey];
    details.title = result.title;
    details.folderLine = result.folderLine;
    details.lastRunText = result.lastRunText;
    details.statusText = result.statusText;
    details.statusColor = result.statusColor;
    details.activity = result.activity;

    // Only a completed read of an existing plan updates the catalog's activity; a failed one would
    // replace the last known values, which SetPlanMark falls back on.
    if (result.loaded && !result.missing) {
        const std::vector<int32_t> values(result.activity.begin(), result.activity.end());
        theApp.catalog.UpdateRecentActivity(result.planKey, values);
    }

    // While the open plan loads, its card keeps the "Loading" badge that RefreshOpenPlanCard gave
    // it.
    if (CZelborinDoc* document = theApp.GetOpenDocument(); document && IsLoading(document->loadState)) {
        const PlanCatalogEntry* entry = FindEntryByKey(result.planKey);
        if (entry && SamePathNoCase(entry->definitionPath, document->plan.definitionPath)) return;
    }
    // A live mark outranks the summary; SetPlanMark shows the cached details when the mark is
    // cleared.
    if (snapshottingPlans.count(result.planKey) != 0 || queuedPlans.count(result.planKey) != 0) return;
    ShowDetails(result.planKey, details);
}

// ---- Live marks -------------------------------------------------------------------------------

void CPlanManagerDialog::SetPlanQueued(const CString& planKey, bool on) { SetPlanMark(planKey, on, false); }

void CPlanManagerDialog::SetPlanSnapshotting(const CString& planKey, bool on) { SetPlanMark(planKey, on, true); }

// Setting a mark writes its badge to the card, and clearing it brings the cached details back. The
// sets are changed even when no card has the key, so a later rebuild still shows the mark.
void CPlanManagerDialog::SetPlanMark(const CString& planKey, bool on, bool snapshotting) {
    if (planKey.IsEmpty()) return;
    std::set<CString>& own = snapshotting ? snapshottingPlans : queuedPlans;
    if (on) {
        // A plan whose snapshot starts is no longer waiting. A queued mark left behind would make
        // OnPlanSummaryResult hold back new details after the snapshot ends.
        if (snapshotting) queuedPlans.erase(planKey);
        own.insert(planKey);
        // UpdateCard replaces the bars, so the known ones are passed along to keep them on the
        // card: those of the cached summary, or the catalog's recent activity when the summary is
        // absent or has none.
        std::vector<int> activity;
        const auto cached = summaryCache.find(planKey);
        if (cached != summaryCache.end()) activity = cached->second.activity;
        if (activity.empty()) {
            if (const PlanCatalogEntry* entry = FindEntryByKey(planKey))
                activity.assign(entry->recentActivity.begin(), entry->recentActivity.end());
        }
        // The empty title and folder line leave the card's own in place, while the empty last-run
        // text does clear that line.
        m_cardList.UpdateCard(planKey, CString(), CString(), CString(), snapshotting ? L"Snapshotting" : L"Queued",
                              snapshotting ? plantheme::kStatusSnapshotting : plantheme::kStatusQueued,
                              std::move(activity));
    } else {
        // The mark must be gone before RefreshOpenPlanCard runs, because that returns early for a
        // marked plan. It follows ShowDetails so that a loading or failed state ends up on top of
        // the cached status.
        own.erase(planKey);
        const auto cached = summaryCache.find(planKey);
        if (cached != summaryCache.end()) ShowDetails(planKey, cached->second);
        RefreshOpenPlanCard();
    }
    // Paints at once, so the new badge is visible even when the caller goes on working without
    // returning to the message loop.
    if (m_cardList.m_hWnd) m_cardList.UpdateWindow();
}

// Brings the open plan's card in line with its document: "Loading" or "Failed" over the cached
// details, or those details alone in any other state. A queued or snapshotting plan is left alone
// so that its badge stays.
void CPlanManagerDialog::RefreshOpenPlanCard() {
    CZelborinDoc* document = theApp.GetOpenDocument();
    if (!document) return;
    const CString& planId = document->plan.planId;
    if (!planId.IsEmpty() && (snapshottingPlans.count(planId) != 0 || queuedPlans.count(planId) != 0)) return;
    // The document is matched to its entry by definition file, and the entry then gives the key
    // under which the cards and the cache know the plan.
    const PlanCatalogEntry* entry = FindEntryByDefinitionPath(document->plan.definitionPath);
    if (!entry || document->plan.definitionPath.IsEmpty()) return;
    const CString key = GetPlanKey(*entry);
    const auto cached = summaryCache.find(key);

    if (IsLoading(document->loadState) || document->loadState == DocLoadState::Failed) {
        const bool failed = document->loadState == DocLoadState::Failed;
        for (size_t i = 0; i < m_cardList.cards.size(); ++i) {
            PlanCard& card = m_cardList.cards[i];
            if (card.key != key) continue;
            // An empty cached title or folder line does not wipe what the card already shows. The
            // cached status is left out, since the loading state replaces it below.
            if (cached != summaryCache.end()) {
                if (!cached->second.title.IsEmpty()) card.title = cached->second.title;
                if (!cached->second.folderLine.IsEmpty()) card.folderLine = cached->second.folderLine;
                card.lastRunText = cached->second.lastRunText;
                card.activity = cached->second.activity;
            } else {
                // Without a summary there is nothing current to show, so the last-run line and the
                // bars are emptied.
                card.lastRunText.Empty();
                card.activity.clear();
            }
            card.statusText = failed ? L"Failed" : L"Loading";
            card.statusColor = failed ? plantheme::kStatusFailed : plantheme::kStatusLoading;
            m_cardList.InvalidateCard(static_cast<int>(i), false);
            break;
        }
        return;
    }
    // Replaces a "Loading" badge once the document has loaded. Without a cached summary the card
    // stays as it is until its result arrives.
    if (cached != summaryCache.end()) ShowDetails(key, cached->second);
}

// ---- Selection and opening -----------------------------------------------------------------

bool CPlanManagerDialog::FindCatalogEntry(const CString& planKey, PlanCatalogEntry& entry) const {
    const PlanCatalogEntry* found = FindEntryByKey(planKey);
    if (!found) return false;
    // Hands out a copy, since callers open plans and run modal dialogs while they use it, and the
    // catalog's entries may change in the meantime.
    entry = *found;
    return true;
}

bool CPlanManagerDialog::GetSelectedCatalogEntry(PlanCatalogEntry& entry) const {
    const int index = m_cardList.selectedIndex;
    // Covers -1 for no selection as well as an index beyond the current cards.
    if (index < 0 || index >= static_cast<int>(m_cardList.cards.size())) return false;
    // By the card's key: the cards follow the catalog's order, but the catalog may have
    // changed since the last rebuild.
    return FindCatalogEntry(m_cardList.cards[static_cast<size_t>(index)].key, entry);
}

// An already open plan gives true whatever its load state, without being opened again. Otherwise
// the answer is that of OpenPlan.
bool CPlanManagerDialog::EnsurePlanOpen(const CString& definitionPath) {
    if (definitionPath.IsEmpty()) return false;
    CZelborinDoc* document = theApp.GetOpenDocument();
    if (!document || !SamePathNoCase(document->plan.definitionPath, definitionPath)) return theApp.OpenPlan(definitionPath);
    return true;
}

// Handles the card list's selection notice. The toolbar is updated even during a rebuild; opening
// the plan is not.
void CPlanManagerDialog::OnCardSelected() {
    if (m_toolbar.m_hWnd) m_toolbar.UpdateCommandUI();
    if (refreshing) return;
    PlanCatalogEntry entry;
    if (!GetSelectedCatalogEntry(entry)) return;
    // When the definition file is gone, the list is rebuilt instead of trying to open it, and the
    // fresh read can report the plan's state.
    if (::GetFileAttributesW(entry.definitionPath) == INVALID_FILE_ATTRIBUTES) {
        RefreshPlanList();
        return;
    }
    CZelborinDoc* document = theApp.GetOpenDocument();
    if (!document || !SamePathNoCase(document->plan.definitionPath, entry.definitionPath)) {
        theApp.OpenPlan(entry.definitionPath);
        // Rebuilds whether or not the plan opened. After a success the changed open path makes
        // RefreshPlanList select and show its card; otherwise the selection stays with the clicked
        // plan through its key.
        RefreshPlanList();
    }
}

void CPlanManagerDialog::OnUpdateSelectionCommand(CCmdUI* ui) { ui->Enable(m_cardList.selectedIndex >= 0); }

// ---- Commands ---------------------------------------------------------------------------------

void CPlanManagerDialog::OnNewBackup() { theApp.OnNewBackup(); }

// OnBackupProperties takes no plan, so the selected one has to be the open one first.
// OnCreateSnapshot opens its plan for the same purpose.
void CPlanManagerDialog::OnEditPlan() {
    PlanCatalogEntry entry;
    if (!GetSelectedCatalogEntry(entry)) return;
    if (!EnsurePlanOpen(entry.definitionPath)) {
        AfxMessageBox(L"Failed to open the selected plan.", MB_ICONERROR);
        return;
    }
    theApp.OnBackupProperties();
}

void CPlanManagerDialog::OnCreateSnapshot() {
    PlanCatalogEntry entry;
    if (!GetSelectedCatalogEntry(entry)) return;
    if (!EnsurePlanOpen(entry.definitionPath)) {
        AfxMessageBox(L"Failed to open the selected plan.", MB_ICONERROR);
        return;
    }
    // The document is fetched only now, because EnsurePlanOpen may just have replaced the open
    // one.
    theApp.StartSnapshot(theApp.GetOpenDocument(), CString(), true);
}

void CPlanManagerDialog::OnRemovePlan() {
    PlanCatalogEntry entry;
    if (!GetSelectedCatalogEntry(entry)) return;
    if (theApp.ConfirmRemovePlan(entry.definitionPath, entry.name)) RefreshPlanList();
}

void CPlanManagerDialog::OnHelp() { theApp.ShowHelpTopic(L"plan_manager", this); }

// ---- Schedule ---------------------------------------------------------------------------------

void CPlanManagerDialog::OnSchedule() {
    // From a card's "Configure Schedule" link the command acts on that card's plan; from the
    // toolbar on the selected one.
    PlanCatalogEntry entry;
    // Copied before the modal dialog runs, since the list holds this key only while the click is
    // being handled.
    const CString linkKey = m_cardList.GetCommandCardKey();
    if (!(linkKey.IsEmpty() ? GetSelectedCatalogEntry(entry) : FindCatalogEntry(linkKey, entry))) return;
    ScheduleChoice choice;
    choice.fields = ScheduleFieldsForEditing(entry.schedule);
    choice.retention = entry.retention;
    const INT_PTR result = RunScheduleDialog(entry, choice);
    // The schedule's existence comes from the copy taken before the dialog, so a new schedule can
    // still be told from an edited one after the catalog has been changed.
    ApplyScheduleChoice(entry.planId, entry.schedule.exists, result, choice);
}

// Passes the choice into the dialog and takes it back only on OK. For any other result the choice
// keeps its old values, and the caller decides by the returned code, which may also ask to disable
// the schedule.
INT_PTR CPlanManagerDialog::RunScheduleDialog(const PlanCatalogEntry& entry, ScheduleChoice& choice) {
    CScheduleEditDialog dialog(this);
    dialog.planName = entry.name;
    dialog.scheduleExists = entry.schedule.exists;
    dialog.mode = static_cast<int>(choice.fields.mode);
    dialog.intervalMinutes = choice.fields.intervalMinutes;
    dialog.hour = choice.fields.hour;
    dialog.minute = choice.fields.minute;
    dialog.weekdayMask = choice.fields.weekdayMask;
    dialog.cleanup = choice.retention;
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        choice.fields.mode = static_cast<ScheduleMode>(dialog.mode);
        choice.fields.intervalMinutes = dialog.intervalMinutes;
        choice.fields.hour = dialog.hour;
        choice.fields.minute = dialog.minute;
        choice.fields.weekdayMask = dialog.weekdayMask;
        choice.retention = dialog.cleanup;
    }
    return result;
}

// OK stores the schedule and the retention, the disable result clears the schedule, and any other
// result changes nothing. A plan without an id is skipped because its settings are looked up by
// id.
void CPlanManagerDialog::ApplyScheduleChoice(const CString& planId, bool hadSchedule, INT_PTR result,
                                             const ScheduleChoice& choice) {
    PlanCatalog& catalog = theApp.catalog;
    if (planId.IsEmpty()) return;
    if (result == IDOK) {
        // Looked up again instead of using the entry from before the dialog, which is only a copy;
        // changes have to reach the catalog's own record.
        if (PlanSchedule* schedule = catalog.FindSchedule(planId)) {
            ScheduleFields fields = choice.fields;
            const ScheduleFieldsProblem problem = NormalizeScheduleFields(fields);
            if (problem == ScheduleFieldsProblem::None) {
                schedule->exists = true;
                schedule->mode = fields.mode;
                schedule->intervalMinutes = fields.intervalMinutes;
                schedule->firingHour = fields.hour;
                schedule->firingMinute = fields.minute;
                schedule->weekdayMask = fields.weekdayMask;
                // A new schedule begins as stopped, whatever run state the record still held, and
                // is started below. An edited one keeps its run state, so changing the hour of a
                // running schedule does not stop it.
                if (!hadSchedule) {
                    schedule->runState = ScheduleRunState::Stopped;
                    schedule->runStartedUtc.Empty();
                }
                CString error;
                catalog.Save(error);
                RefreshPlanPane();
            } else {
                // The dialog checks with the same rule, so this is a caller's fault; still,
                // the user learns that the schedule was not stored.
                theApp.LogActivity(LogLevel::Warning,
                                   FormatString(L"The schedule of '%s' was not saved: %s",
                                                theApp.GetPlanDisplayName(planId).GetString(),
                                                ScheduleFieldsProblemText(problem).GetString()));
            }
        }
        const RetentionSettings* before = catalog.FindRetention(planId);
        // A copied value, because SetRetention may change the object behind the pointer. Comparing
        // it with the settings read back afterwards refreshes the pane only when something really
        // changed.
        const RetentionSettings previous = before ? *before : RetentionSettings();
        if (before && catalog.SetRetention(planId, choice.retention)) {
            const RetentionSettings* after = catalog.FindRetention(planId);
            if (after && !(previous == *after)) RefreshPlanPane();
        }
        // Only a first schedule is started here; an edited one that was paused or stopped stays
        // so.
        if (!hadSchedule) theApp.StartSchedule(planId);
        // Has to follow StartSchedule, because the watcher is armed only for a schedule that is
        // already running.
        SyncFileChangeWatcher(planId);
        return;
    }
    if (result == kScheduleDisableResult) {
        const PlanSchedule* schedule = catalog.FindSchedule(planId);
        // Copied for the same before and after comparison as the retention above.
        const PlanSchedule previous = schedule ? *schedule : PlanSchedule();
        if (schedule && catalog.ClearSchedule(planId)) {
            const PlanSchedule* now = catalog.FindSchedule(planId);
            if (now && *now != previous) RefreshPlanPane();
        }
        SyncFileChangeWatcher(planId);
    }
}

// Makes the watcher follow the stored schedule: it is wanted only while a file-change schedule
// exists and runs. The code calls this after each change to the schedule, and repeated calls with
// the same state keep the watcher as it is.
void CPlanManagerDialog::SyncFileChangeWatcher(const CString& planId) {
    const PlanSchedule* schedule = theApp.catalog.FindSchedule(planId);
    const bool watch = schedule && schedule->exists && schedule->runState == ScheduleRunState::Running &&
                       schedule->mode == ScheduleMode::FileChange;
    FileChangeWatcherRegistry& watchers = FileChangeWatcherRegistry::Instance();
    if (watch) {
        // A watcher that is already registered is left running instead of being armed a second
        // time.
        if (!watchers.IsRegistered(planId)) theApp.ArmFileChangeWatcher(planId);
        return;
    }
    // Reached, for example, when a running schedule changes from file changes to an interval. The
    // debounce state goes with the watcher, so no pending change stays behind for a plan that is
    // no longer watched.
    watchers.Stop(planId);
    theApp.debounce.RemovePlan(planId);
}

// ---- Results ------------------------------------------------------------------------------------

namespace {

// Looks the dialog up for each result, because it may have been closed since the read was queued;
// the result is then ignored.
void OnPlanSummaryReady(const PlanSummaryResult& result) {
    if (CPlanManagerDialog* dialog = FindPlanManagerDialog()) dialog->OnPlanSummaryResult(result);
}

// Nothing here refers to this object by name; constructing it at program start ties the result
// kind to the handler above.
const JobResultRoute<PlanSummaryResult> kPlanSummaryRoute(JobResultKind::PlanSummaryReady, &OnPlanSummaryReady);

}  // namespace
