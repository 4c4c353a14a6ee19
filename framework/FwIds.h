// Ids of the layer's standard commands, strings and windows. Plain #defines only, so that
// resource scripts can include this file too.
#pragma once

// Commands
#define ID_FILE_PRINT_SETUP   57606
#define ID_FILE_PRINT         57607
#define ID_FILE_PRINT_PREVIEW 57609
#define ID_EDIT_COPY          57634
#define ID_EDIT_CUT           57635
#define ID_EDIT_PASTE         57637
#define ID_EDIT_UNDO          57643
#define ID_APP_ABOUT          57664
#define ID_APP_EXIT           57665
#define ID_NEXT_PANE          57680
#define ID_PREV_PANE          57681
#define ID_VIEW_TOOLBAR       59392
#define ID_VIEW_STATUS_BAR    59393

// Status bar indicators (their strings give the pane texts)
#define ID_INDICATOR_CAPS     59137
#define ID_INDICATOR_NUM      59138
#define ID_INDICATOR_SCRL     59139

// Strings
#define AFX_IDS_APP_TITLE     57344
#define AFX_IDS_IDLEMESSAGE   57345

// Child window ids
#define AFX_IDW_PANE_FIRST    59648
#define AFX_IDW_STATUS_BAR    59393
#define AFX_IDW_MENUBAR       59422

// User-defined toolbars: ten window ids, which are also the View menu's commands that show
// and hide them.
#define AFX_IDW_USER_TOOLBAR_FIRST 59432
#define AFX_IDW_USER_TOOLBAR_LAST  59441

// The framework's customization dialogs (templates in resources/customize.rc) and their
// controls. Range 30720-30799.
#define AFX_IDD_CUSTOMIZE           30720
#define AFX_IDD_CUSTOMIZE_COMMANDS  30721
#define AFX_IDD_CUSTOMIZE_TOOLBARS  30722
#define AFX_IDD_CUSTOMIZE_KEYBOARD  30723
#define AFX_IDD_CUSTOMIZE_MENU      30724
#define AFX_IDD_TOOLBAR_NAME        30725
#define AFX_IDD_BUTTON_APPEARANCE   30726

#define AFX_IDC_CUSTOMIZE_TABS      30740
#define AFX_IDC_CATEGORIES          30741
#define AFX_IDC_COMMANDS            30742
#define AFX_IDC_DESCRIPTION         30743
#define AFX_IDC_TOOLBAR_LIST        30744
#define AFX_IDC_TOOLBAR_NEW         30745
#define AFX_IDC_TOOLBAR_RENAME      30746
#define AFX_IDC_TOOLBAR_DELETE      30747
#define AFX_IDC_TOOLBAR_RESET       30748
#define AFX_IDC_KEY_CATEGORY        30749
#define AFX_IDC_KEY_COMMANDS        30750
#define AFX_IDC_KEY_CURRENT         30751
#define AFX_IDC_KEY_NEW             30752
#define AFX_IDC_KEY_ASSIGNED_TO     30753
#define AFX_IDC_KEY_ASSIGN          30754
#define AFX_IDC_KEY_REMOVE          30755
#define AFX_IDC_KEY_RESET_ALL       30756
#define AFX_IDC_KEY_DESCRIPTION     30757
#define AFX_IDC_MENU_CONTEXT        30758
#define AFX_IDC_MENU_ITEMS          30759
#define AFX_IDC_TOOLBAR_NAME        30760
#define AFX_IDC_APPEARANCE_IMAGE    30761
#define AFX_IDC_APPEARANCE_TEXT     30762
#define AFX_IDC_APPEARANCE_IMAGES   30763
#define AFX_IDC_APPEARANCE_LABEL    30764

// Private messages of the generic controls, posted by a control to itself. Range WM_APP + 100
// to + 119 (the program's own messages are below it, in resources/resource.h).
// The markdown control: create the scroll bar now that the window exists.
#define WM_MARKDOWN_SETUP           (WM_APP + 104)
