// The snapshot summary cache under the snapshot list: a manifest is parsed when it is new or
// changed and otherwise answered from what was read before, in this process or (through the
// cache file beside the snapshots) in an earlier one; a changed, added or removed manifest,
// a broken cache file and a broken manifest all give the listing the manifests' own answer.
#include "engine/SnapshotSummaryCache.h"

#include <set>

#include "engine/JsonDocument.h"
#include "tests/engine/SnapshotFixture.h"

namespace {

std::vector<CString> g_warnings;
void CollectWarning(const CString& text) { g_warnings.push_back(text); }

const wchar_t* const kA = L"2025-03-01T00-00-00.000Z";
const wchar_t* const kB = L"2025-03-02T00-00-00.000Z";
const wchar_t* const kC = L"2025-03-03T00-00-00.000Z";
const wchar_t* const kD = L"2025-03-04T00-00-00.000Z";

class SnapshotSummaryCacheTest : public SnapshotFixture {
protected:
    void SetUp() override {
        SnapshotFixture::SetUp();
        // Each test starts as a new process would: nothing in memory.
        snapshot_summary_cache::ClearMemory();
    }
    void TearDown() override {
        EngineWarningHook = nullptr;
        g_warnings.clear();
        snapshot_summary_cache::ClearMemory();
    }

    CString ManifestOf(const wchar_t* id) const { return GetManifestPath(plan, id); }
    CString CacheFile() const { return GetSnapshotSummaryCachePath(DataFolder()); }

    // A readable manifest: one folder item of the given root, the label and a file count.
    static std::string Body(const std::string& label, int files, const std::string& rootId = "root-01") {
        return "{\"label\": \"" + label + "\", \"summary\": {\"files\": " + std::to_string(files) +
               "}, \"entries\": [{\"rootId\": \"" + rootId + "\", \"relativePath\": \"d\", \"type\": \"directory\"}]}";
    }
    void Put(const wchar_t* id, const std::string& json) const { ASSERT_TRUE(WriteBytes(ManifestOf(id), json)); }

