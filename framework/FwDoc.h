// Documents, views and the single-document template that ties a document class, a frame
// class and a view class together.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/FwString.h"
#include "framework/FwWnd.h"

class CDocument;
class CView;
// The optional object that a document passes with an update hint.
class CObject {
public:
    virtual ~CObject() = default;
};
class CFrameWnd;
class CSingleDocTemplate;

// How the layer creates a window object whose class it only knows at run time.
using WndFactory = CWnd* (*)();
using DocFactory = CDocument* (*)();
template <class T>
CWnd* NewWndObject() { return new T(); }
template <class T>
CDocument* NewDocObject() { return new T(); }
// ViewClass<CFolderTreeView>() reads as "the class CFolderTreeView" where a factory is asked for.
template <class T>
constexpr WndFactory ViewClass() { return &NewWndObject<T>; }

// What a frame and its views are created with.
struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    WndFactory m_pNewViewClass = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override;

    // Views in the order they were created; UpdateAllViews tells them in that order.
    const std::vector<CView*>& GetViews() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void AddView(CView* view);
    void RemoveView(CView* view);
    // Calls OnUpdate of every view but the sender.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* object = nullptr);

    BOOL IsModified() const { return m_modified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }
    const CString& GetTitle() const { return m_title; }
    void SetTitle(const wchar_t* title) { m_title = title; }
    const CString& GetPathName() const { return m_pathName; }
    void SetPathName(const wchar_t* path) { m_pathName = path; }
    CSingleDocTemplate* GetDocTemplate() const { return m_template; }

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const wchar_t* path);
    virtual void DeleteContents() {}
    // Saves the document: OnSaveDocument of its path; false when that fails.
    virtual BOOL DoFileSave();
    virtual BOOL OnSaveDocument(const wchar_t* path);

private:
    friend class CSingleDocTemplate;
    std::vector<CView*> m_views;
    bool m_modified = false;
    CString m_title;
    CString m_pathName;
    CSingleDocTemplate* m_template = nullptr;
};

// A child window that shows a document. View objects live on the heap and delete
// themselves when their window is destroyed.
class CView : public CWnd {
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }

    // Creates the view's window; context names its document.
    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
                UINT id, CCreateContext* context);

    virtual void OnInitialUpdate();
    // The document changed; the default repaints the view.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* object);
    virtual void OnDraw(HDC dc) { (void)dc; }
    // Called when the view becomes or stops being the frame's active view.
    virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
        (void)activate; (void)activated; (void)deactivated;
    }

    // Routing: the view's own handlers, then its document's.
    bool OnCmdMsg(UINT id) override;
    bool OnUpdateCmdMsg(CCmdUI* ui) override;
    bool HasCommandHandler(UINT id) override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void PostNcDestroy() override { delete this; }
    CDocument* m_pDocument = nullptr;

private:
    friend class CDocument;
};

// One document at a time, in one frame with its views.
class CSingleDocTemplate {
public:
    CSingleDocTemplate(UINT resourceId, DocFactory document, WndFactory frame, WndFactory view);
    ~CSingleDocTemplate();

    UINT GetResourceId() const { return m_resourceId; }
    CDocument* GetOpenDocument() const { return m_document; }
    // Part n (0-based) of the template string, its parts separated by '\n'.
    CString GetDocString(int index) const;

    // Creates the document and its frame (hidden: the caller shows it) when there is none,
    // then starts a new document (path null) or opens one. Returns the document or null.
    CDocument* OpenDocumentFile(const wchar_t* path, BOOL makeVisible = TRUE);
    // The document is going away with its frame.
    void RemoveDocument(CDocument* document);

private:
    UINT m_resourceId;
    DocFactory m_documentClass;
    WndFactory m_frameClass;
    WndFactory m_viewClass;
    CDocument* m_document = nullptr;
};
