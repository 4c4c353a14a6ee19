// The card list of the plan manager: one rounded card per cataloged plan in a vertically
// scrolling list, with a status badge, the first source folder, a last-run line, activity
// bars and a schedule row (start, pause/resume and stop buttons with the schedule line, or
// a "Configure Schedule" link). A click selects a card and tells the parent; the schedule
// buttons run the schedule commands; timer 1 animates the cards of running schedules.
#pragma once

#include <windows.h>

#include <array>
#include <vector>

#include "framework/FwWnd.h"
#include "views/plans/PlanCard.h"
#include "views/plans/PlanCardPainter.h"

class CPlanCardListCtrl : public CWnd {
public:
    static constexpr UINT_PTR kAnimationTimerId = 1;
    static constexpr UINT kAnimationTimerMs = 1000;
    // The notification code of NotifySelectionChanged (WM_COMMAND to the parent).
    static constexpr UINT kSelectionNotification = 1;

    CPlanCardListCtrl() = default;
    ~CPlanCardListCtrl() override;

    // The dialog assigns these when it rebuilds the list.
    std::vector<PlanCard> cards;
    int selectedIndex = -1;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    const MessageTable* GetMessageTable() const override;

    // The list's geometry for its current client size and scroll position.
    PlanCardGeometry Geometry() const;
    int GetContentHeight() const;
    RECT GetCardRect(int index) const;
    RECT GetScheduleButtonRect(int index, int button) const;
    RECT GetConfigureLinkRect(int index) const;
    int HitTestCard(POINT point) const;
    CardButton HitTestButton(POINT point, int& cardIndex) const;

    int GetScrollPos() const { return m_scrollPos; }
    void ScrollTo(int position);
    void UpdateScrollRange();
    void EnsureCardVisible(int index);
    // The first card with that key gets the four values, and the title and folder line when
    // they are not empty; false when no card has the key.
    bool UpdateCard(const CString& key, const CString& title, const CString& folderLine, const CString& lastRunText,
                    const CString& statusText, COLORREF statusColor, std::vector<int> activity);
    void InvalidateCard(int index, bool erase);
    void NotifySelectionChanged();

    // While a click on a card's "Configure Schedule" link runs the Schedule command, the key of
    // that card; empty otherwise. The command acts on that plan.
    const CString& GetCommandCardKey() const { return m_commandCardKey; }

    // Paints the whole list into dc (the paint handler's memory bitmap, or a printing target).
    void PaintList(HDC dc);

    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    LRESULT OnSize(WPARAM wParam, LPARAM lParam);
    LRESULT OnDestroy(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam);
    LRESULT OnVScroll(WPARAM wParam, LPARAM lParam);

    int GetHoverIndex() const { return m_hoverIndex; }
    int GetHotButtonCard() const { return m_hotButtonCard; }
    CardButton GetHotButton() const { return m_hotButton; }

private:
    enum IconSlot { kPlayIcon = 0, kPauseIcon = 1, kStopIcon = 2, kScheduleIcon = 3, kIconCount = 4 };
    struct IconPair {
        GdiplusBitmapPtr normal;
        GdiplusBitmapPtr greyed;
    };

    void EnsureIcons();
    void DrawCard(Gdiplus::Graphics& graphics, const RECT& rect, int index, bool selected, bool hovered);
    void DrawScheduleRow(Gdiplus::Graphics& graphics, const RECT& row, int index);
    void RunCardButton(const PlanCard& card, CardButton button);

    int m_hoverIndex = -1;
    int m_hotButtonCard = -1;
    CardButton m_hotButton = CardButton::None;
    int m_scrollPos = 0;
    bool m_tracking = false;
    bool m_iconsLoaded = false;
    int m_loadedIconSize = 0;
    std::array<IconPair, kIconCount> m_icons;
    CString m_commandCardKey;
};
