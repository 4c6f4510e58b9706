// What a user does with thumbnails: opening the selected drawings, dragging
// them to another program, and selecting the thumbnail of a folder view item.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "main_window/file_drag.h"
#include "main_window/main_window.h"
#include "shell_support/environment.h"
#include "shell_support/win_helpers.h"

namespace drafthold {

namespace {

// The placement of the main window after a launch and before a drag: at the
// bottom of the z-order, in place, shown and not activated (flags 0x53), so
// that the application that opened the drawing, or the one to drop on, comes
// out above it.
constexpr UINT kToBottomFlags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

}  // namespace

void MainWindow::SendToBottom() { SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, kToBottomFlags); }

void MainWindow::LaunchSelected(int v) {
  // The bound is fixed at the start: a scan run while messages are processed
  // below may change the list under the loop.
  const int count = ListView_GetItemCount(views_[v].thumbs.List());
  for (int i = 0; i < count; ++i) {
    if (!alive_ || QuitRequested()) return;
    if ((ListView_GetItemState(views_[v].thumbs.List(), i, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
    const std::wstring key = ItemKey(v, i);
    if (key.empty()) continue;
    // Every view opens its drawings in view 1's folder; a failed launch is
    // passed over and the next selected drawing is still opened. A drawing
    // named like a device (COM1.dwg) goes by the path form that names no
    // device, as its plain path opens the device and nothing shows. Should
    // that form be refused too, the user is told why: nothing else would.
    const std::wstring_view name = FileNameOf(key);
    const bool deviceNamed = IsDeviceFileName(name);
    const HINSTANCE launched = CurrentEnvironment().LaunchFile(hwnd_, L"open", NonDeviceLaunchPath(key), L"",
                                                               views_[0].folderPath, SW_SHOWNORMAL);
    if (deviceNamed && reinterpret_cast<INT_PTR>(launched) <= 32) {
      CurrentEnvironment().ShowMessage(hwnd_, DeviceNameLaunchMessage(name), kAppTitle,
                                       MB_OK | MB_ICONEXCLAMATION);
      if (!alive_) return;
    }
    SendToBottom();
    ProcessPendingMessages();
  }
}

void MainWindow::BeginDrag(int v) {
  SendToBottom();
  ProcessPendingMessages();
  if (!alive_ || QuitRequested()) return;

  std::vector<std::wstring> paths;
  const int count = ListView_GetItemCount(views_[v].thumbs.List());
  for (int i = 0; i < count; ++i) {
    if ((ListView_GetItemState(views_[v].thumbs.List(), i, LVIS_SELECTED) & LVIS_SELECTED) == 0) continue;
    std::wstring key = ItemKey(v, i);
    if (!key.empty()) paths.push_back(std::move(key));
  }
  if (paths.empty()) return;

  ComPtr<IDataObject> data = CreateFileListDataObject(paths);
  ComPtr<IDropSource> source = CreateLeftButtonDropSource();
  HRESULT result = E_OUTOFMEMORY;
  if (data && source) {
    DWORD effect = DROPEFFECT_NONE;
    result = CurrentEnvironment().StartDrag(data.Get(), source.Get(), DROPEFFECT_COPY | DROPEFFECT_SCROLL,
                                            &effect);
  }
  if (FAILED(result)) CurrentEnvironment().ShowMessage(hwnd_, L"Unable to initiate drag.", kAppTitle, MB_OK);
}

void MainWindow::ShowDwgThumbnail(const std::wstring& item) {
  if (!alive_) return;
  const int t = ShownView();
  if (t < 0) return;
  View& view = views_[t];
  const std::wstring wanted = view.folderPath + item;
  const int count = ListView_GetItemCount(view.thumbs.List());
  for (int i = 0; i < count; ++i) {
    if (ItemKey(t, i) != wanted) continue;
    ListView_EnsureVisible(view.thumbs.List(), i, FALSE);
    ListView_SetItemState(view.thumbs.List(), i, LVIS_SELECTED, LVIS_SELECTED);
  }
}

}  // namespace drafthold
