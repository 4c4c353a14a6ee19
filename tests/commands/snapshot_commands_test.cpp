// Rename, details, remove, squash and combine, chosen from the menu on plans whose
// snapshots were taken at chosen times; what the repository holds afterwards, what the
// document browses and what the log says.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/SnapshotCommands.h"
#include "engine/Paths.h"
#include "resources/resource.h"
#include "tests/commands/CommandsFixture.h"

using namespace cmdtest;

namespace {

// The last argument turns exceptions off: text that is not JSON yields a discarded value instead
// of throwing.
nlohmann::json ParseManifest(const std::string& bytes) { return nlohmann::json::parse(bytes, nullptr, false); }


class SnapshotCommandsTest : public CommandsTest {
protected:
    CString a, b, c, d;  // oldest first

    // Takes one snapshot a day at the same hour, so the ids sort in the order a, b, c, d. The plan
    // is opened last, so that the document loads all four, and it then browses the newest, d.
    void TakeFour() {
        a = SnapshotAt(IdDaysAgo(4, 9, 0));
        b = SnapshotAt(IdDaysAgo(3, 9, 0));
        c = SnapshotAt(IdDaysAgo(2, 9, 0));
        d = SnapshotAt(IdDaysAgo(1, 9, 0));
        OpenPlan();
    }
};

}  // namespace

// The rule behind the rows: take the neighbour just newer than the newest removed snapshot;
// failing that, the one just older than the oldest removed; failing that, the first survivor.
// Removing d and c gives e. Removing e and c leaves nothing newer than e, so b, just older than c,
// is taken. Removing e, b and a leaves no neighbour at either end, so d is picked.
TEST(SnapshotSelection, PickSelectionAfterRemoval) {
    std::vector<SnapshotSummary> list;
    // The list runs newest first, so a newer neighbour is the element before.
    for (const wchar_t* id : {L"e", L"d", L"c", L"b", L"a"}) {
        SnapshotSummary summary;
        summary.id = id;
        list.push_back(summary);
    }
    struct Row { std::set<CString> removed; const wchar_t* selected; };
    const Row rows[] = {
        {{}, L""},
        {{L"x"}, L""},                            // not listed
        {{L"e"}, L"d"},                           // the newest: its older neighbour
        {{L"c"}, L"d"},                           // a middle one: its newer neighbour
        {{L"d", L"c"}, L"e"},
        {{L"e", L"c"}, L"b"},                     // older neighbour of the oldest removed
        {{L"e", L"b", L"a"}, L"d"},               // no neighbour left: the first survivor
        {{L"e", L"d", L"c", L"b"}, L"a"},
        {{L"e", L"d", L"c", L"b", L"a"}, L""},
    };
    for (const Row& row : rows) EXPECT_EQ(PickSelectionAfterRemoval(list, row.removed), row.selected) << row.selected;
}

// A name outranks the source when the protection reason is chosen: a labelled pre-restore snapshot
// reports its name, not the checkpoint. A source that matches no known key is shown as it stands,
// which is why "Manual" differs from "manual".
TEST(SnapshotDetails, OriginAndProtectionTexts) {
    struct Row { const wchar_t* source; const wchar_t* label; const wchar_t* createdBy; const wchar_t* protection; };
    const Row rows[] = {
        {L"", L"", L"Unknown (predates origin tracking)", L"No - give it a name to protect it"},
        {L"manual", L"", L"Manual snapshot", L"No - give it a name to protect it"},
        {L"schedule", L"", L"Scheduled", L"No - give it a name to protect it"},
        {L"filechange", L"", L"File change (automatic)", L"No - give it a name to protect it"},
        {L"pre-restore", L"", L"Safety checkpoint before restore", L"Yes - safety checkpoint before a restore"},
        {L"pre-restore", L"Before", L"Safety checkpoint before restore", L"Yes - it has a name"},
        {L"post-restore", L"", L"Restore record", L"No - give it a name to protect it"},
        {L"cli", L"", L"Command line", L"No - give it a name to protect it"},
        {L"union", L"combined (3)", L"Combined from other snapshots", L"Yes - it has a name"},
        {L"mcp", L"", L"AI checkpoint", L"No - give it a name to protect it"},
        {L"Manual", L"", L"Manual", L"No - give it a name to protect it"},  // keys are case-sensitive
    };
    for (const Row& row : rows) {
        SnapshotSummary summary;
        summary.id = L"2025-01-31T22-05-00.000Z";
        summary.source = row.source;
        summary.label = row.label;
        const CString text = FormatSnapshotDetails(summary, L"C:\\r\\snapshots\\x");
        // The line breaks on both sides force a match of the whole line; without them "Manual"
        // would also be found inside "Manual snapshot".
        EXPECT_GE(text.Find(CString(L"\r\nCreated by:     ") + row.createdBy + L"\r\n"), 0) << row.source;
        EXPECT_GE(text.Find(CString(L"\r\nProtected:      ") + row.protection + L"\r\n"), 0) << row.source;
    }
}

