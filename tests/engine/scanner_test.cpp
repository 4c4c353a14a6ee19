/*
 * Checks how a plan's watched roots are walked, filtered, hashed and turned into snapshots, using
 * real files on disk. Most tests write files under the source folder, adjust the plan, run a scan
 * or snapshot, and compare the entries, counters and skipped paths that come back. The same walk
 * is run in three ways: counting files, listing entries without hashes, and hashing with objects
 * stored in the data folder. Tests of busy files start helper processes that hold a file open, so
 * they depend on a strict order of hold, snapshot, release and wait. Path helpers and the sorting
 * of read errors into kinds are tested as plain functions, without a plan.
 */
#include "tests/engine/SnapshotFixture.h"

#include <algorithm>

#include "engine/ObjectStore.h"
#include "engine/ScanFilter.h"
#include "engine/Scanner.h"
#include "framework/FwFile.h"
#include "engine/WindowsError.h"

namespace {

// GoogleTest builds a new fixture object for each test, so patterns, caps and extra roots that one
// test sets on the plan do not reach the next.
class ScannerTest : public SnapshotFixture {
protected:
    // Counting-mode scan: "type relativePath" lines in walk order.
    std::vector<std::string> CountScan(SnapshotCreateResult& result) const {
        std::vector<ScanEntry> entries;
        CString error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a vector.
        EXPECT_TRUE(plan.ScanRoots(DataFolder(), false, result, entries, error)) << error.GetString();
        std::vector<std::string> lines;
        for (const ScanEntry& e : entries) lines.push_back(ToUtf8(e.type + L" " + e.relativePath));
        // Sorting frees the expected lists from the order in which the file system hands out
        // names. The order is by byte, so directories come before files and capitals before small
        // letters.
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST_F(ScannerTest, FoldersPatternsAndRecursion) {
    MakeFolders(Src(L"empty"));
    Write(L"a.txt", "a");
    Write(L"sub\\b.txt", "b");
    Write(L"sub\\skip.tmp", "t");
    Write(L"build\\out.txt", "o");
    // One pattern matches by extension and the other names a folder. Excluding build also leaves
    // out build\out.txt, although that file matches neither pattern by its own name.
    plan.excludePatterns = L"*.tmp; build";

    SnapshotCreateResult result;
    EXPECT_EQ((std::vector<std::string>{"directory empty", "directory sub", "file a.txt", "file sub\\b.txt"}),
              CountScan(result));
    EXPECT_EQ(2, result.files);
    EXPECT_EQ(2, result.directories);
    EXPECT_EQ(0, result.skipped);  // files the patterns leave out are not counted

    // Without recursion the direct subfolders are still listed as directories, but nothing inside
    // them is: sub stays and sub\b.txt goes.
    plan.watchedRoots[0].recursive = false;
    SnapshotCreateResult flat;
    EXPECT_EQ((std::vector<std::string>{"directory empty", "directory sub", "file a.txt"}), CountScan(flat));
}

TEST_F(ScannerTest, SizeCapAtTheLimitAndOneByteOver) {
    Write(L"exact.bin", std::string(100, 'x'));
    Write(L"over.bin", std::string(101, 'x'));
    plan.skipLargeFilesEnabled = true;
    // The cap is the largest size still accepted: 100 bytes at a threshold of 100 is recorded, 101
    // is skipped.
    plan.skipLargeFilesThresholdBytes = 100;

    SnapshotCreateResult result;
    EXPECT_EQ(std::vector<std::string>{"file exact.bin"}, CountScan(result));
    EXPECT_EQ(1, result.skipped);
    // A file over the cap is listed with a prefix that gives the reason, whereas a file that stays
    // locked is listed by its bare path.
    EXPECT_EQ(std::vector<CString>{L"size cap: " + Src(L"over.bin")}, result.skippedPaths);

    // Counting must apply the same cap as the scan, so that both agree on one file kept and one
    // skipped.
    ScanCounts counts;
    CString error;
    ASSERT_TRUE(plan.CountFiles(counts, error)) << error.GetString();
    EXPECT_EQ(1, counts.files);
    EXPECT_EQ(1, counts.skipped);
}

TEST_F(ScannerTest, CountingReportsTheFilesSoFarAndStopsOnceCancelled) {
    Write(L"a.txt", "a");
    Write(L"one\\b.txt", "b");
    Write(L"one\\two\\c.txt", "c");
    // The token is shared between the test and the running count, which lets the progress callback
    // below cancel the very walk that is calling it.
    const CancelToken cancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<int> reports;
    // The total is 0 because the number of files is not known while they are still being counted.
    const auto progress = [&](int files, int total, const CString& stage) {
        EXPECT_EQ(total, 0);
        EXPECT_EQ(stage, L"Counting files");
        reports.push_back(files);
    };
    ScanCounts counts;
    CString error;
    ASSERT_TRUE(plan.CountFiles(counts, error, progress, cancel)) << error.GetString();
    EXPECT_EQ(counts.files, 3);
    // One report per folder read, never going back, the last one with every file.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 3);

    // Cancel after the first folder: the walk ends as failed before the next folder.
    reports.clear();
    // The flag is set from inside the first report, so a second report would show that the walk
    // read another folder after the cancellation. The result is a failure with its own error text,
    // not a short count.
    const auto cancelling = [&](int files, int, const CString&) {
        reports.push_back(files);
        cancel->store(true);
    };
    EXPECT_FALSE(plan.CountFiles(counts, error, cancelling, cancel));
    EXPECT_EQ(error, kScanCancelled);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(ScannerTest, RepositoryDataFolderInsideRootIsSkipped) {
    // The plan's repository lies inside its own watched root.
    plan.repositoryFolder = source;
    // The definition file also lies in the watched root, and it is an ordinary file to the scan:
    // only the .tervane data folder is left out. That gives two files, Plan.zbd.json and a.txt.
    plan.definitionPath = source + L"\\Plan.zbd.json";
    SaveDefinition();
    Write(L"a.txt", "a");
    Write(L".tervane\\objects\\x", "x");

    SnapshotCreateResult result;
    // Plan.zbd.json comes first because the sort in CountScan compares bytes, and a capital P is
    // lower than a small a.
    EXPECT_EQ((std::vector<std::string>{"file Plan.zbd.json", "file a.txt"}), CountScan(result));

    const SnapshotCreateResult created = Snapshot();
    EXPECT_TRUE(created.created);
    EXPECT_EQ(2, created.files);
}

TEST_F(ScannerTest, MissingRootOrAFileInItsPlaceFails) {
    const CString other = temp / L"other";
    plan.watchedRoots.push_back({L"root-02", L"Other", other, true});
    Write(L"a.txt", "a");
    MakeFolders(other);
    ASSERT_TRUE(WriteBytes(other + L"\\b.txt", "b"));
    // A first snapshot with both roots present is the baseline. Without it, the later check that
    // the list still holds exactly one snapshot would have nothing to compare against.
    ASSERT_TRUE(Snapshot().created);
    struct Case {
        const char* name;
        const char* fileInPlace;  // null: nothing where the folder was
        const wchar_t* message;
        DWORD reason;  // the system error whose text follows the sentence
    } cases[] = {
        {"missing", nullptr, L"Watched root '%s' does not exist.", ERROR_FILE_NOT_FOUND},
        {"a file in its place", "not a folder", L"Watched root '%s' is not a folder.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts by clearing the path, so the second one can put a file exactly where
        // the folder used to be.
        RemoveTree(other);
        if (c.fileInPlace) ASSERT_TRUE(WriteBytes(other, c.fileInPlace));
        const CString expected = WithWindowsErrorText(FormatString(c.message, other.GetString()), c.reason);
        SnapshotCreateResult result;
        std::vector<ScanEntry> entries;
        CString error;
        EXPECT_FALSE(plan.ScanRoots(DataFolder(), false, result, entries, error));
        EXPECT_EQ(expected, error);

        SnapshotCreateResult snapshot;
        EXPECT_FALSE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, snapshot, error));
        EXPECT_EQ(expected, error);
        EXPECT_EQ(1u, List().size());  // no snapshot that counts every file of the root as deleted
        bool hasChanges = false;
        EXPECT_FALSE(plan.CheckForChanges(hasChanges, error));
        EXPECT_EQ(expected, error);
        ScanCounts counts;
        EXPECT_FALSE(plan.CountFiles(counts, error));
    }
}

TEST_F(ScannerTest, HashesKnownContents) {
    Write(L"empty.bin", "");
    Write(L"abc.txt", "abc");
    Write(L"big.bin", std::string(200000, 'q'));  // several read blocks
    CString hash, error;
    // Starts as true so that the check after the first successful hash proves the function clears
    // the flag itself.
    bool unavailable = true;
    ASSERT_TRUE(HashFileSha256(Src(L"empty.bin"), hash, error, unavailable));
    EXPECT_FALSE(unavailable);
    EXPECT_EQ(CString(kSha256Empty), hash);
    ASSERT_TRUE(HashFileSha256(Src(L"abc.txt"), hash, error, unavailable));
    EXPECT_EQ(CString(kSha256Abc), hash);

    EXPECT_FALSE(HashFileSha256(Src(L"missing.bin"), hash, error, unavailable));
    // A missing file sets the flag, which separates a file that cannot be opened now from one
    // whose read breaks off later; ReadErrorPartWayThroughIsAHashFailure checks the other side.
    EXPECT_TRUE(unavailable);

    const SnapshotCreateResult result = Snapshot();
    // Held in a named variable because looping straight over Manifest(...)["entries"] would,
    // before C++23, keep a reference into a temporary that is already destroyed.
    const nlohmann::json manifest = Manifest(result.snapshotId);
    for (const auto& entry : manifest["entries"]) {
        if (entry["relativePath"] == "empty.bin") {
            EXPECT_EQ("sha256:" + ToUtf8(kSha256Empty), entry["hash"]);
            EXPECT_EQ(0, entry["size"]);
        }
    }
    // The object path is built from the bare hex hash, while the manifest entry carries the same
    // hash behind the sha256: prefix.
    EXPECT_EQ("", ReadBytesOr(GetObjectPathInDataFolder(DataFolder(), kSha256Empty), "missing"));
}

// Files are hashed on worker threads; what comes out must be what one file after the other gives.
TEST_F(ScannerTest, ManyFilesKeepWalkOrderCountsAndProgress) {
    int distinct = 0;
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 25; ++file) {
            // Numbers the files 0 to 299 across folders, so folder 2, file 7 is 57 and holds
            // "content 17", the same bytes as files 17, 97 and others.
            const int n = folder * 25 + file;
            std::string bytes = "content " + std::to_string(n % 40);  // 40 contents, each in several files
            // Adding n to the length makes each slow file a content of its own, and all stay below
            // the 3000000 byte cap.
            if (n % 37 == 5) bytes = std::string(1500000 + n, 'b');   // slow ones, so that later files finish first
            if (n % 97 == 50) bytes = std::string(3500000, 'c');      // above the cap
            Write(FormatString(L"d%02d\\f%02d.txt", folder, file).GetString(), bytes);
        }
    }
    // Counts the slow files: 5, 42, 79, 116, 153, 190, 227 and 264, which makes 8. With the 40
    // small contents that gives 48 distinct objects. Files above the cap (50, 147 and 244) are
    // never stored.
    for (int n = 0; n < 300; ++n) distinct += (n % 37 == 5 && n % 97 != 50) ? 1 : 0;
    distinct += 40;
    plan.skipLargeFilesEnabled = true;
    plan.skipLargeFilesThresholdBytes = 3000000;

