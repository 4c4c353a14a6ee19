// What the document tells its views: the UpdateHint of a notification and the DocLoadState
// of its latest background load. A header of their own, so that a view or painter that only
// reads these two does not include the whole document.
#pragma once

// What changed, for the views' OnUpdate.
enum class UpdateHint : int {
    All = 0,
    Snapshot = 1,
    Folder = 2,
    Selection = 3,
    ViewOptions = 4,
    LoadState = 5,
    Catalog = 6,
};

enum class DocLoadState : int {
    Idle = 0,
    LoadingCatalog = 1,
    LoadingSnapshot = 2,
    Ready = 3,
    Failed = 4,
};
