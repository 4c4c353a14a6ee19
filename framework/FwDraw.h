// Drawing helpers shared by the owner-drawn views and the generic controls. The GDI+ fonts
// are found so that text is drawn wherever the program runs: the family a window asks for,
// or, where that family is missing (a Wine prefix without the program's fonts), a family
// that the system surely has.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <memory>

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
