// The explorer pane's navigation: keeping the folder tree and the browser in
// step, the busy state while a navigation runs, and NavigateComplete.
//
// Two rules keep tree and browser from driving each other in circles: the
// browser is only sent where it is not already, and a tree selection made
// while a navigation runs does not navigate. Every handler here may run
// inside another (the container's handler and the message pumps run anything),
// so after each call that may do so the pane checks that it still lives.
#include "explorer_pane/explorer_view_control.h"

#include <commctrl.h>

#include <vector>

#include "explorer_pane/list_view_calls.h"
#include "shell_support/message_loop.h"
#include "hosted/folder_tree/shell_text.h"
#include "shell_support/shell_namespace.h"

namespace drafthold {

namespace {

constexpr wchar_t kVirtualFolderMark[] = L"::{";
constexpr wchar_t kBlankPage[] = L"about:blank";

// The special folders that NavigateTo selects in the tree rather than sending
// their text to the browser, in the order they are asked for.
constexpr int kSpecialFolders[] = {CSIDL_DESKTOP,   CSIDL_DRIVES,   CSIDL_NETWORK, CSIDL_INTERNET,
                                   CSIDL_BITBUCKET, CSIDL_CONTROLS, CSIDL_PRINTERS};

// The Path that NavigateComplete gives: a virtual folder (whose parsing name
// begins with "::{"), or a location without a path, is named by its display
// name again.
std::wstring ReportedPath(const std::wstring& displayName, const std::wstring& fullPath) {
  return !fullPath.empty() && fullPath.find(kVirtualFolderMark) == std::wstring::npos ? fullPath
                                                                                      : displayName;
}

// Counts the pane into the span in which it moves its own tree after the
// browser: tree selections made there never navigate. The pane may end
// within the span; its count is then left alone.
class Completing {
 public:
  Completing(int& depth, const std::shared_ptr<int>& life) : depth_(depth), life_(life) { ++depth_; }
  ~Completing() {
    if (!life_.expired()) --depth_;
  }
  Completing(const Completing&) = delete;
  Completing& operator=(const Completing&) = delete;

