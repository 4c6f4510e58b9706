// The main window's controls: made and placed in twips at the screen's DPI,
// and the small subclasses of its own controls (the tabs, the status labels
// and the name filter boxes).
#include <windows.h>
#include <commctrl.h>
#include <windowsx.h>

#include <string>

#include "explorer_pane/explorer_view_factory.h"
#include "main_window/main_window.h"
#include "main_window/main_window_layout.h"
#include "main_window/window_layout.h"
#include "shell_support/win_helpers.h"
#include "shell_support/window_binding.h"

namespace drafthold {

using namespace layout;

namespace {

constexpr wchar_t kSolidClassName[] = L"DraftholdSolid";

HMENU ControlId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// A window that is one solid colour, given as its user data: the progress
// track and its red bar.
LRESULT CALLBACK SolidProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT client;
    GetClientRect(hwnd, &client);
    auto dc = reinterpret_cast<HDC>(wParam);
    SetBkColor(dc, static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
    return 1;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateSolid(HWND parent, int id, COLORREF color, DWORD style, DWORD exStyle, const RECT& r) {
  HWND hwnd =
      CreateWindowExW(exStyle, kSolidClassName, L"", WS_CHILD | style, r.left, r.top, r.right - r.left,
                      r.bottom - r.top, parent, ControlId(id), GetModuleHandleW(nullptr), nullptr);
  if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(color));
  return hwnd;
}

bool RegisterClasses() {
  static const bool registered = RegisterWindowClass(kSolidClassName, SolidProc, nullptr, nullptr);
  return registered;
}

}  // namespace

bool MainWindow::CreateControls() {
  RegisterClasses();
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  NONCLIENTMETRICSW metrics = {sizeof metrics};
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
  background_.reset(CreateSolidBrush(art::kWindowGrey));
  auto setFont = [this](HWND control) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  };

