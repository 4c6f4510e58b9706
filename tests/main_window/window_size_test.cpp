// The main window grows: its controls follow the layout at every size, the
// window keeps at least the fixed layout's size, and the bar between a view's
// pane and list moves with a drag.
#include <windows.h>
#include <windowsx.h>

#include <gtest/gtest.h>

#include "main_window/main_window_fixture.h"
#include "main_window/window_layout.h"

namespace drafthold::test {
namespace {

class WindowSizeTest : public MainWindowTest {
 protected:
  RECT Placed(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window_->Window(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  void SetClientSize(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window_->Window(), GWL_STYLE)), FALSE, 0);
    SetWindowPos(window_->Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessages();
  }
  static int Dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
  }
};

TEST_F(WindowSizeTest, ControlsFollowTheLayoutAtEverySizeAndTheWindowKeepsItsLeastSize) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window_->Window(), GWL_STYLE));
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX),
            WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
  MINMAXINFO info{};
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
    for (int v = 0; v < MainWindow::kViewCount; ++v) {
      expect(pane(v).Window(), layout::Place::kPane);
      expect(list(v), layout::Place::kList);
      expect(window_->FilterBox(v, DrawingKind::kAutosave), layout::Place::kAcBox);
      expect(window_->NameFilterBox(v), layout::Place::kNameFilter);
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
  const int x = (paneBefore.left + paneBefore.right) / 2, y = (paneBefore.bottom + listBefore.top) / 2;
  HWND hwnd = window_->Window();
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + 120));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y + 120));
  const RECT paneAfter = Placed(pane(0).Window());
  const RECT listAfter = Placed(list(0));
  EXPECT_NEAR(paneAfter.bottom - paneBefore.bottom, 120, 1);
  EXPECT_EQ(listAfter.top - listBefore.top, paneAfter.bottom - paneBefore.bottom);
  EXPECT_EQ(listAfter.bottom, listBefore.bottom);
  // Another view keeps its own split; the share holds when the window grows.
  EXPECT_EQ(Placed(pane(1).Window()).bottom, paneBefore.bottom);
  SetClientSize(1200, 1000);
  EXPECT_GT(Placed(pane(0).Window()).bottom, paneAfter.bottom);
  EXPECT_EQ(Placed(list(0)).bottom - listAfter.bottom, 100);
}

}  // namespace
}  // namespace drafthold::test
