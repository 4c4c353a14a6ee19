// Verify Repository and Compact Repository from the menu, on repositories damaged by hand:
// the report in the activity log and the status line, and what compaction deletes.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Paths.h"
#include "engine/SnapshotRemoval.h"
#include "resources/resource.h"
#include "tests/commands/CommandsFixture.h"

using namespace cmdtest;

namespace {

class MaintenanceCommandsTest : public CommandsTest {
protected:
    // Reads the snapshot's entries and turns the hash of the matching one into an object path,
    // leaving out the first seven characters of the hash. It needs a manifest that can still be
    // read, so the tests call it before they damage that manifest or delete the snapshot. An
    // unknown path records a test failure and gives an empty string, and the test runs on.
    CString ObjectOf(const CString& snapshotId, const wchar_t* relativePath) const {
        std::vector<SnapshotEntry> entries;
        CString error;
        EXPECT_TRUE(ReadSnapshotEntries(fixture.plan, snapshotId, entries, error)) << error.GetString();
        for (const SnapshotEntry& entry : entries)
            if (entry.relativePath == relativePath) return GetObjectPath(fixture.plan, entry.hash.Mid(7));
        ADD_FAILURE() << "no entry " << ToUtf8(relativePath);
        return CString();
    }
    // The log lines from 'from' on with their levels, one "<letter> <text>" each.
    static std::vector<CString> LinesSince(size_t from) {
        // Callers note the log size before a command and pass it here, so lines from earlier steps
        // stay out of the comparison. A start equal to the log size gives an empty list.
        std::vector<CString> lines;
        for (size_t i = from; i < theApp.activityLog.size(); ++i)
            lines.push_back(CString(LogLevelLetter(theApp.activityLog[i].level)) + L" " + theApp.activityLog[i].message);
        return lines;
    }
};

}  // namespace

// Compares the whole list of new lines, so an extra line fails the test as well as a missing one.
// The same sentence must reach both the log, at level S, and the status line.
TEST_F(MaintenanceCommandsTest, AnEmptyStoreVerifiesZeroOfZero) {
    OpenPlan();
    const size_t logStart = theApp.activityLog.size();
    Command(ID_BACKUP_VERIFY_REPOSITORY);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(LinesSince(logStart), (std::vector<CString>{L"I Verifying repository objects...",
                                                          L"S Verified plan 'Fixture': 0 of 0 objects."}));
    EXPECT_EQ(theApp.statusText, L"Verified plan 'Fixture': 0 of 0 objects.");
}

// Builds three snapshots, damages them in different ways and checks one verification run against
// all of it. a.txt keeps its edited text from the second snapshot to the third, so both share one
// object and a single flipped byte affects two snapshots.
TEST_F(MaintenanceCommandsTest, VerifyReportsEveryKindOfDamage) {
    fixture.Write(L"a.txt", "alpha");
    const CString first = SnapshotAt(IdDaysAgo(3, 9, 0));
    fixture.Write(L"a.txt", "alpha, edited");
    const CString second = SnapshotAt(IdDaysAgo(2, 9, 0));
    fixture.Write(L"c.txt", "gamma");
    const CString third = SnapshotAt(IdDaysAgo(1, 9, 0));
    OpenPlan();

    // One byte flipped in an object, another object deleted, one manifest made unreadable.
    const CString flipped = ObjectOf(second, L"a.txt");
    std::string bytes = ReadBytesOr(flipped);
    ASSERT_FALSE(bytes.empty());
    // Flipping a bit keeps the length, so the damage shows in the content and not in the file
    // size.
    bytes[0] ^= 0x01;
    ASSERT_TRUE(WriteBytes(flipped, bytes));
    // The path is looked up here while the third manifest is still intact; further down that
    // manifest is rewritten with a bad element.
    ASSERT_TRUE(::DeleteFileW(ObjectOf(third, L"c.txt")));
    ASSERT_TRUE(WriteBytes(GetManifestPath(fixture.plan, first), "{ not json"));
    // And one element of a manifest that names nothing: that snapshot stays, the element is named.
    std::string manifestBytes = ReadBytesOr(GetManifestPath(fixture.plan, third));
    // A UTF-8 byte order mark, if there is one, is removed here, and dump() writes none back.
    if (manifestBytes.rfind("\xEF\xBB\xBF", 0) == 0) manifestBytes.erase(0, 3);
    nlohmann::json manifest = nlohmann::json::parse(manifestBytes);
    manifest["entries"].push_back(7);
    ASSERT_TRUE(WriteBytes(GetManifestPath(fixture.plan, third), manifest.dump()));
    // The report counts entries from 1, so the size after the push is the number of the added
    // element. With three real entries before it, the size is 4 and the report names entry 4.
    const int damagedIndex = static_cast<int>(manifest["entries"].size());
    // What an interrupted write leaves: no damage, but reported.
    const CString leftoverFolder = L"2020-01-01T00-00-00.000Z";
    ASSERT_TRUE(MakeFolders(fixture.SnapshotFolder(leftoverFolder)));
    // Placed in the folder of a real object, so verification must tell it apart from the objects
    // stored there.
    const CString leftoverFile = GetParentPath(flipped) + L"\\stale.tmp";
    ASSERT_TRUE(WriteBytes(leftoverFile, "half"));

    const size_t logStart = theApp.activityLog.size();
    Command(ID_BACKUP_VERIFY_REPOSITORY);
    ASSERT_TRUE(WaitForIdle());
    const std::vector<CString> lines = LinesSince(logStart);
    // Looks for a complete line anywhere in the list, so the order of the findings is left open;
    // the position is checked just for the closing summary.
    const auto has = [&lines](const CString& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has(L"E Corrupted object: " + flipped));
    // The corrupted object is moved aside, so both snapshots that hold the edited text report it
    // as missing.
    EXPECT_TRUE(has(L"E Missing blob for " + second + L": a.txt"));
    EXPECT_TRUE(has(L"E Missing blob for " + third + L": a.txt"));
    EXPECT_TRUE(has(L"E Missing blob for " + third + L": c.txt"));
    bool manifestReported = false;
    // Compares the beginning of the line alone, because the reason that follows the last colon is
    // not fixed by this test.
    for (const CString& line : lines) manifestReported |= line.Find(L"E Unreadable manifest: " + first + L": ") == 0;
    EXPECT_TRUE(manifestReported);
    EXPECT_TRUE(has(L"W Corrupted object moved aside: " + flipped +
                    L".corrupt (the next snapshot of this content stores it afresh)"));
    EXPECT_TRUE(PathExists(flipped + L".corrupt"));
    EXPECT_TRUE(has(FormatString(L"E Damaged manifest entry: %s: entry %d is not an object", third.GetString(),
                                 damagedIndex)));
    EXPECT_TRUE(has(L"I Leftover of an interrupted write: snapshot folder " + leftoverFolder));
    EXPECT_TRUE(has(L"I Leftover of an interrupted write: " + leftoverFile));

    // Objects: file.txt three times, "alpha" and the edited text; "gamma" is gone.
    const CString total = L"Verified plan 'Fixture': 4 of 5 objects. 1 corrupted, 3 missing, 0 unreadable. 1 snapshot "
                          L"manifest(s) could not be read. 1 damaged manifest entry left out. 1 corrupted object(s) "
                          L"moved aside. 2 leftover(s) of "
                          L"interrupted writes; Compact Repository removes them.";
    // Stops the test before back() is called on an empty vector, which would be undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), L"E " + total);
    EXPECT_EQ(theApp.statusText, total);
}

