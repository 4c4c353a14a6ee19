/*
 * Looks four cleanup limits up in the preset table, so a dialog can select the matching combo
 * entry.
 */
#include "dialogs/RetentionPresets.h"

int FindRetentionPreset(int32_t keepAllMinutes, int32_t denseBucketMinutes, int32_t denseWindowHours,
                        int32_t hourlyWindowDays) {
    for (int i = 0; i < kRetentionPresetCount; ++i) {
        const RetentionPreset& preset = RetentionPresets[i];
        // One differing value is enough to miss: 30, 15, 24 and 31 give Custom.
        if (preset.keepAllMinutes == keepAllMinutes && preset.denseBucketMinutes == denseBucketMinutes &&
            preset.denseWindowHours == denseWindowHours && preset.hourlyWindowDays == hourlyWindowDays)
            return i;
    }
    return kRetentionCustomIndex;
}
