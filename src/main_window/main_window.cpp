#include "main_window/main_window.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlwapi.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "explorer_pane/explorer_view_factory.h"
#include "main_window/window_layout.h"
#include "drawing_reading/drawing_files.h"
#include "main_window/main_window_layout.h"
#include "resources/resource_ids.h"
#include "shell_support/environment.h"
#include "shell_support/win_helpers.h"
#include "shell_support/window_binding.h"

namespace drafthold {

using namespace layout;

namespace {

constexpr wchar_t kClassName[] = L"DraftholdMainWindow";

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return SameTextIgnoringCase(AddBackslash(a), AddBackslash(b));
}

// Opens the selected drawings of the list of view wParam. Posted by the
// list's click notifications, so that the launch, which processes pending
// messages, runs after the list view has finished handling the click. Wine's
// list view sends NM_CLICK before it ends its own button-up handling: a launch
// that processed messages from inside it let the rest of a double click (the
// double click and its button-up) reach the list while it still counted the
// button as down, and that button-up raised a second click.
constexpr UINT kLaunchMessage = WM_APP + 1;
// View 1's first navigation refreshes views 2 and 3, from the loop as well.
constexpr UINT kRefreshOthersMessage = WM_APP + 3;
// F5: the shown pane's refresh and its view's scan.
constexpr UINT kRefreshMessage = WM_APP + 4;

}  // namespace

MainWindow::MainWindow(MainWindowOptions options) : options_(std::move(options)) {
  if (!options_.paneFactory) options_.paneFactory = CreateExplorerView;
  if (!options_.pictures) options_.pictures = MakeDrawingPictureSource();
  if (options_.readerThreads > 0)
    readers_ = std::make_unique<ReaderPool>(options_.pictures, options_.cache, options_.readerThreads,
                                            options_.readerStopWait);
  if (options_.settings) remembered_ = options_.settings->Load();
}

MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (filtering_) RemoveMessageFilter(this);
  if (comInitialised_) CoUninitialize();
}

RECT MainWindow::Twips(int left, int top, int width, int height) const {
  const int x = TwipsToPixels(left, dpiX_), y = TwipsToPixels(top, dpiY_);
  return {x, y, x + TwipsToPixels(width, dpiX_), y + TwipsToPixels(height, dpiY_)};
}

