// The main window grows: its controls follow the layout at every size, the
// window keeps at least the fixed layout's size, and the bar between a view's
// pane and list moves with a drag.
#include <windows.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "main_window/main_window_fixture.h"
#include "main_window/window_layout.h"
#include "shell_support/message_loop.h"
#include "thumbnail_cache/thumbnail_cache.h"

namespace drafthold::test {
namespace {

// Fixture for tests that resize the main window, drag its split bar, change thumbnail sizes and
// change DPI.
class WindowSizeTest : public MainWindowTest {
 protected:
  // The control's rectangle in the main window's client coordinates, which is the same frame the
  // layout's boxes use.
  RECT Placed(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window_->Window(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Converts the wanted client size to an outer size for the window's style, with no menu and no
  // extended style, then pumps messages so the resize is handled before anything is measured.
  void SetClientSize(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_->Window(), GWL_STYLE)), FALSE, 0);
    SetWindowPos(window_->Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
  }
  // A window with the cache and reader threads, on a folder of two drawings.
  void OpenWithCache() {
    folder_.CopyTestData(kVersion27, L"a.dwg");
    folder_.CopyTestData(kVersion32, L"b.dwg");
    MakeWindow([&](MainWindowOptions& options) {
      options.readerThreads = 2;
      options.cache = ThumbnailCache::Open(std::filesystem::path(cacheFolder_.path()));
    });
    NavigateTo(0, folder_.path());
    // Each of the two drawings was read exactly once. Later checks compare against this count to
    // show that nothing was read again.
    ASSERT_EQ(pictures_->Asked().size(), 2u);
  }
  // The image list's icon size, which is the view's current thumbnail size in pixels.
  std::pair<int, int> ImageSize(int view) {
    int width = 0, height = 0;
    ImageList_GetIconSize(window_->ImageList(view), &width, &height);
    return {width, height};
  }
  TempDir folder_, cacheFolder_;
  // The screen's vertical DPI. The DC is released before returning.
  static int Dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
  }
};

TEST_F(WindowSizeTest, ControlsFollowTheLayoutAtEverySizeAndTheWindowKeepsItsLeastSize) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_->Window(), GWL_STYLE));
  // The window must be resizable and offer both the maximize and minimize boxes.
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX),
            WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
  MINMAXINFO info{};
  // The least tracking size must equal the smallest layout's client size turned into a window size
  // for this style.
  SendMessageW(window_->Window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  RECT frame = {0, 0, layout::MinClientWidth(Dpi()), layout::MinClientHeight(Dpi())};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  EXPECT_EQ(info.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(info.ptMinTrackSize.y, frame.bottom - frame.top);

  for (auto [width, height] : {std::pair{1200, 900}, std::pair{1270, 990}, std::pair{800, 600}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    SetClientSize(width, height);
    RECT client;
    GetClientRect(window_->Window(), &client);
    const layout::WindowPlaces want =
        layout::PlaceControls(client.right, client.bottom, Dpi(), Dpi(), layout::DefaultPaneShare(Dpi()));
    const auto expect = [&](HWND control, layout::Place place) {
      const RECT r = Placed(control);
      const layout::Box& b = want[place];
      EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}),
                (std::array<LONG, 4>{b.left, b.top, b.right, b.bottom}))
          << static_cast<int>(place);
    };
    // Views that were never dragged share the default split, so every view's controls sit at the
    // same boxes.
    for (int v = 0; v < MainWindow::kViewCount; ++v) {
      expect(pane(v).Window(), layout::Place::kPane);
      expect(list(v), layout::Place::kList);
      expect(window_->FilterBox(v, DrawingKind::kAutosave), layout::Place::kAcBox);
      expect(window_->NameFilterBox(v), layout::Place::kNameFilter);
      // Only the top of the status label is checked, because its left edge moves with the length
      // of its text.
      EXPECT_EQ(Placed(window_->StatusLabel(v)).top, want[layout::Place::kStatus].top);
    }
    expect(window_->TabControl(), layout::Place::kTab);
    expect(window_->HelpButton(), layout::Place::kHelp);
  }
}

TEST_F(WindowSizeTest, DraggingTheBarBetweenPaneAndListMovesItForTheShownViewOnly) {
  SetClientSize(1200, 900);
  const RECT paneBefore = Placed(pane(0).Window());
  const RECT listBefore = Placed(list(0));
  // The point is midway across the pane and halfway between the pane's bottom and the list's top,
  // which is on the split bar.
  const int x = (paneBefore.left + paneBefore.right) / 2, y = (paneBefore.bottom + listBefore.top) / 2;
  HWND hwnd = window_->Window();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + 120));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y + 120));
  const RECT paneAfter = Placed(pane(0).Window());
  const RECT listAfter = Placed(list(0));
  EXPECT_NEAR(paneAfter.bottom - paneBefore.bottom, 120, 1);
  // The list's top follows the bar while its bottom stays fixed, so the list shrinks by as much as
  // the pane grows.
  EXPECT_EQ(listAfter.top - listBefore.top, paneAfter.bottom - paneBefore.bottom);
  EXPECT_EQ(listAfter.bottom, listBefore.bottom);
  // Another view keeps its own split; the share holds when the window grows.
  EXPECT_EQ(Placed(pane(1).Window()).bottom, paneBefore.bottom);
  // Adding 100 pixels of height keeps view 1's dragged share. The list's bottom moves down the
  // full 100, and the pane grows as well.
  SetClientSize(1200, 1000);
  EXPECT_GT(Placed(pane(0).Window()).bottom, paneAfter.bottom);
  EXPECT_EQ(Placed(list(0)).bottom - listAfter.bottom, 100);
}

