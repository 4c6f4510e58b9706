#include "hosted/web_browser/web_browser.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "shell_support/disk_file.h"
#include "shell_support/environment.h"
#include "shell_support/shell_namespace.h"
#include "shell_support/win_helpers.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kEmbeddingClass[] = L"Shell Embedding";
constexpr wchar_t kDocumentClass[] = L"Shell DocObject View";
constexpr UINT kRunMessage = WM_APP + 1;
constexpr UINT kStatusMessage = WM_APP + 2;
// Shell components find the browser that hosts them by sending this to its
// window (the shell's CWM_GETISHELLBROWSER); the answer is not AddRef'ed.
constexpr UINT kGetShellBrowser = WM_USER + 7;
constexpr int kDocumentTextId = 1;
constexpr int kDocumentOpenId = 2;

// {4C96BE40-915C-11CF-99D3-00AA004AE837}, the top-level browser service.
constexpr GUID kTopLevelBrowserService = {
    0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// Takes a list that the shell allocated.
PidlValue Own(ITEMIDLIST* pidl) { return PidlValue(UniquePidl(pidl)); }

bool SameEntryLocation(const PidlValue& pidl, const std::wstring& url, const PidlValue& otherPidl,
                       const std::wstring& otherUrl) {
  if (pidl || otherPidl) return pidl && otherPidl && SamePidl(pidl.get(), otherPidl.get());
  return url == otherUrl;
}

// The size of the item id list at the start of `size` bytes, its terminator
// included; 0 when the bytes hold no whole list. Only bytes inside the buffer
// are read: each count must cover at least its own two bytes and stay within
// the buffer, up to a zero terminator.
size_t ListSizeWithin(const BYTE* bytes, size_t size) {
  if (bytes == nullptr) return 0;
  size_t offset = 0;
  while (offset + sizeof(USHORT) <= size) {
    USHORT count = 0;
    std::memcpy(&count, bytes + offset, sizeof count);
    if (count == 0) return offset + sizeof count;
    if (count < sizeof count || count > size - offset) return 0;
    offset += count;
  }
  return 0;
}

bool RegisterClasses(WNDPROC embedding, WNDPROC document) {
  const auto background = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  static const bool registered = RegisterWindowClass(kEmbeddingClass, embedding, background) &&
                                 RegisterWindowClass(kDocumentClass, document, background);
  return registered;
}

}  // namespace

