// List and tree controls, as plain controls (CListCtrl, CTreeCtrl) and as views that are the
// control itself (CListView, CTreeView). The operations are shared: a view's GetListCtrl()
// is the view. The control's notifications (TVN_SELCHANGED, LVN_ITEMCHANGED, NM_CUSTOMDRAW,
// ...) reach the view's own table through MapNotifyReflect, since its parent reflects them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <string>

#include "framework/FwDoc.h"
#include "framework/FwString.h"
#include "framework/FwWnd.h"

// Adds list operations to whichever window class is passed as Base, so a plain control and a view
// share one implementation. It holds no data of its own: items, texts and selection live in the
// control, and calls need an existing window.
template <class Base>
class ListCtrlOps : public Base {
public:
    int InsertColumn(int index, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1) {
        LVCOLUMNW col = {};
        // A negative width leaves LVCF_WIDTH out of the mask, so the control ignores the -1 in cx.
        col.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
        col.fmt = format;
        col.cx = width;
        col.pszText = const_cast<wchar_t*>(heading);
        return static_cast<int>(Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col)));
    }
    int GetColumnCount() const {
        HWND header = reinterpret_cast<HWND>(Send(LVM_GETHEADER));
        return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    }
    // Use the returned index for later calls: a sorting list may place the item elsewhere, and an
    // index past the end appends. A negative image leaves the image unset. -1 means failure.
    int InsertItem(int index, const wchar_t* text, int image = -1) {
        LVITEMW item = {};
        item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
        item.iItem = index;
        item.iImage = image;
        item.pszText = const_cast<wchar_t*>(text);
        return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    // The row travels in WPARAM and this message needs no mask. Sub-item 0 is the item's own
    // label, and the row must already exist.
    BOOL SetItemText(int index, int subItem, const wchar_t* text) {
        LVITEMW item = {};
        item.iSubItem = subItem;
        item.pszText = const_cast<wchar_t*>(text);
        return static_cast<BOOL>(Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    // The whole text, however long: the buffer grows until the text fits.
    CString GetItemText(int index, int subItem) const {
        for (int size = 256;; size *= 4) {
            std::wstring buffer(static_cast<size_t>(size), L'\0');
            LVITEMW item = {};
            item.iSubItem = subItem;
            item.pszText = buffer.data();
            item.cchTextMax = size;
            const int copied = static_cast<int>(Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
            // The returned count leaves out the terminator, so 255 characters in a buffer of 256
            // may be a cut text and are read again with 1024. A text of exactly 255 also takes
            // that second round. The seventh size, 1 << 20, is the last, and a longer text is cut
            // there.
            if (copied < size - 1 || size >= (1 << 20)) {
                buffer.resize(wcslen(buffer.c_str()));
                return CString(std::move(buffer));
            }
        }
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(Send(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
    }
    // code: LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL or LVIR_SELECTBOUNDS.
    BOOL GetItemRect(int index, RECT* rect, UINT code) const {
        if (!rect) return FALSE;
        // The message reads the wanted part from rect->left before overwriting the rectangle with
        // the result.
        rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(Send(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // The header item's format flags (HDF_*), e.g. the sort arrows.
    int GetColumnFormat(int column) const {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        HWND header = GetHeaderCtrl();
        // Without a header, or for a bad column, the result is 0, the same as a column with no
        // flags set.
        return header && ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item))
                   ? item.fmt
                   : 0;
    }
    // Replaces all the format flags at once. To change a sort arrow, read GetColumnFormat, alter
    // the arrow bits and write the result back; otherwise the alignment and HDF_STRING are lost.
    BOOL SetColumnFormat(int column, int format) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        item.fmt = format;
        HWND header = GetHeaderCtrl();
        return header ? static_cast<BOOL>(::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(column),
                                                         reinterpret_cast<LPARAM>(&item)))
                      : FALSE;
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(Send(LVM_DELETEALLITEMS)); }
    int GetItemCount() const { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
    // The search begins after 'start', so -1 includes the first item. To visit the selected rows,
    // pass LVNI_SELECTED and feed each result back in until -1 comes.
    int GetNextItem(int start, int flags) const {
        return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
    }
    UINT GetSelectedCount() const { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)); }
    // Changes just the bits in 'mask'. Index -1 addresses all items: state 0 with mask
    // LVIS_SELECTED clears the whole selection.
    BOOL SetItemState(int index, UINT state, UINT mask) {
        LVITEMW item = {};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    BOOL EnsureVisible(int index, BOOL partialOk) { return static_cast<BOOL>(Send(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk)); }
    int GetTopIndex() const { return static_cast<int>(Send(LVM_GETTOPINDEX)); }
    // A WPARAM of 0 makes 'style' the complete new set, so extended styles left out of it are
    // switched off. Combine with GetExtendedStyle to add one.
    DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // Returns the previous list. The control destroys its image lists along with itself unless it
    // has the LVS_SHAREIMAGELISTS style, so a list used elsewhere needs that style.
    HIMAGELIST SetImageList(HIMAGELIST list, int type) {
        return reinterpret_cast<HIMAGELIST>(Send(LVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list)));
    }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(Send(LVM_GETHEADER)); }

protected:
    // Base is a template parameter, so m_hWnd is found only through this->.
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};

// The tree counterpart of ListCtrlOps, likewise without data of its own. Items are named by
// handles that the control gives out, and a handle is invalid once its item is deleted.
template <class Base>
class TreeCtrlOps : public Base {
public:
    // The defaults append a top-level item. The returned handle serves as 'parent' for its
    // children, so parents are inserted first; null means failure.
    HTREEITEM InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTW ins = {};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.pszText = const_cast<wchar_t*>(text);
        ins.item.iImage = image;
        ins.item.iSelectedImage = selectedImage;
        return reinterpret_cast<HTREEITEM>(Send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    }
    BOOL DeleteAllItems() { return static_cast<BOOL>(Send(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))); }
    BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(Send(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
    // The parent is notified of the change as if the user had made it, so a selection handler runs
    // during this call. Null removes the selection.
    BOOL SelectItem(HTREEITEM item) { return static_cast<BOOL>(Send(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))); }
    HTREEITEM GetSelectedItem() const { return GetNext(nullptr, TVGN_CARET); }
    HTREEITEM GetRootItem() const { return GetNext(nullptr, TVGN_ROOT); }
    // Gives the first child; GetNextSiblingItem then steps through the rest until null. Starting
    // from GetRootItem, the two together visit the whole tree.
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNext(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNext(item, TVGN_NEXT); }
    UINT GetCount() const { return static_cast<UINT>(Send(TVM_GETCOUNT)); }
    // The whole text, however long: the buffer grows until the text fits.
    CString GetItemText(HTREEITEM item) const {
        for (int size = 256;; size *= 4) {
            std::wstring buffer(static_cast<size_t>(size), L'\0');
            TVITEMW tv = {};
            tv.mask = TVIF_TEXT;
            tv.hItem = item;
            tv.pszText = buffer.data();
            tv.cchTextMax = size;
            // This message reports just success or failure, not a length, so a bad handle ends the
            // loop here with an empty text.
            if (!Send(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return CString();
            buffer.resize(wcslen(buffer.c_str()));
            // The measured length shows whether the text fitted: 255 characters fill a buffer of
            // 256 and cause another round with 1024. Growth ends at 1 << 20 characters, where a
            // longer text is cut.
            if (static_cast<int>(buffer.size()) < size - 1 || size >= (1 << 20)) return CString(std::move(buffer));
        }
    }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNext(item, TVGN_PARENT); }
    UINT GetItemState(HTREEITEM item, UINT mask) const {
        return static_cast<UINT>(Send(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
    }
    // Returns the previous list. Unlike a list control, a tree never destroys its image lists, so
    // their owner must do so after the tree is gone.
    HIMAGELIST SetImageList(HIMAGELIST list, int type) {
        return reinterpret_cast<HIMAGELIST>(Send(TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list)));
    }

protected:
    HTREEITEM GetNext(HTREEITEM item, UINT code) const {
        // The relation goes in WPARAM and the item in LPARAM. For TVGN_CARET and TVGN_ROOT the
        // item is not used, which is why callers pass null.
        return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(this->m_hWnd, msg, w, l); }
};

class CListCtrl : public ListCtrlOps<CWnd> {};
class CTreeCtrl : public TreeCtrlOps<CWnd> {};

// A view that is a list control (report view by default is up to the view).
class CListView : public ListCtrlOps<CView> {
public:
    // The reference is this same object, so it lives as long as the view and needs no separate
    // creation or release.
    ListCtrlOps<CView>& GetListCtrl() { return *this; }
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
        // The class name is set before the base call so that CView's own preparation already sees
        // it. The window then created is the list control itself, with no child inside. A derived
        // view that overrides this to add list styles must still call it.
        cs.lpszClass = WC_LISTVIEWW;
        return CView::PreCreateWindow(cs);
    }
};

class CTreeView : public TreeCtrlOps<CView> {
public:
    TreeCtrlOps<CView>& GetTreeCtrl() { return *this; }
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override {
        // As in CListView, this makes the view's window the tree control itself; without it the
        // TVM_ messages would reach a window that does not understand them.
        cs.lpszClass = WC_TREEVIEWW;
        return CView::PreCreateWindow(cs);
    }
};
