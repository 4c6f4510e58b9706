// ExplorerViewControl: the explorer pane. A folder tree on the left and the
// shell's folder view (or a web document) on the right, a movable bar between
// them, and a status bar with a progress indicator along the bottom. Tree and
// browser are kept in step: a selection in the tree navigates the browser, and
// every completed navigation of the browser, however it started, moves the
// tree to the new location and raises NavigateComplete.
//
// The pane is made by its container from a property bag (or as a new pane)
// and runs its initialisation at once. Its first navigation is queued and
// completes from the message loop after Create has returned (in design mode
// it completes inside Create).
//
// Lifetime: the container holds the pane through a shared pointer, and so do
// the hooks and events that may run a nested loop (`keep` in their code), so
// that the pane stays in memory until they return. `life_` tells them, after
// a call that may run the container's handler, whether the pane has been
// torn down meanwhile; they then touch nothing of it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "explorer_pane/explorer_view.h"
#include "explorer_pane/pane_properties.h"
#include "explorer_pane/pane_status_bar.h"
#include "hosted/folder_tree/folder_tree.h"
#include "hosted/web_browser/web_browser.h"
#include "shell_support/liveness.h"
#include "shell_support/subclass_registry.h"
#include "splitter/cv_splitter_wnd.h"
#include "splitter/splitter_bar.h"

namespace drafthold {

class ExplorerViewControl final : public ExplorerView, public SubclassOwner {
 public:
  // The timer that polls the browser while a navigation runs.
  static constexpr UINT_PTR kNavigatingTimer = 1;
  static constexpr UINT kNavigatingInterval = 700;
  // The view mode that View() reads while the folder view shows thumbnails.
  static constexpr std::uint32_t kViewThumbnails = 0x8000;

  // A new pane (`saved` none: the defaults of a new instance) or one loaded
  // from a saved bag, created as a hidden child of `parent`. What `host`
  // lends is in place before the pane's first navigation can complete.
  static std::shared_ptr<ExplorerViewControl> Create(HWND parent, ExplorerViewHost host,
                                                     const PropertyBag* saved);
  ~ExplorerViewControl() override;

  // ExplorerView
  HWND Window() const override { return window_; }
  void SetNavigateCompleteHandler(NavigateCompleteHandler handler) {
    host_.navigateComplete = std::move(handler);
  }
  void Refresh() override;
  void Navigate(const std::wstring& pathOrParsingName) override;
  std::wstring Location() const override;
  void CancelSplit() override;
  void SetDpi(int dpi) override;
  HICON SmallIcon() const override;
  HICON LargeIcon() const override;
  float ShellVersion() const override;
  std::uint32_t View() const override;
  void SetView(std::uint32_t view) override;

  // Saves the four properties into `bag`; changes nothing in the pane.
  void WriteProperties(PropertyBag& bag) const;

  FolderTreeview& FolderTree() noexcept { return ftv1_; }
  WebBrowser& Browser() noexcept { return webBrowser1_; }
  bool ContextMenu() const noexcept { return contextMenu_; }
  void SetContextMenu(bool contextMenu);
  bool Enabled() const;
  void SetEnabled(bool enable);
  // The tree's selection as text (its path, or its name when it has none).
  std::wstring SelectedFolder() const;
  void SetSelectedFolder(const std::wstring& folder);
  std::uint8_t SplitPercent() const override;
  void SetSplitPercent(std::uint8_t percent);

  // Navigation.
  bool CanNavigateBack() const noexcept { return backEnabled_; }
  bool CanNavigateForward() const noexcept { return forwardEnabled_; }
  // A folder path, the tree's text of a special folder (any letter case) or
  // a web address.
  void NavigateTo(const std::wstring& url);
  void NavigateBack();
  void NavigateForward();
  void NavigateStop();
  bool InWebView() const;
  // Whether a navigation counts as under way (the navigation timer runs).
  bool Navigating() const noexcept { return navigating_; }
  // Whether the pane shows the busy pointer.
  bool BusyPointer() const noexcept { return busyPointer_; }