  RECT r = Twips(kTabLeft, kTabTop, kTabWidth, kTabHeight);
  tab_ =
      CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, r.left,
                      r.top, r.right - r.left, r.bottom - r.top, hwnd_, ControlId(kTabId), instance, nullptr);
  setFont(tab_);
  SetWindowSubclass(tab_, TabProc, kTabSubclassId, reinterpret_cast<DWORD_PTR>(this));
  for (int v = 0; v < kViewCount; ++v) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(kTabCaptions[v]);
    TabCtrl_InsertItem(tab_, v, &item);
  }

  for (int v = 0; v < kViewCount; ++v) {
    View& view = views_[v];
    const settings::ViewSettings& remembered = remembered_.views[v];
    ExplorerViewSettings settings;
    settings.splitPercent = static_cast<std::uint8_t>(remembered.splitPercent);
    settings.view = ExplorerView::kViewList;
    view.paneShare = remembered.paneShare;
    view.thumbs.SetThumbnailStep(
        std::clamp(remembered.thumbnailStep, kSmallestThumbnailStep, kLargestThumbnailStep));
    const bool current = v == 0;
    // A pane navigates while it is made: its handler is in place from the
    // start, and holds back what comes before the whole view set exists.
    ExplorerViewHost host;
    host.navigateComplete = [this, v](const std::wstring& displayName, const std::wstring& path) {
      // The pane raises this from inside its own handling: nothing may escape.
      try {
        if (!viewsReady_) {
          views_[v].early = Report{displayName, path};
          return;
        }
        // Newer than anything kept from before: the kept one is not replayed.
        views_[v].early.reset();
        OnNavigateComplete(v, displayName, path);
      } catch (...) {
      }
    };
    host.showDwgThumbnail = [this](const std::wstring& item) { ShowDwgThumbnail(item); };
    view.pane = options_.paneFactory(hwnd_, settings, std::move(host));
    if (!view.pane) return false;
    r = Twips(kTabLeft + kPaneLeft, kTabTop + kPaneTop, kPaneWidth, kPaneHeight);
    SetWindowPos(view.pane->Window(), HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOACTIVATE);

    r = Twips(kTabLeft + kListLeft, kTabTop + kListTop, kListWidth, kListHeight);
    // The selection shows without the focus: pointing at a drawing in the
    // pane's folder view selects its thumbnail while the focus stays there.
    ThumbnailView::Controls controls;
    controls.list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                                    WS_CHILD | WS_TABSTOP | LVS_ICON | LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE |
                                        LVS_SHOWSELALWAYS | (current ? WS_VISIBLE : 0),
                                    r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_,
                                    ControlId(kListId + v), instance, nullptr);
    setFont(controls.list);
    ListView_SetExtendedListViewStyleEx(controls.list, LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP,
                                        LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
    view.thumbs.Attach(controls);
    ApplyThumbnailSpacing(v);
    if (!badges_) badges_ = art::CreateLockBadges(GetSystemMetrics(SM_CXSMICON));
    ListView_SetImageList(controls.list, badges_.get(), LVSIL_STATE);

    r = Twips(kStatusLeft, kStatusTop, kStatusWidth, kStatusHeight);
    controls.status = CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | (current ? WS_VISIBLE : 0),
        r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_, ControlId(kStatusId + v), instance,
        nullptr);
    setFont(controls.status);
    SetWindowSubclass(controls.status, StatusProc, kStatusSubclassId, reinterpret_cast<DWORD_PTR>(this));
    for (int k = 0; k < 3; ++k) {
      r = Twips(kFrameLeft + kFilters[k].left, kFrameTop, kFilters[k].width, kFilterHeight);
      HWND box = CreateWindowExW(0, L"BUTTON", kFilters[k].caption,
                                 WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | (current ? WS_VISIBLE : 0), r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, hwnd_,
                                 ControlId(kFilterId + v * 3 + k), instance, nullptr);
      setFont(box);
      // As remembered; new, only "*.dwg" is ticked.
      SendMessageW(box, BM_SETCHECK, remembered.filters[k] ? BST_CHECKED : BST_UNCHECKED, 0);
      controls.kindBoxes[k] = box;
    }
    r = Twips(kNameFilterLeft, kNameFilterTop, kNameFilterWidth, kNameFilterHeight);
    controls.filterBox = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                         WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | (current ? WS_VISIBLE : 0),
                                         r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_,
                                         ControlId(kNameFilterId + v), instance, nullptr);
    setFont(controls.filterBox);
    // The cue text is drawn by our own subclass: Wine's edit control frees a
    // cue banner's text from another heap than it took it from, which the
    // heap checking reports at every window's end.
    SetWindowSubclass(controls.filterBox, FilterBoxProc, kFilterBoxSubclassId, 0);
    // Taken as the view's filter before the box tells of its change, so that
    // the change lists nothing anew.
    view.thumbs.Attach(controls);
    view.thumbs.SetFilter(remembered.nameFilter);
    SetWindowTextW(controls.filterBox, remembered.nameFilter.c_str());
  }
  // The tab control lies under the controls of its pages.
  SetWindowPos(tab_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  r = Twips(kRefreshLeft, kButtonTop, kButtonWidth, kButtonHeight);
  refreshButton_ =
      CreateWindowExW(0, L"BUTTON", L"REFRESH", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, hwnd_, ControlId(kRefreshId), instance, nullptr);
  r = Twips(kHelpLeft, kButtonTop, kButtonWidth, kButtonHeight);
  helpButton_ =
      CreateWindowExW(0, L"BUTTON", L"HELP", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, r.left, r.top,
                      r.right - r.left, r.bottom - r.top, hwnd_, ControlId(kHelpId), instance, nullptr);

  r = Twips(kProgressLeft, kProgressTop, kProgressWidth, kProgressHeight);
  // A status label that needs more room reaches over the frame: the frame
  // stays under it.
  progressFrame_ = CreateSolid(hwnd_, kProgressFrameId, art::kWindowGrey,
                               WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, r);
  const RECT bar = Twips(kBarLeft, kBarTop, 0, kBarHeight);
  progressBar_ = CreateSolid(progressFrame_, kProgressBarId, RGB(0xFF, 0, 0), 0, 0, bar);
  // The frame's percentage text is never updated; a "0%" beside a moving bar
  // would only contradict it, so it stays hidden.
  progressText_ = CreateWindowExW(0, L"STATIC", L"0%", WS_CHILD | SS_RIGHT, 0, 0, r.right - r.left,
                                  r.bottom - r.top, progressFrame_, nullptr, instance, nullptr);
  setFont(progressText_);
  ApplyLayout();
  return true;
}