    // The walk without hashing gives the reference for order and counts; the hashing scan below
    // must match it entry by entry.
    SnapshotCreateResult counted;
    std::vector<ScanEntry> walk;
    CString error;
    ASSERT_TRUE(plan.ScanRoots(DataFolder(), false, counted, walk, error)) << error.GetString();

    const DWORD thread = GetCurrentThreadId();
    std::vector<int> steps;
    bool otherThread = false;
    SnapshotCreateResult hashed;
    std::vector<ScanEntry> entries;
    // The callback changes plain variables without a lock. That holds only because progress is
    // reported on the thread that called ScanRoots, which the otherThread check confirms.
    ASSERT_TRUE(plan.ScanRoots(DataFolder(), true, hashed, entries, error, [&](int done, int total, const CString& stage) {
        EXPECT_EQ(0, total);
        EXPECT_EQ(CString(L"Hashing source files"), stage);
        otherThread = otherThread || GetCurrentThreadId() != thread;
        steps.push_back(done);
    })) << error.GetString();

    EXPECT_FALSE(otherThread);
    ASSERT_EQ(walk.size(), entries.size());
    for (size_t i = 0; i < walk.size(); ++i) {
        EXPECT_EQ(walk[i].type + L" " + walk[i].relativePath, entries[i].type + L" " + entries[i].relativePath);
        if (entries[i].type != L"file") continue;
        CString hex;
        bool unavailable = false;
        // Hashes each file again on its own, so a hash that a worker delivered to the wrong entry
        // would show up here.
        ASSERT_TRUE(HashFileSha256(Src(entries[i].relativePath.GetString()), hex, error, unavailable));
        EXPECT_EQ(L"sha256:" + hex, entries[i].hash);
    }
    EXPECT_EQ(counted.files, hashed.files);
    EXPECT_EQ(counted.directories, hashed.directories);
    EXPECT_EQ(counted.skippedPaths, hashed.skippedPaths);
    EXPECT_EQ(3, hashed.skipped);
    EXPECT_EQ(distinct, hashed.storedObjects);
    std::vector<int> expected(static_cast<size_t>(hashed.files));
    // 300 files less 3 above the cap leave 297, so the reports must be exactly 1 to 297, with no
    // gap, repeat or step back, whichever worker finishes first.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(expected, steps);

