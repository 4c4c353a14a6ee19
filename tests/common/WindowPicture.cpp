/*
 * Has a window draw itself into a memory bitmap and turns the bitmap into colours that tests can
 * count or compare. RenderClient does the GDI work and copies the pixels out, so the picture
 * outlives the bitmap and the window. AllOf rests on CountOf, which reads through the
 * bounds-checked At.
 */
#include "tests/common/WindowPicture.h"

#include <cstdlib>

// An empty rectangle passes, 0 being equal to 0. The area is that of the whole rectangle, so for a
// real colour a part outside the picture makes this false.
bool ClientPicture::AllOf(const RECT& r, COLORREF color) const { return CountOf(r, color) == (r.right - r.left) * (r.bottom - r.top); }

int ClientPicture::CountOf(const RECT& r, COLORREF color) const {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (At(x, y) == color) ++count;
    return count;
}

ClientPicture RenderClient(HWND window, UINT flags) {
    ClientPicture picture;
    RECT client;
    ::GetClientRect(window, &client);
    picture.width = client.right;
    picture.height = client.bottom;
    if (picture.width <= 0 || picture.height <= 0) return picture;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    // A negative height stores the top row first, the order in which At indexes the pixels.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
    ::GdiFlush();
    const auto* words = static_cast<const DWORD*>(bits);
    picture.pixels.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const DWORD p = words[i];
        // A bitmap word holds red in bits 16 to 23, a COLORREF in bits 0 to 7: 0x00FF8000 becomes
        // RGB(255, 128, 0).
        picture.pixels[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return picture;
}

::testing::AssertionResult NearColor(COLORREF got, COLORREF want, int tolerance) {
    const int dr = std::abs(GetRValue(got) - GetRValue(want));
    const int dg = std::abs(GetGValue(got) - GetGValue(want));
    const int db = std::abs(GetBValue(got) - GetBValue(want));
    // CLR_INVALID splits into 255, 255, 255 and would otherwise pass as near white.
    if (got != CLR_INVALID && dr <= tolerance && dg <= tolerance && db <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour (" << GetRValue(got) << "," << GetGValue(got) << "," << GetBValue(got)
                                         << ") is not near (" << GetRValue(want) << "," << GetGValue(want) << ","
                                         << GetBValue(want) << ")";
}
