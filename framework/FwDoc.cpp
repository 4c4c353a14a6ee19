/*
 * Connects documents, the views that show them and the template that creates both. On the first
 * open, OpenDocumentFile makes the document, then the frame, and passes a CCreateContext along; a
 * view created with that context joins the document in WM_NCCREATE. Later opens reuse the same
 * document and refresh its views. Document and view point at each other, as do document and
 * template, and whichever is destroyed first clears the other's pointer. Commands that a view does
 * not handle go on to its document.
 */
#include "framework/FwDoc.h"

#include <algorithm>

#include "framework/FwApp.h"
#include "framework/FwFrame.h"

// ---- CDocument ----------------------------------------------------------------------

CDocument::~CDocument() {
    // These views outlive the document; with the pointer cleared, their destructors do not call
    // RemoveView on a dead object.
    for (CView* view : m_views) view->m_pDocument = nullptr;
    // Otherwise the template would hand out the deleted document at the next OpenDocumentFile.
    if (m_template) m_template->RemoveDocument(this);
}

void CDocument::AddView(CView* view) {
    // Adding a view twice has no effect, so it is told of each update once.
    if (std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
    // A view that has since joined another document keeps that link.
    if (view->m_pDocument == this) view->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* object) {
    // A view may go away while others are told: work on a copy, skip the ones gone.
    const std::vector<CView*> views = m_views;
    for (CView* view : views) {
        if (view == sender) continue;
        // Compares pointers only, so a view deleted by an earlier OnUpdate is not touched. A view
        // added meanwhile is not in the copy and is not told.
        if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) continue;
        view->OnUpdate(sender, hint, object);
    }
}

BOOL CDocument::OnNewDocument() {
    // Runs before the flag is cleared, so an override of DeleteContents that marks the document
    // modified does not leave a new one looking changed.
    DeleteContents();
    m_pathName.Empty();
    m_modified = false;
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const wchar_t* path) {
    DeleteContents();
    // The base class only records the path; reading the file is up to an override.
    m_pathName = path;
    m_modified = false;
    return TRUE;
}

BOOL CDocument::DoFileSave() { return OnSaveDocument(m_pathName); }

// The base class writes nothing and reports success, so a document with contents to keep must
// override this.
BOOL CDocument::OnSaveDocument(const wchar_t*) {
    m_modified = false;
    return TRUE;
}

// ---- CView --------------------------------------------------------------------------

CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                   UINT id, CCreateContext* context) {
    return CWnd::CreateEx(0, className, windowName, style, rect, parent, id, context);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

bool CView::OnCmdMsg(UINT id) {
    if (CWnd::OnCmdMsg(id)) return true;
    return m_pDocument && m_pDocument->OnCmdMsg(id);
}

bool CView::OnUpdateCmdMsg(CCmdUI* ui) {
    if (CWnd::OnUpdateCmdMsg(ui)) return true;
    return m_pDocument && m_pDocument->OnUpdateCmdMsg(ui);
}

bool CView::HasCommandHandler(UINT id) {
    return CWnd::HasCommandHandler(id) || (m_pDocument && m_pDocument->HasCommandHandler(id));
}

LRESULT CView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        // The creation context names the document this view belongs to.
        const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Whatever is passed as creation parameter is read as a CCreateContext, so a view's window
        // must be created with one or with null. WM_NCCREATE comes before WM_CREATE, so
        // GetDocument already works there.
        const CCreateContext* context = cs ? static_cast<const CCreateContext*>(cs->lpCreateParams) : nullptr;
        if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
        break;
    }
    case WM_MOUSEACTIVATE: {
        // A click activates the view.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // The base handler refused activation, so the active view stays as it is.
        if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT) return result;
        if (CFrameWnd* frame = GetParentFrame()) {
            if (frame->GetActiveView() != this) frame->SetActiveView(this);
        }
        return result;
    }
    case WM_SETFOCUS:
        if (CFrameWnd* frame = GetParentFrame()) {
            if (frame->GetActiveView() != this) frame->SetActiveView(this, FALSE);
        }
        break;
    case WM_PAINT:
        // A registered WM_PAINT handler takes precedence over OnDraw.
        if (!FindEntry(MessageKind::Message, WM_PAINT, 0)) {
            // Views of the layer's own class paint through OnDraw; control views paint themselves.
            wchar_t name[32] = {};
            ::GetClassNameW(m_hWnd, name, 32);
            if (lstrcmpW(name, CWnd::LayerClassName()) == 0) {
                PAINTSTRUCT ps;
                HDC dc = ::BeginPaint(m_hWnd, &ps);
                OnDraw(dc);
                ::EndPaint(m_hWnd, &ps);
                // The base class is skipped because BeginPaint has already validated the update
                // region.
                return 0;
            }
        }
        break;
    case WM_DESTROY:
        if (CFrameWnd* frame = GetParentFrame()) {
            // The view deletes itself once its window is gone, so the frame must drop its pointer
            // while the object still exists.
            if (frame->GetActiveView() == this) frame->SetActiveView(nullptr, FALSE);
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- CSingleDocTemplate ---------------------------------------------------------------

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocFactory document, WndFactory frame, WndFactory view)
    : m_resourceId(resourceId), m_documentClass(document), m_frameClass(frame), m_viewClass(view) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // Keeps a document that outlives the template from calling RemoveDocument on it.
    if (m_document) m_document->m_template = nullptr;
}

