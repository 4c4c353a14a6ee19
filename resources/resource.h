// Ids of the program: dialogs, menus, strings, icons, commands, child windows and its
// WM_APP messages, grouped by range. Numbers must not meet where they could be confused: a
// command never equals a pane or child-window id and two WM_APP messages never share a
// number, except for the pairs tests/app/ids_table_test.cpp lists as shared on purpose (add
// a new id to that table too).
#pragma once

#include "framework/FwIds.h"

// Dialogs
#define IDD_ABOUTBOX                    100
#define IDD_CREATE_SNAPSHOT             132
#define IDD_AI_DEBOUNCE                 137

// Controls of the snapshot name dialog
#define IDC_SNAPSHOT_NAME               1009
#define IDC_SNAPSHOT_NAME_NOTE          1075

// Controls of the AI debounce dialog
#define IDC_DEBOUNCE_QUIET              1054
#define IDC_DEBOUNCE_MAX                1055
#define IDC_DEBOUNCE_COOLDOWN           1056
#define IDC_DEBOUNCE_DEFAULTS           1057
#define IDC_DEBOUNCE_HELP               1072

// Menus, accelerators, the icon and the document template string
#define IDR_MAINFRAME                   128
#define IDR_POPUP_EDIT                  119

// Strings
#define IDP_OLE_INIT_FAILED             100
#define IDS_TOOLBAR_CUSTOMIZE           125
#define IDS_EDIT_MENU                   306

// Status bar panes of the main frame
#define ID_INDICATOR_BACKUP             120
#define ID_INDICATOR_STATE              121
#define ID_INDICATOR_RUNNING            127

// Commands
#define ID_VIEW_CUSTOMIZE               126
#define ID_FILE_NEW_BACKUP              32771
#define ID_FILE_IMPORT_DEFINITION       32772
#define ID_FILE_BACKUP_PROPERTIES       32775
#define ID_BACKUP_CREATE_SNAPSHOT       32776
#define ID_RESTORE_ITEM                 32777
#define ID_DIFF_WITH_CURRENT_FILE       32789
#define ID_RESTORE_ALL                  32790
#define ID_RESTORE_SELECTED             32791
#define ID_PLAN_EDIT                    32792
#define ID_PLAN_REMOVE_FROM_CATALOG     32793
#define ID_BACKUP_RENAME_SNAPSHOT       32794
#define ID_BACKUP_VERIFY_REPOSITORY     32795
#define ID_BACKUP_COMPACT_REPOSITORY    32796
#define ID_PLAN_SCHEDULE                32797
#define ID_BACKUP_REMOVE_SNAPSHOT       32798
#define ID_BACKUP_SNAPSHOT_DETAILS      32800
#define ID_TOOLS_AI_DEBOUNCE            32801
#define ID_DIFF_WITH_PREVIOUS_SNAPSHOT  32802
#define ID_PLAN_HELP                    32805
#define ID_HELP_USER_GUIDE              32806
#define ID_BACKUP_SQUASH                32807
#define ID_BACKUP_COMBINE               32808
#define ID_TOOLS_START_WITH_WINDOWS     32810
#define ID_BACKUP_CLEAN_UP_NOW          32812
#define ID_BACKUP_CLEANUP_RULES         32813

// Tray menu
#define ID_TRAY_OPEN                    36865
#define ID_TRAY_CREATE_SNAPSHOT         36866
#define ID_TRAY_EXIT                    36867

// Child windows of the main frame's workspace (the splitter's panes are AFX_IDW_PANE_FIRST
// and up, in framework/FwIds.h)
#define IDC_STATUS_PANE                 60448

// View options of the snapshot browser
#define ID_VIEW_SHOW_DELETED            59648
#define ID_VIEW_CHANGES_VS_PREVIOUS     59649
#define ID_VIEW_CHANGES_VS_SOURCE       59650

// ---- Window messages: WM_APP + n ----
// WM_APP + 13 to 16: the main frame's own messages. Tasks and watcher threads never touch
// windows: each posts one WM_JOB_RESULT to the frame (wParam: the JobResultKind, lParam: a
// heap payload that belongs to the message).
#define WM_TRAY_NOTIFY                  (WM_APP + 13)
#define WM_JOB_RESULT                   (WM_APP + 14)
// A warning the engine reported on another thread; lParam is a heap EngineWarningNotice.
#define WM_ENGINE_WARNING               (WM_APP + 15)
// Posted by the frame to itself: run the command lines forwarded by other starts (no payload).
#define WM_RUN_FORWARDED                (WM_APP + 16)

