/*
 * Thins out a plan's snapshots by age. ApplyRetention lists them, lets ChooseRetentionRemovals
 * group them into time buckets and pick one keeper for each, then deletes the rest and compacts
 * the repository. The choice itself touches no disk and takes the current time as an argument, so
 * a dry run gets the same list as a real one. Times are FILETIME ticks in UTC throughout.
 */
#include "engine/Retention.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "engine/Manifest.h"
#include "engine/SnapshotReader.h"
#include "engine/SnapshotRemoval.h"

namespace {

// FILETIME counts units of 100 ns, 10,000,000 a second, so a minute is 60 times that.
constexpr uint64_t kMinute = 600000000ull;
constexpr uint64_t kHour = 36000000000ull;
constexpr uint64_t kDay = 864000000000ull;

uint64_t ToTicks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool ReadSnapshotTicks(const CString& id, uint64_t& ticks) {
    SYSTEMTIME utc{};
    FILETIME time{};
    if (!ParseSnapshotTime(id, utc) || !SystemTimeToFileTime(&utc, &time)) return false;
    ticks = ToTicks(time);
    return true;
}

}  // namespace

int GetKeepPriority(const SnapshotSummary& summary) {
    static const struct {
        const wchar_t* source;
        int priority;
    } kTable[] = {{L"pre-restore", 100}, {L"mcp", 90},          {L"manual", 80},   {L"union", 70},
                  {L"cli", 65},          {L"post-restore", 60}, {L"schedule", 40}, {L"filechange", 20}};
    // A source outside the table ranks above scheduled and file-change snapshots but below the
    // other rows. A label lifts the rank to at least 95: a labelled "schedule" goes from 40 to 95,
    // a labelled "pre-restore" stays at 100.
    int priority = 50;
    for (const auto& row : kTable) {
        if (summary.source == row.source) {
            priority = row.priority;
            break;
        }
    }
    if (!summary.label.IsEmpty()) priority = (std::max)(priority, 95);
    return priority;
}

void ChooseRetentionRemovals(const std::vector<SnapshotSummary>& snapshots, const RetentionSettings& rules,
                             uint64_t nowTicks, const std::vector<CString>& protectedIds, RetentionResult& result) {
    // Only the id list is reset; protectedCount is added to, so the caller passes a fresh result.
    // The snapshots must come newest first, since the ends of the list are spared below.
    result.removedIds.clear();
    if (snapshots.size() < 2) return;
    const CString& newestId = snapshots.front().id;
    const CString& oldestId = snapshots.back().id;

    // Negative limits are raised before the cast, which would turn them into huge unsigned values,
    // and the bucket width is at least 1 because it is a divisor.
    const uint64_t keepAll = static_cast<uint64_t>((std::max)(rules.keepAllMinutes, 0)) * kMinute;
    const uint64_t denseWidth = static_cast<uint64_t>((std::max)(rules.denseBucketMinutes, 1)) * kMinute;
    const uint64_t denseWindow = static_cast<uint64_t>((std::max)(rules.denseWindowHours, 0)) * kHour;
    const uint64_t hourlyWindow = static_cast<uint64_t>((std::max)(rules.hourlyWindowDays, 0)) * kDay;

    std::map<CString, std::vector<const SnapshotSummary*>> buckets;
    for (const SnapshotSummary& snapshot : snapshots) {
        uint64_t ticks = 0;
        if (!ReadSnapshotTicks(snapshot.id, ticks)) {
            ++result.protectedCount;
            continue;
        }
        // A snapshot dated in the future gets age 0 instead of an unsigned wraparound.
        const uint64_t age = ticks < nowTicks ? nowTicks - ticks : 0;
        if (age < keepAll) continue;
        CString name;
        // Buckets follow fixed clock time, not the distance from now, so they do not shift between
        // runs. With a width of 15 minutes, 10:07 and 10:14 share a bucket and 10:16 falls in the
        // next. The letter keeps equal numbers of different widths apart.
        if (age < denseWindow)
            name.Format(L"D%llu", static_cast<unsigned long long>(ticks / denseWidth));
        else if (age < hourlyWindow)
            name.Format(L"H%llu", static_cast<unsigned long long>(ticks / kHour));
        else
            name.Format(L"Y%llu", static_cast<unsigned long long>(ticks / kDay));
        buckets[name].push_back(&snapshot);
    }

    for (const auto& [name, members] : buckets) {
        if (members.size() < 2) continue;
        const SnapshotSummary* keeper = members.front();
        for (const SnapshotSummary* member : members) {
            // Higher priority wins, then the larger changed value, then the greater id, so the
            // keeper does not depend on list order.
            const int a = GetKeepPriority(*member), b = GetKeepPriority(*keeper);
            if (a != b ? a > b : (member->changed != keeper->changed ? member->changed > keeper->changed
                                                                     : keeper->id < member->id))
                keeper = member;
        }
        for (const SnapshotSummary* member : members) {
            if (member == keeper) continue;
            // Protection spares a snapshot that lost its bucket, so a bucket can retain more than
            // its keeper. Keepers are not counted as protected.
            const bool isProtected =
                std::find(protectedIds.begin(), protectedIds.end(), member->id) != protectedIds.end() ||
                member->id == newestId || member->id == oldestId || !member->label.IsEmpty() ||
                member->source == L"pre-restore";
            if (isProtected)
                ++result.protectedCount;
            else
                result.removedIds.push_back(member->id);
        }
    }
    std::sort(result.removedIds.begin(), result.removedIds.end(),
              [](const CString& a, const CString& b) { return b < a; });
}

bool ApplyRetention(const BackupPlan& plan, const RetentionSettings& rulesIn, bool dryRun,
                    const std::vector<CString>& protectedIds, RetentionResult& result, CString& error,
                    const ProgressCallback& progress) {
    result = RetentionResult();
    RetentionSettings rules = rulesIn;
    rules.Clamp();

    std::vector<SnapshotSummary> snapshots;
    int skipped = 0;
    // A listing that failed, or left snapshots out, would make their neighbours look removable.
    if (!ListSnapshots(plan, snapshots, &skipped, error)) return false;
    if (skipped > 0) {
        std::vector<UnreadableSnapshot> unreadable;
        if (!FindUnreadableSnapshotFolders(plan, snapshots, unreadable, error)) return false;
        if (!unreadable.empty()) {
            error.Format(L"Retention aborted: %d snapshot manifest(s) could not be read. Repair or remove the offending "
                         L"snapshot folder(s), then re-run.",
                         static_cast<int>(unreadable.size()));
            return false;
        }
    }
    result.examined = static_cast<int32_t>(snapshots.size());
    if (snapshots.size() < 2) return true;

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ChooseRetentionRemovals(snapshots, rules, ToTicks(now), protectedIds, result);

    if (dryRun) {
        // In a dry run this is the number that would be removed.
        result.removed = static_cast<int32_t>(result.removedIds.size());
        return true;
    }
    const int total = static_cast<int>(result.removedIds.size());
    int attempts = 0;
    for (const CString& id : result.removedIds) {
        CString deleteError;
        // One failed deletion is counted and the loop goes on with the others.
        if (DeleteSnapshot(plan, id, deleteError))
            ++result.removed;
        else
            ++result.failed;
        if (progress) progress(++attempts, total, L"Retention: removing snapshots");
    }
    // Compaction runs only after a real removal. Its failure still returns true, so callers must
    // look at compactOk and error as well.
    if (result.removed > 0) {
        CString compactError;
        result.compactOk = plan.CompactRepository(result.compact, compactError, progress);
        if (!result.compactOk) error = compactError;
    }
    return true;
}
