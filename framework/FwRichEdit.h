// The rich edit 2.0 control ("RichEdit20W", loaded by AfxInitRichEdit2): created in code,
// filled by streaming RTF in, scrolled and measured by lines. Character positions and line
// numbers are full 32-bit values (the EX messages), so texts past 64K characters count right.
#pragma once

#include <windows.h>
#include <richedit.h>

#include <string>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

class CRichEditCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CreateEx(0, RICHEDIT_CLASSW, nullptr, style, rect, parent, id);
    }

    // The previous background colour; useSystem picks the window colour instead of color.
    COLORREF SetBackgroundColor(BOOL useSystem, COLORREF color) {
        return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(useSystem), static_cast<LPARAM>(color)));
    }
    // ENM_* flags of the notifications the parent receives (ENM_SCROLL: EN_VSCROLL, EN_HSCROLL).
    DWORD GetEventMask() const { return static_cast<DWORD>(SendMessage(EM_GETEVENTMASK)); }
    DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask))); }

    // Replaces the text with what the stream delivers (SF_RTF or SF_TEXT); the characters read.
    long StreamIn(int format, EDITSTREAM& stream) {
        return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(format), reinterpret_cast<LPARAM>(&stream)));
    }
    void SetSel(long start, long end) {
        CHARRANGE range = {start, end};
        SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    void GetSel(long& start, long& end) const {
        CHARRANGE range = {0, 0};
        SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        start = range.cpMin;
        end = range.cpMax;
    }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)) != 0; }
    // Turns painting off and on (WM_SETREDRAW) around a refill.
    void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, static_cast<WPARAM>(redraw)); }
    void Copy() { SendMessage(WM_COPY); }
    // The most characters the control holds (its default is 32K, also for text streamed in).
    void LimitText(long chars) { SendMessage(EM_EXLIMITTEXT, 0, static_cast<LPARAM>(chars)); }
    // The whole text with CR LF between paragraphs (a soft line break stays a vertical tab),
    // read with its exact length.
    CString GetText() const {
        GETTEXTLENGTHEX lengthQuery = {GTL_NUMCHARS | GTL_PRECISE | GTL_USECRLF, 1200};
        const LRESULT length = SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthQuery));
        if (length <= 0) return CString();
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GETTEXTEX query = {};
        query.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        query.flags = GT_USECRLF;
        query.codepage = 1200;
        const LRESULT got = SendMessage(EM_GETTEXTEX, reinterpret_cast<WPARAM>(&query), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(got > 0 ? got : 0));
        return CString(std::move(text));
    }

    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    long LineFromChar(long charIndex) const { return static_cast<long>(SendMessage(EM_EXLINEFROMCHAR, 0, charIndex)); }
    // The character nearest to a point of the client area.
    long CharFromPos(POINT point) const {
        POINTL p = {point.x, point.y};
        return static_cast<long>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
    }
    BOOL LineScroll(int lines, int chars = 0) {
        return SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), static_cast<LPARAM>(lines)) != 0;
    }
};
