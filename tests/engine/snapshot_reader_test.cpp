/*
 * Writes hand-made manifests straight into the snapshots folder and checks what listing, entry
 * reading and relabelling make of them, including cut-off, mistyped and damaged ones. Warnings
 * travel through the global EngineWarningHook into g_warnings, so a test sets the hook before the
 * call it watches and TearDown resets both. The line drawn throughout is between a manifest that
 * cannot be parsed, which is skipped or refused as a whole, and one with a bad element, which
 * loses just that element. A last test, without the fixture, covers how ids are shown in local
 * time.
 */
#include "tests/engine/SnapshotFixture.h"
#include "engine/ManifestFile.h"
#include "engine/WindowsError.h"

namespace {

// Lies at namespace scope because the hook is a free function with no object to collect into. It
// keeps growing until it is cleared, so tests that count warnings in several rounds empty it
// themselves.
std::vector<CString> g_warnings;
void CollectWarning(const CString& text) { g_warnings.push_back(text); }

class SnapshotReaderTest : public SnapshotFixture {
protected:
    // A failed ASSERT in here ends this helper but not the calling test, which goes on to its own
    // checks.
    void WriteManifest(const wchar_t* folder, const std::string& json) const {
        ASSERT_TRUE(WriteBytes(DataFolder() + L"\\snapshots\\" + folder + L"\\manifest.json", json));
    }
    // The hook is global and outlives a test; left set, it would go on collecting for the tests
    // that run later in the same process.
    void TearDown() override {
        EngineWarningHook = nullptr;
        g_warnings.clear();
    }
};

TEST_F(SnapshotReaderTest, ListsNewestFirstAndSkipsBrokenOnes) {
    // The folders are written out of date order, so the newest-first result has to come from
    // sorting. This one also starts with a byte order mark, which the reader must pass over.
    WriteManifest(L"2025-01-02T03-04-05.000Z",
                  "\xEF\xBB\xBF{\"label\": \"Early\", \"summary\": {\"files\": 3, \"directories\": 1}, \"entries\": []}");
    WriteManifest(L"2025-01-10T00-00-00.000Z",
                  "{\"label\": \"2025-01-10T00-00-00.000Z\", \"files\": 7, \"summary\": {\"files\": 2.5},"
                  " \"origin\": \"ai\", \"snapshotId\": \"2025-01-10T00-00-00.000Z\", \"entries\": []}");
    WriteManifest(L"2025-01-05T00-00-00.000Z",
                  "{\"label\": 5, \"origin\": \"automatic\", \"originDetails\": {\"source\": \"schedule\"},"
                  " \"summary\": {\"files\": 4, \"new\": 1, \"modified\": 2, \"deleted\": 3, \"changed\": 6,"
                  " \"storedObjects\": 9, \"directories\": 0}, \"files\": 100, \"entries\": []}");
    WriteManifest(L"2025-01-20T00-00-00.000Z", "{\"entries\": [");  // cut off
    ASSERT_TRUE(WriteBytes(DataFolder() + L"\\snapshots\\notes.txt", "a file is ignored"));
    // Leftovers of an interrupted write were never snapshots: passed over without a word.
    MakeFolders(DataFolder() + L"\\snapshots\\2025-01-21T00-00-00.000Z");
    ASSERT_TRUE(WriteBytes(DataFolder() + L"\\snapshots\\2025-01-22T00-00-00.000Z\\manifest.json.tmp", "{\"entr"));
    EngineWarningHook = CollectWarning;

    // Starts at -1 so that the check also shows the listing has set it.
    int skipped = -1;
    const std::vector<SnapshotSummary> list = List(&skipped);
    // Just the cut-off manifest counts as skipped. The text file, the empty folder and the folder
    // holding a lone .tmp file add neither to the count nor to the warnings.
    EXPECT_EQ(1, skipped);
    EXPECT_EQ(std::vector<CString>{L"Skipping snapshot '2025-01-20T00-00-00.000Z': Failed to parse snapshot manifest '" +
                                   GetManifestPath(plan, L"2025-01-20T00-00-00.000Z") + L"'."},
              g_warnings);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(CString(L"2025-01-10T00-00-00.000Z"), list[0].id);
    EXPECT_EQ(CString(L"2025-01-05T00-00-00.000Z"), list[1].id);
    EXPECT_EQ(CString(L"2025-01-02T03-04-05.000Z"), list[2].id);

    EXPECT_EQ(CString(), list[0].label);   // equal to the id
    EXPECT_EQ(7, list[0].files);           // a fraction is no count: the top-level value is used
    EXPECT_EQ(CString(), list[0].origin);  // no "originDetails": origin and source stay empty
    EXPECT_EQ(CString(), list[1].label);   // not a string
    EXPECT_EQ(CString(L"automatic"), list[1].origin);
    EXPECT_EQ(CString(L"schedule"), list[1].source);
    // "summary" wins over the top-level member: 4 is taken, not 100.
    EXPECT_EQ(4, list[1].files);
    EXPECT_EQ(1, list[1].newFiles);
    EXPECT_EQ(2, list[1].modifiedFiles);
    EXPECT_EQ(3, list[1].deletedFiles);
    EXPECT_EQ(6, list[1].changed);
    EXPECT_EQ(9, list[1].storedObjects);
    EXPECT_EQ(CString(L"Early"), list[2].label);
    EXPECT_EQ(CString(L"3 files, 1 dirs"), list[2].countsText);
}

TEST_F(SnapshotReaderTest, IdIsTheFolderName) {
    // Two folders claim one id: each is still listed, opened and relabelled under its own name.
    const std::string body = "{\"snapshotId\": \"2025-01-01T00-00-00.000Z\", \"entries\": []}";
    WriteManifest(L"2025-01-01T00-00-00.000Z", body);
    WriteManifest(L"2025-02-01T00-00-00.000Z", body);
    const std::vector<SnapshotSummary> list = List();
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(CString(L"2025-02-01T00-00-00.000Z"), list[0].id);
    EXPECT_EQ(CString(L"2025-01-01T00-00-00.000Z"), list[1].id);
    CString error;
    // The id passed on is the folder name from the list. Had the "snapshotId" inside the manifest
    // been used, the January folder would have received the label.
    ASSERT_TRUE(SetSnapshotLabel(plan, list[0].id, L"Feb", error)) << error.GetString();
    EXPECT_EQ(CString(L"Feb"), List()[0].label);
    EXPECT_EQ(CString(), List()[1].label);
}

TEST_F(SnapshotReaderTest, ListingFailuresAreNotAnEmptyList) {
    // Begins with one element, so the empty list below proves that the call clears what it was
    // given.
    std::vector<SnapshotSummary> list(1);
    CString error;
    EXPECT_TRUE(ListSnapshots(plan, list, error));  // no "snapshots" folder yet: no snapshots
    EXPECT_TRUE(list.empty());

    // Something that cannot be enumerated where the folder should be.
    ASSERT_TRUE(WriteBytes(DataFolder() + L"\\snapshots", "not a folder"));
    EXPECT_FALSE(ListSnapshots(plan, list, error));
    // Find returning 0 means the message starts with this text; the error number and the system's
    // wording after it are left open.
    EXPECT_EQ(0, error.Find(L"Failed to list the snapshots in '" + DataFolder() + L"\\snapshots' (error "))
        << error.GetString();

    // A snapshot must not take a broken listing for a first snapshot.
    Write(L"a.txt", "a");
    SnapshotCreateResult result;
    // If the failed listing passed for "no snapshots", this call would write a new baseline. It
    // has to fail with the listing's error instead.
    EXPECT_FALSE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error));
    EXPECT_EQ(0, error.Find(L"Failed to list the snapshots in '"));
    bool hasChanges = true;
    EXPECT_FALSE(plan.CheckForChanges(hasChanges, error));
}