 private:
  int& depth_;
  std::weak_ptr<int> life_;
};

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

void ExplorerViewControl::ConnectEvents() {
  // The handlers that may run the container's handler or process messages
  // hold the pane for as long as they run: the container may let go of it
  // meanwhile.
  ftv1_.TreeSelectionEvent = [this](const FolderPtr& folder, bool moving, TreeSelectionCause) {
    auto keep = weak_from_this().lock();
    OnTreeSelection(folder, moving);
  };
  ftv1_.TreeShellChangeEvent = [this](const FolderPtr&, long code) {
    auto keep = weak_from_this().lock();
    OnTreeShellChange(code);
  };
  ftv1_.TreeGuardSetEvent = [this](TreeWork, const FolderPtr&) { treeGuard_ = true; };
  ftv1_.TreeGuardClearEvent = [this](TreeWork, const FolderPtr&) { treeGuard_ = false; };
  webBrowser1_.BeforeNavigate2 = [this](const std::wstring&) { OnBeforeNavigate2(); };
  webBrowser1_.NavigateComplete2 = [this](const std::wstring& url) {
    auto keep = weak_from_this().lock();
    OnNavigateComplete2(url);
  };
  webBrowser1_.NavigateError = [this](const std::wstring& url) {
    auto keep = weak_from_this().lock();
    OnNavigateError(url);
  };
  webBrowser1_.CommandStateChange = [this](long command, bool enable) {
    OnCommandStateChange(command, enable);
  };
  webBrowser1_.StatusTextChange = [this](const std::wstring& text) { OnStatusTextChange(text); };
  webBrowser1_.ProgressChange = [this](long progress, long progressMax) {
    OnProgressChange(progress, progressMax);
  };
}

void ExplorerViewControl::RaiseNavigateComplete(const std::wstring& displayName,
                                                const std::wstring& fullPath) {
  const std::wstring path = ReportedPath(displayName, fullPath);
  if (!handler_) return;
  FolderPtr selected = ftv1_.SelectedFolder();
  reportedFolder_ = selected ? ClonePidl(selected->pidlFQ()) : UniquePidl();
  auto handler = handler_;  // the handler may replace itself
  handler(displayName, path);
}

void ExplorerViewControl::NavigateIfChanged(const std::wstring& url) {
  if (webBrowser1_.LocationURL() == url) return;
  webBrowser1_.Navigate(url);
  ProcessPendingMessages();
}

bool ExplorerViewControl::NavigateToPidl(const ITEMIDLIST* pidl) {
  if (pidl == nullptr) return false;
  const int size = GetPidlSize(pidl);
  if (size <= 0) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  webBrowser1_.Navigate2(std::vector<BYTE>(bytes, bytes + size));
  return true;
}

bool ExplorerViewControl::IsSpecialFolder(const std::wstring& text) const {
  for (int id : kSpecialFolders) {
    const std::wstring special = ftv1_.SpecialFolderText(id);
    if (!special.empty() && EqualIgnoringCase(special, text)) return true;
  }
  return false;
}

bool ExplorerViewControl::SelectedFolderIs(const std::wstring& text) const {
  FolderPtr folder = ftv1_.SelectedFolder();
  return folder && folder->Text() == text;
}

void ExplorerViewControl::NavigateTo(const std::wstring& url) {
  if (window_ == nullptr) return;
  auto keep = weak_from_this().lock();
  if (IsSpecialFolder(url)) {
    // The tree's selection event navigates the browser.
    ftv1_.SetSelectedFolder(url);
    return;
  }
  NavigateIfChanged(url);
}

void ExplorerViewControl::NavigateBack() { webBrowser1_.GoBack(); }

void ExplorerViewControl::NavigateForward() { webBrowser1_.GoForward(); }

void ExplorerViewControl::NavigateStop() {
  webBrowser1_.Stop();
  EndNavigationUi();
}

bool ExplorerViewControl::InWebView() const {
  // Without a browser window there is no document either (a search from no
  // window would look among every top-level window of the desktop).
  if (shellEmbeddingWnd_ == nullptr) return false;
  return FindWindowExW(shellEmbeddingWnd_, nullptr, L"Shell DocObject View", nullptr) != nullptr;
}

void ExplorerViewControl::Refresh() {
  if (window_ == nullptr) return;
  auto keep = weak_from_this().lock();
  std::weak_ptr<int> alive = life_;
  ftv1_.TreeRefresh();
  if (alive.expired()) return;
  if (InWebView()) {
    const std::wstring url = webBrowser1_.LocationURL();
    NavigateIfChanged(kBlankPage);
    if (alive.expired()) return;
    ProcessPendingMessages();
    if (alive.expired()) return;
    NavigateIfChanged(url);
    return;
  }
  FolderPtr folder = ftv1_.SelectedFolder();
  if (!folder) return;
  if (!folder->FullPath().empty()) {
    NavigateIfChanged(folder->FullPath());
  } else {
    NavigateToPidl(folder->pidlFQ());
  }
}

void ExplorerViewControl::SetBusyPointer(bool busy) {
  busyPointer_ = busy;
  if (window_ == nullptr) return;
  POINT point = {};
  GetCursorPos(&point);
  HWND under = WindowFromPoint(point);
  if (under == window_ || IsChild(window_, under))
    SetCursor(LoadCursorW(nullptr, busy ? IDC_APPSTARTING : IDC_ARROW));
}

void ExplorerViewControl::EndNavigationUi() {
  if (window_ != nullptr) KillTimer(window_, kNavigatingTimer);
  navigating_ = false;
  statusBar_.EndNavigation();
  SetBusyPointer(false);
}

void ExplorerViewControl::OnBeforeNavigate2() {
  SetBusyPointer(true);
  if (window_ != nullptr) SetTimer(window_, kNavigatingTimer, kNavigatingInterval, nullptr);
  navigating_ = true;
  statusBar_.BeginNavigation(InWebView());
}

void ExplorerViewControl::OnNavigatingTimer() {
  if (webBrowser1_.ReadyState() == READYSTATE_COMPLETE) EndNavigationUi();
}

void ExplorerViewControl::OnCommandStateChange(long command, bool enable) {
  if (command == WebBrowser::kCommandBack) {
    backEnabled_ = enable;
  } else if (command == WebBrowser::kCommandForward) {
    forwardEnabled_ = enable;
  }
}

void ExplorerViewControl::OnNavigateComplete2(const std::wstring& url) {
  std::weak_ptr<int> alive = life_;
  Completing completing(completing_, life_);
  LastNavigatedUrl() = url;
  // Tree selections made here do not navigate: the navigation still counts
  // as under way until the timer sees the browser complete.
  if (InWebView()) {
    if (!SelectedFolderIs(webBrowser1_.LocationURL())) {
      ftv1_.SetSelectedFolder(ftv1_.SpecialFolderText(CSIDL_INTERNET));
      if (alive.expired()) return;
      if (FolderPtr internet = ftv1_.SelectedFolder()) internet->SetExpanded(true);
      if (alive.expired()) return;
    }
    RaiseNavigateComplete(webBrowser1_.LocationName(), LastNavigatedUrl());
  } else if (ftv1_.SpecialFolderText(CSIDL_DESKTOP) == webBrowser1_.LocationName()) {
    // The desktop: the tree keeps its selection.
    FolderPtr selected = ftv1_.SelectedFolder();
    RaiseNavigateComplete(selected ? selected->DisplayName() : std::wstring(), LastNavigatedUrl());
    if (alive.expired()) return;
    // Another pane's navigation may have completed while the event was
    // handled; this pane's is the one the event reported.
    LastNavigatedUrl() = url;
  } else if (!url.empty()) {
    if (!SelectedFolderIs(url)) {
      ftv1_.SetSelectedFolder(url);
      if (alive.expired()) return;
    }
    FolderPtr selected = ftv1_.SelectedFolder();
    RaiseNavigateComplete(selected ? selected->DisplayName() : std::wstring(), LastNavigatedUrl());
  }
  if (alive.expired()) return;
  if (listViewWnd_ != nullptr) {
    // The first item gets the focus without being selected.
    FocusListItem(listViewWnd_, 0, true);
    FocusListItem(listViewWnd_, 0, false);
  }
  treeGuard_ = false;
  SetBusyPointer(false);
}

void ExplorerViewControl::OnNavigateError(const std::wstring& url) {
  // A location the browser cannot show (under Wine: Printers, the Recycle
  // Bin, Network and the Internet folder) leaves the browser where it was.
  // The tree goes back there too, while the navigation still counts as under
  // way so that this selection does not navigate again; then the busy state
  // ends and the status bar says why.
  std::weak_ptr<int> alive = life_;
  Completing completing(completing_, life_);
  navigating_ = true;
  const std::wstring shown = webBrowser1_.LocationURL();
  if (!shown.empty() && !SelectedFolderIs(shown)) {
    ftv1_.SetSelectedFolder(shown);
    if (alive.expired()) return;
  }
  EndNavigationUi();
  treeGuard_ = false;
  const std::wstring reason = failureText_.empty() ? L"Cannot open \"" + url + L"\"." : failureText_;
  statusBar_.ShowNavigationError(reason);
}

void ExplorerViewControl::OnStatusTextChange(const std::wstring& text) {
  // The browser gives the reason for a failed navigation as a status text
  // just before it reports the failure.
  failureText_ = text;
  statusBar_.OnStatusTextChange(text);
}

void ExplorerViewControl::OnProgressChange(long progress, long progressMax) {
  statusBar_.OnProgressChange(progress, progressMax);
}

void ExplorerViewControl::OnShow() {
  FolderPtr selected = ftv1_.SelectedFolder();
  if (!selected) return;
  // The container learns the shown folder, unless its last report was of
  // this very folder: switching tabs then rescans nothing.
  if (reportedFolder_ && SamePidl(reportedFolder_.get(), selected->pidlFQ())) return;
  // The desktop is reported by its folder's path: its name alone would make
  // the container take the last URL that any pane completed.
  std::wstring path = selected->FullPath();
  if (path.empty() && IsDesktopPidl(selected->pidlFQ())) path = ShellParsingName(selected->pidlFQ());
  RaiseNavigateComplete(selected->DisplayName(), path);
}

void ExplorerViewControl::OnTreeSelection(const FolderPtr& folder, bool moving) {
  std::weak_ptr<int> alive = life_;
  // Once the browser is complete, the busy state lasts only until the
  // timer's next tick; a selection of the user's in that span would be lost,
  // leaving the tree on a folder the browser does not show. It ends now,
  // except for the selections the pane makes itself to follow the browser.
  if (navigating_ && completing_ == 0 && webBrowser1_.ReadyState() == READYSTATE_COMPLETE) EndNavigationUi();
  if (moving && navigating_) {
    NavigateStop();
    if (alive.expired()) return;
  }
  if (!treeGuard_) {
    if (moving) {
      if (ftv1_.TreeTimingSetting() > 0) savedTreeSetting_ = ftv1_.TreeTimingSetting();
      ftv1_.SetTreeTimingSetting(0);
    } else if (savedTreeSetting_ > 0) {
      // Never 0: the tree would then settle every key at once and each arrow
      // key would navigate.
      ftv1_.SetTreeTimingSetting(savedTreeSetting_);
    }
  }
  if (moving || navigating_ || !folder) return;
  if (!folder->FullPath().empty()) {
    NavigateIfChanged(folder->FullPath());
  } else {
    NavigateToPidl(folder->pidlFQ());
  }
}

void ExplorerViewControl::OnTreeShellChange(long code) {
  if (code != SHCNE_UPDATEDIR || !InWebView()) return;
  if (!SelectedFolderIs(ftv1_.SpecialFolderText(CSIDL_INTERNET))) return;
  FolderPtr internet = ftv1_.SelectedFolder();
  std::weak_ptr<int> alive = life_;
  for (FolderPtr child = internet ? internet->Child() : FolderPtr(); child; child = child->NextSibling()) {
    if (webBrowser1_.LocationURL() != child->FullPath()) continue;
    if (window_ != nullptr) SetTimer(window_, kNavigatingTimer, kNavigatingInterval, nullptr);
    navigating_ = true;
    Completing completing(completing_, life_);
    child->SetSelected(true);
    if (alive.expired()) return;
    RaiseNavigateComplete(child->DisplayName(), child->FullPath());
    return;
  }
}

}  // namespace drafthold
