// Drawing helpers shared by the owner-drawn views and the generic controls: the
// double-buffered drawing context, the WM_ERASEBKGND handler that erases nothing, texts cut
// to a width, and the GDI+ fonts. The fonts are found so that text is drawn wherever the
// program runs: the family a window asks for, or, where that family is missing (a Wine
// prefix without the program's fonts), a family that the system surely has.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <functional>
#include <memory>

#include "framework/FwDpi.h"
#include "framework/FwGdi.h"
#include "framework/FwString.h"
#include "framework/FwWnd.h"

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

// What a missing family gives way to first: any sans-serif face, or any fixed-pitch one.
enum class FontKind { SansSerif, Monospace };

// A font of that family, size and style (falling back to the regular style where the family
// lacks the one asked for). Where the family cannot be found, the first that gives a usable
// font of: the generic family of that kind, the family of the GUI font (DEFAULT_GUI_FONT),
// the installed families in their order. Null when none does; the caller then draws no text,
// and never a family that failed (a failed family draws nothing or faults).
std::unique_ptr<Gdiplus::Font> CreateDrawingFont(const wchar_t* family, Gdiplus::REAL size,
                                                 INT style = Gdiplus::FontStyleRegular,
                                                 Gdiplus::Unit unit = Gdiplus::UnitPoint,
                                                 FontKind kind = FontKind::SansSerif);

// The places a font is looked for, in order; tests make some of them fail, as they do in a
// prefix without the fonts.
enum FontSource : unsigned {
    kFontNamedFamily = 1,
    kFontGenericSansSerif = 2,  // also the generic monospace family
    kFontGuiFont = 4,
    kFontInstalledFamilies = 8,
};
// The sources that are taken to have no usable family (0, none, in the program).
void SetFailingFontSources(unsigned sources);