    // One object per content and no temporary file left behind.
    int objects = 0, temporaries = 0;
    CFileFind folders;
    BOOL moreFolders = folders.FindFile(DataFolder() + L"\\objects\\*");
    while (moreFolders) {
        // CFileFind returns zero together with the last match, so the result has to be handled
        // after the call and before the loop condition is tested again. Leaving on zero at once
        // would lose the last folder.
        moreFolders = folders.FindNextFile();
        if (folders.IsDots()) continue;
        CFileFind files;
        BOOL more = files.FindFile(folders.GetFilePath() + L"\\*");
        while (more) {
            more = files.FindNextFile();
            if (files.IsDots()) continue;
            ++(files.GetFileName().Right(4) == L".tmp" ? temporaries : objects);
        }
    }
    EXPECT_EQ(distinct, objects);
    EXPECT_EQ(0, temporaries);

    // The second scan finds every content already stored, so it writes no object, yet it must
    // still fill in the same hashes.
    SnapshotCreateResult again;
    std::vector<ScanEntry> second;
    ASSERT_TRUE(plan.ScanRoots(DataFolder(), true, again, second, error)) << error.GetString();
    EXPECT_EQ(0, again.storedObjects);
    ASSERT_EQ(entries.size(), second.size());
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].hash, second[i].hash);
}

