// The three named sets of cleanup rules offered by the cleanup rules dialog and the
// schedule dialog. A combo box lists them in table order, then a fourth "Custom" entry
// that stands for any values matching none of them.
#pragma once

#include <cstdint>

struct RetentionPreset {
    const wchar_t* displayName;
    int32_t keepAllMinutes;
    int32_t denseBucketMinutes;
    int32_t denseWindowHours;
    int32_t hourlyWindowDays;
};

// Balanced equals the defaults of RetentionSettings.
inline constexpr RetentionPreset RetentionPresets[] = {
    {L"Detailed - keeps the most", 60, 5, 48, 90},
    {L"Balanced - recommended", 30, 15, 24, 30},
    {L"Lean - smallest repository", 15, 60, 12, 7},
};
inline constexpr int kRetentionPresetCount = 3;
// The combo index of "Custom", after the presets.
inline constexpr int kRetentionCustomIndex = kRetentionPresetCount;

// The index of the first preset whose four values equal these, else kRetentionCustomIndex.
int FindRetentionPreset(int32_t keepAllMinutes, int32_t denseBucketMinutes, int32_t denseWindowHours,
                        int32_t hourlyWindowDays);
