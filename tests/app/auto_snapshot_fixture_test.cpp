// Fixture plans for tests/e2e/auto_snapshot.sh, which runs the program itself: three
// cataloged plans with running file-change schedules, each with one snapshot.
//   changed    a file edited after its snapshot (while "the program was closed")
//   unchanged  nothing edited; its repository lives inside its watched root
//   burst      two watched roots, src and src2
// Runs only when TERVANE_AUTOSNAP_DIR names the folder to build them in.
#include <gtest/gtest.h>

#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "engine/Paths.h"
#include "engine/PlanCatalog.h"
#include "engine/SnapshotCreate.h"
#include "tests/common/TestSupport.h"

namespace {

void MakePlan(const wchar_t* name, const CString& repository, std::vector<CString> roots) {
    BackupPlan plan;
    plan.Reset(JoinPath(repository, CString(name) + L".zbd.json"), repository);
    plan.planId = CString(L"AUTOSNAP-") + name;
    plan.name = name;
    plan.includePatterns = L"*.txt";
    plan.excludePatterns = L"*.tmp;node_modules";
    for (size_t i = 0; i < roots.size(); ++i) {
        ASSERT_TRUE(WriteBytes(roots[i] + L"\\base.txt", "base"));
        ASSERT_TRUE(MakeFolders(roots[i] + L"\\node_modules\\pkg"));
        plan.watchedRoots.push_back({FormatString(L"root-%02u", static_cast<unsigned>(i + 1)), L"Root", roots[i], true});
    }
    CString error;
    ASSERT_TRUE(plan.SaveDefinition(plan.definitionPath, error)) << error.GetString();
    SnapshotCreateResult result;
    ASSERT_TRUE(plan.CreateSnapshot(L"", SnapshotOrigin::Manual, result, error)) << error.GetString();
    ASSERT_TRUE(result.created);

    PlanCatalogEntry entry;
    entry.planId = plan.planId;
    entry.name = plan.name;
    entry.definitionPath = plan.definitionPath;
    entry.includePatterns = plan.includePatterns;
    entry.excludePatterns = plan.excludePatterns;
    entry.watchedRoots = plan.watchedRoots;
    entry.schedule.exists = true;
    entry.schedule.runState = ScheduleRunState::Running;
    entry.schedule.mode = ScheduleMode::FileChange;
    entry.schedule.runStartedUtc = L"2026-01-05T10:00:00Z";
    ASSERT_TRUE(MakeFolders(GetCatalogFolder()));
    ASSERT_TRUE(entry.Save());
}

}  // namespace

TEST(AutoSnapshotFixture, Make) {
    wchar_t buffer[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TERVANE_AUTOSNAP_DIR", buffer, MAX_PATH) == 0)
        GTEST_SKIP() << "run by tests/e2e/auto_snapshot.sh";
    const CString folder(buffer);
    MakePlan(L"changed", folder + L"\\changed\\repo", {folder + L"\\changed\\src"});
    MakePlan(L"unchanged", folder + L"\\unchanged\\src\\backup", {folder + L"\\unchanged\\src"});
    MakePlan(L"burst", folder + L"\\burst\\repo", {folder + L"\\burst\\src", folder + L"\\burst\\src2"});
    // Edited after the snapshot: a different size, so the quick check sees it.
    ASSERT_TRUE(WriteBytes(folder + L"\\changed\\src\\base.txt", "edited while the program was closed"));
}
