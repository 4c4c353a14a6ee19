/*
 * Checks how old snapshots are thinned out, first as a pure choice over made-up lists and then as
 * a full run against a repository on disk. The choice tests turn ages before a fixed moment into
 * snapshot ids, hand the list newest first to ChooseRetentionRemovals and translate the removed
 * ids back into readable tags. The run tests write snapshots or bare manifests, call
 * ApplyRetention and compare its result with what is left on disk. Timed ids are compared as text,
 * which gives time order because their fields have fixed widths and start with the year.
 */
#include "tests/engine/RepoFixture.h"

#include <map>

#include "engine/Retention.h"

namespace {

// FILETIME counts in steps of 100 nanoseconds, so one second is 10,000,000 ticks.
constexpr uint64_t kSecond = 10000000ull;

// Joins the two 32-bit halves of the FILETIME into one number, so that ages can be subtracted with
// plain arithmetic. The high half is widened before the shift, because shifting a 32-bit value by
// 32 is undefined.
uint64_t TicksOf(const wchar_t* utc) {
    SYSTEMTIME time{};
    FILETIME file{};
    EXPECT_TRUE(ParseSnapshotTime(utc, time));
    EXPECT_TRUE(SystemTimeToFileTime(&time, &file));
    return (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
}

// Goes the other way from TicksOf: the first cast keeps the low 32 bits, the shift brings down the
// high ones. SYSTEMTIME holds milliseconds, so ages in whole seconds lose nothing on the way to
// the id.
CString IdOf(uint64_t ticks) {
    FILETIME file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME time{};
    FileTimeToSystemTime(&file, &time);
    return FormatSnapshotIdFromTime(time);
}

// A fixed noon keeps the table independent of the real clock and makes bucket edges easy to work
// out: 62 minutes ago is 10:58.
const uint64_t kNow = TicksOf(L"2024-06-01T12:00:00.000Z");

// Within one case the ages must differ, since equal ages give equal ids and the tag map could then
// no longer tell the two snapshots apart.
struct Snap {
    const char* tag;
    int64_t secondsAgo;  // before kNow
    const wchar_t* source;
    const wchar_t* label;
    int changed;
};

struct RetentionCase {
    const char* name;
    std::vector<Snap> snaps;
    std::vector<std::string> removed;  // tags, any order
    // Counts snapshots that lost their bucket but stay for another reason. Bucket winners and
    // snapshots inside the keep-all window are not part of it.
    int protectedCount;
    RetentionSettings rules;
    std::vector<std::string> protectedTags;
};

// The arguments follow the order used in case names such as "rules 0/1/0/0". That set has no
// keep-all, dense or hourly window, which leaves one survivor per UTC day from the start.
RetentionSettings Rules(int keepAll, int dense, int denseHours, int hourlyDays) {
    RetentionSettings rules;
    rules.keepAllMinutes = keepAll;
    rules.denseBucketMinutes = dense;
    rules.denseWindowHours = denseHours;
    rules.hourlyWindowDays = hourlyDays;
    return rules;
}

const int64_t kMin = 60, kHour = 3600, kDay = 86400;
// Keeps everything for 30 minutes, then one snapshot per 15 minutes up to 24 hours, then one per
// hour up to 30 days.
const RetentionSettings kDefault = Rules(30, 15, 24, 30);

// Each case lists its snapshots from newest to oldest, as tag, age, source, label and changed
// count, followed by the tags expected to go, the protected count, the rules and the protected
// tags.
TEST(RetentionChoice, KeepPrioritiesAndBuckets) {
    // "new" and "old" sit alone at both ends so that the buckets in the middle show the choice.
    const Snap newest{"new", 0, L"manual", L"", 0};
    // At 400 days this lies far outside the hourly window, so it shares no bucket with the
    // snapshots under test.
    const Snap oldest{"old", 400 * kDay, L"manual", L"", 0};
    // Ages of 61 to 65 minutes fall between 10:55 and 10:59, inside one quarter hour, so those
    // snapshots compete for one place. In the first case "man" has priority 80 and "fc" 20, so
    // "fc" goes although it changed 50 files. In the case with "post" and "odd2" the extra 1 and 2
    // seconds put both just before 09:00. In the clamping case s1 is at 10:50:10 and s2 at
    // 10:50:40, the same minute, so the earlier s1 goes, while s3 at 10:48:59 has its minute to
    // itself.
    const std::vector<RetentionCase> cases = {
        {"priority decides: manual beats filechange",
         {newest, {"fc", 65 * kMin, L"filechange", L"", 50}, {"man", 62 * kMin, L"manual", L"", 0}, oldest},
         {"fc"}, 0, kDefault, {}},
        {"then the larger changed count",
         {newest, {"few", 61 * kMin, L"schedule", L"", 1}, {"many", 64 * kMin, L"schedule", L"", 5}, oldest},
         {"few"}, 0, kDefault, {}},
        {"then the later id",
         {newest, {"early", 64 * kMin, L"schedule", L"", 2}, {"late", 61 * kMin, L"schedule", L"", 2}, oldest},
         {"early"}, 0, kDefault, {}},
        {"a label lifts filechange above manual",
         {newest, {"named", 64 * kMin, L"filechange", L"mine", 0}, {"man", 61 * kMin, L"manual", L"", 9}, oldest},
         {"man"}, 0, kDefault, {}},
        {"unknown source ranks between schedule and post-restore",
         {newest, {"odd", 64 * kMin, L"", L"", 0}, {"sch", 61 * kMin, L"schedule", L"", 9},
          {"post", 3 * kHour + 1, L"post-restore", L"", 0}, {"odd2", 3 * kHour + 2, L"whatever", L"", 9}, oldest},
         {"sch", "odd2"}, 0, kDefault, {}},
        {"labelled, pre-restore and protected losers stay and are counted",
         {newest, {"keeper", 61 * kMin, L"pre-restore", L"", 9}, {"pre", 62 * kMin, L"pre-restore", L"", 1},
          {"named", 63 * kMin, L"schedule", L"x", 0}, {"browsed", 64 * kMin, L"schedule", L"", 0},
          {"plain", 64 * kMin + 30, L"schedule", L"", 0}, oldest},
         {"plain"}, 3, kDefault, {"browsed"}},
        {"the newest and the oldest are never removed",
         {{"n", 40 * kMin, L"filechange", L"", 0}, {"keeper", 41 * kMin, L"manual", L"", 0},
          {"o", 42 * kMin, L"filechange", L"", 0}},
         {}, 2, kDefault, {}},
        {"everything younger than the keep-all window stays",
         {newest, {"a", 10 * kMin, L"filechange", L"", 0}, {"b", 11 * kMin, L"filechange", L"", 0},
          {"c", 29 * kMin, L"filechange", L"", 0}, oldest},
         {}, 0, kDefault, {}},
        {"hourly buckets after the dense window",
         {newest, {"h1", 2 * kDay + 10 * kMin, L"schedule", L"", 0}, {"h2", 2 * kDay + 50 * kMin, L"schedule", L"", 0},
          {"h3", 2 * kDay + 70 * kMin, L"schedule", L"", 0}, oldest},
         {"h2"}, 0, kDefault, {}},
        {"rules 0/1/0/0: one snapshot per UTC day",
         {{"c", 1 * kHour, L"schedule", L"", 0},
          {"b2", 1 * kDay + 2 * kHour, L"schedule", L"", 0}, {"b1", 1 * kDay + 3 * kHour, L"schedule", L"", 0},
          // kNow is 12:00: these three lie on one day two days back (16:00, 12:00, 08:00).
          {"a3", 2 * kDay - 4 * kHour, L"schedule", L"", 0}, {"a2", 2 * kDay, L"schedule", L"", 0},
          {"a1", 2 * kDay + 4 * kHour, L"schedule", L"", 0}, {"z", 9 * kDay, L"schedule", L"", 0}},
         {"b1", "a2", "a1"}, 0, Rules(0, 1, 0, 0), {}},
        {"out-of-range rules are clamped (bucket width 0 is 1 minute)",
         {newest, {"s1", 70 * kMin - 10, L"schedule", L"", 0}, {"s2", 70 * kMin - 40, L"schedule", L"", 0},
          {"s3", 71 * kMin + 1, L"schedule", L"", 0}, oldest},
         {"s1"}, 0, Rules(-5, 0, 9999, -1), {}},
    };

    for (const RetentionCase& c : cases) {
        RetentionSettings rules = c.rules;
        // The choice is made with clamped rules, so the out-of-range case depends on this call
        // coming first.
        rules.Clamp();
        std::vector<SnapshotSummary> list;
        // Failures are easier to read as tags than as ids, so each id is mapped back after the
        // choice.
        std::map<CString, std::string> tagOf;
        std::vector<CString> protectedIds;
        for (const Snap& s : c.snaps) {
            SnapshotSummary summary;
            summary.id = IdOf(kNow - static_cast<uint64_t>(s.secondsAgo) * kSecond);
            summary.source = s.source;
            summary.label = s.label;
            summary.changed = s.changed;
            tagOf[summary.id] = s.tag;
            for (const std::string& p : c.protectedTags)
                if (p == s.tag) protectedIds.push_back(summary.id);
            list.push_back(summary);
        }
        // Newest first, which puts the newest and oldest snapshots, the two that are never
        // removed, at the ends of the list.
        std::sort(list.begin(), list.end(), [](const SnapshotSummary& a, const SnapshotSummary& b) { return b.id < a.id; });

        RetentionResult result;
        ChooseRetentionRemovals(list, rules, kNow, protectedIds, result);
        std::vector<std::string> removed;
        for (const CString& id : result.removedIds) removed.push_back(tagOf[id]);
        std::vector<std::string> expected = c.removed;
        // Both tag lists are sorted because the table names the removed tags in no particular
        // order. The order of the ids themselves is checked separately below.
        std::sort(removed.begin(), removed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, removed) << c.name;
        EXPECT_EQ(c.protectedCount, result.protectedCount) << c.name;
        // The removed ids must come out newest first, like the input list.
        EXPECT_TRUE(std::is_sorted(result.removedIds.begin(), result.removedIds.end(),
                                   [](const CString& a, const CString& b) { return b < a; }))
            << c.name;
    }
}

// The table fixes the rank of each source. An empty source and "Manual" both give 50, the rank of
// an unknown source, so the match is case-sensitive.
TEST(RetentionChoice, PriorityTable) {
    const std::pair<const wchar_t*, int> rows[] = {{L"pre-restore", 100}, {L"mcp", 90},          {L"manual", 80},
                                                   {L"union", 70},        {L"cli", 65},          {L"post-restore", 60},
                                                   {L"schedule", 40},     {L"filechange", 20},   {L"", 50},
                                                   {L"Manual", 50}};
    for (const auto& [source, priority] : rows) {
        SnapshotSummary summary;
        summary.source = source;
        EXPECT_EQ(priority, GetKeepPriority(summary)) << ToUtf8(source);
        summary.label = L"named";
        // A label raises the priority to at least 95 and never lowers it: "filechange" goes from
        // 20 to 95, while "pre-restore" stays at 100.
        EXPECT_EQ(priority > 95 ? priority : 95, GetKeepPriority(summary)) << ToUtf8(source);
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RetentionRunTest : public RepoFixture {};

TEST_F(RetentionRunTest, DryRunThenRealRunRemoveTheSameSnapshotsAndCompact) {
    // Three scheduled snapshots on one old UTC day and one on the next: with one survivor per day
    // the latest of the first day is kept, the first is the oldest, so only the middle one goes.
    Write(L"a.txt", "one");
    const CString first = SnapshotAt(L"2020-03-01T08-00-00.000Z", L"", SnapshotOrigin::Schedule);
    Write(L"a.txt", "two, only in the middle snapshot");
    const CString middle = SnapshotAt(L"2020-03-01T12-00-00.000Z", L"", SnapshotOrigin::Schedule);
    Write(L"a.txt", "three");
    const CString last = SnapshotAt(L"2020-03-01T16-00-00.000Z", L"", SnapshotOrigin::Schedule);
    // Changes the tree for the next day's snapshot while a.txt keeps the content "three", so the
    // text of the middle snapshot is used nowhere else.
    Write(L"b.txt", "b");
    const CString next = SnapshotAt(L"2020-03-02T10-00-00.000Z");
    const CString middleObject = ObjectOf(EntryOf(middle, L"a.txt"));
    // It must not count as a snapshot: the preview below examines 4, not 5.
    MakeFolders(SnapshotsFolder() + L"\\2020-03-05T00-00-00.000Z");  // empty leftover of a removal

    RetentionResult preview;
    CString error;
    ASSERT_TRUE(ApplyRetention(plan, Rules(0, 1, 0, 0), true, {}, preview, error)) << error.GetString();
    EXPECT_EQ(4, preview.examined);
    // A dry run reports what would go and deletes nothing, as the unchanged list and the surviving
    // object show.
    EXPECT_EQ(1, preview.removed);
    EXPECT_EQ(std::vector<CString>{middle}, preview.removedIds);
    // The first snapshot loses its day to the last one but stays because it is the oldest.
    EXPECT_EQ(1, preview.protectedCount);
    EXPECT_EQ(4u, List().size());
    EXPECT_TRUE(PathExists(middleObject));

    // The snapshot being browsed is never removed.
    RetentionResult guarded;
    ASSERT_TRUE(ApplyRetention(plan, Rules(0, 1, 0, 0), true, {middle}, guarded, error));
    EXPECT_EQ(0, guarded.removed);
    // The oldest snapshot and now the middle one, which lost its bucket as well.
    EXPECT_EQ(2, guarded.protectedCount);

    RetentionResult run;
    std::vector<std::string> stages;
    ASSERT_TRUE(ApplyRetention(plan, Rules(0, 1, 0, 0), false, {}, run, error,
                               [&](int, int, const CString& stage) { stages.push_back(ToUtf8(stage)); }))
        << error.GetString();
    EXPECT_EQ(preview.removedIds, run.removedIds);
    EXPECT_EQ(1, run.removed);
    EXPECT_EQ(0, run.failed);
    EXPECT_TRUE(run.compactOk);
    // Compaction drops the one object that no remaining snapshot refers to. The text "two, only in
    // the middle snapshot" is 32 bytes long, hence the 32 bytes reclaimed.
    EXPECT_EQ(1, run.compact.deletedObjects);
    EXPECT_EQ(32u, run.compact.bytesReclaimed);
    EXPECT_FALSE(PathExists(middleObject));
    EXPECT_EQ("Retention: removing snapshots", stages.front());
    const std::vector<SnapshotSummary> list = List();
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(next, list[0].id);
    EXPECT_EQ(last, list[1].id);
    EXPECT_EQ(first, list[2].id);
}

// A repository that cannot be read completely must stop the run before anything is deleted. The
// single snapshot at the start is both newest and oldest, so it stays however old it is.
TEST_F(RetentionRunTest, StopsWhenSnapshotsCannotBeSeen) {
    WriteManifest(L"2020-01-01T00-00-00.000Z", "schedule");
    RetentionResult result;
    CString error;
    ASSERT_TRUE(ApplyRetention(plan, kDefault, false, {}, result, error)) << error.GetString();
    EXPECT_EQ(1, result.examined);
    EXPECT_EQ(0, result.removed);

    // With these two the day would have a snapshot to remove, the one at 00:05, so the unchanged
    // list further down shows that the run really stopped.
    WriteManifest(L"2020-01-01T00-05-00.000Z", "schedule");
    WriteManifest(L"2020-01-01T00-06-00.000Z", "schedule");
    // An empty manifest cannot be parsed and makes the run fail.
    WriteManifestBytes(L"2020-01-01T00-07-00.000Z", "");
    EXPECT_FALSE(ApplyRetention(plan, Rules(0, 1, 0, 0), false, {}, result, error));
    EXPECT_EQ(CString(L"Retention aborted: 1 snapshot manifest(s) could not be read. Repair or remove the offending "
                      L"snapshot folder(s), then re-run."),
              error);
    EXPECT_EQ(3u, List().size());  // nothing was removed

    RemoveTree(SnapshotsFolder());
    // A plain file where the snapshots folder belongs must give an error rather than pass for an
    // empty repository.
    ASSERT_TRUE(WriteBytes(SnapshotsFolder(), "not a folder"));
    // Cleared so that the message of the previous failure cannot satisfy the check below.
    error.Empty();
    EXPECT_FALSE(ApplyRetention(plan, kDefault, false, {}, result, error));
    EXPECT_FALSE(error.IsEmpty());
}

TEST_F(RetentionRunTest, FolderNamesThatAreNotTimesAreKept) {
    WriteManifest(L"2020-01-01T00-00-00.000Z", "schedule");
    WriteManifest(L"2020-01-01T00-00-10.000Z", "schedule");
    WriteManifest(L"2020-01-01T00-00-20.000Z", "schedule");
    // Text comparison places "imported" above the timed ids, because a letter sorts after the
    // digit 2.
    WriteManifest(L"imported", "schedule");
    RetentionResult result;
    CString error;
    ASSERT_TRUE(ApplyRetention(plan, Rules(0, 1, 0, 0), false, {}, result, error)) << error.GetString();
    EXPECT_EQ(4, result.examined);
    // "imported" sorts first (newest); the three timed ones share a day: the keeper is the latest,
    // the earliest is the oldest, so only the middle one goes.
    EXPECT_EQ(std::vector<CString>{L"2020-01-01T00-00-10.000Z"}, result.removedIds);
    EXPECT_EQ(2, result.protectedCount);  // the oldest loser and "imported"
    EXPECT_EQ(1, result.removed);
    EXPECT_TRUE(result.compactOk);
}

}  // namespace
