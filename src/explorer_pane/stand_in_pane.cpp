/*
 * Shows the user's desktop directory as an ExplorerView: a child window with a painted header
 * naming the folder (large icon, display name, path) above a list-mode list view of the folder's
 * visible entries. The constructor registers the window class once, creates the window bound to
 * the object, then the list view, gives the list the system's small image list and the message
 * font, and fills it. When first shown the window posts itself kReportShown, whose handling
 * refills the list, stores the path in LastNavigatedUrl and calls the navigate-complete handler;
 * Refresh does the same at once.
 */
#include "explorer_pane/stand_in_pane.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "shell_support/handles.h"
#include "shell_support/window_binding.h"

namespace drafthold {

namespace {

constexpr wchar_t kClassName[] = L"DraftholdStandInPane";
// Posted to itself when first shown: the report then reaches the container
// from the message loop, not from inside the container's ShowWindow call.
constexpr UINT kReportShown = WM_APP + 1;
// The strip above the folder's contents that names the folder.
constexpr int kHeaderHeight = 48;

struct FolderInfo {
  std::wstring displayName, path;
  UniqueIcon smallIcon, largeIcon;
};

// The path comes from the desktop's file-system directory; the name and icons come from the
// desktop's item identifier, and when that cannot be had the folder keeps only its path.
FolderInfo DesktopFolder() {
  FolderInfo folder;
  wchar_t path[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path)))
    folder.path = path;
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop))) return folder;
  UniquePidl pidl(desktop);
  // With SHGFI_PIDL the first argument is read as an item identifier list, not as a path string,
  // hence the cast.
  const auto pidlText = reinterpret_cast<LPCWSTR>(pidl.get());
  SHFILEINFOW info = {};
  if (SHGetFileInfoW(pidlText, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME))
    folder.displayName = info.szDisplayName;
  if (SHGetFileInfoW(pidlText, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ICON | SHGFI_SMALLICON))
    folder.smallIcon.reset(info.hIcon);
  if (SHGetFileInfoW(pidlText, 0, &info, sizeof info, SHGFI_PIDL | SHGFI_ICON | SHGFI_LARGEICON))
    folder.largeIcon.reset(info.hIcon);
  if (folder.displayName.empty()) folder.displayName = L"Desktop";
  return folder;
}

// The folders, then the files, of `folder` (hidden ones left out), each with
// its index in the system's small icon list.
struct Entry {
  std::wstring name;
  int icon;
  bool folder;
};

