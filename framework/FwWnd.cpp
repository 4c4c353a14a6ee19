/*
 * Binds C++ objects to Win32 windows and routes their messages through the chained tables.
 * CreateEx leaves the object in a per-thread slot, from which a CBT hook attaches it while the
 * window is still being created; SubclassWindow attaches to an existing window instead. Attaching
 * stores the object pointer in a window property and swaps in FwWndProc, which looks the object up
 * for each message and calls WindowProc. Commands, notifications and table entries are tried
 * there, and what remains goes to the previous procedure. WM_NCDESTROY undoes the binding before
 * PostNcDestroy, where the object may delete itself.
 */
#include "framework/FwWnd.h"

#include "framework/FwFrame.h"

#include <algorithm>
#include <cwchar>
#include <memory>

namespace {

// The property that marks a window as owned by an object. It must be removed when the two part, or
// a lookup would still return the old pointer.
const wchar_t kObjectProp[] = L"Fw.CWnd";

// Creation hook state of this thread: the object waiting for its window.
thread_local CWnd* t_pending = nullptr;
thread_local HHOOK t_hook = nullptr;
// Creations nest when a WM_CREATE handler creates children: only the step from 0 to 1 installs the
// hook, and only the step from 1 to 0 removes it.
thread_local int t_hookUsers = 0;

// The system may create input method windows in the middle of a creation; they must not take the
// object that waits for its own window.
bool IsImeClass(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return lstrcmpiW(name, L"IME") == 0 || wcsncmp(name, L"MSCTFIME", 8) == 0;
}

}  // namespace

LRESULT CALLBACK FwWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void FwAttach(CWnd* wnd, HWND hwnd) {
    // Handle and property come before the procedure swap, because FwWndProc finds its object
    // through the property.
    wnd->m_hWnd = hwnd;
    ::SetPropW(hwnd, kObjectProp, wnd);
    wnd->m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FwWndProc)));
    // With its own address stored here, DefWindowProc would call FwWndProc again without end; null
    // selects DefWindowProcW instead.
    if (wnd->m_superProc == &FwWndProc) wnd->m_superProc = nullptr;
}

LRESULT CALLBACK FwCbtHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_pending) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        if (!IsImeClass(hwnd)) {
            CWnd* wnd = t_pending;
            // Emptied before anything else runs, so that a child window created by
            // PreSubclassWindow or a WM_CREATE handler is not attached to this same object.
            t_pending = nullptr;
            FwAttach(wnd, hwnd);
            wnd->PreSubclassWindow();
        }
    }
    return ::CallNextHookEx(t_hook, code, wParam, lParam);
}

// Each call needs its FwEndCreate on the same thread, since the slot and the counter are
// thread-local.
void FwBeginCreate(CWnd* wnd) {
    if (t_hookUsers++ == 0)
        t_hook = ::SetWindowsHookExW(WH_CBT, &FwCbtHook, nullptr, ::GetCurrentThreadId());
    t_pending = wnd;
}

void FwEndCreate() {
    // A creation that failed before the hook ran leaves the slot filled; a later window would
    // otherwise pick this object up.
    t_pending = nullptr;
    if (--t_hookUsers == 0 && t_hook) {
        ::UnhookWindowsHookEx(t_hook);
        t_hook = nullptr;
    }
}

LRESULT CALLBACK FwWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd) return ::DefWindowProcW(hwnd, message, wParam, lParam);

    // A handler can cause another message to this window before it returns. The outer message is
    // kept here and put back afterwards, so a later Default() in the outer handler passes on the
    // right one.
    const UINT oldMsg = wnd->m_curMsg;
    const WPARAM oldW = wnd->m_curWParam;
    const LPARAM oldL = wnd->m_curLParam;
    wnd->m_curMsg = message;
    wnd->m_curWParam = wParam;
    wnd->m_curLParam = lParam;
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    // A handler may have destroyed the window, and an object that deletes itself with its
    // window (a view, a frame, a modeless dialog) is gone then: touch it only while it still
    // owns the window.
    if (message != WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) != wnd) return result;
    wnd->m_curMsg = oldMsg;
    wnd->m_curWParam = oldW;
    wnd->m_curLParam = oldL;

    if (message == WM_NCDESTROY) {
        // The window is gone: hand the handle back and let the object clean up after itself.
        if (wnd->m_superProc)
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd->m_superProc));
        ::RemovePropW(hwnd, kObjectProp);
        // Cleared before PostNcDestroy: if an override deletes the object there, the destructor
        // finds no window left to destroy. The object must not be touched after that call.
        wnd->m_hWnd = nullptr;
        wnd->m_superProc = nullptr;
        wnd->PostNcDestroy();
    }
    return result;
}

