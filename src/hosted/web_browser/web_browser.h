// WebBrowser: shows one location at a time inside a "Shell Embedding" window,
// a direct child of the window it is given. A folder is shown in the system's
// own folder view (IShellView, hosted through our IShellBrowser), created anew
// under "Shell Embedding" for each folder; a web address is shown in a small
// "Shell DocObject View" document that names the address and offers to open
// it in the user's web browser.
//
// Navigations run asynchronously, as the platform's browser control runs
// them: Navigate queues the request and returns; the events follow from the
// message loop in the order BeforeNavigate2, ProgressChange, (the new view
// window is created) CommandStateChange for forward and back, ProgressChange,
// NavigateComplete2. A newer request replaces one not yet started. A location that cannot be shown raises
// NavigateError instead of NavigateComplete2 and leaves the current view as it was.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <shlobj.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosted/folder_tree/shell_text.h"
#include "shell_support/handles.h"

namespace drafthold {

class BrowserSite;

class WebBrowser {
 public:
  // The command numbers of CommandStateChange, as the platform's browser
  // control numbers them.
  static constexpr long kCommandForward = 1;  // CSC_NAVIGATEFORWARD
  static constexpr long kCommandBack = 2;     // CSC_NAVIGATEBACK

  WebBrowser();
  ~WebBrowser();
  WebBrowser(const WebBrowser&) = delete;
  WebBrowser& operator=(const WebBrowser&) = delete;

  // Creates "Shell Embedding" as a child of `parent`. Nothing is shown until
  // the first navigation.
  bool Create(HWND parent, const RECT& rect);

  // The "Shell Embedding" window: the one to move and size.
  HWND hwnd() const noexcept { return embedding_.get(); }
  // The folder view's window while a folder is shown, else none.
  HWND ViewHwnd() const noexcept { return viewWindow_; }

  // Queues a navigation to a path, a "file:" URL, a parsing name ("::{...}")
  // or a web address. False only for an empty text or before Create.
  bool Navigate(const std::wstring& url);
  // Queues a navigation to an absolute item id list given as its bytes; false
  // when the bytes do not hold a whole list (with its terminator).
  bool Navigate2(const std::vector<BYTE>& idList);
  // Queue a navigation through the history; false when there is none that way.
  bool GoBack();
  bool GoForward();
  // Drops a navigation that has not started yet.
  void Stop();

  // The current location's display name and its parsing name (a folder's
  // path, the desktop folder's path for the desktop, "::{...}" for a virtual
  // folder, the address of a web document); empty before the first
  // navigation completed.
  const std::wstring& LocationName() const noexcept { return locationName_; }
  const std::wstring& LocationURL() const noexcept { return locationUrl_; }
  // The current folder's absolute id list; none while a document is shown.
  const ITEMIDLIST* LocationPidl() const noexcept { return location_.get(); }

  // READYSTATE_UNINITIALIZED (0) before the first navigation was asked for,
  // READYSTATE_LOADING (1) while one is queued, READYSTATE_COMPLETE (4) once
  // it ended, whether it completed, failed or was stopped.
  long ReadyState() const noexcept { return readyState_; }
  bool Busy() const noexcept { return readyState_ != READYSTATE_COMPLETE && readyState_ != 0; }
  bool InWebView() const noexcept { return documentWindow_ != nullptr; }

  // A navigation is about to start; `url` is the text or parsing name asked for.
  std::function<void(const std::wstring& url)> BeforeNavigate2;
  // A navigation completed; `url` is the new LocationURL.
  std::function<void(const std::wstring& url)> NavigateComplete2;
  // A navigation could not be completed; nothing else changed.
  std::function<void(const std::wstring& url)> NavigateError;
  // After each completed navigation, for kCommandForward and kCommandBack,
  // before NavigateComplete2 (so that its handler sees the new states).
  std::function<void(long command, bool enable)> CommandStateChange;
  std::function<void(long progress, long progressMax)> ProgressChange;
  // Texts the folder view shows in its browser's status bar (item counts,
  // menu help), and the reason a navigation failed.
  std::function<void(const std::wstring& text)> StatusTextChange;

 private:
  friend class BrowserSite;
  struct Entry {
    SharedPidl pidl;   // a folder
    std::wstring url;  // a web document when pidl is none
  };
  struct Request {
    std::wstring text;                   // a text still to resolve, or
    SharedPidl pidl;                     // an absolute list
    std::optional<size_t> historyIndex;  // a move through the history
  };

  // The "Shell Embedding" window's messages, and the document window's.
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleDocumentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Queue(Request request);
  void RunPending();
  bool ShowFolder(const SharedPidl& pidl);
  bool ShowDocument(const std::wstring& url);
  void CloseFolderView();
  void CloseDocument();
  void Fail(const std::wstring& url, const std::wstring& reason);
  void Layout();
  void LayoutDocument(HWND document);
  void RaiseProgress(long progress, long progressMax);
  bool Raise(const std::function<void(const std::wstring&)>& event, const std::wstring& text);
  // From the folder view, through BrowserSite.
  HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags);
  void PostStatusText(std::wstring text);
  HRESULT OnDefaultCommand(IShellView* view);

  UniqueHwnd embedding_;
  HWND documentWindow_ = nullptr;
  std::wstring documentUrl_;  // the address the document window names
  HWND viewWindow_ = nullptr;
  ComPtr<IShellView> view_;
  ComPtr<BrowserSite> site_;
  SharedPidl location_;
  std::wstring locationName_, locationUrl_;
  long readyState_ = 0;
  FOLDERSETTINGS settings_ = {FVM_DETAILS, 0};
  std::vector<Entry> history_;
  size_t historyIndex_ = 0;
  std::optional<Request> pending_;
  unsigned requestSerial_ = 0;  // counts requests, to notice one made inside an event
  unsigned shownSerial_ = 0;    // counts locations shown, to notice one shown inside an event
  std::vector<std::wstring> statusTexts_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace drafthold