bool MainWindow::Create() {
  if (hwnd_ != nullptr) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  appIcon_.reset(
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_DRAFTHOLD), IMAGE_ICON, 0, 0, 0)));
  static const bool registered =
      RegisterWindowClass(kClassName, WindowProcedure<MainWindow, &MainWindow::Handle>);
  (void)registered;
  {
    WindowDc screen(nullptr);
    dpiX_ = GetDeviceCaps(screen.get(), LOGPIXELSX);
    dpiY_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
  }

  // A window to live in: it grows, down to the size of the fixed layout.
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT frame = {0, 0, TwipsToPixels(kClientWidth, dpiX_), TwipsToPixels(kClientHeight, dpiY_)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  CreateWindowExW(0, kClassName, L"Corvane", style, 0, 0, width, height, nullptr, nullptr, instance, this);
  if (hwnd_ == nullptr) return false;
  if (appIcon_) {
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(appIcon_.get()));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(appIcon_.get()));
  }

  // Load.
  if (views_[0].pane->ShellVersion() >= 5.0f) {
    // The program entry has set up OLE already; this only balances itself.
    comInitialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  AddMessageFilter(this);
  filtering_ = true;
  firstNavigationPending_ = true;
  clock_ = AutoRefreshClock();
  ApplyRemembered();
  if (!remembered_.normal) {
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The default size at a high DPI, or a place remembered at a smaller
  // scaling, may reach past the screen's edges.
  FitToMonitor();
  ApplyClickMode();
  SetTimer(hwnd_, kMinuteTimer, 60000, nullptr);

  // The panes report to the view set from now on: first what they reported
  // while they were being made, then, once shown, their folder. View 1's
  // first report refreshes views 2 and 3 once, whichever way it comes. No
  // drawing is read here: the scans are posted, and run once the caller has
  // shown the window.
  viewsReady_ = true;
  ShowWindow(views_[0].pane->Window(), SW_SHOW);
  for (int v = 0; v < kViewCount && alive_; ++v) {
    if (std::optional<Report> early = std::exchange(views_[v].early, std::nullopt))
      OnNavigateComplete(v, early->displayName, early->path);
  }
  if (alive_ && remembered_.shownTab != 0) {
    TabCtrl_SetCurSel(tab_, remembered_.shownTab);
    OnTabChanged();
  }
  if (alive_) StartFolderChecks();
  return hwnd_ != nullptr;
}

void MainWindow::FitToMonitor() {
  MONITORINFO monitor = {sizeof monitor};
  RECT placed;
  if (!GetWindowRect(hwnd_, &placed) ||
      !GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
    return;
  const RECT& work = monitor.rcWork;
  const SIZE least = LeastWindowSize();
  const Box fitted = FitInside({placed.left, placed.top, placed.right, placed.bottom},
                               {work.left, work.top, work.right, work.bottom}, least.cx, least.cy);
  if (fitted == Box{placed.left, placed.top, placed.right, placed.bottom}) return;
  SetWindowPos(hwnd_, nullptr, fitted.left, fitted.top, fitted.Width(), fitted.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE MainWindow::LeastWindowSize() const {
  RECT frame = {0, 0, layout::MinClientWidth(dpiX_), layout::MinClientHeight(dpiY_)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void MainWindow::ApplyClickMode() {
  // In single-click mode pointing at a thumbnail selects it (hover
  // selection), as pointing at a file does in the shell then. Wine's
  // SHGetSettings reports single-click mode, so under Wine the lists select
  // on hover and a click opens the selection.
  const DWORD track = IsSingleClickMode() ? LVS_EX_TRACKSELECT : 0;
  for (View& view : views_) {
    if (HWND list = view.thumbs.List()) ListView_SetExtendedListViewStyleEx(list, LVS_EX_TRACKSELECT, track);
  }
}

LRESULT MainWindow::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      hwnd_ = hwnd;
      break;
    case WM_CREATE:
      alive_ = true;
      // Without all three panes there is no window.
      return CreateControls() ? 0 : -1;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) ApplyLayout();
      ApplyClickMode();
      SaveSoon();
      break;
    case WM_MOVE:
      SaveSoon();
      break;
    case WM_GETMINMAXINFO: {
      const SIZE least = LeastWindowSize();
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT && OnSplitCursor())
        return TRUE;
      break;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (OnSplitMouse(message, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) return 0;
      break;
    case WM_CAPTURECHANGED:
      splitDragging_ = false;
      break;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd_, &client);
      art::PaintMainBackground(reinterpret_cast<HDC>(wParam), client, TwipsToPixels(kTabTop, dpiY_));
      return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      auto dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, art::kWindowGrey);
      SetTextColor(dc, RGB(0x20, 0x20, 0x20));
      return reinterpret_cast<LRESULT>(background_.get());
    }
    case WM_DRAWITEM: {
      auto item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->hwndItem != refreshButton_ && item->hwndItem != helpButton_) break;
      const art::ButtonLook look = item->hwndItem == helpButton_ ? art::ButtonLook::kHelp : RefreshLook();
      RECT header = item->rcItem;
      // The button's corners show the header band behind it.
      MapWindowPoints(item->hwndItem, hwnd_, reinterpret_cast<POINT*>(&header), 2);
      RECT client;
      GetClientRect(hwnd_, &client);
      const int saved = SaveDC(item->hDC);
      SetViewportOrgEx(item->hDC, -header.left, -header.top, nullptr);
      IntersectClipRect(item->hDC, header.left, header.top, header.right, header.bottom);
      art::PaintMainBackground(item->hDC, client, TwipsToPixels(kTabTop, dpiY_));
      RestoreDC(item->hDC, saved);
      art::PaintPictureButton(item->hDC, item->rcItem, look, (item->itemState & ODS_SELECTED) != 0,
                              (item->itemState & ODS_FOCUS) != 0);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      // The thumbnail list's own menu, on its background or on a thumbnail.
      if (const int view = ViewOfList(reinterpret_cast<HWND>(wParam)); view >= 0) {
        POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (lParam == -1) {
          // From the keyboard: at the list's top left corner.
          at = {0, 0};
          ClientToScreen(views_[view].thumbs.List(), &at);
        }
        ShowListMenu(view, at);
        return 0;
      }
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case kLaunchMessage:
      if (wParam < kViewCount) LaunchSelected(static_cast<int>(wParam));
      return 0;
    case kScanMessage:
      if (wParam < kViewCount) OnPostedScan(static_cast<int>(wParam));
      return 0;
    case kRefreshOthersMessage:
      RefreshOtherViews();
      return 0;
    case kRefreshMessage:
      OnPostedRefresh();
      return 0;
    case WM_COPYDATA:
      return lParam != 0 ? OnCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)) : FALSE;
    case kStartMessage:
      OnStartAnswers();
      return 0;
    case kWatchStartedMessage:
      OnWatchesStarted();
      return 0;
    case kWatchMessage:
      OnFolderChanged(wParam);
      return 0;
    case kPreviewMessage:
      OnPreviewAnswers();
      return 0;
    case WM_TIMER:
      if (wParam == kMinuteTimer) {
        OnTimer();
        return 0;
      }
      if (wParam == kSaveTimer) {
        SaveSettings();
        return 0;
      }
      if (wParam == kPatienceTimer) {
        OnPatienceEnded();
        return 0;
      }
      if (wParam == kRetryTimer) {
        OnRetryTimer();
        return 0;
      }
      break;
    case WM_DESTROY:
      // While the panes and boxes are still there to be read.
      SaveSettings();
      startAnswers_->Close();
      previewAnswers_->Close();
      StopWatches();
      alive_ = false;
      KillTimer(hwnd_, kMinuteTimer);
      KillTimer(hwnd_, kPatienceTimer);
      KillTimer(hwnd_, kRetryTimer);
      if (filtering_) {
        RemoveMessageFilter(this);
        filtering_ = false;
      }
      if (HWND about = about_.Window()) DestroyWindow(about);
      preview_.Close();
      break;
    case WM_NCDESTROY: {
      hwnd_ = nullptr;
      tab_ = progressFrame_ = progressBar_ = progressText_ = refreshButton_ = helpButton_ = nullptr;
      for (View& view : views_) view.thumbs.Detach();
      const LRESULT result = DefWindowProcW(hwnd, WM_NCDESTROY, wParam, lParam);
      if (options_.onDestroyed) options_.onDestroyed();
      return result;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool MainWindow::PreTranslate(MSG& message) {
  // The window sees key presses before its controls do. F5 and Esc act on
  // the shown tab's pane; the key still goes on to the control that has the
  // focus.
  if (hwnd_ == nullptr || (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))) return false;
  if (message.message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(message.wParam) & MK_CONTROL) != 0) {
    // Ctrl + wheel over a thumbnail list sizes its thumbnails, a step per
    // notch; the wheel goes to the focused window, so the list under the
    // pointer counts first.
    const POINT at = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
    int v = ViewOfList(WindowFromPoint(at));
    if (v < 0) v = ViewOfList(message.hwnd);
    if (v < 0) return false;
    wheelDelta_ += GET_WHEEL_DELTA_WPARAM(message.wParam);
    const int notches = wheelDelta_ / WHEEL_DELTA;
    wheelDelta_ -= notches * WHEEL_DELTA;
    if (notches != 0) SetThumbnailStep(v, views_[v].thumbs.ThumbnailStep() + notches);
    return true;
  }
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  if (const int v = ViewOfList(message.hwnd); v >= 0 && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    const WPARAM key = message.wParam;
    const int change = key == VK_OEM_PLUS || key == VK_ADD         ? 1
                       : key == VK_OEM_MINUS || key == VK_SUBTRACT ? -1
                                                                   : 0;
    if (change != 0) {
      SetThumbnailStep(v, views_[v].thumbs.ThumbnailStep() + change);
      return true;
    }
  }
  if (message.wParam == VK_F5) {
    RequestRefresh();
  } else if (message.wParam == VK_ESCAPE) {
    const int shown = ShownView();
    if (shown < 0) return false;
    // In the name filter, Esc clears it; the key goes no further.
    if (message.hwnd == views_[shown].thumbs.FilterBox() && GetWindowTextLengthW(message.hwnd) > 0) {
      SetWindowTextW(message.hwnd, L"");
      return true;
    }
    views_[shown].pane->CancelSplit();
  }
  return false;
}

