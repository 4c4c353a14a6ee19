// The plan manager pane, left of the main window's split.
#pragma once

#include "app/PlaceholderViews.h"

class CPlanManagerPaneView : public CPlaceholderPaneView {
public:
    CPlanManagerPaneView() : CPlaceholderPaneView(L"Backup Plans", RGB(245, 247, 250)) {}
};
