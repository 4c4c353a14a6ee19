// The window layer: command targets with per-class message tables, and CWnd, which owns
// one HWND and dispatches its messages to the handlers listed in those tables.
//
// A class lists its handlers in a table that reads like a message map:
//
//   const MessageTable* CMainFrame::GetMessageTable() const {
//       static const MessageTable table(CFrameWnd::GetMessageTable(), {
//           MapMessage(WM_CREATE, &CMainFrame::OnCreate),          // LRESULT (WPARAM, LPARAM)
//           MapCommand(ID_TRAY_OPEN, &CMainFrame::OnTrayOpen),      // void ()
//           MapUpdateCommand(ID_X, &CMainFrame::OnUpdateX),         // void (CCmdUI*)
//           MapNotifyReflect(TVN_SELCHANGED, &CView::OnSelChanged), // void (NMHDR*, LRESULT*)
//       });
//       return &table;
//   }
//
// Tables chain to the base class's table; the most derived entry wins.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "framework/FwString.h"

class CWnd;
class CFrameWnd;
class CCmdTarget;

// Sent (or, in this layer, delivered as OnIdleUpdateCmdUI) on idle so that bars refresh
// their command states.
#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363
#endif

// The state of one command's user-interface item (menu item, toolbar button) while the
// command routing asks the handlers for it.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    bool m_enabled = true;
    int m_check = 0;  // 0 unchecked, 1 checked, 2 indeterminate
    CString m_text;
    bool m_textChanged = false;
    bool m_handled = false;  // an update handler ran
    // Position of the item among its siblings, and the window that shows it (a toolbar).
    UINT m_nIndex = 0;
    UINT m_nIndexMax = 0;
    CWnd* m_pOther = nullptr;

    // Virtual, so that an item with its own idea of state (a toolbar button) can take them.
    virtual void Enable(BOOL on = TRUE) { m_enabled = on != FALSE; }
    virtual void SetCheck(int check = 1) { m_check = check; }
    virtual void SetRadio(BOOL on = TRUE) { m_check = on ? 1 : 0; }
    virtual void SetText(const wchar_t* text) { m_text = text; m_textChanged = true; }
};

enum class MessageKind {
    Message,          // a window message
    RegisteredMessage,// a message number known only at run time (RegisterWindowMessageW)
    Command,          // WM_COMMAND from a menu, accelerator or button id (code 0 or 1 from menus)
    CommandRange,     // WM_COMMAND in an id range; the handler gets the id
    UpdateCommand,    // command state query
    Control,          // WM_COMMAND notification code from a child control id
    Notify,           // WM_NOTIFY code from a child control id
    NotifyReflect,    // WM_NOTIFY code, handled by the control that sent it
    ControlReflect,   // WM_COMMAND notification code, handled by the control that sent it
};

struct MessageEntry {
    MessageKind kind = MessageKind::Message;
    UINT message = 0;               // Message; the notification code for Control/Notify kinds
    const UINT* registered = nullptr;
    UINT idFirst = 0;
    UINT idLast = 0;
    // Returns true when handled; result receives the message result.
    std::function<bool(CCmdTarget*, WPARAM, LPARAM, LRESULT&)> call;
};

class MessageTable {
public:
    MessageTable(const MessageTable* base, std::initializer_list<MessageEntry> entries)
        : m_base(base), m_entries(entries) {}
    const MessageTable* Base() const { return m_base; }
    const std::vector<MessageEntry>& Entries() const { return m_entries; }

private:
    const MessageTable* m_base;
    std::vector<MessageEntry> m_entries;
};

