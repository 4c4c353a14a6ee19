// The snapshot browser's three view options. They act on the document and are checked from it,
// so the file list's context menu, the main menu and the timeline's toolbar agree whichever
// view is active (the command routing reaches the document from every view and the frame).
#include "app/ZelborinDoc.h"
#include "resources/resource.h"

const MessageTable* CZelborinDoc::GetMessageTable() const {
    static const MessageTable table(CDocument::GetMessageTable(), {
        MapCommand(ID_VIEW_SHOW_DELETED, &CZelborinDoc::OnToggleShowDeleted),
        MapCommand(ID_VIEW_CHANGES_VS_PREVIOUS, &CZelborinDoc::OnToggleChangesVsPrevious),
        MapCommand(ID_VIEW_CHANGES_VS_SOURCE, &CZelborinDoc::OnToggleChangesVsSource),
        MapUpdateCommand(ID_VIEW_SHOW_DELETED, &CZelborinDoc::OnUpdateShowDeleted),
        MapUpdateCommand(ID_VIEW_CHANGES_VS_PREVIOUS, &CZelborinDoc::OnUpdateChangesVsPrevious),
        MapUpdateCommand(ID_VIEW_CHANGES_VS_SOURCE, &CZelborinDoc::OnUpdateChangesVsSource),
    });
    return &table;
}

void CZelborinDoc::OnToggleShowDeleted() {
    showDeleted = !showDeleted;
    NotifyViews(UpdateHint::ViewOptions);
}

// The two changes options exclude each other: switching one on switches the other off.
void CZelborinDoc::OnToggleChangesVsPrevious() {
    changesVsPrevious = !changesVsPrevious;
    if (changesVsPrevious) changesVsSource = false;
    NotifyViews(UpdateHint::ViewOptions);
}

void CZelborinDoc::OnToggleChangesVsSource() {
    changesVsSource = !changesVsSource;
    if (changesVsSource) changesVsPrevious = false;
    NotifyViews(UpdateHint::ViewOptions);
}

void CZelborinDoc::OnUpdateShowDeleted(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetCheck(showDeleted ? 1 : 0);
}

void CZelborinDoc::OnUpdateChangesVsPrevious(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetCheck(changesVsPrevious ? 1 : 0);
}

void CZelborinDoc::OnUpdateChangesVsSource(CCmdUI* ui) {
    ui->Enable(TRUE);
    ui->SetCheck(changesVsSource ? 1 : 0);
}
