// Thin owners of GDI objects: a device context, a bitmap and a font. Each deletes what it
// owns when it goes away; a CDC made with FromHandle-style borrowing (CBorrowedDC) never
// deletes the DC it was given.
#pragma once

#include <windows.h>

class CDC {
public:
    CDC() = default;
    virtual ~CDC() {
        if (m_hDC) ::DeleteDC(m_hDC);
    }
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC = nullptr;        // the output DC
    HDC m_hAttribDC = nullptr;  // the DC attributes are read from (the same as the output DC here)
    BOOL m_bPrinting = FALSE;   // the DC belongs to a printer

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL IsPrinting() const { return m_bPrinting; }

    BOOL Attach(HDC dc) {
        if (m_hDC || !dc) return FALSE;
        m_hDC = m_hAttribDC = dc;
        return TRUE;
    }
    HDC Detach() {
        HDC dc = m_hDC;
        m_hDC = m_hAttribDC = nullptr;
        return dc;
    }
    BOOL CreateCompatibleDC(CDC* other) {
        return Attach(::CreateCompatibleDC(other ? other->m_hAttribDC : nullptr));
    }
    int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }
    POINT SetWindowOrg(int x, int y) {
        POINT old = {};
        ::SetWindowOrgEx(m_hDC, x, y, &old);
        return old;
    }
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    void FillSolidRect(const RECT& rect, COLORREF color) {
        const COLORREF old = ::SetBkColor(m_hDC, color);
        ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    // A 1 px frame just inside rect.
    void FrameRect1(const RECT& rect, COLORREF color) {
        if (rect.right <= rect.left || rect.bottom <= rect.top) return;
        FillSolidRect({rect.left, rect.top, rect.right, rect.top + 1}, color);
        FillSolidRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
        FillSolidRect({rect.left, rect.top, rect.left + 1, rect.bottom}, color);
        FillSolidRect({rect.right - 1, rect.top, rect.right, rect.bottom}, color);
    }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    int DrawText(const wchar_t* text, int length, RECT* rect, UINT format) {
        return ::DrawTextW(m_hDC, text, length, rect, format);
    }
};

// A DC that someone else owns (a paint DC, a target handed in): used, never deleted.
class CBorrowedDC : public CDC {
public:
    explicit CBorrowedDC(HDC dc, BOOL printing = FALSE) {
        m_hDC = m_hAttribDC = dc;
        m_bPrinting = printing;
    }
    ~CBorrowedDC() override { Detach(); }
};

class CGdiObjectOwner {
public:
    CGdiObjectOwner() = default;
    ~CGdiObjectOwner() { DeleteObject(); }
    CGdiObjectOwner(const CGdiObjectOwner&) = delete;
    CGdiObjectOwner& operator=(const CGdiObjectOwner&) = delete;

    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL DeleteObject() {
        if (!m_hObject) return FALSE;
        const BOOL ok = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return ok;
    }
};

class CBitmap : public CGdiObjectOwner {
public:
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height) {
        DeleteObject();
        m_hObject = dc ? ::CreateCompatibleBitmap(dc->m_hDC, width, height) : nullptr;
        return m_hObject != nullptr;
    }
};

class CFont : public CGdiObjectOwner {
public:
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    BOOL CreateFontIndirect(const LOGFONTW* font) {
        DeleteObject();
        m_hObject = font ? ::CreateFontIndirectW(font) : nullptr;
        return m_hObject != nullptr;
    }
};
