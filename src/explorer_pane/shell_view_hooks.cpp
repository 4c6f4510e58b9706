#include "explorer_pane/shell_view_hooks.h"

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "explorer_pane/explorer_view_control.h"
#include "explorer_pane/shell_menu.h"
#include "explorer_pane/shell_view_calls.h"
#include "shell_support/pure_helpers.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/subclass_registry.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

constexpr wchar_t kDocumentViewClass[] = L"Shell DocObject View";
constexpr wchar_t kListViewClass[] = L"SysListView32";

// The item of the last menu selection seen while a folder's context menu was
// armed. One for all panes: only one menu is open at a time.
std::int16_t g_lastMenuItemId = 0;

using PanePtr = std::shared_ptr<ExplorerViewControl>;

PanePtr PaneOf(HWND hwnd) { return GetSubclassOwnerAs<ExplorerViewControl>(hwnd); }

// Passes a message on to the procedure that the hook found on entry. A
// window that a handler destroyed meanwhile gets nothing more.
LRESULT PassOn(WNDPROC previous, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return 0;
  if (previous == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}

// The list view item under the pointer and its text. The pointer's position
// now, not the message's: a context menu from the keyboard has none.
bool ItemUnderPointer(HWND listView, int& item, std::wstring& text) {
  LVHITTESTINFO info = {};
  if (!GetCursorPos(&info.pt) || !ScreenToClient(listView, &info.pt)) return false;
  ListViewHitTest(listView, info);
  if ((info.flags & LVHT_ONITEM) == 0) return false;
  item = info.iItem;
  // Read with the wide message: a name outside the ANSI code page comes
  // back whole, so that its thumbnail and its folder are found.
  text = GetListItemText(listView, item, 0);
  return true;
}

// Asks the container to select the thumbnail of that name.
void ShowDwgThumbnail(const ExplorerViewControl& pane, const std::wstring& item) {
  if (!pane.Host().showDwgThumbnail) return;
  auto show = pane.Host().showDwgThumbnail;  // the container may replace it
  show(item);
}

void OnViewCreated(HWND embedding, HWND child) {
  PanePtr pane = PaneOf(embedding);
  if (!pane) return;
  if (FindWindowExW(embedding, nullptr, kDocumentViewClass, nullptr) == child) {
    // A web document, not a folder view: nothing of it is hooked.
    pane->SetDefViewWnd(nullptr);
  } else {
    pane->SetDefViewWnd(child);
    SubclassWindow(child, ShellViewProc, pane.get());
  }
  // Under Wine the folder view (SHELLDLL_DefView) has made its list view by
  // the time it tells its parent that it exists.
  HWND listView = FindWindowExW(child, nullptr, kListViewClass, nullptr);
  pane->SetListViewWnd(listView);
  if (listView == nullptr) return;
  // Icon mode, then details, then the pane's own: the view then lays itself
  // out anew in the mode it keeps.
  SetShellViewMode(child, ExplorerView::kViewIcon);
  SetShellViewMode(child, ExplorerView::kViewReport);
  SetShellViewMode(child, static_cast<std::uint32_t>(pane->StoredView()));
  if (IsWindow(listView)) SubclassWindow(listView, ListViewProc, pane.get());
}

// Runs a hook's own handling of a message, `handle`, which answers true when
// the message must not reach the window, and passes the message on
// otherwise. A destroyed window goes on to its own procedure first and then
// leaves the registry.
template <typename Handle>
LRESULT RunHook(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Handle handle) {
  const WNDPROC previous = PreviousWindowProc(hwnd);
  try {
    if (message == WM_DESTROY) return PassOnDestroyAndUnsubclass(hwnd, message, wParam, lParam);
    if (handle()) return 0;
  } catch (...) {
    // The message still reaches the window.
  }
  return PassOn(previous, hwnd, message, wParam, lParam);
}

void OnInitMenuPopup(HWND view, HMENU menu) {
  PanePtr pane = PaneOf(view);
  if (!pane) return;
  pane->SetStatusSimple(true);
  // Only a folder's menu is reworked; without the item to redirect the menu
  // keeps no default item and the folder is forgotten.
  if (!pane->GetPendingMenuItem().empty() && !RedirectMenuItem(menu, OpenItemText()))
    pane->SetPendingMenuItem(L"");
}

// True when the message is dealt with and must not reach the folder view.
bool OnMenuSelect(HWND view, WPARAM wParam, LPARAM lParam) {
  PanePtr pane = PaneOf(view);
  if (!pane) return false;
  const bool closed = HiWord(wParam) == -1 && lParam == 0;
  if (closed) pane->SetStatusSimple(false);
  if (pane->GetPendingMenuItem().empty()) return false;
  std::int16_t item = LoWord(wParam);
  if (closed) {
    // Either way the redirection has done its work: a later menu, or a
    // later close with nothing chosen, must not open this folder again.
    const std::wstring name = pane->GetPendingMenuItem();
    const bool chosen = g_lastMenuItemId == kRedirectedCommandId;
    pane->SetPendingMenuItem(L"");
    g_lastMenuItemId = 0;
    if (!chosen) return false;
    // The redirected item was chosen (or was the last one selected when the
    // menu went): the folder opens in the pane, once the shell's menu loop,
    // its menu and the folder view it belongs to are done with. Opening it
    // here would destroy that folder view under them.
    pane->PostOpenChildFolder(name);
    return true;
  }
  g_lastMenuItemId = item;
  return false;
}

// A click, double click or context menu on the list view; true when it must
// not reach the list view.
bool OnItemClick(HWND listView, UINT message) {
  PanePtr pane = PaneOf(listView);
  if (!pane) return false;
  if (message == WM_CONTEXTMENU && !pane->ContextMenu()) return true;
  // A single click acts in full only where the shell opens items with one.
  const bool full = message != WM_LBUTTONDOWN || IsSingleClickMode();
  int item = -1;
  std::wstring text;
  if (!ItemUnderPointer(listView, item, text)) return false;
  ShowDwgThumbnail(*pane, text);
  if (!IsWindow(listView)) return true;
  return full && FolderItemAction(*pane, listView, item, message);
}

// True when the key must not reach the list view.
bool OnKeyDown(HWND listView, WPARAM key) {
  PanePtr pane = PaneOf(listView);
  if (!pane) return false;
  if (key == VK_RETURN) return FolderItemAction(*pane, listView, GetFocusedListItem(listView), WM_KEYDOWN);
  if (key == VK_BACK) {
    // Up to the tree's parent folder; at the root nothing happens. The key
    // still goes on to the list view (if the navigation left it in place).
    if (FolderPtr selected = pane->FolderTree().SelectedFolder()) {
      if (FolderPtr parent = selected->Parent()) parent->SetSelected(true);
    }
  }
  return false;
}

void OnPointerMove(HWND listView) {
  if (!IsSingleClickMode()) return;
  PanePtr pane = PaneOf(listView);
  if (!pane) return;
  int item = -1;
  std::wstring text;
  if (ItemUnderPointer(listView, item, text)) ShowDwgThumbnail(*pane, text);
}

}  // namespace

