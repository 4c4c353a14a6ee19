// What every owner-drawn window shares: the screen DPI, scaling by it, a double-buffered
// drawing context and the WM_ERASEBKGND handler that erases nothing.
#pragma once

#include <windows.h>

#include <functional>

#include "framework/FwGdi.h"
#include "framework/FwWnd.h"

// The screen's vertical DPI, read once for the whole process (96 when it cannot be read).
int GetSystemDpi();
// MulDiv(value, dpi, 96) with the screen DPI read afresh on every call.
int ScaleByScreenDpi(int value);
// A 96-DPI metric at the process DPI.
inline int ScaleToSystemDpi(int value) { return ::MulDiv(value, GetSystemDpi(), 96); }

// The text as it fits maxWidth by the given measure: whole, or its longest start followed by an
// ellipsis ("\u2026" alone when not even one character fits). A cut never splits a character of
// two UTF-16 units. Drawn texts are cut here rather than by the renderer's trimming, which Wine's
// GDI+ does not do.
CString CutTextWithEllipsis(const CString& text, double maxWidth, const std::function<double(const CString&)>& measure);

// Draws into a memory bitmap covering a rectangle of the target and copies the picture to
// the target when it goes away, so that a window's paint never flickers. Callers draw in the
// target's coordinates. On a printing target it draws straight onto the target.
class CMemDC2 : public CDC {
public:
    CMemDC2(CDC* target, const RECT& rect);
    // Buffers the target's clip box (in WM_PAINT: the invalid area).
    explicit CMemDC2(CDC* target);
    ~CMemDC2() override;

    const RECT& GetRect() const { return m_rect; }
    bool IsBuffered() const { return m_bMemDC != FALSE; }
    void SetScale(double scale) { m_scale = scale; }

private:
    void Build(const RECT* rect);

    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    CDC* m_pDC = nullptr;
    RECT m_rect = {0, 0, 0, 0};
    BOOL m_bMemDC = FALSE;
    double m_scale = 1.0;
};

// The WM_ERASEBKGND answer of windows that paint their whole client area: nothing erased.
BOOL OnEraseBkgndNoErase(CDC* dc);
// The message table entry that routes WM_ERASEBKGND to OnEraseBkgndNoErase.
MessageEntry MapEraseBkgndNoErase();
