// User images: a bitmap strip split into 16 x 16 images with a transparent colour.
#include "framework/FwToolBarImages.h"

bool CMFCToolBarImages::Load(const CString& path, ULONGLONG maxBytes) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > maxBytes) return false;

    auto* bitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (!bitmap) return false;
    BITMAP info = {};
    bool ok = ::GetObjectW(bitmap, sizeof(info), &info) == sizeof(info) && info.bmWidth >= kImageSize &&
              info.bmHeight >= kImageSize;
    HIMAGELIST list = nullptr;
    if (ok) {
        list = ::ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, info.bmWidth / kImageSize, 4);
        ok = list && ::ImageList_AddMasked(list, bitmap, kTransparent) >= 0 && ::ImageList_GetImageCount(list) > 0;
    }
    ::DeleteObject(bitmap);
    if (!ok) {
        if (list) ::ImageList_Destroy(list);
        return false;
    }
    Clear();
    m_list = list;
    return true;
}

void CMFCToolBarImages::Clear() {
    if (m_list) ::ImageList_Destroy(m_list);
    m_list = nullptr;
}

void CMFCToolBarImages::Draw(HDC dc, int index, int x, int y, int size, bool disabled) const {
    if (!m_list || index < 0 || index >= GetCount()) return;
    IMAGELISTDRAWPARAMS params = {};
    params.cbSize = sizeof(params);
    params.himl = m_list;
    params.i = index;
    params.hdcDst = dc;
    params.x = x;
    params.y = y;
    params.cx = size;
    params.cy = size;
    params.rgbBk = CLR_NONE;
    params.rgbFg = disabled ? ::GetSysColor(COLOR_BTNFACE) : CLR_DEFAULT;
    params.fStyle = ILD_TRANSPARENT | (size != kImageSize ? ILD_SCALE : 0) | (disabled ? ILD_BLEND50 : 0);
    ::ImageList_DrawIndirect(&params);
}
