// The restore job run headless: it posts its reports to a test window on this thread, and
// the files on disk and the repository's snapshots are read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/RestorePlanning.h"
#include "app/RestoreWorker.h"
#include "resources/resource.h"
#include "tests/engine/RepoFixture.h"

namespace {

// A message-only window whose posted messages the test takes off the queue itself.
class ReportWindow {
public:
    // A message-only window is never shown and needs no message loop here: what the job posts
    // stays in this thread's queue until Collect takes it.
    ReportWindow() { m_hwnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
    // Collects before destroying the window, because each queued message owns a heap object that
    // would leak if it were dropped with the window.
    ~ReportWindow() {
        Collect();
        if (m_hwnd) ::DestroyWindow(m_hwnd);
    }
    HWND Handle() const { return m_hwnd; }

    // Takes every restore message queued for the window.
    void Collect() {
        MSG msg;
        // The filter is a range, so everything from the progress message up to the finished
        // message is taken, in the order posted. Whatever in it is not a progress message is
        // treated as a result.
        while (::PeekMessageW(&msg, m_hwnd, WM_RESTORE_PROGRESS, WM_RESTORE_FINISHED, PM_REMOVE)) {
            if (msg.message == WM_RESTORE_PROGRESS) {
                // The job hands over ownership through lParam; the smart pointer frees the report
                // once its content has been copied.
                std::unique_ptr<RestoreProgress> progress(reinterpret_cast<RestoreProgress*>(msg.lParam));
                progress_.push_back(*progress);
            } else {
                std::unique_ptr<RestoreResult> result(reinterpret_cast<RestoreResult*>(msg.lParam));
                // Counted as well as stored, because a second finished message would simply
                // replace the first result and go unnoticed.
                ++finishedCount;
                finished = *result;
            }
        }
    }

    // Grows over all runs of a test and is never cleared, so back() is the last report of the
    // latest run and front() the first of the earliest.
    std::vector<RestoreProgress> progress_;
    std::optional<RestoreResult> finished;
    int finishedCount = 0;

private:
    HWND m_hwnd = nullptr;
};

class RestoreWorkerTest : public RepoFixture {
protected:
    ReportWindow window;
    CString first, second;

    // Two snapshots: "a.txt", "b.txt", "docs\Readme.md" and the empty folder "empty"; then
    // "a.txt" edited, "c.txt" added, "docs\Readme.md" renamed to "docs\README.md", "empty" removed.
    void MakeTwoSnapshots() {
        Write(L"a.txt", "alpha 1");
        Write(L"b.txt", "bravo");
        Write(L"docs\\Readme.md", "readme 1");
        ASSERT_TRUE(MakeFolders(Src(L"empty")));
        // The times are fixed so that the two ids differ and their order does not depend on how
        // fast the test runs.
        first = SnapshotAt(L"2024-05-01T10-00-00.000Z");
        Write(L"a.txt", "alpha 2");
        Write(L"c.txt", "charlie");
        // Only the case of the name changes. Windows treats both spellings as the same file, so a
        // restore must neither miss it when counting overwrites nor take it for a removed file.
        RenameCase(L"docs\\Readme.md", L"docs\\README.md");
        Write(L"docs\\README.md", "readme 2");
        ASSERT_TRUE(RemoveDirectoryW(Src(L"empty")));
        second = SnapshotAt(L"2024-05-02T10-00-00.000Z");
        // Job copies the plan and takes the first listed snapshot as the newest, so this list must
        // be refreshed whenever snapshots or labels have changed.
        plan.snapshots = List();
    }