// An empty path lists nothing. FindExInfoBasic leaves short names unread, which the listing does
// not use.
std::vector<Entry> ListFolder(const std::wstring& folder) {
  std::vector<Entry> entries;
  if (folder.empty()) return entries;
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L".." || (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
    SHFILEINFOW info = {};
    // Its result is not checked: info starts zeroed, so a failed lookup leaves icon index 0.
    SHGetFileInfoW((folder + L"\\" + name).c_str(), 0, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    entries.push_back({name, info.iIcon, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // Folders sort before files; within each group the names compare logically, so "plan2" comes
  // before "plan10".
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return StrCmpLogicalW(a.name.c_str(), b.name.c_str()) < 0;
  });
  return entries;
}

// Major plus minor over 100: version 6.1 gives 6.01. Returns 0 when shell32 is not already loaded,
// since GetModuleHandleW loads nothing.
float ReadShellVersion() {
  using GetVersionProc = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
  HMODULE shell = GetModuleHandleW(L"shell32.dll");
  if (shell == nullptr) return 0.0f;
  auto proc =
      reinterpret_cast<GetVersionProc>(reinterpret_cast<void (*)()>(GetProcAddress(shell, "DllGetVersion")));
  if (proc == nullptr) return 0.0f;
  DLLVERSIONINFO info = {sizeof info};
  if (FAILED(proc(&info))) return 0.0f;
  return static_cast<float>(info.dwMajorVersion) + static_cast<float>(info.dwMinorVersion) / 100.0f;
}

class StandInExplorerView final : public ExplorerView {
 public:
  StandInExplorerView(HWND parent, const ExplorerViewSettings& settings)
      : view_(settings.view <= kViewList ? settings.view : kViewList), folder_(DesktopFolder()) {
    Register();
    // this goes in as the creation parameter, which BindWindowObject in StaticProc reads to tie
    // the window to the object.
    window_.reset(CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0,
                                  0, parent, nullptr, GetModuleHandleW(nullptr), this));
    // The folder's contents, as a shell folder view in list mode shows them.
    list_ = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_LIST | LVS_SHAREIMAGELISTS, 0,
                            0, 0, 0, window_.get(), nullptr, GetModuleHandleW(nullptr), nullptr);
    SHFILEINFOW info = {};
    // The system's image list is shared by the whole process: never destroyed here.
    auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (system != nullptr) ListView_SetImageList(list_, system, LVSIL_SMALL);
    NONCLIENTMETRICSW metrics = {sizeof metrics};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    // The list view does not take ownership of a font sent with WM_SETFONT, so font_ keeps it
    // alive for the list's life.
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    Fill();
  }

  HWND Window() const override { return window_.get(); }
  void SetNavigateCompleteHandler(NavigateCompleteHandler handler) override { handler_ = std::move(handler); }
  void Refresh() override { Report(); }
  void CancelSplit() override {}
  HICON SmallIcon() const override { return folder_.smallIcon.get(); }
  HICON LargeIcon() const override { return folder_.largeIcon.get(); }
  float ShellVersion() const override { return shellVersion_; }
  std::uint32_t View() const override { return view_; }
  // Values above kViewList are ignored, and the list keeps its LVS_LIST style whatever view_
  // holds.
  void SetView(std::uint32_t view) override {
    if (view <= kViewList) view_ = view;
  }

 private:
  static void Register() {
    static const bool registered = RegisterWindowClass(kClassName, StaticProc);
    (void)registered;
  }

  // An exception from Proc ends here and the message returns 0, so none propagates into the
  // system's dispatch.
  static LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = BindWindowObject<StandInExplorerView>(hwnd, message, lParam);
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    try {
      return self->Proc(hwnd, message, wParam, lParam);
    } catch (...) {
      return 0;
    }
  }

  LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_SHOWWINDOW:
        // A nonzero wParam means the window is being shown; reportPosted_ keeps a second show
        // before the post arrives from posting again.
        if (wParam && !reported_ && !reportPosted_)
          reportPosted_ = PostMessageW(hwnd, kReportShown, 0, 0) != 0;
        break;
      case kReportShown:
        if (!reported_) Report();
        return 0;
      case WM_PAINT:
        Paint(hwnd);
        return 0;
      case WM_SIZE:
        // The list sits one pixel inside the frame and below the header: a 400 by 300 client gives
        // a list at (1, 48), 398 by 251.
        MoveWindow(list_, 1, kHeaderHeight, LOWORD(lParam) - 2,
                   std::max(0, HIWORD(lParam) - kHeaderHeight - 1), TRUE);
        return 0;
      // The window is already being destroyed: releasing window_ keeps it from destroying the
      // handle again, and the cleared user data leaves later messages without an object.
      case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window_.release();
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  void Fill() {
    ListView_DeleteAllItems(list_);
    int index = 0;
    for (const Entry& entry : ListFolder(folder_.path)) {
      LVITEMW item = {};
      item.mask = LVIF_TEXT | LVIF_IMAGE;
      item.iItem = index++;
      item.pszText = const_cast<wchar_t*>(entry.name.c_str());
      item.iImage = entry.icon;
      ListView_InsertItem(list_, &item);
    }
  }

  void Report() {
    Fill();
    reported_ = true;
    LastNavigatedUrl() = folder_.path;
    if (handler_) handler_(folder_.displayName, folder_.path);
  }

  void Paint(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    // The header runs from the top to pixel 46, the shadow rule is row 47, and FrameRect borders
    // the whole client.
    RECT header = {client.left, client.top, client.right, kHeaderHeight - 1};
    FillRect(dc, &header, GetSysColorBrush(COLOR_3DFACE));
    FrameRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT rule = {client.left, kHeaderHeight - 1, client.right, kHeaderHeight};
    FillRect(dc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));

    NONCLIENTMETRICSW metrics = {sizeof metrics};
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW bold = metrics.lfMessageFont;
    bold.lfWeight = FW_BOLD;
    // The title font is a third larger than the message font: a height of -12 becomes -16.
    bold.lfHeight = bold.lfHeight * 4 / 3;
    UniqueFont titleFont(CreateFontIndirectW(&bold));
    UniqueFont textFont(CreateFontIndirectW(&metrics.lfMessageFont));

    const int margin = 8;
    if (folder_.largeIcon)
      DrawIconEx(dc, margin, margin, folder_.largeIcon.get(), 32, 32, 0, nullptr, DI_NORMAL);
    SetBkMode(dc, TRANSPARENT);
    // Text starts at 52, right of the 32-pixel icon drawn at 8.
    RECT title = {margin + 44, 5, client.right - margin, 26};
    {
      // Each SelectInDc is declared after its font, so the font leaves the DC before the font is
      // deleted.
      SelectInDc select(dc, titleFont.get());
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      DrawTextW(dc, folder_.displayName.c_str(), -1, &title, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    RECT path = {margin + 44, 26, client.right - margin, kHeaderHeight - 4};
    SelectInDc select(dc, textFont.get());
    SetTextColor(dc, RGB(0x55, 0x5B, 0x63));
    // DT_PATH_ELLIPSIS shortens a long path in its middle, keeping the last folder name visible.
    DrawTextW(dc, folder_.path.c_str(), -1, &path, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_NOPREFIX);
    EndPaint(hwnd, &paint);
  }

  std::uint32_t view_;
  FolderInfo folder_;
  float shellVersion_ = ReadShellVersion();
  NavigateCompleteHandler handler_;
  bool reported_ = false;
  bool reportPosted_ = false;
  UniqueFont font_;
  // Declared after font_, so the window and its list are destroyed before the font they use.
  UniqueHwnd window_;
  HWND list_ = nullptr;
};

}  // namespace

std::unique_ptr<ExplorerView> CreateStandInExplorerView(HWND parent, const ExplorerViewSettings& settings) {
  return std::make_unique<StandInExplorerView>(parent, settings);
}

}  // namespace drafthold