TEST_F(SnapshotReaderTest, ReadsEntries) {
    // Upper-case hex digits are valid in a hash and come back exactly as written, as the
    // comparison below shows.
    const std::string hash = "sha256:" + std::string(64, 'C');
    // An id need not be a time: any folder name under snapshots can be opened. The unknown member
    // "extra", with its nested values, is passed over.
    WriteManifest(L"s1",
                  "{\"entries\": ["
                  "{\"rootId\": \"root-01\", \"relativePath\": \"a.txt\", \"type\": \"file\", \"status\": \"new\","
                  " \"hash\": \"" + hash + "\", \"lastWriteUtc\": \"2024-01-01T00:00:00Z\", \"size\": 12, \"extra\": [1, {}]},"
                  "{\"rootId\": \"root-01\", \"relativePath\": \"\", \"type\": \"directory\", \"size\": 1.5,"
                  " \"status\": 3}"
                  "]}");
    WriteManifest(L"s2", "{\"entries\": {}}");
    std::vector<SnapshotEntry> entries;
    CString error;
    ASSERT_TRUE(ReadSnapshotEntries(plan, L"s1", entries, error)) << error.GetString();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(CString(L"a.txt"), entries[0].relativePath);
    EXPECT_EQ(FromUtf8(hash), entries[0].hash);
    EXPECT_EQ(CString(L"2024-01-01T00:00:00Z"), entries[0].lastWriteUtc);
    EXPECT_EQ(12, entries[0].size);
    // An empty path is a valid path as long as the member is there and is a string.
    EXPECT_EQ(CString(), entries[1].relativePath);
    // Wrong types in members that do not identify the item fall back to defaults: the size 1.5
    // becomes 0 and the status 3 becomes empty, and the entry is kept.
    EXPECT_EQ(0, entries[1].size);
    EXPECT_EQ(CString(), entries[1].status);

    EXPECT_FALSE(ReadSnapshotEntries(plan, L"s2", entries, error));
    EXPECT_EQ(CString(L"Snapshot manifest is missing an entries array."), error);
    // A missing snapshot gives the same message as one that cannot be parsed.
    EXPECT_FALSE(ReadSnapshotEntries(plan, L"missing", entries, error));
    EXPECT_EQ(L"Failed to parse snapshot manifest '" + GetManifestPath(plan, L"missing") + L"'.", error);
    EXPECT_FALSE(ReadSnapshotEntries(plan, L"..\\..", entries, error));  // ids never leave the snapshots folder
    // An empty id is no error here; it succeeds with no entries, unlike SetSnapshotLabel, which
    // refuses one.
    EXPECT_TRUE(ReadSnapshotEntries(plan, L"", entries, error));
    EXPECT_TRUE(entries.empty());
}

