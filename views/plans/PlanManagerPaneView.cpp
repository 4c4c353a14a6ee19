/*
 * Owns one heap-allocated dialog from WM_CREATE until the view's destructor; because its window
 * can be gone while the object remains, sizing, drawing, updates and GetPlanManager test both
 * pointer and window first.
 */
#include "views/plans/PlanManagerPaneView.h"

#include "app/DocumentHints.h"
#include "resources/resource.h"
#include "framework/FwGdi.h"
#include "views/plans/PlanCardTheme.h"
#include "views/plans/PlanManagerDialog.h"

CPlanManagerPaneView::~CPlanManagerPaneView() {
    // Windows destroys child windows along with their parent, so the dialog's window may already
    // be gone here; the object is deleted either way.
    if (m_pDialog && m_pDialog->IsWindow()) m_pDialog->DestroyWindow();
    delete m_pDialog;
    m_pDialog = nullptr;
}

const MessageTable* CPlanManagerPaneView::GetMessageTable() const {
    static const MessageTable table(CView::GetMessageTable(), {
        MapMessage(WM_CREATE, &CPlanManagerPaneView::OnCreate),
        MapMessage(WM_SIZE, &CPlanManagerPaneView::OnSize),
    });
    return &table;
}

PlanManagerLink* CPlanManagerPaneView::GetPlanManager() const {
    return m_pDialog && m_pDialog->IsWindow() ? m_pDialog : nullptr;
}

LRESULT CPlanManagerPaneView::OnCreate(WPARAM, LPARAM) {
    // Returning -1 from WM_CREATE makes Windows destroy the new view window and fail its creation,
    // so a view without its dialog never stays up.
    if (Default() == -1) return -1;
    m_pDialog = new CPlanManagerDialog();
    if (!m_pDialog->Create(IDD_PLAN_MANAGER, this)) {
        delete m_pDialog;
        m_pDialog = nullptr;
        return -1;
    }
    m_pDialog->ShowWindow(SW_SHOW);
    return 0;
}

LRESULT CPlanManagerPaneView::OnSize(WPARAM, LPARAM lParam) {
    Default();
    if (m_pDialog && m_pDialog->IsWindow())
        m_pDialog->MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
    return 0;
}

void CPlanManagerPaneView::OnDraw(HDC dc) {
    // The dialog covers the whole view; only without it does the view show itself.
    if (m_pDialog && m_pDialog->IsWindow()) return;
    RECT client;
    GetClientRect(&client);
    CBorrowedDC(dc).FillSolidRect(client, plantheme::kBackground);
}

void CPlanManagerPaneView::OnUpdate(CView*, LPARAM hint, CObject*) {
    const auto kind = static_cast<UpdateHint>(hint);
    // Any other hint returns here, leaving the card as it is.
    if (kind != UpdateHint::All && kind != UpdateHint::Snapshot && kind != UpdateHint::LoadState) return;
    if (m_pDialog && m_pDialog->IsWindow()) m_pDialog->RefreshOpenPlanCard();
}