// The snapshot holds the fixture's file.txt and sub\two.txt, hence two files and one directory.
// There is no earlier snapshot to compare with, so both files count as new.
TEST_F(SnapshotCommandsTest, DetailsShowTheBrowsedSnapshot) {
    fixture.Write(L"sub\\two.txt", "2");
    const CString id = SnapshotAt(IdDaysAgo(1, 8, 30), L"First");
    OpenPlan();
    Command(ID_BACKUP_SNAPSHOT_DETAILS);
    // Boxes()[0] is read next, so a missing box has to stop the test here.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONINFORMATION));
    const CString folder = GetRepositoryDataFolder(fixture.temp / L"repo") + L"\\snapshots\\" + id;
    EXPECT_EQ(LastBox(), FormatString(L"Snapshot ID:    %s\r\nLabel:          First\r\nCreated by:     Manual snapshot\r\n"
                                      L"Protected:      Yes - it has a name\r\n\r\nFiles:          2\r\n"
                                      L"Directories:    1\r\nStored objects: 2\r\n"
                                      L"Changed:        2  (2 new, 0 modified, 0 deleted)\r\n\r\nManifest folder:\r\n%s",
                                      id.GetString(), folder.GetString()));
}

TEST_F(SnapshotCommandsTest, TheOldestSnapshotIsProtectedFromEveryRemovingCommand) {
    TakeFour();
    struct Way { CString current; std::set<CString> selection; };
    // Three ways to reach the oldest: browsing it alone, browsing it with another one selected,
    // and browsing the newest while the oldest is in the selection.
    const Way ways[] = {{a, {}}, {a, {b}}, {d, {a}}};
    for (UINT command : {ID_BACKUP_REMOVE_SNAPSHOT, ID_BACKUP_SQUASH, ID_BACKUP_COMBINE}) {
        for (const Way& way : ways) {
            // Squash shows no box when just the browsed snapshot is involved, so the way with an
            // empty selection is tried with Remove alone.
            if (command == ID_BACKUP_REMOVE_SNAPSHOT || !way.selection.empty()) {
                Browse(way.current, way.selection);
                // Cleared after Browse, so that the count below belongs to the command.
                Boxes().clear();
                Command(command);
                ASSERT_EQ(Boxes().size(), 1u) << command;
                EXPECT_TRUE(StartsWith(LastBox(), L"The first (oldest) snapshot is protected.\n\n")) << command;
                // The refusal comes before any background work starts, so there is nothing to wait
                // for.
                EXPECT_FALSE(theApp.busy);
            }
        }
    }
    // ListedIds runs newest first; all four surviving after seven refused commands shows that none
    // of them removed anything.
    EXPECT_EQ(ListedIds(), (std::vector<CString>{d, c, b, a}));
}

TEST_F(SnapshotCommandsTest, RemovingTheNewestSelectsTheNextOlder) {
    const CString oldest = SnapshotAt(IdDaysAgo(3, 9, 0));
    const CString middle = SnapshotAt(IdDaysAgo(2, 9, 0));
    const CString newest = SnapshotAt(IdDaysAgo(1, 9, 0), L"Keep me");
    OpenPlan();
    // Remove acts on the browsed snapshot when nothing is selected, so the rest of the test
    // depends on the newest being the current one.
    ASSERT_EQ(Doc()->plan.currentSnapshotId, newest);
    // Remembering the log's length keeps FindLog from matching entries written earlier.
    const size_t logStart = theApp.activityLog.size();

    Command(ID_BACKUP_REMOVE_SNAPSHOT);
    // The removal runs in the background; checking folders or the document before it finishes
    // would race with it.
    ASSERT_TRUE(WaitForIdle());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(LastBox(), FormatString(L"Permanently delete this snapshot?\n\n  Keep me\n  %s\n  (1 files, 0 dirs)\n\n"
                                      L"Files referenced only by this snapshot will become orphans in the object "
                                      L"store. Run Compact Repository afterward to reclaim space.",
                                      FormatSnapshotId(newest).GetString()));
    EXPECT_FALSE(PathExists(fixture.SnapshotFolder(newest)));
    EXPECT_GE(apptest::FindLog(L"Snapshot 'Keep me' removed. Run Compact Repository to reclaim space.", logStart), 0);
    EXPECT_EQ(Doc()->plan.currentSnapshotId, middle);
    // The document's own list is compared here, not just the folders, so this also shows that the
    // plan was reloaded after the removal.
    EXPECT_EQ(DocumentIds(), (std::vector<CString>{middle, oldest}));

    // No is the default answer, and it changes nothing.
    AnswerQuestionsWith(IDNO);
    Command(ID_BACKUP_REMOVE_SNAPSHOT);
    // Answering No starts no work, so the state can be checked at once.
    EXPECT_FALSE(theApp.busy);
    EXPECT_EQ(ListedIds(), (std::vector<CString>{middle, oldest}));
}

