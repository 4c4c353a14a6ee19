// The program's ids and WM_APP messages as one table: a command never equals a pane or
// child-window id, and no two WM_APP messages share a number, except for the pairs listed
// below as shared on purpose. A new id in resources/resource.h or framework/FwIds.h goes into
// the table too.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource.h"

namespace {

struct Id {
    const char* name;
    unsigned value;
};

#define ID_ROW(name) Id{#name, static_cast<unsigned>(name)}

// Everything that reaches a window as a WM_COMMAND id: menus, toolbars, accelerators.
const std::vector<Id> kCommands = {
    ID_ROW(ID_VIEW_CUSTOMIZE),
    ID_ROW(ID_FILE_NEW_BACKUP),
    ID_ROW(ID_FILE_IMPORT_DEFINITION),
    ID_ROW(ID_FILE_BACKUP_PROPERTIES),
    ID_ROW(ID_BACKUP_CREATE_SNAPSHOT),
    ID_ROW(ID_RESTORE_ITEM),
    ID_ROW(ID_TIMELINE_FULL_RANGE),
    ID_ROW(ID_TIMELINE_PREVIOUS_SNAPSHOT),
    ID_ROW(ID_TIMELINE_NEXT_SNAPSHOT),
    ID_ROW(ID_TIMELINE_LAST_SNAPSHOT),
    ID_ROW(ID_TIMELINE_FIRST_SNAPSHOT),
    ID_ROW(ID_TIMELINE_CHANGE_VIEW),
    ID_ROW(ID_DIFF_WITH_CURRENT_FILE),
    ID_ROW(ID_RESTORE_ALL),
    ID_ROW(ID_RESTORE_SELECTED),
    ID_ROW(ID_PLAN_EDIT),
    ID_ROW(ID_PLAN_REMOVE_FROM_CATALOG),
    ID_ROW(ID_BACKUP_RENAME_SNAPSHOT),
    ID_ROW(ID_BACKUP_VERIFY_REPOSITORY),
    ID_ROW(ID_BACKUP_COMPACT_REPOSITORY),
    ID_ROW(ID_PLAN_SCHEDULE),
    ID_ROW(ID_BACKUP_REMOVE_SNAPSHOT),
    ID_ROW(ID_BACKUP_OPEN_SNAPSHOT_FOLDER),
    ID_ROW(ID_BACKUP_SNAPSHOT_DETAILS),
    ID_ROW(ID_TOOLS_AI_DEBOUNCE),
    ID_ROW(ID_DIFF_WITH_PREVIOUS_SNAPSHOT),
    ID_ROW(ID_TIMELINE_HELP),
    ID_ROW(ID_PLAN_HELP),
    ID_ROW(ID_HELP_USER_GUIDE),
    ID_ROW(ID_BACKUP_SQUASH),
    ID_ROW(ID_BACKUP_COMBINE),
    ID_ROW(ID_DIFF_SAVE),
    ID_ROW(ID_TOOLS_START_WITH_WINDOWS),
    ID_ROW(ID_BACKUP_CLEAN_UP_NOW),
    ID_ROW(ID_BACKUP_CLEANUP_RULES),
    ID_ROW(ID_TRAY_OPEN),
    ID_ROW(ID_TRAY_CREATE_SNAPSHOT),
    ID_ROW(ID_TRAY_EXIT),
    ID_ROW(ID_VIEW_SHOW_DELETED),
    ID_ROW(ID_VIEW_CHANGES_VS_PREVIOUS),
    ID_ROW(ID_VIEW_CHANGES_VS_SOURCE),
    ID_ROW(ID_FILE_PRINT_SETUP),
    ID_ROW(ID_FILE_PRINT),
    ID_ROW(ID_FILE_PRINT_PREVIEW),
    ID_ROW(ID_EDIT_COPY),
    ID_ROW(ID_EDIT_CUT),
    ID_ROW(ID_EDIT_PASTE),
    ID_ROW(ID_EDIT_UNDO),
    ID_ROW(ID_APP_ABOUT),
    ID_ROW(ID_APP_EXIT),
    ID_ROW(ID_NEXT_PANE),
    ID_ROW(ID_PREV_PANE),
    ID_ROW(ID_VIEW_TOOLBAR),
    ID_ROW(ID_VIEW_STATUS_BAR),
};

// Ids of panes and child windows: the splitters' panes (row * 16 + column above the first),
// the bars, the program's child windows and the dialogs' controls.
const std::vector<Id> kWindows = {
    {"AFX_IDW_PANE_FIRST (row 0, column 0)", AFX_IDW_PANE_FIRST},
    {"AFX_IDW_PANE_FIRST + 1 (row 0, column 1)", AFX_IDW_PANE_FIRST + 1},
    {"AFX_IDW_PANE_FIRST + 16 (row 1, column 0)", AFX_IDW_PANE_FIRST + 16},
    ID_ROW(AFX_IDW_STATUS_BAR),
    ID_ROW(AFX_IDW_MENUBAR),
    {"AFX_IDW_USER_TOOLBAR_FIRST + 0", AFX_IDW_USER_TOOLBAR_FIRST + 0},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 1", AFX_IDW_USER_TOOLBAR_FIRST + 1},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 2", AFX_IDW_USER_TOOLBAR_FIRST + 2},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 3", AFX_IDW_USER_TOOLBAR_FIRST + 3},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 4", AFX_IDW_USER_TOOLBAR_FIRST + 4},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 5", AFX_IDW_USER_TOOLBAR_FIRST + 5},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 6", AFX_IDW_USER_TOOLBAR_FIRST + 6},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 7", AFX_IDW_USER_TOOLBAR_FIRST + 7},
    {"AFX_IDW_USER_TOOLBAR_FIRST + 8", AFX_IDW_USER_TOOLBAR_FIRST + 8},
    ID_ROW(AFX_IDW_USER_TOOLBAR_LAST),
    ID_ROW(IDC_STATUS_PANE),
    ID_ROW(IDC_TIMELINE_TOOLBAR),
    ID_ROW(IDC_DIFF_TEXT),
    ID_ROW(IDC_DIFF_MINIMAP),
    ID_ROW(IDC_DIFF_HEADER),
    ID_ROW(IDC_DIFF_TOOLBAR),
    ID_ROW(IDC_HELP_VIEW),
    ID_ROW(IDC_PLAN_TOOLBAR),
    ID_ROW(IDC_PLAN_CARD_LIST),
    ID_ROW(IDC_PLAN_CARD_AREA),
    ID_ROW(IDC_PLAN_HEADER),
    ID_ROW(IDC_PLAN_COUNT),
    ID_ROW(IDC_PLAN_NEW_BUTTON),
    ID_ROW(IDC_PLAN_EDIT_BUTTON),
    ID_ROW(IDC_PLAN_REMOVE_BUTTON),
    ID_ROW(IDC_PLAN_SNAPSHOT_BUTTON),
    ID_ROW(IDC_SNAPSHOT_NAME),
    ID_ROW(IDC_SNAPSHOT_NAME_NOTE),
    ID_ROW(IDC_DEBOUNCE_QUIET),
    ID_ROW(IDC_DEBOUNCE_MAX),
    ID_ROW(IDC_DEBOUNCE_COOLDOWN),
    ID_ROW(IDC_DEBOUNCE_DEFAULTS),
    ID_ROW(IDC_DEBOUNCE_HELP),
    ID_ROW(IDC_RESTORE_ORIGINAL),
    ID_ROW(IDC_RESTORE_DIFFERENT),
    ID_ROW(IDC_RESTORE_DESTINATION),
    ID_ROW(IDC_RESTORE_BROWSE),
    ID_ROW(IDC_RESTORE_DELETE),
    ID_ROW(IDC_RESTORE_SNAPSHOT),
    ID_ROW(IDC_RESTORE_COUNT),
    ID_ROW(IDC_RESTORE_OVERWRITE),
    ID_ROW(IDC_RESTORE_DELETE_COUNT),
    ID_ROW(IDC_RESTORE_HINT),
    ID_ROW(IDC_RESTORE_PROGRESS),
    ID_ROW(IDC_RESTORE_STATUS),
    ID_ROW(IDC_RESTORE_SKIP_COUNT),
    ID_ROW(IDC_TASK_PROGRESS_TEXT),
    ID_ROW(IDC_TASK_PROGRESS_BAR),
    ID_ROW(IDC_RETENTION_ENABLED),
    ID_ROW(IDC_RETENTION_KEEP_ALL),
    ID_ROW(IDC_RETENTION_DENSE_BUCKET),
    ID_ROW(IDC_RETENTION_DENSE_WINDOW),
    ID_ROW(IDC_RETENTION_HOURLY_WINDOW),
    ID_ROW(IDC_RETENTION_DEFAULTS),
    ID_ROW(IDC_RETENTION_EXPLANATION),
    ID_ROW(IDC_RETENTION_PRESET),
    ID_ROW(IDC_RETENTION_CHART),
    ID_ROW(IDC_PLAN_NAME),
    ID_ROW(IDC_PLAN_DESTINATION),
    ID_ROW(IDC_PLAN_FOLDERS),
    ID_ROW(IDC_PLAN_INCLUDE_SUBFOLDERS),
    ID_ROW(IDC_PLAN_INCLUDE_PATTERNS),
    ID_ROW(IDC_PLAN_EXCLUDE_PATTERNS),
    ID_ROW(IDC_PLAN_ADD_FOLDER),
    ID_ROW(IDC_PLAN_REMOVE_FOLDER),
    ID_ROW(IDC_PLAN_BROWSE_DESTINATION),
    ID_ROW(IDC_PLAN_INCLUDE_PRESETS),
    ID_ROW(IDC_PLAN_EXCLUDE_PRESETS),
    ID_ROW(IDC_PLAN_MODE_INCLUDE),
    ID_ROW(IDC_PLAN_MODE_EXCLUDE),
    ID_ROW(IDC_PLAN_COUNT_FILES),
    ID_ROW(IDC_PLAN_FOLDER_NAME),
    ID_ROW(IDC_PLAN_BACKUP_PATH),
    ID_ROW(IDC_PLAN_SKIP_LARGE),
    ID_ROW(IDC_PLAN_SIZE),
    ID_ROW(IDC_PLAN_SIZE_UNIT),
    ID_ROW(IDC_PLAN_FREE_SPACE),
    ID_ROW(IDC_PLAN_ADD_INCLUDE_PRESET),
    ID_ROW(IDC_PLAN_ADD_EXCLUDE_PRESET),
    ID_ROW(IDC_PLAN_CLEAR_INCLUDE),
    ID_ROW(IDC_PLAN_CLEAR_EXCLUDE),
    ID_ROW(IDC_PLAN_HELP),
    ID_ROW(IDC_PLAN_DESTINATION_LABEL),
    ID_ROW(IDC_SCHEDULE_PLAN_NAME),
    ID_ROW(IDC_SCHEDULE_INTERVAL),
    ID_ROW(IDC_SCHEDULE_DISABLE),
    ID_ROW(IDC_SCHEDULE_MODE_INTERVAL),
    ID_ROW(IDC_SCHEDULE_MODE_DAILY),
    ID_ROW(IDC_SCHEDULE_HOUR),
    ID_ROW(IDC_SCHEDULE_MINUTE),
    ID_ROW(IDC_SCHEDULE_SUNDAY),
    ID_ROW(IDC_SCHEDULE_MONDAY),
    ID_ROW(IDC_SCHEDULE_TUESDAY),
    ID_ROW(IDC_SCHEDULE_WEDNESDAY),
    ID_ROW(IDC_SCHEDULE_THURSDAY),
    ID_ROW(IDC_SCHEDULE_FRIDAY),
    ID_ROW(IDC_SCHEDULE_SATURDAY),
    ID_ROW(IDC_SCHEDULE_MODE_FILE_CHANGE),
    ID_ROW(IDC_SCHEDULE_CLEANUP),
    ID_ROW(IDC_SCHEDULE_CLEANUP_PRESET),
};