LRESULT CALLBACK ShellEmbeddingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunHook(hwnd, message, wParam, lParam, [&] {
    if (message == WM_PARENTNOTIFY && LoWord(wParam) == WM_CREATE)
      OnViewCreated(hwnd, reinterpret_cast<HWND>(lParam));
    return false;
  });
}

LRESULT CALLBACK ShellViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunHook(hwnd, message, wParam, lParam, [&] {
    if (message == WM_INITMENUPOPUP) OnInitMenuPopup(hwnd, reinterpret_cast<HMENU>(wParam));
    return message == WM_MENUSELECT && OnMenuSelect(hwnd, wParam, lParam);
  });
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunHook(hwnd, message, wParam, lParam, [&] {
    switch (message) {
      case WM_CONTEXTMENU:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        return OnItemClick(hwnd, message);
      case WM_KEYDOWN:
        return OnKeyDown(hwnd, wParam);
      case WM_MOUSEMOVE:
        OnPointerMove(hwnd);
        return false;
      default:
        return false;
    }
  });
}

bool FolderItemAction(ExplorerViewControl& pane, HWND listView, int item, UINT message) {
  if (item < 0) return false;
  const std::wstring text = GetListItemText(listView, item, 0);
  if (text.empty()) return false;
  FolderPtr folder = pane.FolderTree().SelectedFolder();
  if (!folder) return false;
  ComPtr<IShellFolder> shellFolder = folder->ShellFolder();
  if (!shellFolder) return false;
  UniquePidl child = FindChildPidl(GetTopParentWindow(listView), shellFolder.Get(), text);
  if (!child) return false;
  SFGAOF attributes = SFGAO_FOLDER;
  PCUITEMID_CHILD items[] = {child.get()};
  // A failed query says nothing about the item: it counts as no folder.
  if (FAILED(shellFolder->GetAttributesOf(1, items, &attributes))) return false;
  child.reset();
  if ((attributes & SFGAO_FOLDER) == 0) return false;
  switch (message) {
    case WM_CONTEXTMENU:
      pane.SetPendingMenuItem(text);
      return false;
    case WM_KEYDOWN:
    case WM_LBUTTONDBLCLK:
      return SelectChildFolder(folder, text);
    default:
      return false;
  }
}

bool SelectChildFolder(const FolderPtr& folder, const std::wstring& name) {
  if (!folder) return false;
  folder->SetExpanded(true);
  for (FolderPtr child = folder->Child(); child; child = child->NextSibling()) {
    if (child->DisplayName() != name) continue;
    child->SetSelected(true);
    return true;
  }
  return false;
}

}  // namespace drafthold