// Three renames in a row, each relying on the last: set a label, clear it again, then try an older
// snapshot whose manifest has become empty. The manifest on disk and the document's copy are both
// checked, since a rename has to update the two.
TEST_F(SnapshotCommandsTest, RenameSetsAndClearsTheLabelAndRefusesAnEmptyManifest) {
    const CString older = SnapshotAt(IdDaysAgo(2, 9, 0));
    const CString newer = SnapshotAt(IdDaysAgo(1, 9, 0));
    OpenPlan();

    // The action is registered before the command is sent, because the modal dialog keeps Command
    // from returning until it closes. The old name and the button text are read before the new
    // name replaces them, so "|Rename" stands for an empty name box.
    const auto rename = [](const wchar_t* name, CString* prefilled) {
        apptest::ActOnDialog(L"Rename Snapshot", [name, prefilled](HWND dialog) {
            *prefilled = apptest::ItemText(dialog, IDC_SNAPSHOT_NAME) + L"|" + apptest::ItemText(dialog, IDOK);
            ::SetDlgItemTextW(dialog, IDC_SNAPSHOT_NAME, name);
            apptest::Click(dialog, IDOK);
        });
        Command(ID_BACKUP_RENAME_SNAPSHOT);
        EXPECT_TRUE(apptest::PendingDialogAction().ran);
        EXPECT_TRUE(WaitForIdle());
    };

    CString prefilled;
    rename(L"  Release 1 ", &prefilled);
    EXPECT_EQ(prefilled, L"|Rename");
    // The blanks around the typed name are trimmed before it is stored.
    EXPECT_EQ(ParseManifest(ManifestBytes(newer))["label"], "Release 1");
    EXPECT_EQ(theApp.statusText, L"Snapshot renamed.");
    EXPECT_EQ(Doc()->plan.currentSnapshotId, newer);
    ASSERT_FALSE(Doc()->plan.snapshots.empty());
    EXPECT_EQ(Doc()->plan.snapshots.front().label, L"Release 1");

    rename(L"", &prefilled);
    EXPECT_EQ(prefilled, L"Release 1|Rename");
    // Clearing keeps the "label" key with an empty string, and the rewritten file must not begin
    // with the UTF-8 byte order mark EF BB BF.
    const std::string bytes = ManifestBytes(newer);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(ParseManifest(bytes)["label"], "");
    EXPECT_EQ(Doc()->plan.currentSnapshotId, newer);

    // A manifest emptied behind the program's back is never rewritten.
    Browse(older);
    const CString manifest = GetManifestPath(fixture.plan, older);
    // Emptied after Browse, so the older snapshot is already current when its manifest turns out
    // to have no content.
    ASSERT_TRUE(WriteBytes(manifest, ""));
    Boxes().clear();
    rename(L"Rescue", &prefilled);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(LastBox(), FormatString(L"Snapshot manifest '%s' is empty (0 bytes). Refusing to rename - investigate and "
                                      L"restore the file before retrying.",
                                      manifest.GetString()));
    EXPECT_EQ(theApp.statusText, LastBox());
    // The fallback tells two cases apart: "" means the file is still there and empty, while
    // "missing" would mean it could not be read.
    EXPECT_EQ(ReadBytesOr(manifest, "missing"), "");
}

// Squash works on the browsed snapshot plus the selection, keeps the newest of them and deletes
// the rest.
TEST_F(SnapshotCommandsTest, SquashKeepsTheNewestOfTheSelection) {
    TakeFour();
    // Only the current snapshot: nothing to squash into it.
    Browse(b, {b});
    Command(ID_BACKUP_SQUASH);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(theApp.busy);

    const size_t logStart = theApp.activityLog.size();
    // Here b is browsed and c selected, so c, the newer one, survives although it is not the one
    // being browsed.
    Browse(b, {c});
    Command(ID_BACKUP_SQUASH);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(StartsWith(LastBox(), L"Squash 2 snapshots into the most recent one?\n\n"));
    EXPECT_GE(LastBox().Find(L"; 1 older one(s) will be permanently deleted."), 0);
    EXPECT_EQ(ListedIds(), (std::vector<CString>{d, c, a}));
    // The browsed snapshot b is gone, so the document moves on to the survivor c.
    EXPECT_EQ(Doc()->plan.currentSnapshotId, c);
    // The question counts the 2 snapshots involved, but the log counts the 1 that was deleted.
    EXPECT_GE(apptest::FindLog(L"Snapshot 1 snapshots squashed removed. Run Compact Repository to reclaim space.",
                               logStart),
              0);
}

