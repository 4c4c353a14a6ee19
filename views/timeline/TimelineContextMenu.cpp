/*
 * Fits the loaded menu to one or several snapshots, and decides what becomes of a command that was
 * chosen while its snapshot was loading. The popup belongs to the loaded menu and lives as long as
 * the object, so it must be tracked before the object goes.
 */
#include "views/timeline/TimelineContextMenu.h"

#include "framework/FwApp.h"
#include "resource.h"

namespace {

void SetItemText(HMENU menu, UINT item, BOOL byPosition, const CString& text) {
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_STRING;
    mii.dwTypeData = const_cast<wchar_t*>(text.GetString());
    ::SetMenuItemInfoW(menu, item, byPosition, &mii);
}

CString ItemText(HMENU menu, UINT id) {
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, id, text, 256, MF_BYCOMMAND);
    return text;
}

}  // namespace

// If the menu cannot be loaded the popup stays null, and callers must expect that from Popup().
TimelineContextMenu::TimelineContextMenu(int k) {
    m_menu = ::LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDR_TIMELINE_CONTEXT));
    m_popup = m_menu ? ::GetSubMenu(m_menu, 0) : nullptr;
    if (!m_popup) return;
    const bool several = k > 0;
    if (several) SetItemText(m_popup, 0, TRUE, AfxLoadString(IDS_TIMELINE_MULTIPLE_SNAPSHOTS));
    ::EnableMenuItem(m_popup, 0, MF_BYPOSITION | MF_GRAYED);
    // These commands act on a single snapshot, so they are greyed when others are selected.
    for (const UINT id : {ID_BACKUP_RENAME_SNAPSHOT, ID_BACKUP_SNAPSHOT_DETAILS, ID_BACKUP_OPEN_SNAPSHOT_FOLDER, ID_RESTORE_ALL})
        ::EnableMenuItem(m_popup, id, MF_BYCOMMAND | (several ? MF_GRAYED : MF_ENABLED));
    if (several) {
        // The item's own text serves as the format string. The count is k + 1 because k leaves out
        // the snapshot that is current.
        for (const UINT id : {ID_BACKUP_SQUASH, ID_BACKUP_COMBINE})
            SetItemText(m_popup, id, FALSE, FormatString(ItemText(m_popup, id), k + 1));
        SetItemText(m_popup, ID_BACKUP_REMOVE_SNAPSHOT, FALSE,
                    FormatString(AfxLoadString(IDS_TIMELINE_REMOVE_SNAPSHOTS), k + 1));
    } else {
        ::DeleteMenu(m_popup, ID_BACKUP_SQUASH, MF_BYCOMMAND);
        ::DeleteMenu(m_popup, ID_BACKUP_COMBINE, MF_BYCOMMAND);
    }
}

TimelineContextMenu::~TimelineContextMenu() {
    if (m_menu) ::DestroyMenu(m_menu);
}

PendingCommandStep DecidePendingCommand(const PendingSnapshotCommand& pending, const CString& currentSnapshotId,
                                        DocLoadState loadState, uint32_t loadRequestId) {
    if (pending.command == 0) return PendingCommandStep::Drop;
    // The request id is compared before the state, so that a newer load in progress drops the
    // command instead of keeping it waiting.
    if (loadRequestId != pending.loadRequestId) return PendingCommandStep::Drop;  // another load replaced it
    if (loadState == DocLoadState::LoadingSnapshot || loadState == DocLoadState::LoadingCatalog)
        return PendingCommandStep::Wait;
    if (loadState == DocLoadState::Ready && currentSnapshotId == pending.snapshotId) return PendingCommandStep::Run;
    return PendingCommandStep::Drop;
}
