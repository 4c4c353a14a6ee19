// The context-menu, keyboard and tooltip managers.
#include "framework/FwManagers.h"

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwFrame.h"

// ---- CContextMenuManager ----------------------------------------------------------------

CContextMenuManager::~CContextMenuManager() {
    for (Entry& entry : m_menus)
        if (entry.menu) ::DestroyMenu(entry.menu);
}

bool CContextMenuManager::AddMenu(const CString& name, UINT resourceId) {
    if (name.IsEmpty() || GetMenuByName(name)) return false;
    HMENU menu = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(resourceId));
    if (!menu) return false;
    if (!::GetSubMenu(menu, 0)) {
        ::DestroyMenu(menu);
        return false;
    }
    m_menus.push_back({name, resourceId, menu});
    return true;
}

std::vector<CString> CContextMenuManager::GetMenuNames() const {
    std::vector<CString> names;
    for (const Entry& entry : m_menus) names.push_back(entry.name);
    return names;
}

HMENU CContextMenuManager::GetMenuByName(const CString& name) const {
    for (const Entry& entry : m_menus)
        if (entry.name == name) return ::GetSubMenu(entry.menu, 0);
    return nullptr;
}

HMENU CContextMenuManager::GetMenuById(UINT resourceId) const {
    for (const Entry& entry : m_menus)
        if (entry.resourceId == resourceId) return ::GetSubMenu(entry.menu, 0);
    return nullptr;
}

UINT CContextMenuManager::ShowPopupMenu(UINT resourceId, int x, int y, CWnd* owner) const {
    HMENU popup = GetMenuById(resourceId);
    if (!popup || !owner || !owner->m_hWnd) return 0;
    return static_cast<UINT>(::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, owner->m_hWnd, nullptr));
}

// ---- CKeyboardManager -------------------------------------------------------------------

ACCEL CKeyboardManager::Normalize(const ACCEL& key) {
    ACCEL normal = key;
    normal.fVirt = static_cast<BYTE>((key.fVirt & (FSHIFT | FCONTROL | FALT)) | FVIRTKEY);
    if (!(key.fVirt & FVIRTKEY)) {
        // A character key: the virtual key of that character.
        const SHORT scan = ::VkKeyScanW(static_cast<wchar_t>(key.key));
        if (scan != -1) normal.key = static_cast<WORD>(scan & 0xFF);
    }
    return normal;
}

bool CKeyboardManager::SameKey(const ACCEL& a, const ACCEL& b) {
    const ACCEL x = Normalize(a), y = Normalize(b);
    return x.fVirt == y.fVirt && x.key == y.key;
}

