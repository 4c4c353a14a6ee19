// Thin wrappers of the standard controls that dialogs bind with DDX_Control or create in
// code: buttons, edits, combo boxes and the progress bar. Each is its HWND and a few
// messages; texts are read with their real length, never through a fixed buffer.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

class CButton : public CWnd {
public:
    // 0 is unchecked, 1 checked and 2 the indeterminate state of a three-state button.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

class CEdit : public CWnd {
public:
    // 0 and -1 select the whole text; a start of -1 removes the selection. EM_SETSEL does not
    // scroll, so a second message brings the caret into view.
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    // Positions come through the two DWORDs because the message's return value holds just 16 bits
    // for each. 'end' is the position after the last selected character; equal values mean a bare
    // caret.
    void GetSel(int& start, int& end) const {
        DWORD s = 0, e = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s);
        end = static_cast<int>(e);
    }
    void ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    // Limits what the user can type or paste, not text set by the program.
    void LimitText(int chars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
    void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly)); }
};

class CComboBox : public CWnd {
public:
    int AddString(const wchar_t* text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Unlike AddString, this does not sort, even in a box with CBS_SORT; index -1 appends.
    int InsertString(int index, const wchar_t* text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection. The parent gets no CBN_SELCHANGE, so the caller must do
    // any follow-up work itself.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // Ignores case and wraps around at the end; a startAfter of -1 searches from the first item.
    int FindStringExact(int startAfter, const wchar_t* text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
    }
    CString GetLBText(int index) const {
        const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
        // A bad index yields CB_ERR, which comes back as an empty text just like an empty item.
        if (length == CB_ERR || length <= 0) return CString();
        // The length leaves out the terminator: "Daily" reports 5, needs 6 characters here and is
        // trimmed back to 5 below.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));
        return CString(std::move(text));
    }
    // Failure returns CB_ERR, which cannot be told from a stored value of -1.
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
};

class CProgressCtrl : public CWnd {
public:
    void SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper)); }
    // Returns the previous position, not the new one.
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // A marquee needs the PBS_MARQUEE style; it is switched on here while running.
    void SetMarquee(BOOL on, int intervalMs) {
        // The style must be present before the marquee starts, and is removed only after it has
        // stopped.
        if (on) ModifyStyle(0, PBS_MARQUEE);
        SendMessage(PBM_SETMARQUEE, static_cast<WPARAM>(on), static_cast<LPARAM>(intervalMs));
        if (!on) ModifyStyle(PBS_MARQUEE, 0);
    }
};
