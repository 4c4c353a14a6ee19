// The document: browse statuses, opening plans, the background loads with their request
// numbers, and the synchronous reads of a save.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/ZelborinDoc.h"
#include "engine/JsonDocument.h"
#include "engine/PlanCatalog.h"
#include "engine/SnapshotCreate.h"
#include "tests/app/AppFixture.h"

using namespace apptest;

namespace {

// Checks how browse statuses are worked out, first on entry lists built by hand and then through
// the document with real plans in temp folders. Opening a plan or requesting a snapshot starts a
// load on the read queue; its result comes back as a window message, so nothing arrives until the
// test pumps. Requests are numbered, and a result whose number has been overtaken is dropped. The
// tests share the running program's document, catalog and activity log, so the fixture finishes
// outstanding loads and puts the catalog list back after each test.
SnapshotEntry Item(const wchar_t* path, const wchar_t* type, const wchar_t* hash, const wchar_t* time = L"t1") {
    SnapshotEntry entry;
    entry.rootId = L"root-01";
    entry.relativePath = path;
    entry.type = type;
    entry.hash = hash;
    entry.lastWriteUtc = time;
    // No comparison yields this text, so an entry that MarkBrowseStatuses failed to overwrite
    // would stand out in the checks.
    entry.status = L"as stored";
    return entry;
}

// Requires a new snapshot and not just a call that succeeds, so the caller must have changed
// something in the source folder since the previous one.
CString TakeSnapshot(const BackupPlan& plan, const wchar_t* label) {
    SnapshotCreateResult result;
    CString error;
    EXPECT_TRUE(plan.CreateSnapshot(label, SnapshotOrigin::Manual, result, error)) << error.GetString();
    EXPECT_TRUE(result.created);
    return result.snapshotId;
}

// "a.txt" holding "1" in the first snapshot and "2" in the second.
void TakeTwoSnapshotsOfAFile(FixturePlan& fixture, CString& first, CString& second) {
    fixture.Write(L"a.txt", "1");
    first = TakeSnapshot(fixture.plan, L"");
    ::Sleep(5);
    // The pause and the new text make the second snapshot differ from the first in both time and
    // content.
    fixture.Write(L"a.txt", "2");
    second = TakeSnapshot(fixture.plan, L"");
}

// The comparison is exact, including case. The result points into the given vector, so it must not
// be used after a reload has replaced the entries; null means no such path.
const SnapshotEntry* FindItem(const std::vector<SnapshotEntry>& entries, const wchar_t* path) {
    for (const SnapshotEntry& entry : entries)
        if (entry.relativePath == path) return &entry;
    return nullptr;
}

}  // namespace

TEST(BrowseStatuses, AgainstTheComparisonSnapshot) {
    const std::vector<SnapshotEntry> previous = {
        Item(L"a", L"directory", L""),
        Item(L"a\\same.txt", L"file", L"sha256:11", L"t1"),
        Item(L"a\\edited.txt", L"file", L"sha256:22"),
        Item(L"gone.txt", L"file", L"sha256:33"),
        Item(L"oldfolder", L"directory", L""),
        Item(L"kind", L"file", L"sha256:44"),
    };
    // Folder "a" and same.txt carry new times but must stay unchanged: a file is judged by its
    // hash, and a time alone never makes an item modified.
    std::vector<SnapshotEntry> current = {
        Item(L"a", L"directory", L"", L"t9"),
        Item(L"a\\same.txt", L"file", L"sha256:11", L"t2"),  // new time, same hash
        Item(L"a\\edited.txt", L"file", L"sha256:99"),
        Item(L"added.txt", L"file", L"sha256:55"),
        Item(L"kind", L"directory", L""),                    // was a file: another key
    };
    MarkBrowseStatuses(current, previous);
    struct Row { const wchar_t* path; const wchar_t* status; };
    const Row rows[] = {
        {L"a", L"unchanged"}, {L"a\\same.txt", L"unchanged"}, {L"a\\edited.txt", L"modified"},
        {L"added.txt", L"new"}, {L"kind", L"new"},
    };
    // The size and the order stay as they were: marking writes the status in place and does not
    // mix deleted items into the list.
    ASSERT_EQ(current.size(), std::size(rows));
    for (size_t i = 0; i < current.size(); ++i) {
        EXPECT_EQ(current[i].relativePath, rows[i].path);
        EXPECT_EQ(current[i].status, rows[i].status) << rows[i].path;
    }

    // An item is matched by its type as well as its path, so "kind", once a file and now a folder,
    // counts as new in the current list and as deleted in the comparison.
    const std::vector<SnapshotEntry> deleted = CollectDeletedEntries(current, previous);
    ASSERT_EQ(deleted.size(), 3u);  // in the comparison's order
    EXPECT_EQ(deleted[0].relativePath, L"gone.txt");
    EXPECT_EQ(deleted[1].relativePath, L"oldfolder");
    EXPECT_EQ(deleted[2].relativePath, L"kind");
    EXPECT_EQ(deleted[2].type, L"file");
    for (const SnapshotEntry& entry : deleted) EXPECT_EQ(entry.status, L"deleted");

    // Nothing to compare with: every item is new.
    std::vector<SnapshotEntry> first = current;
    // The copy still carries the statuses of the first call, so this also shows that marking again
    // replaces them.
    MarkBrowseStatuses(first, {});
    for (const SnapshotEntry& entry : first) EXPECT_EQ(entry.status, L"new");
    EXPECT_TRUE(CollectDeletedEntries(first, {}).empty());
}