// ---- CCmdTarget ---------------------------------------------------------------------

const MessageTable* CCmdTarget::GetMessageTable() const {
    // The end of a chain: no base and no entries, so a lookup that gets this far finds nothing.
    static const MessageTable table(nullptr, {});
    return &table;
}

// Searches from the most derived table down to the base and returns the first match. Within one
// table the order counts: a range 100 to 110 listed before a command 105 takes id 105. Command
// kinds ignore message, while window messages and reflected kinds ignore id.
const MessageEntry* CCmdTarget::FindEntry(MessageKind kind, UINT message, UINT id) const {
    for (const MessageTable* t = GetMessageTable(); t; t = t->Base()) {
        for (const MessageEntry& e : t->Entries()) {
            switch (kind) {
            case MessageKind::Command:
                if ((e.kind == MessageKind::Command && e.idFirst == id) ||
                    (e.kind == MessageKind::CommandRange && id >= e.idFirst && id <= e.idLast))
                    return &e;
                break;
            case MessageKind::UpdateCommand:
                if (e.kind == MessageKind::UpdateCommand && id >= e.idFirst && id <= e.idLast) return &e;
                break;
            case MessageKind::Message:
                // A registered number is read through its pointer at lookup time, as it may be
                // filled in after the table was built. While it is still 0 the entry is skipped,
                // or message 0 (WM_NULL) would match it.
                if ((e.kind == MessageKind::Message && e.message == message) ||
                    (e.kind == MessageKind::RegisteredMessage && e.registered && *e.registered != 0 &&
                     *e.registered == message))
                    return &e;
                break;
            case MessageKind::Control:
            case MessageKind::Notify:
                // Both kinds share this test, and the kind comparison keeps a WM_COMMAND code from
                // matching a WM_NOTIFY entry with the same number.
                if (e.kind == kind && e.message == message && e.idFirst == id) return &e;
                break;
            case MessageKind::ControlReflect:
            case MessageKind::NotifyReflect:
                if (e.kind == kind && e.message == message) return &e;
                break;
            default:
                break;
            }
        }
    }
    return nullptr;
}

bool CCmdTarget::DispatchOwnCommand(UINT id) {
    const MessageEntry* e = FindEntry(MessageKind::Command, 0, id);
    if (!e) return false;
    LRESULT r = 0;
    // The id travels as wParam, which is where the adaptor of MapCommandRange reads it for its
    // handler.
    return e->call(this, id, 0, r);
}

bool CCmdTarget::DispatchOwnUpdate(CCmdUI* ui) {
    const MessageEntry* e = FindEntry(MessageKind::UpdateCommand, 0, ui->m_nID);
    if (!e) return false;
    LRESULT r = 0;
    e->call(this, ui->m_nID, reinterpret_cast<LPARAM>(ui), r);
    // Lets the caller tell an item whose handler kept the default state from one that no handler
    // knows.
    ui->m_handled = true;
    return true;
}

bool CCmdTarget::HasOwnCommand(UINT id) const { return FindEntry(MessageKind::Command, 0, id) != nullptr; }

bool CCmdTarget::OnCmdMsg(UINT id) { return DispatchOwnCommand(id); }
bool CCmdTarget::OnUpdateCmdMsg(CCmdUI* ui) { return DispatchOwnUpdate(ui); }
bool CCmdTarget::HasCommandHandler(UINT id) { return HasOwnCommand(id); }

