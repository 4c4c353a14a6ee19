// The timeline of the open plan's snapshots.
#pragma once

#include "app/PlaceholderViews.h"

class CTimelinePaneView : public CPlaceholderPaneView {
public:
    CTimelinePaneView() : CPlaceholderPaneView(L"Timeline", RGB(250, 251, 253)) {}
};