TEST(BrowseStatuses, ComparisonIsTheNextOlderSnapshot) {
    BackupPlan plan;
    // The list runs from newest to oldest, the order the lookup relies on: the comparison is
    // simply the entry after the given one.
    for (const wchar_t* id : {L"s3", L"s2", L"s1"}) {
        SnapshotSummary summary;
        summary.id = id;
        plan.snapshots.push_back(summary);
    }
    EXPECT_EQ(GetComparisonSnapshotId(plan, L"s3"), L"s2");
    EXPECT_EQ(GetComparisonSnapshotId(plan, L"s2"), L"s1");
    EXPECT_EQ(GetComparisonSnapshotId(plan, L"s1"), L"");
    // Ids are compared with case. An unknown id gives the same empty answer as the oldest
    // snapshot, so the caller can't tell the two apart.
    EXPECT_EQ(GetComparisonSnapshotId(plan, L"S3"), L"");
}

// Lets each test open plans in the one running program and undoes the changes to its catalog list
// afterwards.
class DocumentTest : public ::testing::Test {
protected:
    std::vector<PlanCatalogEntry> savedEntries;
    std::vector<CString> createdPlanIds;

    static void SetUpTestSuite() { EnsureAppStarted(); }
    void SetUp() override {
        ASSERT_NE(Doc(), nullptr);
        savedEntries = theApp.catalog.entries;
        Boxes().clear();
    }
    // The order matters. Draining the read queue lets running loads post their results, and
    // pumping then handles them before the next test begins. The catalog files are deleted while
    // the list still names them; only then is the saved list put back.
    void TearDown() override {
        DrainQueue(GetReadQueue());
        Pump(20);
        for (const PlanCatalogEntry& entry : theApp.catalog.entries) ::DeleteFileW(GetCatalogEntryPath(entry.planId));
        theApp.catalog.entries = savedEntries;
    }
    // A failed load ends the wait with true as well, so a test that needs the data checks for
    // Ready itself. If the state is already Ready this returns at once, which means a new request
    // must have left that state before the call.
    bool WaitReady() {
        return PumpUntil([] {
            const DocLoadState state = Doc()->loadState;
            return state == DocLoadState::Ready || state == DocLoadState::Failed;
        });
    }
};

