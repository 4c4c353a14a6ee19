// CWinAppEx: the application with the framework's managers (context menus, shortcut keys,
// tooltips) and the saved workspace state of the bars. This framework keeps bar positions,
// user toolbars and changed keys only while the program runs; CleanState removes what an
// earlier program may have left under the profile key's "Workspace" section.
#pragma once

#include <memory>

#include "framework/FwApp.h"
#include "framework/FwManagers.h"

class CWinAppEx : public CWinApp {
public:
    // The flag asks for resources to be updated in place after customization; the bars here
    // read their resources when they are built, so it changes nothing.
    explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE);
    ~CWinAppEx() override;

    // Whether the workspace state would be saved at exit. The program switches it off.
    void EnableSaveState(bool save) { m_saveState = save; }
    bool IsSaveStateEnabled() const { return m_saveState; }
    // Deletes the saved workspace state under the profile key (section null: "Workspace").
    bool CleanState(const wchar_t* section = nullptr);
    // "Software\<company>\<title>\Workspace" (or the section given).
    CString GetWorkspaceKeyPath(const wchar_t* section = nullptr) const;

    BOOL InitContextMenuManager();
    BOOL InitKeyboardManager();
    BOOL InitTooltipManager();
    CContextMenuManager* GetContextMenuManager() const { return m_contextMenus.get(); }
    CKeyboardManager* GetKeyboardManager() const { return m_keyboard.get(); }
    CTooltipManager* GetTooltipManager() const { return m_tooltips.get(); }

    // Hooks of the state loading: registrations before it, the program's own state.
    virtual void PreLoadState() {}
    virtual void LoadCustomState() {}
    virtual void SaveCustomState() {}

private:
    bool m_saveState = true;
    std::unique_ptr<CContextMenuManager> m_contextMenus;
    std::unique_ptr<CKeyboardManager> m_keyboard;
    std::unique_ptr<CTooltipManager> m_tooltips;
};

// The running application's managers, as the framework's bars and dialogs reach them: null
// when the application is not a CWinAppEx or has not made that manager.
CContextMenuManager* AfxGetContextMenuManager();
CKeyboardManager* AfxGetKeyboardManager();
CTooltipManager* AfxGetTooltipManager();
