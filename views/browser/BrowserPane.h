// What the folder tree and the file list share as child windows of the workspace's splitter.
#pragma once

#include <windows.h>

// A thin border of its own instead of the sunken client edge.
inline void PrepareBrowserPaneStyle(CREATESTRUCTW& cs) {
    cs.style |= WS_CHILD | WS_VISIBLE | WS_BORDER;
    cs.dwExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}
