// The preset table shared by the cleanup rules and schedule dialogs, and how values find
// their preset.
#include <gtest/gtest.h>

#include "dialogs/RetentionPresets.h"
#include "engine/PlanCatalog.h"

TEST(RetentionPresets, ValuesSelectTheirPresetAndAnythingElseIsCustom) {
    struct Row { int32_t keepAll, bucket, window, hourly; int index; };
    const Row rows[] = {
        {60, 5, 48, 90, 0},
        {30, 15, 24, 30, 1},
        {15, 60, 12, 7, 2},
        {30, 15, 24, 31, kRetentionCustomIndex},  // one value off
        {60, 15, 24, 30, kRetentionCustomIndex},  // a mix of two presets
        {-1, -1, -1, -1, kRetentionCustomIndex},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FindRetentionPreset(row.keepAll, row.bucket, row.window, row.hourly), row.index) << row.keepAll;
    EXPECT_EQ(kRetentionCustomIndex, 3);
    EXPECT_STREQ(RetentionPresets[0].displayName, L"Detailed - keeps the most");
    EXPECT_STREQ(RetentionPresets[1].displayName, L"Balanced - recommended");
    EXPECT_STREQ(RetentionPresets[2].displayName, L"Lean - smallest repository");
}

TEST(RetentionPresets, BalancedIsTheDefaultRules) {
    const RetentionSettings defaults;
    EXPECT_EQ(FindRetentionPreset(defaults.keepAllMinutes, defaults.denseBucketMinutes, defaults.denseWindowHours,
                                  defaults.hourlyWindowDays),
              1);
}
