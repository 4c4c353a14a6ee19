// An image list (HIMAGELIST) owned by an object, and the shell's stock icons added to it.
//
//   CImageList images;
//   images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
//   AddShellStockIcon(images, SIID_FOLDER);
//   tree.SetImageList(images.GetSafeHandle(), TVSIL_NORMAL);
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        DeleteImageList();
        m_hImageList = ::ImageList_Create(cx, cy, flags, initial, grow);
        return m_hImageList != nullptr;
    }
    BOOL DeleteImageList() {
        if (!m_hImageList) return FALSE;
        ::ImageList_Destroy(m_hImageList);
        m_hImageList = nullptr;
        return TRUE;
    }
    // The index of the new image, -1 on failure. The list keeps its own copy of the icon.
    int Add(HICON icon) { return m_hImageList && icon ? ::ImageList_AddIcon(m_hImageList, icon) : -1; }
    int GetImageCount() const { return m_hImageList ? ::ImageList_GetImageCount(m_hImageList) : 0; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    HIMAGELIST m_hImageList = nullptr;
};

// Adds the shell's stock icon (small by default); its handle is destroyed once the list holds
// a copy. Returns the new index, or -1 when the shell gives no icon (nothing is added).
inline int AddShellStockIcon(CImageList& list, SHSTOCKICONID id, UINT sizeFlag = SHGSI_SMALLICON) {
    SHSTOCKICONINFO info = {};
    info.cbSize = sizeof(info);
    if (FAILED(::SHGetStockIconInfo(id, SHGSI_ICON | sizeFlag, &info)) || !info.hIcon) return -1;
    const int index = list.Add(info.hIcon);
    ::DestroyIcon(info.hIcon);
    return index;
}
