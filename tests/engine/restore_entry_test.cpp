/*
 * Restores single files and whole folders from a snapshot and checks bytes, times and messages,
 * and above all what is on disk after a refusal. The fixture writes a small source tree, takes one
 * snapshot of it and gives each test its id and an empty output folder. The tests fetch entries
 * from that snapshot, often alter one field, and pass them with the plan to RestoreFileEntry or
 * RestoreFolderEntries. Files damaged, locked or put in the way beforehand show that a failed
 * restore keeps what was there.
 */
#include "tests/engine/RepoFixture.h"

#include "engine/RestoreEntry.h"
#include "engine/WindowsError.h"

namespace {

class RestoreEntryTest : public RepoFixture {
protected:
    CString id;
    CString out;

    void SetUp() override {
        // Must come first: the source folder, the plan and the temporary folder used below belong
        // to the base fixture.
        RepoFixture::SetUp();
        Write(L"a\\b.txt", "hello");
        Write(L"a\\sub\\c.txt", "deeper");
        Write(L"top.txt", "top");
        // Set before the snapshot, so that the entry records it. A time years back cannot be
        // confused with the moment of the copy.
        ASSERT_TRUE(SetLastWriteUtc(Src(L"a\\b.txt"), L"2021-03-04T05:06:07Z"));
        id = Snapshot().snapshotId;
        out = temp / L"out";
        MakeFolders(out);
    }

