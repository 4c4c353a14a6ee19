// The folder tree of the browsed snapshot.
#pragma once

#include "app/PlaceholderViews.h"

class CFolderTreeView : public CPlaceholderPaneView {
public:
    CFolderTreeView() : CPlaceholderPaneView(L"Folder Tree", RGB(255, 255, 255)) {}
};