TEST_F(ScannerTest, ReadErrorPartWayThroughIsAHashFailure) {
    Write(L"a.txt", "a");
    Write(L"locked.bin", std::string(300000, 'z'));
    // A byte range locked through another handle makes reads of that range fail after the first blocks succeeded.
    HANDLE locker = CreateFileW(Src(L"locked.bin"), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, locker);
    OVERLAPPED at{};
    // Locks bytes 131072 to 196607 of the 300000, so reads before that range succeed and the
    // failure comes in the middle of the file.
    at.Offset = 131072;
    ASSERT_TRUE(LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 65536, 0, &at));
    // Releases the range before closing the handle, on every way out, including a failed ASSERT
    // and the skip below. It is declared after the OVERLAPPED it points to and is therefore
    // destroyed first.
    struct Unlock {
        HANDLE handle;
        OVERLAPPED* at;
        ~Unlock() {
            UnlockFileEx(handle, 0, 65536, 0, at);
            CloseHandle(handle);
        }
    } unlock{locker, &at};

    // Wine does not let byte-range locks stop reads of other handles; a file whose reads fail stands in for it there.
    CString unreadable = Src(L"locked.bin");
    bool locksHoldReads = true;
    {
        HANDLE probe = CreateFileW(unreadable, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   0, nullptr);
        std::string buffer(65536, '\0');
        DWORD got = 0;
        SetFilePointer(probe, 131072, nullptr, FILE_BEGIN);
        // Reads exactly the locked range through a second handle, since the lock does not hinder
        // the handle that owns it. A successful read means locks have no effect here.
        locksHoldReads = !ReadFile(probe, buffer.data(), 65536, &got, nullptr);
        CloseHandle(probe);
    }
    if (!locksHoldReads) {
        unreadable = L"Z:\\proc\\self\\mem";
        if (!PathExists(unreadable)) GTEST_SKIP() << "no way to make a read fail here";
    }

    CString hash, error;
    bool unavailable = false;
    EXPECT_FALSE(HashFileSha256(unreadable, hash, error, unavailable));
    // The file could be opened, so this is a real hash failure and not an unavailable file.
    EXPECT_FALSE(unavailable);
    // The sentence, then the system's reason for the failed read.
    EXPECT_EQ(0, error.Find(L"Failed to hash '" + unreadable + L"'. ")) << error.GetString();
    EXPECT_GT(error.GetLength(), (L"Failed to hash '" + unreadable + L"'. ").GetLength());

    // The substitute file lies outside the watched root, so a snapshot would not meet it; this
    // part needs a lock that really blocks reads.
    if (locksHoldReads) {
        SnapshotCreateResult result;
        error.Empty();
        EXPECT_FALSE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error));
        // Unlike a file that another program holds, which is skipped, a read that breaks off part
        // way fails the whole snapshot. Its message is the sentence alone, without the system's
        // reason.
        EXPECT_EQ(L"Failed to hash '" + Src(L"locked.bin") + L"'.", error);
        EXPECT_FALSE(result.created);
    }
}

