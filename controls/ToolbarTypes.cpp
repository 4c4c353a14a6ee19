#include "controls/ToolbarTypes.h"

#include <algorithm>

ToolbarRuntimeItem MakeToolbarRuntimeItem(const ToolbarItemSpec& spec) {
    ToolbarRuntimeItem item;
    item.spec = spec;
    switch (spec.kind) {
    case ToolbarItemKind::Button:
        item.enabled = spec.button.enabled;
        item.checked = spec.button.checked;
        item.expanded = false;
        break;
    case ToolbarItemKind::GroupToggle:
        item.enabled = spec.toggle.enabled;
        item.checked = false;
        item.expanded = spec.toggle.expanded;
        break;
    default:
        item.enabled = true;
        item.checked = false;
        item.expanded = false;
        break;
    }
    return item;
}

ToolbarHiddenSets CollectHiddenToolbarItems(const std::vector<ToolbarRuntimeItem>& items) {
    ToolbarHiddenSets hidden;
    for (size_t i = 0; i < items.size(); ++i) {
        const ToolbarRuntimeItem& item = items[i];
        if (item.spec.kind != ToolbarItemKind::GroupToggle || item.expanded) continue;
        const ToolbarToggleSpec& toggle = item.spec.toggle;
        if (toggle.groupCommandIds.empty()) {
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
    const ToolbarItemSpec& spec = items[index].spec;
    switch (spec.kind) {
    case ToolbarItemKind::Separator: return true;
    case ToolbarItemKind::Label: return spec.labelShown;
    case ToolbarItemKind::GroupToggle: return spec.toggle.visible;
    case ToolbarItemKind::Button:
        return spec.button.visible &&
               !(spec.button.commandId != 0 && hidden.commandIds.count(static_cast<UINT>(spec.button.commandId)));
    }
    return false;
}

void LayoutToolbarItems(std::vector<ToolbarRuntimeItem>& items, const RECT& client, int dpi, int padding,
                        const ToolbarMeasurer& measure) {
    const auto S = [dpi](int value) { return ::MulDiv(value, dpi, 96); };
    const int clientHeight = client.bottom - client.top;
    const int h = std::max(S(16), std::max(S(16), clientHeight - S(2)) - S(8));
    const int y = client.top + (clientHeight - h) / 2;
    const int limit = client.right - S(8);
    const int gap = S(2);
    // The layout measures icons a little taller than they are drawn; 12 is a floor in pixels.
    const int iconHeight = h - S(6) > 12 ? h - S(6) : 12;
    const ToolbarHiddenSets hidden = CollectHiddenToolbarItems(items);

    int x = client.left + S(8);
    for (size_t i = 0; i < items.size(); ++i) {
        ToolbarRuntimeItem& item = items[i];
        item.rect = RECT{0, 0, 0, 0};
        if (!IsToolbarItemVisible(items, i, hidden)) continue;
        switch (item.spec.kind) {
        case ToolbarItemKind::Separator: {
            const int w = S(item.spec.separatorWidth);
            item.rect = RECT{x, y, x + w, y + h};
            if (w >= 1) x += w;
            break;
        }
        case ToolbarItemKind::Label: {
            int w = std::max(S(item.spec.labelMinWidth), S(12));
            if (!item.spec.labelText.IsEmpty()) w = std::max(w, measure.textWidth(item.spec.labelText) + S(12));
            if (x + w > limit) break;
            item.rect = RECT{x, y, x + w, y + h};
            x += w + gap;
            break;
        }
        case ToolbarItemKind::Button:
        case ToolbarItemKind::GroupToggle: {
            int w = S(28);
            const SIZE icon = measure.iconSize ? measure.iconSize(i, iconHeight) : SIZE{0, 0};
            if (icon.cx > 0 && icon.cy > 0) w = std::max(w, static_cast<int>(icon.cx) + 2 * S(padding));
            if (item.DisplayMode() == ToolbarDisplayMode::FixedWidth && item.FixedWidth() > 0)
                w = std::max(w, S(item.FixedWidth()));
            if (item.spec.kind == ToolbarItemKind::Button && item.DisplayMode() == ToolbarDisplayMode::IconAndCaption &&
                !item.spec.button.caption.IsEmpty())
                w += measure.textWidth(item.spec.button.caption) + S(6);
            if (item.spec.kind == ToolbarItemKind::GroupToggle) w += S(14);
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
        if (!item.IsClickable() || ::IsRectEmpty(&item.rect)) continue;
        if (::PtInRect(&item.rect, point)) return static_cast<int>(i);
    }
    return -1;
}

void ResolveToolbarTooltip(ToolbarRuntimeItem& item, const std::function<CString(UINT id)>& loadString) {
    if (!item.IsClickable()) return;
    const bool toggle = item.spec.kind == ToolbarItemKind::GroupToggle;
    CString title = toggle ? item.spec.toggle.tooltipTitle : item.spec.button.tooltipTitle;
    CString text = toggle ? item.spec.toggle.tooltipText : item.spec.button.tooltipText;
    const int id = item.CommandId();
    if ((title.IsEmpty() || text.IsEmpty()) && id != 0 && loadString) {
        const CString resource = loadString(static_cast<UINT>(id));
        if (!resource.IsEmpty()) {
            const int lineBreak = resource.Find(L'\n');
            const CString prompt = lineBreak >= 0 ? resource.Left(lineBreak) : resource;
            const CString tip = lineBreak >= 0 ? resource.Mid(lineBreak + 1) : resource;
            if (title.IsEmpty()) title = tip;
            if (text.IsEmpty()) text = prompt;
        }
    }
    if (title.IsEmpty() && !toggle && !item.spec.button.caption.IsEmpty()) title = item.spec.button.caption;
    title.Remove(L'\r');
    title.Replace(L'\n', L' ');
    title.Trim();
    text.Remove(L'\r');
    text.Trim();
    item.tooltipTitle = title;
    item.tooltipText = text;
}
