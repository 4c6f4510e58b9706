/*
 * Thin wrappers over Win32 calls on the shell folder view's windows: item states are set with
 * LVM_SETITEMSTATE, the list mode is switched by rewriting the type bits of the window style, and
 * thumbnail views are found by walking child windows. The functions share no state.
 */
#include "explorer_pane/list_view_calls.h"

#include <commctrl.h>

namespace drafthold {

bool SetListItemState(HWND listView, int item, UINT state, UINT mask) {
  LVITEMW change = {};
  change.state = state;
  change.stateMask = mask;
  return SendMessageW(listView, LVM_SETITEMSTATE, static_cast<WPARAM>(item),
                      reinterpret_cast<LPARAM>(&change)) != 0;
}

bool FocusListItem(HWND listView, int item, bool select) {
  // The mask always covers both bits, so a false `select` clears the selection while the focus is
  // set.
  return SetListItemState(listView, item, LVIS_FOCUSED | (select ? LVIS_SELECTED : 0u),
                          LVIS_FOCUSED | LVIS_SELECTED);
}

bool SetListViewMode(HWND listView, LONG_PTR mode) {
  const LONG_PTR style = GetWindowLongPtrW(listView, GWL_STYLE);
  if ((style & LVS_TYPEMASK) == mode) return false;
  SetLastError(0);
  // SetWindowLongPtr also returns 0 when the old style was 0, so the cleared last error tells
  // success from failure.
  const LONG_PTR previous = SetWindowLongPtrW(listView, GWL_STYLE, (style & ~LONG_PTR{LVS_TYPEMASK}) | mode);
  return previous != 0 || GetLastError() == 0;
}

bool HasThumbnailView(HWND hwnd) {
  // No window would make FindWindowEx search the top-level windows.
  if (hwnd == nullptr) return false;
  for (HWND child = FindWindowExW(hwnd, nullptr, nullptr, nullptr); child != nullptr;
       child = FindWindowExW(hwnd, child, nullptr, nullptr)) {
    // Only the child's direct children are checked here. The recursion below reaches deeper
    // windows.
    if (FindWindowExW(child, nullptr, L"ThumbnailVwExtWnd32", nullptr) != nullptr) return true;
    if (HasThumbnailView(child)) return true;
  }
  return false;
}

}  // namespace drafthold
