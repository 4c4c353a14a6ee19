// The application's managers: named context menus, the frame's shortcut keys as the user
// changes them, and how the bars' tooltips show a command's texts. The application object
// (CWinAppEx) creates and owns them; the bars and the customization dialog use them.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/FwString.h"

class CFrameWnd;
class CWnd;

// ---- Context menus ----------------------------------------------------------------------

// Menus known by a name, so that the customization dialog can list them. Each is the first
// popup of a menu resource.
class CContextMenuManager {
public:
    CContextMenuManager() = default;
    ~CContextMenuManager();
    CContextMenuManager(const CContextMenuManager&) = delete;
    CContextMenuManager& operator=(const CContextMenuManager&) = delete;

    // False when the resource has no popup or the name is already taken.
    bool AddMenu(const CString& name, UINT resourceId);
    std::vector<CString> GetMenuNames() const;
    HMENU GetMenuByName(const CString& name) const;
    HMENU GetMenuById(UINT resourceId) const;
    // Shows the menu at a screen point, owned by owner; returns the chosen command (0: none).
    UINT ShowPopupMenu(UINT resourceId, int x, int y, CWnd* owner) const;

private:
    struct Entry {
        CString name;
        UINT resourceId = 0;
        HMENU menu = nullptr;  // the loaded resource; its first popup is shown
    };
    std::vector<Entry> m_menus;
};

// ---- Shortcut keys ------------------------------------------------------------------------

// The frame's shortcut keys, starting from the table its resources give it. Changes take
// effect at once (the frame's table is rebuilt) and last until the program ends.
class CKeyboardManager {
public:
    // The modifier and key bits that make two keys the same.
    static ACCEL Normalize(const ACCEL& key);
    static bool SameKey(const ACCEL& a, const ACCEL& b);
    // "Ctrl+Shift+K", "F1", "Shift+Del".
    static CString KeyName(const ACCEL& key);
    // A key as the hot-key control reports it (HKM_GETHOTKEY); key 0 when none is entered.
    static ACCEL KeyFromHotKey(WORD hotKey);

    // Takes the frame's current table as the default the first time this frame is seen.
    void Attach(CFrameWnd* frame);
    CFrameWnd* GetFrame() const { return m_frame; }

    std::vector<ACCEL> GetKeys(UINT command) const;
    // The command that holds key; 0 when none.
    UINT FindCommand(const ACCEL& key) const;
    // Gives key to command, taking it away from the command that held it.
    void AssignKey(UINT command, const ACCEL& key);
    bool RemoveKey(UINT command, const ACCEL& key);
    // Back to the table the resources gave.
    void ResetAll();
    // The command's keys differ from the ones the resources gave it.
    bool IsCustomized(UINT command) const;
    const std::vector<ACCEL>& GetTable() const { return m_current; }

private:
    void Apply();
    CFrameWnd* m_frame = nullptr;
    std::vector<ACCEL> m_default;
    std::vector<ACCEL> m_current;
};

// ---- Tooltips -----------------------------------------------------------------------------

// Tooltip kinds a bar asks for.
constexpr UINT AFX_TOOLTIP_TYPE_DEFAULT = 0x0001;
constexpr UINT AFX_TOOLTIP_TYPE_TOOLBAR = 0x0002;
constexpr UINT AFX_TOOLTIP_TYPE_MINIFRAME = 0x0004;
constexpr UINT AFX_TOOLTIP_TYPE_ALL = 0xFFFF;

// Which tooltip kinds show a title and a description (CMFCToolTipCtrl) rather than the
// short tip alone.
class CTooltipManager {
public:
    void SetTooltipParams(UINT types, bool titleAndDescription);
    bool UsesTitleAndDescription(UINT type) const { return (m_richTypes & type) != 0; }

    // A command's texts from its string resource "prompt\ntip": the title is the tip, the
    // description the prompt; a string without a line break is both. False when the command
    // has no string.
    static bool GetCommandTexts(UINT command, CString& title, CString& description);

private:
    UINT m_richTypes = 0;
};
