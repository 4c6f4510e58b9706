// A main window with test panes and a recording picture source, over real
// folders of real drawings.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "explorer_pane/explorer_view.h"
#include "main_window/main_window.h"
#include "support/fake_environment.h"
#include "support/test_support.h"

namespace drafthold::test {

// Real drawings of the test data, by the version their first line declares.
inline constexpr wchar_t kVersion9[] = L"dwg/r11_LINE1.DWG";      // AC1009, no preview
inline constexpr wchar_t kVersion9NoCr[] = L"dwg/r11_BLANK.DWG";  // AC1009, no CR in the whole file
inline constexpr wchar_t kVersion15[] = L"dwg/r2000_807_1.dwg";   // AC1015, first line of 400 KB
inline constexpr wchar_t kVersion27[] = L"dwg/r2013_dimtad-dimjust.dwg";
inline constexpr wchar_t kVersion32[] = L"dwg/r2018_geoloc.dwg";
inline constexpr wchar_t kVersion32NoPicture[] = L"dwg/r2018_BLOCKPOLARPARAMETER.dwg";

// A pane that the test drives: it raises NavigateComplete when told to, at
// once or from its message queue, and records what the window asks of it.
class TestPane final : public ExplorerView {
 public:
  // The pane's folder icons are squares of one colour each, so that a test
  // can tell whose icons a window shows.
  TestPane(HWND parent, ExplorerViewHost host, COLORREF smallColour, COLORREF largeColour);

  // Raises NavigateComplete now. LastNavigatedUrl() is the test's to set.
  void Navigate(const std::wstring& displayName, const std::wstring& path);
  // Raises it when the posted message is dispatched, as a pane does from
  // inside its own event handling.
  void PostNavigate(const std::wstring& displayName, const std::wstring& path);

  int refreshes = 0, cancelSplits = 0, viewWrites = 0;
  // What the window asked Navigate for, in order.
  std::vector<std::wstring> navigations;
  // The split the pane was made with.
  std::uint8_t splitPercent = 0;
  // The DPI the window last told the pane of; 0: none.
  int dpi = 0;
  std::function<void()> onRefresh;

  HWND Window() const override { return window_.get(); }
  // What the window lent the pane.
  const ExplorerViewHost& Host() const noexcept { return host_; }
  void Refresh() override {
    ++refreshes;
    if (onRefresh) onRefresh();
  }
  // Records the request and completes it at once, named by its last part.
  void Navigate(const std::wstring& pathOrParsingName) override;
  std::wstring Location() const override { return location_; }
  std::uint8_t SplitPercent() const override { return splitPercent; }
  void CancelSplit() override { ++cancelSplits; }
  void SetDpi(int newDpi) override { dpi = newDpi; }
  HICON SmallIcon() const override { return smallIcon_.get(); }
  HICON LargeIcon() const override { return largeIcon_.get(); }
  float ShellVersion() const override { return 6.0f; }
  std::uint32_t View() const override { return view_; }
  void SetView(std::uint32_t view) override {
    ++viewWrites;
    if (view <= kViewList) view_ = view;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  UniqueHwnd window_;
  UniqueIcon smallIcon_, largeIcon_;
  std::uint32_t view_ = kViewList;
  std::wstring location_;
  ExplorerViewHost host_;
  // PostNavigate may come from a reader thread.
  std::mutex postedMutex_;
  std::deque<std::pair<std::wstring, std::wstring>> posted_;
};

// Whether `window` answers WM_NULL within 100 ms, asked from a thread of its
// own while the calling thread waits for it: a window whose thread waits for
// the caller cannot answer. Three tries, so that a loaded machine missing one
// slot does not count; a window that waits misses them all.
inline bool AnswersWhileTheCallerWaits(HWND window) {
  bool answered = false;
  std::thread([&] {
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
      DWORD_PTR result = 0;
      answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) != 0;
    }
  }).join();
  return answered;
}

// A test's hook that reader threads call: the test may set or clear it while
// they run.
class GuardedHook {
 public:
  using Function = std::function<void(const std::wstring& path)>;
  GuardedHook& operator=(Function function) {
    std::lock_guard lock(mutex_);
    function_ = std::move(function);
    return *this;
  }
  void operator()(const std::wstring& path) const {
    Function function;
    {
      std::lock_guard lock(mutex_);
      function = function_;
    }
    if (function) function(path);
  }

 private:
  mutable std::mutex mutex_;
  Function function_;
};

// The program's picture source, with a record of what it was asked and a
// hook that runs before each answer.
class RecordingPictures final : public DrawingPictureSource {
 public:
  // Guarded by `mutex` while reader threads run.
  std::vector<std::wstring> asked;
  std::mutex mutex;
  GuardedHook beforeAnswer;
  GuardedHook afterAnswer;