TEST_F(SnapshotCommandsTest, CombiningThreeLeavesOneCombinedSnapshot) {
    a = SnapshotAt(IdDaysAgo(4, 9, 0));
    // The file is present for b alone and deleted before c is taken, so it can reach the combined
    // snapshot from b and nowhere else.
    fixture.Write(L"only-b.txt", "b");
    b = SnapshotAt(IdDaysAgo(3, 9, 0));
    ASSERT_TRUE(::DeleteFileW(fixture.source + L"\\only-b.txt"));
    c = SnapshotAt(IdDaysAgo(2, 9, 0));
    d = SnapshotAt(IdDaysAgo(1, 9, 0));
    OpenPlan();
    std::vector<SnapshotEntry> newest;
    CString error;
    // d is deleted by the combine, so its entries have to be read beforehand for the hash
    // comparison.
    ASSERT_TRUE(ReadSnapshotEntries(fixture.plan, d, newest, error));
    const size_t logStart = theApp.activityLog.size();

    Browse(d, {b, c});
    Command(ID_BACKUP_COMBINE);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(StartsWith(LastBox(), L"Combine 3 snapshots into a single new snapshot?\n\n"));

    const std::vector<CString> listed = ListedIds();
    ASSERT_EQ(listed.size(), 2u);
    // The combined snapshot is listed first, as the newest; b, c and d have been replaced by it
    // and a is untouched.
    const CString combined = listed[0];
    EXPECT_EQ(listed[1], a);
    const nlohmann::json manifest = ParseManifest(ManifestBytes(combined));
    EXPECT_EQ(manifest["label"], "combined (3)");
    EXPECT_EQ(manifest["kind"], "union");
    std::vector<SnapshotEntry> entries;
    ASSERT_TRUE(ReadSnapshotEntries(fixture.plan, combined, entries, error));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].relativePath, L"file.txt");
    EXPECT_EQ(entries[0].hash, newest[0].hash) << "each file at its most recent version";
    // A file that the newer snapshots no longer contain is still carried over from the older one.
    EXPECT_EQ(entries[1].relativePath, L"only-b.txt");
    EXPECT_EQ(Doc()->plan.currentSnapshotId, combined);
    EXPECT_GE(apptest::FindLog(FormatString(L"Snapshot 3 snapshots combined into %s removed. Run Compact Repository to "
                                            L"reclaim space.",
                                            combined.GetString()),
                               logStart),
              0);
}

TEST_F(SnapshotCommandsTest, AFailedRemovalStillReloadsWhatIsGone) {
    TakeFour();
    // A stray sub-folder makes the second snapshot's folder impossible to remove.
    ASSERT_TRUE(MakeFolders(fixture.SnapshotFolder(c) + L"\\stray"));
    // Browsing d with c selected puts both up for removal: d goes, c fails, and the result is a
    // partial success.
    Browse(d, {c});
    const size_t logStart = theApp.activityLog.size();
    Command(ID_BACKUP_REMOVE_SNAPSHOT);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(StartsWith(LastBox(), L"Permanently delete 2 snapshots?\n\n"));

    EXPECT_FALSE(PathExists(fixture.SnapshotFolder(d)));
    EXPECT_TRUE(StartsWith(theApp.statusText, L"Deleted 1 of 2 snapshots; last error: Failed to remove snapshot folder '"));
    bool loggedError = false;
    // Looks for an entry that has both the error level and exactly the status text, so an ordinary
    // message with the same words would not count.
    for (size_t i = logStart; i < theApp.activityLog.size(); ++i)
        loggedError |= theApp.activityLog[i].level == LogLevel::Error && theApp.activityLog[i].message == theApp.statusText;
    EXPECT_TRUE(loggedError);
    // The browsed snapshot is gone: the document shows what is left and browses its neighbour.
    EXPECT_EQ(DocumentIds(), (std::vector<CString>{b, a}));
    // With d and c off the list nothing newer is left, so the choice falls on b, the next older
    // one.
    EXPECT_EQ(Doc()->plan.currentSnapshotId, b);
}
