/*
 * Compares the entries of a snapshot with the files now in the source folder and checks which rows
 * come out. A test writes files, takes a snapshot, changes the folder and passes the recorded
 * entries to CompareWithLiveFolder through the Compare helper. Files that match give no row, and
 * the others are listed with a status. Changes must come after the snapshot, since its entries are
 * the baseline.
 */
#include "tests/engine/RepoFixture.h"

#include "engine/LiveCompare.h"
#include "engine/WindowsError.h"

namespace {

class LiveCompareTest : public RepoFixture {
protected:
    // "status relativePath" lines of a compare of the whole root against the given entries.
    std::vector<std::string> Compare(const std::vector<SnapshotEntry>& entries, const wchar_t* prefix = L"",
                                     int limit = 1000, LiveCompareResult* out = nullptr) const {
        // A failed compare is reported here but does not stop the helper, so the caller then sees
        // the lines of whatever rows there are.
        LiveCompareResult result;
        CString error;
        EXPECT_TRUE(plan.CompareWithLiveFolder(L"root-01", prefix, entries, limit, result, error)) << error.GetString();
        std::vector<std::string> lines;
        for (const SnapshotEntry& row : result.rows) lines.push_back(ToUtf8(row.status + L" " + row.relativePath));
        // Sorting makes the expected lists independent of the order in which rows are found.
        std::sort(lines.begin(), lines.end());
        if (out) *out = result;
        return lines;
    }
};

TEST_F(LiveCompareTest, ReportsEachKindOfDifference) {
    Write(L"same.txt", "same");
    Write(L"Case.txt", "case");
    Write(L"touched.txt", "touched");
    Write(L"grown.txt", "grown");
    Write(L"gone.txt", "gone");
    Write(L"later.log", "log");
    Write(L"sub\\deep.txt", "deep");
    // The state to compare with; what is changed from here on should show up as a difference.
    const CString id = Snapshot().snapshotId;

    // Only the case of the name changes. No row is expected for it, so names are matched without
    // regard to case; otherwise it would appear as one deleted and one added file.
    ASSERT_TRUE(MoveFileW(Src(L"Case.txt").GetString(), Src(L"CASE.TXT").GetString()));
    // Size and content stay the same here, so the time alone is enough to report a file as
    // modified.
    ASSERT_TRUE(SetLastWriteUtc(Src(L"touched.txt"), L"2001-01-01T00:00:00Z"));
    Write(L"grown.txt", "grown bigger");
    ASSERT_TRUE(DeleteFileW(Src(L"gone.txt").GetString()));
    Write(L"new.txt", "new");
    // The pattern is added after the snapshot: later.log is recorded and still on disk, but now
    // excluded. It must be listed as no longer tracked rather than deleted.
    plan.excludePatterns = L"*.log";

    LiveCompareResult result;
    EXPECT_EQ((std::vector<std::string>{"added since snapshot new.txt", "deleted since snapshot gone.txt",
                                        "modified since snapshot grown.txt", "modified since snapshot touched.txt",
                                        "no longer tracked later.log"}),
              Compare(Entries(id), L"", 1000, &result));
    EXPECT_FALSE(result.truncated);
    for (const SnapshotEntry& row : result.rows) {
        if (row.relativePath == L"grown.txt") {
            // "grown bigger" has 12 bytes, against 5 in the snapshot.
            EXPECT_EQ(12, row.size);                                           // live size
            EXPECT_EQ(EntryOf(id, L"grown.txt").hash, row.hash);               // the snapshot's hash
        }
        if (row.relativePath == L"touched.txt") {
            EXPECT_EQ(CString(L"2001-01-01T00:00:00Z"), row.lastWriteUtc);
        }
        if (row.relativePath == L"new.txt") {
            // An added file has no snapshot entry from which a hash could be taken.
            EXPECT_TRUE(row.hash.IsEmpty());
        }
    }

    // A folder prefix compares only that folder's entries, given by the caller.
    std::vector<SnapshotEntry> inSub;
    // The four characters include the separator, so a name that merely begins with "sub" does not
    // match.
    for (const SnapshotEntry& entry : Entries(id))
        if (entry.relativePath.Left(4) == L"sub\\") inSub.push_back(entry);
    Write(L"sub\\more.txt", "more");
    // Rows keep the path relative to the root, not to the prefix, and the unchanged deep.txt gives
    // none.
    EXPECT_EQ(std::vector<std::string>{"added since snapshot sub\\more.txt"}, Compare(inSub, L"sub"));
}

TEST_F(LiveCompareTest, WalkIgnoresRecursionFlagAndSizeCapButNotTheRepository) {
    // The repository lies inside the watched root: its objects and manifests are not source files.
    plan.definitionPath = source + L"\\Plan.zbd.json";
    // The repository folder is the watched root itself, so without an exception for its data the
    // walk would list the stored objects as added files.
    plan.repositoryFolder = source;
    plan.watchedRoots[0].recursive = false;
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 4;
    SaveDefinition();
    // One byte, so it stays below the cap of four and is recorded in the snapshot.
    Write(L"a.txt", "a");
    const CString id = Snapshot().snapshotId;
    // A subfolder of a root that is not recursive, and below it a file of 12 bytes against a cap
    // of 4: the compare must list both. Plan.zbd.json was there before the snapshot and still
    // counts as added, because the snapshot did not record it.
    Write(L"sub\\deep.txt", "deep");
    Write(L"big.bin", "much too big");

    EXPECT_EQ((std::vector<std::string>{"added since snapshot Plan.zbd.json", "added since snapshot big.bin",
                                        "added since snapshot sub\\deep.txt"}),
              Compare(Entries(id)));
}

// Eight new files meet a limit of five. The walk stops once the limit is exceeded, so six rows
// come back together with the truncated flag.
TEST_F(LiveCompareTest, RowLimitStopsTheWalk) {
    Write(L"old.txt", "old");
    const CString id = Snapshot().snapshotId;
    ASSERT_TRUE(DeleteFileW(Src(L"old.txt").GetString()));
    for (int i = 0; i < 8; ++i) Write(FormatString(L"n%d.txt", i).GetString(), "n");

    LiveCompareResult result;
    const std::vector<std::string> rows = Compare(Entries(id), L"", 5, &result);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(6u, rows.size());
    // The removed old.txt must not be listed: after a walk that stopped early, an entry not met so
    // far may still exist. A result of 0 from rfind means that the row starts with the text.
    for (const std::string& row : rows) EXPECT_EQ(0u, row.rfind("added since snapshot", 0)) << row;
}

TEST_F(LiveCompareTest, ManifestPathsThatLeaveTheRootAreNotLookedUp) {
    Write(L"a.txt", "a");
    // This file does exist, so following the absolute path below would find it. The status
    // "deleted" therefore shows that such paths are not looked up on disk.
    ASSERT_TRUE(WriteBytes(temp / L"outside.txt", "outside"));
    SnapshotEntry escape;
    escape.rootId = L"root-01";
    escape.type = L"file";
    escape.relativePath = L"..\\outside.txt";
    SnapshotEntry rooted = escape;
    rooted.relativePath = temp / L"outside.txt";
    SnapshotEntry folder = escape;
    folder.type = L"directory";  // only files take part
    folder.relativePath = L"gone";

    EXPECT_EQ((std::vector<std::string>{"added since snapshot a.txt", "deleted since snapshot ..\\outside.txt",
                                        "deleted since snapshot " + ToUtf8(rooted.relativePath)}),
              Compare({escape, rooted, folder}));
}

TEST_F(LiveCompareTest, MissingRootOrFolder) {
    LiveCompareResult result;
    // Set beforehand to show that the compare resets the result even when it fails.
    result.truncated = true;
    CString error;
    // The plan has no root with this id, so the call fails before any folder matters.
    EXPECT_FALSE(plan.CompareWithLiveFolder(L"root-09", L"", {}, 1000, result, error));
    EXPECT_EQ(CString(L"The selected root is no longer available."), error);
    EXPECT_FALSE(result.truncated);

    Write(L"file.txt", "f");
    // "..": a folder prefix from a manifest that would walk the folder above the root.
    for (const wchar_t* prefix : {L"missing", L"file.txt", L".."}) {
        EXPECT_FALSE(plan.CompareWithLiveFolder(L"root-01", prefix, {}, 1000, result, error)) << ToUtf8(prefix);
        // A folder that is not there says so in the system's words; a file or a ".." has no such reason.
        const DWORD reason = CString(prefix) == L"missing" ? ERROR_FILE_NOT_FOUND : 0;
        EXPECT_EQ(WithWindowsErrorText(FormatString(L"The source folder '%s' is not available.", Src(prefix).GetString()),
                                       reason),
                  error);
        EXPECT_TRUE(result.rows.empty());
    }
}

}  // namespace
