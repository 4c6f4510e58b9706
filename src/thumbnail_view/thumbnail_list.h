// What a fill and the name filter both do to a view's thumbnail list.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <climits>
#include <string>

namespace drafthold {

// Only a shown list's redrawing is held off: turning it back on would mark
// the list of a hidden tab visible. No message may be processed meanwhile.
inline bool IsShown(HWND list) { return (GetWindowLongPtrW(list, GWL_STYLE) & WS_VISIBLE) != 0; }

// Adds an item at `at` (the end by default); `badge` is its state image (0
// for none). Its label is asked for when it is shown (LVN_GETDISPINFO), so
// that a label that changes (a drawing's number, when one comes before it)
// costs the list nothing.
inline void InsertListItem(HWND list, int image, LPARAM key, UINT state, int badge, int at = INT_MAX) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
  item.iItem = at;
  item.pszText = LPSTR_TEXTCALLBACKW;
  item.iImage = image;
  item.lParam = key;
  item.state = state | INDEXTOSTATEIMAGEMASK(static_cast<UINT>(badge));
  item.stateMask = state | LVIS_STATEIMAGEMASK;
  ListView_InsertItem(list, &item);
}

}  // namespace drafthold
