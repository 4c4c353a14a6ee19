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
