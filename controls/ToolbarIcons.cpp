// The toolbar host's icons (members of CToolbarHostWnd, and the PNG resource loader): PNG
// files from the icon folder or PNG resources decoded with GDI+, inverted for a dark
// background when asked, scaled with high quality to each pixel height a paint needs and
// cached per image source, name and height; and the greyed, faded copy a disabled button
// shows.
#include "controls/ToolbarHostWnd.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <gdiplus.h>

#include "framework/FwApp.h"

namespace {

// Weighted brightness on a 0 to 255 scale, with 140 as the border. The four palettes in
// ToolbarTheme.h have backgrounds near 244 to 249, so they count as light, and icons are inverted
// only over a darker custom background.
bool IsDark(COLORREF color) {
    return (299 * GetRValue(color) + 587 * GetGValue(color) + 114 * GetBValue(color)) / 1000 < 140;
}

// Flips red, green and blue and keeps alpha, so 0xFF102030 becomes 0xFFEFDFCF. The pixel format is
// not premultiplied, which is why colour can change without regard to alpha. When the lock fails
// the bitmap stays as it was.
void InvertColorsInPlace(Gdiplus::Bitmap* bitmap) {
    const Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()));
    Gdiplus::BitmapData data = {};
    if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) !=
        Gdiplus::Ok)
        return;
    for (UINT y = 0; y < data.Height; ++y) {
        // Stride counts bytes and may be negative for bottom-up data, so the row address is
        // computed on a byte pointer with signed arithmetic.
        auto* row = reinterpret_cast<UINT32*>(static_cast<BYTE*>(data.Scan0) + static_cast<INT_PTR>(y) * data.Stride);
        for (UINT x = 0; x < data.Width; ++x) row[x] = (row[x] & 0xFF000000u) | (~row[x] & 0x00FFFFFFu);
    }
    bitmap->UnlockBits(&data);
}

// Draws a bitmap into a rectangle; mirrored edges keep the bicubic filter from fading the
// border pixels into transparency.
void DrawBitmap(Gdiplus::Graphics& g, Gdiplus::Bitmap* bitmap, int x, int y, int width, int height) {
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    // The source rectangle is given in pixels, so a resolution stored in the PNG has no influence
    // on the drawn size.
    g.DrawImage(bitmap, Gdiplus::Rect(x, y, width, height), 0, 0, static_cast<INT>(bitmap->GetWidth()),
                static_cast<INT>(bitmap->GetHeight()), Gdiplus::UnitPixel, &attributes);
}

bool IsAllDigits(const CString& text) {
    // An empty name must not pass as a number, or it would be looked up as resource 0.
    if (text.IsEmpty()) return false;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] < L'0' || text[i] > L'9') return false;
    return true;
}

}  // namespace

void SetHighQuality(Gdiplus::Graphics& g) {
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
}