TEST(ScannerPaths, RelativePathsAndRepositoryTest) {
    // A trailing separator on the root makes no difference, forward slashes come out as
    // backslashes, and the root relative to itself is empty.
    EXPECT_EQ(CString(L"a\\b.txt"), GetRelativePath(L"C:\\root\\", L"C:\\root\\a\\b.txt"));
    EXPECT_EQ(CString(L"a\\b.txt"), GetRelativePath(L"C:/root", L"C:/root/a/b.txt"));
    EXPECT_EQ(CString(), GetRelativePath(L"C:\\root", L"C:\\root"));
    EXPECT_TRUE(IsInsideRepository(L"C:\\Repo\\.TERVANE\\objects", L"c:\\repo\\.tervane"));
    EXPECT_TRUE(IsInsideRepository(L"\\\\?\\C:\\repo\\.tervane", L"C:\\repo\\.tervane\\"));
    EXPECT_FALSE(IsInsideRepository(L"C:\\repo\\.tervane2", L"C:\\repo\\.tervane"));
}

// Helper processes hold files with no sharing until the test lets them go; the snapshot retries,
// then skips what stays locked and succeeds.
class LockedFileTest : public SnapshotFixture {
protected:
    std::vector<PROCESS_INFORMATION> processes;
    CString release;

    // Starts a helper on the path and returns once its marker file exists, so the file is held
    // before the test goes on. A failed ASSERT here leaves only this method, not the calling test.
    void Hold(const CString& path) {
        release = temp / L"release.marker";
        // The number of helpers so far keeps the markers apart (held0.ready, held1.ready), while
        // all helpers share one release file and are let go together.
        const CString marker = temp / FormatString(L"held%zu.ready", processes.size()).GetString();
        CString command = FormatString(L"\"%s\\hold_file.exe\" \"%s\" \"%s\" 120000 \"%s\"", ToolsFolder().GetString(),
                                       path.GetString(), marker.GetString(), release.GetString());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        DWORD error = 0;
        ASSERT_TRUE(StartProcess(command, startup, false, process, &error))
            << "cannot start " << ToUtf8(command) << " (error " << error << ")";
        // Recorded before the wait for the marker, so that ReleaseAll also waits for and closes a
        // helper that never got ready.
        processes.push_back(process);
        // Waits up to 1200 times 50 ms, one minute in all.
        for (int i = 0; i < 1200 && !PathExists(marker); ++i) Sleep(50);
        ASSERT_TRUE(PathExists(marker)) << "hold_file did not get ready";
    }