// ---- CWnd ---------------------------------------------------------------------------

CWnd::~CWnd() {
    if (m_hWnd) {
        // Detaching comes first: DestroyWindow sends further messages, and these must not reach
        // virtual methods of an object whose derived parts are already destroyed.
        HWND hwnd = UnsubclassWindow();
        if (::IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    return static_cast<CWnd*>(::GetPropW(hwnd, kObjectProp));
}

const wchar_t* CWnd::LayerClassName() {
    static const wchar_t kName[] = L"FwWnd";
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        if (!::GetClassInfoExW(::GetModuleHandleW(nullptr), kName, &wc)) {
            wc = {};
            wc.cbSize = sizeof(wc);
            // Views and panes paint their whole client area from their layout: a size change
            // must repaint all of it, not only the part it uncovered, or moved panes show
            // what their old place held.
            wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
            // Only a starting point: FwAttach replaces it per window and keeps it as the procedure
            // for unhandled messages.
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            // A system colour in place of a brush is given as its index plus one, so that index 0
            // differs from a null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = kName;
            ::RegisterClassExW(&wc);
        }
        registered = true;
    }
    return kName;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs) {
    if (!cs.lpszClass) cs.lpszClass = LayerClassName();
    return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
    CREATESTRUCTW cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    // CW_USEDEFAULT is a marker and not a coordinate, so the differences computed above are no
    // size.
    if (rect.left == CW_USEDEFAULT) cs.cx = cs.cy = CW_USEDEFAULT;  // let the system place it
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    // For a child window this parameter carries the control id; for other windows it is a menu
    // handle, and id 0 means none is given.
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.hInstance = ::GetModuleHandleW(nullptr);
    cs.lpCreateParams = param;
    // An override sees the complete values and may change them; FALSE stops here, before the hook
    // is set up.
    if (!PreCreateWindow(cs)) return FALSE;

    // WM_NCCREATE and WM_CREATE handlers run inside CreateWindowExW, so whatever members they use
    // must be ready before CreateEx is called.
    FwBeginCreate(this);
    HWND hwnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    FwEndCreate();
    if (!hwnd) {
        m_hWnd = nullptr;
        return FALSE;
    }
    if (!m_hWnd) {  // the hook missed it
        FwAttach(this, hwnd);
        PreSubclassWindow();
    }
    return TRUE;
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* param) {
    return CreateEx(0, className, windowName, style, rect, parent, id, param);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Keeps the pairing one to one: an object that has a window cannot take a second, and a window
    // that has an object cannot get another.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
    FwAttach(this, hwnd);
    PreSubclassWindow();
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

// Undoes FwAttach but leaves the window alive, and returns the handle because the member is
// cleared. A second call returns null.
HWND CWnd::UnsubclassWindow() {
    HWND hwnd = m_hWnd;
    if (!hwnd) return nullptr;
    if (m_superProc) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    ::RemovePropW(hwnd, kObjectProp);
    m_superProc = nullptr;
    m_hWnd = nullptr;
    return hwnd;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // The members are reset during this call, by the WM_NCDESTROY branch of FwWndProc. An object
    // that deletes itself in PostNcDestroy no longer exists when it returns.
    return ::DestroyWindow(m_hWnd);
}

CString CWnd::GetWindowText() const {
    CString text;
    // The length excludes the terminator: 5 characters need a buffer of 6.
    const int length = ::GetWindowTextLengthW(m_hWnd);
    if (length > 0) {
        ::GetWindowTextW(m_hWnd, text.GetBuffer(length + 1), length + 1);
        text.ReleaseBuffer();
    }
    return text;
}

CString CWnd::GetDlgItemText(int id) const {
    HWND item = ::GetDlgItem(m_hWnd, id);
    CString text;
    const int length = item ? ::GetWindowTextLengthW(item) : 0;
    if (length > 0) {
        ::GetWindowTextW(item, text.GetBuffer(length + 1), length + 1);
        text.ReleaseBuffer();
    }
    return text;
}

void CWnd::ModifyStyle(DWORD remove, DWORD add) {
    // Removal comes first, so a bit named in both arguments ends up set: style 0x5 with remove 0x4
    // and add 0x6 becomes 0x7.
    const DWORD style = (GetStyle() & ~remove) | add;
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(style));
}

CWnd* CWnd::GetParent() const { return FromHandlePermanent(::GetParent(m_hWnd)); }

CFrameWnd* CWnd::GetParentFrame() const {
    // Climbs by handle rather than by object, so a window without an object in between does not
    // end the search.
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) return frame;
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
    // Starts with this window itself, so a frame with no frame above it returns itself; the loop
    // then keeps the outermost one found.
    CFrameWnd* top = dynamic_cast<CFrameWnd*>(const_cast<CWnd*>(this));
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(FromHandlePermanent(h))) top = frame;
    }
    return top;
}