// An element without what names the item and its content is left out, with a warning, and only it:
// the snapshot stays listed and its other entries are read.
TEST_F(SnapshotReaderTest, ADamagedEntryIsLeftOutAndTheOthersAreRead) {
    const std::string hex(64, 'a');
    const std::string hash = "\"hash\": \"sha256:" + hex + "\"";
    const std::string good = "{\"rootId\": \"root-01\", \"relativePath\": \"a.txt\", \"type\": \"file\", " + hash + "}";
    const std::string folder = "{\"rootId\": \"root-01\", \"relativePath\": \"d\", \"type\": \"directory\"}";
    struct Case {
        const char* bad;
        // Positions count from 1. The bad element stands between the good file and the folder,
        // hence "entry 2" in each row.
        const wchar_t* description;
        // Kept when it is well formed, whatever else is wrong: the "link" element keeps its 64
        // digits, while "sha256:BBBB" is too short and is reported as empty.
        const wchar_t* hash;  // the hash kept from the damaged element
    } cases[] = {
        {"{\"type\": \"file\"}", L"entry 2 has no valid \"rootId\"", L""},
        {"{\"rootId\": \"\", \"relativePath\": \"x\", \"type\": \"file\"}", L"entry 2 has no valid \"rootId\"", L""},
        {"{\"rootId\": \"root-01\", \"type\": \"directory\"}", L"entry 2 has no valid \"relativePath\"", L""},
        {"{\"rootId\": \"root-01\", \"relativePath\": 5, \"type\": \"directory\"}", L"entry 2 has no valid \"relativePath\"",
         L""},
        {"{\"rootId\": \"root-01\", \"relativePath\": \"x\", \"hash\": \"sha256:BBBB\"}", L"entry 2 has no valid \"type\"", L""},
        {"{\"rootId\": \"root-01\", \"relativePath\": \"x\", \"type\": \"link\", \"hash\": \"sha256:" "cccccccccccccccc"
         "cccccccccccccccccccccccccccccccccccccccccccccccc\"}",
         L"entry 2 has no valid \"type\"", L"sha256:cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc"},
        {"{\"rootId\": \"root-01\", \"relativePath\": \"x\", \"type\": \"file\"}", L"entry 2 has no valid \"hash\"", L""},
        {"{\"rootId\": \"root-01\", \"relativePath\": \"x\", \"type\": \"file\", \"hash\": \"sha256:00\"}",
         L"entry 2 has no valid \"hash\"", L""},
        {"7", L"entry 2 is not an object", L""},
        {"[[{\"rootId\": \"root-01\"}]]", L"entry 2 is not an object", L""},
    };
    const CString id = L"2030-01-01T00-00-00.000Z";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        WriteManifest(id, "{\"entries\": [" + good + ", " + c.bad + ", " + folder + "]}");
        std::vector<SnapshotEntry> entries;
        std::vector<ManifestDamage> damaged;
        CString error;
        // This overload hands the damaged elements to the caller; the good ones before and after
        // keep their order in entries.
        ASSERT_TRUE(ReadSnapshotEntries(plan, id, entries, &damaged, error)) << error.GetString();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(CString(L"a.txt"), entries[0].relativePath);
        EXPECT_EQ(CString(L"d"), entries[1].relativePath);
        ASSERT_EQ(1u, damaged.size());
        EXPECT_EQ(CString(c.description), DescribeManifestDamage(damaged[0]));
        EXPECT_EQ(CString(c.hash), damaged[0].hash);

        // Without a list for them, the damaged elements are told through the warning hook.
        EngineWarningHook = CollectWarning;
        g_warnings.clear();
        ASSERT_TRUE(ReadSnapshotEntries(plan, id, entries, error));
        EXPECT_EQ(2u, entries.size());
        // The whole list is compared, so a second warning for the same element would fail as well.
        EXPECT_EQ(std::vector<CString>{FormatString(L"Skipping a damaged entry of snapshot '%s': %s.", id.GetString(),
                                                    c.description)},
                  g_warnings);
        EngineWarningHook = nullptr;

        int skipped = -1;
        ASSERT_EQ(1u, List(&skipped).size());
        // Damage inside "entries" does not make the manifest unreadable, so the listing skips
        // nothing.
        EXPECT_EQ(0, skipped);
    }

    // Several damaged elements: one warning that counts them and names the first.
    WriteManifest(id, "{\"entries\": [1, " + good + ", 2, 3]}");
    EngineWarningHook = CollectWarning;
    // Drops the warning left by the last round of the loop.
    g_warnings.clear();
    std::vector<SnapshotEntry> entries;
    CString error;
    ASSERT_TRUE(ReadSnapshotEntries(plan, id, entries, error));
    EXPECT_EQ(1u, entries.size());
    // The numbers stand at positions 1, 3 and 4 with the good entry at 2, which makes 3 damaged
    // entries, the first of them entry 1.
    EXPECT_EQ(std::vector<CString>{FormatString(
                  L"Skipping 3 damaged entries of snapshot '%s'; the first: entry 1 is not an object.", id.GetString())},
              g_warnings);
}