    // Names in a folder (files and folders), sorted; shows leftovers such as temporary copies.
    static std::vector<CString> Listing(const CString& folder) {
        std::vector<CString> names;
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").GetString(), &data);
        // A missing folder gives the same empty list as an empty one, so tests that must tell them
        // apart use PathExists.
        if (find == INVALID_HANDLE_VALUE) return names;
        // Names that begin with a dot are skipped, which leaves out "." and ".." but would also
        // hide any other such name.
        do {
            if (data.cFileName[0] != L'.') names.push_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gives an empty text when the file cannot be queried, so a missing file fails the comparison
    // with a real time.
    static CString LastWriteText(const CString& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(path.GetString(), GetFileExInfoStandard, &data)) return CString();
        return FormatLastWriteUtc(data.ftLastWriteTime);
    }
};

TEST_F(RestoreEntryTest, FileGetsItsBytesAndTimeBack) {
    const SnapshotEntry entry = EntryOf(id, L"a\\b.txt");
    const CString target = out + L"\\b.txt";
    CString error;
    ASSERT_TRUE(RestoreFileEntry(plan, entry, target, false, error)) << error.GetString();
    EXPECT_EQ("hello", ReadBytesOr(target));
    EXPECT_EQ(CString(L"2021-03-04T05:06:07Z"), LastWriteText(target));

    // Without overwrite an existing file stays as it is.
    ASSERT_TRUE(WriteBytes(target, "mine"));
    EXPECT_FALSE(RestoreFileEntry(plan, entry, target, false, error));
    EXPECT_EQ(FormatString(L"A file already exists at '%s'.", target.GetString()), error);
    EXPECT_EQ("mine", ReadBytesOr(target));

    // With overwrite it is replaced, and no temporary copy is left beside it.
    ASSERT_TRUE(RestoreFileEntry(plan, entry, target, true, error)) << error.GetString();
    EXPECT_EQ("hello", ReadBytesOr(target));
    EXPECT_EQ(std::vector<CString>{L"b.txt"}, Listing(out));

    // A folder at the target and a missing target folder.
    MakeFolders(out + L"\\dir");
    // Overwrite is on, yet it covers files only; a folder at the target is refused with a message
    // of its own.
    EXPECT_FALSE(RestoreFileEntry(plan, entry, out + L"\\dir", true, error));
    EXPECT_EQ(FormatString(L"Cannot restore file to '%s' because the target path is a directory.",
                           (out + L"\\dir").GetString()),
              error);
    // Restoring a single file does not create its parent folder, so the system's path error comes
    // through. RestoreFolderEntries, in contrast, makes the folders it needs.
    const CString nowhere = out + L"\\missing\\b.txt";
    EXPECT_FALSE(RestoreFileEntry(plan, entry, nowhere, false, error));
    EXPECT_EQ(WithWindowsErrorText(FormatString(L"Failed to restore file to '%s' (error %lu).", nowhere.GetString(),
                                                static_cast<unsigned long>(ERROR_PATH_NOT_FOUND)),
                                   ERROR_PATH_NOT_FOUND),
              error);
}

TEST_F(RestoreEntryTest, BadEntriesAreRefusedBeforeAnyCopy) {
    const SnapshotEntry good = EntryOf(id, L"a\\b.txt");
    // Skips the seven characters of "sha256:" and leaves the 64 hex digits.
    const CString hex = good.hash.Mid(7);
    // Each row spoils the type or the hash of a good entry. The prefix must be in lower case, or
    // the hash counts as unsupported. After it come a text that is too short, one of 65 digits,
    // and one of the right length that ends in "zz". The row with "..\" matters because the
    // object's path is built from the hash, so unchecked text could lead out of the object folder.
    struct Case {
        const wchar_t* type;
        CString hash;
        const wchar_t* message;
    } cases[] = {
        {L"directory", good.hash, L"Only file entries can be restored with this operation."},
        {L"file", L"", L"Snapshot entry is missing a supported object hash."},
        {L"file", L"SHA256:" + hex, L"Snapshot entry is missing a supported object hash."},
        {L"file", L"sha256:ab", L"Snapshot entry hash is invalid."},
        {L"file", L"sha256:" + hex + L"0", L"Snapshot entry hash is invalid."},
        {L"file", L"sha256:..\\..\\..\\..\\..\\src\\top.txt", L"Snapshot entry hash is invalid."},
        {L"file", L"sha256:" + hex.Left(62) + L"zz", L"Snapshot entry hash is invalid."},
    };
    for (const Case& c : cases) {
        SnapshotEntry entry = good;
        entry.type = c.type;
        entry.hash = c.hash;
        CString error;
        // Overwrite is on and the target is free, so only the entry itself can be the reason for
        // the refusal.
        EXPECT_FALSE(RestoreFileEntry(plan, entry, out + L"\\x.txt", true, error)) << ToUtf8(c.hash);
        EXPECT_EQ(CString(c.message), error) << ToUtf8(c.hash);
    }
    EXPECT_TRUE(Listing(out).empty());

    // An upper-case hash names the same object.
    SnapshotEntry upper = good;
    // MakeUpper changes a string in place, so it works on a copy. The prefix stays in lower case,
    // as no other spelling of it is accepted.
    upper.hash = L"sha256:" + CString(hex).MakeUpper();
    CString error;
    EXPECT_TRUE(RestoreFileEntry(plan, upper, out + L"\\x.txt", false, error)) << error.GetString();
}

TEST_F(RestoreEntryTest, DamagedOrMissingObjectLeavesTheExistingFile) {
    const SnapshotEntry entry = EntryOf(id, L"a\\b.txt");
    const CString object = ObjectOf(entry);
    const CString target = out + L"\\b.txt";
    ASSERT_TRUE(WriteBytes(target, "mine"));

    // As long as "hello" and different in one letter, so a check of the size would miss it and
    // only the hash tells.
    ASSERT_TRUE(WriteBytes(object, "hellO"));
    CString error;
    EXPECT_FALSE(RestoreFileEntry(plan, entry, target, true, error));
    EXPECT_EQ(FormatString(L"Object '%s' is corrupted: stored content does not match its hash.", object.GetString()),
              error);
    EXPECT_EQ("mine", ReadBytesOr(target));

    // A missing object gets another message than a damaged one, and it too is noticed before the
    // target is touched.
    ASSERT_TRUE(DeleteFileW(object.GetString()));
    EXPECT_FALSE(RestoreFileEntry(plan, entry, target, true, error));
    EXPECT_EQ(FormatString(L"Object file '%s' was not found in the repository.", object.GetString()), error);
    EXPECT_EQ("mine", ReadBytesOr(target));
    EXPECT_EQ(std::vector<CString>{L"b.txt"}, Listing(out));
}

TEST_F(RestoreEntryTest, ReplacementThatCannotBeMovedInKeepsTheExistingFile) {
    const SnapshotEntry entry = EntryOf(id, L"a\\b.txt");
    const CString target = out + L"\\b.txt";
    ASSERT_TRUE(WriteBytes(target, "mine"));
    // Held open without sharing (as an editor might), the target cannot be replaced.
    HANDLE held = CreateFileW(target.GetString(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    CString error;
    EXPECT_FALSE(RestoreFileEntry(plan, entry, target, true, error));
    // Closed before the checks below, because a handle opened without sharing also keeps this
    // process from reading the file.
    CloseHandle(held);
    // The reason is the system's, so that a locked file and a full disk read apart.
    EXPECT_EQ(WithWindowsErrorText(FormatString(L"Failed to restore file to '%s' (error %lu).", target.GetString(),
                                                static_cast<unsigned long>(ERROR_ACCESS_DENIED)),
                                   ERROR_ACCESS_DENIED),
              error);
    EXPECT_EQ("mine", ReadBytesOr(target));
    EXPECT_EQ(std::vector<CString>{L"b.txt"}, Listing(out));
}

TEST_F(RestoreEntryTest, VerifyDeletesAMismatchingCopy) {
    const CString path = out + L"\\v.txt";
    ASSERT_TRUE(WriteBytes(path, "abc"));
    CString error;
    EXPECT_TRUE(VerifyRestoredFile(path, CString(L"sha256:") + kSha256Abc, error));
    EXPECT_TRUE(VerifyRestoredFile(path, L"md5:whatever", error));  // not a hash we check
    // This call has to be the last, since a mismatch deletes the file that the calls above need.
    EXPECT_FALSE(VerifyRestoredFile(path, CString(L"sha256:") + kSha256Empty, error));
    EXPECT_EQ(FormatString(L"Restored file '%s' failed integrity check (hash mismatch).", path.GetString()), error);
    EXPECT_FALSE(PathExists(path));
}

TEST_F(RestoreEntryTest, LastWriteTextForms) {
    const CString path = out + L"\\t.txt";
    ASSERT_TRUE(WriteBytes(path, "t"));
    // A fraction of a second is accepted, but LastWriteText shows whole seconds, so the check does
    // not tell whether it was stored.
    EXPECT_TRUE(SetLastWriteFromUtc(path, L"2020-02-03T04:05:06.789Z"));
    EXPECT_EQ(CString(L"2020-02-03T04:05:06Z"), LastWriteText(path));
    EXPECT_TRUE(SetLastWriteFromUtc(path, L"2019-12-31T23:59:58Z"));
    EXPECT_EQ(CString(L"2019-12-31T23:59:58Z"), LastWriteText(path));
    // An empty text counts as success and leaves the time alone: the last check of the test still
    // finds the time of 2019.
    EXPECT_TRUE(SetLastWriteFromUtc(path, L""));
    // Plain words, a thirteenth month, and a blank in place of the "T" without the final "Z" are
    // all refused, and the file's time stays as it was.
    for (const wchar_t* bad : {L"yesterday", L"2020-13-01T00:00:00Z", L"2020-02-03 04:05:06"})
        EXPECT_FALSE(SetLastWriteFromUtc(path, bad)) << ToUtf8(bad);
    EXPECT_EQ(CString(L"2019-12-31T23:59:58Z"), LastWriteText(path));
}

TEST_F(RestoreEntryTest, FolderKeepsItsStructureBelowThePrefix) {
    std::vector<SnapshotEntry> entries = Entries(id);
    SnapshotEntry stray = EntryOf(id, L"a\\b.txt");
    stray.relativePath = L"ab\\x.txt";  // shares the prefix's letters, not its folder
    entries.push_back(stray);
    // Its path does lie under the prefix, but it belongs to another root, so it must be left out
    // as well.
    SnapshotEntry otherRoot = stray;
    otherRoot.rootId = L"root-02";
    otherRoot.relativePath = L"a\\y.txt";
    entries.push_back(otherRoot);

    const SnapshotEntry folder = EntryOf(id, L"a");
    const CString destination = out + L"\\restored";
    CString error;
    // The folder entry tells which root is meant and the prefix which part of it. The prefix is
    // cut from each path, so a\sub\c.txt lands in restored\sub\c.txt.
    ASSERT_TRUE(RestoreFolderEntries(plan, entries, folder, L"a", destination, false, error)) << error.GetString();
    EXPECT_EQ((std::vector<CString>{L"b.txt", L"sub"}), Listing(destination));
    EXPECT_EQ("hello", ReadBytesOr(destination + L"\\b.txt"));
    EXPECT_EQ("deeper", ReadBytesOr(destination + L"\\sub\\c.txt"));
    EXPECT_EQ(CString(L"2021-03-04T05:06:07Z"), LastWriteText(destination + L"\\b.txt"));

    // The whole root, and a destination that is a file.
    ASSERT_TRUE(RestoreFolderEntries(plan, Entries(id), folder, L"", out + L"\\all", false, error)) << error.GetString();
    // An empty prefix takes in the whole root and cuts nothing off, so folder "a" itself appears
    // in the destination.
    EXPECT_EQ((std::vector<CString>{L"a", L"top.txt"}), Listing(out + L"\\all"));
    EXPECT_FALSE(RestoreFolderEntries(plan, entries, folder, L"a", out + L"\\all\\top.txt", false, error));
    EXPECT_EQ(FormatString(L"Cannot restore folder to '%s' because the target path is an existing file.",
                           (out + L"\\all\\top.txt").GetString()),
              error);
    // An empty destination is refused outright and not taken as the current directory.
    EXPECT_FALSE(RestoreFolderEntries(plan, entries, folder, L"a", L"", false, error));
    EXPECT_EQ(CString(L"A destination path is required."), error);
}

TEST_F(RestoreEntryTest, FolderReportsEachFileAndStopsBeforeTheNextOnceCancelled) {
    const SnapshotEntry folder = EntryOf(id, L"a");
    // Test and restore share this flag: the progress callback sets it, and the restore looks at it
    // before it goes on to the next file.
    const CancelToken cancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::pair<int, int>> steps;
    const auto progress = [&](int done, int total, const CString& stage) {
        EXPECT_EQ(stage, L"Restoring files");
        steps.emplace_back(done, total);
        if (done == 1) cancel->store(true);  // the user presses Cancel once the first file is in
    };
    const CString destination = out + L"\\cancelled";
    CString error;
    EXPECT_FALSE(RestoreFolderEntries(plan, Entries(id), folder, L"a", destination, false, error, progress, cancel));
    EXPECT_EQ(error, kRestoreCancelled);
    // Progress is reported once before the first file and again after it is done. The total of 2
    // counts the files below "a" and not the folder "sub". No step {2, 2} follows, because the
    // flag was set during {1, 2}.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
    // The first file is there, whole; the folders were made before any file; nothing else.
    std::vector<CString> written;
    // Either file may be restored first, so the test counts what is there and does not ask which
    // one it is.
    for (const wchar_t* name : {L"b.txt", L"sub\\c.txt"})
        if (PathExists(destination + L"\\" + name)) written.push_back(name);
    EXPECT_EQ(written.size(), 1u);
    EXPECT_TRUE(PathExists(destination + L"\\sub"));

    // Cancelled before it starts, it writes nothing at all.
    EXPECT_FALSE(RestoreFolderEntries(plan, Entries(id), folder, L"a", out + L"\\never", false, error, nullptr, cancel));
    EXPECT_EQ(error, kRestoreCancelled);
    // The flag is still set from the first half, and it is looked at before even the destination
    // folder is made. The call also shows that progress may be null.
    EXPECT_FALSE(PathExists(out + L"\\never"));
}

TEST_F(RestoreEntryTest, FolderWithOneBadEntryRestoresNothing) {
    const SnapshotEntry folder = EntryOf(id, L"a");
    // Three rows spoil the path and the last one the hash. Each path starts with "a\", so the
    // choice by prefix lets it through and only the check of the entry can stop it.
    struct Case {
        const wchar_t* path;
        const wchar_t* hash;  // null: keep the good hash
        CString message;
    } cases[] = {
        {L"a\\..\\..\\escape.txt", nullptr, L"Snapshot entry path 'a\\..\\..\\escape.txt' is not safe to restore."},
        {L"a\\CON", nullptr, L"Snapshot entry path 'a\\CON' is not safe to restore."},
        {L"a\\x\\\\y.txt", nullptr, L"Snapshot entry path 'a\\x\\\\y.txt' is not safe to restore."},
        {L"a\\zz.txt", L"sha256:1234", L"Snapshot entry hash is invalid."},
    };
    for (const Case& c : cases) {
        std::vector<SnapshotEntry> entries = Entries(id);
        SnapshotEntry bad = EntryOf(id, L"a\\b.txt");
        bad.relativePath = c.path;
        if (c.hash) bad.hash = c.hash;
        entries.push_back(bad);  // last, so the good ones come first
        const CString destination = out + L"\\d";
        CString error;
        EXPECT_FALSE(RestoreFolderEntries(plan, entries, folder, L"a", destination, true, error)) << ToUtf8(c.path);
        EXPECT_EQ(c.message, error);
        // The destination itself must be absent, although good entries stood ahead of the bad one:
        // everything is checked before the first folder is made.
        EXPECT_FALSE(PathExists(destination)) << ToUtf8(c.path);
    }
    // With the prefix cut off, the first row would climb from out\d by two levels and land here,
    // beside the output folder.
    EXPECT_FALSE(PathExists(temp / L"escape.txt"));
}

}  // namespace
