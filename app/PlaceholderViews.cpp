/*
 * Paints the pane as a solid background with its caption at the top left.
 */
#include "app/PlaceholderViews.h"

void CPlaceholderPaneView::OnDraw(HDC dc) {
    RECT client;
    GetClientRect(&client);
    HBRUSH brush = ::CreateSolidBrush(m_background);
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The previous font is selected back at the end, so the caller's device context keeps it; the
    // stock font needs no deletion.
    HGDIOBJ old = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(58, 66, 76));
    RECT text = client;
    text.left += 12;
    text.top += 10;
    ::DrawTextW(dc, m_caption.GetString(), m_caption.GetLength(), &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    ::SelectObject(dc, old);
}