TEST_F(SnapshotReaderTest, LabelRewrite) {
    WriteManifest(L"s1", "\xEF\xBB\xBF{\"zeta\": [1, 2], \"label\": \"old\", \"alpha\": {\"b\": true, \"a\": \"x\"}}");
    CString error;
    ASSERT_TRUE(SetSnapshotLabel(plan, L"s1", L"Neu \u00e9", error)) << error.GetString();
    // Relabelling writes the whole document anew: the byte order mark is gone, keys are sorted at
    // each level and indented by two spaces, array order is kept, and the label is stored as
    // UTF-8.
    EXPECT_EQ(
        "{\n  \"alpha\": {\n    \"a\": \"x\",\n    \"b\": true\n  },\n  \"label\": \"Neu \xC3\xA9\",\n"
        "  \"zeta\": [\n    1,\n    2\n  ]\n}",
        ReadBytesOr(GetManifestPath(plan, L"s1")));
    EXPECT_FALSE(PathExists(GetManifestPath(plan, L"s1") + L".tmp"));

    // The %s in each message is filled with the manifest's path. The "deep" row nests 50000
    // arrays, which has to end in an ordinary parse error and not exhaust the stack.
    struct Case {
        const wchar_t* id;
        std::string bytes;
        const wchar_t* message;
    } failures[] = {
        {L"empty", "", L"Snapshot manifest '%s' is empty (0 bytes). Refusing to rename - investigate and restore the file before retrying."},
        {L"broken", "{\"label\": ", L"Failed to parse snapshot manifest '%s'."},
        {L"array", "[1]", L"Snapshot manifest '%s' is not a JSON object."},
        {L"deep", "{\"label\": \"a\", \"x\": " + std::string(50000, '[') + std::string(50000, ']') + "}",
         L"Failed to parse snapshot manifest '%s'."},
    };
    for (const Case& c : failures) {
        WriteManifest(c.id, c.bytes);
        EXPECT_FALSE(SetSnapshotLabel(plan, c.id, L"x", error));
        EXPECT_EQ(FormatString(c.message, GetManifestPath(plan, c.id).GetString()), error);
        // A refused rename must leave the file byte for byte as it was, even when it is empty or
        // broken.
        EXPECT_EQ(c.bytes, ReadBytesOr(GetManifestPath(plan, c.id)));
    }
    EXPECT_FALSE(SetSnapshotLabel(plan, L"", L"x", error));
    EXPECT_EQ(CString(L"No snapshot is selected."), error);
    EXPECT_FALSE(SetSnapshotLabel(plan, L"missing", L"x", error));
    // The code is "path not found" rather than "file not found" because the snapshot's folder is
    // missing too, not just its manifest.
    EXPECT_EQ(WithWindowsErrorText(L"Failed to open snapshot manifest '" + GetManifestPath(plan, L"missing") + L"'.",
                                   ERROR_PATH_NOT_FOUND),
              error);
}

