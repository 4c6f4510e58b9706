// Small calls on the windows of the shell folder view that the explorer pane
// and its hooks share: item states of its list view, its list mode, and the
// search for a thumbnail view window.
#pragma once

#include <windows.h>

namespace drafthold {

// Sets the state bits of one item of a list view; true when the list view
// accepted them.
bool SetListItemState(HWND listView, int item, UINT state, UINT mask);

// Gives one item the focus, and selects it too when `select` is true, or
// takes its selection away when it is false.
bool FocusListItem(HWND listView, int item, bool select);

// Puts a list view into one of its four list modes (0 icon, 1 report, 2 small
// icon, 3 list) through its style bits; false when it is in that mode
// already or the style cannot be written.
bool SetListViewMode(HWND listView, LONG_PTR mode);

// Whether a window below `hwnd`'s children holds a thumbnail view window
// ("ThumbnailVwExtWnd32"): searched depth first, child by child. A thumbnail
// window that is a direct child of `hwnd` itself does not count.
bool HasThumbnailView(HWND hwnd);

}  // namespace drafthold