TEST_F(DocumentTest, OpenPlanLoadsListAndNewestSnapshotInTheBackground) {
    FixturePlan fixture;
    fixture.Write(L"keep.txt", "same");
    fixture.Write(L"edit.txt", "one");
    fixture.Write(L"gone.txt", "bye");
    fixture.Write(L"docs\\a\\b\\c\\deep.txt", "deep");
    const CString s1 = TakeSnapshot(fixture.plan, L"first");
    ::Sleep(5);
    fixture.Write(L"edit.txt", "two");
    ::DeleteFileW(JoinPath(fixture.source, L"gone.txt"));
    fixture.Write(L"added.txt", "new");
    const CString s2 = TakeSnapshot(fixture.plan, L"");

    // Taken before the plan is opened, so that the comparison below covers every line the opening
    // adds.
    const size_t from = theApp.activityLog.size();
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    CZelborinDoc* doc = Doc();
    // Path and title are already set when OpenPlan returns; the snapshot list and the entries need
    // the wait that follows.
    EXPECT_EQ(doc->GetPathName(), fixture.definitionPath);
    EXPECT_EQ(doc->GetTitle(), L"Fixture");
    ASSERT_TRUE(WaitReady());
    ASSERT_EQ(doc->loadState, DocLoadState::Ready);

    // Opening makes two requests from one counter, first the catalog and then the newest snapshot.
    // The document holds the last number, so the catalog lines carry the one before it.
    const uint32_t req = doc->loadRequestId;
    const std::vector<CString> expected = {
        L"Opening plan: Fixture",
        FormatString(L"Requesting catalog [req=%d] from %s", req - 1, fixture.plan.repositoryFolder.GetString()),
        FormatString(L"Catalog loaded [req=%d]: 2 snapshot(s).", req - 1),
        FormatString(L"Requesting snapshot [req=%d]: %s (vs %s)", req, s2.GetString(), s1.GetString()),
        FormatString(L"Snapshot loaded [req=%d]: %s - %zu entries, 1 deleted.", req, s2.GetString(),
                     doc->plan.entries.size()),
    };
    // Comparing the whole list also catches an extra line or a changed order, which searching for
    // single lines would miss.
    EXPECT_EQ(LogSince(from), expected);

    EXPECT_EQ(doc->plan.currentSnapshotId, s2);
    ASSERT_EQ(doc->plan.snapshots.size(), 2u);
    EXPECT_EQ(doc->plan.snapshots[0].id, s2);
    // With no folder chosen yet, the document starts at the plan's one root.
    EXPECT_EQ(doc->currentRootId, L"root-01");
    struct Row { const wchar_t* path; const wchar_t* status; };
    for (const Row& row : {Row{L"keep.txt", L"unchanged"}, Row{L"edit.txt", L"modified"}, Row{L"added.txt", L"new"},
                           Row{L"docs", L"unchanged"}}) {
        // The pointer is used at once, before anything is pumped that could replace the entries.
        const SnapshotEntry* entry = FindItem(doc->plan.entries, row.path);
        ASSERT_NE(entry, nullptr) << row.path;
        EXPECT_EQ(entry->status, row.status) << row.path;
    }
    ASSERT_EQ(doc->plan.deletedEntries.size(), 1u);
    EXPECT_EQ(doc->plan.deletedEntries[0].relativePath, L"gone.txt");
    EXPECT_EQ(doc->plan.deletedEntries[0].status, L"deleted");

    // The plan is cataloged under the document's id.
    ASSERT_FALSE(theApp.catalog.entries.empty());
    // Opening puts the plan at the front of the catalog.
    EXPECT_EQ(theApp.catalog.entries.front().planId, doc->plan.planId);

    // The oldest snapshot: every item new, nothing deleted.
    doc->RequestSnapshot(s1);
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(doc->plan.currentSnapshotId, s1);
    // Nothing is older than s1, so the comparison is empty and even keep.txt turns from unchanged
    // to new.
    for (const SnapshotEntry& entry : doc->plan.entries) EXPECT_EQ(entry.status, L"new") << entry.relativePath.GetString();
    EXPECT_TRUE(doc->plan.deletedEntries.empty());

    // The browsed folder a\b\c survives where it exists; a missing part falls back to its parent.
    doc->SetCurrentFolder(L"root-01", L"docs\\a\\b\\c\\missing");
    // Goes up one level at a time as far as needed: "missing" is in no entry, its parent
    // docs\a\b\c is, so the browsing stops there.
    doc->KeepCurrentFolderValid();
    EXPECT_EQ(doc->currentFolderPath, L"docs\\a\\b\\c");
    doc->currentRootId = L"root-99";
    // A folder path means nothing under another root, so an unknown root resets both: the plan's
    // first root is chosen and the path emptied.
    doc->KeepCurrentFolderValid();
    EXPECT_EQ(doc->currentRootId, L"root-01");
    EXPECT_EQ(doc->currentFolderPath, L"");
}

