#include "explorer_pane/explorer_view_control.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>

#include "explorer_pane/list_view_calls.h"
#include "explorer_pane/shell_view_hooks.h"
#include "shell_support/message_loop.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kPaneClass[] = L"DraftholdExplorerView";
constexpr wchar_t kBarClass[] = L"DraftholdSplitterBar";
constexpr wchar_t kEmbeddingClass[] = L"Shell Embedding";
// Posted to itself when the container shows the pane, so that the report of
// the shown folder reaches the container after its ShowWindow call returned.
constexpr UINT kReportShown = WM_APP + 1;

constexpr int kNewSplitPercent = 35;
constexpr std::int32_t kNewView = 3;
constexpr int kTreeTiming = 500;
constexpr int kBarWidth = 4;

bool RegisterClasses(WNDPROC pane, WNDPROC bar) {
  static const bool registered =
      RegisterWindowClass(kPaneClass, pane, GetSysColorBrush(COLOR_BTNFACE)) &&
      RegisterWindowClass(kBarClass, bar, GetSysColorBrush(COLOR_BTNFACE), LoadCursorW(nullptr, IDC_SIZEWE));
  return registered;
}

std::uint8_t ToPercentByte(std::int32_t value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

ExplorerViewControl::ExplorerViewControl(PaneContainer container) : container_(std::move(container)) {}

ExplorerViewControl::~ExplorerViewControl() {
  life_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
}

std::shared_ptr<ExplorerViewControl> ExplorerViewControl::Create(HWND parent, PaneContainer container,
                                                                 const PropertyBag* saved,
                                                                 NavigateCompleteHandler handler) {
  std::shared_ptr<ExplorerViewControl> pane(new ExplorerViewControl(std::move(container)));
  pane->handler_ = std::move(handler);
  if (!pane->CreateWindows(parent)) return nullptr;
  if (saved != nullptr) {
    pane->ReadProperties(*saved);
  } else {
    pane->InitProperties();
  }
  return pane;
}

bool ExplorerViewControl::CreateWindows(HWND parent) {
  RegisterClasses(PaneProc, BarProc);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  CreateWindowExW(WS_EX_CONTROLPARENT, kPaneClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0,
                  0, parent, nullptr, instance, this);
  if (window_ == nullptr) return false;
  const RECT none = {0, 0, 0, 0};
  if (!ftv1_.Create(window_, none)) return false;
  if (!webBrowser1_.Create(window_, none)) return false;
  frame1_ =
      CreateWindowExW(0, kBarClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_, nullptr, instance, this);
  ConnectEvents();
  return frame1_ != nullptr;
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

  // TODO(splitter): bind the splitter here to the tree's outer window, the
  // Shell Embedding window and the bar; until then LayoutPanes places them.

  EnableWindow(ftv1_.hwnd(), IsDesignMode() ? FALSE : TRUE);
  ftv1_.SetTreeOption(true);
  ftv1_.SetTreeTimingSetting(kTreeTiming);
  // The saved timing starts as the tree's own: a first settled selection
  // that restored 0 would make every arrow key in the tree navigate.
  savedTreeSetting_ = kTreeTiming;
  SetWindowPos(ftv1_.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  navigating_ = false;

  const DWORD style = WS_CHILD | WS_VISIBLE | CCS_BOTTOM | (IsDesignMode() ? 0 : SBARS_SIZEGRIP);
  statusWnd_ = CreateStatusWindowW(static_cast<LONG>(style), L"", window_, 0);
  if (statusWnd_ != nullptr) {
    RECT rect = {};
    GetWindowRect(statusWnd_, &rect);
    statusHeight_ = rect.bottom - rect.top;
    progressPartWidth_ = kProgressPartWidth;
    progressWnd_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, statusWnd_,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (progressWnd_ != nullptr) {
      const LONG_PTR exStyle = GetWindowLongPtrW(progressWnd_, GWL_EXSTYLE);
      SetWindowLongPtrW(progressWnd_, GWL_EXSTYLE, exStyle & ~LONG_PTR{WS_EX_STATICEDGE});
    }
  }

  std::weak_ptr<int> alive = life_;
  // At run time this starts the first navigation, through the tree's
  // selection event.
  ftv1_.SetSelectedFolder(initialFolder_);
  if (alive.expired() || window_ == nullptr) return;
  if (IsDesignMode()) {
    UnhookShellWindows();
    Resize();
  }
  ProcessPendingMessages();
}

bool ExplorerViewControl::IsDesignMode() const {
  return container_.userMode.has_value() && !*container_.userMode;
}

void ExplorerViewControl::HookShellEmbedding() {
  if (shellEmbeddingWnd_ != nullptr) SubclassWindow(shellEmbeddingWnd_, ShellEmbeddingProc, this);
}

void ExplorerViewControl::UnhookShellWindows() {
  for (HWND hooked : {shellEmbeddingWnd_, defViewWnd_, listViewWnd_}) {
    if (hooked != nullptr) UnsubclassWindow(hooked);
  }
}

void ExplorerViewControl::NotifyChanged(const wchar_t* name) {
  if (!container_.propertyChanged) return;
  auto notify = container_.propertyChanged;
  notify(name);
}

void ExplorerViewControl::LayoutPanes() {
  // TODO(splitter): the splitter places the panes; this keeps them in
  // SplitPercent's proportion until it does.
  if (window_ == nullptr) return;
  RECT client = {};
  GetClientRect(window_, &client);
  const int height = std::max(0, static_cast<int>(client.bottom) - statusHeight_);
  const int width = client.right;
  const int left = std::clamp(width * splitPercent_ / 100, 0, std::max(0, width - kBarWidth));
  MoveWindow(ftv1_.hwnd(), 0, 0, left, height, TRUE);
  MoveWindow(frame1_, left, 0, kBarWidth, height, TRUE);
  if (shellEmbeddingWnd_ != nullptr)
    MoveWindow(shellEmbeddingWnd_, left + kBarWidth, 0, std::max(0, width - left - kBarWidth), height, TRUE);
}

void ExplorerViewControl::Resize() {
  LayoutPanes();
  RECT client = {};
  GetClientRect(window_, &client);
  scaleWidthPx_ = client.right;
  if (statusWnd_ == nullptr) return;
  SendMessageW(statusWnd_, WM_SIZE, SIZE_RESTORED, 0);
  statusParts_ = {scaleWidthPx_ - progressPartWidth_, -1};
  SendMessageW(statusWnd_, SB_SETPARTS, statusParts_.size(), reinterpret_cast<LPARAM>(statusParts_.data()));
  if (progressWnd_ != nullptr &&
      SendMessageW(statusWnd_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&progressRect_)) != 0) {
    MoveWindow(progressWnd_, progressRect_.left + 1, progressRect_.top + 1,
               progressRect_.right - progressRect_.left - 2, progressRect_.bottom - progressRect_.top - 2,
               TRUE);
  }
  InvalidateRect(statusWnd_, nullptr, TRUE);
}

void ExplorerViewControl::CancelSplit() {
  // TODO(splitter): end a drag of the bar that is under way.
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
  std::weak_ptr<int> alive = life_;
  if (IsDesignMode()) HookShellEmbedding();
  ftv1_.SetSelectedFolder(folder);
  if (alive.expired()) return;
  if (IsDesignMode()) {
    UnhookShellWindows();
    if (FolderPtr selected = ftv1_.SelectedFolder()) selected->CollapseAllButMe();
    if (alive.expired()) return;
  }
  NotifyChanged(kSelectedFolderKey);
}

void ExplorerViewControl::SetSplitPercent(std::uint8_t percent) {
  // TODO(splitter): hand the value to the splitter and keep what it reads back.
  splitPercent_ = std::min<std::uint8_t>(percent, 100);
  LayoutPanes();
  NotifyChanged(kSplitPercentKey);
}

LRESULT CALLBACK ExplorerViewControl::PaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = BindWindowObject<ExplorerViewControl>(hwnd, message, lParam);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCCREATE) self->window_ = hwnd;
  try {
    const LRESULT result = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->window_ = nullptr;
    }
    return result;
  } catch (...) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT ExplorerViewControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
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
  return DefWindowProcW(window_, message, wParam, lParam);
}