// WM_APP + 22 to 30: private messages of windows that queue their own tasks. WM_APP + 22 and
// + 23 are used twice, on windows that never receive each other's messages: the timeline and
// the file list on the one side, a restore dialog on the other.
// A file history task's answer, posted to the timeline window.
#define WM_FILE_HISTORY_READY           (WM_APP + 22)
// The file list's own message: the answer of a live compare (lParam, owned by the message).
#define WM_LIVE_COMPARE_READY           (WM_APP + 23)
// A restore dialog's window, posted by its restore job (lParam: a heap RestoreProgress or
// RestoreResult owned by the dialog).
#define WM_RESTORE_PROGRESS             (WM_APP + 22)
#define WM_RESTORE_FINISHED             (WM_APP + 23)
// The restore dialog's own check of the files on disk for its counts (lParam: a heap
// RestoreCheckResult owned by the dialog).
#define WM_RESTORE_CHECKED              (WM_APP + 24)
// A command's background task has ended, posted to its progress window (no payload).
#define WM_TASK_FINISHED                (WM_APP + 25)
// Posted by the application to the diff window: check again, once the current message is
// handled, whether the browser's selection still holds no file.
#define WM_DIFF_SELECTION_CHECK         (WM_APP + 30)

// WM_APP + 100 and up: the generic controls' own messages, in framework/FwIds.h.

// ---- Toolbar host, markdown control and help window ----
#define IDD_HELP_WINDOW                 319
#define IDC_HELP_VIEW                   1061

// ---- Snapshot browser: folder tree, file list, drag-out ----
// Menus 3100-3109.
#define IDR_FILE_LIST_CONTEXT           3100

// ---- Timeline ----
// Commands of the timeline's toolbar, and the snapshot folder command its context menu lists
#define ID_TIMELINE_FULL_RANGE          32783
#define ID_TIMELINE_PREVIOUS_SNAPSHOT   32784
#define ID_TIMELINE_NEXT_SNAPSHOT       32785
#define ID_TIMELINE_LAST_SNAPSHOT       32786
#define ID_TIMELINE_FIRST_SNAPSHOT      32787
#define ID_TIMELINE_CHANGE_VIEW         32788
#define ID_BACKUP_OPEN_SNAPSHOT_FOLDER  32799
#define ID_TIMELINE_HELP                32804
// The timeline's toolbar window
#define IDC_TIMELINE_TOOLBAR            2001
// The context menu of the timeline and the texts it takes for several snapshots
#define IDR_TIMELINE_CONTEXT            330
#define IDS_TIMELINE_MULTIPLE_SNAPSHOTS 331
#define IDS_TIMELINE_REMOVE_SNAPSHOTS   332

// ---- Diff window ----
// Save Diff (the diff window's toolbar); its compare buttons send 32789 and 32802 above.
#define ID_DIFF_SAVE                    32809
// Children of the diff window.
#define IDC_DIFF_TEXT                   1001
#define IDC_DIFF_MINIMAP                1002
#define IDC_DIFF_HEADER                 1003
#define IDC_DIFF_TOOLBAR                1004

// ---- Restore dialogs ----
#define IDD_RESTORE_ALL                 133
#define IDD_RESTORE_SELECTION           134

#define IDC_RESTORE_ORIGINAL            1010
#define IDC_RESTORE_DIFFERENT           1011
#define IDC_RESTORE_DESTINATION         1012
#define IDC_RESTORE_BROWSE              1013
#define IDC_RESTORE_DELETE              1014
#define IDC_RESTORE_SNAPSHOT            1015
#define IDC_RESTORE_COUNT               1016
#define IDC_RESTORE_OVERWRITE           1017
#define IDC_RESTORE_DELETE_COUNT        1018
#define IDC_RESTORE_HINT                1019
#define IDC_RESTORE_PROGRESS            1020
#define IDC_RESTORE_STATUS              1021
#define IDC_RESTORE_HELP                1072
// The summary row of the files a restore leaves as they are.
#define IDC_RESTORE_SKIP_COUNT          1085

// ---- Progress window of a command's background task (export of one item, Count Files) ----
#define IDD_TASK_PROGRESS               138
#define IDC_TASK_PROGRESS_TEXT          1085
#define IDC_TASK_PROGRESS_BAR           1086