    RestoreJob Job(const CString& snapshotId, bool original = true, bool deleteRemoved = false,
                   const wchar_t* name = L"first") {
        RestoreJob job;
        job.plan = plan;
        job.entries = Entries(snapshotId);
        // The newest snapshot in the plan's list says which files are tracked now; the delete
        // option compares against it. The list must not be empty.
        job.comparisonEntries = Entries(plan.snapshots.front().id);
        job.useOriginalLocations = original;
        job.deleteRemovedFiles = deleteRemoved;
        job.destinationFolder = original ? CString() : temp / L"out";
        job.dialogWindow = window.Handle();
        job.preRestoreLabel = MakePreRestoreLabel(name);
        job.postRestoreLabel = MakePostRestoreLabel(name);
        // Comes last because it reads the fields set above. A test that changes the entries or the
        // selection afterwards calls Preview again, or the job would report against old counts.
        Preview(job);
        return job;
    }
    // The dialog's preview counts, which the job reports against.
    static void Preview(RestoreJob& job) {
        const RestoreWork work = PlanRestoreWork(
            job.plan, job.entries, job.comparisonEntries, job.selectedItems,
            {job.isSelection, job.useOriginalLocations, job.deleteRemovedFiles, job.destinationFolder});
        job.filesToRestore = work.filesToRestore;
        // A deletion candidate that is already gone from disk is not counted, so the number is of
        // files that can still be removed.
        job.filesToDelete = CountExistingFiles(work.deletions);
    }
    // Runs the job to its end on this thread and only then reads its messages. Exactly one
    // finished message is expected, so a test that runs a second job first sets finishedCount back
    // to 0. If no result ever came, the check fails and an empty result lets the test continue.
    RestoreResult Run(RestoreJob& job) {
        RunRestoreJob(job);
        window.Collect();
        EXPECT_EQ(window.finishedCount, 1);
        return window.finished.value_or(RestoreResult());
    }
    // Snapshots newer than the two of the fixture, oldest first, as (source, label).
    std::vector<std::pair<CString, CString>> NewSnapshots() const {
        // The list comes newest first; inserting each match at the front turns it round, so a
        // safety snapshot stands before the record that followed it.
        std::vector<std::pair<CString, CString>> found;
        for (const SnapshotSummary& summary : List())
            if (summary.id != first && summary.id != second) found.insert(found.begin(), {summary.source, summary.label});
        return found;
    }
    CString LabelOf(const CString& id) const {
        for (const SnapshotSummary& summary : List())
            if (summary.id == id) return summary.label;
        // Not an empty string, since that is what an existing snapshot without a label returns.
        return L"<no such snapshot>";
    }
    static SnapshotEntry FileEntry(const CString& path, const CString& hash, const wchar_t* rootId = L"root-01") {
        SnapshotEntry entry;
        entry.rootId = rootId;
        entry.relativePath = path;
        entry.type = L"file";
        entry.status = L"new";
        entry.hash = hash;
        return entry;
    }
};

using Snapshots = std::vector<std::pair<CString, CString>>;

}  // namespace

TEST_F(RestoreWorkerTest, OriginalLocationsAreFramedBySafetyAndRecordSnapshots) {
    MakeTwoSnapshots();
    // Makes the source differ from the newest snapshot, so the safety snapshot has something to
    // keep and becomes an entry of its own.
    Write(L"b.txt", "bravo edited after the newest snapshot");
    RestoreJob job = Job(first);
    const RestoreResult result = Run(job);

    EXPECT_EQ(result.error, L"");
    EXPECT_EQ(result.restored, 3);
    // The same 3 files as restored: each has a counterpart on disk, the README because the file
    // system ignores case. The recreated folder "empty" is in neither count.
    EXPECT_EQ(result.overwritten, 3);  // a.txt, b.txt and the README renamed in case
    EXPECT_EQ("alpha 1", ReadBytesOr(Src(L"a.txt")));
    EXPECT_EQ("bravo", ReadBytesOr(Src(L"b.txt")));
    EXPECT_EQ("readme 1", ReadBytesOr(Src(L"docs\\Readme.md")));
    EXPECT_EQ("charlie", ReadBytesOr(Src(L"c.txt")));  // without the delete option nothing goes
    EXPECT_TRUE(PathExists(Src(L"empty")));
    EXPECT_EQ(NewSnapshots(), (Snapshots{{L"pre-restore", L"Before restore from first"},
                                         {L"post-restore", L"Restored from first"}}));
    // The safety snapshot kept the edit that the restore replaced.
    const CString safety = List()[1].id;
    EXPECT_EQ("bravo edited after the newest snapshot", ReadBytesOr(ObjectOf(EntryOf(safety, L"b.txt"))));

    ASSERT_FALSE(window.progress_.empty());
    EXPECT_EQ(window.progress_.front().statusText, L"Creating safety snapshot before restore...");
    EXPECT_EQ(window.progress_.back().statusText, L"Recording restore in timeline...");
    // Recording the restore is reported with the counter already full at 3 of 3; the snapshots
    // themselves are not counted as steps.
    EXPECT_EQ(window.progress_.back().position, 3);
    EXPECT_EQ(window.progress_.back().total, 3);
}

// The whole watched folder deleted: the restore brings it back, after a safety snapshot of the
// plan as it is. A file standing where the folder was is left alone, and the restore refused.
TEST_F(RestoreWorkerTest, ADeletedRootIsRestoredToItsPlaceAndAFileInItsPlaceIsKept) {
    MakeTwoSnapshots();
    RemoveTree(source);
    ASSERT_FALSE(PathExists(source));
    RestoreJob job = Job(first);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    EXPECT_EQ("alpha 1", ReadBytesOr(Src(L"a.txt")));
    EXPECT_EQ("readme 1", ReadBytesOr(Src(L"docs\\Readme.md")));
    EXPECT_TRUE(PathExists(Src(L"empty")));
    EXPECT_EQ(NewSnapshots(), (Snapshots{{L"pre-restore", L"Before restore from first"},
                                         {L"post-restore", L"Restored from first"}}));

    RemoveTree(source);
    ASSERT_TRUE(WriteBytes(source, "a file where the folder was"));
    // The first run added two snapshots, so the list is read again before the next job picks the
    // newest one for comparison.
    plan.snapshots = List();
    RestoreJob refused = Job(first);
    window.finishedCount = 0;
    const RestoreResult stopped = Run(refused);
    // Find returning 0 means the error starts with this text. The reason after it comes from the
    // snapshot step and is left open.
    EXPECT_EQ(stopped.error.Find(L"Pre-restore safety snapshot failed: "), 0) << stopped.error.GetString();
    EXPECT_EQ(stopped.restored, 0);
    EXPECT_EQ("a file where the folder was", ReadBytesOr(source));
}

TEST_F(RestoreWorkerTest, UnchangedSafetySnapshotNamesTheNewestUnlessItHasALabel) {
    MakeTwoSnapshots();
    CString error;
    // The source still equals this snapshot, so the safety step has nothing to store. It may mark
    // the newest snapshot instead, but not over a label that is already there.
    ASSERT_TRUE(SetSnapshotLabel(plan, second, L"kept", error));
    plan.snapshots = List();
    RestoreJob job = Job(first);
    EXPECT_EQ(Run(job).error, L"");
    EXPECT_EQ(LabelOf(second), L"kept");
    // Only the record is new: the unchanged source brought no safety snapshot, and the label
    // "kept" took the place of a checkpoint name.
    EXPECT_EQ(NewSnapshots(), (Snapshots{{L"post-restore", L"Restored from first"}}));

    // Nothing changed since the record, which has no label now: it becomes the checkpoint.
    const CString record = List().front().id;
    // Clearing the label makes the difference between the two halves of the test: the source is
    // unchanged both times, but now the newest snapshot is free to take the safety label.
    ASSERT_TRUE(SetSnapshotLabel(plan, record, L"", error));
    plan.snapshots = List();
    RestoreJob again = Job(second, true, false, L"second");
    window.finishedCount = 0;
    EXPECT_EQ(Run(again).error, L"");
    EXPECT_EQ(LabelOf(record), L"Before restore from second");
    EXPECT_EQ(List().front().label, L"Restored from second");
}

TEST_F(RestoreWorkerTest, AnotherFolderGetsOneFolderPerRootAndNoSnapshots) {
    MakeTwoSnapshots();
    // A second root without a display name, and a third whose name would climb out.
    const CString other = temp / L"other";
    const CString climbing = temp / L"climbing";
    ASSERT_TRUE(WriteBytes(other + L"\\o.txt", "other root"));
    ASSERT_TRUE(WriteBytes(climbing + L"\\x.txt", "climbing root"));
    plan.watchedRoots.push_back({L"root-02", L"", other, true});
    plan.watchedRoots.push_back({L"root-03", L"..\\..", climbing, true});
    // The definition is saved with the added roots before the snapshot is taken that has to cover
    // them.
    SaveDefinition();
    const CString third = SnapshotAt(L"2024-05-03T10-00-00.000Z");
    plan.snapshots = List();
    // The one file already present at the destination, which accounts for the single overwrite
    // expected below.
    ASSERT_TRUE(WriteBytes(temp / L"out\\Source\\b.txt", "already there"));

    RestoreJob job = Job(third, false, true);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    // Four files from the first root (a.txt, b.txt, c.txt and docs\README.md) and one from each of
    // the two others.
    EXPECT_EQ(result.restored, 6);
    EXPECT_EQ(result.overwritten, 1);
    EXPECT_EQ("alpha 2", ReadBytesOr(temp / L"out\\Source\\a.txt"));
    EXPECT_EQ("bravo", ReadBytesOr(temp / L"out\\Source\\b.txt"));
    EXPECT_EQ("readme 2", ReadBytesOr(temp / L"out\\Source\\docs\\README.md"));
    EXPECT_EQ("other root", ReadBytesOr(temp / L"out\\root-02\\o.txt"));
    // The display name "..\.." must not act as a path. It becomes the single folder name ".._"
    // inside "out", so the file stays below the destination.
    EXPECT_EQ("climbing root", ReadBytesOr(temp / L"out\\.._\\x.txt"));
    EXPECT_FALSE(PathExists(temp / L"x.txt"));
    EXPECT_EQ(NewSnapshots().size(), 1u);  // only the third snapshot of the fixture itself
    EXPECT_EQ("charlie", ReadBytesOr(Src(L"c.txt")));
    EXPECT_EQ("alpha 2", ReadBytesOr(Src(L"a.txt")));
}

TEST(RestoreFolderNames, SafeAndUniqueNamesPerRoot) {
    // The names are listed in the order of the roots, while the function returns a map keyed by
    // root id.
    struct Row { std::vector<WatchedRoot> roots; std::vector<CString> names; };
    // Names that differ only in case clash, so both get their id added. A name with nothing usable
    // left, such as "..", falls back to the id, and the device name CON gets a trailing
    // underscore. In the last row the third root's own name equals the one just made for the
    // first, so it receives a " 2".
    const Row rows[] = {
        {{{L"root-01", L"src", L"C:\\a\\src"}}, {L"src"}},
        {{{L"root-01", L"", L"C:\\a"}}, {L"root-01"}},
        {{{L"root-01", L"src", L"C:\\a\\src"}, {L"root-02", L"SRC", L"C:\\b\\src"}}, {L"src (root-01)", L"SRC (root-02)"}},
        {{{L"root-01", L"..\\..", L"C:\\a"}, {L"root-02", L"..", L"C:\\b"}}, {L".._", L"root-02"}},
        {{{L"root-01", L"C:\\x", L"C:\\a"}, {L"root-02", L"CON", L"C:\\b"}, {L"root-03", L"a/b", L"C:\\c"}},
         {L"C__x", L"CON_", L"a_b"}},
        {{{L"root-01", L"src", L"C:\\a"}, {L"root-02", L"src", L"C:\\b"}, {L"root-03", L"src (root-01)", L"C:\\c"}},
         {L"src (root-01)", L"src (root-02)", L"src (root-01) 2"}},
    };
    for (const Row& row : rows) {
        const std::map<CString, CString> names = MakeRootFolderNames(row.roots);
        // Stops the test before names are looked up by index; a missing id would otherwise make
        // at() throw.
        ASSERT_EQ(names.size(), row.names.size());
        for (size_t i = 0; i < row.roots.size(); ++i) EXPECT_EQ(names.at(row.roots[i].id), row.names[i]);
    }
}

TEST_F(RestoreWorkerTest, BadEntriesAreRefusedBeforeAnythingIsWritten) {
    MakeTwoSnapshots();
    const SnapshotEntry good = EntryOf(first, L"a.txt");
    // A perfectly valid folder entry, placed ahead of the bad one. If the job checked entries only
    // as it reached them, this folder would already exist when the error came.
    SnapshotEntry newFolder = good;
    newFolder.relativePath = L"new folder";
    newFolder.type = L"directory";
    newFolder.hash.Empty();
    struct Row { SnapshotEntry bad; bool original; const wchar_t* error; };
    // One fault per row: a path that climbs out of the root, a hash that is really a path, a hash
    // of 62 digits instead of 64, and a hash with another algorithm's prefix.
    const Row rows[] = {
        {FileEntry(L"..\\escaped.txt", good.hash), true, L"Snapshot contains an unsafe restore path: '..\\escaped.txt'."},
        {FileEntry(L"z.txt", L"sha256:..\\..\\..\\x"), true, L"Snapshot entry hash is invalid."},
        {FileEntry(L"z.txt", L"sha256:" + good.hash.Mid(7, 62)), false, L"Snapshot entry hash is invalid."},
        {FileEntry(L"z.txt", L"md5:" + good.hash.Mid(7)), false, L"Snapshot entry is missing a supported object hash."},
    };
    std::string edited;
    for (const Row& row : rows) {
        // The text grows each round, so a.txt always differs from the last snapshot and each
        // safety snapshot counts as a new one.
        edited += "edited ";
        Write(L"a.txt", edited);
        const size_t before = List().size();
        RestoreJob job = Job(first, row.original);
        job.entries.push_back(newFolder);
        job.entries.push_back(row.bad);  // last, after entries that would create and copy
        // The counts taken in Job do not include the two entries added since, so they are worked
        // out again.
        Preview(job);
        window.finishedCount = 0;
        EXPECT_EQ(Run(job).error, CString(row.error));
        EXPECT_EQ(edited, ReadBytesOr(Src(L"a.txt")));
        EXPECT_FALSE(PathExists(Src(L"new folder")));
        EXPECT_FALSE(PathExists(temp / L"out"));
        const std::vector<SnapshotSummary> after = List();
        // For original locations the safety snapshot comes before the entries are checked, so one
        // is added even though the job is refused. For another folder none is taken and the count
        // stays the same.
        ASSERT_EQ(after.size(), before + (row.original ? 1 : 0));
        if (row.original) {
            EXPECT_EQ(after.front().source, L"pre-restore");
        }
    }

    // A tracked file with an unsafe path is no deletion candidate either, and stops the job first.
    RestoreJob job = Job(first, true, true);
    // Here the bad entry is among the tracked files instead of those to restore. The job must stop
    // before its first copy, so a.txt stays edited and c.txt, a valid candidate, is not deleted.
    job.comparisonEntries.push_back(FileEntry(L"docs\\..\\..\\outside.txt", good.hash));
    window.finishedCount = 0;
    EXPECT_EQ(Run(job).error, L"Snapshot contains an unsafe delete path: 'docs\\..\\..\\outside.txt'.");
    EXPECT_EQ(edited, ReadBytesOr(Src(L"a.txt")));
    EXPECT_EQ("charlie", ReadBytesOr(Src(L"c.txt")));
}

TEST_F(RestoreWorkerTest, CorruptedObjectLeavesTheUsersFileAsItWas) {
    MakeTwoSnapshots();
    const CString object = ObjectOf(EntryOf(first, L"a.txt"));
    ::SetFileAttributesW(object, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteBytes(object, "damaged!"));
    // This text is in no snapshot yet, so losing it would show, and it gives the safety snapshot
    // something to store.
    Write(L"a.txt", "the user's work");

    RestoreJob job = Job(first);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error,
              FormatString(L"Could not restore '%s': Object '%s' is corrupted: stored content does not match its hash.",
                           Src(L"a.txt").GetString(), object.GetString()));
    EXPECT_EQ("the user's work", ReadBytesOr(Src(L"a.txt")));
    // No temporary copy is left beside it, and no record snapshot follows the failure.
    WIN32_FIND_DATAW data;
    // The pattern also matches names that merely begin with "a.txt", such as a temporary copy with
    // a suffix. The first hit is the file itself, so a second hit would be a leftover.
    HANDLE find = FindFirstFileW(Src(L"a.txt*").GetString(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileW(find, &data));
    FindClose(find);
    EXPECT_EQ(NewSnapshots(), (Snapshots{{L"pre-restore", L"Before restore from first"}}));

    // An object missing from the store stops the job the same way, naming the object.
    ASSERT_TRUE(DeleteFileW(object));
    RestoreJob missing = Job(first);
    window.finishedCount = 0;
    // Unlike the damaged object, a missing one is reported without the target's path in front.
    EXPECT_EQ(Run(missing).error, FormatString(L"Object '%s' not found in the repository.", object.GetString()));
    EXPECT_EQ("the user's work", ReadBytesOr(Src(L"a.txt")));
}

// The repository may lie inside a watched root; a manifest naming a path in its data folder
// must not make a restore overwrite an object or delete a manifest there.
TEST_F(RestoreWorkerTest, NothingIsWrittenOrDeletedInTheRepositoryDataFolder) {
    MakeTwoSnapshots();
    plan.watchedRoots.push_back({L"root-02", L"repo", plan.repositoryFolder, true});
    const SnapshotEntry good = EntryOf(first, L"a.txt");
    const CString object = ObjectOf(EntryOf(first, L"b.txt"));
    const CString objectPath = L".TERVANE\\objects\\" + object.Right(64).Left(2) + L"\\" + object.Right(64);
    const CString manifestPath = L".tervane\\snapshots\\" + first + L"\\manifest.json";
    const std::string objectBytes = ReadBytesOr(object);
    const std::string manifestBytes = ReadBytesOr(SnapshotsFolder() + L"\\" + first + L"\\manifest.json");
    struct Row { bool restore; CString path; CString error; };
    const Row rows[] = {
        {true, objectPath, L"Snapshot contains an unsafe restore path: '" + objectPath + L"'."},
        {false, manifestPath, L"Snapshot contains an unsafe delete path: '" + manifestPath + L"'."},
    };
    for (const Row& row : rows) {
        RestoreJob job = Job(first, true, !row.restore);
        (row.restore ? job.entries : job.comparisonEntries).push_back(FileEntry(row.path, good.hash, L"root-02"));
        // Only a root the restored snapshot holds has deletion candidates.
        if (!row.restore) job.entries.push_back(FileEntry(L"note.txt", good.hash, L"root-02"));
        Preview(job);
        window.finishedCount = 0;
        EXPECT_EQ(Run(job).error, row.error);
        EXPECT_EQ(objectBytes, ReadBytesOr(object));
        EXPECT_EQ(manifestBytes, ReadBytesOr(SnapshotsFolder() + L"\\" + first + L"\\manifest.json"));
        EXPECT_EQ("alpha 2", ReadBytesOr(Src(L"a.txt")));
    }
}

TEST_F(RestoreWorkerTest, ReadOnlyTargetIsOverwrittenAndAFolderInTheWayStopsTheJob) {
    MakeTwoSnapshots();
    // A read-only file cannot simply be written over or replaced, so the job has to deal with the
    // attribute itself instead of failing.
    ASSERT_TRUE(SetFileAttributesW(Src(L"a.txt"), FILE_ATTRIBUTE_READONLY));
    RestoreJob job = Job(first);
    EXPECT_EQ(Run(job).error, L"");
    EXPECT_EQ("alpha 1", ReadBytesOr(Src(L"a.txt")));

    ASSERT_TRUE(SetFileAttributesW(Src(L"a.txt"), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(DeleteFileW(Src(L"b.txt")));
    // Creating the folder below it turns b.txt into a directory that is not empty. The restore
    // must not clear it away to make room for the file.
    ASSERT_TRUE(MakeFolders(Src(L"b.txt\\inside")));
    RestoreJob blocked = Job(first);
    window.finishedCount = 0;
    const RestoreResult result = Run(blocked);
    EXPECT_EQ(result.error, FormatString(L"Cannot restore file to '%s' because the path is an existing directory.",
                                         Src(L"b.txt").GetString()));
    // The count of a stopped job is kept: it tells how far the restore came before the error.
    EXPECT_EQ(result.restored, 1);  // a.txt came before it
    EXPECT_TRUE(PathExists(Src(L"b.txt\\inside")));
}

TEST_F(RestoreWorkerTest, DeleteOptionRemovesOnlyTrackedFilesTheSnapshotLacks) {
    MakeTwoSnapshots();
    Write(L"untracked.txt", "never in a snapshot");
    RestoreJob job = Job(first, true, true);
    EXPECT_EQ(job.filesToDelete, 1);  // c.txt; README.md is Readme.md renamed in case
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    EXPECT_EQ(result.deleted, 1);
    EXPECT_EQ(result.deleteFailures, 0);
    EXPECT_FALSE(PathExists(Src(L"c.txt")));
    EXPECT_EQ("never in a snapshot", ReadBytesOr(Src(L"untracked.txt")));
    EXPECT_EQ("readme 1", ReadBytesOr(Src(L"docs\\readme.md")));
    // Restored and deleted files share one counter: 3 restores and 1 deletion end at 4.
    EXPECT_EQ(window.progress_.back().position, 4);

    // A selection deletes only within itself.
    Write(L"c.txt", "charlie");
    Write(L"docs\\extra.md", "extra");
    plan.snapshots = List();
    RestoreJob selection = Job(first, true, true);
    // No snapshot has been taken since the file was written, so it is entered by hand as tracked.
    // Any well-formed hash will do, as the file is only to be deleted.
    selection.comparisonEntries.push_back(FileEntry(L"docs\\extra.md", EntryOf(first, L"a.txt").hash));
    selection.isSelection = true;
    SnapshotEntry docs;
    docs.rootId = L"root-01";
    docs.relativePath = L"docs";
    docs.type = L"directory";
    selection.selectedItems = {docs};
    // Needed after the selection is set, because Job made its counts for the whole snapshot.
    Preview(selection);
    window.finishedCount = 0;
    const RestoreResult within = Run(selection);
    // Only docs\Readme.md lies in the selected folder. The restore and the deletion are both
    // confined to it, which is why c.txt keeps its text.
    EXPECT_EQ(within.restored, 1);
    EXPECT_EQ(within.deleted, 1);
    EXPECT_FALSE(PathExists(Src(L"docs\\extra.md")));
    EXPECT_EQ("charlie", ReadBytesOr(Src(L"c.txt")));
}

TEST_F(RestoreWorkerTest, FilesOfARootNoLongerWatchedAreReported) {
    MakeTwoSnapshots();
    RestoreJob job = Job(first, false);
    SnapshotEntry lost = EntryOf(first, L"b.txt");
    lost.rootId = L"root-09";
    job.entries.push_back(lost);
    Preview(job);
    // The preview counts only what will really be written.
    EXPECT_EQ(job.filesToRestore, 3);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    EXPECT_EQ(result.restored, 3);
    ASSERT_EQ(result.skippedFiles.size(), 1u);
    EXPECT_EQ(result.skippedFiles[0].reason, RestoreSkipReason::RootNotWatched);
    EXPECT_EQ(result.skippedFiles[0].entry.rootId, L"root-09");
    EXPECT_EQ(result.skippedFiles[0].entry.relativePath, L"b.txt");
}

TEST_F(RestoreWorkerTest, ProgressIsThrottledAndTheEndIsAlwaysKnown) {
    // The numbers are padded to three digits so that the order by name is also the numeric order,
    // and f299.txt is the last file reported.
    for (int i = 0; i < 300; ++i) Write(FormatString(L"many\\f%03d.txt", i).GetString(), std::to_string(i));
    const CString id = SnapshotAt(L"2024-05-01T10-00-00.000Z");
    plan.snapshots = List();
    RestoreJob job = Job(id, false);
    const DWORD start = ::GetTickCount();
    const RestoreResult result = Run(job);
    // The difference of two unsigned tick counts stays right even if the counter wraps round
    // between them.
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_EQ(result.restored, 300);
    // At most one report per 80 ms, plus the last step, whatever the machine's speed.
    EXPECT_LE(window.progress_.size(), elapsed / 80 + 2) << elapsed << " ms";
    ASSERT_FALSE(window.progress_.empty());
    // The last step must be reported even when it falls within 80 ms of the one before, or the
    // progress would stop short of the total.
    EXPECT_EQ(window.progress_.back().position, 300);
    EXPECT_EQ(window.progress_.back().statusText, L"Restoring (300 / 300): many\\f299.txt");

    // With no window to post to, the completion record still holds the outcome.
    RestoreJob unseen = Job(id, false);
    // The window is destroyed before the job starts, so the job holds a handle to which nothing
    // can be posted.
    HWND gone = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ::DestroyWindow(gone);
    unseen.dialogWindow = gone;
    unseen.completion = std::make_shared<RestoreCompletion>();
    // Called directly and not through Run, which would expect a finished message that cannot
    // arrive here.
    RunRestoreJob(unseen);
    // The result is read under the record's own mutex, as a dialog would have to do while the job
    // may still be running on another thread.
    std::lock_guard<std::mutex> lock(unseen.completion->mutex);
    EXPECT_TRUE(unseen.completion->done);
    EXPECT_EQ(unseen.completion->result.restored, 300);
    // This job writes to the same folder as the first one, so each of the 300 files is already
    // there and counts as overwritten.
    EXPECT_EQ(unseen.completion->result.overwritten, 300);
}

namespace {

// The skipped files of a result as "reason|path below the root".
std::vector<CString> Skipped(const RestoreResult& result) {
    std::vector<CString> lines;
    for (const RestoreSkippedFile& item : result.skippedFiles)
        lines.push_back(FormatString(L"%d|%s%s", static_cast<int>(item.reason), item.deletion ? L"delete " : L"",
                                     item.entry.relativePath.GetString()));
    return lines;
}
const int kRoot = static_cast<int>(RestoreSkipReason::RootNotWatched);
const int kName = static_cast<int>(RestoreSkipReason::UnusableName);
const int kCase = static_cast<int>(RestoreSkipReason::SameNameApartFromCase);
const int kSafety = static_cast<int>(RestoreSkipReason::NotKeptBySafetySnapshot);
CString Row(int reason, const wchar_t* path) { return FormatString(L"%d|%s", reason, path); }

}  // namespace

// Backup Properties gives a folder that replaced another a new root id. An older snapshot of the
// old folder restores nothing there, and its "delete tracked files" never touches the new
// folder's files: that root is unknown to the snapshot.
TEST_F(RestoreWorkerTest, ASnapshotOfAReplacedFolderNeitherCountsNorDeletesTheNewFolder) {
    MakeTwoSnapshots();
    const CString replacing = temp / L"replacing";
    ASSERT_TRUE(WriteBytes(replacing + L"\\n1.txt", "new one"));
    ASSERT_TRUE(WriteBytes(replacing + L"\\n2.txt", "new two"));
    plan.watchedRoots = {{L"root-02", L"Replacing", replacing, true}};
    SaveDefinition();
    SnapshotAt(L"2024-05-03T10-00-00.000Z");
    plan.snapshots = List();

    RestoreJob job = Job(first, true, true);
    EXPECT_EQ(job.filesToRestore, 0);
    EXPECT_EQ(job.filesToDelete, 0);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    EXPECT_EQ(result.restored, 0);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(Skipped(result), (std::vector<CString>{Row(kRoot, L"a.txt"), Row(kRoot, L"b.txt"),
                                                     Row(kRoot, L"docs\\Readme.md")}));
    EXPECT_EQ("new one", ReadBytesOr(replacing + L"\\n1.txt"));
    EXPECT_EQ("new two", ReadBytesOr(replacing + L"\\n2.txt"));
}

// A file the safety snapshot could not keep (here: grown past the size cap) has no copy of what
// it holds now, so the restore neither replaces nor deletes it.
TEST_F(RestoreWorkerTest, FilesTheSafetySnapshotCouldNotKeepAreLeftAsTheyAre) {
    MakeTwoSnapshots();
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 100;
    SaveDefinition();
    const std::string big(200, 'w');
    Write(L"a.txt", big);
    Write(L"c.txt", big);
    RestoreJob job = Job(first, true, true);
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"");
    EXPECT_EQ(big, ReadBytesOr(Src(L"a.txt")));
    EXPECT_EQ(big, ReadBytesOr(Src(L"c.txt")));
    EXPECT_EQ("bravo", ReadBytesOr(Src(L"b.txt")));
    EXPECT_EQ("readme 1", ReadBytesOr(Src(L"docs\\Readme.md")));
    EXPECT_EQ(result.restored, 2);
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(Skipped(result), (std::vector<CString>{Row(kSafety, L"a.txt"), Row(kSafety, L"delete c.txt")}));
    EXPECT_EQ(FormatRestoreSkippedOutcome(result.skippedFiles),
              L"  2 file(s) left as they are: the safety snapshot could not keep a copy of them.");
    EXPECT_EQ(FormatRestoreSkippedLog(result.skippedFiles),
              (std::vector<CString>{
                  L"Restore skipped '" + Src(L"a.txt") +
                      L"': the safety snapshot could not keep a copy of the file on disk.",
                  L"Restore did not delete '" + Src(L"c.txt") +
                      L"': the safety snapshot could not keep a copy of the file on disk.",
              }));
}

// Another folder given as a relative path would be resolved against the process's working folder.
TEST_F(RestoreWorkerTest, ARelativeDestinationIsRefused) {
    MakeTwoSnapshots();
    RemoveTree(L"tervane-relative-restore");  // what a run of a faulty build left in the working folder
    RestoreJob job = Job(first, false);
    job.destinationFolder = L"tervane-relative-restore";
    const RestoreResult result = Run(job);
    EXPECT_EQ(result.error, L"The destination folder 'tervane-relative-restore' is not a full path. Choose a folder "
                            L"that begins with a drive letter or a network share, such as 'D:\\Restored'.");
    EXPECT_EQ(result.restored, 0);
    EXPECT_FALSE(PathExists(L"tervane-relative-restore"));
}

// The names a real tree holds come back as they are: folders ending in a dot or a blank, a path
// past 260 characters. A device name is skipped and named; of files whose names differ only in
// letter case (a case-sensitive source), one is restored and the others are skipped and named.
TEST_F(RestoreWorkerTest, AHardTreeComesBackAsItWas) {
    auto literal = [](const CString& path) { return ToExtendedLengthPath(path); };
    CString longFolder = L"long";
    while (Src(longFolder).GetLength() < 280) longFolder += L"\\abcdefghijklmnopqrstuvwxyz";
    const CString longFile = longFolder + L"\\deep.txt";
    // A name near the 255 characters a file name may have.
    const CString longName = CString(std::wstring(240, L'n').c_str()) + L".txt";
    struct File { CString path; std::string bytes; };
    const std::vector<File> files = {
        {L"plain.txt", "plain"},
        {L"folder2 \\blank.txt", "after a blank"},
        {L"folder2\\plain.txt", "beside it"},
        {L"folder. \\dot.txt", "after a dot"},
        {L"reserved\\aux.c", "a device name"},
        {longFile, "deep down"},
        {longName, "a long name"},
        // Stand-ins for the case variants, which this file system cannot hold side by side.
        {L"case\\Readme.txt", "first readme"},
        {L"case\\v2", "second readme"},
        {L"case\\v3", "third readme"},
        {L"Dir\\x.txt", "upper dir"},
        {L"dir2\\x.txt", "lower dir"},
    };
    for (const File& file : files) ASSERT_TRUE(WriteBytes(literal(Src(file.path)), file.bytes)) << file.path.GetString();
    const CString id = SnapshotAt(L"2024-05-01T10-00-00.000Z");
    plan.snapshots = List();

    // The snapshot as a scan of a case-sensitive source writes it.
    std::vector<SnapshotEntry> entries = Entries(id);
    for (SnapshotEntry& entry : entries) {
        if (entry.relativePath == L"case\\v2") entry.relativePath = L"case\\README.txt";
        if (entry.relativePath == L"case\\v3") entry.relativePath = L"case\\readme.txt";
        if (entry.relativePath == L"dir2") entry.relativePath = L"dir";
        if (entry.relativePath == L"dir2\\x.txt") entry.relativePath = L"dir\\x.txt";
    }
    // What the manifest order makes of the groups: the first of each is restored.
    std::vector<CString> skipped;
    std::map<CString, CString> firstOfGroup;  // folded path -> the one restored
    for (const SnapshotEntry& entry : entries) {
        if (entry.type != L"file") continue;
        CString folded = entry.relativePath;
        folded.MakeLower();
        if (entry.relativePath == L"reserved\\aux.c")
            skipped.push_back(Row(kName, entry.relativePath));
        else if (!firstOfGroup.emplace(folded, entry.relativePath).second)
            skipped.push_back(Row(kCase, entry.relativePath));
    }
    const std::map<CString, std::string> contents = {
        {L"case\\Readme.txt", "first readme"}, {L"case\\README.txt", "second readme"},
        {L"case\\readme.txt", "third readme"}, {L"Dir\\x.txt", "upper dir"}, {L"dir\\x.txt", "lower dir"}};

    // Into an empty folder: the first of each group, nothing overwritten.
    RestoreJob elsewhere = Job(id, false);
    elsewhere.entries = entries;
    Preview(elsewhere);
    EXPECT_EQ(elsewhere.filesToRestore, 8);
    const RestoreResult out = Run(elsewhere);
    EXPECT_EQ(out.error, L"");
    EXPECT_EQ(out.restored, 8);
    EXPECT_EQ(out.overwritten, 0);
    EXPECT_EQ(Skipped(out), skipped);
    const CString restored = temp / L"out\\Source";
    for (const File& file : files) {
        if (file.path == L"reserved\\aux.c" || file.path.Left(5) == L"case\\" || file.path.CompareNoCase(L"dir2\\x.txt") == 0 ||
            file.path == L"Dir\\x.txt")
            continue;
        EXPECT_EQ(file.bytes, ReadBytesOr(literal(JoinPath(restored, file.path)))) << file.path.GetString();
    }
    for (const CString& group : {CString(L"case\\readme.txt"), CString(L"dir\\x.txt")}) {
        const CString chosen = firstOfGroup.at(group);
        EXPECT_EQ(contents.at(chosen), ReadBytesOr(literal(JoinPath(restored, chosen)))) << chosen.GetString();
        WIN32_FIND_DATAW data{};
        HANDLE find = ::FindFirstFileW(literal(JoinPath(restored, GetParentPath(chosen)) + L"\\*.txt"), &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        EXPECT_EQ(CString(data.cFileName), GetLeafName(chosen));
        EXPECT_FALSE(::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    EXPECT_FALSE(PathExists(literal(restored + L"\\reserved\\aux.c")));

    // To the original locations, where the disk holds one of the group by its exact name: that
    // entry is the one restored, into that file.
    for (const File& file : files) ASSERT_TRUE(::DeleteFileW(literal(Src(file.path))));
    ASSERT_TRUE(WriteBytes(Src(L"case\\readme.txt"), "the user's readme"));
    RestoreJob original = Job(id);
    original.entries = entries;
    Preview(original);
    window.finishedCount = 0;
    ASSERT_TRUE(WriteBytes(literal(Src(longName)), "the user's long file"));
    const RestoreResult back = Run(original);
    EXPECT_EQ(back.error, L"");
    EXPECT_EQ(back.restored, 8);
    EXPECT_EQ(back.overwritten, 2);
    const std::vector<CString> lines = Skipped(back);
    const CString otherDir = firstOfGroup.at(L"dir\\x.txt") == L"Dir\\x.txt" ? L"dir\\x.txt" : L"Dir\\x.txt";
    EXPECT_EQ(std::set<CString>(lines.begin(), lines.end()),
              (std::set<CString>{Row(kName, L"reserved\\aux.c"), Row(kCase, L"case\\Readme.txt"),
                                 Row(kCase, L"case\\README.txt"), Row(kCase, otherDir)}));
    EXPECT_EQ("third readme", ReadBytesOr(Src(L"case\\readme.txt")));
    EXPECT_EQ("after a blank", ReadBytesOr(literal(Src(L"folder2 \\blank.txt"))));
    EXPECT_EQ("after a dot", ReadBytesOr(literal(Src(L"folder. \\dot.txt"))));
    EXPECT_EQ("beside it", ReadBytesOr(literal(Src(L"folder2\\plain.txt"))));
    EXPECT_EQ("deep down", ReadBytesOr(literal(Src(longFile))));
    EXPECT_EQ("a long name", ReadBytesOr(literal(Src(longName))));
}