TEST_F(MaintenanceCommandsTest, CompactAfterARemovalDeletesTheOrphans) {
    SnapshotAt(IdDaysAgo(2, 9, 0));
    fixture.Write(L"big.bin", std::string(1572864, 'x'));  // 1.5 MiB
    const CString removed = SnapshotAt(IdDaysAgo(1, 9, 0));
    OpenPlan();
    // Both paths must be taken before DeleteSnapshot, since ObjectOf finds them through the
    // snapshot's entries.
    const CString big = ObjectOf(removed, L"big.bin");
    const CString newerText = ObjectOf(removed, L"file.txt");
    CString error;
    ASSERT_TRUE(DeleteSnapshot(fixture.plan, removed, error)) << error.GetString();
    const CString leftoverFolder = fixture.SnapshotFolder(L"2020-01-01T00-00-00.000Z");
    ASSERT_TRUE(MakeFolders(leftoverFolder));

    // Declining the question changes nothing and leaves no trace.
    AnswerQuestionsWith(IDNO);
    size_t logStart = theApp.activityLog.size();
    Command(ID_BACKUP_COMPACT_REPOSITORY);
    // The answer is set beforehand and the box is already recorded when Command returns, so the
    // declined case needs no wait.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].second, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(theApp.busy);
    EXPECT_EQ(theApp.activityLog.size(), logStart);
    // The snapshot is already deleted at this point, yet its object is still on disk: removing a
    // snapshot leaves its objects to compaction.
    EXPECT_TRUE(PathExists(big));
    EXPECT_TRUE(PathExists(leftoverFolder));

    AnswerQuestionsWith(IDYES);
    logStart = theApp.activityLog.size();
    Command(ID_BACKUP_COMPACT_REPOSITORY);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_FALSE(PathExists(big));
    EXPECT_FALSE(PathExists(newerText));
    EXPECT_FALSE(PathExists(leftoverFolder));
    // The older snapshot keeps its file.txt alive, which is the 1 live blob. The orphans are
    // big.bin and the newer file.txt; 1572864 / 1048576 is 1.5, and the few bytes of text vanish
    // in the rounding to 1.50 MiB.
    const CString message = L"Compact for plan 'Fixture' finished: 1 live blob(s); reclaimed 2 orphan blob(s) (1.50 MiB). "
                            L"Removed 1 leftover(s) of interrupted writes.";
    EXPECT_EQ(LinesSince(logStart), (std::vector<CString>{L"I Compacting repository...", L"S " + message}));
    EXPECT_EQ(theApp.statusText, message);
}
