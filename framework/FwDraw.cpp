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

CMemDC2::CMemDC2(CDC* target, const RECT& rect) : m_pDC(target) { Build(&rect); }

CMemDC2::CMemDC2(CDC* target) : m_pDC(target) { Build(nullptr); }

void CMemDC2::Build(const RECT* rect) {
    if (!m_pDC) return;
    m_bMemDC = !m_pDC->IsPrinting();
    if (!m_bMemDC) {
        // A printer gets the drawing directly: borrow its handles.
        m_bPrinting = m_pDC->m_bPrinting;
        m_hDC = m_pDC->m_hDC;
        m_hAttribDC = m_pDC->m_hAttribDC;
        return;
    }
    if (!CreateCompatibleDC(m_pDC)) {
        // Without a memory DC draw straight on the target rather than nowhere.
        m_bMemDC = FALSE;
        m_hDC = m_pDC->m_hDC;
        m_hAttribDC = m_pDC->m_hAttribDC;
        return;
    }
    if (rect)
        m_rect = *rect;
    else
        m_pDC->GetClipBox(&m_rect);
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    if (m_bitmap.CreateCompatibleBitmap(m_pDC, width > 0 ? width : 1, height > 0 ? height : 1))
        m_oldBitmap = SelectObject(m_bitmap.GetSafeHandle());
    SetWindowOrg(m_rect.left, m_rect.top);
}

CMemDC2::~CMemDC2() {
    if (!m_bMemDC) {
        // Borrowed handles (printer, or no memory DC): the target keeps its DC.
        m_hDC = m_hAttribDC = nullptr;
        return;
    }
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    if (m_pDC && m_oldBitmap) {
        if (m_scale == 1.0) {
            ::BitBlt(m_pDC->m_hDC, m_rect.left, m_rect.top, width, height, m_hDC, m_rect.left, m_rect.top, SRCCOPY);
        } else {
            const int oldMode = ::SetStretchBltMode(m_pDC->m_hDC, HALFTONE);
            ::StretchBlt(m_pDC->m_hDC, static_cast<int>(m_rect.left * m_scale), static_cast<int>(m_rect.top * m_scale),
                         static_cast<int>(width * m_scale), static_cast<int>(height * m_scale), m_hDC, m_rect.left,
                         m_rect.top, width, height, SRCCOPY);
            if (oldMode != 0) ::SetStretchBltMode(m_pDC->m_hDC, oldMode);
        }
    }
    if (m_oldBitmap) SelectObject(m_oldBitmap);
    m_bitmap.DeleteObject();
    // The CDC base deletes the memory DC.
}

BOOL OnEraseBkgndNoErase(CDC*) { return TRUE; }

MessageEntry MapEraseBkgndNoErase() {
    MessageEntry e;
    e.kind = MessageKind::Message;
    e.message = WM_ERASEBKGND;
    e.call = [](CCmdTarget*, WPARAM wParam, LPARAM, LRESULT& result) {
        CBorrowedDC dc(reinterpret_cast<HDC>(wParam));
        result = OnEraseBkgndNoErase(&dc);
        return true;
    };
    return e;
}

CString CutTextWithEllipsis(const CString& text, double maxWidth, const std::function<double(const CString&)>& measure) {
    const wchar_t* const ellipsis = L"\u2026";
    if (measure(text) <= maxWidth) return text;
    // The longest start that fits with the ellipsis after it (a longer one never fits when a
    // shorter one does not).
    int fits = 0;
    int tooLong = text.GetLength();
    while (tooLong - fits > 1) {
        const int middle = fits + (tooLong - fits) / 2;
        if (measure(text.Left(middle) + ellipsis) <= maxWidth)
            fits = middle;
        else
            tooLong = middle;
    }
    if (fits > 0 && IS_HIGH_SURROGATE(text.GetString()[fits - 1])) --fits;
    return text.Left(fits) + ellipsis;
}