// The local time of an id, in the zone the run pins: the test script pins UTC, and
// tests/e2e/snapshot_id_local_time.sh runs this test again with TZ=Europe/Berlin.
TEST(SnapshotIdDisplay, LocalTimeUnderPinnedZone) {
    // Text that is not a complete id is returned unchanged: a plain word, an "X" where the "T"
    // belongs, or a time that stops at the minutes.
    EXPECT_EQ(CString(L"manual"), FormatSnapshotId(L"manual"));
    EXPECT_EQ(CString(L"2025-01-31X22-05-09.123Z"), FormatSnapshotId(L"2025-01-31X22-05-09.123Z"));
    EXPECT_EQ(CString(L"2025-01-31T22-05"), FormatSnapshotId(L"2025-01-31T22-05"));
    // A label takes precedence; without one the formatted id is shown.
    EXPECT_EQ(CString(L"Mine"), GetSnapshotDisplayName(L"Mine", L"2025-01-31T22-05-09.123Z"));
    EXPECT_EQ(FormatSnapshotId(L"2025-01-31T22-05-09.123Z"), GetSnapshotDisplayName(L"", L"2025-01-31T22-05-09.123Z"));

    wchar_t zone[64] = {};
    // When TZ is not set the buffer stays empty, matches neither zone and leads to the skip below.
    GetEnvironmentVariableW(L"TZ", zone, 64);
    if (CString(zone) == L"Europe/Berlin") {
        // Berlin is one hour ahead of UTC in January and two in July, so 22:05 becomes 23:05 and
        // 00:30 becomes 02:30. The offset must be that of the id's own date, not of the day the
        // test runs.
        EXPECT_EQ(CString(L"2025-01-31 23:05 (UTC 22:05)"), FormatSnapshotId(L"2025-01-31T22-05-09.123Z"));
        EXPECT_EQ(CString(L"2025-07-01 02:30 (UTC 00:30)"), FormatSnapshotId(L"2025-07-01T00-30-00.000Z"));
    } else if (CString(zone) == L"UTC") {
        EXPECT_EQ(CString(L"2025-01-31 22:05 (UTC 22:05)"), FormatSnapshotId(L"2025-01-31T22-05-09.123Z"));
    } else {
        GTEST_SKIP() << "needs TZ=UTC or TZ=Europe/Berlin";
    }
}

}  // namespace
