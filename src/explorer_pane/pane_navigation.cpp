// The explorer pane's navigation: keeping the folder tree and the browser in
// step, the busy state while a navigation runs, and NavigateComplete.
//
// Two rules keep tree and browser from driving each other in circles: the
// browser is only sent where it is not already, and a tree selection made
// while a navigation runs does not navigate. Every handler here may run
// inside another (the container's handler and the message pumps run anything),
// so after each call that may do so the pane checks that it still lives.
//
// Who sets and clears the navigation state:
//
//   state              set by                          cleared by
//   navigating_ and    BeforeNavigate2; a failing      the timer's tick once the browser is
//   the 700 ms timer   navigation while the tree       complete; a user's tree selection once
//                      goes back; a shell change that  the browser is complete and the pane is
//                      completes the Internet node     not completing; Stop; teardown
//   completing_        Completing, around the tree     the end of that work, before
//                      work of a completed or failed   NavigateComplete is raised
//                      navigation
//   treeGuard_         the tree, while it moves its    the tree; the end of a completed or
//                      selection by itself             failed navigation
//   savedTreeSetting_  a user's selection that is      never: a settled selection restores the
//                      still moving (the tree's        tree's timing from it
//                      timing, kept to restore)
//
// The busy pointer (busyPointer_) follows them: shown from BeforeNavigate2
// to the end of the navigation's tree work or the timer's end.
#include "explorer_pane/explorer_view_control.h"

#include <commctrl.h>

#include <utility>
#include <vector>

#include "explorer_pane/list_view_calls.h"
#include "explorer_pane/shell_view_hooks.h"
#include "shell_support/message_loop.h"
#include "hosted/folder_tree/shell_text.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/win_helpers.h"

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
// browser: tree selections made there never navigate. The span ends before
// the container hears of the navigation, so that a selection the user makes
// while the container's handler runs is the user's again. The pane may end
// within the span; its count is then left alone.
class Completing {
 public:
  Completing(int& depth, const Liveness& life) : depth_(depth), alive_(life.Watched()) { ++depth_; }
  ~Completing() {
    if (alive_.Alive()) --depth_;
  }
  Completing(const Completing&) = delete;
  Completing& operator=(const Completing&) = delete;

 private:
  int& depth_;
  Liveness::Watch alive_;
};

}  // namespace

