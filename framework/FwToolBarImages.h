// A strip of 16 x 16 button images read from a bitmap file: the user images that buttons of
// user-defined toolbars can show instead of their text. Light grey (192, 192, 192) is
// transparent, as in the classic toolbar bitmaps.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/FwString.h"

class CMFCToolBarImages {
public:
    static constexpr int kImageSize = 16;
    static constexpr COLORREF kTransparent = RGB(192, 192, 192);

    CMFCToolBarImages() = default;
    ~CMFCToolBarImages() { Clear(); }
    CMFCToolBarImages(const CMFCToolBarImages&) = delete;
    CMFCToolBarImages& operator=(const CMFCToolBarImages&) = delete;

    // Reads the bitmap file; a file larger than maxBytes, unreadable, or narrower or lower
    // than one image is refused (false) and leaves the images as they were.
    bool Load(const CString& path, ULONGLONG maxBytes);
    void Clear();

    bool IsValid() const { return m_list != nullptr && GetCount() > 0; }
    int GetCount() const { return m_list ? ::ImageList_GetImageCount(m_list) : 0; }
    HIMAGELIST GetImageList() const { return m_list; }
    // Draws image index with its top left at (x, y), size pixels square; disabled draws it
    // blended toward the background.
    void Draw(HDC dc, int index, int x, int y, int size, bool disabled) const;

private:
    HIMAGELIST m_list = nullptr;
};