art::ThumbnailSize MainWindow::ThumbnailSizeOf(int v) const {
  const ThumbnailPixels pixels = ThumbnailPixelsAt(views_.at(v).thumbs.ThumbnailStep(), dpiY_);
  return {pixels.width, pixels.height};
}

HBITMAP MainWindow::Placeholder(art::ThumbnailSize size) {
  for (const auto& [made, bitmap] : placeholders_) {
    if (made == size) return bitmap.get();
  }
  UniqueBitmap fitted;
  if (UniqueBitmap picture = art::CreatePlaceholder(size))
    fitted = art::FitIntoThumbnail(picture.get(), art::PlaceholderSize(size), size);
  placeholders_.emplace_back(size, std::move(fitted));
  return placeholders_.back().second.get();
}

void MainWindow::ApplyThumbnailSpacing(int v) {
  const art::ThumbnailSize size = ThumbnailSizeOf(v);
  // Room for two lines of label under each picture, at the window's DPI.
  ListView_SetIconSpacing(views_[v].thumbs.List(), size.width + MulDiv(22, dpiX_, 96),
                          size.height + MulDiv(46, dpiY_, 96));
}

void MainWindow::SetThumbnailStep(int v, int step) {
  if (v < 0 || v >= kViewCount) return;
  step = std::clamp(step, kSmallestThumbnailStep, kLargestThumbnailStep);
  if (step == views_[v].thumbs.ThumbnailStep()) return;
  views_[v].thumbs.SetThumbnailStep(step);
  ApplyThumbnailSpacing(v);
  PostScan(v);
  SaveSoon();
}

void MainWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi <= 0 || !alive_) return;
  const int was = dpiY_;
  dpiX_ = dpiY_ = dpi;
  // The message font, scaled from the DPI it was made at.
  LOGFONTW look = {};
  if (GetObjectW(font_.get(), sizeof look, &look) == sizeof look) {
    look.lfHeight = MulDiv(look.lfHeight, dpi, was);
    UniqueFont font(CreateFontIndirectW(&look));
    if (font) {
      for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)) == font_.get())
          SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
      }
      if (progressText_ != nullptr)
        SendMessageW(progressText_, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
      font_ = std::move(font);
    }
  }
  // The panes size their own pixels for the new DPI before the window's new
  // size reaches them. They hear of it only from here: the system's word to
  // child windows (WM_DPICHANGED_AFTERPARENT) comes with a change of its own
  // making, after this handler, and Wine, which changes no DPI while it runs,
  // sends none.
  for (View& view : views_) {
    if (view.pane) view.pane->SetDpi(dpi);
  }
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // The suggested size is the old one scaled, which may not fit the screen.
  FitToMonitor();
  ApplyLayout();
  for (int v = 0; v < kViewCount; ++v) {
    ApplyThumbnailSpacing(v);
    if (!views_[v].thumbs.ListedFolder().empty()) PostScan(v);
  }
}

void MainWindow::ApplyLayout() {
  if (hwnd_ == nullptr || tab_ == nullptr) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  const auto move = [](HWND control, const layout::Box& box) {
    if (control != nullptr)
      SetWindowPos(control, nullptr, box.left, box.top, box.Width(), box.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (int v = 0; v < kViewCount; ++v) {
    View& view = views_[v];
    const layout::WindowPlaces places = PlacesOf(v);
    if (v == 0) {
      move(tab_, places[layout::Place::kTab]);
      move(refreshButton_, places[layout::Place::kRefresh]);
      move(helpButton_, places[layout::Place::kHelp]);
      move(progressFrame_, places[layout::Place::kProgress]);
    }
    if (view.pane) move(view.pane->Window(), places[layout::Place::kPane]);
    move(view.thumbs.List(), places[layout::Place::kList]);
    move(view.thumbs.FilterBox(), places[layout::Place::kNameFilter]);
    for (int k = 0; k < 3; ++k)
      move(view.thumbs.KindBoxes()[k],
           places[static_cast<layout::Place>(static_cast<int>(layout::Place::kDwgBox) + k)]);
    if (view.thumbs.Status() != nullptr) FitStatusLabel(view.thumbs.Status());
  }
  // The header band and the gaps between controls are painted by the window.
  InvalidateRect(hwnd_, nullptr, TRUE);
}

layout::WindowPlaces MainWindow::PlacesOf(int v) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  return layout::PlaceControls(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1), dpiX_,
                               dpiY_, views_[v].paneShare);
}

