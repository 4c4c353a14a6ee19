/*
 * Checks the catalog that keeps one JSON copy for each plan in a folder under Documents: its exact
 * bytes, its reading of odd values, the clean-up done by a save, and what happens when a load or
 * save fails. The fixture empties that folder before and after each test, and the tests judge the
 * outcome mostly by the files found there. Typically copies are written by hand or by Save, loaded
 * into entries, changed through the catalog's setters and compared again. A save that succeeds
 * also removes copies that no entry owns, so the tests watch what disappears as closely as what is
 * written.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/PlanCatalog.h"
#include "engine/Paths.h"
#include "tests/common/TestSupport.h"
#include "engine/WindowsError.h"

namespace {

// The UTF-8 byte order mark that a saved copy carries ahead of its opening brace.
const std::string kBom = "\xEF\xBB\xBF";

// The catalog folder lives under Documents, which the test run points at its private HOME.
class PlanCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = GetCatalogFolder();
        ASSERT_FALSE(folder.IsEmpty());
        // Copies left by a run that ended early would otherwise load as entries. The folder is
        // made again at once because the tests write into it directly.
        RemoveTree(folder);
        ASSERT_TRUE(MakeFolders(folder));
    }
    void TearDown() override {
        RemoveTree(folder);
        RemoveDirectoryW(GetParentPath(folder));  // Documents\Tervane, when nothing else is in it
    }

    CString File(const wchar_t* name) const { return folder + L"\\" + name; }

    // Folders are left out and the names sorted, since the order in which Windows returns them
    // depends on the file system. A missing folder gives an empty list.
    std::vector<std::wstring> FilesInFolder() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data{};
        HANDLE find = FindFirstFileW((folder + L"\\*").GetString(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The definition path follows from the name: "Work" gives C:\Repos\Work\Work.zbd.json. No such
    // file is created here. The fixed addedTicks keep the saved bytes predictable.
    static PlanCatalogEntry MakeEntry(const wchar_t* id, const wchar_t* name) {
        PlanCatalogEntry entry;
        entry.planId = id;
        entry.name = name;
        entry.definitionPath = CString(L"C:\\Repos\\") + name + L"\\" + name + L".zbd.json";
        entry.addedTicks = 1000;
        return entry;
    }

    // Holds no trailing separator; File and the search pattern add their own.
    CString folder;
};

TEST_F(PlanCatalogTest, ManagerCopyBytesAndRoundTrip) {
    PlanCatalog catalog;
    PlanCatalogEntry entry = MakeEntry(L"plan-1", L"Work");
    entry.includePatterns = L"*.cpp";
    entry.watchedRoots.push_back({L"root-01", L"Src", L"C:\\src", false});
    entry.recentActivity = {-5, 7};
    entry.schedule.exists = true;
    entry.schedule.mode = ScheduleMode::Daily;
    entry.retention.enabled = true;
    catalog.entries.push_back(entry);
    CString error;
    ASSERT_TRUE(catalog.Save(error)) << error.GetString();

    // Keys come out in alphabetical order, indented by two blanks, with no line break at the end.
    // Fields the test did not set show their defaults, such as firingHour 22. Modes and run states
    // are stored as numbers, Daily as 1, so renumbering those enums would change the meaning of
    // copies already on disk.
    const std::string expected = kBom +
                                 "{\n"
                                 "  \"addedTicks\": 1000,\n"
                                 "  \"definitionPath\": \"C:\\\\Repos\\\\Work\\\\Work.zbd.json\",\n"
                                 "  \"excludePatterns\": \"\",\n"
                                 "  \"includePatterns\": \"*.cpp\",\n"
                                 "  \"name\": \"Work\",\n"
                                 "  \"planId\": \"plan-1\",\n"
                                 "  \"recentActivity\": [\n"
                                 "    0,\n"
                                 "    7\n"
                                 "  ],\n"
                                 "  \"retention\": {\n"
                                 "    \"denseBucketMinutes\": 15,\n"
                                 "    \"denseWindowHours\": 24,\n"
                                 "    \"enabled\": true,\n"
                                 "    \"hourlyWindowDays\": 30,\n"
                                 "    \"keepAllMinutes\": 30,\n"
                                 "    \"lastResult\": \"\",\n"
                                 "    \"lastRunUtc\": \"\"\n"
                                 "  },\n"
                                 "  \"schedule\": {\n"
                                 "    \"exists\": true,\n"
                                 "    \"firingHour\": 22,\n"
                                 "    \"firingMinute\": 0,\n"
                                 "    \"intervalMinutes\": 60,\n"
                                 "    \"lastFireUtc\": \"\",\n"
                                 "    \"lastResult\": \"\",\n"
                                 "    \"mode\": 1,\n"
                                 "    \"runStartedUtc\": \"\",\n"
                                 "    \"runState\": 0,\n"
                                 "    \"weekdayMask\": 127\n"
                                 "  },\n"
                                 "  \"schemaVersion\": 1,\n"
                                 "  \"watchedRoots\": [\n"
                                 "    {\n"
                                 "      \"displayName\": \"Src\",\n"
                                 "      \"id\": \"root-01\",\n"
                                 "      \"path\": \"C:\\\\src\",\n"
                                 "      \"recursive\": false\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    // The file is named after the plan id and not the plan name, so plan "Work" is in plan-1.json
    // and a rename keeps the file.
    EXPECT_EQ(expected, ReadBytesOr(File(L"plan-1.json")));

    // A second catalog does the reading, so a value that was never stored cannot be hidden by the
    // one still in memory.
    PlanCatalog loaded;
    ASSERT_TRUE(loaded.Load(error)) << error.GetString();
    ASSERT_EQ(1u, loaded.entries.size());
    catalog.entries[0].recentActivity = {0, 7};  // negatives are stored as 0
    EXPECT_TRUE(loaded.entries[0].Equals(catalog.entries[0]));
    EXPECT_TRUE(loaded.entries[0].retention.enabled);
}

TEST_F(PlanCatalogTest, ValuesAreReadByTypeAndClamped) {
    // One copy mixes values that are out of range, of the wrong type or absent. None of them may
    // cost the plan its entry; each field is settled on its own.
    ASSERT_TRUE(WriteBytes(File(L"p.json"),
                           "{\"planId\":\"p\",\"name\":\"P\",\"definitionPath\":\"C:\\\\x\\\\p.zbd.json\",\"addedTicks\":5,"
                           "\"recentActivity\":[1,2,3,4,5,6,7,8,9,10,-3,\"x\"],"
                           "\"schedule\":{\"mode\":7,\"runState\":2,\"weekdayMask\":0,\"firingHour\":30,"
                           "\"intervalMinutes\":1.5},"
                           "\"retention\":{\"denseBucketMinutes\":0,\"keepAllMinutes\":99999,\"denseWindowHours\":-4,"
                           "\"hourlyWindowDays\":4000},"
                           "\"watchedRoots\":[{\"path\":\"\"},7,{\"path\":\"C:\\\\a\"}]}"));
    PlanCatalog catalog;
    CString error;
    ASSERT_TRUE(catalog.Load(error));
    ASSERT_EQ(1u, catalog.entries.size());
    const PlanCatalogEntry& e = catalog.entries[0];
    // Twelve values are given and the last ten kept, so 1 and 2 fall off the front. The -3 and the
    // text "x" at the end become 0 but still hold their places.
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 0, 0}), e.recentActivity);
    // 7 is no known mode and falls back to Interval, while 2 is a known run state and is taken
    // over.
    EXPECT_EQ(ScheduleMode::Interval, e.schedule.mode);
    EXPECT_EQ(ScheduleRunState::Paused, e.schedule.runState);
    // The mask of 0 and the hour of 30 are kept as read, so code that uses a loaded schedule
    // cannot count on an hour below 24.
    EXPECT_EQ(0, e.schedule.weekdayMask);
    EXPECT_EQ(30, e.schedule.firingHour);
    EXPECT_EQ(60, e.schedule.intervalMinutes);  // a floating-point number counts as missing
    // Retention values move to the nearest bound instead of to their default: 0 rises to 1, 99999
    // falls to 43200, -4 rises to 0 and 4000 falls to 3650.
    EXPECT_EQ(1, e.retention.denseBucketMinutes);
    EXPECT_EQ(43200, e.retention.keepAllMinutes);
    EXPECT_EQ(0, e.retention.denseWindowHours);
    EXPECT_EQ(3650, e.retention.hourlyWindowDays);
    // The root with an empty path and the bare number 7 are dropped. The one that remains names no
    // recursive flag, which reads as true.
    ASSERT_EQ(1u, e.watchedRoots.size());
    EXPECT_EQ(CString(L"C:\\a"), e.watchedRoots[0].path);
    EXPECT_TRUE(e.watchedRoots[0].recursive);
}

// Load keeps the newest of duplicates and sorts by time, then name ignoring case; the next
// save deletes the files of dropped entries, old names and stray copies, but never a copy
// that could not be read: it may be the only record of a plan's schedule and rules.
TEST_F(PlanCatalogTest, SaveAfterLoadDeletesDroppedAndStrayCopiesButKeepsUnreadableOnes) {
    // Builds a small but complete copy. Paths must be passed with JSON escapes in them, so a
    // single backslash in the stored path takes four in the C++ text.
    auto copy = [](const char* id, const char* name, const char* path, int ticks) {
        return std::string("{\"planId\":\"") + id + "\",\"name\":\"" + name + "\",\"definitionPath\":\"" + path +
               "\",\"addedTicks\":" + std::to_string(ticks) + ",\"watchedRoots\":[{\"path\":\"C:\\\\r\"}]}";
    };
    // This copy and the next share the id "dup"; 200 ticks beat 100, so "Newer" stays and this one
    // is dropped.
    ASSERT_TRUE(WriteBytes(File(L"old.json"), copy("dup", "Older", "C:\\\\a\\\\a.zbd.json", 100)));
    ASSERT_TRUE(WriteBytes(File(L"dup.json"), copy("dup", "Newer", "C:\\\\b\\\\b.zbd.json", 200)));
    // Another id, but the same definition path as "Newer" except for case. Paths are compared
    // without regard to case, so this counts as a duplicate too and loses with 150 against 200.
    ASSERT_TRUE(WriteBytes(File(L"samepath.json"), copy("other", "SamePath", "C:\\\\B\\\\B.ZBD.JSON", 150)));
    ASSERT_TRUE(WriteBytes(File(L"beta.json"), copy("beta", "Beta", "C:\\\\c\\\\c.zbd.json", 50)));
    ASSERT_TRUE(WriteBytes(File(L"alpha-file.json"), copy("alpha", "alpha", "C:\\\\d\\\\d.zbd.json", 50)));
    // Valid JSON that describes no plan may be deleted, unlike the next file, which breaks off
    // inside a word and cannot be parsed.
    ASSERT_TRUE(WriteBytes(File(L"stray.json"), "{\"note\":1}"));
    const std::string broken = "{\"planId\":\"lost\",\"schedule\":{\"exists\":tr";
    ASSERT_TRUE(WriteBytes(File(L"broken.json"), broken));
    ASSERT_TRUE(WriteBytes(File(L"readme.txt"), "notes"));

    PlanCatalog catalog;
    CString error;
    ASSERT_TRUE(catalog.Load(error)) << error.GetString();
    std::vector<std::wstring> names;
    for (const auto& e : catalog.entries) names.push_back(e.name.Str());
    // "Newer" leads with 200 ticks. The other two tie at 50 and the name decides; a comparison
    // that minded case would put "Beta" before "alpha".
    EXPECT_EQ((std::vector<std::wstring>{L"Newer", L"alpha", L"Beta"}), names);

    ASSERT_TRUE(catalog.Save(error)) << error.GetString();
    // The plan read from alpha-file.json is now stored under its id as alpha.json, and the old
    // file is gone. readme.txt stays because it is not a .json copy.
    EXPECT_EQ((std::vector<std::wstring>{L"alpha.json", L"beta.json", L"broken.json", L"dup.json", L"readme.txt"}),
              FilesInFolder());
    EXPECT_EQ(broken, ReadBytesOr(File(L"broken.json")));

    // Removing a plan deletes its copy at once; the unreadable one still stays.
    EXPECT_TRUE(catalog.RemoveByDefinitionPath(L"c:\\C\\C.zbd.json"));
    // The path passed in differs from the stored one in case only and still finds plan "beta". No
    // separate Save is needed for the file to go.
    EXPECT_EQ((std::vector<std::wstring>{L"alpha.json", L"broken.json", L"dup.json", L"readme.txt"}), FilesInFolder());
}

TEST_F(PlanCatalogTest, FailedSaveReportsAndDeletesNothing) {
    PlanCatalog catalog;
    catalog.entries.push_back(MakeEntry(L"one", L"One"));
    // No entry owns this file, so a save that succeeds would delete it. It shows whether the
    // clean-up waits for the writes.
    ASSERT_TRUE(WriteBytes(File(L"stale.json"), "{}"));
    // A folder in the place of the copy makes its write fail.
    ASSERT_TRUE(MakeFolders(File(L"one.json")));

    CString error;
    EXPECT_FALSE(catalog.Save(error));
    // The message names the plan and adds the system's text; access denied is what Windows reports
    // when a file is to take the place of a folder.
    EXPECT_EQ(WithWindowsErrorText(L"Failed to save manager copy for plan 'One'.", ERROR_ACCESS_DENIED), error);
    EXPECT_TRUE(PathExists(File(L"stale.json")));
    EXPECT_FALSE(PathExists(File(L"one.json.tmp")));

    // The setters pass the failed save on, RecordScheduleRun included.
    EXPECT_FALSE(catalog.RecordScheduleRun(L"one", L"2025-01-01T00:00:00Z", L"ok"));
    RetentionSettings rules;
    rules.keepAllMinutes = -1;
    EXPECT_FALSE(catalog.SetRetention(L"one", rules));
    // The -1 was clamped to 0 and kept in memory although the call returned false. False here
    // means that the change did not reach the disk, not that the entry is unchanged.
    EXPECT_EQ(0, catalog.FindRetention(L"one")->keepAllMinutes);
    // An unknown plan also returns false, so the result alone does not tell it from a failed save.
    EXPECT_FALSE(catalog.RecordScheduleRun(L"nobody", L"x", L"y"));

    // With the folder out of the way the same call succeeds, and its save does the clean-up that
    // was held back: stale.json is gone at the end.
    RemoveTree(File(L"one.json"));
    EXPECT_TRUE(catalog.RecordScheduleRun(L"one", L"2025-01-01T00:00:00Z", L"ok"));
    // Read from the file, because the entry in memory says nothing about what was stored.
    PlanCatalogEntry reread;
    ASSERT_TRUE(ReadCatalogEntry(File(L"one.json"), reread));
    EXPECT_EQ(CString(L"ok"), reread.schedule.lastResult);
    EXPECT_FALSE(PathExists(File(L"stale.json")));
}

// Documents not ready at logon: the catalog folder cannot be made. That load read nothing, so
// a save deletes nothing it has not read, and the next change loads the folder again first.
TEST_F(PlanCatalogTest, ACatalogThatDidNotLoadDeletesNothingAndLoadsAgainOnItsNextChange) {
    // Plan b carries a schedule and c a retention rule, so a copy rewritten from defaults would
    // differ from the bytes recorded below.
    PlanCatalogEntry a = MakeEntry(L"id-a", L"A"), b = MakeEntry(L"id-b", L"B"), c = MakeEntry(L"id-c", L"C");
    b.schedule.exists = true;
    b.schedule.mode = ScheduleMode::Daily;
    c.retention.enabled = true;
    c.retention.keepAllMinutes = 99;
    // Each entry saves itself, so the copies exist before the catalog under test has seen any of
    // them.
    for (const PlanCatalogEntry* entry : {&a, &b, &c}) ASSERT_TRUE(entry->Save());
    const std::string bBytes = ReadBytesOr(File(L"id-b.json"));
    const std::string cBytes = ReadBytesOr(File(L"id-c.json"));

    // A file where the folder belongs, as a folder that is not there yet would fail.
    const CString away = folder + L".away";
    // The copies are set aside whole, and one rename brings them back later as if the folder had
    // become ready.
    ASSERT_TRUE(MoveFileW(folder, away));
    ASSERT_TRUE(WriteBytes(folder, "not ready"));
    PlanCatalog catalog;
    CString error;
    EXPECT_FALSE(catalog.Load(error));
    EXPECT_EQ(0, error.Find(L"Failed to create directory '")) << error.GetString();
    EXPECT_FALSE(catalog.IsLoadComplete());
    // Opening plan B meanwhile knows only its definition, not the schedule its copy holds.
    catalog.AddOrUpdatePlan(b.definitionPath, L"B", L"id-b");
    // There is still no folder to write to. Plan b now stands in memory with default settings,
    // which must not replace its real copy later.
    EXPECT_FALSE(catalog.Save(error));

    // Here this removes the plain file that holds the folder's name, which the rename back needs
    // free.
    RemoveTree(folder);
    ASSERT_TRUE(MoveFileW(away, folder));
    catalog.AddOrUpdatePlan(L"C:\\Repos\\D\\D.zbd.json", L"D", L"id-d");
    EXPECT_TRUE(catalog.IsLoadComplete());
    // Adding plan D caused the second load and then the save. The copies of a and c, unknown to
    // the catalog until then, must survive that save.
    EXPECT_EQ((std::vector<std::wstring>{L"id-a.json", L"id-b.json", L"id-c.json", L"id-d.json"}), FilesInFolder());
    EXPECT_EQ(bBytes, ReadBytesOr(File(L"id-b.json")));
    EXPECT_EQ(cBytes, ReadBytesOr(File(L"id-c.json")));
    // Three plans from disk and D; the b added before the load was merged with its copy and does
    // not appear twice.
    ASSERT_EQ(4u, catalog.entries.size());
    ASSERT_NE(nullptr, catalog.FindSchedule(L"id-b"));
    EXPECT_EQ(ScheduleMode::Daily, catalog.FindSchedule(L"id-b")->mode);
    EXPECT_EQ(99, catalog.FindRetention(L"id-c")->keepAllMinutes);
}

TEST_F(PlanCatalogTest, AddOrUpdateKeepsProgramStateAndStartScheduleStampsOnlyFromStopped) {
    PlanCatalog catalog;
    catalog.AddOrUpdatePlan(L"C:\\none\\a.zbd.json", L"A", L"id-a");
    catalog.AddOrUpdatePlan(L"C:\\none\\b.zbd.json", L"B", L"id-b");
    ASSERT_EQ(2u, catalog.entries.size());
    // The plan added last goes to the front of the list.
    EXPECT_EQ(CString(L"id-b"), catalog.entries[0].planId);

    // The pointer leads into the entry itself, so a change through it takes effect in the catalog
    // at once. AddOrUpdatePlan reorders the entries, so look the schedule up again after it
    // instead of keeping the pointer.
    PlanSchedule* schedule = catalog.FindSchedule(L"id-a");
    ASSERT_NE(nullptr, schedule);
    EXPECT_FALSE(catalog.StartSchedule(L"id-a"));  // no schedule yet
    schedule->exists = true;
    ASSERT_TRUE(catalog.StartSchedule(L"id-a"));
    const CString started = catalog.FindSchedule(L"id-a")->runStartedUtc;
    // 20 characters is the length of a time such as 2025-01-01T00:00:00Z.
    EXPECT_EQ(20, started.GetLength());
    catalog.FindSchedule(L"id-a")->runState = ScheduleRunState::Paused;
    // No clock could produce this text, so it shows whether a start from Paused leaves the old
    // start time alone. Only a start from the stopped state sets a new one.
    catalog.FindSchedule(L"id-a")->runStartedUtc = L"kept";
    ASSERT_TRUE(catalog.StartSchedule(L"id-a"));
    EXPECT_EQ(CString(L"kept"), catalog.FindSchedule(L"id-a")->runStartedUtc);
    // Plan id-a is at index 1, because id-b was added after it.
    const uint64_t added = catalog.entries[1].addedTicks;

    // Renaming moves the entry to the front and keeps time added and schedule.
    catalog.AddOrUpdatePlan(L"C:\\none\\a.zbd.json", L"A2", L"id-a");
    ASSERT_EQ(2u, catalog.entries.size());
    EXPECT_EQ(CString(L"A2"), catalog.entries[0].name);
    EXPECT_EQ(added, catalog.entries[0].addedTicks);
    EXPECT_EQ(ScheduleRunState::Running, catalog.entries[0].schedule.runState);

    // Unchanged properties write nothing.
    ASSERT_TRUE(DeleteFileW(File(L"id-a.json")));
    catalog.AddOrUpdatePlan(L"C:\\none\\a.zbd.json", L"A2", L"id-a");
    EXPECT_FALSE(PathExists(File(L"id-a.json")));

    CString found;
    // Blanks round the subfolder name and its case are ignored. Both plans lie in that subfolder,
    // and the one whose entry stands first is found.
    EXPECT_TRUE(catalog.FindBySubfolder(L" NONE ", found));
    EXPECT_EQ(CString(L"C:\\none\\a.zbd.json"), found);
}

}  // namespace

TEST_F(PlanCatalogTest, ClearScheduleAndSetRetentionReportWhetherAnythingChanged) {
    PlanCatalog catalog;
    catalog.entries.push_back(MakeEntry(L"one", L"One"));
    // Starts as true, so the call has to write false itself for the first check to pass.
    bool changed = true;

    EXPECT_TRUE(catalog.ClearSchedule(L"one", &changed));
    EXPECT_FALSE(changed) << "an empty schedule has nothing to clear";
    // A leftover result is enough to count as something to clear, even though no schedule exists.
    catalog.FindSchedule(L"one")->lastResult = L"ok";
    EXPECT_TRUE(catalog.ClearSchedule(L"one", &changed));
    EXPECT_TRUE(changed);
    // For an unknown plan the call fails but still sets the flag, here from true to false.
    EXPECT_FALSE(catalog.ClearSchedule(L"nobody", &changed));
    EXPECT_FALSE(changed);

    struct Row { bool enabled; int32_t keepAll; bool changed; };
    // The rows build on each other: each is compared with what the one before it stored, so their
    // order matters.
    const Row rows[] = {
        {false, 30, false},    // the defaults again
        {true, 30, true},      // the switch alone
        {true, 50000, true},   // clamped to 43200
        {true, 43200, false},  // what the clamp stored
        {true, 99999, false},  // clamps to the stored value
    };
    for (const Row& row : rows) {
        RetentionSettings rules;
        rules.enabled = row.enabled;
        rules.keepAllMinutes = row.keepAll;
        // Preset to the wrong answer, so that a call which leaves the flag untouched fails the
        // row.
        changed = !row.changed;
        EXPECT_TRUE(catalog.SetRetention(L"one", rules, &changed)) << row.keepAll;
        EXPECT_EQ(row.changed, changed) << row.keepAll;
    }
    EXPECT_FALSE(catalog.SetRetention(L"nobody", RetentionSettings(), &changed));
    EXPECT_FALSE(changed);
}