// Handler adaptors used in the tables (Map... so that they never hide the CWnd members
// OnCommand and OnNotify).
template <class T>
MessageEntry MapMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    MessageEntry e;
    e.kind = MessageKind::Message;
    e.message = message;
    e.call = [fn](CCmdTarget* t, WPARAM w, LPARAM l, LRESULT& r) { r = (static_cast<T*>(t)->*fn)(w, l); return true; };
    return e;
}
template <class T>
MessageEntry MapRegisteredMessage(const UINT* message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
    MessageEntry e = MapMessage(0, fn);
    e.kind = MessageKind::RegisteredMessage;
    e.registered = message;
    return e;
}
template <class T>
MessageEntry MapCommand(UINT id, void (T::*fn)()) {
    MessageEntry e;
    e.kind = MessageKind::Command;
    e.idFirst = e.idLast = id;
    e.call = [fn](CCmdTarget* t, WPARAM, LPARAM, LRESULT& r) { (static_cast<T*>(t)->*fn)(); r = 0; return true; };
    return e;
}
template <class T>
MessageEntry MapCommandRange(UINT first, UINT last, void (T::*fn)(UINT)) {
    MessageEntry e;
    e.kind = MessageKind::CommandRange;
    e.idFirst = first;
    e.idLast = last;
    e.call = [fn](CCmdTarget* t, WPARAM w, LPARAM, LRESULT& r) {
        (static_cast<T*>(t)->*fn)(static_cast<UINT>(w));
        r = 0;
        return true;
    };
    return e;
}
template <class T>
MessageEntry MapUpdateCommand(UINT id, void (T::*fn)(CCmdUI*)) {
    MessageEntry e;
    e.kind = MessageKind::UpdateCommand;
    e.idFirst = e.idLast = id;
    e.call = [fn](CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
        (static_cast<T*>(t)->*fn)(reinterpret_cast<CCmdUI*>(l));
        r = 0;
        return true;
    };
    return e;
}
template <class T>
MessageEntry MapUpdateCommandRange(UINT first, UINT last, void (T::*fn)(CCmdUI*)) {
    MessageEntry e = MapUpdateCommand(first, fn);
    e.idLast = last;
    return e;
}
template <class T>
MessageEntry MapControl(UINT code, UINT id, void (T::*fn)()) {
    MessageEntry e = MapCommand(id, fn);
    e.kind = MessageKind::Control;
    e.message = code;
    return e;
}
template <class T>
MessageEntry MapControlReflect(UINT code, void (T::*fn)()) {
    MessageEntry e = MapCommand(0, fn);
    e.kind = MessageKind::ControlReflect;
    e.message = code;
    return e;
}
template <class T>
MessageEntry MapNotify(UINT code, UINT id, void (T::*fn)(NMHDR*, LRESULT*)) {
    MessageEntry e;
    e.kind = MessageKind::Notify;
    e.message = code;
    e.idFirst = e.idLast = id;
    e.call = [fn](CCmdTarget* t, WPARAM, LPARAM l, LRESULT& r) {
        r = 0;
        (static_cast<T*>(t)->*fn)(reinterpret_cast<NMHDR*>(l), &r);
        return true;
    };
    return e;
}
template <class T>
MessageEntry MapNotifyReflect(UINT code, void (T::*fn)(NMHDR*, LRESULT*)) {
    MessageEntry e = MapNotify(code, 0, fn);
    e.kind = MessageKind::NotifyReflect;
    return e;
}

// Anything that receives commands: windows, documents, the application.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    virtual const MessageTable* GetMessageTable() const;

    // Command routing. Runs the command handler for id; true when one ran.
    virtual bool OnCmdMsg(UINT id);
    // Asks the update handler for id; true when one ran (ui->m_handled is set too).
    virtual bool OnUpdateCmdMsg(CCmdUI* ui);
    // True when a command handler for id is reachable through this target's routing.
    virtual bool HasCommandHandler(UINT id);