bool MainWindow::OnSplitBar(const layout::WindowPlaces& places, POINT at) {
  // A bar of a few pixels: the pointer may be that much off.
  const layout::Box& bar = places[layout::Place::kSplitBar];
  return at.x >= bar.left && at.x < bar.right && at.y >= bar.top - 2 && at.y < bar.bottom + 2;
}

bool MainWindow::OnSplitCursor() {
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(hwnd_, &at);
  if (!splitDragging_ && !OnSplitBar(PlacesOf(ShownView()), at)) return false;
  SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
  return true;
}

bool MainWindow::OnSplitMouse(UINT message, POINT at) {
  View& view = views_[ShownView()];
  const layout::WindowPlaces places = PlacesOf(ShownView());
  const layout::Box& bar = places[layout::Place::kSplitBar];
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!OnSplitBar(places, at)) return false;
      splitDragging_ = true;
      splitGrab_ = at.y - bar.top;
      SetCapture(hwnd_);
      return true;
    case WM_MOUSEMOVE:
      if (!splitDragging_) return false;
      // Live, like the pane's own splitter.
      view.paneShare = layout::PaneShareAt(places, at.y - splitGrab_);
      ApplyLayout();
      UpdateWindow(hwnd_);
      return true;
    case WM_LBUTTONUP:
      if (!splitDragging_) return false;
      splitDragging_ = false;
      ReleaseCapture();
      SaveSoon();
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK MainWindow::TabProc(HWND tab, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self) {
  try {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(tab, TabProc, id);
    if (message != WM_LBUTTONDOWN) return DefSubclassProc(tab, message, wParam, lParam);
    // The tab control tells of a click only when it changes the tab; a click
    // on the tab already shown restores that view's caption, which another
    // view's navigation may have taken over.
    TCHITTESTINFO hit = {{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0};
    const int shown = TabCtrl_GetCurSel(tab);
    const bool onShownTab = shown >= 0 && TabCtrl_HitTest(tab, &hit) == shown;
    const LRESULT result = DefSubclassProc(tab, message, wParam, lParam);
    if (onShownTab && TabCtrl_GetCurSel(tab) == shown) reinterpret_cast<MainWindow*>(self)->OnTabChanged();
    return result;
  } catch (...) {
    return 0;
  }
}

LRESULT CALLBACK MainWindow::StatusProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR self) {
  try {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(label, StatusProc, id);
    const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
    if (message == WM_SETTEXT) reinterpret_cast<MainWindow*>(self)->FitStatusLabel(label);
    return result;
  } catch (...) {
    return 0;
  }
}

LRESULT CALLBACK MainWindow::FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                           DWORD_PTR) {
  try {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, FilterBoxProc, id);
    const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateRect(box, nullptr, TRUE);
    if (message != WM_PAINT || GetWindowTextLengthW(box) > 0 || GetFocus() == box) return result;
    // An empty box that the user is not typing in says what it is for.
    RECT place = {};
    SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&place));
    WindowDc dc(box);
    SelectInDc font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc.get(), kFilterCue, -1, &place, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    return result;
  } catch (...) {
    return 0;
  }
}

void MainWindow::FitStatusLabel(HWND label) {
  // Sized to each new text, so that a status line with large counts is read
  // whole at any DPI, while a short one stays in the label's usual place.
  const std::wstring text = WindowText(label);
  SIZE extent = {};
  {
    WindowDc dc(label);
    SelectInDc font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
  }
  // The status label's place depends on no view's split.
  const layout::Box place = PlacesOf(0)[layout::Place::kStatus];
  const PixelSpan usual = StatusLabelSpan(0, dpiX_);
  const PixelSpan span = StatusLabelSpan(extent.cx, dpiX_, place.right - usual.right);
  SetWindowPos(label, HWND_TOP, span.left, place.top, span.right - span.left, place.Height(), SWP_NOACTIVATE);
  // The label painted the new text at its old width (cut, with an ellipsis)
  // before it was resized; the part it keeps is not painted again by itself.
  InvalidateRect(label, nullptr, TRUE);
}

}  // namespace drafthold
