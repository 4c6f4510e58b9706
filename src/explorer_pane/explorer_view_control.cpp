#include "explorer_pane/explorer_view_control.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "explorer_pane/explorer_view_factory.h"
#include "explorer_pane/list_view_calls.h"
#include "explorer_pane/shell_view_hooks.h"
#include "shell_support/message_loop.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kPaneClass[] = L"DraftholdExplorerView";
constexpr wchar_t kEmbeddingClass[] = L"Shell Embedding";
// Posted to itself when the container shows the pane, so that the report of
// the shown folder reaches the container after its ShowWindow call returned.
constexpr UINT kReportShown = WM_APP + 1;

constexpr int kNewSplitPercent = 35;
constexpr std::int32_t kNewView = 3;
constexpr int kTreeTiming = 500;

bool RegisterClasses(WNDPROC pane) {
  static const bool registered = RegisterWindowClass(kPaneClass, pane, GetSysColorBrush(COLOR_BTNFACE));
  return registered;
}

std::uint8_t ToPercentByte(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

ExplorerViewControl::ExplorerViewControl(ExplorerViewHost host) : host_(std::move(host)) {}

ExplorerViewControl::~ExplorerViewControl() {
  life_.End();
  if (window_ != nullptr) DestroyWindow(window_);
}

std::shared_ptr<ExplorerViewControl> ExplorerViewControl::Create(HWND parent, ExplorerViewHost host,
                                                                 const PropertyBag* saved) {
  std::shared_ptr<ExplorerViewControl> pane(new ExplorerViewControl(std::move(host)));
  if (!pane->CreateWindows(parent)) return nullptr;
  if (saved != nullptr) {
    pane->ReadProperties(*saved);
  } else {
    pane->InitProperties();
  }
  return pane;
}

bool ExplorerViewControl::CreateWindows(HWND parent) {
  RegisterClasses(WindowProcedure<ExplorerViewControl, &ExplorerViewControl::Handle>);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  CreateWindowExW(WS_EX_CONTROLPARENT, kPaneClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0,
                  0, parent, nullptr, instance, this);
  if (window_ == nullptr) return false;
  const RECT none = {0, 0, 0, 0};
  if (!ftv1_.Create(window_, none)) return false;
  if (!webBrowser1_.Create(window_, none)) return false;
  if (!frame1_.Create(window_)) return false;
  frame1_.MouseDown = [this](int button, double x, double y) {
    if (button == SplitterBar::kLeftButton) splitter_.BeginSplit(x, y);
  };
  frame1_.MouseMove = [this](int, double x, double y) {
    if (splitter_.Splitting()) splitter_.MoveSplitter(x, y);
  };
  frame1_.MouseUp = [this](int, double x, double y) {
    if (splitter_.Splitting()) splitter_.EndSplit(x, y, true);
  };
  // Another window took the mouse in the middle of a drag.
  frame1_.CaptureLost = [this] { CancelSplit(); };
  ConnectEvents();
  return true;
}

void ExplorerViewControl::InitProperties() {
  initialFolder_ = ftv1_.SpecialFolderText(CSIDL_DESKTOP);
  contextMenu_ = true;
  splitPercent_ = kNewSplitPercent;
  view_ = kNewView;
  InitPane();
}

void ExplorerViewControl::ReadProperties(const PropertyBag& bag) {
  initialFolder_ = PropertyAsText(bag.Read(kSelectedFolderKey, ftv1_.SpecialFolderText(CSIDL_DESKTOP)));
  contextMenu_ = PropertyAsBool(bag.Read(kContextMenuKey, true));
  splitPercent_ = ToPercentByte(PropertyAsNumber(bag.Read(kSplitPercentKey, kNewSplitPercent)));
  // A loaded bag without "View" gives 0, unlike a new pane; the value is kept
  // as the bag holds it.
  view_ = PropertyAsNumber(bag.Read(kViewKey, 0));
  InitPane();
}

void ExplorerViewControl::WriteProperties(PropertyBag& bag) const {
  bag.Write(kSelectedFolderKey, SelectedFolder(), ftv1_.SpecialFolderText(CSIDL_DESKTOP));
  bag.Write(kContextMenuKey, contextMenu_, true);
  bag.Write(kSplitPercentKey, static_cast<std::int32_t>(splitPercent_), kNewSplitPercent);
  bag.Write(kViewKey, view_, 0);
}

void ExplorerViewControl::InitPane() {
  if (initialised_ || window_ == nullptr) return;
  initialised_ = true;
  shellEmbeddingWnd_ = FindWindowExW(window_, nullptr, kEmbeddingClass, nullptr);
  HookShellEmbedding();

  splitter_.SetControls(window_, GetParent(ftv1_.TreeHwnd()), shellEmbeddingWnd_, &frame1_);
  splitter_.SetPercent(splitPercent_);
  splitter_.SetTrackSplit(true);

  EnableWindow(ftv1_.hwnd(), IsDesignMode() ? FALSE : TRUE);
  ftv1_.SetTreeOption(true);
  ftv1_.SetTreeTimingSetting(kTreeTiming);
  // The saved timing starts as the tree's own: a first settled selection
  // that restored 0 would make every arrow key in the tree navigate.
  savedTreeSetting_ = kTreeTiming;
  SetWindowPos(ftv1_.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  navigating_ = false;

  if (statusBar_.Create(window_, !IsDesignMode())) splitter_.SetHeightOffset(statusBar_.StatusHeight());

  const Liveness::Watch alive = life_.Watched();
  // At run time this asks for the first navigation, through the tree's
  // selection event. It runs from the message loop once the container has
  // its panes and has shown its window: the shell's folder view lists the
  // whole folder while it is made, seconds for a desktop of thousands of
  // drawings.
  queueNavigations_ = !IsDesignMode();
  ftv1_.SetSelectedFolder(initialFolder_);
  if (!alive.Alive() || window_ == nullptr) return;
  queueNavigations_ = false;
  if (IsDesignMode()) {
    UnhookShellWindows();
    Resize();
    ProcessPendingMessages();
  }
}

bool ExplorerViewControl::IsDesignMode() const { return host_.userMode.has_value() && !*host_.userMode; }

void ExplorerViewControl::HookShellEmbedding() {
  if (shellEmbeddingWnd_ != nullptr) SubclassWindow(shellEmbeddingWnd_, ShellEmbeddingProc, this);
}

void ExplorerViewControl::UnhookShellWindows() {
  for (HWND hooked : {shellEmbeddingWnd_, defViewWnd_, listViewWnd_}) {
    if (hooked != nullptr) UnsubclassWindow(hooked);
  }
}

void ExplorerViewControl::NotifyChanged(const wchar_t* name) {
  RaiseEvent(life_, host_.propertyChanged, name);
}

void ExplorerViewControl::Resize() {
  RECT client = {};
  GetClientRect(window_, &client);
  // A pane is made without a size: the splitter keeps the percentage it was
  // given until the first real width places the bar.
  splitter_.AdjustSplitterPosition(true);
  scaleWidthPx_ = client.right;
  statusBar_.Layout(scaleWidthPx_);
}

void ExplorerViewControl::CancelSplit() {
  if (splitter_.Splitting()) splitter_.CancelSplit();
}

void ExplorerViewControl::SetDpi(int dpi) {
  if (window_ == nullptr || dpi <= 0) return;
  statusBar_.SetDpi(dpi);
  splitter_.SetDpi(dpi);
  statusBar_.Layout(scaleWidthPx_);
}

HICON ExplorerViewControl::SmallIcon() const {
  if (FolderPtr folder = ftv1_.SelectedFolder()) smallIcon_ = folder->SmallIcon();
  return smallIcon_.get();
}

HICON ExplorerViewControl::LargeIcon() const {
  if (FolderPtr folder = ftv1_.SelectedFolder()) largeIcon_ = folder->LargeIcon();
  return largeIcon_.get();
}

float ExplorerViewControl::ShellVersion() const { return static_cast<float>(ftv1_.TreeShellVersion()); }

std::uint32_t ExplorerViewControl::View() const {
  if (!IsWindow(listViewWnd_)) return static_cast<std::uint32_t>(view_);
  if (HasThumbnailView(shellEmbeddingWnd_)) return kViewThumbnails;
  return static_cast<std::uint32_t>(GetWindowLongPtrW(listViewWnd_, GWL_STYLE) & LVS_TYPEMASK);
}

void ExplorerViewControl::SetView(std::uint32_t view) {
  if (view > kViewList) return;
  // A missing list view reads as style 0, so a write of 0 (icon) is then
  // taken as already in place.
  const LONG_PTR style = listViewWnd_ != nullptr ? GetWindowLongPtrW(listViewWnd_, GWL_STYLE) : 0;
  if (static_cast<std::uint32_t>(style & LVS_TYPEMASK) == view) return;
  if (IsDesignMode()) HookShellEmbedding();
  if (listViewWnd_ != nullptr) SetListViewMode(listViewWnd_, static_cast<LONG_PTR>(view));
  if (IsDesignMode()) UnhookShellWindows();
  view_ = static_cast<std::int32_t>(view);
  NotifyChanged(kViewKey);
}

void ExplorerViewControl::SetContextMenu(bool contextMenu) {
  contextMenu_ = contextMenu;
  NotifyChanged(kContextMenuKey);
}

bool ExplorerViewControl::Enabled() const { return window_ != nullptr && IsWindowEnabled(window_) != FALSE; }

void ExplorerViewControl::SetEnabled(bool enable) {
  if (window_ != nullptr) EnableWindow(window_, enable ? TRUE : FALSE);
  NotifyChanged(L"Enabled");
}

std::wstring ExplorerViewControl::SelectedFolder() const {
  FolderPtr folder = ftv1_.SelectedFolder();
  return folder ? folder->Text() : std::wstring();
}

void ExplorerViewControl::SetSelectedFolder(const std::wstring& folder) {
  if (SelectedFolderIs(folder)) return;
  const Liveness::Watch alive = life_.Watched();
  if (IsDesignMode()) HookShellEmbedding();
  ftv1_.SetSelectedFolder(folder);
  if (!alive.Alive()) return;
  if (IsDesignMode()) {
    UnhookShellWindows();
    if (FolderPtr selected = ftv1_.SelectedFolder()) selected->CollapseAllButMe();
    if (!alive.Alive()) return;
  }
  NotifyChanged(kSelectedFolderKey);
}

std::uint8_t ExplorerViewControl::SplitPercent() const {
  // Where the user dragged the bar, once the splitter has one.
  return window_ != nullptr ? splitter_.Percent() : splitPercent_;
}

void ExplorerViewControl::SetSplitPercent(std::uint8_t percent) {
  // The splitter may place the bar elsewhere than asked; its answer is kept.
  splitter_.SetPercent(percent);
  splitPercent_ = splitter_.Percent();
  NotifyChanged(kSplitPercentKey);
}

LRESULT ExplorerViewControl::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      window_ = hwnd;
      break;
    case WM_NCDESTROY:
      window_ = nullptr;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SIZE:
      Resize();
      return 0;
    case WM_SHOWWINDOW:
      // Only the container's own ShowWindow call counts, not the parent
      // being shown.
      if (wParam != FALSE && lParam == 0 && !showReportPosted_)
        showReportPosted_ = PostMessageW(window_, kReportShown, 0, 0) != FALSE;
      break;
    case kReportShown: {
      showReportPosted_ = false;
      auto keep = weak_from_this().lock();
      if ((GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) != 0) OnShow();
      return 0;
    }
    case kOpenChildFolderMessage:
      OpenPostedChildFolder();
      return 0;
    case WM_TIMER:
      if (wParam == kNavigatingTimer) {
        OnNavigatingTimer();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (busyPointer_) {
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_DESTROY:
      Teardown();
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void ExplorerViewControl::Teardown() {
  // The hooks go while the shell's windows still exist; their owner, this
  // pane, stays until its container releases it.
  UnhookShellWindows();
  KillTimer(window_, kNavigatingTimer);
  navigating_ = false;
  if (splitter_.Splitting()) splitter_.CancelSplit();
  // The splitter's windows go with this one; a handle kept past that could
  // name another window later.
  splitter_.ForgetControls();
  shellEmbeddingWnd_ = defViewWnd_ = listViewWnd_ = nullptr;
}

std::shared_ptr<ExplorerView> CreateExplorerView(HWND parent, const ExplorerViewSettings& settings,
                                                 ExplorerViewHost host) {
  PropertyBag bag;
  bag.Set(kSplitPercentKey, static_cast<std::int32_t>(settings.splitPercent));
  bag.Set(kViewKey, static_cast<std::int32_t>(settings.view));
  return ExplorerViewControl::Create(parent, std::move(host), &bag);
}

}  // namespace drafthold