TEST_F(DocumentTest, StaleSnapshotResultIsDiscarded) {
    FixturePlan fixture;
    CString s1, s2;
    TakeTwoSnapshotsOfAFile(fixture, s1, s2);
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitReady());
    CZelborinDoc* doc = Doc();

    // The first load has posted its result before the second request is made.
    doc->RequestSnapshot(s1);
    const uint32_t first = doc->loadRequestId;
    // DrainQueue does not pump, so the result for s1 now waits in the message queue, unhandled.
    // The next request raises the number before that result is seen, which makes the overtaking
    // certain and not a matter of timing.
    DrainQueue(GetReadQueue());
    // Taken after the first request, so its own "Requesting snapshot" line is not among those
    // compared.
    const size_t from = theApp.activityLog.size();
    doc->RequestSnapshot(s2);
    const uint32_t second = doc->loadRequestId;
    ASSERT_TRUE(WaitReady());
    // Ready may be reached with messages still waiting; pumping on brings out any further line
    // before the log is compared.
    Pump(50);

    const std::vector<CString> expected = {
        FormatString(L"Requesting snapshot [req=%d]: %s (vs %s)", second, s2.GetString(), s1.GetString()),
        FormatString(L"Snapshot result [req=%d] discarded - superseded by [req=%d].", first, second),
        FormatString(L"Snapshot loaded [req=%d]: %s - 1 entries, 0 deleted.", second, s2.GetString()),
    };
    EXPECT_EQ(LogSince(from), expected);
    EXPECT_EQ(doc->plan.currentSnapshotId, s2);
    EXPECT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"modified");

    // A catalog reload asking for a snapshot that is gone selects the newest.
    doc->RequestCatalog(L"no-such-snapshot");
    ASSERT_TRUE(WaitReady());
    // The unknown id is not treated as an error: the reload ends with the newest snapshot
    // selected.
    EXPECT_EQ(doc->plan.currentSnapshotId, s2);
}

// Mend: the browsed snapshot removed outside the program no longer breaks saving.
TEST_F(DocumentTest, SaveFallsBackToNewestWhenBrowsedSnapshotIsGone) {
    FixturePlan fixture;
    CString s1, s2;
    TakeTwoSnapshotsOfAFile(fixture, s1, s2);
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitReady());
    CZelborinDoc* doc = Doc();
    ASSERT_EQ(doc->plan.currentSnapshotId, s2);

    // Deletes the folder behind the document's back; the plan in memory still lists s2 and has it
    // selected.
    RemoveTree(fixture.SnapshotFolder(s2));
    ASSERT_FALSE(PathExists(fixture.SnapshotFolder(s2)));
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(Boxes().empty());
    // Checked without waiting, because the save reads the list and the snapshot itself before it
    // returns.
    EXPECT_EQ(doc->plan.currentSnapshotId, s1);
    ASSERT_EQ(doc->plan.snapshots.size(), 1u);
    // Under s2 this file was modified. With s2 gone, s1 is the oldest snapshot and has nothing to
    // be compared with, so the same path becomes new.
    EXPECT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"new");
}

// The save before every snapshot (and after Backup Properties) reads the browsed snapshot and its
// comparison again only when one of their manifests changed: in a plan of many large snapshots
// that read is the wait.
TEST_F(DocumentTest, SaveReadsTheBrowsedSnapshotAgainOnlyWhenItsManifestsChanged) {
    FixturePlan fixture;
    CString s1, s2;
    TakeTwoSnapshotsOfAFile(fixture, s1, s2);
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitReady());
    CZelborinDoc* doc = Doc();
    ASSERT_EQ(doc->plan.currentSnapshotId, s2);
    ASSERT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"modified");
    const CString manifest1 = JoinPath(fixture.SnapshotFolder(s1), L"manifest.json");
    const CString manifest2 = JoinPath(fixture.SnapshotFolder(s2), L"manifest.json");
    const std::string bytes2 = ReadBytesOr(manifest2);

    // The comparison changed: read again, and a.txt is now the same in both.
    std::string bytes1 = ReadBytesOr(manifest1);
    const std::string hash1 = nlohmann::json::parse(bytes1.substr(3))["entries"][0]["hash"];
    const std::string hash2 = nlohmann::json::parse(bytes2.substr(3))["entries"][0]["hash"];
    ASSERT_NE(bytes1.find(hash1), std::string::npos);
    bytes1.replace(bytes1.find(hash1), hash1.size(), hash2);
    ASSERT_TRUE(WriteBytes(manifest1, bytes1));
    ASSERT_TRUE(SetLastWriteUtc(manifest1, L"2030-01-01T00:00:00Z"));
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"unchanged");

    // Neither changed (to their sizes and times): nothing is read, so these other bytes are not seen.
    FILETIME written{};
    HANDLE file = ::CreateFileW(manifest2, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::GetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    ASSERT_TRUE(WriteBytes(manifest2, std::string(bytes2.size(), ' ')));
    file = ::CreateFileW(manifest2, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(doc->plan.currentSnapshotId, s2);
    EXPECT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"unchanged");

    // The same when the plan is replaced by one in the same folder and saved, as Backup
    // Properties does.
    BackupPlan edited = doc->plan;
    edited.name = L"Edited";
    edited.ClearSnapshotState();
    doc->SetPlan(edited);
    EXPECT_TRUE(doc->plan.entries.empty());
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(doc->plan.currentSnapshotId, s2);
    ASSERT_NE(FindItem(doc->plan.entries, L"a.txt"), nullptr);
    EXPECT_EQ(FindItem(doc->plan.entries, L"a.txt")->status, L"unchanged");
    ASSERT_TRUE(WriteBytes(manifest2, bytes2));
}

