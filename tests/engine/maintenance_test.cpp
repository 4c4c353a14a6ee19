#include "tests/engine/RepoFixture.h"

#include "engine/Maintenance.h"
#include "engine/Retention.h"
#include "engine/SnapshotRemoval.h"
#include "engine/SnapshotSummaryCache.h"

namespace {

class MaintenanceTest : public RepoFixture {
protected:
    // Ids of the two snapshots, empty until MakeTwoSnapshots has run.
    CString older, newer;

    // Two snapshots: "shared.txt" in both, "first.txt" only in the older, "second.txt" only in the newer.
    void MakeTwoSnapshots() {
        // Three different contents make three objects for four entries, since both snapshots share
        // one. The tests' counts build on this.
        Write(L"shared.txt", "shared");
        Write(L"first.txt", "first");
        // A fixed time gives a known id, so the tests can place further snapshot folders after
        // these two and predict the order.
        older = SnapshotAt(L"2024-05-01T10-00-00.000Z");
        ASSERT_TRUE(DeleteFileW(Src(L"first.txt").GetString()));
        Write(L"second.txt", "second content");
        newer = SnapshotAt(L"2024-05-02T10-00-00.000Z");
    }

    // Expects true even for a damaged repository: the return value tells whether the check ran,
    // and the damage is in the result.
    VerifyResult Verify() const {
        VerifyResult result;
        EXPECT_TRUE(VerifyRepository(plan, result));
        return result;
    }
};

TEST_F(MaintenanceTest, VerifyReportsDamageByKind) {
    MakeTwoSnapshots();
    VerifyResult clean = Verify();
    EXPECT_EQ(3, clean.objectsChecked);
    EXPECT_EQ(3, clean.objectsOk);
    EXPECT_FALSE(clean.HasProblems());

    // A flipped byte, a deleted object, a ".tmp" leftover and an upper-case object name.
    const CString flipped = ObjectOf(EntryOf(older, L"shared.txt"));
    // Still six bytes long, so the size gives nothing away.
    ASSERT_TRUE(WriteBytes(flipped, "sharec"));
    ASSERT_TRUE(DeleteFileW(ObjectOf(EntryOf(newer, L"second.txt")).GetString()));
    ASSERT_TRUE(WriteBytes(ObjectOf(EntryOf(older, L"first.txt")) + L".tmp", "half"));
    const CString first = ObjectOf(EntryOf(older, L"first.txt"));
    CString upperName = GetLeafName(first);
    upperName.MakeUpper();
    // The name differs only in letter case, so the object must still count as present; first.txt
    // is not in the missing list below.
    ASSERT_TRUE(MoveFileW(first.GetString(), (GetParentPath(first) + L"\\" + upperName).GetString()));

    const VerifyResult result = Verify();
    // Three objects, less the deleted one. The ".tmp" file is not counted as an object.
    EXPECT_EQ(2, result.objectsChecked);
    EXPECT_EQ(1, result.objectsOk);
    EXPECT_EQ(std::vector<CString>{flipped}, result.corruptedObjects);
    EXPECT_TRUE(result.unreadableObjects.empty());
    // The corrupted object counts as missing for both snapshots that use it, so one damaged file
    // gives two lines here. second.txt adds the third.
    EXPECT_EQ((std::vector<CString>{older + L": shared.txt", newer + L": second.txt", newer + L": shared.txt"}),
              [&] {
                  std::vector<CString> sorted = result.missingObjects;
                  std::sort(sorted.begin(), sorted.end());
                  return sorted;
              }());
    EXPECT_TRUE(result.unreadableManifests.empty());
}

TEST_F(MaintenanceTest, VerifyNamesUnreadableManifests) {
    MakeTwoSnapshots();
    const CString broken = L"2024-05-03T10-00-00.000Z";
    // Two kinds of bad manifest: this one is cut off and cannot be parsed, the next is valid JSON
    // without the part that is needed. Each has its own message.
    WriteManifestBytes(broken, "{\"entries\": [");
    WriteManifestBytes(L"2024-05-04T10-00-00.000Z", "{\"snapshotId\": \"x\"}");  // no entries array
    MakeFolders(SnapshotsFolder() + L"\\2024-05-05T10-00-00.000Z");            // empty: a leftover, not damage

    const VerifyResult result = Verify();
    EXPECT_TRUE(result.HasProblems());
    EXPECT_EQ((std::vector<CString>{
                  FormatString(L"%s: Failed to parse snapshot manifest '%s'.", broken.GetString(),
                               GetManifestPath(plan, broken).GetString()),
                  L"2024-05-04T10-00-00.000Z: Snapshot manifest is missing an entries array.",
              }),
              [&] {
                  std::vector<CString> sorted = result.unreadableManifests;
                  std::sort(sorted.begin(), sorted.end());
                  return sorted;
              }());
    EXPECT_TRUE(result.missingObjects.empty());  // the readable snapshots are still checked
}

TEST_F(MaintenanceTest, CompactAfterRemovalFreesExactlyTheRemovedSnapshotsObjects) {
    MakeTwoSnapshots();
    const CString secondObject = ObjectOf(EntryOf(newer, L"second.txt"));
    const CString leftover = ObjectOf(EntryOf(older, L"first.txt")) + L".tmp";
    ASSERT_TRUE(WriteBytes(leftover, "half written"));
    // Compaction only handles files inside the sub-folders of the objects folder, so this one must
    // survive.
    ASSERT_TRUE(WriteBytes(ObjectsFolder() + L"\\stray.bin", "not in a sub-folder"));
    const std::vector<CString> before = ObjectNames();

    CString error;
    // Removing a snapshot leaves its objects in place. second.txt's object is now unused, but it
    // stays until compaction.
    ASSERT_TRUE(DeleteSnapshot(plan, newer, error)) << error.GetString();
    CompactResult result;
    std::vector<std::string> stages;
    ASSERT_TRUE(plan.CompactRepository(result, error, [&](int, int, const CString& stage) {
        // Progress is reported repeatedly within a stage, so repeats in a row are dropped and only
        // the order of the stages is compared.
        if (stages.empty() || stages.back() != ToUtf8(stage)) stages.push_back(ToUtf8(stage));
    })) << error.GetString();
    // shared.txt and first.txt are still used by the older snapshot.
    EXPECT_EQ(2, result.liveObjects);
    EXPECT_EQ(1, result.deletedObjects);
    // The length of "second content". The 12 bytes of the temporary file are not part of this
    // figure.
    EXPECT_EQ(14u, result.bytesReclaimed);
    EXPECT_FALSE(PathExists(secondObject));
    EXPECT_FALSE(PathExists(leftover));  // what an interrupted write left goes too
    EXPECT_EQ(std::vector<CString>{leftover}, result.removedTemporaryFiles);
    EXPECT_TRUE(PathExists(ObjectsFolder() + L"\\stray.bin"));
    // Two files fewer: the unused object and the temporary file.
    EXPECT_EQ(before.size() - 2, ObjectNames().size());
    EXPECT_EQ((std::vector<std::string>{"Compact: scanning snapshots", "Compact: scanning objects",
                                        "Compact: reclaiming orphans"}),
              stages);

    // Nothing more to reclaim, and the remaining snapshot still verifies clean.
    ASSERT_TRUE(plan.CompactRepository(result, error));
    EXPECT_EQ(0, result.deletedObjects);
    EXPECT_TRUE(Verify().missingObjects.empty());
}

TEST_F(MaintenanceTest, CompactRefusesWhatItCannotSeeButPassesOverEmptyFolders) {
    MakeTwoSnapshots();
    CString error;
    ASSERT_TRUE(DeleteSnapshot(plan, newer, error)) << error.GetString();

    // An empty snapshot folder (an interrupted removal) does not block.
    MakeFolders(SnapshotsFolder() + L"\\2024-05-03T10-00-00.000Z");
    CompactResult result;
    ASSERT_TRUE(plan.CompactRepository(result, error)) << error.GetString();
    // The object of second.txt. The empty folder has no manifest, but it refers to nothing and so
    // cannot hide a use.
    EXPECT_EQ(1, result.deletedObjects);
    const std::vector<CString> afterFirst = ObjectNames();

    // A truncated manifest stops it before anything is deleted.
    const std::string manifest = ReadBytesOr(GetManifestPath(plan, older));
    // Half a manifest is not valid JSON. Its references are unknown, so no object can be shown to
    // be unused.
    ASSERT_TRUE(WriteBytes(GetManifestPath(plan, older), manifest.substr(0, manifest.size() / 2)));
    EXPECT_FALSE(plan.CompactRepository(result, error));
    EXPECT_EQ(CString(L"Compact aborted: 1 snapshot manifest(s) could not be read. Compacting now would delete blobs "
                      L"those snapshots reference. Investigate the offending snapshot folder(s), then re-run."),
              error);
    EXPECT_EQ(afterFirst, ObjectNames());
    // Put back so that the next failure can only come from the listing.
    ASSERT_TRUE(WriteBytes(GetManifestPath(plan, older), manifest));

    // A listing that fails is not an empty repository: every object would look unused.
    RemoveTree(SnapshotsFolder());
    // A file in the place of the folder makes the listing itself fail.
    ASSERT_TRUE(WriteBytes(SnapshotsFolder(), "not a folder"));
    // The message of the previous failure is still in here and would satisfy the check below by
    // itself.
    error.Empty();
    EXPECT_FALSE(plan.CompactRepository(result, error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(afterFirst, ObjectNames());
    // Verification reports the failed listing among the unreadable manifests, so it does not pass
    // for a repository without snapshots.
    EXPECT_FALSE(Verify().unreadableManifests.empty());
}

// A damaged entry leaves its snapshot readable: verify names the entry, while compact and cleanup
// go on and keep the object the entry still names.
TEST_F(MaintenanceTest, DamagedEntriesAreReportedAndTheirObjectsKeptWhileCompactAndCleanupGoOn) {
    MakeTwoSnapshots();
    const CString firstObject = ObjectOf(EntryOf(older, L"first.txt"));
    std::string bytes = ReadBytesOr(GetManifestPath(plan, older));
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    nlohmann::json manifest = nlohmann::json::parse(bytes);
    int damagedIndex = 0, index = 0;
    for (auto& entry : manifest["entries"]) {
        ++index;
        if (entry["relativePath"] != "first.txt") continue;
        entry.erase("type");  // the hash stays: the only mention of first.txt's content
        damagedIndex = index;
    }
    manifest["entries"].push_back(7);
    WriteManifestBytes(older, manifest.dump());
    const VerifyResult result = Verify();
    EXPECT_TRUE(result.HasProblems());
    EXPECT_EQ((std::vector<CString>{
                  FormatString(L"%s: entry %d has no valid \"type\"", older.GetString(), damagedIndex),
                  FormatString(L"%s: entry %d is not an object", older.GetString(), index + 1),
              }),
              result.damagedEntries);
    EXPECT_TRUE(result.unreadableManifests.empty());
    EXPECT_TRUE(result.missingObjects.empty());

    // An object that no manifest names at all, which compaction is for.
    const CString orphan = ObjectsFolder() + L"\\ee\\" + CString(std::wstring(64, L'e'));
    ASSERT_TRUE(WriteBytes(orphan, "orphan"));
    CompactResult compact;
    CString error;
    ASSERT_TRUE(plan.CompactRepository(compact, error)) << error.GetString();
    EXPECT_EQ(1, compact.deletedObjects);
    EXPECT_FALSE(PathExists(orphan));
    EXPECT_TRUE(PathExists(firstObject));

    RetentionResult cleanup;
    RetentionSettings rules;
    rules.keepAllMinutes = 0;
    ASSERT_TRUE(ApplyRetention(plan, rules, true, {}, cleanup, error)) << error.GetString();
    EXPECT_EQ(2, cleanup.examined);
}

// A corrupted object is moved aside, so that the next snapshot of its content stores it again
// instead of pointing at the damage.
TEST_F(MaintenanceTest, VerifyMovesCorruptedObjectsAsideAndTheNextSnapshotStoresThemAgain) {
    MakeTwoSnapshots();
    // Both snapshots use this object, so the damage affects both of them.
    const CString object = ObjectOf(EntryOf(newer, L"shared.txt"));
    ASSERT_TRUE(WriteBytes(object, "sharex"));  // same size: only the hash tells

    const VerifyResult found = Verify();
    EXPECT_EQ(std::vector<CString>{object}, found.corruptedObjects);
    EXPECT_EQ(std::vector<CString>{object + L".corrupt"}, found.movedAsideObjects);
    EXPECT_FALSE(PathExists(object));
    EXPECT_EQ("sharex", ReadBytesOr(object + L".corrupt"));

    // Nothing changed in the source, so no snapshot is written, but the content is back.
    const SnapshotCreateResult again = Snapshot();
    // The source still matches the last snapshot, so none is added. The missing object is noticed
    // and restored all the same, with a warning that names the file it came from.
    EXPECT_TRUE(again.unchanged);
    EXPECT_EQ("shared", ReadBytesOr(object));
    EXPECT_EQ(std::vector<CString>{L"The stored object '" + object + L"' was missing; it was stored again from '" +
                                   Src(L"shared.txt") + L"'."},
              again.warnings);

    const VerifyResult after = Verify();
    // The ".corrupt" file is neither a problem nor an object to check, so a second run does not
    // move it again.
    EXPECT_FALSE(after.HasProblems());
    EXPECT_TRUE(after.movedAsideObjects.empty());
    EXPECT_EQ("sharex", ReadBytesOr(object + L".corrupt"));  // kept for inspection, by verify and by compact
    CompactResult compacted;
    CString error;
    ASSERT_TRUE(plan.CompactRepository(compacted, error)) << error.GetString();
    // No snapshot refers to this name, yet it is not treated as an unused object.
    EXPECT_TRUE(PathExists(object + L".corrupt"));
}

// Interrupted writes leave snapshot folders without a manifest and temporary object and summary
// cache files: no damage, listed quietly by verify and removed by compaction. The summary cache
// itself is neither.
TEST_F(MaintenanceTest, LeftoversOfInterruptedWritesAreListedAndCompactedAway) {
    MakeTwoSnapshots();
    const CString empty = L"2024-05-03T10-00-00.000Z";
    const CString halfWritten = L"2024-05-04T10-00-00.000Z";
    MakeFolders(SnapshotsFolder() + L"\\" + empty);
    ASSERT_TRUE(WriteBytes(SnapshotsFolder() + L"\\" + halfWritten + L"\\manifest.json.tmp", "{\"entries\": [{"));
    const CString staged = DataFolder() + L"\\staging\\77-88.tmp";
    const CString oldTemporary = ObjectOf(EntryOf(older, L"first.txt")) + L".tmp";
    ASSERT_TRUE(WriteBytes(staged, "half"));
    ASSERT_TRUE(WriteBytes(oldTemporary, "half"));
    ASSERT_TRUE(SetFileAttributesW(oldTemporary.GetString(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(2u, List().size());  // writes the summary cache
    const CString cache = GetSnapshotSummaryCachePath(DataFolder());
    ASSERT_TRUE(WriteBytes(cache + L".tmp", "{\"form"));

    const VerifyResult verified = Verify();
    EXPECT_FALSE(verified.HasProblems());
    EXPECT_EQ((std::vector<CString>{empty, halfWritten}), verified.leftoverSnapshotFolders);
    std::vector<CString> temporaries = verified.leftoverTemporaryFiles;
    std::sort(temporaries.begin(), temporaries.end());
    // Sorted: objects, the cache's, then staging.
    EXPECT_EQ((std::vector<CString>{oldTemporary, cache + L".tmp", staged}), temporaries);
    EXPECT_TRUE(PathExists(cache));

    CompactResult result;
    CString error;
    ASSERT_TRUE(plan.CompactRepository(result, error)) << error.GetString();
    EXPECT_EQ(0, result.deletedObjects);
    EXPECT_EQ((std::vector<CString>{empty, halfWritten}), result.removedSnapshotFolders);
    EXPECT_EQ(3u, result.removedTemporaryFiles.size());
    EXPECT_FALSE(PathExists(cache + L".tmp"));
    EXPECT_TRUE(PathExists(cache));
    EXPECT_FALSE(PathExists(SnapshotsFolder() + L"\\" + empty));
    EXPECT_FALSE(PathExists(SnapshotsFolder() + L"\\" + halfWritten));
    EXPECT_FALSE(PathExists(staged));
    EXPECT_FALSE(PathExists(oldTemporary));
    EXPECT_EQ((std::vector<CString>{newer, older}), [&] {
        std::vector<CString> ids;
        for (const SnapshotSummary& summary : List()) ids.push_back(summary.id);
        return ids;
    }());
    const VerifyResult after = Verify();
    EXPECT_TRUE(after.leftoverSnapshotFolders.empty());
    EXPECT_TRUE(after.leftoverTemporaryFiles.empty());
    EXPECT_FALSE(after.HasProblems());
}

}  // namespace