// Meaningful only inside a handler, while FwWndProc has the current message stored in the object.
LRESULT CWnd::Default() { return DefWindowProc(m_curMsg, m_curWParam, m_curLParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // CallWindowProcW is required here, as the stored value can be a special handle instead of a
    // plain function address.
    if (m_superProc) return ::CallWindowProcW(m_superProc, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

bool CWnd::DispatchMessageEntry(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const MessageEntry* e = FindEntry(MessageKind::Message, message, 0);
    return e && e->call(this, wParam, lParam, result);
}

// Called by the parent on the child's object, so that a control can handle its own notifications;
// false leaves them to the parent.
bool CWnd::OnChildNotifyReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (msg == WM_NOTIFY) {
        const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
        const MessageEntry* e = FindEntry(MessageKind::NotifyReflect, nm->code, 0);
        return e && e->call(this, wParam, lParam, result);
    }
    if (msg == WM_COMMAND) {
        const MessageEntry* e = FindEntry(MessageKind::ControlReflect, HIWORD(wParam), 0);
        return e && e->call(this, wParam, lParam, result);
    }
    return false;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // For example, wParam 0x030003F1 is code 0x0300 (EN_CHANGE) from control id 0x03F1, which is
    // 1009.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        LRESULT r = 0;
        CWnd* child = FromHandlePermanent(control);
        if (child && child != this && child->OnChildNotifyReflect(WM_COMMAND, wParam, lParam, r)) return TRUE;
        if (const MessageEntry* e = FindEntry(MessageKind::Control, code, id)) return e->call(this, wParam, lParam, r);
        // BN_CLICKED is 0, the code menus use, so a click goes on to the command routing and a
        // button can share a menu command's handler. Other codes stop here, or an edit control's
        // change would run the command with its id.
        if (code != BN_CLICKED) return FALSE;
    } else if (code == 1) {
        // An accelerator does nothing for a command that its handlers disable.
        CCmdUI ui;
        ui.m_nID = id;
        // Without an update handler the call returns false and the command runs. TRUE reports a
        // disabled command as handled, so nothing else gets it.
        if (OnUpdateCmdMsg(&ui) && !ui.m_enabled) return TRUE;
    }
    return OnCmdMsg(id) ? TRUE : FALSE;
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const NMHDR* nm = reinterpret_cast<const NMHDR*>(lParam);
    if (!nm) return FALSE;
    CWnd* child = FromHandlePermanent(nm->hwndFrom);
    if (child && child != this && child->OnChildNotifyReflect(WM_NOTIFY, wParam, lParam, *result)) return TRUE;
    if (const MessageEntry* e = FindEntry(MessageKind::Notify, nm->code, static_cast<UINT>(nm->idFrom)))
        return e->call(this, wParam, lParam, *result);
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case WM_COMMAND:
        // An unhandled WM_COMMAND still goes on to a plain table entry for the message and then to
        // the default procedure.
        if (OnCommand(wParam, lParam)) return 0;
        break;
    case WM_NOTIFY:
        if (OnNotify(wParam, lParam, &result)) return result;
        break;
    case WM_DRAWITEM: {
        // Owner-drawn controls draw themselves: the item goes to the control's object.
        const DRAWITEMSTRUCT* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu, hwndItem holds a menu handle instead of a window, so it cannot be looked up.
        if (dis && dis->CtlType != ODT_MENU) {
            CWnd* child = FromHandlePermanent(dis->hwndItem);
            if (child && child != this && child->DispatchMessageEntry(message, wParam, lParam, result)) return TRUE;
        }
        break;
    }
    default:
        break;
    }
    if (DispatchMessageEntry(message, wParam, lParam, result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // The name encodes the values, so equal requests share one class.
    static std::vector<std::unique_ptr<wchar_t[]>> names;
    wchar_t name[96] = {};
    // Style 3, no cursor, background 6 and no icon give "Fw:3:0:6:0". The longest name has 62
    // characters, so it fits. Handles are compared, not contents: two equal-looking cursors make
    // two classes.
    _snwprintf(name, 95, L"Fw:%x:%llx:%llx:%llx", classStyle, static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(cursor)),
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(background)),
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(icon)));
    for (const auto& known : names)
        if (wcscmp(known.get(), name) == 0) return known.get();
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (!::GetClassInfoExW(instance, name, &wc)) {
        wc = {};
        wc.cbSize = sizeof(wc);
        wc.style = classStyle;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.hIcon = icon;
        wc.lpszClassName = name;
        // The caller still gets a usable class, though without the requested values. The name is
        // not stored, so the next equal request tries again.
        if (!::RegisterClassExW(&wc)) return CWnd::LayerClassName();
    }
    auto stored = std::make_unique<wchar_t[]>(wcslen(name) + 1);
    wcscpy(stored.get(), name);
    // When the vector grows it moves the pointers but not the characters, so names returned
    // earlier stay valid.
    names.push_back(std::move(stored));
    return names.back().get();
}