protected:
    // Own tables only (no routing to other targets).
    bool DispatchOwnCommand(UINT id);
    bool DispatchOwnUpdate(CCmdUI* ui);
    bool HasOwnCommand(UINT id) const;
    const MessageEntry* FindEntry(MessageKind kind, UINT message, UINT id) const;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The CWnd object that owns hwnd, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Creates the window; className null means the layer's own class "FwWnd".
    virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id, void* param = nullptr);
    virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* param = nullptr);
    // Takes over an existing window (a dialog control) until it is destroyed or detached.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    virtual BOOL DestroyWindow();

    // Win32 helpers.
    BOOL IsWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    void MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
    void MoveWindow(const RECT& r, BOOL repaint = TRUE) { MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) { return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags); }
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
    void SetWindowText(const wchar_t* text) { ::SetWindowTextW(m_hWnd, text); }
    CString GetWindowText() const;
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    UINT GetDlgCtrlID() const { return static_cast<UINT>(::GetDlgCtrlID(m_hWnd)); }
    void SetDlgItemText(int id, const wchar_t* text) { ::SetDlgItemTextW(m_hWnd, id, text); }
    CString GetDlgItemText(int id) const;
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageW(m_hWnd, msg, w, l); }
    BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageW(m_hWnd, msg, w, l); }
    UINT_PTR SetTimer(UINT_PTR id, UINT ms) { return ::SetTimer(m_hWnd, id, ms, nullptr); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
    void ModifyStyle(DWORD remove, DWORD add);
    HWND SetFocus() { return ::SetFocus(m_hWnd); }
    CWnd* GetParent() const;
    HWND GetParentHandle() const { return ::GetParent(m_hWnd); }
    // Where a control sends its commands when that is not its parent (null: the parent).
    void SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
    HWND GetOwnerHandle() const { return m_hWndOwner && ::IsWindow(m_hWndOwner) ? m_hWndOwner : ::GetParent(m_hWnd); }

    // The nearest CFrameWnd above this window, and the top-level one.
    CFrameWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;

    // Message handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The handling this window would get without this object (the class or previous procedure).
    LRESULT Default();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Keyboard translation before dispatch (accelerators, dialog keys); true when consumed.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Called on idle for every window below a frame: toolbars refresh their command states.
    virtual void OnIdleUpdateCmdUI(CFrameWnd* target) { (void)target; }

    // Before creation: adjust class, style and size.
    virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
    // Right after the object is attached to its window, whether the window was created
    // through this object or taken over (SubclassWindow, DDX_Control).
    virtual void PreSubclassWindow() {}
    // After WM_NCDESTROY, when the window is gone: views and frames delete themselves here.
    virtual void PostNcDestroy() {}

    // WM_COMMAND: control notifications, then the command routing.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // WM_NOTIFY: reflection to the sending control first, then this window's entries.
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Registers (once) and returns the layer's plain window class.
    static const wchar_t* LayerClassName();

protected:
    // Runs this object's own table entries for a plain or registered message.
    bool DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Reflected WM_NOTIFY / WM_COMMAND notification handled by this (child) window.
    bool OnChildNotifyReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    friend LRESULT CALLBACK FwWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK FwCbtHook(int, WPARAM, LPARAM);
    friend void FwAttach(CWnd*, HWND);
    WNDPROC m_superProc = nullptr;
    HWND m_hWndOwner = nullptr;
    // The message being handled, for Default().
    UINT m_curMsg = 0;
    WPARAM m_curWParam = 0;
    LPARAM m_curLParam = 0;
};

// Window creation is hooked so that the object receives WM_NCCREATE and WM_CREATE even for
// classes whose procedure is DefWindowProcW or a control's.
void FwBeginCreate(CWnd* wnd);
void FwEndCreate();

// Registers (once per distinct set of values) a window class of the layer's procedure and
// returns its name, valid for the life of the process.
const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                   HICON icon = nullptr);

// A text of unknown length read through a call that fills a buffer of the given size and
// returns the characters written, or the size itself when the text was cut (the way
// GetModuleFileNameW answers); the buffer grows until the text fits. Empty when the call fails.
CString ReadGrowingText(const std::function<DWORD(wchar_t* buffer, DWORD size)>& fetch, DWORD initialSize = MAX_PATH);
// The full path of the program file, however long (no MAX_PATH cut).
CString AfxGetModuleFilePath();
// The folder of the program file: the path up to its last backslash, "." when there is none.
CString AfxGetModuleFolder();

// Walks the windows below parent (all levels) that have a CWnd object.
void ForEachChildObject(HWND parent, const std::function<void(CWnd*)>& fn);