int MainWindow::ShownView() const {
  const int t = tab_ != nullptr ? TabCtrl_GetCurSel(tab_) : -1;
  return t >= 0 && t < kViewCount ? t : -1;
}

void MainWindow::RequestRefresh() {
  // A held F5 repeats many times a second: while a refresh is queued or
  // running, presses only ask for one more after it.
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  if (!refreshPosted_ && alive_) refreshPosted_ = PostMessageW(hwnd_, kRefreshMessage, 0, 0) != FALSE;
}

void MainWindow::OnPostedRefresh() {
  refreshPosted_ = false;
  const int shown = ShownView();
  if (!alive_ || QuitRequested() || shown < 0) return;
  // Keeps the pane in memory should the refresh's message processing end
  // the window.
  const std::shared_ptr<ExplorerView> pane = views_[shown].pane;
  refreshing_ = true;
  pane->Refresh();
  refreshing_ = false;
  if (!alive_ || QuitRequested()) return;
  // The pane navigates only when it is not already where it was, so the
  // shown folder's new drawings come from a scan of its own; a held F5 must
  // not keep restarting it.
  RescanAfterRunning(shown);
  if (std::exchange(refreshAgain_, false)) RequestRefresh();
}

void MainWindow::OnNavigateComplete(int v, const std::wstring& displayName, const std::wstring& path) {
  if (!alive_) return;
  View& view = views_[v];
  // The pane may replace its icons on its next navigation: the window keeps
  // copies of its own.
  UniqueIcon small(view.pane->SmallIcon() ? CopyIcon(view.pane->SmallIcon()) : nullptr);
  UniqueIcon large(view.pane->LargeIcon() ? CopyIcon(view.pane->LargeIcon()) : nullptr);
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.get()));
  smallIcon_ = std::move(small);
  largeIcon_ = std::move(large);

  // The window's caption names the shown tab's folder: a view that is not
  // shown keeps its caption for when it is. The start navigates every view,
  // in no fixed order.
  view.caption = displayName;
  if (v == ShownView()) SetWindowTextW(hwnd_, displayName.c_str());
  view.folderPath = AddBackslash(path == L"Desktop" ? LastNavigatedUrl() : path);
  // A notice of the start stays until the view goes elsewhere than where
  // the start sent it; navigations that come before it reaches there (the
  // pane's own first one, its refreshes) leave it. A report of another
  // folder than the last is the user's choice, which ends the start's claim
  // on the view: the folder it was sent to, or the one it waits for.
  const std::wstring location = view.pane->Location();
  const bool moved = !view.reported.empty() && !SameFolder(location, view.reported);
  view.reported = location;
  if (!view.restoring.empty()) {
    if (SameFolder(location, view.restoring)) {
      view.restoring.clear();
    } else if (moved) {
      view.restoring.clear();
      view.notice.clear();
    }
  } else if (!view.waitingFor.empty()) {
    if (moved) {
      view.waitingFor.clear();
      view.notice.clear();
    }
  } else {
    view.notice.clear();
  }
  PostScan(v);
  SaveSoon();

  if (v == 0 && firstNavigationPending_) {
    firstNavigationPending_ = false;
    // Views 2 and 3 take view 1's name until they report their own.
    for (int other = 1; other < kViewCount; ++other) {
      if (views_[other].caption.empty()) views_[other].caption = displayName;
    }
    PostMessageW(hwnd_, kRefreshOthersMessage, 0, 0);
  }
}

