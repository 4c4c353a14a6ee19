#include "framework/FwDraw.h"

#include <vector>

using namespace Gdiplus;

namespace {

unsigned g_failingSources = 0;

bool Fails(unsigned source) { return (g_failingSources & source) != 0; }

// The font of a family in that style, else in its regular style; null when neither works.
std::unique_ptr<Font> UsableFont(const FontFamily* family, REAL size, INT style, Unit unit) {
    if (!family || family->GetLastStatus() != Ok) return nullptr;
    for (const INT tried : {style, static_cast<INT>(FontStyleRegular)}) {
        if (!family->IsStyleAvailable(tried)) continue;
        auto font = std::make_unique<Font>(family, size, tried, unit);
        if (font->GetLastStatus() == Ok && font->IsAvailable()) return font;
        if (tried == FontStyleRegular) break;
    }
    return nullptr;
}

std::unique_ptr<Font> FromGenericFamily(FontKind kind, REAL size, INT style, Unit unit) {
    if (Fails(kFontGenericSansSerif)) return nullptr;
    // Null where the system has none of the generic family's faces.
    const FontFamily* generic =
        kind == FontKind::Monospace ? FontFamily::GenericMonospace() : FontFamily::GenericSansSerif();
    return UsableFont(generic, size, style, unit);
}

// GDI always finds a face for its GUI font, even where GDI+ knows none of the names asked for.
std::unique_ptr<Font> FromGuiFont(REAL size, INT style, Unit unit) {
    if (Fails(kFontGuiFont)) return nullptr;
    HDC screen = ::GetDC(nullptr);
    if (!screen) return nullptr;
    std::unique_ptr<Font> result;
    {
        const Font gui(screen, static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        FontFamily family;
        if (gui.GetLastStatus() == Ok && gui.GetFamily(&family) == Ok) result = UsableFont(&family, size, style, unit);
    }
    ::ReleaseDC(nullptr, screen);
    return result;
}

std::unique_ptr<Font> FromInstalledFamilies(REAL size, INT style, Unit unit) {
    if (Fails(kFontInstalledFamilies)) return nullptr;
    InstalledFontCollection installed;
    const INT count = installed.GetFamilyCount();
    if (count <= 0) return nullptr;
    std::vector<FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    if (installed.GetFamilies(count, families.data(), &found) != Ok) return nullptr;
    for (INT i = 0; i < found && i < count; ++i)
        if (auto font = UsableFont(&families[static_cast<size_t>(i)], size, style, unit)) return font;
    return nullptr;
}

}  // namespace

std::unique_ptr<Font> CreateDrawingFont(const wchar_t* family, REAL size, INT style, Unit unit, FontKind kind) {
    if (family && !Fails(kFontNamedFamily)) {
        const FontFamily named(family);
        if (auto font = UsableFont(&named, size, style, unit)) return font;
    }
    if (auto font = FromGenericFamily(kind, size, style, unit)) return font;
    if (auto font = FromGuiFont(size, style, unit)) return font;
    return FromInstalledFamilies(size, style, unit);
}

void SetFailingFontSources(unsigned sources) { g_failingSources = sources; }
