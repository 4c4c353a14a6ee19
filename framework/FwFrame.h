// Frame windows: menu, accelerators, status bar, the client pane, the active view and the
// command routing (active view, its document, the frame, the application).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <set>
#include <utility>
#include <vector>

#include "framework/FwDoc.h"
#include "framework/FwString.h"
#include "framework/FwWnd.h"

// Pane styles of the status bar.
#define SBPS_NORMAL  0x0000
#define SBPS_STRETCH 0x0001
// Control bar placement (the status bar is always at the bottom).
#define CBRS_BOTTOM  0x2000

// The status bar: panes given by indicator ids (a pane's initial text is the string with
// its id); panes with colours are drawn by the bar itself.
class CStatusBar : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = 59393);
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    BOOL SetPaneText(int index, const wchar_t* text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // Background and text colour of a pane (CLR_DEFAULT for the system's).
    void SetPaneBackgroundColor(int index, COLORREF color, BOOL update = TRUE);
    void SetPaneTextColor(int index, COLORREF color, BOOL update = TRUE);
    COLORREF GetPaneBackgroundColor(int index) const;
    COLORREF GetPaneTextColor(int index) const;
    // Right edges of the parts as laid out now (for tests and painting).
    std::vector<int> GetPartEdges() const;

    // Recomputes the part edges from the widths, the stretch pane taking what is left.
    void RecalcParts();
    // The CAP, NUM and SCRL indicators follow the keyboard.
    void OnIdleUpdateCmdUI(CFrameWnd* target) override;

    const MessageTable* GetMessageTable() const override;
    LRESULT OnSizeMsg(WPARAM, LPARAM);
    LRESULT OnDrawItem(WPARAM, LPARAM);

private:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;
        CString text;
        COLORREF background = CLR_DEFAULT;
        COLORREF textColor = CLR_DEFAULT;
    };
    void ApplyPaneText(int index);
    std::vector<Pane> m_panes;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd() = default;
    ~CFrameWnd() override;

    // Creates the frame from resource id: its menu, accelerators, icon and the first part
    // of the template string as title. The context names the document and the view class.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr,
                           CCreateContext* context = nullptr);
    // Creates a frame described in code: class (null: the layer's), caption, style and
    // rectangle, owner, a menu by resource name (null: none) and extended style. A frame that
    // fails to come up is not deleted here: the caller deletes the object.
    BOOL Create(const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect, CWnd* parent = nullptr,
                const wchar_t* menuName = nullptr, DWORD exStyle = 0, CCreateContext* context = nullptr);
    // Creates the client pane (id AFX_IDW_PANE_FIRST); the default makes one view.
    virtual BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context);
    // Creates one view of the context's view class.
    CWnd* CreateView(CCreateContext* context, UINT id);
    // Initial update of the document's views; the frame is not shown here.
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);

    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view, BOOL notify = TRUE);
    CDocument* GetActiveDocument() const;

    HMENU GetMenu() const { return ::GetMenu(m_hWnd); }
    HACCEL GetAccelerators() const { return m_accelerators; }
    // Replaces the shortcut keys; owned tables (made with CreateAcceleratorTable) are
    // destroyed when replaced again or with the frame.
    void SetAccelerators(HACCEL table, bool owned);
    // The resource id the frame was loaded from (its menu, keys, icon and title); 0 when it
    // was created in code.
    UINT GetResourceId() const { return m_resourceId; }
    CStatusBar* GetStatusBar() { return m_statusBar && m_statusBar->IsWindow() ? m_statusBar : nullptr; }
    // The frame lays out the status bar it is given (the frame's member) and the client pane.
    void SetStatusBar(CStatusBar* bar) { m_statusBar = bar; }
    virtual void RecalcLayout();
    // Called by RecalcLayout with the client area left after the status bar: a frame with
    // docked bars places them and leaves the rest for the client pane.
    virtual void LayoutDockedBars(RECT& client) { (void)client; }
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

    // Command routing.
    bool OnCmdMsg(UINT id) override;
    bool OnUpdateCmdMsg(CCmdUI* ui) override;
    bool HasCommandHandler(UINT id) override;
    // Updates the state of every item of a popup menu from the routing: an item whose
    // command has no handler is disabled; an item the program disabled stays so.
    void UpdateMenuItems(HMENU popup);

    // Idle update: every window with an object below this frame refreshes its states.
    void OnIdleUpdateCmdUI(CFrameWnd* target) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The frame's accelerators alone (for child dialogs that see the keys first).
    BOOL TranslateFrameAccelerator(MSG* msg);

    // Handlers the derived frames call as "the base's".
    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocusMsg(WPARAM wParam, LPARAM lParam);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* ui);
    void OnNextPane();
    void OnPrevPane();

    const MessageTable* GetMessageTable() const override;

protected:
    void PostNcDestroy() override;
    CDocument* m_pDocument = nullptr;  // the document the frame was created for

private:
    void CycleView(int step);
    CView* m_activeView = nullptr;
    bool m_creating = false;  // LoadFrame's and Create's caller deletes a frame whose creation failed
    CStatusBar* m_statusBar = nullptr;
    HACCEL m_accelerators = nullptr;
    bool m_ownsAccelerators = false;
    UINT m_resourceId = 0;
    HMENU m_loadedMenu = nullptr;
    // Menu items the layer disabled for lack of a handler; only these does it enable again.
    std::set<std::pair<HMENU, UINT>> m_layerDisabled;
};