// Skips index separators, then cuts at the next one. With "A\nB\nC", index 1 moves start to 2,
// finds the end at 3 and returns "B"; index 2 finds no further separator and returns the rest,
// "C"; index 3 runs out of separators and returns an empty string.
CString CSingleDocTemplate::GetDocString(int index) const {
    const CString all = AfxLoadString(m_resourceId);
    int start = 0;
    for (int i = 0; i < index; ++i) {
        start = all.Find(L'\n', start);
        if (start < 0) return CString();
        ++start;
    }
    const int end = all.Find(L'\n', start);
    return end < 0 ? all.Mid(start) : all.Mid(start, end - start);
}

void CSingleDocTemplate::RemoveDocument(CDocument* document) {
    if (m_document == document) m_document = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const wchar_t* path, BOOL makeVisible) {
    CDocument* document = m_document;
    if (!document) {
        document = m_documentClass ? m_documentClass() : nullptr;
        if (!document) return nullptr;
        // Linked both ways before the frame is created, so a document destroyed during a failed
        // creation can clear m_document, which the cleanup below tests.
        document->m_template = this;
        m_document = document;

        CFrameWnd* frame = m_frameClass ? dynamic_cast<CFrameWnd*>(m_frameClass()) : nullptr;
        CCreateContext context;
        context.m_pCurrentDoc = document;
        context.m_pNewViewClass = m_viewClass;
        context.m_pCurrentFrame = frame;
        if (!frame || !frame->LoadFrame(m_resourceId, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            delete frame;  // a frame that failed in creation did not delete itself
            // A window that got as far as WM_NCDESTROY took the document with it (which leaves
            // the template then); only one still held is deleted here.
            if (m_document == document) {
                m_document = nullptr;
                delete document;
            }
            return nullptr;
        }
        CWinApp* app = AfxGetApp();
        // The first frame becomes the main window; one already set is kept.
        if (app && !app->m_pMainWnd) app->m_pMainWnd = frame;

        const BOOL started = path ? document->OnOpenDocument(path) : document->OnNewDocument();
        if (!started) {
            frame->DestroyWindow();
            return nullptr;
        }
        // Comes after the document has loaded, so the views' first update finds its contents in
        // place.
        frame->InitialUpdateFrame(document, makeVisible);
        return document;
    }
    // The document and frame are already there, so only the contents are replaced. On failure the
    // caller gets null, yet the document object stays open.
    if (!(path ? document->OnOpenDocument(path) : document->OnNewDocument())) return nullptr;
    // With no sender, no view is left out.
    document->UpdateAllViews(nullptr);
    return document;
}
