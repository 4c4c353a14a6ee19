// The customization dialog, its four pages, and the toolbar name and button appearance dialogs.
#include "framework/FwCustomize.h"

#include <commctrl.h>
#include <windowsx.h>
#undef SubclassWindow  // windowsx.h's macro would hide CWnd::SubclassWindow

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwAppEx.h"
#include "framework/FwFrameEx.h"
#include "framework/FwIds.h"
#include "framework/FwMenuBar.h"
#include "framework/FwPaneFrame.h"
#include "framework/FwToolBar.h"
#include "framework/FwToolBarImages.h"

namespace {

// Walks a popup depth first and appends its commands in menu order; nested popups add to the same
// list, so a submenu's commands land in the category of its top-level menu. The excluded range
// includes both ends, and a range whose first id is above its last, such as 1 to 0, excludes
// nothing.
void ScanPopup(HMENU popup, UINT excludeFirst, UINT excludeLast, UINT excludeAlso, std::vector<CustomizeCommand>& commands) {
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = ::GetSubMenu(popup, i)) {
            ScanPopup(sub, excludeFirst, excludeLast, excludeAlso, commands);
            continue;
        }
        const UINT id = ::GetMenuItemID(popup, i);
        // GetMenuItemID gives 0 for a separator and -1 for an item without a plain command id;
        // neither can be listed.
        if (id == 0 || id == static_cast<UINT>(-1) || id == excludeAlso || (id >= excludeFirst && id <= excludeLast)) continue;
        // Only the list passed in is searched, so a command found twice under one top-level menu
        // is listed once, while one found under two menus appears in both categories.
        if (std::any_of(commands.begin(), commands.end(), [id](const CustomizeCommand& c) { return c.id == id; })) continue;
        const CString name = CommandNameFromMenuText(MenuItemText(popup, i));
        if (!name.IsEmpty()) commands.push_back({id, name});
    }
}

// A list box's item texts with their data, refilled whole.
void FillListBox(HWND list, const std::vector<CustomizeCommand>& commands) {
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const CustomizeCommand& command : commands) {
        // A sorted list box may insert the text anywhere, so the id is attached at the index the
        // box returns and not at the loop's position; a negative result means nothing was added.
        const LRESULT at = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(command.name.GetString()));
        if (at >= 0) ::SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), command.id);
    }
}

// Gives 0 when nothing is selected. ScanPopup never lists id 0, so callers can take 0 as "no
// command".
UINT SelectedListData(HWND list) {
    const LRESULT at = ::SendMessageW(list, LB_GETCURSEL, 0, 0);
    return at == LB_ERR ? 0 : static_cast<UINT>(::SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

CString DescriptionOf(UINT command) {
    CString title, description;
    CTooltipManager::GetCommandTexts(command, title, description);
    return description;
}

// ---- Pages --------------------------------------------------------------------------------------

// A child dialog inside the customization dialog: Esc and Enter belong to the dialog.
class CCustomizePage : public CDialog {
public:
    // The sheet owns its pages through m_pages, so the plain pointer back to it stays valid for
    // the page's whole life.
    CCustomizePage(UINT templateId, CMFCToolBarsCustomizeDialog* sheet) : CDialog(templateId, sheet), m_sheet(sheet) {}
    void OnOK() override {}
    // Esc in a page closes the whole dialog: the sheet destroys its window and this page's window
    // with it, so no page code should follow the call.
    void OnCancel() override { m_sheet->OnCancel(); }
    // The page is shown again: its lists may have changed meanwhile.
    virtual void Refresh() {}

protected:
    CMFCToolBarsCustomizeDialog* m_sheet;
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
};

// The commands list: a press on a command starts its drag to a toolbar.
class CCommandListBox : public CWnd {
public:
    explicit CCommandListBox(CMFCToolBarsCustomizeDialog* sheet) : m_sheet(sheet) {}
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CWnd::GetMessageTable(), {
            MapMessage(WM_LBUTTONDOWN, &CCommandListBox::OnLButtonDown),
        });
        return &table;
    }
    // A press on an item never reaches the list box's own handling, which would capture the mouse
    // and hide the drag. Focus, selection and the selection notice are therefore done here by
    // hand.
    LRESULT OnLButtonDown(WPARAM, LPARAM lParam) {
        const LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, lParam);
        if (HIWORD(hit)) return Default();  // below the last item
        const int index = LOWORD(hit);
        ::SetFocus(m_hWnd);
        if (SendMessage(LB_GETCURSEL) != index) {
            // LB_SETCURSEL does not notify the parent, so LBN_SELCHANGE is sent explicitly;
            // without it the page would go on showing the previous command's description.
            SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index));
            ::SendMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
        }
        // The message carries client coordinates, while DragDetect expects screen coordinates.
        POINT screen = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ::ClientToScreen(m_hWnd, &screen);
        // DragDetect waits until the mouse leaves the small drag rectangle or the button is
        // released; a release inside it was a plain click, which has already selected the item.
        if (!::DragDetect(m_hWnd, screen)) return 0;
        // The list stores only command ids, so the button to drop is built here from the item's id
        // and the name the sheet's categories give it.
        CMFCToolBarButton button;
        button.id = static_cast<UINT>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
        button.text = m_sheet->GetCommandName(button.id);
        RunButtonDrag(button, nullptr, -1, m_hWnd);
        return 0;
    }

