/*
 * Turns item specs into runtime items and works out which of them show, where they lie, which one
 * is under a point and what their tooltips say. MakeToolbarRuntimeItem sets the starting state;
 * LayoutToolbarItems then collects what collapsed groups hide and gives the remaining items
 * rectangles from left to right. An empty rectangle is the shared sign for "not on screen", and
 * hit testing relies on it, so a layout must run after items or their expanded state change. Text
 * and icon sizes and string resources come in through callbacks, which keeps window and drawing
 * code out of here.
 */
#include "controls/ToolbarTypes.h"

#include <algorithm>

#include "framework/FwDpi.h"

ToolbarRuntimeItem MakeToolbarRuntimeItem(const ToolbarItemSpec& source) {
    ToolbarRuntimeItem item;
    item.source = source;
    switch (source.kind) {
    case ToolbarItemKind::Button:
        item.enabled = source.button.enabled;
        item.checked = source.button.checked;
        item.expanded = false;
        break;
    case ToolbarItemKind::GroupToggle:
        item.enabled = source.toggle.enabled;
        item.checked = false;
        item.expanded = source.toggle.expanded;
        break;
    // Kinds without a state of their own count as enabled.
    default:
        item.enabled = true;
        item.checked = false;
        item.expanded = false;
        break;
    }
    return item;
}

// A collapsed toggle hides its group in one of two ways: by position, or by command id when it
// lists ids. A toggle that is itself hidden still hides its group.
ToolbarHiddenSets CollectHiddenToolbarItems(const std::vector<ToolbarRuntimeItem>& items) {
    ToolbarHiddenSets hidden;
    for (size_t i = 0; i < items.size(); ++i) {
        const ToolbarRuntimeItem& item = items[i];
        if (item.source.kind != ToolbarItemKind::GroupToggle || item.expanded) continue;
        const ToolbarToggleSpec& toggle = item.source.toggle;
        if (toggle.groupCommandIds.empty()) {
            // A toggle at index 2 with groupCount 3 hides items 3, 4 and 5; in a list of five
            // items the bound stops it after 4.
            for (int k = 1; k <= toggle.groupCount && i + static_cast<size_t>(k) < items.size(); ++k)
                hidden.indexes.insert(i + static_cast<size_t>(k));
        } else {
            for (UINT id : toggle.groupCommandIds)
                if (id != 0) hidden.commandIds.insert(id);
        }
    }
    return hidden;
}

bool IsToolbarItemVisible(const std::vector<ToolbarRuntimeItem>& items, size_t index, const ToolbarHiddenSets& hidden) {
    if (index >= items.size() || hidden.indexes.count(index)) return false;
    const ToolbarItemSpec& source = items[index].source;
    switch (source.kind) {
    case ToolbarItemKind::Separator: return true;
    case ToolbarItemKind::Label: return source.labelShown;
    case ToolbarItemKind::GroupToggle: return source.toggle.visible;
    case ToolbarItemKind::Button:
        // Hiding by id applies to buttons alone, wherever they stand in the list; hiding by index,
        // tested above, applies to any kind.
        return source.button.visible &&
               !(source.button.commandId != 0 && hidden.commandIds.count(static_cast<UINT>(source.button.commandId)));
    }
    return false;
}