TEST_F(WindowSizeTest, ThumbnailSizesComeFromTheMenuTheWheelAndTheKeysWithoutReadingDrawings) {
  OpenWithCache();
  const int dpi = Dpi();
  const auto sizeAt = [&](int step) {
    const ThumbnailPixels pixels = ThumbnailPixelsAt(step, dpi);
    return std::pair{pixels.width, pixels.height};
  };
  ASSERT_EQ(ImageSize(0), sizeAt(0));
  const std::vector<ListedItem> items = Items(0);

  // The list's menu: four sizes, the usual one checked.
  environment_.menuChoice = 30 + 3;  // "Extra large thumbnails"
  // A context-menu lParam of -1 is the keyboard form, with no mouse position. The fixture records
  // the menu texts and answers with the preset choice.
  SendMessageW(window_->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list(0)), static_cast<LPARAM>(-1));
  PumpMessages();
  ASSERT_FALSE(environment_.menus.empty());
  const std::vector<std::wstring>& texts = environment_.menus.back();
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Normal thumbnails"), texts.end());
  EXPECT_EQ(ImageSize(0), sizeAt(2));
  EXPECT_EQ(window_->ThumbnailStep(1), 0) << "only the view whose list it was";

  // Ctrl + wheel, a notch down; Ctrl + minus, then past the smallest.
  RECT r;
  GetWindowRect(list(0), &r);
  const POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // A negative wheel delta with Ctrl held is one notch down, taking the size from step 2 to step
  // 1.
  PostMessageW(list(0), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(centre.x, centre.y));
  // The program's loop, which lets the window see messages first.
  ProcessPendingMessages();
  PumpMessages();
  EXPECT_EQ(ImageSize(0), sizeAt(1));
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // Marks Ctrl as held in this thread's keyboard state so the posted minus keys are seen with
  // Ctrl. It is cleared again afterwards.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  // Four presses from step 1 go to 0, then -1, and then stay at -1 because no step is smaller.
  for (int i = 0; i < 4; ++i) PostMessageW(list(0), WM_KEYDOWN, VK_SUBTRACT, 0);
  ProcessPendingMessages();
  PumpMessages();
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_EQ(ImageSize(0), sizeAt(-1));
  EXPECT_EQ(window_->ThumbnailStep(0), -1);

  // Every size was made from the cache: no drawing was read again.
  EXPECT_EQ(pictures_->Asked().size(), 2u);
  EXPECT_EQ(Items(0), items);
}

TEST_F(WindowSizeTest, ADpiChangeGivesNewFontsLayoutAndThumbnailsWithoutReadingDrawings) {
  OpenWithCache();
  RECT suggested;
  GetWindowRect(window_->Window(), &suggested);
  // Asks for 1500 by 1100, which is larger than the test screen, so the window has to be fitted
  // onto its work area.
  suggested.right = suggested.left + 1500;
  suggested.bottom = suggested.top + 1100;
  const HFONT before = reinterpret_cast<HFONT>(SendMessageW(list(0), WM_GETFONT, 0, 0));
  LOGFONTW was = {};
  GetObjectW(before, sizeof was, &was);
  SendMessageW(window_->Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();
  // The suggested size is larger than the test's 1280 x 1024 screen.
  ExpectOnItsWorkArea(window_->Window());
  // So is the fixed layout at 192 dpi: the window shrinks below it.
  const LONG wide = layout::MinClientWidth(192) * 11 / 10, high = layout::MinClientHeight(192) * 12 / 10;
  suggested = {0, 0, wide, high};
  SendMessageW(window_->Window(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();
  ExpectOnItsWorkArea(window_->Window());
  // Returning to 144 dpi leaves the checks below to run at that DPI.
  SendMessageW(window_->Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  PumpMessages();

  EXPECT_EQ(ImageSize(0), (std::pair{ThumbnailPixelsAt(0, 144).width, ThumbnailPixelsAt(0, 144).height}));
  const DWORD spacing = static_cast<DWORD>(SendMessageW(list(0), LVM_GETITEMSPACING, FALSE, 0));
  // The item spacing is the thumbnail size plus a fixed margin: at 144 dpi, 262 + 33 = 295 by 150
  // + 69 = 219.
  EXPECT_EQ(LOWORD(spacing), ThumbnailPixelsAt(0, 144).width + 33);
  EXPECT_EQ(HIWORD(spacing), ThumbnailPixelsAt(0, 144).height + 69);
  LOGFONTW now = {};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(list(0), WM_GETFONT, 0, 0)), sizeof now, &now);
  // The list font is rescaled from the screen's DPI to 144, the same way the system scales the
  // message font.
  EXPECT_EQ(now.lfHeight, MulDiv(was.lfHeight, 144, Dpi()));
  RECT client;
  GetClientRect(window_->Window(), &client);
  const layout::WindowPlaces want =
      layout::PlaceControls(client.right, client.bottom, 144, 144, layout::DefaultPaneShare(144));
  EXPECT_EQ(Placed(list(0)).right, want[layout::Place::kList].right);
  // Each view's pane was told the new DPI.
  for (int v = 0; v < MainWindow::kViewCount; ++v) EXPECT_EQ(pane(v).dpi, 144) << v;
  EXPECT_EQ(Items(0).size(), 2u);
  EXPECT_EQ(pictures_->Asked().size(), 2u);
}

}  // namespace
}  // namespace drafthold::test