// Mend: a definition without a plan id keeps the id it was opened with.
TEST_F(DocumentTest, DefinitionWithoutPlanIdGetsOneIdEverywhere) {
    FixturePlan fixture;
    // The extra braces make watchedRoots an array holding one object. The member x-extra is
    // unknown to the program and shows whether rewriting the file keeps what it does not
    // understand.
    nlohmann::json definition = {
        {"name", "No Id"},
        {"watchedRoots", {{{"displayName", "src"}, {"id", "root-01"}, {"path", ToUtf8(fixture.source)}, {"recursive", true}}}},
        {"x-extra", 7},
    };
    // Replaces the definition the fixture saved, which had a plan id.
    WriteBytes(fixture.definitionPath, definition.dump());

    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitReady());
    const CString id = Doc()->plan.planId;
    ASSERT_FALSE(id.IsEmpty());
    std::string saved = ReadBytesOr(fixture.definitionPath);
    // A UTF-8 byte order mark is three bytes ahead of the JSON text and is dropped before parsing.
    if (saved.rfind("\xEF\xBB\xBF", 0) == 0) saved.erase(0, 3);
    // With exceptions turned off, broken text gives a discarded value, which the object check
    // below reports.
    const nlohmann::json json = nlohmann::json::parse(saved, nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.value("planId", std::string()), ToUtf8(id));
    EXPECT_EQ(json.value("x-extra", 0), 7) << "other members are kept";
    ASSERT_FALSE(theApp.catalog.entries.empty());
    EXPECT_EQ(theApp.catalog.entries.front().planId, id);

    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    // The id comes back from the file, so a second opening does not make up another one. It is
    // known as soon as OpenPlan returns.
    EXPECT_EQ(Doc()->plan.planId, id);
    size_t withPath = 0;
    for (const PlanCatalogEntry& entry : theApp.catalog.entries)
        if (entry.definitionPath.CompareNoCase(fixture.definitionPath) == 0) ++withPath;
    // Paths are compared without case, as Windows does. One entry means that reopening updated the
    // existing one; a fresh id each time would have left two.
    EXPECT_EQ(withPath, 1u);
}

TEST_F(DocumentTest, OpeningAMissingDefinitionKeepsThePlan) {
    FixturePlan fixture;
    ASSERT_TRUE(theApp.OpenPlan(fixture.definitionPath));
    ASSERT_TRUE(WaitReady());
    EXPECT_EQ(Doc()->loadState, DocLoadState::Ready);
    // A plan without snapshots is a finished load with an empty list, not a failure.
    EXPECT_TRUE(Doc()->plan.snapshots.empty());
    const CString missing = fixture.temp / L"elsewhere\\none.zbd.json";
    EXPECT_FALSE(theApp.OpenPlan(missing));
    EXPECT_EQ(theApp.activityLog.back().message,
              FormatString(L"The backup definition was not found: %s", missing.GetString()));
    EXPECT_EQ(theApp.activityLog.back().level, LogLevel::Error);
    // The missing file is noticed before the open document is touched, so the first plan stays
    // usable.
    EXPECT_EQ(Doc()->plan.definitionPath, fixture.definitionPath);
}