    // Lets every held file go and waits until the helpers have ended.
    void ReleaseAll() {
        if (!release.IsEmpty()) WriteBytes(release, "go");
        for (PROCESS_INFORMATION& process : processes) {
            WaitForSingleObject(process.hProcess, 60000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        processes.clear();
        // Removed only after the waits, because the helpers need to see it. A marker left behind
        // would be there already at the next Hold, which uses the same path.
        if (!release.IsEmpty()) DeleteFileW(release.GetString());
    }

    // Runs after a failed ASSERT as well, so no helper outlives its test. A second call does no
    // harm, since the list of processes is empty by then.
    void TearDown() override { ReleaseAll(); }
};

// Why a file the walk found cannot be read: a file another program holds or changes is only
// busy (tried again, then "in flight"); a name Windows cannot open and a pipe, socket or device
// never become readable (skipped at once, with the reason); other errors are tried again and, if
// they last, told with their own text.
TEST(ReadFailureTest, BusyFilesAreToldApartFromFilesThatCannotBeRead) {
    const CString badName = L"its name holds characters that Windows file names cannot hold";
    const CString special = L"it is not a regular file but a pipe, socket or device";
    // Name, error and file type are weighed together: a missing path means busy for a.txt but a
    // bad name for back\slash, while a?.txt with a lock violation is still only busy.
    const struct {
        const wchar_t* name;
        DWORD error;
        DWORD type;
        CString reason;  // "error 5" stands for any text that starts so
        bool lasting;
    } cases[] = {
        {L"a.txt", ERROR_SHARING_VIOLATION, FILE_TYPE_UNKNOWN, L"", false},
        {L"a?.txt", ERROR_LOCK_VIOLATION, FILE_TYPE_UNKNOWN, L"", false},
        {L"a.txt", ERROR_SUCCESS, FILE_TYPE_DISK, L"", false},  // it changed while it was read
        {L"a.txt", ERROR_FILE_NOT_FOUND, FILE_TYPE_UNKNOWN, L"", false},
        {L"a.txt", ERROR_PATH_NOT_FOUND, FILE_TYPE_UNKNOWN, L"", false},
        {L"q?.txt", ERROR_INVALID_NAME, FILE_TYPE_UNKNOWN, badName, true},
        {L"back\\slash", ERROR_PATH_NOT_FOUND, FILE_TYPE_UNKNOWN, badName, true},
        {L"tab\there", ERROR_FILE_NOT_FOUND, FILE_TYPE_UNKNOWN, badName, true},
        {L"plain.txt", ERROR_BAD_PATHNAME, FILE_TYPE_UNKNOWN, badName, true},
        {L"fifo", ERROR_SUCCESS, FILE_TYPE_PIPE, special, true},
        {L"tty", ERROR_SUCCESS, FILE_TYPE_CHAR, special, true},
        {L"socket", 433 /* ERROR_NO_SUCH_DEVICE */, FILE_TYPE_UNKNOWN, special, true},
        {L"socket", ERROR_CANT_ACCESS_FILE, FILE_TYPE_UNKNOWN, special, true},
        {L"secret.txt", ERROR_ACCESS_DENIED, FILE_TYPE_DISK, L"error 5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(CString(c.name)) + " " + std::to_string(c.error));
        const ReadFailure failure = DescribeReadFailure(c.name, c.error, c.type);
        EXPECT_EQ(c.lasting, failure.lasting);
        // Only the start is compared, as the rest is system text that depends on the language of
        // Windows. ERROR_ACCESS_DENIED has the value 5.
        if (c.reason == L"error 5") {
            EXPECT_EQ(0, failure.reason.Find(L"error 5: ")) << ToUtf8(failure.reason);
        } else {
            EXPECT_EQ(c.reason, failure.reason);
        }
    }
    // With no reason the line is just the path; with one, the path stands between a fixed opening
    // and the reason in brackets.
    EXPECT_EQ(CString(L"C:\\src\\a.txt"), FormatSkippedFileLine(L"C:\\src\\a.txt", CString()));
    EXPECT_EQ(CString(L"cannot be read: C:\\src\\fifo (") + special + L")", FormatSkippedFileLine(L"C:\\src\\fifo", special));
}

TEST_F(LockedFileTest, StaysLockedThroughAllRetries) {
    Write(L"a.txt", "a");
    Write(L"locked.txt", "locked");
    Hold(Src(L"locked.txt"));

    std::vector<CString> stages;
    SnapshotCreateResult result;
    CString error;
    const DWORD started = GetTickCount();
    ASSERT_TRUE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error,
                                    [&](int, int, const CString& stage) { stages.push_back(stage); }))
        << error.GetString();
    // The elapsed time shows that the retries really waited before giving up. The unsigned
    // subtraction stays right even if the tick counter wraps in between.
    EXPECT_GE(GetTickCount() - started, 2500u);
    EXPECT_TRUE(result.created);
    EXPECT_EQ(1, result.files);
    EXPECT_EQ(1, result.skipped);
    EXPECT_EQ(std::vector<CString>{Src(L"locked.txt")}, result.skippedPaths);
    const nlohmann::json manifest = Manifest(result.snapshotId);
    for (const auto& entry : manifest["entries"]) EXPECT_NE("locked.txt", entry["relativePath"]);
    // Only a.txt is hashed, hence a single hashing report. No retry stage appears when no retry
    // succeeds; the next test, where one does, expects it.
    EXPECT_EQ((std::vector<CString>{L"Hashing source files", L"Comparing with previous snapshot",
                                    L"Writing snapshot manifest"}),
              stages);
}

TEST_F(LockedFileTest, ReleasedDuringRetriesIsRecordedAfterTheWalk) {
    Write(L"a.txt", "a");
    Write(L"locked.txt", "locked");
    Hold(Src(L"locked.txt"));

    std::vector<CString> stages;
    SnapshotCreateResult result;
    CString error;
    // Let go once the walk has hashed everything else, so that only a retry can read it.
    ASSERT_TRUE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error,
                                    [&](int done, int, const CString& stage) {
                                        stages.push_back(stage);
                                        // The first finished file is a.txt, as locked.txt is still
                                        // held. Writing the release file from the callback lets
                                        // the helper go while the snapshot is running.
                                        if (stage == L"Hashing source files" && done == 1) WriteBytes(release, "go");
                                    }))
        << error.GetString();
    EXPECT_EQ(2, result.files);
    EXPECT_EQ(0, result.skipped);
    const nlohmann::json entries = Manifest(result.snapshotId)["entries"];
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("locked.txt", entries[1]["relativePath"]);  // retried files come after the walk
    EXPECT_NE(stages.end(), std::find(stages.begin(), stages.end(), CString(L"Retrying locked files")));
}