  std::optional<DrawingPicture> PreviewOf(const std::wstring& path) override {
    const InFlight counted(inFlight_);
    Record(path);
    return real_->PreviewOf(path);
  }
  // The scan's way in: the program's own path from the open file to the
  // thumbnail, with the same record and hook; `afterAnswer` runs once the
  // thumbnail is made.
  void ReadStored(const std::wstring& path, DiskFile& file, CachedDrawing& into, Decoder* decoder) override {
    const InFlight counted(inFlight_);
    Record(path);
    real_->ReadStored(path, file, into, decoder);
  }
  // The cache's copy of a preview: decoded as the program does, and no read
  // of the drawing to record.
  std::optional<DrawingPicture> PreviewOfStored(const std::wstring& path,
                                                const CachedDrawing& stored) override {
    return real_->PreviewOfStored(path, stored);
  }
  // How many reads have begun and not ended.
  int ReadsInFlight() const { return inFlight_.load(); }
  bool PaintStored(const std::wstring& path, const CachedDrawing& stored, art::ThumbnailCanvas& canvas,
                   Decoder* decoder) override {
    const bool painted = real_->PaintStored(path, stored, canvas, decoder);
    afterAnswer(path);
    return painted;
  }
  std::unique_ptr<Decoder> MakeDecoder() override { return real_->MakeDecoder(); }
  std::vector<std::wstring> Asked() {
    std::lock_guard lock(mutex);
    return asked;
  }

 private:
  void Record(const std::wstring& path) {
    {
      std::lock_guard lock(mutex);
      asked.push_back(path);
    }
    beforeAnswer(path);
  }
  struct InFlight {
    explicit InFlight(std::atomic<int>& count) : count_(count) { ++count_; }
    ~InFlight() { --count_; }
    std::atomic<int>& count_;
  };
  std::atomic<int> inFlight_{0};
  std::shared_ptr<DrawingPictureSource> real_ = MakeDrawingPictureSource();
};

// Sets a file's last-write time, in FILETIME ticks.
void SetWriteTime(const std::wstring& path, ULONGLONG ticks);
inline constexpr ULONGLONG kSomeTime = 133000000000000000ull;  // in 2022

// A square icon of one colour, and the colour at the centre of an icon.
UniqueIcon MakeSolidIcon(int size, COLORREF colour);
COLORREF IconColour(HICON icon);

// The whole window lies on its monitor's work area.
inline void ExpectOnItsWorkArea(HWND window) {
  RECT placed = {};
  GetWindowRect(window, &placed);
  MONITORINFO monitor = {sizeof monitor};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  EXPECT_TRUE(placed.left >= work.left && placed.top >= work.top && placed.right <= work.right &&
              placed.bottom <= work.bottom)
      << placed.left << "," << placed.top << "," << placed.right << "," << placed.bottom;
}

struct ListedItem {
  std::wstring key, text;
  int icon;  // 1-based, as the image list's positions are counted
  bool operator==(const ListedItem&) const = default;
};

inline void PrintTo(const ListedItem& item, std::ostream* out) {
  *out << "{" << testing::PrintToString(item.key) << ", " << testing::PrintToString(item.text) << ", "
       << item.icon << "}";
}

class MainWindowTest : public testing::Test {
 protected:
  // Runs inside the factory, once the view's pane exists and before the
  // window has the pane.
  using PaneMade = std::function<void(int view, TestPane& pane)>;
  explicit MainWindowTest(bool singleClick = false, PaneMade paneMade = {});
  ~MainWindowTest() override;
  // Closes the window and makes a new one, as a new run of the program
  // would; `tweak` changes its options first. The tests' windows read every
  // drawing on the window's thread unless a tweak gives them reader threads.
  using Tweak = std::function<void(MainWindowOptions& options)>;
  void MakeWindow(const Tweak& tweak = {});

  TestPane& pane(int view) { return *panes_.at(view); }
  // The colours of view k's pane icons.
  static COLORREF SmallIconColour(int view) { return RGB(0x20, 0x40 * view, 0xC0); }
  static COLORREF LargeIconColour(int view) { return RGB(0xC0, 0x40 * view, 0x20); }
  HWND list(int view) { return window_->ThumbnailList(view); }

  std::vector<ListedItem> Items(int view);
  std::wstring Status(int view);
  int ImageCount(int view) { return ImageList_GetImageCount(window_->ImageList(view)); }
  // The pixels of image `position` (1-based) of a view's image list.
  std::vector<unsigned char> ImagePixels(int view, int position);
  // Whether a control is shown. The tests keep the main window hidden (Wine
  // without a window manager waits for each shown top-level window to be
  // unmapped when it goes), so a control's own visibility is what counts.
  static bool Shown(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }
  bool BarVisible() { return Shown(window_->ProgressBar()); }
  std::wstring Caption();

  // Navigates a view's pane to `folder` (display name: the folder's last
  // part), and lets the scan that this posts run.
  void NavigateTo(int view, const std::wstring& folder);
  void NavigateAndScan(int view, const std::wstring& displayName, const std::wstring& path);
  void SelectItems(int view, std::initializer_list<int> items);
  std::vector<int> SelectedItems(int view);
  LPARAM ItemPoint(int view, int item);
  // A drag of item `item` by (dx, dy) pixels with the left button.
  void Drag(int view, int item, int dx, int dy);
  void ClickTab(int tab);
  void ClickBox(int view, DrawingKind kind);

  FakeEnvironment environment_;
  ScopedEnvironment scopedEnvironment_{environment_};
  std::shared_ptr<RecordingPictures> pictures_ = std::make_shared<RecordingPictures>();
  std::array<TestPane*, MainWindow::kViewCount> panes_{};
  PaneMade paneMade_;
  int destroyed_ = 0;
  // The drawings read before Create returned.
  size_t readsInCreate_ = 0;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace drafthold::test
