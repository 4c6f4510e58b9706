/*
 * Test helpers: they set file times, make and read solid-colour icons, and provide a scripted test
 * pane and the main-window fixture. TestPane reports navigations to its host in one of two ways:
 * at once, or through a private window message that drains a mutex-guarded queue, so reports can
 * come from other threads. The fixture builds a MainWindow whose pane factory fills `panes_` slot
 * by slot. It then pumps messages so that posted scans run. Its query helpers read the list view,
 * status label, caption and image list directly through Win32 calls.
 */
#include "main_window_fixture.h"

#include <algorithm>

namespace drafthold::test {

namespace {
// Private message for queued navigations; the WM_APP range keeps it clear of system messages.
constexpr UINT kPostedNavigation = WM_APP + 7;
}

void SetWriteTime(const std::wstring& path, ULONGLONG ticks) {
  UniqueFile file(
      CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
  // FILETIME splits the 64-bit tick count into a low and a high half, e.g. ticks 0x100000002 give
  // low 2 and high 1.
  const FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

UniqueIcon MakeSolidIcon(int size, COLORREF colour) {
  UniqueBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  UniqueBitmap image;
  {
    // The bitmap is made compatible with the screen, since a fresh memory DC holds a 1x1
    // monochrome bitmap and would give a monochrome image.
    WindowDc screen(nullptr);
    image.reset(CreateCompatibleBitmap(screen.get(), size, size));
  }
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  {
    SelectInDc select(dc.get(), image.get());
    const RECT all = {0, 0, size, size};
    SetBkColor(dc.get(), colour);
    // ETO_OPAQUE with no text fills the rectangle with the background colour, painting the whole
    // square.
    ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  }
  {
    // A mask of zeros: every pixel of the image is opaque.
    SelectInDc select(dc.get(), mask.get());
    PatBlt(dc.get(), 0, 0, size, size, BLACKNESS);
  }
  // TRUE marks an icon, so the hotspot fields are ignored.
  ICONINFO info = {TRUE, 0, 0, mask.get(), image.get()};
  return UniqueIcon(CreateIconIndirect(&info));
}

COLORREF IconColour(HICON icon) {
  ICONINFO info = {};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return CLR_INVALID;
  // GetIconInfo hands back new bitmaps that the caller must delete; wrapping both frees them on
  // every return path below.
  UniqueBitmap mask(info.hbmMask), image(info.hbmColor);
  BITMAP bitmap = {};
  if (!image || !GetObjectW(image.get(), sizeof bitmap, &bitmap)) return CLR_INVALID;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  SelectInDc select(dc.get(), image.get());
  // Reads the centre pixel, e.g. (16,16) of a 32x32 icon.
  return GetPixel(dc.get(), bitmap.bmWidth / 2, bitmap.bmHeight / 2);
}

TestPane::TestPane(HWND parent, ExplorerViewHost host, COLORREF smallColour, COLORREF largeColour)
    : window_(MakeHiddenWindow(Proc, parent)),
      smallIcon_(MakeSolidIcon(GetSystemMetrics(SM_CXSMICON), smallColour)),
      largeIcon_(MakeSolidIcon(GetSystemMetrics(SM_CXICON), largeColour)),
      host_(std::move(host)) {
  // Proc finds the pane through GWLP_USERDATA; messages arriving before this line see null and go
  // to DefWindowProcW.
  SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TestPane::Navigate(const std::wstring& pathOrParsingName) {
  navigations.push_back(pathOrParsingName);
  // The display name is the part after the last backslash, e.g. "C:\a\b" gives "b"; with no
  // backslash the whole string is used.
  const auto slash = pathOrParsingName.find_last_of(L'\\');
  Navigate(slash == std::wstring::npos ? pathOrParsingName : pathOrParsingName.substr(slash + 1),
           pathOrParsingName);
}

void TestPane::Navigate(const std::wstring& displayName, const std::wstring& path) {
  location_ = path;
  if (host_.navigateComplete) host_.navigateComplete(displayName, path);
}

void TestPane::PostNavigate(const std::wstring& displayName, const std::wstring& path) {
  {
    // Only the queue push is locked; posting happens outside the lock.
    std::lock_guard lock(postedMutex_);
    posted_.emplace_back(displayName, path);
  }
  PostMessageW(window_.get(), kPostedNavigation, 0, 0);
}

LRESULT CALLBACK TestPane::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto self = reinterpret_cast<TestPane*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Each posted message consumes one queued entry. The lock is released before Navigate so that a
  // host callback can call PostNavigate again without deadlocking on the non-recursive mutex.
  if (message == kPostedNavigation && self != nullptr) {
    std::unique_lock lock(self->postedMutex_);
    if (self->posted_.empty()) return 0;
    auto [displayName, path] = self->posted_.front();
    self->posted_.pop_front();
    lock.unlock();
    self->Navigate(displayName, path);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

MainWindowTest::MainWindowTest(bool singleClick, PaneMade paneMade) : paneMade_(std::move(paneMade)) {
  environment_.singleClick = singleClick;
  MakeWindow();
}

void MainWindowTest::MakeWindow(const Tweak& tweak) {
  // The old window is destroyed and its messages pumped before the slots are cleared, so no
  // teardown message reaches the new panes.
  if (window_) {
    window_.reset();
    PumpMessages();
    panes_ = {};
  }
  LastNavigatedUrl().clear();
  MainWindowOptions options;
  options.paneFactory = [this](HWND parent, const ExplorerViewSettings& settings, ExplorerViewHost host) {
    // Each new pane takes the first empty slot, and its view number is that slot's offset. A pane
    // made when every slot is full is still returned, but it is not recorded and paneMade_ is not
    // called for it.
    const auto slot = std::find(panes_.begin(), panes_.end(), nullptr);
    const int view = static_cast<int>(slot - panes_.begin());
    auto pane =
        std::make_shared<TestPane>(parent, std::move(host), SmallIconColour(view), LargeIconColour(view));
    pane->splitPercent = settings.splitPercent;
    if (slot != panes_.end()) {
      *slot = pane.get();
      if (paneMade_) paneMade_(view, *pane);
    }
    return pane;
  };
  options.pictures = pictures_;
  options.onDestroyed = [this] { ++destroyed_; };
  // No reader threads, so drawings are read on the window's thread, as the pumps below expect.
  options.readerThreads = 0;
  // A test that changes its folders sees the list change when it rescans,
  // unless it watches them.
  options.folderWatch.reset();
  // The tweak runs after the defaults, so it can override any of them.
  if (tweak) tweak(options);
  window_ = std::make_unique<MainWindow>(std::move(options));
  if (!window_->Create()) throw std::runtime_error("the main window was not created");
  // Read before any pumping, this count covers only the drawings read inside Create.
  readsInCreate_ = pictures_->Asked().size();
  PumpMessages();
}

MainWindowTest::~MainWindowTest() {
  window_.reset();
  PumpMessages();
}

std::vector<ListedItem> MainWindowTest::Items(int view) {
  std::vector<ListedItem> items;
  const int count = ListView_GetItemCount(list(view));
  for (int i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = i;
    item.pszText = text;
    item.cchTextMax = 512;
    ListView_GetItem(list(view), &item);
    // The image index becomes 1-based, e.g. iImage 0 is icon 1, matching ListedItem.
    items.push_back({window_->ItemKey(view, i), text, item.iImage + 1});
  }
  return items;
}

std::wstring MainWindowTest::Status(int view) {
  wchar_t text[256] = {};
  GetWindowTextW(window_->StatusLabel(view), text, 256);
  return text;
}

std::wstring MainWindowTest::Caption() {
  wchar_t text[512] = {};
  GetWindowTextW(window_->Window(), text, 512);
  return text;
}

std::vector<unsigned char> MainWindowTest::ImagePixels(int view, int position) {
  IMAGEINFO info = {};
  // Positions are 1-based, so position 1 is image-list index 0; an unknown position yields no
  // pixels.
  if (!ImageList_GetImageInfo(window_->ImageList(view), position - 1, &info)) return {};
  const int width = info.rcImage.right - info.rcImage.left, height = info.rcImage.bottom - info.rcImage.top;
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  UniqueBitmap copy;
  {
    WindowDc screen(nullptr);
    copy.reset(CreateCompatibleBitmap(screen.get(), width, height));
  }
  {
    SelectInDc select(dc.get(), copy.get());
    ImageList_Draw(window_->ImageList(view), position - 1, dc.get(), 0, 0, ILD_NORMAL);
  }
  BITMAPINFO bitmapInfo = {};
  // A negative height asks for top-down rows, and 32 bits give 4 bytes per pixel, e.g. 16x16
  // yields 1024 bytes.
  bitmapInfo.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  GetDIBits(dc.get(), copy.get(), 0, height, pixels.data(), &bitmapInfo, DIB_RGB_COLORS);
  return pixels;
}

void MainWindowTest::NavigateTo(int view, const std::wstring& folder) {
  const auto slash = folder.find_last_of(L'\\');
  NavigateAndScan(view, slash == std::wstring::npos ? folder : folder.substr(slash + 1), folder);
}

void MainWindowTest::NavigateAndScan(int view, const std::wstring& displayName, const std::wstring& path) {
  pane(view).Navigate(displayName, path);
  // The scan that the report posted runs from the loop, as in the program.
  PumpMessages();
}

void MainWindowTest::SelectItems(int view, std::initializer_list<int> items) {
  // Item -1 applies the change to every item, clearing the whole selection before the listed items
  // are selected.
  ListView_SetItemState(list(view), -1, 0, LVIS_SELECTED);
  for (int item : items) ListView_SetItemState(list(view), item, LVIS_SELECTED, LVIS_SELECTED);
}

std::vector<int> MainWindowTest::SelectedItems(int view) {
  std::vector<int> selected;
  // Starting from -1 searches from the first item, and the loop ends when no further selected item
  // returns -1.
  for (int i = ListView_GetNextItem(list(view), -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(list(view), i, LVNI_SELECTED))
    selected.push_back(i);
  return selected;
}

LPARAM MainWindowTest::ItemPoint(int view, int item) {
  RECT rect = {};
  ListView_GetItemRect(list(view), item, &rect, LVIR_ICON);
  // The icon rectangle's centre, in the list's client coordinates, packed the way mouse messages
  // expect.
  return MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

void MainWindowTest::Drag(int view, int item, int dx, int dy) {
  const LPARAM from = ItemPoint(view, item);
  const LPARAM to = MAKELPARAM(LOWORD(from) + dx, HIWORD(from) + dy);
  // Down, move and up are sent synchronously in order, so the list has handled a complete drag
  // before Drag returns.
  SendMessageW(list(view), WM_LBUTTONDOWN, MK_LBUTTON, from);
  SendMessageW(list(view), WM_MOUSEMOVE, MK_LBUTTON, to);
  SendMessageW(list(view), WM_LBUTTONUP, 0, to);
}

void MainWindowTest::ClickTab(int tab) {
  RECT rect = {};
  TabCtrl_GetItemRect(window_->TabControl(), tab, &rect);
  // The tab's centre in client coordinates, clicked with a button down and up.
  const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  SendMessageW(window_->TabControl(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendMessageW(window_->TabControl(), WM_LBUTTONUP, 0, point);
}

void MainWindowTest::ClickBox(int view, DrawingKind kind) {
  // BM_CLICK makes the box act as if clicked, so its notification reaches the window.
  SendMessageW(window_->FilterBox(view, kind), BM_CLICK, 0, 0);
}

}  // namespace drafthold::test