void MainWindow::RefreshOtherViews() {
  for (int v = 1; v < kViewCount && alive_ && !QuitRequested(); ++v) {
    // A view on its way to its start folder reports from there. Refreshed
    // meanwhile, a pane goes back to the folder its tree still shows, and the
    // start folder was lost; one whose answer brings no folder is refreshed
    // then.
    View& view = views_[v];
    if (view.checking || !view.restoring.empty()) {
      view.refreshOwed = true;
      continue;
    }
    const std::shared_ptr<ExplorerView> pane = view.pane;
    pane->Refresh();
  }
}

void MainWindow::OnTabChanged() {
  const int t = ShownView();
  if (t < 0) return;
  SetWindowTextW(hwnd_, views_[t].caption.c_str());
  for (int v = 0; v < kViewCount; ++v) {
    const int show = v == t ? SW_SHOW : SW_HIDE;
    View& view = views_[v];
    ShowWindow(view.thumbs.Status(), show);
    for (HWND box : view.thumbs.KindBoxes()) ShowWindow(box, show);
    ShowWindow(view.thumbs.FilterBox(), show);
    ShowWindow(view.thumbs.List(), show);
  }
  // Panes last, so that the one shown may report its folder to a window
  // whose page is already in place.
  for (int v = 0; v < kViewCount; ++v) ShowWindow(views_[v].pane->Window(), v == t ? SW_SHOW : SW_HIDE);
  SaveSoon();
}

