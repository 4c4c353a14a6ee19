// The toolbar customization dialog (modeless) and its pages:
//   Commands  the program's commands by category (the popups of the frame's menu); a command
//             dragged onto a user-defined toolbar becomes a button there.
//   Toolbars  the bars with show/hide check boxes; new, rename and delete user-defined
//             toolbars; reset the menu bar.
//   Keyboard  the shortcut keys of a command: assign, remove, reset all (CKeyboardManager).
//   Menu      the context menus registered with CContextMenuManager and their commands.
// While it is open the bars are in customize mode: their buttons are picked, dragged to
// other places, dragged off to remove them, or given an image by their context menu.
// Also the two small dialogs it uses: the toolbar name and a button's appearance.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <vector>

#include "framework/FwDialog.h"
#include "framework/FwString.h"

class CFrameWndEx;
class CMFCToolBar;

struct CustomizeCommand {
    UINT id = 0;
    CString name;
};
struct CustomizeCategory {
    CString name;
    std::vector<CustomizeCommand> commands;
};
// One category per popup of menu (its text without '&'), holding the commands of that popup
// and of its submenus in menu order, each once. Separators, ids in [excludeFirst,
// excludeLast] and the id excludeAlso are left out.
std::vector<CustomizeCategory> ScanMenuCategories(HMENU menu, UINT excludeFirst, UINT excludeLast, UINT excludeAlso);

class CMFCToolBarsCustomizeDialog : public CDialog {
public:
    enum Page { kCommandsPage = 0, kToolbarsPage = 1, kKeyboardPage = 2, kMenuPage = 3 };

    // scanMenus: the Commands and Keyboard pages list the commands of the frame's menu.
    CMFCToolBarsCustomizeDialog(CFrameWndEx* frame, BOOL scanMenus = TRUE);
    ~CMFCToolBarsCustomizeDialog() override;

    void EnableUserDefinedToolbars(BOOL enable = TRUE) { m_userToolbars = enable != FALSE; }
    bool AllowsUserDefinedToolbars() const { return m_userToolbars; }
    // Shows the dialog modeless. When one is open already this object is deleted and the open
    // one comes to the front. The dialog deletes itself when it closes.
    BOOL Create();

    CFrameWndEx* GetFrame() const { return m_frame; }
    const std::vector<CustomizeCategory>& GetCategories() const { return m_categories; }
    // The name the pages show for a command ("command %u" when no menu names it).
    CString GetCommandName(UINT id) const;
    CDialog* GetPage(int page) const;
    int GetActivePage() const { return m_active; }
    void SetActivePage(int page);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    const MessageTable* GetMessageTable() const override;
    LRESULT OnDestroyMsg(WPARAM wParam, LPARAM lParam);
    void OnTabChanged(NMHDR* header, LRESULT* result);

protected:
    void PostNcDestroy() override { delete this; }

private:
    CFrameWndEx* m_frame;
    bool m_scanMenus;
    bool m_userToolbars = false;
    std::vector<CustomizeCategory> m_categories;
    std::array<std::unique_ptr<CDialog>, 4> m_pages;
    int m_active = 0;
};

// Asks for a toolbar's name (caption: "New Toolbar" or "Rename Toolbar"). A name that is
// empty or held by another toolbar is refused with a warning and the dialog stays open.
class CToolbarNameDialog : public CDialog {
public:
    CToolbarNameDialog(CFrameWndEx* frame, const CString& caption, const CString& name, const CMFCToolBar* renamed);
    CString name;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CFrameWndEx* m_frame;
    CString m_caption;
    const CMFCToolBar* m_renamed;
};

// A button's appearance: one of the user images, or its text (which can be changed).
void RunButtonAppearanceDialog(CMFCToolBar* bar, int index);