CString ReadGrowingText(const std::function<DWORD(wchar_t*, DWORD)>& fetch, DWORD initialSize) {
    // Long-path limit of Windows, twice over: past that something else is wrong.
    constexpr size_t kLimit = 65536;
    // At least 2, since a size of 0 would stay 0 however often it is doubled.
    std::wstring buffer(std::max<DWORD>(initialSize, 2), L'\0');
    for (;;) {
        const DWORD length = fetch(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return CString();
        // A length equal to the size means the text was cut. A path of 300 characters fills a
        // buffer of 260, which grows to 520; the second call returns 300 and the text is trimmed
        // to that.
        if (length < buffer.size()) {
            buffer.resize(length);
            return CString(std::move(buffer));
        }
        // Tested before doubling, so the last attempt can exceed the limit: from 260 the sizes run
        // up to 33280 and then 66560.
        if (buffer.size() >= kLimit) return CString();
        buffer.assign(buffer.size() * 2, L'\0');
    }
}

CString AfxGetModuleFilePath() {
    // GetModuleFileNameW cuts the path silently when the buffer is short.
    return ReadGrowingText([](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(nullptr, buffer, size); });
}

CString AfxGetModuleFolder() {
    const CString path = AfxGetModuleFilePath();
    const int slash = path.ReverseFind(L'\\');
    // The backslash itself is left out: "C:\Apps\x.exe" gives "C:\Apps", so callers add their own
    // separator.
    return slash >= 0 ? path.Left(slash) : CString(L".");
}

// Collects the objects first and calls fn afterwards, so that windows fn creates do not disturb
// the enumeration. The pointers are not looked up again, so fn must not delete an object that is
// still to come.
void ForEachChildObject(HWND parent, const std::function<void(CWnd*)>& fn) {
    std::vector<CWnd*> objects;
    ::EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) -> BOOL {
            if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd)) reinterpret_cast<std::vector<CWnd*>*>(param)->push_back(wnd);
            // FALSE would end the enumeration at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&objects));
    for (CWnd* wnd : objects) fn(wnd);
}
