// The diff window "Snapshot Diff": one top-level frame owned by the main window that shows the
// line diff of one snapshot file, against the file on disk or against the previous snapshot.
// A dark toolbar (compare with previous, compare with current, save), a markdown header with
// the compare line and the paths, a read-only rich edit with the coloured diff, and the
// minimap that stands in for the text's vertical scroll bar. Closing only hides it; the
// application keeps it until the program ends (app/DiffCommands.cpp builds its diffs).
#pragma once

#include <windows.h>

#include "controls/DiffMinimapCtrl.h"
#include "controls/MarkdownTextCtrl.h"
#include "controls/ToolbarHostWnd.h"
#include "engine/DiffPreparation.h"
#include "framework/FwFrame.h"
#include "framework/FwRichEdit.h"

class CDiffWindow : public CFrameWnd {
public:
    CDiffWindow();
    ~CDiffWindow() override;

    // Creates the window at its standard place, owned by owner; false when that fails (the
    // caller deletes the object then).
    BOOL CreateDiffWindow(CWnd* owner);

    // Shows a finished diff. activate: an explicit Diff command asked for it, so the window
    // comes to the front with the focus; otherwise (a refresh) it is updated where it stands.
    void SetDiffData(const DiffData& diff, bool activate);
    // The text while a diff is being built; Save is off until the next finished diff.
    void ShowBuildingPlaceholder();
    void RefreshContent();
    void SyncMinimap();

    // What tests and the application read back.
    const DiffData& GetDiffData() const { return m_diff; }
    bool IsShowingDiff() const { return m_showingDiff; }
    int GetHeaderLineCount() const { return m_headerLineCount; }
    CToolbarHostWnd& GetToolbar() { return m_toolbar; }
    CMarkdownTextCtrl& GetHeader() { return m_header; }
    CRichEditCtrl& GetTextControl() { return m_text; }
    CDiffMinimapCtrl& GetMinimap() { return m_minimap; }

    BOOL PreTranslateMessage(MSG* msg) override;
    const MessageTable* GetMessageTable() const override;

    LRESULT OnCreate(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetFocusMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnSelectionCheck(WPARAM wParam, LPARAM lParam);
    void OnComparePrevious();
    void OnCompareCurrent();
    void OnSaveDiff();
    void OnUpdateComparePrevious(CCmdUI* ui);
    void OnUpdateCompareCurrent(CCmdUI* ui);
    void OnUpdateSaveDiff(CCmdUI* ui);
    void OnTextScroll();

protected:
    void PostNcDestroy() override;

private:
    bool CreateToolbar();
    void StreamRtf(const std::string& rtf);
    void Compare(DiffMode mode);
    bool HasText() const { return m_text.GetSafeHwnd() != nullptr; }

    CToolbarHostWnd m_toolbar;
    CMarkdownTextCtrl m_header;
    CRichEditCtrl m_text;
    CDiffMinimapCtrl m_minimap;
    DiffData m_diff;
    int m_headerLineCount = 0;
    // The text control shows m_diff (not the placeholder): only then is there something to save.
    bool m_showingDiff = false;
};

// The window's colours.
constexpr COLORREF kDiffFrameBackground = RGB(12, 12, 12);
constexpr COLORREF kDiffTextBackground = RGB(12, 12, 12);
constexpr COLORREF kDiffHeaderBackground = RGB(32, 32, 32);
constexpr COLORREF kDiffHeaderText = RGB(255, 232, 160);
inline ToolbarPalette DiffToolbarPalette() {
    return {RGB(32, 32, 32), RGB(48, 48, 48),    RGB(48, 52, 58),    RGB(86, 96, 112),
            RGB(58, 62, 70), RGB(58, 68, 84), RGB(120, 160, 210), RGB(115, 115, 115)};
}
