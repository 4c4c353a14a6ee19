// The file list of the browsed snapshot's current folder.
#pragma once

#include "app/PlaceholderViews.h"

class CFileListView : public CPlaceholderPaneView {
public:
    CFileListView() : CPlaceholderPaneView(L"File List", RGB(255, 255, 255)) {}
};