// Every WM_APP message of the program and of the generic controls.
const std::vector<Id> kMessages = {
    ID_ROW(WM_TRAY_NOTIFY),
    ID_ROW(WM_JOB_RESULT),
    ID_ROW(WM_ENGINE_WARNING),
    ID_ROW(WM_RUN_FORWARDED),
    ID_ROW(WM_FILE_HISTORY_READY),
    ID_ROW(WM_LIVE_COMPARE_READY),
    ID_ROW(WM_RESTORE_PROGRESS),
    ID_ROW(WM_RESTORE_FINISHED),
    ID_ROW(WM_RESTORE_CHECKED),
    ID_ROW(WM_TASK_FINISHED),
    ID_ROW(WM_DIFF_SELECTION_CHECK),
    ID_ROW(WM_MARKDOWN_SETUP),
};

struct Shared {
    const char* first;
    const char* second;
};

// Numbers two meanings share on purpose, each with why the two never meet.
const Shared kSharedOnPurpose[] = {
    // The view options are commands of the frame and the timeline toolbar; the panes of the
    // same numbers are windows inside splitters, which send no WM_COMMAND of their own.
    {"ID_VIEW_SHOW_DELETED", "AFX_IDW_PANE_FIRST (row 0, column 0)"},
    {"ID_VIEW_CHANGES_VS_PREVIOUS", "AFX_IDW_PANE_FIRST + 1 (row 0, column 1)"},
    // The status bar toggle is the bar's own id.
    {"ID_VIEW_STATUS_BAR", "AFX_IDW_STATUS_BAR"},
    // Private messages of windows that never receive each other's: the timeline and the
    // file list on one side, a restore dialog on the other.
    {"WM_FILE_HISTORY_READY", "WM_RESTORE_PROGRESS"},
    {"WM_LIVE_COMPARE_READY", "WM_RESTORE_FINISHED"},
};