void ExplorerViewControl::ConnectEvents() {
  // The handlers that may run the container's handler or process messages
  // hold the pane (`keep`) for as long as they run: the container may let go
  // of it meanwhile. That keeps the memory; life_ says whether the pane was
  // torn down.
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

bool ExplorerViewControl::RaiseNavigateComplete(std::wstring displayName, const std::wstring& fullPath,
                                                const std::wstring& url) {
  const std::wstring path = ReportedPath(displayName, fullPath);
  // Written now, after anything that may have run another pane's navigation.
  if (!url.empty()) LastNavigatedUrl() = url;
  if (!host_.navigateComplete) return true;
  FolderPtr selected = ftv1_.SelectedFolder();
  reportedFolder_ = selected ? ClonePidl(selected->pidlFQ()) : UniquePidl();
  return RaiseEvent(life_, host_.navigateComplete, displayName, path);
}

void ExplorerViewControl::NavigateIfChanged(const std::wstring& url) {
  if (webBrowser1_.LocationURL() == url) return;
  webBrowser1_.Navigate(url);
  if (!queueNavigations_) ProcessPendingMessages();
}

bool ExplorerViewControl::NavigateToPidl(const ITEMIDLIST* pidl) {
  if (pidl == nullptr) return false;
  const int size = GetPidlSize(pidl);
  if (size <= 0) return false;
  const auto* bytes = reinterpret_cast<const BYTE*>(pidl);
  webBrowser1_.Navigate2(std::vector<BYTE>(bytes, bytes + size));
  return true;
}

void ExplorerViewControl::NavigateToFolder(const FolderPtr& folder) {
  if (!folder) return;
  const std::wstring path = folder->FullPath();
  if (!path.empty() && webBrowser1_.LocationURL() == path) return;
  if (!NavigateToPidl(folder->pidlFQ())) {
    if (!path.empty()) NavigateIfChanged(path);
    return;
  }
  // A folder of the file system is shown before this returns, as a
  // navigation by its path always was.
  if (!path.empty() && !queueNavigations_) ProcessPendingMessages();
}

bool ExplorerViewControl::IsSpecialFolder(const std::wstring& text) const {
  for (int id : kSpecialFolders) {
    const std::wstring special = ftv1_.SpecialFolderText(id);
    if (!special.empty() && SameTextIgnoringCase(special, text)) return true;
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

void ExplorerViewControl::Navigate(const std::wstring& pathOrParsingName) {
  if (window_ == nullptr || pathOrParsingName.empty()) return;
  auto keep = weak_from_this().lock();
  // By the folder's item, as a click in the tree navigates: the browser
  // does not take a virtual folder's parsing name as a location. The tree
  // follows once the browser has completed.
  const UniquePidl pidl = ParseShellName(pathOrParsingName);
  if (!pidl || !NavigateToPidl(pidl.get())) {
    NavigateTo(pathOrParsingName);
    return;
  }
  if (!queueNavigations_) ProcessPendingMessages();
}

std::wstring ExplorerViewControl::Location() const {
  FolderPtr folder = ftv1_.SelectedFolder();
  if (!folder) return {};
  const std::wstring path = folder->FullPath();
  return !path.empty() ? path : ShellParsingName(folder->pidlFQ());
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
  const Liveness::Watch alive = life_.Watched();
  ftv1_.TreeRefresh();
  if (!alive.Alive()) return;
  if (InWebView()) {
    const std::wstring url = webBrowser1_.LocationURL();
    NavigateIfChanged(kBlankPage);
    if (!alive.Alive()) return;
    ProcessPendingMessages();
    if (!alive.Alive()) return;
    NavigateIfChanged(url);
    return;
  }
  NavigateToFolder(ftv1_.SelectedFolder());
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
  failureText_.clear();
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
  const Liveness::Watch alive = life_.Watched();
  LastNavigatedUrl() = url;
  // Copies: the browser's own texts follow any navigation that runs while
  // the tree moves.
  const std::wstring pageName = webBrowser1_.LocationName();
  std::wstring displayName;
  bool report = false;
  {
    // Tree selections made here do not navigate: the navigation still counts
    // as under way until the timer sees the browser complete.
    Completing completing(completing_, life_);
    if (InWebView()) {
      if (!SelectedFolderIs(webBrowser1_.LocationURL())) {
        ftv1_.SetSelectedFolder(ftv1_.SpecialFolderText(CSIDL_INTERNET));
        if (!alive.Alive()) return;
        if (FolderPtr internet = ftv1_.SelectedFolder()) internet->SetExpanded(true);
        if (!alive.Alive()) return;
      }
      displayName = pageName;
      report = true;
    } else if (ftv1_.SpecialFolderText(CSIDL_DESKTOP) == pageName) {
      // The desktop: the tree keeps its selection.
      FolderPtr selected = ftv1_.SelectedFolder();
      displayName = selected ? selected->DisplayName() : std::wstring();
      report = true;
    } else if (!url.empty()) {
      if (!SelectedFolderIs(url)) {
        ftv1_.SetSelectedFolder(url);
        if (!alive.Alive()) return;
      }
      FolderPtr selected = ftv1_.SelectedFolder();
      displayName = selected ? selected->DisplayName() : std::wstring();
      report = true;
    }
  }
  if (!alive.Alive()) return;
  if (listViewWnd_ != nullptr) {
    // The first item gets the focus without being selected.
    FocusListItem(listViewWnd_, 0, true);
    FocusListItem(listViewWnd_, 0, false);
  }
  treeGuard_ = false;
  SetBusyPointer(false);
  // The pane's own part is done: the container's handler may navigate again
  // or process messages, and a tree click meanwhile navigates.
  if (report) RaiseNavigateComplete(displayName, url, url);
}

void ExplorerViewControl::OnNavigateError(const std::wstring& url) {
  // A location the browser cannot show (under Wine: Printers, the Recycle
  // Bin, Network and the Internet folder) leaves the browser where it was.
  // The tree goes back there too, while the navigation still counts as under
  // way so that this selection does not navigate again; then the busy state
  // ends and the status bar says why.
  const Liveness::Watch alive = life_.Watched();
  Completing completing(completing_, life_);
  navigating_ = true;
  // The reason belongs to this failure alone.
  const std::wstring reason =
      failureText_.empty() ? L"Cannot open \"" + url + L"\"." : std::exchange(failureText_, std::wstring());
  const std::wstring shown = webBrowser1_.LocationURL();
  if (!shown.empty() && !SelectedFolderIs(shown)) {
    ftv1_.SetSelectedFolder(shown);
    if (!alive.Alive()) return;
  }
  EndNavigationUi();
  treeGuard_ = false;
  statusBar_.ShowNavigationError(reason);
}

void ExplorerViewControl::OnStatusTextChange(const std::wstring& text) {
  // The browser gives the reason for a failed navigation as a status text
  // just before it reports the failure.
  failureText_ = text;
  statusBar_.OnStatusTextChange(text);
}

void ExplorerViewControl::OnProgressChange(long progress, long progressMax) {
  // A status text counts as the reason for a failure only when it comes
  // straight before it: the browser reports the failure's progress first.
  failureText_.clear();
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
  RaiseNavigateComplete(selected->DisplayName(), path, std::wstring());
}

void ExplorerViewControl::OnTreeSelection(const FolderPtr& folder, bool moving) {
  const Liveness::Watch alive = life_.Watched();
  // Once the browser is complete, the busy state lasts only until the
  // timer's next tick; a selection of the user's in that span would be lost,
  // leaving the tree on a folder the browser does not show. It ends now,
  // except for the selections the pane makes itself to follow the browser.
  if (navigating_ && completing_ == 0 && webBrowser1_.ReadyState() == READYSTATE_COMPLETE) EndNavigationUi();
  if (moving && navigating_) {
    NavigateStop();
    if (!alive.Alive()) return;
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
  NavigateToFolder(folder);
}

void ExplorerViewControl::OnTreeShellChange(long code) {
  if (code != SHCNE_UPDATEDIR || !InWebView()) return;
  if (!SelectedFolderIs(ftv1_.SpecialFolderText(CSIDL_INTERNET))) return;
  FolderPtr internet = ftv1_.SelectedFolder();
  const Liveness::Watch alive = life_.Watched();
  for (FolderPtr child = internet ? internet->Child() : FolderPtr(); child; child = child->NextSibling()) {
    if (webBrowser1_.LocationURL() != child->FullPath()) continue;
    if (window_ != nullptr) SetTimer(window_, kNavigatingTimer, kNavigatingInterval, nullptr);
    navigating_ = true;
    {
      Completing completing(completing_, life_);
      child->SetSelected(true);
    }
    if (!alive.Alive()) return;
    RaiseNavigateComplete(child->DisplayName(), child->FullPath(), std::wstring());
    return;
  }
}

void ExplorerViewControl::PostOpenChildFolder(const std::wstring& name) {
  FolderPtr selected = ftv1_.SelectedFolder();
  if (!selected || window_ == nullptr) return;
  openChildName_ = name;
  openChildParent_ = ClonePidl(selected->pidlFQ());
  if (!openChildPosted_) openChildPosted_ = PostMessageW(window_, kOpenChildFolderMessage, 0, 0) != FALSE;
}

void ExplorerViewControl::OpenPostedChildFolder() {
  openChildPosted_ = false;
  const std::wstring name = std::exchange(openChildName_, std::wstring());
  const UniquePidl parent = std::exchange(openChildParent_, UniquePidl());
  FolderPtr selected = ftv1_.SelectedFolder();
  if (name.empty() || !parent || !selected || !SamePidl(parent.get(), selected->pidlFQ())) return;
  auto keep = weak_from_this().lock();
  SelectChildFolder(selected, name);
}

}  // namespace drafthold
