/*
 * Takes snapshots of a small source tree and compares three views of the outcome: the returned
 * result, the manifest JSON on disk and the stored objects. A typical test writes files through
 * the fixture, calls Snapshot(), then changes the tree or damages the repository and calls
 * Snapshot() again, so the later call is judged by what the earlier one left behind. The plan and
 * its data folder are the state these steps share. Ids are made from the UTC time down to the
 * millisecond, which is why some tests sleep or pin the clock between steps. The last test needs
 * no repository and checks the time parser alone.
 */
#include "tests/engine/SnapshotFixture.h"

#include <stdexcept>

#include "engine/ManifestFile.h"
#include "engine/Scanner.h"

namespace {

class SnapshotCreateTest : public SnapshotFixture {
protected:
    // Reads the disk directly instead of asking List(), so a folder left without a manifest shows
    // up here too. Nothing filters by attribute: a plain file in the snapshots folder would be
    // returned as well.
    std::vector<CString> SnapshotFolders() const {
        std::vector<CString> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(DataFolder() + L"\\snapshots\\*", &data);
        // A missing snapshots folder gives the same empty result as an empty one; a test that
        // cares about the difference has to check the folder itself.
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const CString name(data.cFileName);
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        // The order of enumeration belongs to the file system. Sorted, the fixed-width ids also
        // stand in order of time.
        std::sort(names.begin(), names.end());
        return names;
    }