bool IsSharedOnPurpose(const std::string& a, const std::string& b) {
    for (const Shared& s : kSharedOnPurpose) {
        if ((a == s.first && b == s.second) || (a == s.second && b == s.first)) return true;
    }
    return false;
}

// "a = b = n" for every pair of the two lists (or of one list with itself) that share a
// number without being listed above.
std::vector<std::string> UnlistedClashes(const std::vector<Id>& left, const std::vector<Id>& right, bool sameList) {
    std::vector<std::string> clashes;
    for (size_t i = 0; i < left.size(); ++i) {
        for (size_t j = sameList ? i + 1 : 0; j < right.size(); ++j) {
            if (left[i].value != right[j].value) continue;
            if (IsSharedOnPurpose(left[i].name, right[j].name)) continue;
            clashes.push_back(std::string(left[i].name) + " = " + right[j].name + " = " + std::to_string(left[i].value));
        }
    }
    return clashes;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

TEST(IdsTable, NoCommandEqualsAPaneOrChildWindowIdUnlessListed) {
    const std::vector<std::string> clashes = UnlistedClashes(kCommands, kWindows, false);
    EXPECT_TRUE(clashes.empty()) << Joined(clashes);
}

TEST(IdsTable, NoTwoCommandsShareANumber) {
    const std::vector<std::string> clashes = UnlistedClashes(kCommands, kCommands, true);
    EXPECT_TRUE(clashes.empty()) << Joined(clashes);
}

TEST(IdsTable, NoTwoWmAppMessagesShareANumberUnlessListed) {
    const std::vector<std::string> clashes = UnlistedClashes(kMessages, kMessages, true);
    EXPECT_TRUE(clashes.empty()) << Joined(clashes);
    for (const Id& message : kMessages) {
        EXPECT_GE(message.value, static_cast<unsigned>(WM_APP)) << message.name;
        EXPECT_LE(message.value, 0xBFFFu) << message.name;
    }
}

TEST(IdsTable, EveryListedSharingStillHolds) {
    // A pair that no longer shares its number is taken off the list, so that the list says
    // only what is true.
    std::vector<Id> all = kCommands;
    all.insert(all.end(), kWindows.begin(), kWindows.end());
    all.insert(all.end(), kMessages.begin(), kMessages.end());
    auto find = [&](const std::string& name) -> const Id* {
        for (const Id& id : all) {
            if (name == id.name) return &id;
        }
        return nullptr;
    };
    for (const Shared& s : kSharedOnPurpose) {
        const Id* first = find(s.first);
        const Id* second = find(s.second);
        ASSERT_NE(first, nullptr) << s.first;
        ASSERT_NE(second, nullptr) << s.second;
        EXPECT_EQ(first->value, second->value) << s.first << " and " << s.second;
    }
}
