// The toolbar's item records as a client describes them, what the toolbar keeps per item,
// and the pure layout and hit test over those records (no window needed, so they are
// tested as tables).
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <vector>

#include "framework/FwString.h"

enum class ToolbarItemKind : int {
    Button = 0,       // icon button that sends its command id
    Separator = 1,    // a gap with a vertical divider
    GroupToggle = 2,  // a button with a chevron that collapses or expands a group of items
    Label = 3,        // text
};

enum class ToolbarDisplayMode : int {
    IconOnly = 0,
    FixedWidth = 1,      // at least the fixed width
    IconAndCaption = 2,  // caption right of the icon when the caption is not empty
};

enum class ToolbarImageSource : int {
    Resource = 0,  // embedded resource by name or number
    File = 1,      // PNG file in the toolbar's icon folder
};

struct ToolbarButtonSpec {
    int commandId = 0;  // 0 sends nothing
    CString iconName;   // ".png" is added to a file name without a dot
    ToolbarImageSource imageSource = ToolbarImageSource::File;
    CString tooltipTitle;  // empty: from the command's string resource
    CString tooltipText;
    CString caption;
    bool visible = true;
    bool enabled = true;   // the state while the command has no id
    bool checked = false;  // replaced by the command state at the first update
    ToolbarDisplayMode displayMode = ToolbarDisplayMode::IconOnly;
    int fixedWidth = 0;  // 96-DPI pixels, FixedWidth mode
};

struct ToolbarToggleSpec {
    int commandId = 0;
    CString iconName;
    ToolbarImageSource imageSource = ToolbarImageSource::File;
    CString tooltipTitle;
    CString tooltipText;
    bool visible = true;
    bool enabled = true;
    ToolbarDisplayMode displayMode = ToolbarDisplayMode::IconOnly;
    int fixedWidth = 0;
    int groupCount = 0;                 // items after the toggle that a collapsed toggle hides
    std::vector<UINT> groupCommandIds;  // when not empty: the buttons with these ids are hidden instead
    bool expanded = true;
};

struct ToolbarItemSpec {
    ToolbarItemKind kind = ToolbarItemKind::Button;
    ToolbarButtonSpec button;
    int separatorWidth = 8;  // 96-DPI pixels
    ToolbarToggleSpec toggle;
    CString labelText;
    bool labelShown = true;
    int labelMinWidth = 0;  // 96-DPI pixels
};

struct ToolbarRuntimeItem {
    ToolbarItemSpec source;
    RECT rect = {0, 0, 0, 0};  // client coordinates; empty when the item is not shown
    bool enabled = true;
    bool checked = false;
    bool expanded = false;
    CString tooltipTitle;
    CString tooltipText;

    bool IsClickable() const { return source.kind == ToolbarItemKind::Button || source.kind == ToolbarItemKind::GroupToggle; }
    int CommandId() const { return source.kind == ToolbarItemKind::GroupToggle ? source.toggle.commandId : source.button.commandId; }
    const CString& IconName() const { return source.kind == ToolbarItemKind::GroupToggle ? source.toggle.iconName : source.button.iconName; }
    ToolbarImageSource ImageSource() const {
        return source.kind == ToolbarItemKind::GroupToggle ? source.toggle.imageSource : source.button.imageSource;
    }
    ToolbarDisplayMode DisplayMode() const {
        return source.kind == ToolbarItemKind::GroupToggle ? source.toggle.displayMode : source.button.displayMode;
    }
    int FixedWidth() const { return source.kind == ToolbarItemKind::GroupToggle ? source.toggle.fixedWidth : source.button.fixedWidth; }
};

// The runtime record of an item as SetItems makes it (rectangle empty, tooltips unresolved).
ToolbarRuntimeItem MakeToolbarRuntimeItem(const ToolbarItemSpec& source);

// What the layout measures, given by the window (or by a test).
struct ToolbarMeasurer {
    // Width of a text in the toolbar font.
    std::function<int(const CString& text)> textWidth;
    // Size of item's icon scaled to a pixel height; {0, 0} when it has none.
    std::function<SIZE(size_t index, int height)> iconSize;
};

// Item indexes and command ids that collapsed group toggles hide.
struct ToolbarHiddenSets {
    std::set<size_t> indexes;
    std::set<UINT> commandIds;
};
ToolbarHiddenSets CollectHiddenToolbarItems(const std::vector<ToolbarRuntimeItem>& items);
bool IsToolbarItemVisible(const std::vector<ToolbarRuntimeItem>& items, size_t index, const ToolbarHiddenSets& hidden);

// Sets every item's rectangle for a client rectangle at a DPI; padding in 96-DPI pixels.
void LayoutToolbarItems(std::vector<ToolbarRuntimeItem>& items, const RECT& client, int dpi, int padding,
                        const ToolbarMeasurer& measure);

// Index of the first button or group toggle shown under the point; -1 when none.
int HitTestToolbarItems(const std::vector<ToolbarRuntimeItem>& items, POINT point);

// The tooltip of an item: its own texts, gaps filled from the command's string resource
// ("prompt\ntip": the tip becomes the title, the prompt the text), then from the caption.
void ResolveToolbarTooltip(ToolbarRuntimeItem& item, const std::function<CString(UINT id)>& loadString);
