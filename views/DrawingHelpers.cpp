#include "views/DrawingHelpers.h"

namespace {

int ReadScreenDpi(int fallback) {
    HDC screen = ::GetDC(nullptr);
    if (!screen) return fallback;
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

int GetSystemDpi() {
    // A function-local static is initialised once even when several threads race to it.
    static const int dpi = [] {
        const int value = ReadScreenDpi(96);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int ScaleByScreenDpi(int value) { return ::MulDiv(value, ReadScreenDpi(96), 96); }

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