private:
    CMFCToolBarsCustomizeDialog* m_sheet;
};

// Choosing a category refills the command list, and choosing a command shows its description. Both
// steps are also called directly, because selections set by message send no notification.
class CCommandsPage : public CCustomizePage {
public:
    explicit CCommandsPage(CMFCToolBarsCustomizeDialog* sheet)
        : CCustomizePage(AFX_IDD_CUSTOMIZE_COMMANDS, sheet), m_commandList(sheet) {}
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CDialog::GetMessageTable(), {
            MapControl(LBN_SELCHANGE, AFX_IDC_CATEGORIES, &CCommandsPage::OnCategory),
            MapControl(LBN_SELCHANGE, AFX_IDC_COMMANDS, &CCommandsPage::OnCommand),
        });
        return &table;
    }
    BOOL OnInitDialog() override {
        // The list is subclassed before it is filled, so that presses on its items reach
        // CCommandListBox.
        m_commandList.SubclassWindow(Item(AFX_IDC_COMMANDS));
        // OnCategory uses the box's index as an index into the categories, so the box has to keep
        // the order of insertion.
        for (const CustomizeCategory& category : m_sheet->GetCategories())
            ::SendMessageW(Item(AFX_IDC_CATEGORIES), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(category.name.GetString()));
        ::SendMessageW(Item(AFX_IDC_CATEGORIES), LB_SETCURSEL, 0, 0);
        OnCategory();
        return TRUE;
    }
    void OnCategory() {
        const LRESULT at = ::SendMessageW(Item(AFX_IDC_CATEGORIES), LB_GETCURSEL, 0, 0);
        const auto& categories = m_sheet->GetCategories();
        // With no categories the earlier LB_SETCURSEL fails, the index is -1 and an empty list is
        // passed, which clears the box instead of reading past the vector.
        FillListBox(Item(AFX_IDC_COMMANDS), at >= 0 && static_cast<size_t>(at) < categories.size()
                                                ? categories[static_cast<size_t>(at)].commands
                                                : std::vector<CustomizeCommand>());
        // The refill dropped the selection, so this replaces the old command's description with
        // that of command 0.
        OnCommand();
    }
    void OnCommand() { ::SetWindowTextW(Item(AFX_IDC_DESCRIPTION), DescriptionOf(SelectedListData(Item(AFX_IDC_COMMANDS))).GetString()); }

private:
    CCommandListBox m_commandList;
};