void LayoutToolbarItems(std::vector<ToolbarRuntimeItem>& items, const RECT& client, int dpi, int padding,
                        const ToolbarMeasurer& measure) {
    const int clientHeight = client.bottom - client.top;
    // With a client height of 36 and no scaling, this is max(16, 34 - 8) = 26, so y is 5 and the
    // icon height below is 20. In a very low window the height stays at 16 and y can lie above the
    // client area.
    const int h = std::max(ScaleForDpi(16, dpi),
                           std::max(ScaleForDpi(16, dpi), clientHeight - ScaleForDpi(2, dpi)) - ScaleForDpi(8, dpi));
    const int y = client.top + (clientHeight - h) / 2;
    const int limit = client.right - ScaleForDpi(8, dpi);
    const int gap = ScaleForDpi(2, dpi);
    // The layout measures icons a little taller than they are drawn; 12 is a floor in pixels.
    const int iconHeight = h - ScaleForDpi(6, dpi) > 12 ? h - ScaleForDpi(6, dpi) : 12;
    const ToolbarHiddenSets hidden = CollectHiddenToolbarItems(items);

    int x = client.left + ScaleForDpi(8, dpi);
    for (size_t i = 0; i < items.size(); ++i) {
        ToolbarRuntimeItem& item = items[i];
        // Cleared first, so an item that is hidden or does not fit keeps an empty rectangle
        // instead of its old place.
        item.rect = RECT{0, 0, 0, 0};
        if (!IsToolbarItemVisible(items, i, hidden)) continue;
        switch (item.source.kind) {
        case ToolbarItemKind::Separator: {
            const int w = ScaleForDpi(item.source.separatorWidth, dpi);
            item.rect = RECT{x, y, x + w, y + h};
            // Separators get no gap after them; their width is the whole distance.
            if (w >= 1) x += w;
            break;
        }
        case ToolbarItemKind::Label: {
            int w = std::max(ScaleForDpi(item.source.labelMinWidth, dpi), ScaleForDpi(12, dpi));
            if (!item.source.labelText.IsEmpty())
                w = std::max(w, measure.textWidth(item.source.labelText) + ScaleForDpi(12, dpi));
            // This break leaves only the switch, so the loop goes on with the next item.
            if (x + w > limit) break;
            item.rect = RECT{x, y, x + w, y + h};
            x += w + gap;
            break;
        }
        case ToolbarItemKind::Button:
        case ToolbarItemKind::GroupToggle: {
            int w = ScaleForDpi(28, dpi);
            // The icon callback is optional; without it the button keeps its base width.
            const SIZE icon = measure.iconSize ? measure.iconSize(i, iconHeight) : SIZE{0, 0};
            // An icon 20 wide with padding 8 needs 36, more than the base 28. A caption 40 wide
            // then makes it 36 + 40 + 6 = 82.
            if (icon.cx > 0 && icon.cy > 0)
                w = std::max(w, static_cast<int>(icon.cx) + 2 * ScaleForDpi(padding, dpi));
            // The fixed width is a lower bound: a wider icon still widens the button.
            if (item.DisplayMode() == ToolbarDisplayMode::FixedWidth && item.FixedWidth() > 0)
                w = std::max(w, ScaleForDpi(item.FixedWidth(), dpi));
            if (item.source.kind == ToolbarItemKind::Button && item.DisplayMode() == ToolbarDisplayMode::IconAndCaption &&
                !item.source.button.caption.IsEmpty())
                w += measure.textWidth(item.source.button.caption) + ScaleForDpi(6, dpi);
            if (item.source.kind == ToolbarItemKind::GroupToggle) w += ScaleForDpi(14, dpi);
            if (x + w > limit) break;  // x stays, so a later narrower item may still fit
            item.rect = RECT{x, y, x + w, y + h};
            x += w + gap;
            break;
        }
        }
    }
}

int HitTestToolbarItems(const std::vector<ToolbarRuntimeItem>& items, POINT point) {
    for (size_t i = 0; i < items.size(); ++i) {
        const ToolbarRuntimeItem& item = items[i];
        // Items without a rectangle are passed over here. PtInRect leaves out the right and bottom
        // edges, so the gap between two buttons hits neither.
        if (!item.IsClickable() || ::IsRectEmpty(&item.rect)) continue;
        if (::PtInRect(&item.rect, point)) return static_cast<int>(i);
    }
    return -1;
}

void ResolveToolbarTooltip(ToolbarRuntimeItem& item, const std::function<CString(UINT id)>& loadString) {
    if (!item.IsClickable()) return;
    const bool toggle = item.source.kind == ToolbarItemKind::GroupToggle;
    CString title = toggle ? item.source.toggle.tooltipTitle : item.source.button.tooltipTitle;
    CString text = toggle ? item.source.toggle.tooltipText : item.source.button.tooltipText;
    const int id = item.CommandId();
    // Texts from the spec win; the string resource fills only what is empty, and is not loaded
    // when both are given.
    if ((title.IsEmpty() || text.IsEmpty()) && id != 0 && loadString) {
        const CString resource = loadString(static_cast<UINT>(id));
        if (!resource.IsEmpty()) {
            const int lineBreak = resource.Find(L'\n');
            // The string has the form prompt, line break, tip: "Save the file\nSave" gives the
            // text "Save the file" and the title "Save". Without a line break the whole string
            // serves as both.
            const CString prompt = lineBreak >= 0 ? resource.Left(lineBreak) : resource;
            const CString tip = lineBreak >= 0 ? resource.Mid(lineBreak + 1) : resource;
            if (title.IsEmpty()) title = tip;
            if (text.IsEmpty()) text = prompt;
        }
    }
    if (title.IsEmpty() && !toggle && !item.source.button.caption.IsEmpty()) title = item.source.button.caption;
    title.Remove(L'\r');
    // The title must be one line, so breaks become spaces, while the text keeps its own. Carriage
    // returns go first, so "\r\n" leaves a single space.
    title.Replace(L'\n', L' ');
    title.Trim();
    text.Remove(L'\r');
    text.Trim();
    item.tooltipTitle = title;
    item.tooltipText = text;
}