// A file that exists but cannot be read is never recorded as deleted: it keeps the entry of its
// last stored content, and is listed as skipped every time.
TEST_F(LockedFileTest, UnreadableFileKeepsItsLastStoredEntry) {
    Write(L"a.txt", "a");
    Write(L"locked.txt", "locked");
    const SnapshotCreateResult first = Snapshot();
    ASSERT_TRUE(first.created);
    nlohmann::json recorded;
    const nlohmann::json before = Manifest(first.snapshotId);
    for (const auto& entry : before["entries"])
        if (entry["relativePath"] == "locked.txt") recorded = entry;
    ASSERT_TRUE(recorded.is_object());

    Write(L"a.txt", "changed");
    Write(L"new.txt", "new");
    Hold(Src(L"locked.txt"));
    Hold(Src(L"new.txt"));
    const SnapshotCreateResult second = Snapshot();
    ASSERT_TRUE(second.created);
    EXPECT_EQ(0, second.deletedFiles);
    // The one modified file is a.txt. The two recorded files are a.txt and the carried entry of
    // locked.txt, which therefore counts both as a file and as skipped.
    EXPECT_EQ(1, second.modifiedFiles);
    EXPECT_EQ(0, second.newFiles);
    EXPECT_EQ(2, second.files);
    EXPECT_EQ(2, second.skipped);
    std::vector<CString> skipped = second.skippedPaths;
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ((std::vector<CString>{Src(L"locked.txt"), Src(L"new.txt")}), skipped);
    nlohmann::json carried;
    const nlohmann::json after = Manifest(second.snapshotId);
    for (const auto& entry : after["entries"]) {
        // new.txt has no earlier entry to fall back on, so it is left out of the manifest and
        // appears only among the skipped paths.
        EXPECT_NE("new.txt", entry["relativePath"]);
        if (entry["relativePath"] == "locked.txt") carried = entry;
    }
    // The status describes the change since the previous snapshot, so it is the one field allowed
    // to differ; hash, size and all others must be carried over as they were.
    recorded["status"] = "unchanged";
    EXPECT_EQ(recorded, carried);

    // Still locked, nothing else changed: no snapshot, and still listed as skipped.
    const SnapshotCreateResult third = Snapshot();
    // The carried entry equals the previous one, so a file that stays locked does not cause a new
    // snapshot each time.
    EXPECT_TRUE(third.unchanged);
    EXPECT_EQ(2, third.skipped);
}

}  // namespace