Gdiplus::Bitmap* LoadPngResource(const CString& name) {
    CString trimmed = name;
    trimmed.Trim();
    // Blanks around the name are dropped only for the digits case; a textual name is looked up
    // exactly as passed.
    const wchar_t* resourceName = name.GetString();
    if (IsAllDigits(trimmed)) {
        // Resource numbers have 16 bits, so larger values wrap: "65537" asks for resource 1.
        const unsigned long number = std::wcstoul(trimmed.GetString(), nullptr, 10) % 65536;
        resourceName = MAKEINTRESOURCEW(static_cast<WORD>(number));
    }
    HINSTANCE module = AfxGetInstanceHandle();
    HRSRC found = ::FindResourceW(module, resourceName, L"PNG");
    if (!found) found = ::FindResourceW(module, resourceName, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return nullptr;
    const DWORD size = ::SizeofResource(module, found);
    HGLOBAL loaded = size ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return nullptr;
    // CreateStreamOnHGlobal needs a movable global block, and resource memory is read-only and not
    // such a block, hence the copy.
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    void* target = ::GlobalLock(copy);
    if (!target) {
        ::GlobalFree(copy);
        return nullptr;
    }
    memcpy(target, bytes, size);
    ::GlobalUnlock(copy);
    IStream* stream = nullptr;
    // TRUE passes ownership of the block to the stream, which frees it on its last release. Only
    // the failure path may free it here.
    if (FAILED(::CreateStreamOnHGlobal(copy, TRUE, &stream))) {
        ::GlobalFree(copy);
        return nullptr;
    }
    auto* bitmap = new Gdiplus::Bitmap(stream);
    // GDI+ holds its own reference to the stream for as long as the bitmap needs it, so ours can
    // go at once.
    stream->Release();
    // The constructor yields an object even when decoding fails; only the status tells, and the
    // failed object still has to be deleted.
    if (bitmap->GetLastStatus() != Gdiplus::Ok) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

CString CToolbarHostWnd::GetResourceFolderPath() const {
    const CString& folder = m_iconFolder;
    // Absolute means a drive colon in second place or two leading backslashes. With the program at
    // C:\Apps\tool.exe, "resources" becomes C:\Apps\resources; with resolving switched off it is
    // returned unchanged.
    const bool relative =
        folder.GetLength() < 2 || (folder[1] != L':' && !(folder[0] == L'\\' && folder[1] == L'\\'));
    if (!m_resolveRelativeFolder || !relative) return folder;
    CString base = AfxGetModuleFilePath();
    const int slash = base.ReverseFind(L'\\');
    if (slash >= 0) base = base.Left(slash);
    if (folder.IsEmpty()) return base;
    // Cutting at the last backslash removed it, so it is put back before the folder is appended.
    if (!base.IsEmpty() && base[base.GetLength() - 1] != L'\\') base += L'\\';
    return base + folder;
}

// The map holds owning raw pointers, so the bitmaps are deleted before the map is emptied. A
// pointer obtained earlier from GetScaledIcon is invalid afterwards.
void CToolbarHostWnd::ClearScaledIcons() {
    for (auto& [key, heights] : m_scaledIcons)
        for (auto& [height, bitmap] : heights) delete bitmap;
    m_scaledIcons.clear();
}

// Scaled icons are derived from the source icons, so both caches go together; otherwise old scaled
// copies would outlive a change of folder or inversion.
void CToolbarHostWnd::ClearIconCaches() {
    for (auto& [key, bitmap] : m_sourceIcons) delete bitmap;
    m_sourceIcons.clear();
    ClearScaledIcons();
}

Gdiplus::Bitmap* CToolbarHostWnd::GetSourceIcon(const ToolbarRuntimeItem& item) {
    if (!item.IsClickable()) return nullptr;
    const CString& name = item.IconName();
    if (name.IsEmpty()) return nullptr;
    const ToolbarImageSource source = item.ImageSource();
    // The image source is part of the key, so a file and a resource of the same name stay apart.
    // Folder and inversion are not, so a change of either needs ClearIconCaches.
    const CString key = FormatString(L"%d|%s", static_cast<int>(source), name.GetString());
    if (auto found = m_sourceIcons.find(key); found != m_sourceIcons.end()) return found->second;

    Gdiplus::Bitmap* bitmap = nullptr;
    if (source == ToolbarImageSource::File) {
        CString path = GetResourceFolderPath();
        if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\') path += L'\\';
        CString file = name;
        file.Trim();
        path += file;
        // A name without a dot gets the extension: "save" reads save.png, while "save.bmp" is left
        // alone.
        if (file.IsEmpty() || file.Find(L'.') < 0) path += L".png";
        bitmap = new Gdiplus::Bitmap(path.GetString());
        if (bitmap->GetLastStatus() != Gdiplus::Ok) {
            delete bitmap;
            bitmap = nullptr;
        }
    } else {
        bitmap = LoadPngResource(name);
    }
    if (!bitmap) return nullptr;  // not remembered: the next request tries again
    // Inverting happens once, before the bitmap enters the cache, so the scaled and disabled
    // copies made from it inherit the inverted colours.
    if (m_invertIconsOnDark && IsDark(m_palette[kToolbarBackground])) InvertColorsInPlace(bitmap);
    m_sourceIcons[key] = bitmap;
    return bitmap;
}

Gdiplus::Bitmap* CToolbarHostWnd::GetScaledIcon(const ToolbarRuntimeItem& item, int height) {
    Gdiplus::Bitmap* source = GetSourceIcon(item);
    if (!source || height <= 0 || source->GetHeight() == 0) return nullptr;
    // The command id is in this key, so two buttons with the same icon share one source bitmap but
    // keep separate scaled copies.
    const CString key = FormatString(L"%d|%u|%s", static_cast<int>(item.ImageSource()), static_cast<unsigned>(item.CommandId()),
                                     item.IconName().GetString());
    auto& heights = m_scaledIcons[key];
    if (auto found = heights.find(height); found != heights.end()) return found->second;
    // The width follows the source's proportions: 48 by 32 at height 20 gives 30. A very narrow
    // image could round to 0, which is no valid bitmap width, hence the minimum of 1.
    const int width = std::max(1, ::MulDiv(static_cast<int>(source->GetWidth()), height, static_cast<int>(source->GetHeight())));
    auto* scaled = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
    if (scaled->GetLastStatus() != Gdiplus::Ok) {
        delete scaled;
        return nullptr;
    }
    {
        // The inner block destroys the Graphics object, and so finishes the drawing, before the
        // bitmap is cached and returned.
        Gdiplus::Graphics g(scaled);
        SetHighQuality(g);
        DrawBitmap(g, source, 0, 0, width, height);
    }
    heights[height] = scaled;
    return scaled;
}

// Works on raw pixels, with both bitmaps locked at the same size, and leaves the source unchanged.
// Nothing is cached here.
Gdiplus::Bitmap* CToolbarHostWnd::MakeDisabledIcon(Gdiplus::Bitmap* source, COLORREF tint) {
    if (!source) return nullptr;
    const UINT width = source->GetWidth();
    const UINT height = source->GetHeight();
    if (width == 0 || height == 0) return nullptr;
    auto* result = new Gdiplus::Bitmap(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    const Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData in = {};
    Gdiplus::BitmapData out = {};
    // The source is locked only if the result bitmap was created, so this path has no lock to
    // undo.
    if (result->GetLastStatus() != Gdiplus::Ok ||
        source->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &in) != Gdiplus::Ok) {
        delete result;
        return nullptr;
    }
    if (result->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &out) != Gdiplus::Ok) {
        // The source may be a cached icon that lives on, so its lock must be released before
        // leaving.
        source->UnlockBits(&in);
        delete result;
        return nullptr;
    }
    const UINT tr = GetRValue(tint), tg = GetGValue(tint), tb = GetBValue(tint);
    for (UINT y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const UINT32*>(static_cast<const BYTE*>(in.Scan0) + static_cast<INT_PTR>(y) * in.Stride);
        auto* dst = reinterpret_cast<UINT32*>(static_cast<BYTE*>(out.Scan0) + static_cast<INT_PTR>(y) * out.Stride);
        for (UINT x = 0; x < width; ++x) {
            const UINT32 p = src[x];
            const UINT a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The weights add up to 256, so the shift by 8 keeps grey within 0 to 255.
            const UINT grey = (77 * r + 150 * g + 29 * b) >> 8;
            // Three parts grey and one part tint. Opaque red with tint 150 gives grey 76, then
            // (228 + 150) >> 2 = 94 for each channel.
            const UINT r2 = (3 * grey + tr) >> 2, g2 = (3 * grey + tg) >> 2, b2 = (3 * grey + tb) >> 2;
            // Alpha drops to about 45 percent: 255 becomes 115, and transparent pixels stay
            // transparent.
            const UINT a2 = a * 115 / 255;
            dst[x] = (a2 << 24) | (r2 << 16) | (g2 << 8) | b2;
        }
    }
    result->UnlockBits(&out);
    source->UnlockBits(&in);
    return result;
}