// ---- Snapshot commands, cleanup rules ----
#define IDD_RETENTION_SETTINGS          321
#define IDC_RETENTION_HELP              1072
#define IDC_RETENTION_ENABLED           1076
#define IDC_RETENTION_KEEP_ALL          1077
#define IDC_RETENTION_DENSE_BUCKET      1078
#define IDC_RETENTION_DENSE_WINDOW      1079
#define IDC_RETENTION_HOURLY_WINDOW     1080
#define IDC_RETENTION_DEFAULTS          1081
#define IDC_RETENTION_EXPLANATION       1082
#define IDC_RETENTION_PRESET            1083
#define IDC_RETENTION_CHART             1084

// ---- Plan manager and plan cards ----
// The plan manager's child dialog (its commands are the ones above: 32771, 32792, 32776,
// 32793, 32797, 32805).
#define IDD_PLAN_MANAGER                135
#define IDC_PLAN_HEADER                 1022
#define IDC_PLAN_COUNT                  1023
#define IDC_PLAN_NEW_BUTTON             1024
#define IDC_PLAN_EDIT_BUTTON            1025
#define IDC_PLAN_REMOVE_BUTTON          1026
#define IDC_PLAN_SNAPSHOT_BUTTON        1027
#define IDC_PLAN_CARD_AREA              1028
#define IDC_PLAN_CARD_LIST              1029
#define IDC_PLAN_TOOLBAR                59664

// ---- Plan editor, schedule dialog ----
#define IDD_NEW_BACKUP                  131
#define IDD_SCHEDULE_EDIT               136

// Controls of the plan editor (New Backup and Backup Properties)
#define IDC_PLAN_NAME                   1000
#define IDC_PLAN_DESTINATION            1001
#define IDC_PLAN_FOLDERS                1002
#define IDC_PLAN_INCLUDE_SUBFOLDERS     1003
#define IDC_PLAN_INCLUDE_PATTERNS       1004
#define IDC_PLAN_EXCLUDE_PATTERNS       1005
#define IDC_PLAN_ADD_FOLDER             1006
#define IDC_PLAN_REMOVE_FOLDER          1007
#define IDC_PLAN_BROWSE_DESTINATION     1008
#define IDC_PLAN_INCLUDE_PRESETS        1030
#define IDC_PLAN_EXCLUDE_PRESETS        1031
#define IDC_PLAN_MODE_INCLUDE           1032
#define IDC_PLAN_MODE_EXCLUDE           1033
#define IDC_PLAN_COUNT_FILES            1034
#define IDC_PLAN_FOLDER_NAME            1035
#define IDC_PLAN_BACKUP_PATH            1036
#define IDC_PLAN_SKIP_LARGE             1058
#define IDC_PLAN_SIZE                   1059
#define IDC_PLAN_SIZE_UNIT              1060
#define IDC_PLAN_FREE_SPACE             1067
#define IDC_PLAN_ADD_INCLUDE_PRESET     1068
#define IDC_PLAN_ADD_EXCLUDE_PRESET     1069
#define IDC_PLAN_CLEAR_INCLUDE          1070
#define IDC_PLAN_CLEAR_EXCLUDE          1071
#define IDC_PLAN_HELP                   1072
#define IDC_PLAN_DESTINATION_LABEL      1073

// Controls of the schedule dialog
#define IDC_SCHEDULE_PLAN_NAME          1037
#define IDC_SCHEDULE_INTERVAL           1038
#define IDC_SCHEDULE_DISABLE            1040
#define IDC_SCHEDULE_MODE_INTERVAL      1041
#define IDC_SCHEDULE_MODE_DAILY         1042
#define IDC_SCHEDULE_HOUR               1044
#define IDC_SCHEDULE_MINUTE             1045
#define IDC_SCHEDULE_SUNDAY             1046
#define IDC_SCHEDULE_MONDAY             1047
#define IDC_SCHEDULE_TUESDAY            1048
#define IDC_SCHEDULE_WEDNESDAY          1049
#define IDC_SCHEDULE_THURSDAY           1050
#define IDC_SCHEDULE_FRIDAY             1051
#define IDC_SCHEDULE_SATURDAY           1052
#define IDC_SCHEDULE_MODE_FILE_CHANGE   1053
#define IDC_SCHEDULE_HELP               1072
#define IDC_SCHEDULE_CLEANUP            1076
#define IDC_SCHEDULE_CLEANUP_PRESET     1083