// The COM face that the folder view sees: our IShellBrowser, with the
// optional interfaces through which a hosted view asks its browser for more.
// It outlives the WebBrowser if the view keeps a reference; once detached it
// answers every request with a failure.
class BrowserSite final : public IShellBrowser,
                          public ICommDlgBrowser,
                          public IServiceProvider,
                          public IFolderViewOptions {
 public:
  explicit BrowserSite(WebBrowser* browser) : browser_(browser) {}
  void Detach() noexcept { browser_ = nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IShellBrowser)
      *object = static_cast<IShellBrowser*>(this);
    else if (riid == IID_ICommDlgBrowser)
      *object = static_cast<ICommDlgBrowser*>(this);
    else if (riid == IID_IServiceProvider)
      *object = static_cast<IServiceProvider*>(this);
    else if (riid == IID_IFolderViewOptions)
      *object = static_cast<IFolderViewOptions*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IOleWindow
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = browser_ != nullptr ? browser_->embedding_.get() : nullptr;
    return *window != nullptr ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IShellBrowser. The view's menus and toolbar buttons have nowhere to go:
  // the explorer pane has neither.
  HRESULT STDMETHODCALLTYPE InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS widths) override {
    if (widths != nullptr) widths->width[0] = widths->width[2] = widths->width[4] = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMenuSB(HMENU, HOLEMENU, HWND) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RemoveMenusSB(HMENU) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetStatusTextSB(LPCWSTR text) override {
    if (browser_ == nullptr) return E_FAIL;
    try {
      browser_->PostStatusText(text != nullptr ? text : L"");
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE EnableModelessSB(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE TranslateAcceleratorSB(MSG*, WORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags) override {
    if (browser_ == nullptr) return E_FAIL;
    try {
      return browser_->BrowseObject(pidl, flags);
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT STDMETHODCALLTYPE GetViewStateStream(DWORD, IStream** stream) override {
    if (stream != nullptr) *stream = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetControlWindow(UINT, HWND* window) override {
    if (window != nullptr) *window = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SendControlMsg(UINT id, UINT message, WPARAM, LPARAM lParam,
                                           LRESULT* result) override {
    if (result != nullptr) *result = 0;
    if (browser_ == nullptr) return E_FAIL;
    // The view writes its status texts (the item count) to the browser's
    // status bar; they become StatusTextChange. Wine's view only sets the
    // bar's parts and writes no text of its own.
    if (id != FCW_STATUS || lParam == 0) return S_OK;
    try {
      if (message == SB_SETTEXTW)
        browser_->PostStatusText(reinterpret_cast<const wchar_t*>(lParam));
      else if (message == SB_SETTEXTA)
        browser_->PostStatusText(GetStrFromPtrA(reinterpret_cast<const char*>(lParam)));
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE QueryActiveShellView(IShellView** view) override {
    if (view == nullptr) return E_POINTER;
    *view = nullptr;
    if (browser_ == nullptr || !browser_->view_) return E_FAIL;
    return browser_->view_.CopyTo(view);
  }
  HRESULT STDMETHODCALLTYPE OnViewWindowActive(IShellView*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetToolbarItems(LPTBBUTTONSB, UINT, UINT) override { return S_OK; }

  // ICommDlgBrowser: the view's default command (double click, Enter) on a
  // folder opens that folder here instead of in a new window.
  HRESULT STDMETHODCALLTYPE OnDefaultCommand(IShellView* view) override {
    if (browser_ == nullptr) return S_FALSE;
    try {
      return browser_->OnDefaultCommand(view);
    } catch (...) {
      return S_FALSE;
    }
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(IShellView*, ULONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IncludeObject(IShellView*, PCUITEMID_CHILD) override { return S_OK; }

  // IServiceProvider
  HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (service == IID_IShellBrowser || service == kTopLevelBrowserService)
      return QueryInterface(riid, object);
    return E_NOINTERFACE;
  }

  // IFolderViewOptions: a view that asks which layout its browser wants gets
  // the list-view layout, whose "SysListView32" the explorer pane hooks.
  HRESULT STDMETHODCALLTYPE SetFolderViewOptions(FOLDERVIEWOPTIONS mask, FOLDERVIEWOPTIONS flags) override {
    options_ = static_cast<FOLDERVIEWOPTIONS>((options_ & ~mask) | (flags & mask) | FVO_VISTALAYOUT);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFolderViewOptions(FOLDERVIEWOPTIONS* options) override {
    if (options == nullptr) return E_POINTER;
    *options = options_;
    return S_OK;
  }

 private:
  ~BrowserSite() = default;

  std::atomic<ULONG> references_{1};
  WebBrowser* browser_;
  FOLDERVIEWOPTIONS options_ = FVO_VISTALAYOUT;
};

WebBrowser::WebBrowser() = default;

WebBrowser::~WebBrowser() {
  life_.End();
  pending_.reset();
  CloseFolderView();
  if (site_) site_->Detach();
  if (embedding_) SetWindowLongPtrW(embedding_.get(), GWLP_USERDATA, 0);
  if (documentWindow_ != nullptr) SetWindowLongPtrW(documentWindow_, GWLP_USERDATA, 0);
  embedding_.reset();
}

bool WebBrowser::Create(HWND parent, const RECT& rect) {
  if (embedding_) return false;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!RegisterClasses(WindowProcedure<WebBrowser, &WebBrowser::HandleMessage>,
                       WindowProcedure<WebBrowser, &WebBrowser::HandleDocumentMessage>))
    return false;
  // Created with the new child views, so that the parent learns of each one
  // through WM_PARENTNOTIFY.
  HWND embedding =
      CreateWindowExW(0, kEmbeddingClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect.left, rect.top,
                      rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, instance, this);
  if (embedding == nullptr) return false;
  embedding_.reset(embedding);
  site_.Attach(new BrowserSite(this));
  return true;
}

LRESULT WebBrowser::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      // Destroyed with its parent: the view's window went with it, the view
      // itself is let go, and the object lives on without windows.
      pending_.reset();
      CloseFolderView();
      documentWindow_ = nullptr;
      embedding_.release();
      return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_SIZE:
      Layout();
      return 0;
    case WM_SETFOCUS:
      if (viewWindow_ != nullptr) SetFocus(viewWindow_);
      return 0;
    case kRunMessage:
      RunPending();
      return 0;
    case kStatusMessage: {
      std::vector<std::wstring> texts = std::move(statusTexts_);
      statusTexts_.clear();
      for (const std::wstring& text : texts) {
        if (!RaiseEvent(life_, StatusTextChange, text)) return 0;
      }
      return 0;
    }
    case kGetShellBrowser:
      return reinterpret_cast<LRESULT>(static_cast<IShellBrowser*>(site_.Get()));
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void WebBrowser::Layout() {
  if (!embedding_) return;
  RECT client = {};
  GetClientRect(embedding_.get(), &client);
  if (viewWindow_ != nullptr) MoveWindow(viewWindow_, 0, 0, client.right, client.bottom, TRUE);
  if (documentWindow_ != nullptr) MoveWindow(documentWindow_, 0, 0, client.right, client.bottom, TRUE);
}

void WebBrowser::Queue(Request request) {
  pending_ = std::move(request);
  ++requestSerial_;
  readyState_ = READYSTATE_LOADING;
  PostMessageW(embedding_.get(), kRunMessage, 0, 0);
}

bool WebBrowser::Navigate(const std::wstring& url) {
  if (!embedding_ || url.empty()) return false;
  Queue({url, {}, {}});
  return true;
}

bool WebBrowser::Navigate2(const std::vector<BYTE>& idList) {
  if (!embedding_) return false;
  const size_t total = ListSizeWithin(idList.data(), idList.size());
  if (total == 0) return false;
  auto* copy = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(total));
  if (copy == nullptr) return false;
  std::memcpy(copy, idList.data(), total);
  Queue({{}, Own(copy), {}});
  return true;
}

bool WebBrowser::GoBack() {
  if (!embedding_ || history_.empty() || historyIndex_ == 0) return false;
  const Entry& entry = history_[historyIndex_ - 1];
  Queue({entry.pidl ? std::wstring() : entry.url, entry.pidl.Clone(), historyIndex_ - 1});
  return true;
}

bool WebBrowser::GoForward() {
  if (!embedding_ || historyIndex_ + 1 >= history_.size()) return false;
  const Entry& entry = history_[historyIndex_ + 1];
  Queue({entry.pidl ? std::wstring() : entry.url, entry.pidl.Clone(), historyIndex_ + 1});
  return true;
}

void WebBrowser::Stop() {
  pending_.reset();
  if (readyState_ == READYSTATE_LOADING) readyState_ = READYSTATE_COMPLETE;
}

void WebBrowser::RunPending() {
  if (!pending_) return;
  Request request = std::move(*pending_);
  pending_.reset();
  const std::wstring label = request.pidl ? ShellParsingName(request.pidl.get()) : request.text;

  // Handlers may ask for another location and even pump messages, which runs
  // that newer navigation inside this one. A newer request supersedes this
  // one until it is shown; once this one is shown, a newer one that completed
  // meanwhile makes this one's remaining events stale.
  const unsigned serial = requestSerial_;
  auto superseded = [this, serial] { return pending_.has_value() || requestSerial_ != serial; };
  // Every text an event is given is a local of its own, which no handler
  // can change under it.
  if (!RaiseEvent(life_, BeforeNavigate2, label) || superseded()) return;
  if (!RaiseEvent(life_, ProgressChange, 0L, 100L) || superseded()) return;
  const Liveness::Watch watch = life_.Watched();

  PidlValue pidl = std::move(request.pidl);
  std::wstring webAddress;
  if (!pidl) {
    if (IsWebAddress(request.text)) {
      webAddress = request.text;
    } else {
      pidl = PidlValue(ParseShellName(request.text));
      if (!pidl) return Fail(label, L"Cannot find \"" + label + L"\".");
    }
  }
  const bool shown = pidl ? ShowFolder(pidl) : ShowDocument(webAddress);
  if (!watch.Alive()) return;
  if (!shown) return Fail(label, L"Cannot open \"" + label + L"\".");
  const unsigned shownSerial = ++shownSerial_;
  auto stale = [this, shownSerial] { return shownSerial_ != shownSerial; };
  const std::wstring url = locationUrl_;

  if (request.historyIndex && *request.historyIndex < history_.size()) {
    historyIndex_ = *request.historyIndex;
  } else if (history_.empty() || !SameEntryLocation(history_[historyIndex_].pidl, history_[historyIndex_].url,
                                                    pidl, webAddress)) {
    // A new location drops the forward history; showing the current location
    // again adds nothing to go back to.
    if (!history_.empty()) history_.resize(historyIndex_ + 1);
    history_.push_back({std::move(pidl), webAddress});
    historyIndex_ = history_.size() - 1;
  }
  if (!pending_) readyState_ = READYSTATE_COMPLETE;

  const bool canForward = historyIndex_ + 1 < history_.size();
  const bool canBack = historyIndex_ > 0;
  if (!RaiseEvent(life_, CommandStateChange, kCommandForward, canForward) || stale()) return;
  if (!RaiseEvent(life_, CommandStateChange, kCommandBack, canBack) || stale()) return;
  if (!RaiseEvent(life_, ProgressChange, 100L, 100L) || stale()) return;
  RaiseEvent(life_, NavigateComplete2, url);
}

void WebBrowser::Fail(const std::wstring& url, const std::wstring& reason) {
  // Complete even when nothing was ever shown: an owner that waits for the
  // browser to be ready must not wait for ever.
  if (!pending_) readyState_ = READYSTATE_COMPLETE;
  if (!RaiseEvent(life_, ProgressChange, 100L, 100L)) return;
  if (!RaiseEvent(life_, StatusTextChange, reason)) return;
  RaiseEvent(life_, NavigateError, url);
}

bool WebBrowser::ShowFolder(const PidlValue& pidl) {
  if (!pidl || !embedding_ || !site_) return false;
  // The browser's location is a list of its own, never the history's.
  PidlValue location = pidl.Clone();
  if (!location) return false;
  if (!IsDesktopPidl(pidl.get()) && (ItemAttributes(pidl.get(), SFGAO_FOLDER) & SFGAO_FOLDER) == 0)
    return false;
  // A folder that cannot be read is not shown: its view would only pretend
  // that it is empty. The shell's own listing may not say so (Wine lists an
  // unreadable folder as empty), so a file-system folder is asked directly.
  const std::wstring path = FileSystemPath(pidl.get());
  if (!path.empty()) {
    WIN32_FIND_DATAW found;
    // By the long form, which a folder past MAX_PATH needs.
    const std::wstring pattern = NonDevicePath(path + (path.back() == L'\\' ? L"*" : L"\\*"));
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
  }
  ComPtr<IShellFolder> folder = BindToFolder(pidl.get());
  if (!folder) return false;
  ComPtr<IEnumIDList> probe;
  if (FAILED(folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &probe))) return false;

  ComPtr<IShellView> view;
  if (FAILED(folder->CreateViewObject(embedding_.get(), IID_PPV_ARGS(&view))) || !view) return false;
  // Windows 7 and later build an items view without a list view unless the
  // list-view layout is asked for.
  ComPtr<IFolderViewOptions> options;
  if (SUCCEEDED(view.As(&options))) options->SetFolderViewOptions(FVO_VISTALAYOUT, FVO_VISTALAYOUT);

  FOLDERSETTINGS settings = settings_;
  if (view_) view_->GetCurrentInfo(&settings);
  RECT client = {};
  GetClientRect(embedding_.get(), &client);
  // The new view is made before the old one goes, so that it can take over
  // the old view's settings and the window is never empty.
  ComPtr<IShellView> previous = view_;
  HWND created = nullptr;
  const HRESULT result = view->CreateViewWindow(previous.Get(), &settings, site_.Get(), &client, &created);
  if (FAILED(result) || created == nullptr) {
    if (created != nullptr) view->DestroyViewWindow();
    return false;
  }
  settings_ = settings;
  CloseFolderView();
  CloseDocument();
  view_ = view;
  viewWindow_ = created;
  location_ = std::move(location);
  locationName_ = ShellDisplayName(pidl.get());
  locationUrl_ = ShellParsingName(pidl.get());
  SetWindowPos(created, HWND_TOP, 0, 0, client.right, client.bottom, SWP_SHOWWINDOW);
  view_->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
  return true;
}

void WebBrowser::CloseFolderView() {
  if (!view_) return;
  ComPtr<IShellView> view = std::move(view_);
  view_.Reset();
  viewWindow_ = nullptr;
  view->UIActivate(SVUIA_DEACTIVATE);
  view->DestroyViewWindow();
}

void WebBrowser::CloseDocument() {
  if (documentWindow_ == nullptr) return;
  HWND document = std::exchange(documentWindow_, nullptr);
  DestroyWindow(document);
}

bool WebBrowser::ShowDocument(const std::wstring& url) {
  if (!embedding_) return false;
  // The old document goes first, so that the only document window under
  // "Shell Embedding" is always the one that shows the current address.
  CloseDocument();
  documentUrl_ = url;
  RECT client = {};
  GetClientRect(embedding_.get(), &client);
  HWND document = CreateWindowExW(0, kDocumentClass, url.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                                  0, client.right, client.bottom, embedding_.get(), nullptr,
                                  GetModuleHandleW(nullptr), this);
  if (document == nullptr) return false;
  CloseFolderView();
  documentWindow_ = document;
  location_.reset();
  locationName_ = url;
  locationUrl_ = url;
  return true;
}

LRESULT WebBrowser::HandleDocumentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const HINSTANCE instance = GetModuleHandleW(nullptr);
      const bool blank = documentUrl_.rfind(L"about:", 0) == 0;
      // about: addresses are empty pages; anything else is named, with a
      // way to open it where it can be shown.
      if (!blank) {
        const std::wstring text = L"This location is a web page:\r\n" + documentUrl_;
        CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                        hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDocumentTextId)), instance,
                        nullptr);
        CreateWindowExW(0, L"BUTTON", L"Open in web browser",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kDocumentOpenId)), instance, nullptr);
      }
      LayoutDocument(hwnd);
      return 0;
    }
    case WM_SIZE:
      LayoutDocument(hwnd);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_COMMAND:
      if (LOWORD(wParam) == kDocumentOpenId && HIWORD(wParam) == BN_CLICKED) {
        CurrentEnvironment().LaunchFile(hwnd, L"open", documentUrl_, L"", L"", SW_SHOWNORMAL);
        return 0;
      }
      break;
    case WM_NCDESTROY:
      // However it went, the window is not ours to touch any more.
      if (documentWindow_ == hwnd) documentWindow_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void WebBrowser::LayoutDocument(HWND document) {
  RECT client = {};
  GetClientRect(document, &client);
  constexpr int kMargin = 16, kTextHeight = 48, kButtonWidth = 160, kButtonHeight = 26;
  if (HWND text = GetDlgItem(document, kDocumentTextId))
    MoveWindow(text, kMargin, kMargin, std::max<int>(0, client.right - 2 * kMargin), kTextHeight, TRUE);
  if (HWND button = GetDlgItem(document, kDocumentOpenId))
    MoveWindow(button, kMargin, 2 * kMargin + kTextHeight, kButtonWidth, kButtonHeight, TRUE);
}

HRESULT WebBrowser::BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags) {
  if (!embedding_) return E_FAIL;
  if ((flags & SBSP_NAVIGATEBACK) != 0) return GoBack() ? S_OK : E_FAIL;
  if ((flags & SBSP_NAVIGATEFORWARD) != 0) return GoForward() ? S_OK : E_FAIL;
  PidlValue target;
  if ((flags & SBSP_PARENT) != 0) {
    if (!location_ || IsDesktopPidl(location_.get())) return E_FAIL;
    target = PidlValue(ParentPidl(location_.get()));
  } else if ((flags & SBSP_RELATIVE) != 0) {
    if (!location_ || pidl == nullptr) return E_INVALIDARG;
    target = Own(ILCombine(location_.get(), pidl));
  } else {
    if (pidl == nullptr) return E_INVALIDARG;
    target = PidlValue::CloneOf(pidl);
  }
  if (!target) return E_OUTOFMEMORY;
  // Queued, never run here: the view is inside its own message handling and
  // must not be destroyed under its feet.
  Queue({{}, std::move(target), {}});
  return S_OK;
}

HRESULT WebBrowser::OnDefaultCommand(IShellView* view) {
  if (view == nullptr || view != view_.Get() || !location_) return S_FALSE;
  // The selection is read from the view's data object: Wine's IFolderView
  // counts every item of the view as selected.
  ComPtr<IDataObject> data;
  if (FAILED(view_->GetItemObject(SVGIO_SELECTION, IID_PPV_ARGS(&data))) || !data) return S_FALSE;
  FORMATETC format = {static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), nullptr,
                      DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium = {};
  if (FAILED(data->GetData(&format, &medium))) return S_FALSE;
  UniquePidl child;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    const size_t size = GlobalSize(medium.hGlobal);
    if (const auto* bytes = static_cast<const BYTE*>(GlobalLock(medium.hGlobal))) {
      // One selected item opens here; several are left to the view's own
      // default, which opens each.
      UINT count = 0;
      if (size >= sizeof(CIDA)) std::memcpy(&count, bytes, sizeof count);
      if (count == 1 && size >= sizeof(UINT) * 3) {
        UINT offset = 0;
        std::memcpy(&offset, bytes + sizeof(UINT) * 2, sizeof offset);
        const size_t length = offset < size ? ListSizeWithin(bytes + offset, size - offset) : 0;
        if (length != 0) {
          child.reset(static_cast<ITEMIDLIST*>(CoTaskMemAlloc(length)));
          if (child) std::memcpy(child.get(), bytes + offset, length);
        }
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  if (!child) return S_FALSE;
  ComPtr<IShellFolder> folder = BindToFolder(location_.get());
  if (!folder) return S_FALSE;
  SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM | SFGAO_FILESYSTEM;
  PCUITEMID_CHILD list[] = {child.get()};
  if (FAILED(folder->GetAttributesOf(1, list, &attributes))) return S_FALSE;
  // A file (and a zip file, which the shell also calls a folder) is left to
  // the view, which opens it with its program.
  constexpr SFGAOF kFileStream = SFGAO_STREAM | SFGAO_FILESYSTEM;
  if ((attributes & SFGAO_FOLDER) == 0 || (attributes & kFileStream) == kFileStream) return S_FALSE;
  PidlValue target = Own(ILCombine(location_.get(), child.get()));
  if (!target) return S_FALSE;
  Queue({{}, std::move(target), {}});
  return S_OK;
}

void WebBrowser::PostStatusText(std::wstring text) {
  if (!embedding_) return;
  // Raised from the message loop, never inside the view's call: a handler
  // may do anything, even destroy this browser and the view with it.
  statusTexts_.push_back(std::move(text));
  if (statusTexts_.size() == 1) PostMessageW(embedding_.get(), kStatusMessage, 0, 0);
}

}  // namespace drafthold