void ExplorerViewControl::Teardown() {
  // The hooks go while the shell's windows still exist; their owner, this
  // pane, stays until its container releases it.
  UnhookShellWindows();
  KillTimer(window_, kNavigatingTimer);
  navigating_ = false;
  statusWnd_ = progressWnd_ = frame1_ = nullptr;
  shellEmbeddingWnd_ = defViewWnd_ = listViewWnd_ = nullptr;
}

LRESULT CALLBACK ExplorerViewControl::BarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = BindWindowObject<ExplorerViewControl>(hwnd, message, lParam);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  try {
    const LRESULT result = self->HandleBarMessage(message, wParam, lParam);
    return result != 0 ? result : DefWindowProcW(hwnd, message, wParam, lParam);
  } catch (...) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

LRESULT ExplorerViewControl::HandleBarMessage(UINT, WPARAM, LPARAM) {
  // TODO(splitter): forward the bar's button and move messages to the
  // splitter, pointer positions in twips.
  return 0;
}

std::shared_ptr<ExplorerView> CreateExplorerView(HWND parent, const ExplorerViewSettings& settings,
                                                 ExplorerViewHost host) {
  PropertyBag bag;
  bag.Set(kSplitPercentKey, static_cast<std::int32_t>(settings.splitPercent));
  bag.Set(kViewKey, static_cast<std::int32_t>(settings.view));
  PaneContainer container;
  container.showDwgThumbnail = std::move(host.showDwgThumbnail);
  return ExplorerViewControl::Create(parent, std::move(container), &bag, std::move(host.navigateComplete));
}

}  // namespace drafthold