  // For the hooks on the shell folder view's windows.
  void SetDefViewWnd(HWND hwnd) noexcept { defViewWnd_ = hwnd; }
  void SetListViewWnd(HWND hwnd) noexcept { listViewWnd_ = hwnd; }
  void SetPendingMenuItem(const std::wstring& item) { pendingMenuItem_ = item; }
  const std::wstring& GetPendingMenuItem() const noexcept { return pendingMenuItem_; }
  // Opens the child folder `name` of the tree's folder in the pane, from the
  // message loop: asked for from inside the shell's menu loop, whose menu
  // and folder view must still exist when it returns. Dropped when the tree
  // has moved on by then.
  void PostOpenChildFolder(const std::wstring& name);
  // The stored View, not the live mode: applied to each new folder view.
  std::int32_t StoredView() const noexcept { return view_; }
  HWND ShellEmbeddingWnd() const noexcept { return shellEmbeddingWnd_; }
  HWND DefViewWnd() const noexcept { return defViewWnd_; }
  HWND ListViewWnd() const noexcept { return listViewWnd_; }
  HWND StatusWnd() const noexcept { return statusBar_.StatusWnd(); }
  HWND ProgressWnd() const noexcept { return statusBar_.ProgressWnd(); }
  // A menu of the folder view opened (true) or closed (false).
  void SetStatusSimple(bool simple) { statusBar_.SetStatusSimple(simple); }
  CVSplitterWnd& Splitter() noexcept { return splitter_; }
  HWND SplitterBarWnd() const noexcept { return frame1_.hwnd(); }
  const ExplorerViewHost& Host() const noexcept { return host_; }

 private:
  // Posted to itself by PostOpenChildFolder.
  static constexpr UINT kOpenChildFolderMessage = WM_APP + 2;

  explicit ExplorerViewControl(ExplorerViewHost host);

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void OpenPostedChildFolder();
  bool CreateWindows(HWND parent);
  void InitProperties();
  void ReadProperties(const PropertyBag& bag);
  void InitPane();
  void Resize();
  bool IsDesignMode() const;
  void HookShellEmbedding();
  void UnhookShellWindows();
  void NotifyChanged(const wchar_t* name);
  void Teardown();

  // Navigation (pane_navigation.cpp).
  void ConnectEvents();
  // Copies of the texts are taken: the browser's own may change inside the
  // handler. False when the pane went meanwhile.
  bool RaiseNavigateComplete(std::wstring displayName, const std::wstring& fullPath, const std::wstring& url);
  void NavigateIfChanged(const std::wstring& url);
  bool NavigateToPidl(const ITEMIDLIST* pidl);
  // Shows a folder of the tree in the browser, by its item id list (a path
  // text fails to parse past MAX_PATH), unless the browser shows it already.
  void NavigateToFolder(const FolderPtr& folder);
  bool IsSpecialFolder(const std::wstring& text) const;
  void EndNavigationUi();
  void SetBusyPointer(bool busy);
  void OnShow();
  void OnBeforeNavigate2();
  void OnNavigateComplete2(const std::wstring& url);
  void OnNavigateError(const std::wstring& url);
  void OnCommandStateChange(long command, bool enable);
  void OnStatusTextChange(const std::wstring& text);
  void OnProgressChange(long progress, long progressMax);
  void OnNavigatingTimer();
  void OnTreeSelection(const FolderPtr& folder, bool moving);
  void OnTreeShellChange(long code);
  bool SelectedFolderIs(const std::wstring& text) const;

  ExplorerViewHost host_;
  HWND window_ = nullptr;
  FolderTreeview ftv1_;
  WebBrowser webBrowser1_;
  // The bar goes after the splitter, which keeps its address.
  SplitterBar frame1_;
  CVSplitterWnd splitter_;
  PaneStatusBar statusBar_{[this] {
    FolderPtr selected = ftv1_.SelectedFolder();
    return PaneStatusBar::Context{selected ? selected->FullPath() : std::wstring(), InWebView()};
  }};

  HWND shellEmbeddingWnd_ = nullptr;
  HWND defViewWnd_ = nullptr;
  HWND listViewWnd_ = nullptr;
  std::wstring pendingMenuItem_;
  // The child folder asked for by the menu redirection, and the folder whose
  // child it is, until the posted request runs.
  std::wstring openChildName_;
  UniquePidl openChildParent_;
  bool openChildPosted_ = false;
  bool treeGuard_ = false;
  std::wstring initialFolder_;
  bool contextMenu_ = false;
  std::uint8_t splitPercent_ = 0;
  std::int32_t view_ = 0;
  bool backEnabled_ = false;
  bool forwardEnabled_ = false;
  int scaleWidthPx_ = 0;
  int savedTreeSetting_ = 0;

  bool navigating_ = false;  // tmrNavigating is enabled
  int completing_ = 0;       // the pane is moving its tree to a completed (or failed) navigation
  bool busyPointer_ = false;
  bool initialised_ = false;
  // While set, a navigation is queued for the message loop instead of run
  // before the call that asked for it returns.
  bool queueNavigations_ = false;
  bool showReportPosted_ = false;
  // The tree's folder at the last report raised, so that showing the pane
  // again repeats nothing the container already has.
  UniquePidl reportedFolder_;
  // The browser's reason for the navigation under way, should it fail; a
  // new navigation starts without one.
  std::wstring failureText_;
  mutable SharedIcon smallIcon_, largeIcon_;
  // Ends when the pane is destroyed; checked after every call that may run
  // the container's handler or process messages.
  Liveness life_;
};

}  // namespace drafthold