// Lists the menu bar and the user toolbars, with a check box for visibility. A row keeps its bar
// as a plain pointer in lParam, so Fill must run after a bar is made or deleted; otherwise a row
// could point to a bar that is gone.
class CToolbarsPage : public CCustomizePage {
public:
    explicit CToolbarsPage(CMFCToolBarsCustomizeDialog* sheet) : CCustomizePage(AFX_IDD_CUSTOMIZE_TOOLBARS, sheet) {}
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CDialog::GetMessageTable(), {
            MapNotify(LVN_ITEMCHANGED, AFX_IDC_TOOLBAR_LIST, &CToolbarsPage::OnItemChanged),
            MapCommand(AFX_IDC_TOOLBAR_NEW, &CToolbarsPage::OnNew),
            MapCommand(AFX_IDC_TOOLBAR_RENAME, &CToolbarsPage::OnRename),
            MapCommand(AFX_IDC_TOOLBAR_DELETE, &CToolbarsPage::OnDelete),
            MapCommand(AFX_IDC_TOOLBAR_RESET, &CToolbarsPage::OnReset),
        });
        return &table;
    }
    BOOL OnInitDialog() override {
        HWND list = Item(AFX_IDC_TOOLBAR_LIST);
        // The check boxes must exist before Refresh fills the list, because Fill sets the check
        // state of the rows it inserts.
        ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
        RECT r;
        ::GetClientRect(list, &r);
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        // Room is left for a vertical scroll bar, so that its appearance does not bring a
        // horizontal one: a 200-pixel client area with a 17-pixel bar gives a 183-pixel column.
        column.cx = r.right - r.left - ::GetSystemMetrics(SM_CXVSCROLL);
        ListView_InsertColumn(list, 0, &column);
        Refresh();
        return TRUE;
    }
    // The selection is read before Fill deletes the rows. Fill only compares that pointer and
    // never follows it, so a bar that has gone meanwhile simply leaves no row selected.
    void Refresh() override { Fill(Selected()); }
    CMFCToolBar* Selected() const {
        HWND list = Item(AFX_IDC_TOOLBAR_LIST);
        const int at = ListView_GetNextItem(list, -1, LVNI_SELECTED);
        return at < 0 ? nullptr : BarAt(at);
    }
    CMFCToolBar* BarAt(int index) const {
        // The structure starts zeroed, so a failed ListView_GetItem yields a null bar and not a
        // stray pointer.
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        ListView_GetItem(Item(AFX_IDC_TOOLBAR_LIST), &item);
        return reinterpret_cast<CMFCToolBar*>(item.lParam);
    }
    // Rebuilds all rows from the frame's current bars and selects the given bar again; null
    // selects the first row, which is the menu bar when the frame has one.
    void Fill(CMFCToolBar* select) {
        HWND list = Item(AFX_IDC_TOOLBAR_LIST);
        // Inserting, checking and selecting rows sends LVN_ITEMCHANGED. The flag makes
        // OnItemChanged ignore these, so a refill is not taken for the user showing or hiding
        // bars.
        m_filling = true;
        ListView_DeleteAllItems(list);
        std::vector<CMFCToolBar*> bars;
        CFrameWndEx* frame = m_sheet->GetFrame();
        if (CMFCMenuBar* menuBar = frame->GetMenuBar()) bars.push_back(menuBar);
        for (CMFCToolBar* bar : frame->GetUserToolBars()) bars.push_back(bar);
        for (size_t i = 0; i < bars.size(); ++i) {
            const CString name = bars[i]->GetName();
            LVITEMW item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = static_cast<int>(i);
            // The structure's text field is not const, but an insertion only reads it; 'name' has
            // to live until the insertion has copied it.
            item.pszText = const_cast<wchar_t*>(name.GetString());
            item.lParam = reinterpret_cast<LPARAM>(bars[i]);
            const int at = ListView_InsertItem(list, &item);
            ListView_SetCheckState(list, at, bars[i]->IsPaneVisible());
            if (bars[i] == select) ListView_SetItemState(list, at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
        if (!select && !bars.empty()) ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_filling = false;
        // OnItemChanged skipped its button updates during the refill, so the buttons are brought
        // up to date once here.
        UpdateButtons();
    }
    // New depends only on the sheet's permission, Rename and Delete also need a user toolbar
    // selected, and Reset needs the menu bar selected whatever the permission says.
    void UpdateButtons() {
        CMFCToolBar* bar = Selected();
        const bool user = bar && bar->IsUserDefined();
        const bool allowed = m_sheet->AllowsUserDefinedToolbars();
        ::EnableWindow(Item(AFX_IDC_TOOLBAR_NEW), allowed);
        ::EnableWindow(Item(AFX_IDC_TOOLBAR_RENAME), allowed && user);
        ::EnableWindow(Item(AFX_IDC_TOOLBAR_DELETE), allowed && user);
        ::EnableWindow(Item(AFX_IDC_TOOLBAR_RESET), bar && bar == m_sheet->GetFrame()->GetMenuBar());
    }
    void OnItemChanged(NMHDR* header, LRESULT*) {
        if (m_filling) return;
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // The check box lives in the state-image bits: unchecked is 0x1000 and checked 0x2000, so
        // a click makes the XOR 0x3000 and passes. A new row going from 0 to 0x1000 has no old
        // image and is left out, and a mere selection change does not touch these bits.
        if ((change->uChanged & LVIF_STATE) && ((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK) &&
            (change->uOldState & LVIS_STATEIMAGEMASK)) {
            auto* bar = reinterpret_cast<CMFCToolBar*>(change->lParam);
            const bool checked = ListView_GetCheckState(Item(AFX_IDC_TOOLBAR_LIST), change->iItem) != FALSE;
            if (bar == m_sheet->GetFrame()->GetMenuBar()) {
                // The menu bar cannot be hidden: it is the only way to the menus.
                if (!checked) ::PostMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(kRecheckMenuBar, 0), 0);
            } else if (bar) {
                // The bar is shown or hidden at once, not when the dialog closes.
                m_sheet->GetFrame()->ShowPane(bar, checked);
            }
        }
        // Runs for selection changes as well as for clicks on a check box, since the buttons
        // depend on the selected row.
        if (change->uChanged & LVIF_STATE) UpdateButtons();
    }
    // Receives the recheck that OnItemChanged posts. Because it is posted, the refill runs after
    // the list view has finished its own change, and Fill then sets the menu bar's box from its
    // real visibility.
    bool OnCmdMsg(UINT id) override {
        if (id == kRecheckMenuBar) {
            Fill(Selected());
            return true;
        }
        return CCustomizePage::OnCmdMsg(id);
    }
    void OnNew() {
        if (!m_sheet->AllowsUserDefinedToolbars()) return;
        CFrameWndEx* frame = m_sheet->GetFrame();
        CToolbarNameDialog dialog(frame, L"New Toolbar", frame->NextUserToolBarName(), nullptr);
        if (dialog.DoModal() != IDOK) return;
        // The frame makes the bar and answers with its pointer. The message is sent, not posted,
        // so the name's buffer in 'dialog' is still alive while the frame reads it.
        auto* bar = reinterpret_cast<CMFCToolBar*>(
            ::SendMessageW(frame->m_hWnd, AFX_WM_CREATETOOLBAR, 0, reinterpret_cast<LPARAM>(dialog.name.GetString())));
        // A null answer is reported as the limit on user toolbars.
        if (!bar) {
            AfxMessageBox(FormatString(L"No more than %d toolbars can be made.", CFrameWndEx::kMaxUserToolBars), MB_ICONWARNING);
            return;
        }
        Fill(bar);
    }
    void OnRename() {
        CMFCToolBar* bar = Selected();
        if (!bar || !bar->IsUserDefined()) return;
        // The bar is passed as the one being renamed, so the name dialog accepts its present name
        // instead of calling it a duplicate.
        CToolbarNameDialog dialog(m_sheet->GetFrame(), L"Rename Toolbar", bar->GetName(), bar);
        if (dialog.DoModal() != IDOK) return;
        bar->SetName(dialog.name);
        Fill(bar);
    }
    void OnDelete() {
        CMFCToolBar* bar = Selected();
        if (!bar || !bar->IsUserDefined()) return;
        // No is the default button, so a stray Enter does not delete the bar.
        if (AfxMessageBox(FormatString(L"Delete the toolbar '%s'?", bar->GetName().GetString()), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
        m_sheet->GetFrame()->DeleteToolBar(bar);
        // The deleted bar's pointer is not used again: null selects the first row and rebuilds the
        // list without the old one.
        Fill(nullptr);
    }
    void OnReset() {
        CMFCMenuBar* menuBar = m_sheet->GetFrame()->GetMenuBar();
        // The menu bar must be the selected row, the same condition that enables the Reset button.
        if (!menuBar || Selected() != menuBar) return;
        if (AfxMessageBox(L"Reset the menu bar? Popups that were moved or removed go back to their places.",
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
        menuBar->ResetMenu();
        Fill(menuBar);
    }

private:
    static constexpr UINT kRecheckMenuBar = 0x7F01;  // posted to itself, outside the program's commands
    bool m_filling = false;
};

// A category fills the command list, a command fills the list of its keys, and a key typed into
// the hot-key field can be assigned to the selected command. Changes go to the keyboard manager at
// once, so closing the dialog does not take them back.
class CKeyboardPage : public CCustomizePage {
public:
    explicit CKeyboardPage(CMFCToolBarsCustomizeDialog* sheet) : CCustomizePage(AFX_IDD_CUSTOMIZE_KEYBOARD, sheet) {}
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CDialog::GetMessageTable(), {
            MapControl(CBN_SELCHANGE, AFX_IDC_KEY_CATEGORY, &CKeyboardPage::OnCategory),
            MapControl(LBN_SELCHANGE, AFX_IDC_KEY_COMMANDS, &CKeyboardPage::OnCommand),
            MapControl(LBN_SELCHANGE, AFX_IDC_KEY_CURRENT, &CKeyboardPage::UpdateButtons),
            MapControl(EN_CHANGE, AFX_IDC_KEY_NEW, &CKeyboardPage::OnNewKey),
            MapCommand(AFX_IDC_KEY_ASSIGN, &CKeyboardPage::OnAssign),
            MapCommand(AFX_IDC_KEY_REMOVE, &CKeyboardPage::OnRemove),
            MapCommand(AFX_IDC_KEY_RESET_ALL, &CKeyboardPage::OnResetAll),
        });
        return &table;
    }
    BOOL OnInitDialog() override {
        // The manager is attached to the frame before OnCategory asks it for keys. Without a
        // manager the page still opens, with an empty key list and Assign doing nothing.
        if (CKeyboardManager* keys = AfxGetKeyboardManager()) keys->Attach(m_sheet->GetFrame());
        for (const CustomizeCategory& category : m_sheet->GetCategories())
            ::SendMessageW(Item(AFX_IDC_KEY_CATEGORY), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(category.name.GetString()));
        ::SendMessageW(Item(AFX_IDC_KEY_CATEGORY), CB_SETCURSEL, 0, 0);
        OnCategory();
        return TRUE;
    }
    UINT SelectedCommand() const { return SelectedListData(Item(AFX_IDC_KEY_COMMANDS)); }
    // The hot-key control returns the virtual key in the low byte and the modifiers in the high
    // byte, so Ctrl+S arrives as 0x0253. Callers take a zero 'key' member as no key entered.
    ACCEL EnteredKey() const {
        return CKeyboardManager::KeyFromHotKey(static_cast<WORD>(::SendMessageW(Item(AFX_IDC_KEY_NEW), HKM_GETHOTKEY, 0, 0)));
    }
    void OnCategory() {
        const LRESULT at = ::SendMessageW(Item(AFX_IDC_KEY_CATEGORY), CB_GETCURSEL, 0, 0);
        const auto& categories = m_sheet->GetCategories();
        FillListBox(Item(AFX_IDC_KEY_COMMANDS), at >= 0 && static_cast<size_t>(at) < categories.size()
                                                    ? categories[static_cast<size_t>(at)].commands
                                                    : std::vector<CustomizeCommand>());
        ::SendMessageW(Item(AFX_IDC_KEY_COMMANDS), LB_SETCURSEL, 0, 0);
        // The first command was selected by message, which sends no LBN_SELCHANGE, so its keys are
        // listed by a direct call.
        OnCommand();
    }
    void OnCommand() {
        HWND current = Item(AFX_IDC_KEY_CURRENT);
        ::SendMessageW(current, LB_RESETCONTENT, 0, 0);
        // Cleared first, so that without a manager the vector is as empty as the list box.
        m_keys.clear();
        if (CKeyboardManager* keys = AfxGetKeyboardManager()) m_keys = keys->GetKeys(SelectedCommand());
        // The keys are added in the order of m_keys because OnRemove uses the box's index to find
        // the key; the box must not reorder them.
        for (const ACCEL& key : m_keys)
            ::SendMessageW(current, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CKeyboardManager::KeyName(key).GetString()));
        ::SetWindowTextW(Item(AFX_IDC_KEY_DESCRIPTION), DescriptionOf(SelectedCommand()).GetString());
        // Emptying the key list dropped its selection, so Remove is disabled until a key is picked
        // again.
        UpdateButtons();
    }
    // Shows which command holds the key as it is typed, before anything is assigned. With no key
    // entered, or one that no command holds, the text is "[Unassigned]".
    void OnNewKey() {
        const ACCEL key = EnteredKey();
        CString holder;
        if (CKeyboardManager* keys = AfxGetKeyboardManager(); keys && key.key)
            if (const UINT command = keys->FindCommand(key)) holder = m_sheet->GetCommandName(command);
        ::SetWindowTextW(Item(AFX_IDC_KEY_ASSIGNED_TO), holder.IsEmpty() ? L"[Unassigned]" : holder.GetString());
        UpdateButtons();
    }
    void UpdateButtons() {
        ::EnableWindow(Item(AFX_IDC_KEY_ASSIGN), SelectedCommand() != 0 && EnteredKey().key != 0);
        ::EnableWindow(Item(AFX_IDC_KEY_REMOVE), ::SendMessageW(Item(AFX_IDC_KEY_CURRENT), LB_GETCURSEL, 0, 0) != LB_ERR);
    }
    void OnAssign() {
        CKeyboardManager* keys = AfxGetKeyboardManager();
        const UINT command = SelectedCommand();
        const ACCEL key = EnteredKey();
        // The same conditions govern the Assign button; they are tested again here so that the
        // manager never gets an empty key or command 0.
        if (!keys || !command || !key.key) return;
        const UINT holder = keys->FindCommand(key);
        // The selected command has this key already, so nothing changes and the typed key stays in
        // the field.
        if (holder == command) return;
        // Taking a key from another command needs consent, with No as the default; refusing leaves
        // both the assignment and the typed key as they were.
        if (holder != 0 &&
            AfxMessageBox(FormatString(L"%s is assigned to '%s'. Assign it to '%s' instead?", CKeyboardManager::KeyName(key).GetString(),
                                       m_sheet->GetCommandName(holder).GetString(), m_sheet->GetCommandName(command).GetString()),
                          MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return;
        keys->AssignKey(command, key);
        ::SendMessageW(Item(AFX_IDC_KEY_NEW), HKM_SETHOTKEY, 0, 0);
        ::SetWindowTextW(Item(AFX_IDC_KEY_ASSIGNED_TO), L"");
        // The keys are read back from the manager, not added to the list by hand, so the box shows
        // what the manager now holds.
        OnCommand();
    }
    void OnRemove() {
        CKeyboardManager* keys = AfxGetKeyboardManager();
        const LRESULT at = ::SendMessageW(Item(AFX_IDC_KEY_CURRENT), LB_GETCURSEL, 0, 0);
        // The index is checked against m_keys, the copy made when the list was filled, and not
        // against the manager's current keys.
        if (!keys || at == LB_ERR || static_cast<size_t>(at) >= m_keys.size()) return;
        keys->RemoveKey(SelectedCommand(), m_keys[static_cast<size_t>(at)]);
        OnCommand();
    }
    void OnResetAll() {
        CKeyboardManager* keys = AfxGetKeyboardManager();
        if (!keys) return;
        if (AfxMessageBox(L"Reset every shortcut key to the program's own?", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) return;
        keys->ResetAll();
        // The selected command's keys may have changed with the reset, so they are listed again.
        OnCommand();
    }

private:
    std::vector<ACCEL> m_keys;  // the selected command's keys, as listed
};

// A read-only view of the registered context menus: picking a name lists the commands of that
// menu, and nothing here changes it.
class CMenuPage : public CCustomizePage {
public:
    explicit CMenuPage(CMFCToolBarsCustomizeDialog* sheet) : CCustomizePage(AFX_IDD_CUSTOMIZE_MENU, sheet) {}
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CDialog::GetMessageTable(), {
            MapControl(CBN_SELCHANGE, AFX_IDC_MENU_CONTEXT, &CMenuPage::OnMenu),
        });
        return &table;
    }
    BOOL OnInitDialog() override {
        if (CContextMenuManager* menus = AfxGetContextMenuManager())
            for (const CString& name : menus->GetMenuNames())
                ::SendMessageW(Item(AFX_IDC_MENU_CONTEXT), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
        ::SendMessageW(Item(AFX_IDC_MENU_CONTEXT), CB_SETCURSEL, 0, 0);
        // Called directly because CB_SETCURSEL sends no CBN_SELCHANGE. With no manager or no menus
        // OnMenu leaves the item list empty.
        OnMenu();
        return TRUE;
    }
    void OnMenu() {
        HWND items = Item(AFX_IDC_MENU_ITEMS);
        ::SendMessageW(items, LB_RESETCONTENT, 0, 0);
        CContextMenuManager* menus = AfxGetContextMenuManager();
        // The index serves only to read the name back from the box; the menu is then looked up by
        // name, so the order of the box does not matter.
        const LRESULT at = ::SendMessageW(Item(AFX_IDC_MENU_CONTEXT), CB_GETCURSEL, 0, 0);
        if (!menus || at == CB_ERR) return;
        // The length excludes the terminating null, hence the extra character below: a name of 4
        // characters needs a buffer of 5.
        const LRESULT length = ::SendMessageW(Item(AFX_IDC_MENU_CONTEXT), CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        CString name;
        ::SendMessageW(Item(AFX_IDC_MENU_CONTEXT), CB_GETLBTEXT, static_cast<WPARAM>(at),
                       reinterpret_cast<LPARAM>(name.GetBuffer(static_cast<int>(length) + 1)));
        // Sets the string's length from the text written into its buffer; until then it must not
        // be used as a string.
        name.ReleaseBuffer();
        std::vector<CustomizeCommand> commands;
        // The range 1 to 0 is empty and id 0 is skipped anyway, so no command of the context menu
        // is excluded.
        if (HMENU menu = menus->GetMenuByName(name)) ScanPopup(menu, 1, 0, 0, commands);
        for (const CustomizeCommand& command : commands)
            ::SendMessageW(items, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(command.name.GetString()));
    }
};

}  // namespace

// ---- Menu scan ----------------------------------------------------------------------------------

std::vector<CustomizeCategory> ScanMenuCategories(HMENU menu, UINT excludeFirst, UINT excludeLast, UINT excludeAlso) {
    std::vector<CustomizeCategory> categories;
    // A null menu counts as having no items and gives an empty result.
    const int count = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; ++i) {
        HMENU popup = ::GetSubMenu(menu, i);
        // A command placed directly on the menu bar has no popup to scan and belongs to no
        // category.
        if (!popup) continue;
        CustomizeCategory category;
        category.name = CommandNameFromMenuText(MenuItemText(menu, i));
        ScanPopup(popup, excludeFirst, excludeLast, excludeAlso, category.commands);
        // A popup without a name is dropped together with its commands, while a named popup with
        // no commands left stays as an empty category.
        if (!category.name.IsEmpty()) categories.push_back(std::move(category));
    }
    return categories;
}

// ---- The dialog ------------------------------------------------------------------------------------

CMFCToolBarsCustomizeDialog::CMFCToolBarsCustomizeDialog(CFrameWndEx* frame, BOOL scanMenus)
    : CDialog(AFX_IDD_CUSTOMIZE, frame), m_frame(frame), m_scanMenus(scanMenus != FALSE) {}

CMFCToolBarsCustomizeDialog::~CMFCToolBarsCustomizeDialog() = default;

const MessageTable* CMFCToolBarsCustomizeDialog::GetMessageTable() const {
    static const MessageTable table(CDialog::GetMessageTable(), {
        MapMessage(WM_DESTROY, &CMFCToolBarsCustomizeDialog::OnDestroyMsg),
        MapNotify(TCN_SELCHANGE, AFX_IDC_CUSTOMIZE_TABS, &CMFCToolBarsCustomizeDialog::OnTabChanged),
    });
    return &table;
}

// Opens the dialog modeless, so the object must come from new. Create deletes it when it fails and
// also when another customization dialog is already open, which gives TRUE; the caller must
// therefore not rely on the pointer after either result.
BOOL CMFCToolBarsCustomizeDialog::Create() {
    if (!m_frame || !m_frame->m_hWnd) {
        delete this;
        return FALSE;
    }
    if (CWnd* open = m_frame->GetCustomizeDialog(); open && open->IsWindow()) {
        // From here on only the local 'open' may be used, since the members are gone.
        delete this;
        open->ShowWindow(SW_SHOW);
        ::SetForegroundWindow(open->m_hWnd);
        return TRUE;
    }
    if (m_scanMenus) {
        // A frame with a menu bar object takes its menu from there, and otherwise from the window.
        HMENU menu = m_frame->GetMenuBar() ? m_frame->GetMenuBar()->GetHMenu() : m_frame->GetMenu();
        // The categories must be ready before the window is created, because OnInitDialog makes
        // the pages and they read them. The user toolbars' ids and ID_VIEW_TOOLBAR are left out,
        // so they are not offered as commands.
        m_categories = ScanMenuCategories(menu, AFX_IDW_USER_TOOLBAR_FIRST, AFX_IDW_USER_TOOLBAR_LAST, ID_VIEW_TOOLBAR);
    }
    // The frame knows the dialog before the window exists, so it can already be found while
    // OnInitDialog runs; a failed creation takes this back.
    m_frame->SetCustomizeDialog(this);
    if (!CDialog::Create(AFX_IDD_CUSTOMIZE, m_frame)) {
        m_frame->SetCustomizeDialog(nullptr);
        delete this;  // the window never came, so PostNcDestroy will not run
        return FALSE;
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL CMFCToolBarsCustomizeDialog::OnInitDialog() {
    HWND tabs = GetDlgItem(AFX_IDC_CUSTOMIZE_TABS);
    // A tab's index is used directly as a page index, so these names, the templates below and the
    // page constants must keep the same order.
    const wchar_t* names[4] = {L"Commands", L"Toolbars", L"Keyboard", L"Menu"};
    for (int i = 0; i < 4; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(names[i]);
        ::SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    m_pages[kCommandsPage] = std::make_unique<CCommandsPage>(this);
    m_pages[kToolbarsPage] = std::make_unique<CToolbarsPage>(this);
    m_pages[kKeyboardPage] = std::make_unique<CKeyboardPage>(this);
    m_pages[kMenuPage] = std::make_unique<CMenuPage>(this);
    static const UINT templates[4] = {AFX_IDD_CUSTOMIZE_COMMANDS, AFX_IDD_CUSTOMIZE_TOOLBARS, AFX_IDD_CUSTOMIZE_KEYBOARD,
                                      AFX_IDD_CUSTOMIZE_MENU};
    // The tab control's rectangle goes from screen to dialog coordinates, treated as two points,
    // because the pages are positioned as children of the dialog.
    RECT place;
    ::GetWindowRect(tabs, &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    // FALSE turns the control's outer rectangle into the display area inside it, so that the pages
    // do not cover the tabs.
    TabCtrl_AdjustRect(tabs, FALSE, &place);
    for (int i = 0; i < 4; ++i) {
        m_pages[static_cast<size_t>(i)]->Create(templates[i], this);
        // A page whose window could not be made is skipped here and in SetActivePage. The others
        // go to the top of the z-order, so the tab control does not cover them, and only the first
        // is shown.
        if (HWND page = m_pages[static_cast<size_t>(i)]->m_hWnd)
            ::SetWindowPos(page, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
                           SWP_NOACTIVATE | (i == 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    m_active = kCommandsPage;
    // Customize mode is a static switch of the toolbar class, not of one bar; OnDestroyMsg turns
    // it off again.
    CMFCToolBar::SetCustomizeMode(true);
    return TRUE;
}

// Gives null for an index outside 0 to 3, and for a valid one before OnInitDialog has made the
// pages.
CDialog* CMFCToolBarsCustomizeDialog::GetPage(int page) const {
    return page >= 0 && page < 4 ? m_pages[static_cast<size_t>(page)].get() : nullptr;
}

// Serves both calls from code and clicks on a tab. TCM_SETCURSEL sends no TCN_SELCHANGE, so
// selecting the tab here cannot lead back through OnTabChanged.
void CMFCToolBarsCustomizeDialog::SetActivePage(int page) {
    if (page < 0 || page >= 4 || !m_pages[static_cast<size_t>(page)]) return;
    ::SendMessageW(GetDlgItem(AFX_IDC_CUSTOMIZE_TABS), TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    for (int i = 0; i < 4; ++i)
        if (m_pages[static_cast<size_t>(i)] && m_pages[static_cast<size_t>(i)]->m_hWnd)
            m_pages[static_cast<size_t>(i)]->ShowWindow(i == page ? SW_SHOW : SW_HIDE);
    m_active = page;
    // The cast holds because OnInitDialog stores only classes derived from CCustomizePage. The
    // refresh matters for the toolbars page, whose bars may have been shown, hidden or changed
    // while another page was in front.
    static_cast<CCustomizePage*>(m_pages[static_cast<size_t>(page)].get())->Refresh();
}

void CMFCToolBarsCustomizeDialog::OnTabChanged(NMHDR*, LRESULT*) {
    SetActivePage(static_cast<int>(::SendMessageW(GetDlgItem(AFX_IDC_CUSTOMIZE_TABS), TCM_GETCURSEL, 0, 0)));
}

// The first match wins, so a command listed in two categories takes its name from the earlier one.
// An id found in none still gets a readable name, such as "command 123" for 123.
CString CMFCToolBarsCustomizeDialog::GetCommandName(UINT id) const {
    for (const CustomizeCategory& category : m_categories)
        for (const CustomizeCommand& command : category.commands)
            if (command.id == id) return command.name;
    return FormatString(L"command %u", id);
}

// The dialog is modeless, so it is closed by destroying its window. There is nothing to undo,
// since the pages apply their changes as they are made.
void CMFCToolBarsCustomizeDialog::OnCancel() { DestroyWindow(); }

LRESULT CMFCToolBarsCustomizeDialog::OnDestroyMsg(WPARAM, LPARAM) {
    // Done on WM_DESTROY and not in OnCancel, so that customize mode also ends when the window
    // goes away by another route, such as with its owner.
    CMFCToolBar::SetCustomizeMode(false);
    // The registration is cleared only if it still names this dialog, so another one registered
    // meanwhile is left in place.
    if (m_frame && m_frame->GetCustomizeDialog() == this) m_frame->SetCustomizeDialog(nullptr);
    return Default();
}

// ---- Toolbar name -----------------------------------------------------------------------------------

CToolbarNameDialog::CToolbarNameDialog(CFrameWndEx* frame, const CString& caption, const CString& initial,
                                       const CMFCToolBar* renamed)
    : CDialog(AFX_IDD_TOOLBAR_NAME), name(initial), m_frame(frame), m_caption(caption), m_renamed(renamed) {}

BOOL CToolbarNameDialog::OnInitDialog() {
    SetWindowText(m_caption);
    SetDlgItemText(AFX_IDC_TOOLBAR_NAME, name);
    // The whole name is selected and given the focus, so that typing replaces the suggestion at
    // once.
    HWND edit = GetDlgItem(AFX_IDC_TOOLBAR_NAME);
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    ::SetFocus(edit);
    return FALSE;  // the focus is set
}

// Checks the trimmed name and closes only when it is usable; returning without EndDialog keeps the
// dialog open for another try.
void CToolbarNameDialog::OnOK() {
    CString entered = GetDlgItemText(AFX_IDC_TOOLBAR_NAME);
    entered.Trim();
    if (entered.IsEmpty()) {
        AfxMessageBox(L"Enter a name for the toolbar.", MB_ICONWARNING);
        return;
    }
    const CMFCToolBar* holder = m_frame ? m_frame->FindUserToolBar(entered) : nullptr;
    // For a new toolbar m_renamed is null, so any holder of the name blocks it. In a rename the
    // bar may keep its own name: entering "Tools" for the bar "Tools" finds that same bar and
    // passes.
    if (holder && holder != m_renamed) {
        AfxMessageBox(FormatString(L"A toolbar named '%s' exists already.", entered.GetString()), MB_ICONWARNING);
        return;
    }
    // The result is stored only on success; after a cancel the member still holds the initial
    // name.
    name = entered;
    EndDialog(IDOK);
}

// ---- Button appearance -----------------------------------------------------------------------------

namespace {

// Edits a copy of a button's image number and text, which the caller reads back after IDOK. A
// negative image number means the button shows its text; otherwise it is an index into the user
// images.
class CButtonAppearanceDialog : public CDialog {
public:
    CButtonAppearanceDialog(int image, const CString& text) : CDialog(AFX_IDD_BUTTON_APPEARANCE), image(image), text(text) {}
    int image;
    CString text;
    const MessageTable* GetMessageTable() const override {
        static const MessageTable table(CDialog::GetMessageTable(), {
            MapCommand(AFX_IDC_APPEARANCE_IMAGE, &CButtonAppearanceDialog::UpdateControls),
            MapCommand(AFX_IDC_APPEARANCE_TEXT, &CButtonAppearanceDialog::UpdateControls),
        });
        return &table;
    }
    BOOL OnInitDialog() override {
        const CMFCToolBarImages* images = CMFCToolBar::GetUserImages();
        const bool haveImages = images && images->IsValid();
        HWND list = GetDlgItem(AFX_IDC_APPEARANCE_IMAGES);
        if (haveImages) {
            ListView_SetImageList(list, images->GetImageList(), LVSIL_SMALL);
            for (int i = 0; i < images->GetCount(); ++i) {
                LVITEMW item = {};
                item.mask = LVIF_IMAGE;
                // Row and image have the same number, which lets OnOK take the selected row
                // directly as the image index.
                item.iItem = i;
                item.iImage = i;
                ListView_InsertItem(list, &item);
            }
            // An image number outside the current set selects no row, and OnOK then asks for a
            // choice if the image option stays on.
            if (image >= 0 && image < images->GetCount()) {
                ListView_SetItemState(list, image, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                ListView_EnsureVisible(list, image, FALSE);
            }
        }
        // A button that has an image number falls back to the text option when no user images are
        // available, since there would be nothing to choose from.
        const bool useImage = haveImages && image >= 0;
        ::EnableWindow(GetDlgItem(AFX_IDC_APPEARANCE_IMAGE), haveImages);
        ::CheckRadioButton(m_hWnd, AFX_IDC_APPEARANCE_IMAGE, AFX_IDC_APPEARANCE_TEXT,
                           useImage ? AFX_IDC_APPEARANCE_IMAGE : AFX_IDC_APPEARANCE_TEXT);
        SetDlgItemText(AFX_IDC_APPEARANCE_LABEL, text);
        UpdateControls();
        return TRUE;
    }
    // Handles both radio buttons, so the image list is enabled exactly while the image option is
    // checked. The label stays editable in both cases.
    void UpdateControls() {
        const bool useImage = ::IsDlgButtonChecked(m_hWnd, AFX_IDC_APPEARANCE_IMAGE) == BST_CHECKED;
        ::EnableWindow(GetDlgItem(AFX_IDC_APPEARANCE_IMAGES), useImage);
    }
    void OnOK() override {
        const bool useImage = ::IsDlgButtonChecked(m_hWnd, AFX_IDC_APPEARANCE_IMAGE) == BST_CHECKED;
        CString label = GetDlgItemText(AFX_IDC_APPEARANCE_LABEL);
        label.Trim();
        if (useImage) {
            const int at = ListView_GetNextItem(GetDlgItem(AFX_IDC_APPEARANCE_IMAGES), -1, LVNI_SELECTED);
            // The image option needs a selected row; without one the dialog stays open and the
            // members are untouched.
            if (at < 0) {
                AfxMessageBox(L"Choose one of the images.", MB_ICONWARNING);
                return;
            }
            image = at;
        } else {
            // The text is required only here, because a button without an image would have nothing
            // to show.
            if (label.IsEmpty()) {
                AfxMessageBox(L"Enter the button's text.", MB_ICONWARNING);
                return;
            }
            image = -1;
        }
        // With an image chosen, an empty label keeps the old text instead of erasing it: a button
        // "Open" given image 3 and a blank label is still named "Open".
        if (!label.IsEmpty()) text = label;
        EndDialog(IDOK);
    }
};

}  // namespace

void RunButtonAppearanceDialog(CMFCToolBar* bar, int index) {
    // The index must name an existing button: in a bar of 5 buttons, 0 to 4 pass, while -1 and 5
    // do nothing.
    if (!bar || index < 0 || index >= bar->GetCount()) return;
    const CMFCToolBarButton& button = bar->GetButton(index);
    // The dialog copies the image number and the text, so the button itself stays unchanged if the
    // user cancels.
    CButtonAppearanceDialog dialog(button.image, button.text);
    if (dialog.DoModal() != IDOK) return;
    bar->SetButtonAppearance(index, dialog.image, dialog.text);
    // Switching between image and text can change the button's width, so the frame is laid out
    // again; a bar without a dock frame skips this.
    if (CFrameWndEx* frame = bar->GetDockFrame()) frame->RecalcLayout();
}
