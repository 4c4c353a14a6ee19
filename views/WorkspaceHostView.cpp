/*
 * Creates the workspace's child windows once and places them again when the size changes. WM_SIZE
 * and OnInitialUpdate both lead to LayoutPanes, which calls CreatePanes first; m_panesCreated
 * turns later calls into a quick return. The splitters are members of the view, while the status
 * pane is a heap object that ends with its own window, so m_pStatusPane and the pane's owner slot
 * must be kept in step.
 */
#include "views/WorkspaceHostView.h"

#include "views/browser/FileListView.h"
#include "views/browser/FolderTreeView.h"
#include "views/timeline/TimelinePaneView.h"
#include "framework/FwFrame.h"
#include "framework/FwIds.h"
#include "views/DrawingHelpers.h"
#include "views/StatusPaneView.h"

CWorkspaceHostView::~CWorkspaceHostView() {
    // Normally the pane's window is gone by now (a child of ours); if not, it must not
    // write into this object once it is.
    if (m_pStatusPane) m_pStatusPane->SetOwnerSlot(nullptr);
}

const MessageTable* CWorkspaceHostView::GetMessageTable() const {
    static const MessageTable table(CView::GetMessageTable(), {
        MapMessage(WM_CREATE, &CWorkspaceHostView::OnCreate),
        MapMessage(WM_SIZE, &CWorkspaceHostView::OnSize),
    });
    return &table;
}

BOOL CWorkspaceHostView::PreCreateWindow(CREATESTRUCTW& cs) {
    // Keeps this window's own painting out of the area the panes occupy.
    cs.style |= WS_CLIPCHILDREN;
    return CView::PreCreateWindow(cs);
}

// Returning -1 from WM_CREATE makes Windows destroy the window, so a failure of the default
// handling is passed on.
LRESULT CWorkspaceHostView::OnCreate(WPARAM, LPARAM) { return Default() == -1 ? -1 : 0; }

LRESULT CWorkspaceHostView::OnSize(WPARAM, LPARAM) {
    Default();
    LayoutPanes();
    return 0;
}

void CWorkspaceHostView::OnInitialUpdate() {
    CView::OnInitialUpdate();
    CreatePanes();
    LayoutPanes();
}

void CWorkspaceHostView::OnDraw(HDC) {
    // The panes cover the client area.
}

bool CWorkspaceHostView::CreatePanes() {
    if (m_panesCreated) return true;
    if (!IsWindow()) return false;

    CCreateContext context;
    context.m_pCurrentDoc = GetDocument();
    context.m_pCurrentFrame = GetParentFrame();

    // Each step is skipped when its window already exists, so a call after a partial failure
    // carries on from there instead of creating a window twice.
    if (!m_wndOuterSplitter.IsWindow() &&
        !m_wndOuterSplitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return false;
    // As a child of the outer splitter with the id of cell (0, 0), the inner splitter serves as
    // its upper pane.
    if (!m_wndInnerSplitter.IsWindow() &&
        !m_wndInnerSplitter.CreateStatic(&m_wndOuterSplitter, 1, 2, WS_CHILD | WS_VISIBLE,
                                         m_wndOuterSplitter.IdFromRowCol(0, 0)))
        return false;
    if (!m_wndInnerSplitter.GetPane(0, 0) &&
        !m_wndInnerSplitter.CreateView(0, 0, ViewClass<CFolderTreeView>(), {260, 420}, &context))
        return false;
    if (!m_wndInnerSplitter.GetPane(0, 1) &&
        !m_wndInnerSplitter.CreateView(0, 1, ViewClass<CFileListView>(), {640, 420}, &context))
        return false;
    if (!m_wndOuterSplitter.GetPane(1, 0) &&
        !m_wndOuterSplitter.CreateView(1, 0, ViewClass<CTimelinePaneView>(), {0, 180}, &context))
        return false;

    if (!m_pStatusPane) {
        auto* pane = static_cast<CStatusPaneView*>(ViewClass<CStatusPaneView>()());
        m_pStatusPane = pane;
        // Must come before Create: a creation that fails half way deletes the pane, and only the
        // slot tells this object so.
        pane->SetOwnerSlot(&m_pStatusPane);
        RECT client;
        GetClientRect(&client);
        if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, client, this, kStatusPaneId, &context)) {
            // A window that got as far as WM_NCCREATE deleted its object with it (and cleared
            // the member); only an object that never had a window is still ours to delete.
            if (m_pStatusPane) delete m_pStatusPane;
            m_pStatusPane = nullptr;
            return false;
        }
    }

    m_wndOuterSplitter.SetRowInfo(0, ScaleToSystemDpi(360), ScaleToSystemDpi(180));
    m_wndOuterSplitter.SetRowInfo(1, ScaleToSystemDpi(220), ScaleToSystemDpi(140));
    m_wndInnerSplitter.SetColumnInfo(0, ScaleToSystemDpi(260), ScaleToSystemDpi(160));
    m_wndInnerSplitter.SetColumnInfo(1, ScaleToSystemDpi(640), ScaleToSystemDpi(220));
    m_panesCreated = true;
    return true;
}

void CWorkspaceHostView::LayoutPanes() {
    if (!CreatePanes()) return;
    RECT client;
    GetClientRect(&client);
    const int width = client.right - client.left;
    // With no area to share out, as when minimized, the panes keep their last places.
    if (width <= 0 || client.bottom - client.top <= 0) return;
    const int strip = ScaleToSystemDpi(150);
    // With a strip of 150, a client area 600 high puts statusTop at 450. At a height of 100 it
    // would be -50 and is raised to the top, so the splitter gets height 0.
    int statusTop = client.bottom - strip;
    if (statusTop < client.top) statusTop = client.top;  // the status pane fills everything
    const auto clampSize = [](int value) { return value < 0 ? 0 : value; };
    if (m_wndOuterSplitter.IsWindow())
        m_wndOuterSplitter.SetWindowPos(nullptr, client.left, client.top, clampSize(width),
                                        clampSize(statusTop - client.top), SWP_NOACTIVATE | SWP_NOZORDER);
    if (m_pStatusPane && m_pStatusPane->IsWindow())
        m_pStatusPane->SetWindowPos(nullptr, client.left, statusTop, clampSize(width),
                                    clampSize(client.bottom - statusTop), SWP_NOACTIVATE | SWP_NOZORDER);
}