void MainWindow::OnCommand(int id, int code) {
  if (id >= kNameFilterId && id < kNameFilterId + kViewCount) {
    if (code == EN_CHANGE) {
      OnNameFilterChanged(id - kNameFilterId);
      SaveSoon();
    }
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == kRefreshId) {
    ToggleAutoRefresh();
  } else if (id == kHelpId) {
    about_.Show(hwnd_, appIcon_.get(), options_.cache);
  } else if (id >= kFilterId && id < kFilterId + kViewCount * 3) {
    LoadDwgThumbnails((id - kFilterId) / 3);
    SaveSoon();
  }
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom == tab_) {
    if (header.code == TCN_SELCHANGE) OnTabChanged();
    return 0;
  }
  const int view = ViewOfList(header.hwndFrom);
  if (view < 0) return 0;
  // A double click arrives as a click followed by a double click. In
  // single-click mode the click has opened the drawings already, so the
  // double click opens nothing more; in double-click mode a click only
  // selects.
  switch (header.code) {
    case NM_CLICK:
    case NM_DBLCLK:
      if (IsSingleClickMode() == (header.code == NM_CLICK))
        PostMessageW(hwnd_, kLaunchMessage, static_cast<WPARAM>(view), 0);
      break;
    case LVN_BEGINDRAG:
      BeginDrag(view);
      break;
    case LVN_KEYDOWN:
      if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_SPACE)
        ShowLargePreview(view, views_[view].thumbs.ChosenItem());
      break;
    case LVN_GETDISPINFOW:
      views_[view].thumbs.DisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(&header)));
      break;
    case LVN_GETINFOTIPW:
      views_[view].thumbs.InfoTip(*reinterpret_cast<NMLVGETINFOTIPW*>(const_cast<NMHDR*>(&header)));
      break;
  }
  return 0;
}

void MainWindow::OnTimer() {
  if (clock_.Tick()) RescanAllViews();
}

void MainWindow::ToggleAutoRefresh() {
  const bool on = clock_.Toggle();
  InvalidateRect(refreshButton_, nullptr, FALSE);
  SaveSoon();
  if (on) RescanAllViews();
}

void MainWindow::RescanAllViews() {
  for (int v = 0; v < kViewCount && alive_ && !QuitRequested(); ++v) LoadDwgThumbnails(v);
}

int MainWindow::ViewOfList(HWND list) const {
  for (int v = 0; v < kViewCount; ++v) {
    if (list != nullptr && views_[v].thumbs.List() == list) return v;
  }
  return -1;
}

std::wstring MainWindow::ItemKey(int v, int index) const { return views_.at(v).thumbs.ItemKey(index); }

void MainWindow::SetProgressWidth(double twips) {
  progressTwips_ = twips;
  if (!alive_) return;
  const RECT bar = Twips(kBarLeft, kBarTop, 0, kBarHeight);
  SetWindowPos(progressBar_, nullptr, bar.left, bar.top, TwipsToPixels(twips, dpiX_), bar.bottom - bar.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Paint the bar now: between two files the scan may not reach the queue.
  UpdateWindow(progressFrame_);
}
}  // namespace drafthold