CString CKeyboardManager::KeyName(const ACCEL& key) {
    const ACCEL k = Normalize(key);
    CString name;
    if (k.fVirt & FCONTROL) name += L"Ctrl+";
    if (k.fVirt & FSHIFT) name += L"Shift+";
    if (k.fVirt & FALT) name += L"Alt+";
    const WORD vk = k.key;
    struct Named { WORD vk; const wchar_t* text; };
    static const Named named[] = {
        {VK_BACK, L"Backspace"}, {VK_TAB, L"Tab"},      {VK_RETURN, L"Enter"},   {VK_ESCAPE, L"Esc"},
        {VK_SPACE, L"Space"},    {VK_PRIOR, L"PgUp"},   {VK_NEXT, L"PgDn"},      {VK_END, L"End"},
        {VK_HOME, L"Home"},      {VK_LEFT, L"Left"},    {VK_UP, L"Up"},          {VK_RIGHT, L"Right"},
        {VK_DOWN, L"Down"},      {VK_INSERT, L"Ins"},   {VK_DELETE, L"Del"},     {VK_PAUSE, L"Pause"},
        {VK_MULTIPLY, L"Num *"}, {VK_ADD, L"Num +"},    {VK_SUBTRACT, L"Num -"}, {VK_DECIMAL, L"Num ."},
        {VK_DIVIDE, L"Num /"},
    };
    for (const Named& n : named)
        if (n.vk == vk) return name + n.text;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return name + CString(static_cast<wchar_t>(vk));
    if (vk >= VK_F1 && vk <= VK_F24) return name + FormatString(L"F%d", vk - VK_F1 + 1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return name + FormatString(L"Num %d", vk - VK_NUMPAD0);
    const UINT ch = ::MapVirtualKeyW(vk, MAPVK_VK_TO_CHAR) & 0xFFFF;
    if (ch > L' ') return name + CString(static_cast<wchar_t>(ch));
    return name + FormatString(L"Key %u", static_cast<unsigned>(vk));
}

ACCEL CKeyboardManager::KeyFromHotKey(WORD hotKey) {
    ACCEL key = {};
    key.key = LOBYTE(hotKey);
    const BYTE modifiers = HIBYTE(hotKey);
    key.fVirt = FVIRTKEY;
    if (modifiers & HOTKEYF_SHIFT) key.fVirt |= FSHIFT;
    if (modifiers & HOTKEYF_CONTROL) key.fVirt |= FCONTROL;
    if (modifiers & HOTKEYF_ALT) key.fVirt |= FALT;
    return key;
}

void CKeyboardManager::Attach(CFrameWnd* frame) {
    if (!frame || frame == m_frame) return;
    m_frame = frame;
    m_default.clear();
    if (HACCEL table = frame->GetAccelerators()) {
        const int count = ::CopyAcceleratorTableW(table, nullptr, 0);
        m_default.resize(static_cast<size_t>(std::max(count, 0)));
        if (count > 0) ::CopyAcceleratorTableW(table, m_default.data(), count);
    }
    m_current = m_default;
}

std::vector<ACCEL> CKeyboardManager::GetKeys(UINT command) const {
    std::vector<ACCEL> keys;
    for (const ACCEL& a : m_current)
        if (a.cmd == command) keys.push_back(a);
    return keys;
}

UINT CKeyboardManager::FindCommand(const ACCEL& key) const {
    for (const ACCEL& a : m_current)
        if (SameKey(a, key)) return a.cmd;
    return 0;
}

void CKeyboardManager::AssignKey(UINT command, const ACCEL& key) {
    if (command == 0 || key.key == 0) return;
    m_current.erase(std::remove_if(m_current.begin(), m_current.end(), [&](const ACCEL& a) { return SameKey(a, key); }),
                    m_current.end());
    ACCEL added = Normalize(key);
    added.fVirt |= FNOINVERT;
    added.cmd = static_cast<WORD>(command);
    m_current.push_back(added);
    Apply();
}

bool CKeyboardManager::RemoveKey(UINT command, const ACCEL& key) {
    const auto end = std::remove_if(m_current.begin(), m_current.end(),
                                    [&](const ACCEL& a) { return a.cmd == command && SameKey(a, key); });
    if (end == m_current.end()) return false;
    m_current.erase(end, m_current.end());
    Apply();
    return true;
}

void CKeyboardManager::ResetAll() {
    m_current = m_default;
    Apply();
}

bool CKeyboardManager::IsCustomized(UINT command) const {
    auto keysIn = [command](const std::vector<ACCEL>& table) {
        std::vector<std::pair<BYTE, WORD>> keys;
        for (const ACCEL& a : table)
            if (a.cmd == command) keys.emplace_back(Normalize(a).fVirt, Normalize(a).key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    return keysIn(m_current) != keysIn(m_default);
}

void CKeyboardManager::Apply() {
    if (!m_frame) return;
    HACCEL table = m_current.empty() ? nullptr
                                     : ::CreateAcceleratorTableW(m_current.data(), static_cast<int>(m_current.size()));
    m_frame->SetAccelerators(table, true);
}

// ---- CTooltipManager --------------------------------------------------------------------

void CTooltipManager::SetTooltipParams(UINT types, bool titleAndDescription) {
    if (titleAndDescription) m_richTypes |= types;
    else m_richTypes &= ~types;
}

bool CTooltipManager::GetCommandTexts(UINT command, CString& title, CString& description) {
    title.Empty();
    description.Empty();
    if (command == 0) return false;
    const CString text = AfxLoadString(command);
    if (text.IsEmpty()) return false;
    const int lineBreak = text.Find(L'\n');
    description = lineBreak >= 0 ? text.Left(lineBreak) : text;
    title = lineBreak >= 0 ? text.Mid(lineBreak + 1) : text;
    title.Trim();
    description.Trim();
    if (title.IsEmpty()) title = description;
    if (description.IsEmpty()) description = title;
    return true;
}