    // "relativePath=status" of every entry, in manifest order.
    std::vector<std::string> Statuses(const CString& snapshotId) const {
        std::vector<std::string> lines;
        // The manifest is kept in a local because the loop below holds references into it; looping
        // over a member of the temporary would leave them dangling.
        const nlohmann::json manifest = Manifest(snapshotId);
        for (const auto& entry : manifest["entries"])
            lines.push_back(entry["relativePath"].get<std::string>() + "=" + entry["status"].get<std::string>());
        return lines;
    }
};

TEST_F(SnapshotCreateTest, FirstSnapshotManifestFormat) {
    Write(L"a.txt", "abc");
    MakeFolders(Src(L"docs"));
    ASSERT_TRUE(SetLastWriteUtc(Src(L"a.txt"), L"2024-05-06T07:08:09Z"));
    // A last-write time with a fraction of a second is written without it.
    Write(L"docs\\b.md", "");
    {
        // The third field is the day of the week, which SystemTimeToFileTime ignores, so this
        // reads 2024-05-06 07:08:09.654.
        SYSTEMTIME st{2024, 5, 0, 6, 7, 8, 9, 654};
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        // FILE_WRITE_ATTRIBUTES is all the access SetFileTime needs; the content stays untouched.
        HANDLE h = CreateFileW(Src(L"docs\\b.md"), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        SetFileTime(h, nullptr, nullptr, &ft);
        CloseHandle(h);
    }
    // Patterns are set before SaveDefinition so that the definition file carries them when the
    // snapshot copies it into the repository.
    plan.includePatterns = L"*.*";
    plan.excludePatterns = L"*.tmp";
    SaveDefinition();

    // The blanks around the label are there to be trimmed: the result and the manifest both have
    // to say "First".
    const SnapshotCreateResult result = Snapshot(L"  First  ");
    ASSERT_TRUE(result.created);
    EXPECT_FALSE(result.unchanged);
    EXPECT_EQ(CString(L"First"), result.label);
    EXPECT_EQ(std::vector<CString>{result.snapshotId}, SnapshotFolders());
    // rfind with position 0 is a test for "starts with": byte order mark, two-space indent, and
    // "entries" as the first key because the members are written in sorted order.
    EXPECT_EQ(0u, ReadBytesOr(GetManifestPath(plan, result.snapshotId)).rfind("\xEF\xBB\xBF{\n  \"entries\"", 0));
    // The definition is copied into the repository before the scan.
    EXPECT_EQ(ReadBytesOr(plan.definitionPath), ReadBytesOr(DataFolder() + L"\\definition-backup.zbd.json", "none"));

    const nlohmann::json m = Manifest(result.snapshotId);
    // Comparing the whole list of keys makes a member that is added, dropped or renamed fail here,
    // not just a wrong value.
    EXPECT_EQ((std::vector<std::string>{"entries", "excludePatterns", "includePatterns", "kind", "label", "origin",
                                        "originDetails", "roots", "schemaVersion", "snapshotId", "summary"}),
              KeysOf(m));
    EXPECT_EQ(1, m["schemaVersion"]);
    EXPECT_EQ(ToUtf8(result.snapshotId), m["snapshotId"]);
    EXPECT_EQ("First", m["label"]);
    EXPECT_EQ("user", m["origin"]);
    EXPECT_EQ("baseline", m["kind"]);
    EXPECT_EQ(nlohmann::json({{"source", "manual"}}), m["originDetails"]);
    EXPECT_EQ("*.*", m["includePatterns"]);
    EXPECT_EQ("*.tmp", m["excludePatterns"]);
    // The files a.txt and docs\b.md are the 2 new ones, so changed is 2 + 0 + 0. The folder docs
    // counts under "directories" alone, although its own entry also has the status "new". Two
    // objects are stored because "abc" and the empty content differ.
    EXPECT_EQ(nlohmann::json({{"changed", 2}, {"deleted", 0}, {"directories", 1}, {"files", 2}, {"modified", 0},
                              {"new", 2}, {"storedObjects", 2}}),
              m["summary"]);
    EXPECT_EQ(nlohmann::json::array(
                  {{{"displayName", "Source"}, {"path", ToUtf8(source)}, {"recursive", true}, {"rootId", "root-01"}}}),
              m["roots"]);

    ASSERT_EQ(3u, m["entries"].size());
    // Entries are told apart by type and path, not by index, so this test does not depend on their
    // order.
    for (const auto& entry : m["entries"]) {
        EXPECT_EQ("root-01", entry["rootId"]);
        EXPECT_EQ("new", entry["status"]);
        // A directory has no content, so its entry carries no "hash" member at all and a size of
        // 0.
        if (entry["type"] == "directory") {
            EXPECT_EQ((std::vector<std::string>{"lastWriteUtc", "relativePath", "rootId", "size", "status", "type"}),
                      KeysOf(entry));
            EXPECT_EQ("docs", entry["relativePath"]);
            EXPECT_EQ(0, entry["size"]);
        } else {
            EXPECT_EQ((std::vector<std::string>{"hash", "lastWriteUtc", "relativePath", "rootId", "size", "status",
                                                "type"}),
                      KeysOf(entry));
        }
        if (entry["relativePath"] == "a.txt") {
            EXPECT_EQ("sha256:" + ToUtf8(kSha256Abc), entry["hash"]);
            EXPECT_EQ(3, entry["size"]);
            EXPECT_EQ("2024-05-06T07:08:09Z", entry["lastWriteUtc"]);
        }
        // The time was set to 09.654 seconds; the fraction is cut off, not rounded up to 10.
        if (entry["relativePath"] == "docs\\b.md") {
            EXPECT_EQ("2024-05-06T07:08:09Z", entry["lastWriteUtc"]);
        }
    }
}

TEST_F(SnapshotCreateTest, NothingChangedWritesNothing) {
    Write(L"a.txt", "a");
    Write(L"sub\\b.txt", "b");
    MakeFolders(Src(L"old"));
    const SnapshotCreateResult first = Snapshot(L"Base");
    ASSERT_TRUE(first.created);
    // Moves the clock past the first id, whose finest unit is 1 ms, so equal ids below mean the
    // old snapshot was returned.
    Sleep(5);

    const SnapshotCreateResult second = Snapshot(L"Again");
    // With nothing changed the result describes the existing snapshot: its id and its label
    // "Base". The label "Again" is dropped.
    EXPECT_FALSE(second.created);
    EXPECT_TRUE(second.unchanged);
    EXPECT_EQ(first.snapshotId, second.snapshotId);
    EXPECT_EQ(CString(L"Base"), second.label);
    EXPECT_EQ(0, second.changed);

    // Folders alone are no change.
    MakeFolders(Src(L"newfolder"));
    // One folder of the base snapshot is now gone and one has been added, so both directions are
    // covered by the check below.
    ASSERT_TRUE(RemoveDirectoryW(Src(L"old")));
    EXPECT_TRUE(Snapshot().unchanged);
    EXPECT_EQ(std::vector<CString>{first.snapshotId}, SnapshotFolders());
}

TEST_F(SnapshotCreateTest, ChangesAgainstTheNewestSnapshot) {
    Write(L"a.txt", "a");
    Write(L"keep.txt", "k");
    Write(L"edit.txt", "1");
    const SnapshotCreateResult first = Snapshot();
    ASSERT_TRUE(first.created);
    Sleep(5);

    // A rename that changes only letter case counts as one new and one deleted file.
    RenameCase(L"a.txt", L"A.txt");
    // The new text differs in length as well as content, so the change does not hang on the file's
    // time.
    Write(L"edit.txt", "22");
    MakeFolders(Src(L"later"));
    const SnapshotCreateResult second = Snapshot();
    ASSERT_TRUE(second.created);
    // A.txt is new, edit.txt is modified and the old name a.txt is deleted, which makes 1 + 1 + 1
    // = 3 changes.
    EXPECT_EQ(1, second.newFiles);
    EXPECT_EQ(1, second.modifiedFiles);
    EXPECT_EQ(1, second.deletedFiles);
    EXPECT_EQ(3, second.changed);
    EXPECT_EQ(1, second.storedObjects);  // "a" under its new name is stored already; "22" is new
    std::vector<std::string> statuses = Statuses(second.snapshotId);
    std::sort(statuses.begin(), statuses.end());
    // The deleted a.txt has no entry; it appears in the summary's "deleted" count instead. The
    // folder "later" is "unchanged" although the first snapshot did not have it, since folders are
    // not counted as changes once there is a base.
    EXPECT_EQ((std::vector<std::string>{"A.txt=new", "edit.txt=modified", "keep.txt=unchanged", "later=unchanged"}),
              statuses);

    const nlohmann::json summary = Manifest(second.snapshotId)["summary"];
    EXPECT_EQ(3, summary["changed"]);
    EXPECT_EQ(1, summary["deleted"]);

    const std::vector<SnapshotSummary> listed = List();
    ASSERT_EQ(2u, listed.size());
    // The list runs from newest to oldest, so the second snapshot comes first.
    EXPECT_EQ(second.snapshotId, listed[0].id);
}

TEST_F(SnapshotCreateTest, RenameCountsAsChangedTwo) {
    Write(L"a.txt", "a");
    ASSERT_TRUE(Snapshot().created);
    Sleep(5);
    RenameCase(L"a.txt", L"A.txt");
    const SnapshotCreateResult result = Snapshot();
    EXPECT_TRUE(result.created);
    EXPECT_EQ(2, result.changed);
    // Objects are found by the hash of their content. "a" was stored under the old name, so the
    // new name adds a manifest entry but no object.
    EXPECT_EQ(0, result.storedObjects);
}

TEST_F(SnapshotCreateTest, PinnedSnapshotTime) {
    Write(L"a.txt", "a");
    {
        // Blanks around the value and colons in the time are both accepted. The id has hyphens in
        // place of the colons, which a Windows file name cannot contain.
        ScopedEnvironment pinned(L"TERVANE_SNAPSHOT_TIME_UTC", L" 2025-03-04T05:06:07.089Z ");
        EXPECT_EQ(CString(L"2025-03-04T05-06-07.089Z"), MakeSnapshotId());
        EXPECT_EQ(CString(L"2025-03-04T05-06-07.089Z"), Snapshot().snapshotId);

        // The pinned id is taken: the next snapshot moves on by 1 ms, also past a folder that only exists.
        MakeFolders(DataFolder() + L"\\snapshots\\2025-03-04T05-06-07.090Z");
        // Without new content the call would report "unchanged" and make no id to check.
        Write(L"a.txt", "b");
        const SnapshotCreateResult second = Snapshot();
        // The clock still says .089, which the first snapshot holds; .090 is blocked by the bare
        // folder, so .091 is the first free id.
        EXPECT_EQ(CString(L"2025-03-04T05-06-07.091Z"), second.snapshotId);
        EXPECT_EQ("2025-03-04T05-06-07.091Z", Manifest(second.snapshotId)["snapshotId"]);
    }
    {
        // The id's own form, with hyphens in the time, is accepted as a pinned value too.
        ScopedEnvironment pinned(L"TERVANE_SNAPSHOT_TIME_UTC", L"2024-12-31T23-59-59.999Z");
        EXPECT_EQ(CString(L"2024-12-31T23-59-59.999Z"), MakeSnapshotId());
        CString next;
        // Adding 1 ms to .999 has to carry through seconds, minutes, hours, day and month into the
        // next year.
        ASSERT_TRUE(NextSnapshotId(MakeSnapshotId(), next));
        EXPECT_EQ(CString(L"2025-01-01T00-00-00.000Z"), next);
    }
    // A time without milliseconds, an empty value, blanks and a plain word are each passed over,
    // and the system clock is used.
    for (const wchar_t* ignored : {L"2025-03-04T05:06:07Z", L"", L"   ", L"soon"}) {
        ScopedEnvironment pinned(L"TERVANE_SNAPSHOT_TIME_UTC", ignored);
        SYSTEMTIME now{};
        GetSystemTime(&now);
        const CString id = MakeSnapshotId();
        EXPECT_EQ(FormatString(L"%04u-", static_cast<unsigned>(now.wYear)), id.Left(5)) << ToUtf8(ignored);
        // 10 characters of date, "T", 8 of time, a dot, 3 digits of milliseconds and "Z" make 24.
        EXPECT_EQ(24, id.GetLength());
    }
}

TEST_F(SnapshotCreateTest, OriginsAndTheirStoredNames) {
    // Each origin has two texts: a name for the exact source and a broader category. The last row
    // casts 42, which is none of the named origins used above it, and expects the values of
    // Manual.
    struct Case {
        SnapshotOrigin origin;
        const wchar_t* name;
        const wchar_t* category;
    } cases[] = {
        {SnapshotOrigin::Manual, L"manual", L"user"},          {SnapshotOrigin::Schedule, L"schedule", L"automatic"},
        {SnapshotOrigin::FileChange, L"filechange", L"automatic"}, {SnapshotOrigin::PreRestore, L"pre-restore", L"user"},
        {SnapshotOrigin::PostRestore, L"post-restore", L"user"}, {SnapshotOrigin::Cli, L"cli", L"user"},
        {SnapshotOrigin::Union, L"union", L"user"},            {SnapshotOrigin::Mcp, L"mcp", L"ai"},
        {static_cast<SnapshotOrigin>(42), L"manual", L"user"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CString(c.name), SnapshotOriginName(c.origin));
        EXPECT_EQ(CString(c.category), SnapshotOriginCategory(c.origin));
    }
    Write(L"a.txt", "a");
    const SnapshotCreateResult result = Snapshot(L"   ", SnapshotOrigin::Mcp);
    const nlohmann::json m = Manifest(result.snapshotId);
    // The category goes into "origin" and the name into "originDetails.source"; List() below has
    // to return the same pair.
    EXPECT_EQ("ai", m["origin"]);
    EXPECT_EQ("mcp", m["originDetails"]["source"]);
    EXPECT_EQ("", m["label"]);  // a label of blanks is stored as ""
    const std::vector<SnapshotSummary> listed = List();
    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(CString(L"ai"), listed[0].origin);
    EXPECT_EQ(CString(L"mcp"), listed[0].source);
}

TEST_F(SnapshotCreateTest, FailedManifestSaveRemovesItsFolder) {
    // The save breaks off after the folder was made and the file begun.
    CString id = L"2025-01-02T03-04-05.006Z";
    CString error;
    // The callback throws while the manifest is being written. The exception must not leave the
    // function: it returns false, and the error names the manifest path rather than the thrown
    // text.
    EXPECT_FALSE(SaveNewSnapshotManifest(DataFolder(), id, ManifestHeader(), plan.watchedRoots,
                                         [](JsonStreamWriter&) { throw std::runtime_error("disk full"); }, error));
    const CString manifestPath = DataFolder() + L"\\snapshots\\2025-01-02T03-04-05.006Z\\manifest.json";
    EXPECT_EQ(L"Failed to save snapshot manifest '" + manifestPath + L"'.", error);
    EXPECT_TRUE(SnapshotFolders().empty());
    // SnapshotFolders() is also empty when the parent is missing, so this shows that the cleanup
    // stopped at the snapshot's own folder.
    EXPECT_TRUE(PathExists(DataFolder() + L"\\snapshots"));
}

TEST_F(SnapshotCreateTest, QuickCheckAndFileCount) {
    bool hasChanges = false;
    CString error;
    Write(L"a.txt", "a");
    ASSERT_TRUE(plan.CheckForChanges(hasChanges, error)) << error.GetString();
    EXPECT_TRUE(hasChanges);  // no snapshot yet
    ASSERT_TRUE(Snapshot().created);

    ASSERT_TRUE(plan.CheckForChanges(hasChanges, error)) << error.GetString();
    EXPECT_FALSE(hasChanges);
    // Touching a file is a change for the quick check, but the next snapshot finds none.
    ASSERT_TRUE(SetLastWriteUtc(Src(L"a.txt"), L"2021-02-03T04:05:06Z"));
    ASSERT_TRUE(plan.CheckForChanges(hasChanges, error)) << error.GetString();
    EXPECT_TRUE(hasChanges);
    // The snapshot goes by content, which is still "a", so a new time alone does not make one.
    EXPECT_TRUE(Snapshot().unchanged);

    ScanCounts counts;
    MakeFolders(Src(L"d"));
    ASSERT_TRUE(plan.CountFiles(counts, error));
    EXPECT_EQ(1, counts.files);
    // The watched root itself is not counted; the 1 is the folder "d".
    EXPECT_EQ(1, counts.directories);

    // The roots are cleared in a copy, which leaves the fixture's plan usable.
    BackupPlan empty = plan;
    empty.watchedRoots.clear();
    EXPECT_FALSE(empty.CountFiles(counts, error));
    EXPECT_EQ(CString(L"No watched roots are configured for this backup."), error);
    EXPECT_FALSE(empty.CheckForChanges(hasChanges, error));
    SnapshotCreateResult result;
    EXPECT_FALSE(empty.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error));
    EXPECT_EQ(CString(L"No watched roots are configured for this backup."), error);
}

// A stored object of the wrong size, or none at all, is never reused: the content is written
// again from the file being snapshotted, unchanged or a copy, and the log is told.
TEST_F(SnapshotCreateTest, DamagedOrMissingObjectsAreStoredAgain) {
    Write(L"a.txt", "content of a");
    Write(L"b.txt", "content of b");
    const SnapshotCreateResult first = Snapshot();
    ASSERT_TRUE(first.created);
    EXPECT_TRUE(first.warnings.empty());
    // Finds where a text is stored by hashing a probe file with the same bytes, since an object's
    // path is derived from the hash of its content.
    auto objectOf = [&](const char* text) {
        CString hex;
        bool unavailable = false;
        CString error;
        const CString probe = temp / L"probe.bin";
        // EXPECT is used because ASSERT returns without a value and would not compile in a lambda
        // that returns a path.
        EXPECT_TRUE(WriteBytes(probe, text));
        EXPECT_TRUE(HashFileSha256(probe, hex, error, unavailable));
        return GetObjectPath(plan, hex);
    };
    const CString objectA = objectOf("content of a");
    const CString objectB = objectOf("content of b");
    ASSERT_TRUE(WriteBytes(objectA, "content"));  // cut short
    ASSERT_TRUE(DeleteFileW(objectB.GetString()));

    // The files are unchanged: no snapshot is written, but both contents are stored again.
    const SnapshotCreateResult unchanged = Snapshot();
    EXPECT_TRUE(unchanged.unchanged);
    EXPECT_EQ("content of a", ReadBytesOr(objectA));
    EXPECT_EQ("content of b", ReadBytesOr(objectB));
    std::vector<CString> warnings = unchanged.warnings;
    std::vector<CString> expected = {
        L"The stored object '" + objectA + L"' was damaged (its size did not match); it was stored again from '" +
            Src(L"a.txt") + L"'.",
        L"The stored object '" + objectB + L"' was missing; it was stored again from '" + Src(L"b.txt") + L"'.",
    };
    // The order in which the files are handled is not part of the promise, so both lists are
    // sorted before they are compared.
    std::sort(warnings.begin(), warnings.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, warnings);
    // Repairs count as stored objects even though no snapshot was written.
    EXPECT_EQ(2, unchanged.storedObjects);

    // A copy of a content whose object is damaged, under a new name.
    ASSERT_TRUE(WriteBytes(objectA, "content of a and more"));
    // The object is now too long, 21 bytes instead of 12. The move gives the same content a new
    // name, so this time a snapshot is created and the repair happens on the path for new files.
    ASSERT_TRUE(MoveFileW(Src(L"a.txt"), Src(L"copy.txt")));
    const SnapshotCreateResult copied = Snapshot();
    ASSERT_TRUE(copied.created);
    EXPECT_EQ("content of a", ReadBytesOr(objectA));
    EXPECT_EQ(std::vector<CString>{L"The stored object '" + objectA +
                                   L"' was damaged (its size did not match); it was stored again from '" +
                                   Src(L"copy.txt") + L"'."},
              copied.warnings);
    // Both objects are whole again, so a further run has nothing to report.
    EXPECT_TRUE(Snapshot().warnings.empty());
}

// A damaged entry of the newest snapshot is no base for its file: the file is read and stored
// again, while the other files still compare with their own entries.
TEST_F(SnapshotCreateTest, ADamagedEntryOfTheNewestIsReadAgainAndTheRestStaysItsBase) {
    Write(L"a.txt", "a");
    Write(L"b.txt", "b");
    const SnapshotCreateResult first = Snapshot(L"Good");
    ASSERT_TRUE(first.created);
    nlohmann::json manifest = Manifest(first.snapshotId);
    std::string objectHex;
    for (auto& entry : manifest["entries"]) {
        if (entry["relativePath"] != "b.txt") continue;
        // "sha256:" is 7 characters long; what follows is the bare hex that GetObjectPath takes.
        objectHex = entry["hash"].get<std::string>().substr(7);
        // Without "type" the entry counts as damaged. The hash was copied out first, as it is
        // needed to find the object.
        entry.erase("type");
    }
    // Also fails when the loop met no b.txt, in which case the hex would still be empty.
    ASSERT_EQ(64u, objectHex.size());
    ASSERT_TRUE(WriteBytes(DataFolder() + L"\\snapshots\\" + first.snapshotId + L"\\manifest.json", manifest.dump()));
    // Its object went with it, as damage rarely comes alone.
    const CString object = GetObjectPath(plan, FromUtf8(objectHex));
    // DeleteFileW refuses a read-only file, so the attributes are reset first.
    SetFileAttributesW(object, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileW(object));

    bool hasChanges = false;
    CString error;
    ASSERT_TRUE(plan.CheckForChanges(hasChanges, error)) << error.GetString();
    EXPECT_TRUE(hasChanges);
    const SnapshotCreateResult again = Snapshot();
    ASSERT_TRUE(again.created);
    // With no usable entry to compare with, b.txt counts as new: neither modified nor, under its
    // old entry, deleted.
    EXPECT_EQ(1, again.newFiles);
    EXPECT_EQ(0, again.modifiedFiles);
    EXPECT_EQ(0, again.deletedFiles);
    EXPECT_EQ((std::vector<std::string>{"a.txt=unchanged", "b.txt=new"}), Statuses(again.snapshotId));
    EXPECT_EQ("b", ReadBytesOr(object));
    // One damaged entry does not take the first snapshot off the list.
    EXPECT_EQ(2u, List().size());
}

TEST(SnapshotTime, ParseSnapshotTimeForms) {
    // The numeric fields count only where ok is true. Both separators are accepted and digits need
    // no padding; in "5.6Z" the 6 means 6 ms, not 600. Missing milliseconds, month 13 and 30
    // February are refused.
    struct Case {
        const wchar_t* text;
        bool ok;
        WORD year, month, day, hour, minute, second, ms;
    } cases[] = {
        {L"2025-01-31T22:05:09.123Z", true, 2025, 1, 31, 22, 5, 9, 123},
        {L"2025-01-31T22-05-09.123Z", true, 2025, 1, 31, 22, 5, 9, 123},
        {L"2025-1-2T3:4:5.6Z", true, 2025, 1, 2, 3, 4, 5, 6},
        {L"2025-01-31T22:05:09Z", false, 0, 0, 0, 0, 0, 0, 0},
        {L"2025-13-01T00:00:00.000Z", false, 0, 0, 0, 0, 0, 0, 0},
        {L"2025-02-30T00:00:00.000Z", false, 0, 0, 0, 0, 0, 0, 0},
        {L"manual", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        EXPECT_EQ(c.ok, ParseSnapshotTime(c.text, st)) << ToUtf8(c.text);
        if (!c.ok) continue;
        EXPECT_EQ(c.year, st.wYear);
        EXPECT_EQ(c.month, st.wMonth);
        EXPECT_EQ(c.day, st.wDay);
        EXPECT_EQ(c.hour, st.wHour);
        EXPECT_EQ(c.minute, st.wMinute);
        EXPECT_EQ(c.second, st.wSecond);
        EXPECT_EQ(c.ms, st.wMilliseconds);
    }
}

}  // namespace
