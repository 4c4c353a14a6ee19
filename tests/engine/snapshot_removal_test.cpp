/*
 * Tests the removal of snapshots and the union of several into a new one. Removal is checked on
 * disk, including a missing folder, an id that is a path, and a manifest that another handle keeps
 * open. The union tests build or take source snapshots, combine them and read the new manifest
 * back, where the order of the given ids decides which version of an item wins. Stored objects are
 * shared between snapshots, so neither operation is expected to delete any.
 */
#include "tests/engine/RepoFixture.h"

#include "engine/SnapshotRemoval.h"

namespace {

using SnapshotRemovalTest = RepoFixture;

TEST_F(SnapshotRemovalTest, DeleteRemovesTheFolderOnce) {
    Write(L"a.txt", "a");
    const CString id = SnapshotAt(L"2024-05-01T10-00-00.000Z");
    const CString folder = SnapshotsFolder() + L"\\" + id;
    // A leftover temporary file must go with the folder, because a directory can be removed only
    // when it is empty.
    ASSERT_TRUE(WriteBytes(folder + L"\\manifest.json.tmp", "left over"));

    CString error;
    ASSERT_TRUE(DeleteSnapshot(plan, id, error)) << error.GetString();
    EXPECT_FALSE(PathExists(folder));
    EXPECT_FALSE(ObjectNames().empty());  // objects stay until a compaction

    // Deleting the same id again is an error that names the folder, not a silent success.
    EXPECT_FALSE(DeleteSnapshot(plan, id, error));
    EXPECT_EQ(FormatString(L"Snapshot folder '%s' was not found.", folder.GetString()), error);
    EXPECT_FALSE(DeleteSnapshot(plan, L"", error));
    EXPECT_EQ(CString(L"No snapshot is selected."), error);

    // An id that is a path never reaches outside the snapshots folder.
    MakeFolders(DataFolder() + L"\\victim");
    ASSERT_TRUE(WriteBytes(DataFolder() + L"\\victim\\keep.txt", "keep"));
    EXPECT_FALSE(DeleteSnapshot(plan, L"..\\victim", error));
    EXPECT_EQ("keep", ReadBytesOr(DataFolder() + L"\\victim\\keep.txt"));

    // A sub-folder inside a snapshot folder makes the folder removal fail after the files went.
    Write(L"b.txt", "b");
    const CString other = SnapshotAt(L"2024-05-02T10-00-00.000Z");
    MakeFolders(SnapshotsFolder() + L"\\" + other + L"\\extra");
    EXPECT_FALSE(DeleteSnapshot(plan, other, error));
    EXPECT_EQ(0, error.Find(L"Failed to remove snapshot folder '")) << ToUtf8(error);
}

TEST_F(SnapshotRemovalTest, AReaderHoldingTheManifestForAMomentDoesNotFailTheRemoval) {
    Write(L"a.txt", "a");
    const CString id = SnapshotAt(L"2024-05-01T10-00-00.000Z");
    const CString manifest = SnapshotsFolder() + L"\\" + id + L"\\manifest.json";
    // Opened as the manifest readers open it: others may read and write, not delete.
    const auto hold = [&manifest] {
        return CreateFileW(manifest, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    };

    // Held throughout: the removal fails on the manifest and the snapshot stays whole.
    HANDLE held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    CString error;
    EXPECT_FALSE(DeleteSnapshot(plan, id, error));
    // Error 32 is the Windows sharing violation. The number is part of the message, so the failure
    // can be told from a missing file or denied access.
    EXPECT_EQ(0, error.Find(L"Failed to delete '" + manifest + L"' (error 32)")) << ToUtf8(error);
    CloseHandle(held);
    EXPECT_EQ(1u, List().size());

    // Let go while the removal runs: it waits for the reader and succeeds.
    held = hold();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The lambda captures nothing, so it converts to a thread function, and the file handle
    // travels as the thread's parameter. From here on the thread owns that handle and closes it
    // after 100 ms, so the test must not close it too.
    HANDLE releaser = CreateThread(
        nullptr, 0, [](void* handle) -> DWORD {
            Sleep(100);
            CloseHandle(static_cast<HANDLE>(handle));
            return 0;
        },
        held, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    // The removal has to keep trying for longer than the 100 ms during which the manifest is held.
    EXPECT_TRUE(DeleteSnapshot(plan, id, error)) << ToUtf8(error);
    // Waits for the thread to end before its own handle is closed, so it cannot run on into the
    // next test.
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    EXPECT_FALSE(PathExists(SnapshotsFolder() + L"\\" + id));
}

TEST_F(SnapshotRemovalTest, CombineTakesEachItemFromTheFirstSourceThatHoldsIt) {
    // The older snapshot holds "x" as a file and "gone.txt"; the newer holds "x" as a folder,
    // a changed "keep.txt", and no "gone.txt".
    WriteManifest(L"2024-05-01T10-00-00.000Z", "schedule", "", 0,
                  {FileEntry("keep.txt", std::string(64, 'a'), 1), FileEntry("gone.txt", std::string(64, 'b'), 2),
                   FileEntry("x", std::string(64, 'c'), 3)});
    WriteManifest(L"2024-05-02T10-00-00.000Z", "manual", "", 0,
                  {FolderEntry("x"), FileEntry("keep.txt", std::string(64, 'd'), 4, "2024-05-02T09:00:00Z"),
                   FileEntry("x\\in.txt", std::string(64, 'e'), 5)});
    plan.includePatterns = L"*.txt";
    plan.excludePatterns = L"*.log";

    CString newId, error;
    // The newer id comes first, so "keep.txt" is taken from it with hash "d" and size 4.
    // "gone.txt" exists in the older snapshot alone and is taken from there.
    ASSERT_TRUE(CombineSnapshots(plan, {L"2024-05-02T10-00-00.000Z", L"2024-05-01T10-00-00.000Z"}, L"  both  ", newId,
                                 error))
        << error.GetString();
    const nlohmann::json manifest = Manifest(newId);
    ASSERT_TRUE(manifest.is_object());
    EXPECT_EQ(ToUtf8(newId), manifest["snapshotId"]);
    // The label is stored with its blanks, unlike the label of an ordinary snapshot, which is
    // trimmed.
    EXPECT_EQ("  both  ", manifest["label"]);
    EXPECT_EQ("union", manifest["kind"]);
    EXPECT_EQ("user", manifest["origin"]);
    EXPECT_EQ("union", manifest["originDetails"]["source"]);
    EXPECT_EQ("*.txt", manifest["includePatterns"]);
    // The union describes no change to the source, so its change counters are all 0, while files
    // and directories count the merged entries: 4 and 1.
    EXPECT_EQ((nlohmann::json{{"changed", 0}, {"deleted", 0}, {"directories", 1}, {"files", 4},
                              {"modified", 0}, {"new", 0}, {"storedObjects", 0}}),
              manifest["summary"]);
    EXPECT_EQ("root-01", manifest["roots"][0]["rootId"]);

    std::vector<std::string> lines;
    for (const auto& entry : manifest["entries"]) {
        EXPECT_EQ("unchanged", entry["status"]);
        // Each line holds path, type, short hash and size. Eight characters of the hash cover
        // "sha256:" and the first digit, which is enough to tell which source an item came from.
        lines.push_back(entry["relativePath"].get<std::string>() + " " + entry["type"].get<std::string>() + " " +
                        entry.value("hash", std::string("-")).substr(0, 8) + " " +
                        std::to_string(entry["size"].get<int64_t>()));
    }
    // "x" appears twice because an item is identified by its type as well as its path. The entries
    // are ordered by path, with the directory ahead of the file of the same name.
    EXPECT_EQ((std::vector<std::string>{"gone.txt file sha256:b 2", "keep.txt file sha256:d 4",
                                        "x directory - 0", "x file sha256:c 3", "x\\in.txt file sha256:e 5"}),
              lines);
    // Index 1 is "keep.txt", whose time must come from the same source as its hash and size.
    EXPECT_EQ("2024-05-02T09:00:00Z", manifest["entries"][1]["lastWriteUtc"]);
    EXPECT_EQ(KeysOf(manifest["entries"][1]),
              (std::vector<std::string>{"hash", "lastWriteUtc", "relativePath", "rootId", "size", "status", "type"}));
}

TEST_F(SnapshotRemovalTest, CombineOfOneSourceAndItsFailures) {
    Write(L"a.txt", "a");
    const CString id = SnapshotAt(L"2024-05-01T10-00-00.000Z");
    CString newId, error;
    ASSERT_TRUE(CombineSnapshots(plan, {id}, L"", newId, error)) << error.GetString();
    // Even a single source gives a separate snapshot with its own id, and the original stays
    // listed.
    EXPECT_NE(id, newId);
    const std::vector<SnapshotSummary> list = List();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(CString(L"union"), list[0].source);
    EXPECT_EQ(0, list[0].changed);
    EXPECT_EQ(1, list[0].files);
    ASSERT_EQ(1u, Entries(newId).size());
    // The copy refers to the same content hash, so both snapshots depend on one stored object.
    EXPECT_EQ(Entries(id)[0].hash, Entries(newId)[0].hash);

    EXPECT_FALSE(CombineSnapshots(plan, {}, L"", newId, error));
    EXPECT_EQ(CString(L"No source snapshots specified for union."), error);
    // One unreadable source fails the whole union, although the first source is good. The message
    // wraps the reader's own error and names the source.
    EXPECT_FALSE(CombineSnapshots(plan, {id, L"2000-01-01T00-00-00.000Z"}, L"", newId, error));
    EXPECT_EQ(FormatString(L"Failed to read source snapshot '2000-01-01T00-00-00.000Z': Failed to parse snapshot "
                           L"manifest '%s'.",
                           GetManifestPath(plan, L"2000-01-01T00-00-00.000Z").GetString()),
              error);
    // The count is still 2, so the failed attempts left no partial snapshot behind.
    EXPECT_EQ(2u, List().size());
}

}  // namespace