    // Rewrites a manifest and gives it back its old last-write time: to a stamp it is the same file.
    void PutKeepingTime(const wchar_t* id, const std::string& json) const {
        const CString path = ManifestOf(id);
        FILETIME written{};
        {
            HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            ::GetFileTime(file, nullptr, nullptr, &written);
            ::CloseHandle(file);
        }
        ASSERT_EQ(ReadBytesOr(path).size(), json.size()) << "the same size is the point";
        Put(id, json);
        HANDLE file = ::CreateFileW(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
        ::CloseHandle(file);
    }

    // "id=label/files" for each listed snapshot, newest first.
    std::vector<CString> Listed(int* skipped = nullptr) const {
        std::vector<CString> texts;
        for (const SnapshotSummary& s : List(skipped)) texts.push_back(FormatString(L"%s=%s/%d", s.id.GetString(), s.label.GetString(), s.files));
        return texts;
    }

    // The snapshot ids the cache file holds, and their labels.
    std::vector<CString> CachedInFile() const {
        std::vector<CString> texts;
        const JsonDocumentPtr document = LoadJsonFile(CacheFile());
        if (!document) return texts;
        const JsonValue* snapshots = JsonFindMember(document.get(), "snapshots");
        if (!snapshots || !snapshots->is_object()) return texts;
        for (auto it = snapshots->begin(); it != snapshots->end(); ++it)
            texts.push_back(FromUtf8(it.key()) + L"=" + JsonReadString(&it.value(), "label"));
        return texts;
    }
};

TEST_F(SnapshotSummaryCacheTest, AManifestThatKeepsItsSizeAndTimeIsNotReadAgainInThisProcessOrTheNext) {
    Put(kA, Body("aaaa", 1));
    Put(kB, Body("bbbb", 2));
    const std::vector<CString> first = {CString(kB) + L"=bbbb/2", CString(kA) + L"=aaaa/1"};
    EXPECT_EQ(Listed(), first);
    EXPECT_EQ(CachedInFile(), (std::vector<CString>{CString(kA) + L"=aaaa", CString(kB) + L"=bbbb"}));

    // Other bytes under the same size and time are not looked at: the listing is a stat.
    PutKeepingTime(kB, Body("zzzz", 2));
    EXPECT_EQ(Listed(), first);
    snapshot_summary_cache::ClearMemory();  // a new process starts from the cache file
    EXPECT_EQ(Listed(), first);

    // A new time is a changed manifest.
    ASSERT_TRUE(SetLastWriteUtc(ManifestOf(kB), L"2031-01-01T00:00:00Z"));
    EXPECT_EQ(Listed(), (std::vector<CString>{CString(kB) + L"=zzzz/2", CString(kA) + L"=aaaa/1"}));
}

TEST_F(SnapshotSummaryCacheTest, AChangedAnAddedAndARemovedManifestAreListedAsTheyAreNow) {
    struct Case {
        const char* name;
        bool newProcess;  // the changes are seen through the cache file alone
    };
    for (const Case& c : {Case{"in this process", false}, Case{"in a new process", true}}) {
        SCOPED_TRACE(c.name);
        RemoveTree(DataFolder());
        snapshot_summary_cache::ClearMemory();
        Put(kA, Body("first", 1));
        Put(kB, Body("second", 2));
        Put(kC, Body("third", 3));
        ASSERT_EQ(Listed().size(), 3u);
        if (c.newProcess) snapshot_summary_cache::ClearMemory();

        Put(kB, Body("second, renamed", 2));  // changed
        Put(kD, Body("fourth", 4));           // added
        RemoveTree(DataFolder() + L"\\snapshots\\" + kC);  // removed
        EXPECT_EQ(Listed(), (std::vector<CString>{CString(kD) + L"=fourth/4", CString(kB) + L"=second, renamed/2",
                                                  CString(kA) + L"=first/1"}));
        EXPECT_EQ(CachedInFile(), (std::vector<CString>{CString(kA) + L"=first", CString(kB) + L"=second, renamed",
                                                        CString(kD) + L"=fourth"}));
    }
}

TEST_F(SnapshotSummaryCacheTest, ABrokenOrLyingCacheFileGivesWayToTheManifests) {
    Put(kA, Body("real", 1));
    const std::vector<CString> real = {CString(kA) + L"=real/1"};
    const std::string stale =
        "{\"format\": 1, \"snapshots\": {\"" + ToUtf8(kA) + "\": {\"label\": \"lie\", \"files\": 9, \"size\": 1, "
        "\"lastWrite\": 1, \"rootIds\": []}}}";
    const std::string otherFormat = "{\"format\": 99, \"snapshots\": {}}";
    for (const std::string& cache : {std::string("{ not json"), stale, otherFormat, std::string()}) {
        SCOPED_TRACE(cache);
        snapshot_summary_cache::ClearMemory();
        ASSERT_TRUE(WriteBytes(CacheFile(), cache));
        EXPECT_EQ(Listed(), real);
        // Rebuilt from the manifest.
        EXPECT_EQ(CachedInFile(), std::vector<CString>{CString(kA) + L"=real"});
    }
}

TEST_F(SnapshotSummaryCacheTest, AnUnreadableManifestIsReportedAtEveryListingAndNeverCached) {
    Put(kA, Body("fine", 1));
    Put(kB, "{\"entries\": [");  // cut off
    EngineWarningHook = CollectWarning;
    const CString warning = L"Skipping snapshot '" + CString(kB) + L"': Failed to parse snapshot manifest '" +
                            ManifestOf(kB) + L"'.";
    for (int round = 0; round < 2; ++round) {
        int skipped = -1;
        EXPECT_EQ(Listed(&skipped), std::vector<CString>{CString(kA) + L"=fine/1"});
        EXPECT_EQ(skipped, 1);
    }
    EXPECT_EQ(g_warnings, (std::vector<CString>{warning, warning}));
    EXPECT_EQ(CachedInFile(), std::vector<CString>{CString(kA) + L"=fine"});

    // Mended, it is listed.
    Put(kB, Body("mended", 2));
    EXPECT_EQ(Listed().size(), 2u);
}

TEST_F(SnapshotSummaryCacheTest, RootIdsInUseComeFromEveryManifestAsFarAsItCouldBeRead) {
    Put(kA, Body("a", 1, "root-01"));
    Put(kB, Body("b", 1, "root-03"));
    // Cut off after its first item, which is read before the manifest turns out unreadable.
    Put(kC, "{\"entries\": [{\"rootId\": \"root-07\", \"relativePath\": \"d\", \"type\": \"directory\"}, {\"ty");
    for (const bool newProcess : {false, true}) {
        SCOPED_TRACE(newProcess ? "from the cache file" : "read now");
        if (newProcess) {
            ASSERT_EQ(List().size(), 2u);  // the cache file is written
            snapshot_summary_cache::ClearMemory();
        }
        std::set<CString> ids;
        CString error;
        ASSERT_TRUE(CollectSnapshotRootIds(plan, ids, error)) << error.GetString();
        EXPECT_EQ(ids, (std::set<CString>{L"root-01", L"root-03", L"root-07"}));
    }
}

TEST_F(SnapshotSummaryCacheTest, TheProgramsOwnRewritesAreReadAgainHoweverCloseInTime) {
    // A label of the same length written within one tick of the clock keeps size and time.
    Write(L"f.txt", "x");
    const SnapshotCreateResult created = Snapshot(L"aaaa");
    ASSERT_TRUE(created.created);
    ASSERT_EQ(List().front().label, L"aaaa");
    CString error;
    ASSERT_TRUE(SetSnapshotLabel(plan, created.snapshotId, L"bbbb", error)) << error.GetString();
    EXPECT_EQ(List().front().label, L"bbbb");
}

}  // namespace
